/*
 * Checks the packed blob format: two magic bytes, the unpacked length in four bytes, then a zlib
 * stream. Two helpers pack and unpack whole vectors, and a third turns an exception into its code
 * and first argument. The damage cases start from a valid blob and change single parts of it, so
 * that each check of the reader is reached. The size limit of 10 MiB is tried from both sides.
 */
#include "foundation/qo_z_stub.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/QorExcept.h"

namespace {

constexpr unsigned kMiB = 1024 * 1024;

std::vector<unsigned char> Compress(const std::vector<unsigned char>& data, int level) {
  qo_z_stub z;
  unsigned n = 0;
  z.compress(&n, data.data(), static_cast<unsigned>(data.size()), level);
  std::vector<unsigned char> blob(z.buffer, z.buffer + n);
  // The stub leaves its buffer to the caller, who has to release it with the array form of delete.
  delete[] z.buffer;
  return blob;
}

std::vector<unsigned char> Uncompress(const std::vector<unsigned char>& blob) {
  qo_z_stub z;
  unsigned n = 0;
  z.uncompress(&n, blob.data(), static_cast<int>(blob.size()));
  std::vector<unsigned char> data(z.buffer, z.buffer + n);
  delete[] z.buffer;
  return data;
}

// The argument of the exception compress or uncompress throws.
template <class F>
std::pair<int, std::string> Failure(F f) {
  try {
    f();
  } catch (const QorExceptBaseArg& e) {
    return {e.GetCode(), e.GetArgs().empty() ? "" : e.GetArgs()[0]};
  }
  return {0, ""};
}

TEST(qo_z_stub, LayoutOfThousandZeros) {
  const std::vector<unsigned char> zeros(1000, 0);
  const std::vector<unsigned char> blob = Compress(zeros, 9);
  ASSERT_GT(blob.size(), 8u);
  // 1000 is 0x3E8, stored lowest byte first as E8 03 00 00. The explicit length 6 keeps the zero
  // bytes in the expected string.
  EXPECT_EQ(std::string(blob.begin(), blob.begin() + 6), std::string("Q7\xE8\x03\x00\x00", 6));
  EXPECT_EQ(blob[6], 0x78);  // zlib header: deflate, 32 KiB window
  // zlib chooses the second header byte so that the pair, read as one big-endian number, is
  // divisible by 31.
  EXPECT_EQ((blob[6] * 256 + blob[7]) % 31, 0);
  EXPECT_EQ(Uncompress(blob), zeros);
}

TEST(qo_z_stub, DamagedAndShortBlobs) {
  const std::vector<unsigned char> data(5000, 'a');
  std::vector<unsigned char> blob = Compress(data, 9);

  // Three bytes are fewer than the six of the header.
  EXPECT_EQ(Failure([] { Uncompress({'Q', '7', 0}); }).first, 10011);
  std::vector<unsigned char> noMagic = blob;
  noMagic[0] = 'X';
  EXPECT_EQ(Failure([&] { Uncompress(noMagic); }), std::make_pair(10011, std::string("Sérült az állomány, nem bontható ki")));

  std::vector<unsigned char> shortLength = blob;
  // 5000 is stored as 88 13 00 00; with these two bytes changed it reads as 16.
  shortLength[2] = 0x10;  // stored length smaller than the data
  shortLength[3] = 0;
  EXPECT_EQ(Failure([&] { Uncompress(shortLength); }), std::make_pair(10016, std::string("Kicsomagolási hiba, az állomány sérült!")));

  // The cut falls into the four checksum bytes at the end, so the data is all there but the stream
  // never finishes.
  std::vector<unsigned char> truncated(blob.begin(), blob.end() - 3);
  EXPECT_EQ(Failure([&] { Uncompress(truncated); }).first, 10016);
  std::vector<unsigned char> corrupted = blob;
  corrupted.back() ^= 0xFF;  // Adler-32 check fails
  EXPECT_EQ(Failure([&] { Uncompress(corrupted); }).first, 10016);

  std::vector<unsigned char> longer = blob;
  // The stored length becomes 0x2088, that is 8328. It serves only as an upper bound, and the
  // length reported is that of the data really unpacked.
  longer[3] = 0x20;  // stored length larger than the data
  qo_z_stub z;
  unsigned n = 0;
  z.uncompress(&n, longer.data(), static_cast<int>(longer.size()));
  EXPECT_EQ(n, 5000u);
  delete[] z.buffer;
}

TEST(qo_z_stub, AStoredLengthOverTheWritersLimitIsRefused) {
  const std::vector<unsigned char> data(5000, 'a');
  const std::vector<unsigned char> blob = Compress(data, 9);
  // The last two values have the top bit set and would turn negative in a signed 32-bit length.
  struct Case {
    unsigned stored;
    int code;  // 0: unpacks to the data
  } cases[] = {{10 * kMiB, 0}, {10 * kMiB + 1, 10016}, {0x80000000u, 10016}, {0xFFFFFFFFu, 10016}};
  for (const Case& c : cases) {
    std::vector<unsigned char> header = blob;
    for (int i = 0; i < 4; ++i) header[2 + i] = static_cast<unsigned char>(c.stored >> (8 * i));
    if (c.code == 0) {
      EXPECT_EQ(Uncompress(header), data) << c.stored;
    } else {
      EXPECT_EQ(Failure([&] { Uncompress(header); }), std::make_pair(c.code, std::string("Kicsomagolási hiba, az állomány sérült!")))
          << c.stored;
    }
  }
}

TEST(qo_z_stub, SizeLimitAndIncompressibleData) {
  std::vector<unsigned char> big(10 * kMiB, 0);
  EXPECT_EQ(Uncompress(Compress(big, 1)).size(), big.size());
  big.push_back(0);
  qo_z_stub z;
  unsigned n = 0;
  try {
    z.compress(&n, big.data(), static_cast<unsigned>(big.size()), 9);
    ADD_FAILURE();
  } catch (const QorExceptBaseArg& e) {
    EXPECT_EQ(e.GetCode(), 10016);
    // Code 10016 has no fixed message, so the reason appears only as the argument behind the text
    // for unknown errors.
    EXPECT_STREQ(e.what(), "Ismeretlen hiba!\n (Az állomány mérete túl nagy, nem tömöríthető!)");
    EXPECT_EQ(e.GetPos().function, "qo_z_stub::compress");
  }
  // After a refusal there is no buffer for the caller to release.
  EXPECT_EQ(z.buffer, nullptr);

  // Random bytes do not shrink, and the zlib framing makes the output larger than the input. The
  // fixed seed repeats the same bytes in each run.
  std::vector<unsigned char> random(10 * kMiB);
  std::mt19937 gen(7);
  for (auto& b : random) b = static_cast<unsigned char>(gen());
  EXPECT_EQ(Failure([&] { Compress(random, 1); }),
            std::make_pair(10016, std::string("A kimeneti puffer mérete nem megfelelő, az állomány nem tömöríthető!")));
  // zlib accepts levels from -1 to 9, so 42 fails before any data is packed.
  EXPECT_EQ(Failure([&] { Compress(std::vector<unsigned char>(10, 1), 42); }).second,
            "Tömörítő inicializálási hiba, az állomány nem tömöríthető!");
}

}  // namespace
