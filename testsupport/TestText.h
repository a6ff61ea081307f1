// Small texts the tests build or read back: record keys of fixed code-list rows, and what
// a command (pdftotext, pdfinfo, nm) prints.
#pragma once

#include <cstdio>
#include <string>

namespace ectest {

// The record key of n: "00000000000000000000005" for 5.
inline std::string Id(long long n) {
  const std::string digits = std::to_string(n);
  return std::string(digits.size() < 23 ? 23 - digits.size() : 0, '0') + digits;
}

// What a shell command prints on its standard output.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

// The text of a PDF file, in UTF-8.
inline std::string PdfText(const std::string& path) { return Shell("pdftotext -enc UTF-8 '" + path + "' -"); }

}  // namespace ectest
