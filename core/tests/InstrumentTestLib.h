// The instrument stand-in loaded from the build for a test: a script played into it, and
// its journal read back.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/instrument/Duvuderedizo.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinLibrary.h"
#include "testsupport/TempDir.h"

namespace coretest {

class InstrumentStandIn {
 public:
  // file: the library's path.
  explicit InstrumentStandIn(const std::string& file) : module_(LoadLibraryA(file.c_str())) {
    EXPECT_NE(module_, nullptr) << file;
    loadScript_ = reinterpret_cast<InstrumentLoadScriptFn>(GetProcAddress(module_, "InstrumentLoadScript"));
    journal_ = reinterpret_cast<InstrumentJournalFn>(GetProcAddress(module_, "InstrumentJournal"));
    Play("");
  }
  ~InstrumentStandIn() { FreeLibrary(module_); }

  // Clears the journal and plays the script text (code page 1250, as the literals are).
  void Play(const std::string& script) {
    dir_.Write("script.txt", Cp1250ToUtf8(script));
    EXPECT_EQ(0, loadScript_(dir_.Linux("script.txt").c_str()));
  }
  std::vector<std::string> Journal() const {
    std::vector<std::string> lines;
    std::istringstream in(journal_());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  TempDir dir_;
  HMODULE module_;
  InstrumentLoadScriptFn loadScript_ = nullptr;
  InstrumentJournalFn journal_ = nullptr;
};

}  // namespace coretest
