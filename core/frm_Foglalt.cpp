/*
 * Builds the busy window, with its pictures drawn in memory, and ties its look to the form's
 * events. Activation resets the step, starts the timer and disables the main form; each tick then
 * shows one of three images lying on the same spot. Deactivating, closing and hiding each enable
 * the main form again, so whichever comes first gives the user the application back.
 */
#include "core/frm_Foglalt.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/FormBuild.h"

TfrmFoglalt* frmFoglalt = nullptr;

namespace {

// A 30 x 30 one-bit bitmap of a metronome whose pendulum leans by dx pixels at its top;
// colour 0 is the transparent background.
void DrawMetronome(TBitmap& picture, int dx) {
  constexpr int kSize = 30, kStride = 4;  // rows padded to 32 bits
  std::vector<uint8_t> bits(kSize * kStride, 0);
  const auto set = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= kSize || y >= kSize) return;
    // Bitmap rows are stored bottom-up, so y is mirrored, and the leftmost pixel of a byte is its
    // highest bit: (15, 28) goes to row 1, byte 5, mask 0x01.
    bits[(kSize - 1 - y) * kStride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  };
  for (int y = 4; y < kSize - 2; ++y) {  // the case: a trapezium
    const int half = 4 + (y - 4) * 8 / (kSize - 6);
    set(15 - half, y);
    set(15 + half, y);
  }
  for (int x = 3; x < 28; ++x) set(x, kSize - 2);
  // At y = 2 the shift is the whole of dx, at y = 23 integer division makes it 0: a lean of -9
  // runs from x = 6 to x = 15. The weight takes the same fraction at y = 8, so it stays on the rod
  // (x = 8 to 10).
  for (int y = 2; y < 24; ++y) set(15 + dx * (24 - y) / 22, y);  // the pendulum, pivot at the bottom
  for (int i = -1; i <= 1; ++i) set(15 + dx * 16 / 22 + i, 8);      // its weight

  // The pixels start at 62: 14 bytes of file header, 40 of info header and two palette entries of
  // 4 bytes.
  std::vector<uint8_t> file(62 + bits.size(), 0);
  const auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, static_cast<uint32_t>(file.size()), 4);
  put(10, 62, 4);
  put(14, 40, 4);
  put(18, kSize, 4);
  put(22, kSize, 4);
  put(26, 1, 2);
  put(28, 1, 2);
  put(34, static_cast<uint32_t>(bits.size()), 4);
  put(46, 2, 4);
  put(54, 0x00FFFFFF, 4);  // background white
  put(58, 0x00000000, 4);  // lines black
  std::memcpy(file.data() + 62, bits.data(), bits.size());
  TMemoryStream stream;
  stream.Write(file.data(), static_cast<int64_t>(file.size()));
  // Loading reads from the current position, which the write has left at the end.
  stream.SetPosition(0);
  picture.LoadFromStream(stream);
}

void EnableMainForm(bool enabled) {
  if (TCustomForm* main = Application->MainForm()) main->SetEnabled(enabled);
}

}  // namespace

TfrmFoglalt::TfrmFoglalt(TComponent* AOwner) : TForm(AOwner) {
  SetDialog(this, "frmFoglalt", 0, 345, 77, poOwnerFormCenter);
  SetCaption("Feldolgozás");
  FormStyle = fsStayOnTop;

  Label1 = Place<TLabel>(this, this, "Label1", 24, 16, 297, 20);
  Label1->SetCaption("Az adatok feldolgozása folyamatban van.");
  Label1->Alignment = taCenter;
  Label1->Font.Height = -16;
  Label2 = Place<TLabel>(this, this, "Label2", 200, 48, 105, 20);
  Label2->SetCaption("Kérem várjon.");
  Label2->Font.Height = -16;
  Label2->Font.Style = fsBold | fsItalic;

  const int lean[3] = {-9, 0, 9};
  TImage** images[3] = {&Image1, &Image2, &Image3};
  for (int i = 0; i < 3; ++i) {
    const std::string name = "Image" + std::to_string(i + 1);
    TImage* image = Place<TImage>(this, this, name.c_str(), 8, 40, 30, 30);
    image->Transparent = true;
    image->SetVisible(false);
    DrawMetronome(image->Picture, lean[i]);
    *images[i] = image;
  }

  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  Timer1->SetEnabled(false);
  Timer1->SetInterval(500);
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDeactivate = [this](TObject* s) { FormDeactivate(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnHide = [this](TObject* s) { FormHide(s); };
}

void TfrmFoglalt::FormActivate(TObject*) {
  Step = 0;
  Timer1->SetEnabled(true);
  EnableMainForm(false);
}

void TfrmFoglalt::Timer1Timer(TObject*) {
  Image1->SetVisible(false);
  Image2->SetVisible(false);
  Image3->SetVisible(false);
  // Counting before the lookup keeps Step within 1 to 4, so the null at index 0 is not reached;
  // step 4 shows the upright picture again on the way back.
  if (++Step == 5) Step = 1;
  TImage* const shown[5] = {nullptr, Image1, Image2, Image3, Image2};
  shown[Step]->SetVisible(true);
  Application->ProcessMessages();
}

void TfrmFoglalt::FormDeactivate(TObject*) {
  Timer1->SetEnabled(false);
  EnableMainForm(true);
}

void TfrmFoglalt::FormClose(TObject*, TCloseAction&) { EnableMainForm(true); }

void TfrmFoglalt::FormHide(TObject*) { EnableMainForm(true); }
