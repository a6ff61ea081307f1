// FindRec by a unique key and a NextRec walk through libqordbcli, against the same lookups
// with raw SQLite prepared statements on the same 100,000 records. Prints "ratio <name> <x>".
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/qordb/QdbKey.h"
#include "platform/qordb/QdbSchema.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/QDBTEST.h"

namespace {

// Builds one temporary database through the library, then times two lookups on it, each both ways:
// through the library's calls and through prepared statements on the database's own file. A
// fixture made at the first benchmark's first call is shared by all four, so they read the same
// records and leave them unchanged. The reporter keeps each time as the runs end, and main divides
// them once all runs are over.
constexpr int kRecords = 100000;
constexpr int kDb = QDBTEST::kDbNumber;
constexpr int kType = QDBTEST::REC_Kinds;

struct Fixture {
  std::string folder;
  int handle = 0;
  sqlite3* raw = nullptr;
  qordb::SchemaDatabase def;

  Fixture() {
    folder = (std::filesystem::temp_directory_path() / ("qordb_bench_" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(folder);
    qordb::OpenServer(folder);
    qordb::CreateDatabase(QDBTEST::kSchemaText);
    def = qordb::ParseSchema(QDBTEST::kSchemaText);
    handle = qordb::Connect();
    // One transaction around all the inserts, so that the fill does not commit 100,000 times.
    QdbBeginTransaction(handle, "", 0, nullptr);
    for (int i = 0; i < kRecords; ++i) {
      QDBTEST::Kinds k = Make(i);
      void* p = &k;
      QdbNewRec(handle, kDb, kType, sizeof k, &p);
    }
    QdbEndTransaction(handle, 1);
    // Opened only after the commit, and read-only: the raw side reads the file that the library
    // has just filled.
    sqlite3_open_v2((folder + "/QDBTEST.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  }
  // The raw handle closes before the server, and the folder goes last, once neither side uses its
  // files.
  ~Fixture() {
    sqlite3_close_v2(raw);
    qordb::CloseServer();
    std::filesystem::remove_all(folder);
  }
  static QDBTEST::Kinds Make(int i) {
    QDBTEST::Kinds k{};
    // 7919 shares no factor with 100,000, so i from 0 to 99,999 gives each key once, in scattered
    // order: 1 gives "000007919", and 13 gives 102947 % 100000, "000002947". The largest product,
    // 99,999 * 7919, still fits an int.
    std::snprintf(k.K_ID, sizeof k.K_ID, "%09d", (i * 7919) % kRecords);
    k.K_I = i;
    return k;
  }
};

Fixture& F() {
  // The library may call a benchmark several times to settle its iteration count; the static keeps
  // the fill to one.
  static Fixture f;
  return f;
}

void BM_FindRec(benchmark::State& state) {
  Fixture& f = F();
  QdbDefineKey(f.handle, kDb, kType, QDBTEST::KEY_Kinds_K_ID);
  int i = 0;
  for (auto _ : state) {
    QDBTEST::Kinds k = Fixture::Make(i++ % kRecords);
    void* p = &k;
    if (QdbFindRec(f.handle, kDb, kType, sizeof k, &p) != 0) state.SkipWithError("not found");
    benchmark::DoNotOptimize(k);
  }
}

void BM_RawFindRec(benchmark::State& state) {
  Fixture& f = F();
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v3(f.raw, "SELECT id, rec FROM r0 WHERE k0 = ?1 ORDER BY id LIMIT 1", -1,
                     SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  int i = 0;
  for (auto _ : state) {
    QDBTEST::Kinds k = Fixture::Make(i++ % kRecords);
    // The key is encoded inside the timed loop, since the library is likewise handed a plain
    // record and not a ready key.
    const std::string key = qordb::EncodeKey(f.def.records[0], 0, reinterpret_cast<const uint8_t*>(&k));
    sqlite3_bind_blob(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("not found");
    // Copied before the reset, which ends the life of the column's pointer.
    std::memcpy(&k, sqlite3_column_blob(s, 1), sizeof k);
    sqlite3_reset(s);
    benchmark::DoNotOptimize(k);
  }
  sqlite3_finalize(s);
}

void BM_NextRec(benchmark::State& state) {
  Fixture& f = F();
  QdbDefineKey(f.handle, kDb, kType, QDBTEST::KEY_Kinds_K_ID);
  void* p = nullptr;
  QdbFirstRec(f.handle, kDb, kType, sizeof(QDBTEST::Kinds), &p);
  QdbFreePtr(p);
  for (auto _ : state) {
    // A null pointer here has the call supply the record's buffer, which is why each round ends
    // with QdbFreePtr.
    p = nullptr;
    if (QdbNextRec(f.handle, kDb, kType, sizeof(QDBTEST::Kinds), &p) != 0) {
      QdbFirstRec(f.handle, kDb, kType, sizeof(QDBTEST::Kinds), &p);
    }
    benchmark::DoNotOptimize(p);
    QdbFreePtr(p);
  }
}

void BM_RawNextRec(benchmark::State& state) {
  Fixture& f = F();
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v3(f.raw, "SELECT id, rec, k0 FROM r0 WHERE (k0, id) > (?1, ?2) ORDER BY k0, id LIMIT 1", -1,
                     SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  std::string key;
  int64_t id = 0;
  for (auto _ : state) {
    // Key and id together are the position of the last row read; a cleared key binds as a
    // zero-length blob, which sorts before any longer one, so the walk begins at the first row.
    sqlite3_bind_blob(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, id);
    if (sqlite3_step(s) == SQLITE_ROW) {
      id = sqlite3_column_int64(s, 0);
      // One allocation for each row, to match the buffer that BM_NextRec gets and frees.
      void* rec = std::malloc(sizeof(QDBTEST::Kinds));
      std::memcpy(rec, sqlite3_column_blob(s, 1), sizeof(QDBTEST::Kinds));
      key.assign(static_cast<const char*>(sqlite3_column_blob(s, 2)), sqlite3_column_bytes(s, 2));
      benchmark::DoNotOptimize(rec);
      std::free(rec);
    } else {
      key.clear();
      id = 0;
    }
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
}

BENCHMARK(BM_FindRec);
BENCHMARK(BM_RawFindRec);
BENCHMARK(BM_NextRec);
BENCHMARK(BM_RawNextRec);

// Keeps each run's time per iteration so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* name, const char* ours, const char* raw) {
    // A run left out by a filter has no time, so its ratio is not printed. Above 1 the library is
    // the slower: 3.0 against 2.0 prints 1.50.
    if (reporter.times.count(ours) && reporter.times.count(raw) && reporter.times[raw] > 0)
      std::printf("ratio %s %.2f\n", name, reporter.times[ours] / reporter.times[raw]);
  };
  ratio("findrec", "BM_FindRec", "BM_RawFindRec");
  ratio("nextrec", "BM_NextRec", "BM_RawNextRec");
  return 0;
}
