#include "platform/report/QRFonts.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Measure {
  double width = 0, ascent = 0, height = 0, inkRight = 0;
  bool operator==(const Measure&) const = default;
};

const std::string kText = "Pénztár 12345 WMW";

Measure Of(const TQRFont& font) {
  const qr::TQRFontMetrics m = qr::FontMetrics(font);
  return {qr::TextWidth(font, kText), m.Ascent, m.Height, qr::InkExtents(font, kText).Right};
}

// Every font a report may ask for differs from the others in one thing the text is measured by.
std::vector<TQRFont> Fonts() {
  std::vector<TQRFont> out;
  for (const char* name : {"Arial", "courier new", "Times New Roman", "Symbol"})
    for (int size : {8, 10, 14})
      for (bool bold : {false, true})
        for (bool italic : {false, true}) {
          TQRFont f;
          f.Name = name;
          f.Size = size;
          f.Bold = bold;
          f.Italic = italic;
          out.push_back(f);
        }
  return out;
}

// A font is measured the same whichever fonts were measured before it on the thread, as it is
// by a thread that measures it alone.
TEST(QRFonts, AFontMeasuresTheSameAfterAnyOtherAsAlone) {
  const std::vector<TQRFont> fonts = Fonts();
  std::vector<Measure> alone(fonts.size());
  for (size_t i = 0; i < fonts.size(); ++i) std::thread([&] { alone[i] = Of(fonts[i]); }).join();
  for (size_t i = fonts.size(); i-- > 0;) EXPECT_EQ(Of(fonts[i]), alone[i]) << fonts[i].Name << " " << fonts[i].Size;
  for (size_t i = 0; i < fonts.size(); ++i) EXPECT_EQ(Of(fonts[i]), alone[i]) << fonts[i].Name << " " << fonts[i].Size;
  // Size, weight, slant and family each change the measure (a slant its ink at least).
  for (size_t i = 1; i < fonts.size(); ++i) EXPECT_NE(alone[i], alone[i - 1]) << i;
  EXPECT_NE(Of(fonts[0]).width, Of(fonts[12]).width);  // Arial and Courier New, the same style
}

// Threads that measure at once, each in its own order, share the fonts and get what one
// thread measuring alone gets.
TEST(QRFonts, ThreadsMeasuringAtOnceGetWhatOneThreadGets) {
  const std::vector<TQRFont> fonts = Fonts();
  std::vector<Measure> alone(fonts.size());
  std::thread([&] {
    for (size_t i = 0; i < fonts.size(); ++i) alone[i] = Of(fonts[i]);
  }).join();
  constexpr int kThreads = 8;
  std::vector<std::vector<Measure>> got(kThreads, std::vector<Measure>(fonts.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (size_t k = 0; k < fonts.size(); ++k) {
          const size_t i = (k * (t + 1) + round) % fonts.size();
          got[t][i] = Of(fonts[i]);
        }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t)
    for (size_t i = 0; i < fonts.size(); ++i) EXPECT_EQ(got[t][i], alone[i]) << t << ": " << fonts[i].Name;
}

TEST(QRFonts, FamiliesByNameWithoutRegardToCase) {
  const struct {
    const char* name;
    const char* family;
  } cases[] = {{"Arial", "Liberation Sans"},         {"COURIER NEW", "Liberation Mono"},
               {"courier", "Liberation Mono"},       {"Times New Roman", "Liberation Serif"},
               {"symbol", "Liberation Serif"},       {"Courier Ne", "Liberation Sans"},
               {"", "Liberation Sans"},              {"Tahoma", "Liberation Sans"}};
  for (const auto& c : cases) EXPECT_EQ(qr::FontFamily(c.name), c.family) << c.name;
}

}  // namespace
