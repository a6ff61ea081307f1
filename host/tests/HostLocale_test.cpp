// The demo day played by hosts whose processes run in a locale with a decimal comma
// (ecdll-host --locale): every step, result, message box, window and host record the module
// wrote, and the text of every print, are those of a host running in the C locale.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "host/Station.h"
#include "testsupport/HostLocales.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestText.h"

namespace {

const std::string kDemo = host::SourceFolder() + "/host/scenarios/demo.txt";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Day {
  int status = -1;
  std::string out, err;
  std::map<std::string, std::string> prints;  // file name -> its text
};

// The moments printed as the station's local time ("2026.12.13. 14:43:28", "14.43.28"): the
// runs are seconds apart.
std::string WithoutMoments(const std::string& text) {
  static const std::regex moment(R"(\d{4}\.\d{2}\.\d{2}\. \d{2}:\d{2}(:\d{2})?|\b\d{2}\.\d{2}\.\d{2}\b)");
  return std::regex_replace(text, moment, "<moment>");
}

// Where each record of the scenario holds a pointer (the host's address, another in every run):
// record name -> offsets of its pointer fields.
std::map<std::string, std::set<size_t>> PointerFields(const std::string& scenario) {
  std::map<std::string, std::set<size_t>> pointers;
  std::istringstream in(scenario);
  std::string record;
  size_t at = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string field, value;
    words >> field >> value;
    if (line.rfind("record ", 0) == 0) {
      record = value;
      at = 0;
      continue;
    }
    if (record.empty() || line.empty() || line[0] != ' ') {
      record.clear();
      continue;
    }
    if (field == "ptr") {
      pointers[record].insert(at);
      at += sizeof(void*) + 4;
    } else if (field == "i32") {
      at += 4;
    } else if (field == "i16") {
      at += 2;
    } else if (field == "u8") {
      at += 1;
    } else if (field == "zero" || field == "text") {
      at += std::stoul(value);
    } else if (field == "hex") {  // "00 1f a0" or "001fa0"
      std::string digits = value;
      for (std::string more; words >> more;) digits += more;
      at += digits.size() / 2;
    }
  }
  return pointers;
}

// The transcript with the station's folder and the pointers of the records it prints blanked.
std::string Comparable(std::string out, const std::string& folder,
                       const std::map<std::string, std::set<size_t>>& pointers) {
  for (size_t at = out.find(folder); at != std::string::npos; at = out.find(folder, at))
    out.replace(at, folder.size(), "<station>");
  static const std::regex dump(R"(^  record (\S+) \(\d+ bytes\): )");
  std::istringstream in(out);
  std::string result;
  for (std::string line; std::getline(in, line); result += line + "\n") {
    std::smatch m;
    if (!std::regex_search(line, m, dump)) continue;
    const auto found = pointers.find(m[1].str());
    if (found == pointers.end()) continue;
    for (size_t offset : found->second)
      for (size_t byte = offset; byte < offset + sizeof(void*); ++byte)
        if (const size_t hex = m.length(0) + byte * 3; hex + 2 <= line.size()) line.replace(hex, 2, "..");
  }
  return WithoutMoments(result);
}

// The lines where the texts differ (at most 20), each as its number and both texts; empty when
// they are the same.
std::string Differences(const std::string& expected, const std::string& actual) {
  std::istringstream a(expected), b(actual);
  std::string report, lineA, lineB;
  int shown = 0;
  for (int number = 1; shown < 20; ++number) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA)), moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB) break;
    if (moreA == moreB && lineA == lineB) continue;
    report += "line " + std::to_string(number) + "\n  C:    " + (moreA ? lineA : "(none)") + "\n  here: " +
              (moreB ? lineB : "(none)") + "\n";
    ++shown;
  }
  return report;
}

Day PlayDemo(const TempDir& dir, const std::string& locale) {
  const std::string station = dir.Linux(locale);
  const std::string command = std::string(ECDLL_HOST_FILE) + " --locale " + locale + " " + station + " " + kDemo +
                              " >" + dir.Linux(locale + ".out") + " 2>" + dir.Linux(locale + ".err");
  const int status = std::system(command.c_str());
  Day day;
  day.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  day.out = Comparable(dir.Read(locale + ".out"), station, PointerFields(ReadFile(kDemo)));
  day.err = dir.Read(locale + ".err");
  for (const std::string& file : dir.FileNames(locale + "/print"))
    day.prints[file] = WithoutMoments(ectest::Shell("pdftotext -layout -enc UTF-8 '" + station + "/print/" + file + "' -"));
  return day;
}

// An entry for each locale, which plays the day of the C locale beside its own.
class HostLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(HostLocale, TheDemoDayUnderADecimalCommaIsTheDayOfTheCLocale) {
  const char* const locale = GetParam();
  EC_NEED_LOCALE(locale);
  TempDir dir;
  std::future<Day> inC = std::async(std::launch::async, [&dir] { return PlayDemo(dir, "C"); });
  const Day day = PlayDemo(dir, locale);
  const Day c = inC.get();
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  ASSERT_FALSE(c.prints.empty());
  EXPECT_EQ(day.status, 0) << locale << "\n" << day.err;
  EXPECT_EQ(Differences(c.out, day.out), "") << locale;
  for (const auto& [file, text] : c.prints) {
    const auto found = day.prints.find(file);
    ASSERT_NE(found, day.prints.end()) << locale << ": " << file << " was not printed";
    EXPECT_EQ(Differences(text, found->second), "") << locale << ": " << file;
  }
  EXPECT_EQ(day.prints.size(), c.prints.size()) << locale;
}

INSTANTIATE_TEST_SUITE_P(Locales, HostLocale, ::testing::ValuesIn(ectest::kHostLocales),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
