// Stations kept as test data (schema/testdata), as an earlier build left them.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>

namespace hosttest {

// The files of a station kept as test data (a ".gz" file unpacked) copied into folder.
inline void UnpackStation(const std::filesystem::path& kept, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  for (const auto& entry : std::filesystem::directory_iterator(kept)) {
    const std::filesystem::path file = entry.path();
    if (file.extension() != ".gz") {
      std::filesystem::copy_file(file, folder / file.filename());
      continue;
    }
    gzFile in = gzopen(file.c_str(), "rb");
    ASSERT_NE(in, nullptr) << file;
    std::FILE* out = std::fopen((folder / file.stem()).c_str(), "wb");
    ASSERT_NE(out, nullptr) << file;
    char buffer[1 << 16];
    int n = 0;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) ASSERT_EQ(std::fwrite(buffer, 1, n, out), static_cast<size_t>(n));
    EXPECT_EQ(n, 0) << file;
    EXPECT_EQ(std::fclose(out), 0);
    gzclose(in);
  }
}

}  // namespace hosttest
