// The driver of a fuzz target outside libFuzzer: feeds it every file named, and every file of
// every folder named, once; with --for SECONDS it then feeds it mutations of those inputs for
// that long (a fixed random sequence: a run repeats itself). A fault in the target stops the
// program (under the sanitizers with their report, after the input at fault is written to
// <temporary folder>/<program>-failure); otherwise it prints how many inputs it ran.
//   <target> [--for SECONDS] FILE|FOLDER...
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// The sanitizers' runtime, when the program has one.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes* current = nullptr;
std::string failureFile;

// The sanitizers call this before they end the program.
void KeepFailingInput() {
  if (!current) return;
  std::ofstream(failureFile, std::ios::binary)
      .write(reinterpret_cast<const char*>(current->data()), static_cast<std::streamsize>(current->size()));
  std::fprintf(stderr, "the failing input: %s\n", failureFile.c_str());
}

void Run(const Bytes& input) {
  // A copy of exactly the input's size, so that a read past its end is caught.
  const Bytes copy(input);
  current = &copy;
  LLVMFuzzerTestOneInput(copy.data(), copy.size());
  current = nullptr;
}

Bytes ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One to four random changes of a seed: bits, bytes, boundary numbers, cuts, copies, splices.
Bytes Mutate(const std::vector<Bytes>& seeds, std::mt19937& random) {
  auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(random) : 0; };
  Bytes b = seeds[pick(seeds.size())];
  static const int32_t kNumbers[] = {0, -1, 1, INT32_MIN, INT32_MAX, 0xFFFF, 0x8000, 82, -78, 99991231, 655360000};
  for (int n = 1 + static_cast<int>(pick(4)); n > 0; --n) {
    switch (pick(7)) {
      case 0:
        if (!b.empty()) b[pick(b.size())] ^= static_cast<uint8_t>(1u << pick(8));
        break;
      case 1:
        if (!b.empty()) b[pick(b.size())] = static_cast<uint8_t>(random());
        break;
      case 2:
        if (b.size() >= 4) {
          const int32_t v = kNumbers[pick(std::size(kNumbers))];
          const size_t at = pick(b.size() - 3);
          for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        }
        break;
      case 3:
        if (!b.empty()) {
          const size_t at = pick(b.size());
          b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                  b.begin() + static_cast<std::ptrdiff_t>(at + pick(b.size() - at) + 1));
        }
        break;
      case 4: {
        const size_t at = pick(b.size() + 1);
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), 1 + pick(16), static_cast<uint8_t>(random()));
        break;
      }
      case 5:
        if (!b.empty() && b.size() < 65536) {
          const size_t at = pick(b.size());
          const Bytes part(b.begin() + static_cast<std::ptrdiff_t>(at),
                           b.begin() + static_cast<std::ptrdiff_t>(at + pick(b.size() - at) + 1));
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)), part.begin(), part.end());
        }
        break;
      default: {
        const Bytes& other = seeds[pick(seeds.size())];
        const size_t keep = pick(b.size() + 1);
        b.resize(keep);
        const size_t from = pick(other.size() + 1);
        b.insert(b.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        break;
      }
    }
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  failureFile = (std::filesystem::temp_directory_path() /
                 (std::filesystem::path(argv[0]).filename().string() + "-failure"))
                    .string();
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(KeepFailingInput);
  double seconds = 0;
  // Named absolutely first: a target may change the current folder (the module does).
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--for" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
      continue;
    }
    const std::filesystem::path path = std::filesystem::absolute(argv[i]);
    if (!std::filesystem::exists(path)) {
      std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
      return 2;
    }
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(path);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "no inputs\n");
    return 2;
  }
  std::vector<Bytes> seeds;
  for (const auto& file : files) seeds.push_back(ReadFile(file));
  for (const Bytes& seed : seeds) Run(seed);
  long mutated = 0;
  std::mt19937 random(19);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    Run(Mutate(seeds, random));
    ++mutated;
  }
  std::printf("%zu inputs and %ld mutations ran\n", seeds.size(), mutated);
  return 0;
}
