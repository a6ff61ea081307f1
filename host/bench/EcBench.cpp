// ec_bench: what the module's database layers cost over the best plain use of SQLite on the
// same data in the same run. Each measurement runs ours and the baseline alternately, round by
// round; it prints "ratio NAME X" (ours over the baseline) and a few "value" lines. What each
// measured call returns is checked against the baseline's, so a broken call ends the run.
// Run through scripts/bench; with EC_BENCH_QUICK set, every measurement once on the smallest
// sizes (the tests run it so: its figures mean nothing, its checks do).
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dbclient/DbDesc.h"
#include "dbclient/DbStruct.h"
#include "dbclient/FunctionLoader.h"
#include "dbclient/RdmStoreTab.h"
#include "dbclient/RdmTable.h"
#include "dbclient/dbHandler.h"
#include "host/EcModule.h"
#include "host/bench/WindowScript.h"
#include "core/WindowCaptions.h"
#include "host/Scenario.h"
#include "platform/win/CodePage.h"
#include "host/Station.h"
#include "host/grow/GrownStation.h"
#include "platform/qordb/QdbKey.h"
#include "platform/qordb/QdbSchema.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/SYSDB.h"
#include "schema/ecknaplo.h"
#include "schema/ECK_Qo6.h"
#include "core/HostRecords.h"

namespace {

using Cert = ecknaplo::Tanusitvany;
constexpr int kLog = ecknaplo::kDbNumber;
constexpr int kCert = ecknaplo::REC_Tanusitvany;
constexpr int kCertKey = ecknaplo::KEY_Tanusitvany_TAN_ID;
// Pairs of rounds, one of each order (Pair).
constexpr int kRounds = 8;
// EC_BENCH_QUICK: one round of each measurement, on the smallest stations. EC_BENCH_ROUNDS=N:
// N rounds of the lookups and scan steps (a loaded machine's figures settle with more; an odd
// last round pairs with none and counts only in the time lines).
bool quick = false;
int lookupRounds = kRounds;
int Rounds(int full) { return quick ? 1 : full; }
// The baseline's connections are used by one thread, as the server's are under its lock.
constexpr int kRawFlags = SQLITE_OPEN_NOMUTEX;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The calling thread's CPU time: what a call costs, without the time the thread waited for a CPU
// on a machine that others load.
double ThreadCpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t half = v.size() / 2;
  return v.size() % 2 ? v[half] : (v[half - 1] + v[half]) / 2;
}

// Runs ours and the baseline side by side, each doing n operations per round, the one and then
// the other first (a load on the machine that comes and goes meets both sides of a round
// alike); prints the median over pairs of rounds, one of each order, of the pair's mean ratio
// (geometric: the side that runs second in a round pays for it, alike in a pair), and the
// medians of the time per operation, and returns ours per operation. cpu: timed by the thread's
// CPU time (reads that wait for nothing but the CPU), after one untimed pass of each side (the
// first pays once for what the later ones find prepared and read); else by the wall clock.
double Pair(const std::string& name, int n, const std::function<void(int)>& ours, const std::function<void(int)>& base,
            int rounds = kRounds, bool cpu = false) {
  rounds = Rounds(rounds);
  const auto clock = cpu ? ThreadCpuNow : Now;
  auto timed = [n, clock](const std::function<void(int)>& run) {
    const double t = clock();
    for (int i = 0; i < n; ++i) run(i);
    return (clock() - t) / n;
  };
  if (cpu) {
    timed(ours);
    timed(base);
  }
  std::vector<double> a, b, ratios;
  for (int r = 0; r < rounds; ++r) {
    const bool oursFirst = r % 2 == 0;
    const double first = timed(oursFirst ? ours : base), second = timed(oursFirst ? base : ours);
    a.push_back(oursFirst ? first : second);
    b.push_back(oursFirst ? second : first);
    ratios.push_back(a.back() / b.back());
  }
  std::vector<double> pairs;
  for (size_t r = 0; r + 1 < ratios.size(); r += 2) pairs.push_back(std::sqrt(ratios[r] * ratios[r + 1]));
  if (pairs.empty()) pairs = ratios;
  std::printf("ratio %s %.2f\n", name.c_str(), Median(pairs));
  std::printf("value %s-us %.2f (baseline %.2f)\n", name.c_str(), Median(a) * 1e6, Median(b) * 1e6);
  std::fflush(stdout);
  return Median(a);
}

// The kinds of measurement EC_BENCH_ONLY may name (host/bench/Kinds.def).
enum class Kind {
#define EC_BENCH_KIND(name) name,
#include "host/bench/Kinds.def"
#undef EC_BENCH_KIND
};
const char* const kKindNames[] = {
#define EC_BENCH_KIND(name) #name,
#include "host/bench/Kinds.def"
#undef EC_BENCH_KIND
};

// The legend, in parts: each printed where the run measures one of its kinds (none: always).
struct LegendPart {
  std::vector<Kind> kinds;
  const char* text;
};
const LegendPart kLegend[] = {
    {{},
     "legend: each \"ratio NAME X\" line divides what the module's way costs by what a baseline costs,\n"
     "  both measured in this run, round by round in turns: 1.00 is parity, lower is better. What each\n"
     "  measured call returns is checked against the baseline's (or its expectation).\n"},
    {{Kind::lookups, Kind::findrec, Kind::save, Kind::init},
     "  - NAME without a prefix: the module's database layers (server API, record wrapper, table cursor,\n"
     "    store table, a save, the start) over the best plain use of SQLite on the same data, with the\n"
     "    same durability (a save: plain SQLite, its own file layer, WAL, synchronous FULL, on a copy of\n"
     "    the station of its own); the median over pairs of rounds, one of each order, of the pair's mean\n"
     "    ratio; -1k and -100k: on a station of 1 000 or 100 000 certificates.\n"},
    {{Kind::lookups, Kind::findrec},
     "    The findrec- and scan-step- lines are timed by the thread's CPU time, the others by the clock.\n"},
    {{Kind::grown},
     "  - grown-NAME: a call of the demo day on a grown station (five years of work) over the same call on\n"
     "    a fresh station (the median of the rounds' medians); demo-window-N is window N (its title in\n"
     "    brackets), -2, -3 its later calls; report-month-/report-year-: the period reports over the last\n"
     "    whole month or year.\n"
     "  - grown-over-recent-NAME: the grown station over one holding only its last 200 days: what the\n"
     "    years of history cost a call whose result is the same on both.\n"
     "  - grown-report-month-NAME-over-year: a month's report over the year's, on the grown station.\n"},
    {{Kind::concurrent},
     "  - concurrent-saves-N-p90/-slowest: N workstations (processes) saving at once, the 90th percentile\n"
     "    and the slowest save over the same run without waiting for another's commit over two databases\n"
     "    (of every round's saves).\n"},
    {{Kind::grown, Kind::workstations},
     "  - workstations-5-NAME: five workstations (processes) on a copy of the grown station, two saving\n"
     "    and three reading (each read a walk of certificates in a read snapshot), a fixed number of\n"
     "    calls each after one untimed, in rounds made in turns with the baselines': -wal-over-bound is\n"
     "    the largest \"-wal\" file seen over the bound the server states, -wal-over-fresh over the\n"
     "    largest seen by the same five on a fresh station; -read-p99/-slowest the reads' 99th\n"
     "    percentile and slowest over the same reads made alone; -read-p99-apart the same over alone\n"
     "    with the savers saving on the fresh\n"
     "    station (what sharing the machine costs, no file shared); -save-p99/-slowest-over-fresh the saves'\n"
     "    over the same five's on a fresh station; -fold-wait-over-fresh the longest a read or a save\n"
     "    waited at a fold's gate over the fresh station's (at least 1 ms).\n"
     "  - stopped-NAME-wait-over-bound: on a copy of the fresh station, a workstation stopped (SIGSTOP) while\n"
     "    its fold's gate is shut (-gate), or while it reads (-read): the longest any of two other\n"
     "    workstations (one saving, one reading) waited at gates in all, over the bound of a fold's gate\n"
     "    (at most 1: each waits once at most, never past the gate's deadline).\n"},
    {{},
     "  \"value\" lines give the figures behind the ratios: times (us, ms), memory in MB (peak: the\n"
     "  highest resident memory during the call over that before it; resident after the call: what it\n"
     "  added to the process, negative when it gave memory back).\n"
     "  The quick mode (EC_BENCH_QUICK in the environment, as the tests run it) measures everything once,\n"
     "  on stations of 1k and 2k certificates and a grown one of 40 days: its figures mean nothing, its\n"
     "  checks hold.\n"},
};

// The legend's parts of the kinds measured (none: the whole run, every part).
void PrintLegend(const std::set<Kind>& only) {
  for (const LegendPart& part : kLegend)
    if (only.empty() || part.kinds.empty() ||
        std::any_of(part.kinds.begin(), part.kinds.end(), [&](Kind kind) { return only.count(kind) != 0; }))
      std::fputs(part.text, stdout);
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "ec_bench: %s failed\n", what);
  std::exit(1);
}

// The run's own temporary folder, made new: every station of the run lies in it, and it is
// removed on every way out of the process that made it (its end, a failed check, an uncaught
// exception, a signal), never by a child of it.
std::string tempRoot;
pid_t tempOwner = 0;
volatile sig_atomic_t tempRemoved = 0;
std::vector<char*> removeRoot;  // rm's command line, made beforehand: a signal handler allocates nothing
volatile pid_t runningChild = 0;  // a child this program runs now, ended with it on a signal

void RemoveTempRoot() {
  if (tempRoot.empty() || tempRemoved || getpid() != tempOwner) return;
  std::error_code error;
  std::filesystem::remove_all(tempRoot, error);
  tempRemoved = 1;
}

void RemoveTempRootOnSignal(int number) {
  if (!tempRoot.empty() && !tempRemoved && getpid() == tempOwner) {
    if (const pid_t child = runningChild; child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (const pid_t rm = fork(); rm == 0) {
      execv(removeRoot[0], removeRoot.data());
      _exit(127);
    } else if (rm > 0) {
      waitpid(rm, nullptr, 0);
    }
  }
  std::signal(number, SIG_DFL);
  std::raise(number);
}

void MakeTempRoot() {
  std::string name = (std::filesystem::temp_directory_path() / "ec_bench-XXXXXX").string();
  Check(mkdtemp(name.data()) != nullptr, "the temporary folder");
  tempRoot = name;
  tempOwner = getpid();
  // The children's own temporary folders (a grown station's scratch day) lie in it too.
  setenv("TMPDIR", tempRoot.c_str(), 1);
  static std::string rm = "/bin/rm", options = "-rf", end = "--";
  removeRoot = {rm.data(), options.data(), end.data(), tempRoot.data(), nullptr};
  std::atexit(RemoveTempRoot);
  // An uncaught exception ends in abort: SIGABRT.
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    std::signal(number, RemoveTempRootOnSignal);
}

// A new name in the run's temporary folder.
std::string TempFolder(const std::string& name) { return tempRoot + "/" + name; }

std::string CertId(int i) {
  char id[24];
  std::snprintf(id, sizeof id, "C%022d", i);
  return id;
}

Cert MakeCert(int i) {
  Cert c{};
  const std::string id = CertId(i);
  std::memcpy(c.TAN_ID, id.c_str(), id.size() + 1);
  std::snprintf(c.TAN_RENDSZAM, sizeof c.TAN_RENDSZAM, "R%06d", i % 50000);
  return c;
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  Check(sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) == SQLITE_OK, sql.c_str());
  return s;
}

// The same rows written by plain SQLite: its own file layer (no file layer named), WAL and
// synchronous FULL, into a copy of one of the station's databases of its own, made here through
// SQLite's backup from a plain read-only connection: the server never opens the copy, and its
// file marks never meet it. The insert of a record with its key columns, as the server lays them out.
struct RawWriter {
  sqlite3* db = nullptr;
  std::vector<sqlite3_stmt*> inserts;
  const qordb::SchemaDatabase* def = nullptr;
  RawWriter(const std::string& file, const std::string& copy, const qordb::SchemaDatabase& d) : def(&d) {
    sqlite3* from = nullptr;
    Check(sqlite3_open_v2(file.c_str(), &from, SQLITE_OPEN_READONLY | kRawFlags, nullptr) == SQLITE_OK, "raw source");
    Check(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kRawFlags, nullptr) ==
              SQLITE_OK,
          "raw open");
    sqlite3_backup* backup = sqlite3_backup_init(db, "main", from, "main");
    Check(backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE, "raw copy");
    Check(sqlite3_backup_finish(backup) == SQLITE_OK, "raw copy");
    sqlite3_close_v2(from);
    sqlite3_busy_timeout(db, 5000);
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    inserts.resize(d.records.size(), nullptr);
  }
  // What the handle reports of its file layer, journal mode and synchronous setting:
  // "file layer NAME (SQLite's default: NAME), journal MODE, synchronous N".
  std::string Reported() {
    sqlite3_vfs* layer = nullptr;
    Check(sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &layer) == SQLITE_OK && layer, "raw file layer");
    const auto text = [this](const char* sql) {
      sqlite3_stmt* s = Prepare(db, sql);
      Check(sqlite3_step(s) == SQLITE_ROW, sql);
      const std::string value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      sqlite3_finalize(s);
      return value;
    };
    return std::string("file layer ") + layer->zName + " (SQLite's default: " + sqlite3_vfs_find(nullptr)->zName +
           "), journal " + text("PRAGMA journal_mode") + ", synchronous " + text("PRAGMA synchronous");
  }
  int Count(const std::string& table) {
    sqlite3_stmt* s = Prepare(db, "SELECT count(*) FROM " + table);
    Check(sqlite3_step(s) == SQLITE_ROW, "raw count");
    const int n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return n;
  }
  ~RawWriter() {
    for (sqlite3_stmt* s : inserts) sqlite3_finalize(s);
    sqlite3_close_v2(db);
  }
  void Insert(int recPos, const void* rec) {
    const qordb::SchemaRecord& r = def->records[recPos];
    std::vector<int> keys;
    for (size_t i = 0; i < r.fields.size(); ++i)
      if (r.fields[i].keyKind != 'n' && r.fields[i].type != 'g') keys.push_back(static_cast<int>(i));
    sqlite3_stmt*& s = inserts[recPos];
    if (!s) {
      std::string cols = "rec", vals = "?1";
      for (size_t i = 0; i < keys.size(); ++i) {
        cols += ", k" + std::to_string(keys[i]);
        vals += ", ?" + std::to_string(i + 2);
      }
      const std::string sql = "INSERT INTO r" + std::to_string(recPos) + " (" + cols + ") VALUES (" + vals + ")";
      Check(sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) == SQLITE_OK, "prepare");
    }
    sqlite3_bind_blob(s, 1, rec, r.length, SQLITE_STATIC);
    for (size_t i = 0; i < keys.size(); ++i) {
      const std::string k = qordb::EncodeKey(r, keys[i], static_cast<const uint8_t*>(rec));
      sqlite3_bind_blob(s, static_cast<int>(i + 2), k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    }
    Check(sqlite3_step(s) == SQLITE_DONE, "raw insert");
    sqlite3_reset(s);
  }
  void Exec(const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql); }
};

// A demo station with n certificates more, the module's description of its log database,
// and a read-only raw connection on the same file.
struct Station {
  std::string folder;
  std::unique_ptr<host::Station> station;
  int h = 0;
  int n = 0;
  int total = 0;  // certificates in all, the demo station's own too
  qordb::SchemaDatabase logDef, sysDef;
  DbStruct dict;
  DbDescription desc;
  sqlite3* raw = nullptr;

  explicit Station(int count) : n(count) {
    folder = TempFolder("station-" + std::to_string(count));
    const std::string here = std::filesystem::current_path().string();
    station = std::make_unique<host::Station>(folder);
    std::filesystem::current_path(here);
    h = station->Connection();
    logDef = qordb::ParseSchema(ecknaplo::kSchemaText);
    sysDef = qordb::ParseSchema(SYSDB::kSchemaText);
    Check(QdbBeginTransaction(h, "", 0, nullptr) == 0, "begin");
    for (int i = 0; i < n; ++i) {
      Cert c = MakeCert(i);
      void* p = &c;
      Check(QdbNewRec(h, kLog, kCert, sizeof c, &p) == 0, "certificate");
    }
    Check(QdbEndTransaction(h, 1) == 0, "commit");
    Check(QdbGetCount(h, kLog, kCert, &total) == 0, "count");
    // The log written back into the file, as a station's is between its days: through the server's
    // file layer, as the station's own processes write into its files.
    sqlite3* rw = nullptr;
    sqlite3_open_v2((folder + "/ECKNAPLO.db").c_str(), &rw, SQLITE_OPEN_READWRITE, "qdb-hooked");
    sqlite3_exec(rw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    Check(sqlite3_wal_checkpoint_v2(rw, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK,
          "checkpoint");
    sqlite3_close_v2(rw);
    QdbOpenDbExA(h, kLog, ecknaplo::kDbName, 0);
    void* block = nullptr;
    int len = 0;
    Check(QdbGetDbDescription(h, kLog, &block, &len) == 0, "description");
    desc.SetDictionary(&dict);
    desc.SetHandle(h);
    desc.Load(block, len, "ecknaplo", kLog);
    QdbFreePtr(block);
    Check(sqlite3_open_v2((folder + "/ECKNAPLO.db").c_str(), &raw, SQLITE_OPEN_READONLY | kRawFlags, nullptr) == SQLITE_OK, "raw");
  }
  ~Station() {
    sqlite3_close_v2(raw);
    station.reset();
    std::filesystem::remove_all(folder);
  }
  const qordb::SchemaRecord& CertDef() const { return logDef.records[kCert - 10000]; }
  std::string Table(int recType) const { return "r" + std::to_string(recType - 10000); }
};

// Keeps a copy the baseline makes, as the server's caller gets one: the compiler would drop a
// copy nobody reads (and a block allocated, filled and freed unread).
void Keep(const void* copy) { asm volatile("" : : "r"(copy) : "memory"); }

// The system calls of the guard against a commit seen part-way (qordb::GuardCalls) per
// operation, since since was read: on a station nobody else writes, 0.
void GuardCallsPer(const std::string& name, uint64_t since, int operations) {
  std::printf("value guard-calls-per-%s %.4f\n", name.c_str(),
              static_cast<double>(qordb::GuardCalls() - since) / operations);
  std::fflush(stdout);
}

void FindRecs(Station& st, const std::string& size) {
  const int probes = std::min(st.n, 2000);
  // The inputs are made before the clock runs, for ours as for the baseline: the keys it binds,
  // the certificates whose keys the server reads, the identifiers a cursor is given.
  std::vector<std::string> keys, ids;
  std::vector<Cert> certs;
  for (int i = 0; i < probes; ++i) {
    certs.push_back(MakeCert((i * 7919) % st.n));
    keys.push_back(qordb::EncodeKey(st.CertDef(), 0, reinterpret_cast<const uint8_t*>(&certs.back())));
    ids.push_back(CertId((i * 7919) % st.n));
  }
  sqlite3_stmt* s = Prepare(st.raw, "SELECT rec FROM " + st.Table(kCert) + " WHERE k0 = ?1");
  auto base = [&](int i) {
    Cert c;
    sqlite3_bind_blob(s, 1, keys[i].data(), static_cast<int>(keys[i].size()), SQLITE_STATIC);
    Check(sqlite3_step(s) == SQLITE_ROW, "raw find");
    std::memcpy(&c, sqlite3_column_blob(s, 0), sizeof c);
    Keep(&c);
    sqlite3_reset(s);
  };
  QdbDefineKey(st.h, kLog, kCert, kCertKey);
  DbHandler db(st.h);
  RdmTable table(st.desc, "TANUSITVANY");
  // The guard is counted once each way has read the station's files as they stand: the
  // station's making changed them, which its first read looks at.
  {
    Cert first = certs[0];
    void* p = &first;
    Check(QdbFindRec(st.h, kLog, kCert, sizeof first, &p) == 0 && db.FindRec(kLog, first, kCert, kCertKey) == 0,
          "the first finds");
    table["TAN_ID"] = ids[0];
    Check(table.Find("TAN_ID"), "the cursor's first find");
  }
  const uint64_t guardCalls = qordb::GuardCalls();
  Pair("findrec-api-" + size, probes, [&](int i) {
    void* p = &certs[i];
    Check(QdbFindRec(st.h, kLog, kCert, sizeof(Cert), &p) == 0, "find");
  }, base, lookupRounds, true);
  Pair("findrec-wrapper-" + size, probes, [&](int i) {
    Check(db.FindRec(kLog, certs[i], kCert, kCertKey) == 0, "wrapper find");
  }, base, lookupRounds, true);
  Pair("findrec-cursor-" + size, probes, [&](int i) {
    table["TAN_ID"] = ids[i];
    Check(table.Find("TAN_ID"), "cursor find");
  }, base, lookupRounds, true);
  GuardCallsPer("lookup-" + size, guardCalls, 3 * probes * (Rounds(lookupRounds) + 1));  // and the warm-up passes
  // What each way finds, against the baseline's row, untimed.
  for (int i = 0; i < probes; ++i) {
    Cert want{};
    sqlite3_bind_blob(s, 1, keys[i].data(), static_cast<int>(keys[i].size()), SQLITE_STATIC);
    Check(sqlite3_step(s) == SQLITE_ROW && sqlite3_column_bytes(s, 0) == sizeof want, "raw find");
    std::memcpy(&want, sqlite3_column_blob(s, 0), sizeof want);
    sqlite3_reset(s);
    Check(ids[i] == want.TAN_ID, "the baseline finds the certificate asked for");
    Cert api = MakeCert((i * 7919) % st.n), wrapped = api;
    void* p = &api;
    Check(QdbFindRec(st.h, kLog, kCert, sizeof api, &p) == 0 && std::memcmp(&api, &want, sizeof want) == 0,
          "the server's find returns the baseline's row");
    Check(db.FindRec(kLog, wrapped, kCert, kCertKey) == 0 && std::memcmp(&wrapped, &want, sizeof want) == 0,
          "the record wrapper's find returns the baseline's row");
    table["TAN_ID"] = ids[i];
    unsigned char* current = nullptr;
    Check(table.Find("TAN_ID") && st.desc.CopyRecBuffer(&current, "TANUSITVANY"), "cursor find");
    const bool same = std::memcmp(current, &want, sizeof want) == 0;
    delete[] current;
    Check(same, "the table cursor's find holds the baseline's row");
  }
  sqlite3_finalize(s);
}

void ScanSteps(Station& st, const std::string& size) {
  sqlite3_stmt* s = Prepare(st.raw, "SELECT rec FROM " + st.Table(kCert) + " ORDER BY k0, id");
  QdbDefineKey(st.h, kLog, kCert, kCertKey);
  auto step = [&](decltype(&QdbNextRec) fn) {
    void* p = nullptr;
    const int status = fn(st.h, kLog, kCert, sizeof(Cert), &p);
    QdbFreePtr(p);
    return status;
  };
  const uint64_t guardCalls = qordb::GuardCalls();
  Pair("scan-step-" + size, st.n, [&](int i) {
    Check(step(i == 0 ? QdbFirstRec : QdbNextRec) == 0, "step");
  }, [&](int i) {
    if (i == 0) sqlite3_reset(s);
    Check(sqlite3_step(s) == SQLITE_ROW, "raw step");
    void* rec = std::malloc(sizeof(Cert));
    std::memcpy(rec, sqlite3_column_blob(s, 0), sizeof(Cert));
    Keep(rec);
    std::free(rec);
  }, lookupRounds, true);
  GuardCallsPer("scan-step-" + size, guardCalls, st.n * (Rounds(lookupRounds) + 1));  // and the warm-up pass
  // Every step's record against the baseline's row, untimed.
  sqlite3_reset(s);
  for (int i = 0; i < st.n; ++i) {
    void* p = nullptr;
    const int status = (i == 0 ? QdbFirstRec : QdbNextRec)(st.h, kLog, kCert, sizeof(Cert), &p);
    const bool same = status == 0 && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_bytes(s, 0) == sizeof(Cert) &&
                      std::memcmp(p, sqlite3_column_blob(s, 0), sizeof(Cert)) == 0;
    QdbFreePtr(p);
    Check(same, "a scan step returns the baseline's row");
  }
  sqlite3_finalize(s);
}

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

// The store table's select of every certificate against a raw scan into memory; the time per
// certificate, and the peak memory of one more select over the selection's size.
std::vector<double> selectRatios;

double StoreSelect(Station& st, const std::string& size) {
  sqlite3_stmt* s = Prepare(st.raw, "SELECT rec FROM " + st.Table(kCert));
  auto select = [&] {
    RdmStoreTab store(nullptr, &st.desc, "TANUSITVANY", "T", 1);
    Check(store.Select("", rdmFirst), "select");
    Check(store.Size() == st.total, "select size");
  };
  const int rounds = Rounds(st.n > 10000 ? 4 : kRounds);
  double baseTime = 0;
  const double ours = Pair("store-select-" + size, 1, [&](int) { select(); }, [&](int) {
    const double t = Now();
    std::vector<unsigned char> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, 0));
      rows.insert(rows.end(), p, p + sqlite3_column_bytes(s, 0));
    }
    sqlite3_reset(s);
    Check(rows.size() == sizeof(Cert) * st.total, "raw scan size");
    baseTime += Now() - t;
  }, rounds);
  selectRatios.push_back(ours / (baseTime / rounds));
  sqlite3_finalize(s);
  // Measured here, not in a forked child: a child the benchmark forks finds the server closed to it.
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const long before = StatusKb("VmRSS:");
  select();
  const long peak = StatusKb("VmHWM:");
  std::printf("value store-select-memory-%s %.2f (peak over the selection's bytes)\n", size.c_str(),
              (peak - before) * 1024.0 / (static_cast<double>(sizeof(Cert)) * st.total));
  std::fflush(stdout);
  return ours / st.total;
}

// The rows of a measurement-only save (certificate, results, factory data, subjective checks,
// the counters they draw) and the certificate's print in a second database, through the
// server in one transaction; against the same rows written by plain SQLite (RawWriter) into
// copies of the two databases, each file in one transaction.
void Save(Station& st) {
  const int kResults = 10, kFactory = 4, kSubjective = 8;
  const int rows[3][2] = {{ecknaplo::REC_Meresi_eredmeny, kResults},
                          {ecknaplo::REC_Gyari_adat, kFactory},
                          {ecknaplo::REC_Szubjektiv, kSubjective}};
  const std::string blob(4096, 'p');
  int serial = 1000000;
  // A record of the type with a fresh id in its first field.
  auto fresh = [&](int recType) {
    const qordb::SchemaRecord& r = st.logDef.records[recType - 10000];
    std::vector<uint8_t> rec(r.length, 0);
    std::snprintf(reinterpret_cast<char*>(rec.data()) + r.fields[0].offset, r.fields[0].length, "B%09d", ++serial);
    return rec;
  };
  ecknaplo::ECKNAPLOSYS counter{};
  std::strcpy(counter.TABLE_NAME, "BENCH");
  counter.NEXTID = 1;
  void* cp = &counter;
  QdbNewRec(st.h, kLog, ecknaplo::REC_ECKNAPLOSYS, sizeof counter, &cp);
  auto ours = [&](int) {
    Check(QdbBeginTransaction(st.h, "", 0, nullptr) == 0, "begin");
    QdbDefineKey(st.h, kLog, ecknaplo::REC_ECKNAPLOSYS, ecknaplo::KEY_ECKNAPLOSYS_TABLE_NAME);
    auto put = [&](int recType, std::vector<uint8_t> rec) {
      ++counter.NEXTID;
      void* c = &counter;
      Check(QdbModRec(st.h, kLog, ecknaplo::REC_ECKNAPLOSYS, sizeof counter, &c) == 0, "counter");
      void* p = rec.data();
      Check(QdbNewRec(st.h, kLog, recType, static_cast<int>(rec.size()), &p) == 0, "row");
    };
    Cert c = MakeCert(++serial + 5000000);
    put(kCert, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&c), reinterpret_cast<uint8_t*>(&c) + sizeof c));
    for (const auto& [type, count] : rows)
      for (int i = 0; i < count; ++i) put(type, fresh(type));
    int number = 0;
    void* data = const_cast<char*>(blob.data());
    Check(QdbWriteData(st.h, static_cast<int>(blob.size()), &data, &number, SYSDB::kDbNumber, 1) == 0, "print");
    Check(QdbEndTransaction(st.h, 1) == 0, "commit");
  };
  // The baseline's copies, made now that the station holds the counter.
  const std::string copies = TempFolder("save-baseline");
  std::filesystem::create_directories(copies);
  RawWriter log(st.folder + "/ECKNAPLO.db", copies + "/ECKNAPLO.db", st.logDef),
      sys(st.folder + "/SYSDB.db", copies + "/SYSDB.db", st.sysDef);
  const std::string reported = log.Reported();
  Check(reported == sys.Reported() && reported == std::string("file layer ") + sqlite3_vfs_find(nullptr)->zName +
                                                      " (SQLite's default: " + sqlite3_vfs_find(nullptr)->zName +
                                                      "), journal wal, synchronous 2",
        "the baseline's plain SQLite");
  std::printf("baseline save: %s, on a copy of the station's log and system databases\n", reported.c_str());
  sqlite3_stmt* update = Prepare(log.db, "UPDATE " + st.Table(ecknaplo::REC_ECKNAPLOSYS) + " SET rec = ?1 WHERE k0 = ?2");
  sqlite3_stmt* print = Prepare(sys.db, "INSERT INTO _qdb_fileblob (type, data) VALUES (1, ?1)");
  const std::string counterKey =
      qordb::EncodeKey(st.logDef.records[0], 0, reinterpret_cast<const uint8_t*>(&counter));
  auto base = [&](int) {
    log.Exec("BEGIN IMMEDIATE");
    sys.Exec("BEGIN IMMEDIATE");
    auto put = [&](int recType, const std::vector<uint8_t>& rec) {
      ++counter.NEXTID;
      sqlite3_bind_blob(update, 1, &counter, sizeof counter, SQLITE_STATIC);
      sqlite3_bind_blob(update, 2, counterKey.data(), static_cast<int>(counterKey.size()), SQLITE_STATIC);
      Check(sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(log.db) == 1, "raw counter");
      sqlite3_reset(update);
      log.Insert(recType - 10000, rec.data());
    };
    Cert c = MakeCert(++serial + 5000000);
    put(kCert, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&c), reinterpret_cast<uint8_t*>(&c) + sizeof c));
    for (const auto& [type, count] : rows)
      for (int i = 0; i < count; ++i) put(type, fresh(type));
    sqlite3_bind_blob(print, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    Check(sqlite3_step(print) == SQLITE_DONE, "raw print");
    sqlite3_reset(print);
    // The two files commit side by side, as the server commits a transaction over both.
    std::thread other([&] { sys.Exec("COMMIT"); });
    log.Exec("COMMIT");
    other.join();
  };
  // The server's prints, read by a plain read-only connection (as the lookups' baseline reads).
  sqlite3* serverSys = nullptr;
  Check(sqlite3_open_v2((st.folder + "/SYSDB.db").c_str(), &serverSys, SQLITE_OPEN_READONLY | kRawFlags, nullptr) ==
            SQLITE_OK,
        "raw prints");
  const auto prints = [serverSys] {
    sqlite3_stmt* count = Prepare(serverSys, "SELECT count(*) FROM _qdb_fileblob");
    Check(sqlite3_step(count) == SQLITE_ROW, "raw count");
    const int n = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    return n;
  };
  int before = 0, after = 0;
  Check(QdbGetCount(st.h, kLog, kCert, &before) == 0, "count");
  const int printsBefore = prints(), rawBefore = log.Count(st.Table(kCert)), rawPrintsBefore = sys.Count("_qdb_fileblob");
  const int saves = quick ? 2 : 20;
  Pair("save", saves, ours, base);
  // Each save of either side left its certificate and its print, each side in its own files.
  const int each = saves * Rounds(kRounds);
  Check(QdbGetCount(st.h, kLog, kCert, &after) == 0 && after - before == each, "every save's certificate");
  Check(prints() - printsBefore == each, "every save's print");
  Check(log.Count(st.Table(kCert)) - rawBefore == each, "every raw save's certificate");
  Check(sys.Count("_qdb_fileblob") - rawPrintsBefore == each, "every raw save's print");
  sqlite3_close_v2(serverSys);
  sqlite3_finalize(update);
  sqlite3_finalize(print);
}

// One start measured in this process, as a host started afresh does it: the station opened,
// then the module loaded and started (emptyLibrary empty) or the baseline's empty library
// loaded and the six databases opened. Prints "wall cpu loading" in seconds.
int InitChild(const std::string& folder, const std::string& emptyLibrary) {
  host::Station station(folder);
  const double wall = Now(), cpu = CpuNow();
  double loaded = cpu;
  if (emptyLibrary.empty()) {
    host::EcModule module(host::DefaultModuleFile());
    loaded = CpuNow();
    char window = 0;
    void* connection = reinterpret_cast<void*>(static_cast<intptr_t>(qordb::Connect()));
    Check(module.Init(connection, &window) == 0, "EcInit");
  } else {
    Check(dlopen(emptyLibrary.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr, "empty library");
    for (const char* name : {"SYSDB", "ECKNAPLO", "ECKRAKT", "ECKMUSZER", "ECK_Qo6", "ZOVUZED"}) {
      sqlite3* db = nullptr;
      Check(sqlite3_open_v2((folder + "/" + name + ".db").c_str(), &db, SQLITE_OPEN_READWRITE | kRawFlags, nullptr) == SQLITE_OK,
            name);
      sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; SELECT count(*) FROM _qdb_schema;", nullptr,
                   nullptr, nullptr);
      sqlite3_close_v2(db);
    }
  }
  std::printf("%.9f %.9f %.9f\n", Now() - wall, CpuNow() - cpu, loaded - cpu);
  std::fflush(stdout);
  _exit(0);
}

// Runs this program again with args; its standard output.
std::string RunSelf(const std::string& self, const std::vector<std::string>& args) {
  int fds[2];
  Check(pipe(fds) == 0, "pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<const char*> argv{self.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execv(self.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  runningChild = pid;
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  runningChild = 0;
  Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "child");
  return out;
}

// dlopen of the module to EcInit returned, against dlopen of an empty library and opening the
// six databases; each in a process started afresh (this program run again), so that neither
// pays for pages shared with this process's heap.
void Init(const std::string& self, const std::string& emptyLibrary) {
  const std::string folder = TempFolder("init");
  const std::string here = std::filesystem::current_path().string();
  { host::Station seeded(folder); }
  std::filesystem::current_path(here);
  // Runs one start in a child; its wall, CPU and loading seconds.
  auto child = [&](const std::string& library) {
    const std::string text = RunSelf(self, {"--init-child", folder, library});
    double out[3] = {0, 0, 0};
    Check(std::sscanf(text.c_str(), "%lf %lf %lf", &out[0], &out[1], &out[2]) == 3, "init child");
    return std::array<double, 3>{out[0], out[1], out[2]};
  };
  std::vector<double> ours, base, cpu, loading;
  for (int r = 0; r < Rounds(kRounds); ++r) {
    const auto own = child("");
    ours.push_back(own[0]);
    cpu.push_back(own[1]);
    loading.push_back(own[2]);
    base.push_back(child(emptyLibrary)[0]);
  }
  std::printf("ratio init %.2f\n", Median(ours) / Median(base));
  std::printf("value init-cpu-ms %.2f (loading the library %.2f; wall %.2f, baseline wall %.2f)\n", Median(cpu) * 1e3,
              Median(loading) * 1e3, Median(ours) * 1e3, Median(base) * 1e3);
  std::filesystem::remove_all(folder);
}

// ---- workstations saving at once

// Workstations, each this program run again with its arguments in a process of its own, its
// input and output on pipes: each says "ready"; once all have, each gets a byte to go and runs
// to its end. What each printed after "ready".
std::vector<std::string> RunWorkstations(const std::string& self, const std::vector<std::vector<std::string>>& args) {
  struct Child {
    pid_t pid;
    int in, out;
  };
  std::vector<Child> children;
  for (const std::vector<std::string>& own : args) {
    int toChild[2], fromChild[2];
    Check(pipe(toChild) == 0 && pipe(fromChild) == 0, "pipe");
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(toChild[0], STDIN_FILENO);
      dup2(fromChild[1], STDOUT_FILENO);
      for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
      std::vector<char*> argv{const_cast<char*>(self.c_str())};
      for (const std::string& arg : own) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(self.c_str(), argv.data());
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    children.push_back({pid, toChild[1], fromChild[0]});
  }
  for (const Child& c : children) {
    std::string line;
    for (char ch = 0; read(c.out, &ch, 1) == 1 && ch != '\n';) line += ch;
    Check(line == "ready", "workstation ready");
  }
  for (const Child& c : children) Check(write(c.in, "g", 1) == 1, "go");
  std::vector<std::string> outs;
  for (const Child& c : children) {
    std::string out;
    char buf[4096];
    for (ssize_t got; (got = read(c.out, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(got));
    close(c.out);
    close(c.in);
    int status = 0;
    waitpid(c.pid, &status, 0);
    Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "workstation");
    outs.push_back(std::move(out));
  }
  return outs;
}

// A workstation's start: its connection, certificates by key; says "ready" and waits for a byte
// on its input (RunWorkstations).
int ReadyToGo(host::Station& station, const std::function<void(int)>& warm = nullptr) {
  const int h = station.Connection();
  QdbDefineKey(h, kLog, kCert, kCertKey);
  if (warm) warm(h);
  std::printf("ready\n");
  std::fflush(stdout);
  char go = 0;
  Check(read(STDIN_FILENO, &go, 1) == 1, "go");
  return h;
}

// A workstation's save: certificate number and its print, over two databases in one transaction,
// committed (or rolled back).
void SaveCertificate(int h, int number, const std::string& print, bool commit = true) {
  Check(QdbBeginTransaction(h, "", 0, nullptr) == 0, "begin");
  Cert c = MakeCert(number);
  void* cp = &c;
  Check(QdbNewRec(h, kLog, kCert, sizeof c, &cp) == 0, "certificate");
  int blob = 0;
  void* data = const_cast<char*>(print.data());
  Check(QdbWriteData(h, static_cast<int>(print.size()), &data, &blob, SYSDB::kDbNumber, 1) == 0, "print");
  Check(QdbEndTransaction(h, commit ? 1 : 0) == 0, "commit");
}

// One workstation of ConcurrentSaves, in a process of its own: opens the station, says
// "ready", waits for a byte on its input, then makes its saves (each a look-up, then a
// certificate numbered from first and its print saved over two databases) and prints each
// save's milliseconds. wait 0: the same without waiting for another's commit over several
// databases (the baseline).
int SaveChild(const std::string& folder, int first, int saves, bool wait) {
  qordb::SetCommitWait(wait);
  host::Station station(folder);
  const int h = ReadyToGo(station);
  const std::string blob(4096, 'p');
  std::vector<double> ms;
  for (int i = 0; i < saves; ++i) {
    const double start = Now();
    Cert look = MakeCert(i);
    void* p = &look;
    const int found = QdbFindRec(h, kLog, kCert, sizeof look, &p);
    Check(found == 0 || found == 10002, "look-up");
    SaveCertificate(h, first + i, blob);
    ms.push_back((Now() - start) * 1e3);
  }
  for (double m : ms) std::printf("%.3f\n", m);
  std::fflush(stdout);
  _exit(0);
}

// Two and three workstations (processes) saving at once, each save over two databases: the
// 90th percentile and the slowest of their saves against the same run in which no process
// waits for another's commit over several databases (qordb::SetCommitWait), rounds alternating.
void ConcurrentSaves(const std::string& self) {
  const std::string folder = TempFolder("concurrent");
  const std::string here = std::filesystem::current_path().string();
  { host::Station seeded(folder); }
  std::filesystem::current_path(here);
  const int kSaves = quick ? 5 : 40;
  int firstId = 8000000;  // each save's certificate a number of its own
  // Runs the workstations once; every save's milliseconds.
  auto run = [&](int workstations, bool wait) {
    std::vector<std::vector<std::string>> args;
    for (int w = 0; w < workstations; ++w)
      args.push_back({"--save-child", folder, std::to_string(firstId + w * kSaves), std::to_string(kSaves), wait ? "1" : "0"});
    firstId += workstations * kSaves;
    std::vector<double> ms;
    for (const std::string& out : RunWorkstations(self, args)) {
      std::istringstream lines(out);
      for (double m; lines >> m;) ms.push_back(m);
    }
    Check(ms.size() == static_cast<size_t>(workstations * kSaves), "every save timed");
    return ms;
  };
  auto p90 = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() * 9 / 10];
  };
  for (int workstations : {2, 3}) {
    std::vector<double> ours, base;
    for (int r = 0; r < Rounds(3); ++r) {
      for (double m : run(workstations, true)) ours.push_back(m);
      for (double m : run(workstations, false)) base.push_back(m);
    }
    const double oursMax = *std::max_element(ours.begin(), ours.end());
    const double baseMax = *std::max_element(base.begin(), base.end());
    std::printf("ratio concurrent-saves-%d-p90 %.2f\n", workstations, p90(ours) / p90(base));
    std::printf("ratio concurrent-saves-%d-slowest %.2f\n", workstations, oursMax / baseMax);
    std::printf("value concurrent-saves-%d-ms %.1f median, p90 %.1f, slowest %.1f (without the wait: %.1f %.1f %.1f)\n",
                workstations, Median(ours), p90(ours), oursMax, Median(base), p90(base), baseMax);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
}

// ---- the host's reads (EcGetData) on a grown station

// One EcGetData call's figures: seconds (the thread's CPU time), the peak resident memory over that before it (KB), the
// result's bytes and a hash of them (the same result on two stations hashes the same).
struct ReadFigures {
  double seconds = 0;
  long peakKb = 0;
  long bytes = 0;
  uint64_t hash = 0;
};

uint64_t HashOf(const void* data, long bytes) {
  uint64_t h = 1469598103934665603ull;
  for (long i = 0; i < bytes; ++i) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
  return h;
}

// Runs call between a peak reset and the peak's read; its figures.
template <class Call>
ReadFigures Measured(Call&& call) {
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const long before = StatusKb("VmRSS:");
  const double start = ThreadCpuNow();
  ReadFigures f = call();
  f.seconds = ThreadCpuNow() - start;
  f.peakKb = StatusKb("VmHWM:") - before;
  return f;
}

// The kinds measured, by name: each with its request (EcGetData's input).
struct ReadKind {
  std::string name;
  int type;
  std::vector<char> in;
  int inLen;
};

// A child: the station's newest worksheet and client and its busiest certifier (read from the files
// with plain SQLite), then every EcGetData kind through the module, round by round, each followed
// for kind 14 by the best plain SQLite query of the same ids over the same files. Prints
// "read NAME SECONDS PEAK_KB BYTES HASH" per call.
int ReadsChild(const std::string& folder, int rounds) {
  sqlite3* raw = nullptr;
  Check(sqlite3_open_v2((folder + "/ECKNAPLO.db").c_str(), &raw, SQLITE_OPEN_READONLY | kRawFlags, nullptr) == SQLITE_OK,
        "raw log");
  Check(sqlite3_exec(raw, ("ATTACH '" + folder + "/ECK_Qo6.db' AS q").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK,
        "attach");
  const std::string certs = "r" + std::to_string(kCert - 10000);
  const std::string links = "q.r" + std::to_string(ECK_Qo6::REC_MunkalapLink - 10000);
  const std::string clients = "q.r" + std::to_string(ECK_Qo6::REC_UgyfelLink - 10000);
  const std::string certifierKey = "k" + std::to_string(ecknaplo::KEY_Tanusitvany_TAN_TANADO % 1000);
  const std::string certKey = "k" + std::to_string(ecknaplo::KEY_Tanusitvany_TAN_ID % 1000);
  const std::string linkKey = "k" + std::to_string(ECK_Qo6::KEY_MunkalapLink_K_TAN_ID % 1000);
  // A whole row of a query's first answer into rec.
  auto first = [&](const std::string& sql, void* rec, size_t size) {
    sqlite3_stmt* s = Prepare(raw, sql);
    const bool found = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_bytes(s, 0) == static_cast<int>(size);
    if (found) std::memcpy(rec, sqlite3_column_blob(s, 0), size);
    sqlite3_finalize(s);
    return found;
  };
  Cert busiest{};
  Check(first("SELECT rec FROM " + certs + " WHERE " + certifierKey + " = (SELECT " + certifierKey + " FROM " + certs +
                  " GROUP BY " + certifierKey + " ORDER BY count(*) DESC LIMIT 1) LIMIT 1",
              &busiest, sizeof busiest),
        "a certifier");
  // The newest rows first, then the oldest: of each, the first a read answers for is measured.
  auto newest = [&](const std::string& table, auto* rec, std::vector<std::decay_t<decltype(*rec)>>& into) {
    for (const char* order : {"DESC", "ASC"}) {
      sqlite3_stmt* s = Prepare(raw, "SELECT rec FROM " + table + " ORDER BY id " + order + " LIMIT 100");
      while (sqlite3_step(s) == SQLITE_ROW)
        if (sqlite3_column_bytes(s, 0) == static_cast<int>(sizeof *rec)) {
          std::memcpy(rec, sqlite3_column_blob(s, 0), sizeof *rec);
          into.push_back(*rec);
        }
      sqlite3_finalize(s);
    }
    Check(!into.empty(), table.c_str());
  };
  ECK_Qo6::MunkalapLink link{};
  ECK_Qo6::UgyfelLink client{};
  std::vector<ECK_Qo6::MunkalapLink> newestLinks;
  std::vector<ECK_Qo6::UgyfelLink> newestClients;
  newest(links, &link, newestLinks);
  newest(clients, &client, newestClients);
  const std::string certifier(busiest.TAN_TANADO, strnlen(busiest.TAN_TANADO, sizeof busiest.TAN_TANADO));
  // The best plain query of kind 14's ids: the certifier's certificates by its index, each one's
  // links by theirs, in the order the rows were made.
  sqlite3_stmt* plain = Prepare(raw, "SELECT l.rec FROM " + certs + " t JOIN " + links + " l ON l." + linkKey + " = t." +
                                         certKey + " WHERE t." + certifierKey + " = ?1 ORDER BY t.id, l.id");
  const std::string certifierBound =
      qordb::EncodeKey(qordb::ParseSchema(ecknaplo::kSchemaText).records[kCert - 10000],
                       ecknaplo::KEY_Tanusitvany_TAN_TANADO % 1000, reinterpret_cast<const uint8_t*>(&busiest));

  host::Station station(folder);
  host::EcModule module(host::DefaultModuleFile());
  char window = 0;
  Check(module.Init(station.ConnectionHandle(), &window) == 0, "EcInit");
  // Whether a read of type answers with a result (untimed).
  auto answers = [&](int type, const void* in, int inLen) {
    char* out = nullptr;
    int outLen = 0;
    const bool ok = module.GetData(type, &out, &outLen, static_cast<const char*>(in), inLen) == 0 && outLen > 0;
    module.FreePtr(out);
    return ok;
  };
  HostClient clientRequest{};
  bool found = false;
  for (size_t i = 0; i < newestClients.size() && !found; ++i) {
    clientRequest.hostId = newestClients[i].S_UGY_ID;
    found = answers(2, &clientRequest, sizeof clientRequest);
  }
  Check(found, "a client whose vehicle summary can be read");
  HostJobRecord job{};
  found = false;
  for (size_t i = 0; i < newestLinks.size() && !found; ++i) {
    job.worksheetId = newestLinks[i].S_MLAP_ID;
    found = answers(15, &job, sizeof job);
  }
  Check(found, "a worksheet whose certificate can be read");
  std::vector<ReadKind> kinds;
  auto add = [&](const std::string& name, int type, const void* in, size_t size, int inLen) {
    kinds.push_back({name, type, std::vector<char>(static_cast<const char*>(in), static_cast<const char*>(in) + size),
                     inLen});
  };
  for (uint8_t kind : {0, 1}) {
    HostEmployee employees{};
    employees.kind = kind;
    add(kind == 0 ? "0-certifiers" : "0-clerks", 0, &employees, sizeof employees, sizeof employees);
  }
  add("2", 2, &clientRequest, sizeof clientRequest, sizeof clientRequest);
  for (int type : {6, 7, 8, 9, 13, 15}) add(std::to_string(type), type, &job, sizeof job, sizeof job);
  add("14", 14, certifier.c_str(), certifier.size() + 1, 0);

  for (int r = 0; r < rounds; ++r) {
    std::vector<int32_t> ids;
    for (const ReadKind& k : kinds) {
      const ReadFigures f = Measured([&] {
        char* out = nullptr;
        int outLen = 0;
        if (module.GetData(k.type, &out, &outLen, k.in.data(), k.inLen) != 0) {
          std::fprintf(stderr, "ec_bench: EcGetData %s failed: %s\n", k.name.c_str(), Cp1250ToUtf8(module.ErrText()).c_str());
          std::exit(1);
        }
        ReadFigures got;
        got.bytes = outLen;
        got.hash = HashOf(out, outLen);
        if (k.type == 14) ids.assign(reinterpret_cast<int32_t*>(out), reinterpret_cast<int32_t*>(out) + outLen / 4);
        module.FreePtr(out);
        return got;
      });
      std::printf("read %s %.9f %ld %ld %llu\n", k.name.c_str(), f.seconds, f.peakKb, f.bytes,
                  static_cast<unsigned long long>(f.hash));
    }
    std::vector<int32_t> plainIds;
    const ReadFigures f = Measured([&] {
      plainIds.clear();
      sqlite3_bind_blob(plain, 1, certifierBound.data(), static_cast<int>(certifierBound.size()), SQLITE_STATIC);
      while (sqlite3_step(plain) == SQLITE_ROW) {
        int32_t id = 0;
        std::memcpy(&id, sqlite3_column_blob(plain, 0), sizeof id);
        plainIds.push_back(id);
      }
      sqlite3_reset(plain);
      ReadFigures got;
      got.bytes = static_cast<long>(plainIds.size() * sizeof(int32_t));
      return got;
    });
    // A station without ended saves: the same ids in the same order.
    Check(plainIds == ids, "kind 14's ids as the plain query's");
    std::printf("read plain-14 %.9f %ld %ld 0\n", f.seconds, f.peakKb, f.bytes);
  }
  sqlite3_finalize(plain);
  sqlite3_close_v2(raw);
  std::fflush(stdout);
  _exit(0);
}

// Every EcGetData kind on the grown station over the same read on the recent one, and kind 14
// over plain SQLite on the grown station's files; each call's peak memory.
void GrownReads(const std::string& self, const std::string& grown, const std::string& recent) {
  std::fputs(
      "  - getdata-KIND-grown-over-recent: EcGetData of that kind on the grown station over the same read\n"
      "    on the recent one; getdata-14-grown-over-recent-per-id: a certifier's worksheets, per id returned;\n"
      "    getdata-14-over-plain-sqlite: the same ids by the best plain SQLite query over the same files.\n",
      stdout);
  const std::string* stations[] = {&grown, &recent};
  std::map<std::string, std::vector<ReadFigures>> runs[2];
  std::vector<std::string> order;
  for (int which = 0; which < 2; ++which) {
    // On a copy: the module's start and sweeps may write.
    const std::string copy = TempFolder(which == 0 ? "reads-grown" : "reads-recent");
    bench::CopyStation(*stations[which], copy);
    std::istringstream out(RunSelf(self, {"--reads-child", copy, std::to_string(Rounds(5))}));
    std::filesystem::remove_all(copy);
    std::string line;
    while (std::getline(out, line)) {
      char name[64];
      ReadFigures f;
      unsigned long long hash = 0;
      if (std::sscanf(line.c_str(), "read %63s %lf %ld %ld %llu", name, &f.seconds, &f.peakKb, &f.bytes, &hash) != 5)
        continue;
      f.hash = hash;
      if (which == 0 && runs[0][name].empty()) order.push_back(name);
      runs[which][name].push_back(f);
    }
  }
  auto median = [](const std::vector<ReadFigures>& v, auto field) {
    std::vector<double> x;
    for (const ReadFigures& f : v) x.push_back(static_cast<double>(f.*field));
    return Median(x);
  };
  for (const std::string& name : order) {
    if (name.rfind("plain-", 0) == 0) continue;
    const auto& g = runs[0][name];
    const auto& y = runs[1][name];
    if (g.empty() || y.empty()) continue;
    const double gs = median(g, &ReadFigures::seconds), ys = median(y, &ReadFigures::seconds);
    if (name == "14") {
      // The certifier's history differs between the two: what each id costs.
      const double gb = std::max(1.0, median(g, &ReadFigures::bytes)), yb = std::max(1.0, median(y, &ReadFigures::bytes));
      std::printf("ratio getdata-14-grown-over-recent-per-id %.2f\n", (gs / gb) / (ys / yb));
    } else {
      std::printf("ratio getdata-%s-grown-over-recent %.2f (%s)\n", name.c_str(), gs / ys,
                  g.front().hash == y.front().hash ? "the same result" : "results differ");
    }
    std::printf("value getdata-%s-ms %.3f (recent %.3f); result %ld bytes (recent %ld); peak %.2f MB (recent %.2f)\n",
                name.c_str(), gs * 1e3, ys * 1e3, g.front().bytes, y.front().bytes,
                median(g, &ReadFigures::peakKb) / 1024, median(y, &ReadFigures::peakKb) / 1024);
  }
  const auto& ours = runs[0]["14"];
  const auto& plain = runs[0]["plain-14"];
  if (!ours.empty() && !plain.empty()) {
    std::printf("ratio getdata-14-over-plain-sqlite %.2f\n",
                median(ours, &ReadFigures::seconds) / median(plain, &ReadFigures::seconds));
    std::printf("value getdata-14-peak-over-result-mb %.2f (peak %.2f MB, the result %.2f MB; plain SQLite's peak "
                "%.2f MB)\n",
                (median(ours, &ReadFigures::peakKb) * 1024 - median(ours, &ReadFigures::bytes)) / (1024.0 * 1024),
                median(ours, &ReadFigures::peakKb) / 1024, median(ours, &ReadFigures::bytes) / (1024.0 * 1024),
                median(plain, &ReadFigures::peakKb) / 1024);
  }
  std::fflush(stdout);
}

// ---- five workstations on a grown station: the logs and the reads

// The largest size each "-wal" file of folder has had, by file name.
using LogSizes = std::map<std::string, uintmax_t>;
void NoteLogs(const std::string& folder, LogSizes& largest) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.compare(name.size() - 4, 4, "-wal") != 0) continue;
    const uintmax_t size = entry.file_size(error);
    if (!error) largest[name] = std::max(largest[name], size);
  }
}

// A read of a workstation: steps certificates walked by key in a read snapshot, from the first or
// back from the last, the snapshot held (ended: false) or ended after it.
void WalkCertificates(int h, bool back, int steps, bool ended = true) {
  Check(QdbReadSnapshot(h, 1) == 0, "read snapshot");
  int status = 0;
  for (int step = 0; step < steps && status == 0; ++step) {
    void* p = nullptr;
    status = (step == 0 ? (back ? QdbLastRec : QdbFirstRec) : (back ? QdbPrevRec : QdbNextRec))(h, kLog, kCert,
                                                                                               sizeof(Cert), &p);
    QdbFreePtr(p);
  }
  Check(status == 0 || status == 10002, "read");
  if (ended) QdbReadSnapshot(h, 0);
}

// One workstation of Workstations, in a process of its own: opens the station, makes one call of
// its kind untimed, says "ready", waits for a byte on its input, then makes count saves (saver: a certificate numbered from
// first and its print, over two databases) or count reads (each in a read snapshot: steps
// certificates walked by key, from the first or back from the last). Prints "save MS" or
// "read MS" for each call, "wal NAME BYTES" for each log (the largest it saw after any of its
// calls), then "gate US" and "fold US": the longest a read or save of it waited at a fold's gate,
// and the longest one of its folds took (aside, after the save has returned, past the gate's size).
int WorkChild(const std::string& folder, bool saver, int first, int count, int steps) {
  host::Station station(folder);
  // A print large enough that the savers carry the logs past the gate of a fold.
  const std::string print(256 * 1024, 'p');
  // One call of its kind first, untimed (the save rolled back): a process's first read is its
  // slowest by far, and the reads of three workstations are set against those of one.
  const int h = ReadyToGo(station, [&](int own) {
    if (saver) SaveCertificate(own, first, print, false);
    else WalkCertificates(own, false, steps);
  });
  std::vector<double> ms;
  LogSizes largest;
  for (int i = 0; i < count; ++i) {
    const double start = Now();
    if (saver) SaveCertificate(h, first + i, print);
    else WalkCertificates(h, i % 2 == 1, steps);
    ms.push_back((Now() - start) * 1e3);
    NoteLogs(folder, largest);
  }
  for (double m : ms) std::printf("%s %.3f\n", saver ? "save" : "read", m);
  for (const auto& [name, size] : largest) std::printf("wal %s %ju\n", name.c_str(), size);
  std::printf("gate %lld\nfold %lld\n", static_cast<long long>(qordb::LongestGateWaitUs()),
              static_cast<long long>(qordb::LongestFoldUs()));
  std::fflush(stdout);
  _exit(0);
}

// What the workstations of one run of Workstations told.
struct WorkRun {
  std::vector<double> reads, saves;  // milliseconds
  LogSizes largest;
  double gateMs = 0, foldMs = 0;  // the longest of any workstation
  uintmax_t Most() const {
    uintmax_t most = 0;
    for (const auto& [name, size] : largest) most = std::max(most, size);
    return most;
  }
  std::string Logs() const {
    std::string logs;
    for (const auto& [name, size] : largest) {
      char line[128];
      std::snprintf(line, sizeof line, "%s%s %.1f", logs.empty() ? "" : ", ", name.c_str(), static_cast<double>(size) / 1048576);
      logs += line;
    }
    return logs;
  }
};

double P99(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() * 99 / 100];
}
double Slowest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Five workstations (processes) on a copy of the grown station: two saving, three reading, a
// fixed number of calls each, all at once; against the same reads made by one workstation
// alone, and against the same five on a copy of a fresh station. Prints each log's largest size
// against the server's bound and against the fresh station's, the reads' 99th percentile and
// slowest against those of the reads alone, and the saves' 99th percentile, slowest, and the
// longest wait at a fold's gate against the fresh station's.
void Workstations(const std::string& self, const std::string& grown, const std::string& fresh) {
  const int calls = quick ? 5 : 200, steps = quick ? 100 : 10000;
  // The runs are made in turns, rounds of each kind in a rotating order, so that all of them
  // sample the same machine: a process's pace here moves by a third from one minute to the next.
  const int rounds = quick ? 1 : 4;
  int firstId = 9000000;
  // savers saving in folder, readers reading in readFolder, each making n calls; added to r.
  auto run = [&](const std::string& folder, const std::string& readFolder, int savers, int readers, int n,
                 WorkRun& r) {
    std::vector<std::vector<std::string>> args;
    for (int w = 0; w < savers + readers; ++w)
      args.push_back({"--work-child", w < savers ? folder : readFolder, w < savers ? "save" : "read",
                      std::to_string(firstId + w * n), std::to_string(n), std::to_string(steps)});
    firstId += (savers + readers) * n;
    const size_t reads = r.reads.size(), saves = r.saves.size();
    for (const std::string& out : RunWorkstations(self, args)) {
      std::istringstream lines(out);
      for (std::string line; std::getline(lines, line);) {
        char name[256];
        uintmax_t size = 0;
        double value = 0;
        if (std::sscanf(line.c_str(), "wal %255s %ju", name, &size) == 2) r.largest[name] = std::max(r.largest[name], size);
        else if (std::sscanf(line.c_str(), "save %lf", &value) == 1) r.saves.push_back(value);
        else if (std::sscanf(line.c_str(), "read %lf", &value) == 1) r.reads.push_back(value);
        else if (std::sscanf(line.c_str(), "gate %lf", &value) == 1) r.gateMs = std::max(r.gateMs, value / 1e3);
        else if (std::sscanf(line.c_str(), "fold %lf", &value) == 1) r.foldMs = std::max(r.foldMs, value / 1e3);
      }
    }
    Check(r.reads.size() - reads == static_cast<size_t>(readers * n), "every read timed");
    Check(r.saves.size() - saves == static_cast<size_t>(savers * n), "every save timed");
  };
  // The five on a copy of the grown station; one reader alone on it; its three readers beside the
  // two savers saving on the fresh station's copy (apart: no file shared); the five on a copy of a
  // fresh station.
  const std::string onGrown = TempFolder("workstations"), onNew = TempFolder("workstations-fresh");
  bench::CopyStation(grown, onGrown);
  bench::CopyStation(fresh, onNew);
  WorkRun together, single, apart, onFresh;
  const int n = calls / rounds;
  const std::function<void()> kinds[] = {
      [&] { run(onGrown, onGrown, 2, 3, n, together); },
      [&] { run(onGrown, onGrown, 0, 1, 3 * n, single); },  // as many reads alone as together
      [&] { run(onNew, onGrown, 2, 3, n, apart); },
      [&] { run(onNew, onNew, 2, 3, n, onFresh); },
  };
  constexpr int kKinds = static_cast<int>(std::size(kinds));
  for (int round = 0; round < rounds; ++round)
    for (int k = 0; k < kKinds; ++k) kinds[(round + k) % kKinds]();
  for (const std::string& folder : {onGrown, onNew}) std::filesystem::remove_all(folder);
  // A ratio over a figure that may be 0 on the fresh station: over a millisecond at least.
  auto over = [](double a, double b) { return a / std::max(b, 1.0); };
  std::printf("ratio workstations-5-wal-over-bound %.2f\n", static_cast<double>(together.Most()) / qordb::kLogBoundBytes);
  std::printf("ratio workstations-5-wal-over-fresh %.2f\n",
              static_cast<double>(together.Most()) / std::max<uintmax_t>(onFresh.Most(), 1));
  std::printf("ratio workstations-5-read-p99 %.2f\n", P99(together.reads) / P99(single.reads));
  std::printf("ratio workstations-5-read-slowest %.2f\n", Slowest(together.reads) / Slowest(single.reads));
  std::printf("ratio workstations-5-read-p99-apart %.2f\n", P99(apart.reads) / P99(single.reads));
  std::printf("ratio workstations-5-save-p99-over-fresh %.2f\n", P99(together.saves) / P99(onFresh.saves));
  std::printf("ratio workstations-5-save-slowest-over-fresh %.2f\n", Slowest(together.saves) / Slowest(onFresh.saves));
  std::printf("ratio workstations-5-fold-wait-over-fresh %.2f\n", over(together.gateMs, onFresh.gateMs));
  std::printf("value workstations-5-wal-mb %.1f (largest; each: %s; fresh: %s; bound %.0f)\n",
              static_cast<double>(together.Most()) / 1048576, together.Logs().c_str(), onFresh.Logs().c_str(),
              static_cast<double>(qordb::kLogBoundBytes) / 1048576);
  std::printf("value workstations-5-read-ms %.1f p99, slowest %.1f (alone: %.1f %.1f; apart: %.1f %.1f; fresh: %.1f "
              "%.1f)\n",
              P99(together.reads), Slowest(together.reads), P99(single.reads), Slowest(single.reads),
              P99(apart.reads), Slowest(apart.reads), P99(onFresh.reads), Slowest(onFresh.reads));
  std::printf("value workstations-5-save-ms %.1f p99, slowest %.1f (fresh: %.1f %.1f)\n", P99(together.saves),
              Slowest(together.saves), P99(onFresh.saves), Slowest(onFresh.saves));
  std::printf("value workstations-5-fold-ms %.1f longest wait at a gate, longest fold %.1f (fresh: %.1f %.1f)\n",
              together.gateMs, together.foldMs, onFresh.gateMs, onFresh.foldMs);
  std::fflush(stdout);
}

// ---- a workstation stopped while its fold's gate is shut, and a read stopped half-way

// One workstation of StoppedWorkstations, in a process of its own: opens the station in folder,
// its folds' gates shut for boundMs at most (SetLogGateWait), and plays role:
// - "read": a read snapshot held; says "reading", and ends it once a byte comes on its input.
// - "fold": saves with a print of a megabyte until its fold shuts its gate, which the fault hook
//   holds there (descriptor 3, a socket); once let go, says "folded" when the log was folded back.
// - "grow": saves with a print of a megabyte until the log is past the size where a fold is tried
//   behind a gate by two steps (a fold that waits for a stopped read outlasts it there); says
//   "grown", and once a byte comes, saves until the log is folded back, says "folded".
// - "save", "read-on": saves (a certificate and a print of 64 KB) or reads (walks of a thousand
//   certificates) until a byte comes; says "waited N US": how often it waited at a gate, and how
//   long in all, in microseconds (its own folds are made aside: no call of it waits for them).
int StopChild(const std::string& folder, const std::string& role, int boundMs) {
  qordb::SetLogGateWait(boundMs);
  host::Station station(folder);
  const int h = station.Connection();
  QdbDefineKey(h, kLog, kCert, kCertKey);
  auto say = [](const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
  };
  auto told = [] {
    char go = 0;
    return read(STDIN_FILENO, &go, 1) == 1;
  };
  const std::string sysdb = folder + "/SYSDB.db-wal";
  auto log = [&sysdb] {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(sysdb, error);
    return error ? uintmax_t{0} : size;
  };
  const std::string print(1 << 20, 'p');
  // Certificates numbered apart from the other roles'.
  int number = role == "save" ? 9600000 : 9500000;
  // A save, and the fold it left due made (aside, after the save has returned): the workstation
  // is stopped behind its gate with no save of its own under way.
  auto save = [&] {
    SaveCertificate(h, number++, print);
    qordb::WaitForFolds();
  };
  // Saves until the log is folded back: the save after the fold starts it over and cuts its file
  // back, smaller than before it.
  auto untilFolded = [&] {
    for (uintmax_t before = log();; before = log()) {
      save();
      if (log() < before) return;
    }
  };
  if (role == "read") {
    WalkCertificates(h, false, 100, false);
    say("reading");
    Check(told(), "the end of the read");
    QdbReadSnapshot(h, 0);
    say("done");
  } else if (role == "fold") {
    qordb::SetFault("FoldHold", 3, 1);
    untilFolded();
    say("folded");
  } else if (role == "grow") {
    while (log() < static_cast<uintmax_t>(qordb::kLogGateBytes + 2 * qordb::kLogFoldStepBytes)) save();
    say("grown");
    Check(told(), "the end of the stopped read");
    untilFolded();
    say("folded");
  } else {
    fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
    const std::string small(64 * 1024, 'p');
    for (int i = 0; !told() && errno == EAGAIN; ++i) {
      if (role == "save") SaveCertificate(h, number++, small);
      else WalkCertificates(h, i % 2 == 1, 1000);
    }
    std::printf("waited %d %lld\n", qordb::GateWaits(), static_cast<long long>(qordb::GateWaitUs()));
    std::fflush(stdout);
  }
  _exit(0);
}

// A workstation of StoppedWorkstations: this program run again (StopChild), its input and output on
// pipes and, for a fold to be held, a socket as its descriptor 3 (hook); it ends with this process.
struct Stoppable {
  pid_t pid = -1;
  int in = -1, out = -1, hook = -1;
  Stoppable(const std::string& self, const std::string& folder, const std::string& role, int boundMs) {
    int toChild[2], fromChild[2], hooked[2] = {-1, -1};
    Check(pipe(toChild) == 0 && pipe(fromChild) == 0, "pipe");
    if (role == "fold") Check(socketpair(AF_UNIX, SOCK_STREAM, 0, hooked) == 0, "socket");
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(toChild[0], STDIN_FILENO);
      dup2(fromChild[1], STDOUT_FILENO);
      if (hooked[0] >= 0) dup2(hooked[0], 3);
      const std::string bound = std::to_string(boundMs);
      execl(self.c_str(), self.c_str(), "--stop-child", folder.c_str(), role.c_str(), bound.c_str(), nullptr);
      _exit(127);
    }
    for (int fd : {toChild[0], fromChild[1], hooked[0]})
      if (fd >= 0) close(fd);
    in = toChild[1];
    out = fromChild[0];
    hook = hooked[1];
  }
  // Its next line.
  std::string Line() const {
    std::string line;
    for (char ch = 0; read(out, &ch, 1) == 1 && ch != '\n';) line += ch;
    return line;
  }
  void Tell() const { Check(write(in, "g", 1) == 1, "a workstation told"); }
  // Its last lines, once it has ended.
  std::string Rest() const {
    std::string rest;
    char buf[256];
    for (ssize_t got; (got = read(out, buf, sizeof buf)) > 0;) rest.append(buf, static_cast<size_t>(got));
    int status = 0;
    waitpid(pid, &status, 0);
    Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a workstation");
    for (int fd : {in, out, hook})
      if (fd >= 0) close(fd);
    return rest;
  }
};

// A workstation stopped while its fold's gate is shut, and a read stopped half-way, each on a copy of
// the fresh station: what it cost two other workstations, one saving and one reading, in all (the
// longest of them) against the bound of a fold's gate. The bound is kLogGateWaitMs (a second in
// the quick mode).
void StoppedWorkstations(const std::string& self, const std::string& fresh) {
  const int boundMs = quick ? 1000 : qordb::kLogGateWaitMs;
  struct Cost {
    int waits = 0;
    double ms = 0;  // the longest of the others' waits in all
  };
  auto costOf = [](const std::vector<const Stoppable*>& others) {
    Cost cost;
    for (const Stoppable* other : others) other->Tell();
    for (const Stoppable* other : others) {
      int waits = 0;
      long long us = 0;
      Check(std::sscanf(other->Rest().c_str(), "waited %d %lld", &waits, &us) == 2, "a workstation's waits");
      Check(waits <= 1, "one wait at a gate at most");
      cost.waits = std::max(cost.waits, waits);
      cost.ms = std::max(cost.ms, static_cast<double>(us) / 1e3);
    }
    return cost;
  };
  const std::string folder = TempFolder("stopped");
  // The folding workstation stopped with its gate shut, once the read it waited for has ended.
  bench::CopyStation(fresh, folder);
  Cost gate;
  {
    Stoppable reader(self, folder, "read", boundMs);
    Check(reader.Line() == "reading", "a read held");
    Stoppable folding(self, folder, "fold", boundMs);
    char held = 0;
    Check(read(folding.hook, &held, 1) == 1, "a fold held behind its shut gate");
    kill(folding.pid, SIGSTOP);
    reader.Tell();
    Check(reader.Rest() == "done\n", "the read ended");
    const Stoppable saving(self, folder, "save", boundMs), reading(self, folder, "read-on", boundMs);
    // The others work past the gate's deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(boundMs + 1000));
    gate = costOf({&saving, &reading});
    kill(folding.pid, SIGCONT);
    Check(write(folding.hook, "g", 1) == 1, "the fold let go");
    Check(folding.Rest() == "folded\n", "the log folded back once the workstation went on");
  }
  std::filesystem::remove_all(folder);
  // A read stopped half-way while another workstation's saves carry the log past the gate.
  bench::CopyStation(fresh, folder);
  Cost read;
  {
    Stoppable reader(self, folder, "read", boundMs);
    Check(reader.Line() == "reading", "a read held");
    kill(reader.pid, SIGSTOP);
    const Stoppable saving(self, folder, "save", boundMs), reading(self, folder, "read-on", boundMs);
    Stoppable growing(self, folder, "grow", boundMs);
    Check(growing.Line() == "grown", "the log grown past the gate");
    read = costOf({&saving, &reading});
    kill(reader.pid, SIGCONT);
    reader.Tell();
    Check(reader.Rest() == "done\n", "the read ended");
    growing.Tell();
    Check(growing.Rest() == "folded\n", "the log folded back once the read went on");
  }
  std::filesystem::remove_all(folder);
  std::printf("ratio stopped-gate-wait-over-bound %.2f\n", gate.ms / boundMs);
  std::printf("ratio stopped-read-wait-over-bound %.2f\n", read.ms / boundMs);
  std::printf("value stopped-wait-ms %.1f with a workstation stopped behind its shut gate, %.1f with a read "
              "stopped half-way (waits at a gate: at most %d, %d; bound %d)\n",
              gate.ms, read.ms, gate.waits, read.waits, boundMs);
  std::fflush(stdout);
}

// ---- windows on a grown station against a fresh one

// "window 10: Aktuális készlet" for a call name holding "window-10"; empty for any other.
std::string WindowTitle(const std::string& call) {
  const size_t at = call.find("window-");
  if (at == std::string::npos) return "";
  const int code = std::atoi(call.c_str() + at + 7);
  // The codes that show no form of their own, named by what they do.
  const char* title = code >= 0 && code < ec::kWindowCodes ? ec::kWindowCaptions[code] : nullptr;
  if (code == 5) title = "VOD üzenetek fogadása";
  if (code == 20) title = "Ügyintézői rontások";
  return "window " + std::to_string(code) + ": " + (title ? Cp1250ToUtf8(title) : "?");
}

// The scenario's printed lines, timed: each top-level call (init, window, destroy) lasts from
// its line to the next top-level line. Each is printed as "call NAME SECONDS PEAK_KB KEPT_KB
// RSS_KB" (peak and kept over the resident memory before it).
class CallTimer : public std::streambuf {
 public:
  ~CallTimer() override { Close(); }
  void Close() {
    if (open_.empty()) return;
    std::printf("call %s %.6f %ld %ld %ld\n", open_.c_str(), Now() - start_, StatusKb("VmHWM:") - before_,
                StatusKb("VmRSS:") - before_, before_);
    std::fflush(stdout);
    if (std::getenv("EC_BENCH_RUSAGE")) {
      rusage u{};
      getrusage(RUSAGE_SELF, &u);
      std::fprintf(stderr, "rusage %s %.3f %.3f %ld\n", open_.c_str(),
                   (u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 - ru_[0]) * 1e3,
                   (u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6 - ru_[1]) * 1e3, u.ru_minflt - flt_);
    }
    open_.clear();
  }

 protected:
  int overflow(int c) override {
    if (c == '\n') {
      Line();
      line_.clear();
    } else if (c != EOF) {
      line_ += static_cast<char>(c);
    }
    return c;
  }

 private:
  void Line() {
    if (verbose_) std::fprintf(stderr, "%s\n", line_.c_str());
    if (line_.rfind("#phase ", 0) == 0) {
      Close();
      phase_ = line_.substr(7);
      return;
    }
    if (line_.rfind("> ", 0) != 0) return;
    Close();
    std::istringstream words(line_.substr(2));
    std::string command, code;
    words >> command >> code;
    if (command != "window" && command != "init" && command != "destroy") return;
    std::string name = phase_ + "-" + command + (command == "window" ? "-" + code : "");
    if (const int n = ++seen_[name]; n > 1) name += "-" + std::to_string(n);
    open_ = name;
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    before_ = StatusKb("VmRSS:");
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    ru_[0] = u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6;
    ru_[1] = u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
    flt_ = u.ru_minflt;
    start_ = Now();
  }

  const bool verbose_ = std::getenv("EC_BENCH_VERBOSE") != nullptr;
  std::string line_, phase_ = "demo", open_;
  std::map<std::string, int> seen_;
  long before_ = 0;
  double start_ = 0;
  double ru_[2] = {0, 0};
  long flt_ = 0;
};

// The heap's blocks in use, in kilobytes.
long HeapInUseKb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// A child: plays the script on the station in folder, its calls timed (CallTimer); the
// scenario's lines go to standard error too with EC_BENCH_VERBOSE set. Then the module is
// unloaded and the station closed: "closed HEAP_KB RSS_KB" is what the process still holds
// over what it held before it opened the station.
int PlayChild(const std::string& folder, const std::string& scriptFile) {
  const long heapBefore = HeapInUseKb(), residentBefore = StatusKb("VmRSS:");
  auto station = std::make_unique<host::Station>(folder);
  auto module = std::make_unique<host::EcModule>(host::DefaultModuleFile());
  CallTimer timer;
  std::ostream out(&timer);
  bool ok = false;
  std::string failure;
  {
    host::Scenario scenario(*module, station->ConnectionHandle(), out);
    ok = scenario.Play(bench::ReadText(scriptFile), scriptFile) && scenario.Finish();
    failure = scenario.Failure();
  }
  timer.Close();
  module.reset();
  station.reset();
  std::printf("closed %ld %ld\n", HeapInUseKb() - heapBefore, StatusKb("VmRSS:") - residentBefore);
  std::printf("played %d %s\n", ok ? 1 : 0, failure.empty() && !ok ? "an expectation failed" : failure.c_str());
  std::fflush(stdout);
  _exit(0);
}

// The demo's reports over a period of the station's history (16, 17, 19 and 21 over December
// 2025 or 2026, 20 over the last six months): on the grown station they hold that history, so
// their result differs from the fresh station's; the rest of the day gives the same result.
bool PeriodReport(const std::string& call) {
  for (const char* code : {"16", "17", "19", "20", "21"})
    if (call.rfind(std::string("demo-window-") + code, 0) == 0) return true;
  return false;
}

struct ChunkRuns {
  std::vector<double> seconds, peakKb, keptKb, rssKb;
};

// The grown station made in a child (it loads the module), and a fresh one beside it; then
// the start and every chunk of the window script on copies of both, round by round. A third,
// recent station holds only the grown one's last kRecentDays: a month's report, the spoilage of
// the last six months and a save give the same result on it as on the grown station, so
// "ratio grown-over-recent-NAME" is what five years of history cost those calls.
constexpr int kRecentDays = 200;
constexpr int kQuickDays = 40;  // the last whole month has days to report
const char* const kStationNames[] = {"grown", "fresh", "recent"};
// A fresh station made in folder, on the disk; the current folder stays.
void MakeFresh(const std::string& folder) {
  const std::string here = std::filesystem::current_path().string();
  { host::Station created(folder); }
  std::filesystem::current_path(here);
  bench::SyncStation(folder);
}

// The grown station, in base (made there) or in the folder EC_BENCH_GROWN names (made there
// once, then reused); its folder.
std::string GrownStation(const std::string& self, const std::string& base) {
  const char* kept = std::getenv("EC_BENCH_GROWN");
  const std::string grown = kept && *kept ? std::string(kept) : base + "/grown";
  std::filesystem::create_directories(base);
  if (std::filesystem::exists(grown + "/ECKNAPLO.db")) {
    std::printf("value grown-station reused %s\n", grown.c_str());
  } else {
    // Quick: a station of 40 days, one played day each, as the tests grow one.
    const std::string made =
        RunSelf(self, quick ? std::vector<std::string>{"--grow-child", grown, std::to_string(kQuickDays), "1"}
                            : std::vector<std::string>{"--grow-child", grown});
    std::printf("value grown-station %s", made.c_str());
  }
  // The grower writes without syncing: its pages go to the disk now, not in a timed call.
  bench::SyncStation(grown);
  return grown;
}

void GrownWindows(const std::string& self) {
  const std::string base = TempFolder("grown");
  const std::string grown = GrownStation(self, base);
  const std::string fresh = base + "/fresh", recent = base + "/recent", script = base + "/windows.txt";
  if (quick)
    bench::CopyStation(grown, recent);  // as short as the grown one
  else
    RunSelf(self, {"--grow-child", recent, std::to_string(kRecentDays)});
  MakeFresh(fresh);
  bench::SyncStation(recent);
  const std::string freshScript = base + "/windows-fresh.txt";
  std::ofstream(script) << bench::WindowScript();
  std::ofstream(freshScript) << bench::WindowScript(false);

  // The start, each in a process started afresh.
  std::vector<double> startGrown, startFresh;
  for (int r = 0; r < Rounds(kRounds); ++r)
    for (auto [folder, into] : {std::pair{&grown, &startGrown}, {&fresh, &startFresh}}) {
      double wall = 0, cpu = 0, loading = 0;
      Check(std::sscanf(RunSelf(self, {"--init-child", *folder, ""}).c_str(), "%lf %lf %lf", &wall, &cpu, &loading) == 3,
            "start");
      into->push_back(wall);
    }
  std::printf("ratio grown-init %.2f\n", Median(startGrown) / Median(startFresh));
  std::printf("value grown-init-ms %.2f (fresh %.2f)\n", Median(startGrown) * 1e3, Median(startFresh) * 1e3);
  std::fflush(stdout);

  // The window script on copies, round by round.
  const int rounds = Rounds(5);
  std::vector<std::string> order;
  const std::string* stations[] = {&grown, &fresh, &recent};
  std::map<std::string, ChunkRuns> runs[3];
  std::vector<double> dayPeak[3], daySeconds[3], sameSeconds[3], closedHeapKb[3], closedRssKb[3];
  for (int r = 0; r < rounds; ++r) {
    // The round's copies, made before any of them plays, each file with its times.
    std::string copies[3];
    for (int which = 0; which < 3; ++which) {
      copies[which] = base + "/play-" + kStationNames[which];
      bench::CopyStation(*stations[which], copies[which]);
    }
    for (int which = 0; which < 3; ++which) {
      const std::string& copy = copies[which];
      std::istringstream out(RunSelf(self, {"--play-child", copy, which == 1 ? freshScript : script}));
      std::string line;
      double total = 0, same = 0;
      long peak = 0;
      while (std::getline(out, line)) {
        char name[128];
        double seconds = 0;
        long peakKb = 0, keptKb = 0, rssKb = 0;
        int played = 0;
        if (std::sscanf(line.c_str(), "played %d", &played) == 1) {
          // A call that did not do its work measures nothing: the figures would lie.
          if (!played) {
            std::fprintf(stderr, "ec_bench: the window script failed on the %s station: %s\n", kStationNames[which],
                         line.substr(9).c_str());
            std::exit(1);
          }
          continue;
        }
        if (long heapKb = 0, residentKb = 0; std::sscanf(line.c_str(), "closed %ld %ld", &heapKb, &residentKb) == 2) {
          closedHeapKb[which].push_back(static_cast<double>(heapKb));
          closedRssKb[which].push_back(static_cast<double>(residentKb));
          continue;
        }
        if (std::sscanf(line.c_str(), "call %127s %lf %ld %ld %ld", name, &seconds, &peakKb, &keptKb, &rssKb) != 5)
          continue;
        ChunkRuns& c = runs[which][name];
        if (r == 0 && which == 0) order.push_back(name);
        c.seconds.push_back(seconds);
        c.peakKb.push_back(static_cast<double>(peakKb));
        c.keptKb.push_back(static_cast<double>(keptKb));
        c.rssKb.push_back(static_cast<double>(rssKb));
        if (std::string(name).rfind("demo-", 0) == 0) {
          total += seconds;
          if (!PeriodReport(name)) same += seconds;
          peak = std::max(peak, rssKb + peakKb);
        }
      }
      daySeconds[which].push_back(total);
      sameSeconds[which].push_back(same);
      dayPeak[which].push_back(static_cast<double>(peak) / 1024);
      std::filesystem::remove_all(copy);
    }
  }
  for (const std::string& name : order) {
    const ChunkRuns& g = runs[0][name];
    const ChunkRuns& f = runs[1][name];
    if (g.seconds.empty() || f.seconds.empty()) continue;
    const std::string title = WindowTitle(name);
    std::printf("ratio grown-%s %.2f%s\n", name.c_str(), Median(g.seconds) / Median(f.seconds),
                title.empty() ? "" : (" (" + title + ")").c_str());
    std::printf("value grown-%s-ms %.2f (fresh %.2f)\n", name.c_str(), Median(g.seconds) * 1e3, Median(f.seconds) * 1e3);
    std::printf("value grown-%s-peak-mb %.1f (fresh %.1f); resident after the call %+.1f (fresh %+.1f) over the %.1f "
                "before it\n",
                name.c_str(), Median(g.peakKb) / 1024, Median(f.peakKb) / 1024, Median(g.keptKb) / 1024,
                Median(f.keptKb) / 1024, Median(g.rssKb) / 1024);
  }
  for (const std::string& name : order) {
    const ChunkRuns& g = runs[0][name];
    const ChunkRuns& y = runs[2][name];
    if (!g.seconds.empty() && !y.seconds.empty())
      std::printf("ratio grown-over-recent-%s %.2f%s\n", name.c_str(), Median(g.seconds) / Median(y.seconds),
                  WindowTitle(name).empty() ? "" : (" (" + WindowTitle(name) + ")").c_str());
  }
  for (const std::string& name : order) {
    if (name.rfind("report-month-", 0) != 0) continue;
    const std::string year = "report-year-" + name.substr(13);
    if (runs[0][year].seconds.empty()) continue;
    std::printf("ratio grown-%s-over-year %.2f (%s)\n", name.c_str(),
                Median(runs[0][name].seconds) / Median(runs[0][year].seconds), WindowTitle(name).c_str());
  }
  std::printf("ratio grown-demo-day %.2f\n", Median(daySeconds[0]) / Median(daySeconds[1]));
  std::printf("ratio grown-demo-day-without-period-reports %.2f\n", Median(sameSeconds[0]) / Median(sameSeconds[1]));
  std::printf("value grown-demo-day-ms %.1f (fresh %.1f); peak memory %.1f MB (fresh %.1f)\n", Median(daySeconds[0]) * 1e3,
              Median(daySeconds[1]) * 1e3, Median(dayPeak[0]), Median(dayPeak[1]));
  const ChunkRuns& started = runs[1]["demo-init"];
  if (!started.rssKb.empty())
    std::printf("value fresh-started-mb %.1f (the host's resident memory once it has started the module on a fresh "
                "station)\n",
                (Median(started.rssKb) + Median(started.keptKb)) / 1024);
  std::printf("value grown-closed-heap-mb %+.2f (fresh %+.2f); resident %+.1f (fresh %+.1f): what the process still "
              "holds after EcDestroy and the close of the station over what it held before it opened the station\n",
              Median(closedHeapKb[0]) / 1024, Median(closedHeapKb[1]) / 1024, Median(closedRssKb[0]) / 1024,
              Median(closedRssKb[1]) / 1024);
  std::fflush(stdout);
  GrownReads(self, grown, recent);
  Workstations(self, grown, fresh);
  StoppedWorkstations(self, fresh);
  std::filesystem::remove_all(base);
}

// The kinds of a comma-separated list (spaces around a kind allowed); none for an empty text,
// the whole benchmark. A kind it does not know, an empty item, or the script beside another
// kind ends the program (status 2), listing the kinds. scripts/bench checks the list alike before
// it builds.
std::set<Kind> OnlyKinds(const std::string& text) {
  std::set<Kind> kinds;
  if (text.find_first_not_of(" ") == std::string::npos) return kinds;
  std::string known;
  for (const char* kind : kKindNames) known += std::string(known.empty() ? "" : ", ") + kind;
  std::istringstream items(text);
  for (std::string item; std::getline(items, item, ',');) {
    const size_t first = item.find_first_not_of(' '), last = item.find_last_not_of(' ');
    item = first == std::string::npos ? "" : item.substr(first, last - first + 1);
    const auto named = std::find(std::begin(kKindNames), std::end(kKindNames), item);
    if (named == std::end(kKindNames)) {
      std::fprintf(stderr, "ec_bench: EC_BENCH_ONLY=%s: no kind \"%s\"; the kinds, one or several separated by commas: %s\n",
                   text.c_str(), item.c_str(), known.c_str());
      std::exit(2);
    }
    kinds.insert(static_cast<Kind>(named - std::begin(kKindNames)));
  }
  if (kinds.count(Kind::script) && kinds.size() > 1) {
    std::fprintf(stderr, "ec_bench: EC_BENCH_ONLY=%s: script prints the window script and measures nothing: name it alone\n",
                 text.c_str());
    std::exit(2);
  }
  return kinds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--init-child") return InitChild(argv[2], argv[3]);
  if (argc == 7 && std::string(argv[1]) == "--work-child")
    return WorkChild(argv[2], std::string(argv[3]) == "save", std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  if (argc == 4 && std::string(argv[1]) == "--play-child") return PlayChild(argv[2], argv[3]);
  if (argc == 5 && std::string(argv[1]) == "--stop-child") return StopChild(argv[2], argv[3], std::atoi(argv[4]));
  if (argc == 4 && std::string(argv[1]) == "--reads-child") return ReadsChild(argv[2], std::atoi(argv[3]));
  if (argc == 6 && std::string(argv[1]) == "--save-child")
    return SaveChild(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::string(argv[5]) == "1");
  if (argc >= 3 && argc <= 5 && std::string(argv[1]) == "--grow-child") {
    host::GrowOptions options;
    if (argc >= 4) options.days = std::atoi(argv[3]);
    if (argc == 5) options.perDay = std::atoi(argv[4]);
    try {
      const host::GrowResult r = host::GrowStation(argv[2], options);
      std::printf("%d certificates, %d rows cloned in %.1f s\n", r.certificates, r.rows, r.seconds);
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ec_bench: the station could not be grown: %s\n", e.what());
      return 1;
    }
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::string emptyLibrary = argc > 1 ? std::filesystem::absolute(argv[1]).string() : "";
  // EC_BENCH_ONLY: the kinds to measure alone (OnlyKinds). EC_BENCH_QUICK: every measurement
  // once, on stations of 1k and 2k certificates and a grown one of 40 days.
  const char* onlyText = std::getenv("EC_BENCH_ONLY");
  const std::set<Kind> only = OnlyKinds(onlyText ? onlyText : "");
  const auto wants = [&](Kind kind) { return only.count(kind) != 0; };
  quick = std::getenv("EC_BENCH_QUICK") != nullptr;
  if (const char* rounds = std::getenv("EC_BENCH_ROUNDS"); rounds && std::atoi(rounds) > 0) lookupRounds = std::atoi(rounds);
  // The stations' sizes, in certificates: quick, the smallest two.
  const std::vector<int> counts = quick ? std::vector<int>{1000, 2000} : std::vector<int>{1000, 100000};
  auto sizeName = [](int count) { return std::to_string(count / 1000) + "k"; };
  if (wants(Kind::script)) {  // the window script the grown-station part plays
    std::fputs(bench::WindowScript().c_str(), stdout);
    return 0;
  }
  PrintLegend(only);
  MakeTempRoot();
  if (!only.empty()) {
    if (wants(Kind::lookups))
      for (int count : counts) {
        Station st(count);
        FindRecs(st, sizeName(count));
        ScanSteps(st, sizeName(count));
      }
    if (wants(Kind::findrec) && !wants(Kind::lookups)) {  // the lookups measure it at 1k too
      Station st(1000);
      FindRecs(st, "1k");
    }
    if (wants(Kind::save)) {
      Station st(1000);
      Save(st);
    }
    if (wants(Kind::concurrent)) ConcurrentSaves(self);
    if (wants(Kind::init)) Init(self, emptyLibrary);
    if (wants(Kind::grown)) {
      GrownWindows(self);  // the workstations on the grown station too
    } else if (wants(Kind::workstations)) {
      const std::string base = TempFolder("grown"), fresh = base + "/fresh";
      const std::string grown = GrownStation(self, base);
      MakeFresh(fresh);
      Workstations(self, grown, fresh);
      StoppedWorkstations(self, fresh);
      std::filesystem::remove_all(base);
    }
    return 0;
  }
  std::vector<double> perRow;
  for (int count : counts) {
    const std::string size = sizeName(count);
    Station st(count);
    FindRecs(st, size);
    ScanSteps(st, size);
    perRow.push_back(StoreSelect(st, size));
    if (count == counts[0]) Save(st);
  }
  std::printf("value store-select-growth %.2f (time per certificate at %s over that at %s; 1 is linear; "
              "the raw scan's ratio against itself %.2f)\n",
              perRow[1] / perRow[0], sizeName(counts[1]).c_str(), sizeName(counts[0]).c_str(),
              perRow[1] / perRow[0] / (selectRatios[1] / selectRatios[0]));
  ConcurrentSaves(self);
  if (!emptyLibrary.empty()) Init(self, emptyLibrary);
  GrownWindows(self);
  return 0;
}
