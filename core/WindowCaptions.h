// The captions of the module's host form by window code; null where the code shows no form.
#pragma once

namespace ec {

inline constexpr int kWindowCodes = 24;
inline constexpr const char* kWindowCaptions[kWindowCodes] = {
    "Dolgozó adata", "Cégadatok", "Gépjármű adatok", "Igazolólap jelölés", "Napló elszámolás", nullptr,
    "Tanúsítvány kiadása", "Igazolólap pótlás", "Plakett pótlás", "Csak mérés", "Nyomtatások",
    "Aktuális készlet", "Újraküldés", "Első forgalomba helyezés", nullptr, "Műszeres mérés",
    "Összevont összesítő", "Tételes összesítő", "Napló összesítő", "Lezárt naplók összesítője", nullptr,
    "Befizető összesítés", nullptr, nullptr};

}  // namespace ec
