// Seed data: the fixed code-list rows and the demo station, kept as text (schema/README.md,
// "Seed data") and loaded into a data folder through the database server's host-side API.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/qordb/QdbSchema.h"
#include "platform/qordb/QorDbCli.h"

namespace schema {

// A seed text or a value that cannot be used: "<source>:<line>: what is wrong".
class SeedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One row of a seed table: its cells as written (escapes resolved, still UTF-8) and its line.
struct SeedRow {
  std::vector<std::string> cells;
  int line = 0;
};

// One `table` block: the database it belongs to, the record name and the columns given.
struct SeedTable {
  std::string database;
  std::string record;
  std::vector<std::string> columns;
  std::vector<SeedRow> rows;
  int line = 0;
};

struct Seed {
  std::string source;  // file name or label, for messages
  std::vector<SeedTable> tables;
  // The file begins with "overrides": its rows may replace rows that seeds loaded before it
  // gave under the same key.
  bool overrides = false;
};

// Reads a seed text. Throws SeedError for a row outside a table, a table outside a database,
// a row whose cell count differs from the columns, a bad escape, or "overrides" after the
// first database.
Seed ParseSeed(const std::string& text, const std::string& source);

// The 23-character record key of n: n padded on the left with zeros.
std::string RecordKey(long long n);

// The record image of one row: every column converted to its field's type, every other
// byte zero. Text is converted from UTF-8 to code page 1250 and must leave room for the
// terminating NUL (a one-byte field holds one character). A whole-number field may take the
// moment of the load, now (seconds since 1970): "now", "today" (its local day as yyyymmdd)
// or "today+Ny" (that day N years on). Throws SeedError for an unknown field, a group or
// key column, a value that does not fit its field or is not a number.
std::vector<char> BuildRecord(const qordb::SchemaRecord& record, const std::vector<std::string>& columns,
                              const std::vector<std::string>& cells, const std::string& where, int32_t now = 0);

// Throws SeedError naming the table, the key and both places when two rows of the seeds, in
// the order given, give one primary key: within one seed, or across seeds unless the later
// one overrides. Rows of a type without a primary key are not compared.
void CheckDistinctKeys(const std::vector<Seed>& seeds, const std::vector<qordb::SchemaDatabase>& databases);

// Writes every row of the seeds over connection h in one transaction, after CheckDistinctKeys, moments at the server
// clock's time (BuildRecord): a row whose primary
// key exists replaces that row, a row of a type without a primary key is added unless an
// identical row exists, any other row is added, so a second load changes nothing (but the
// moments of rows that hold some). On any failure the transaction is
// rolled back, nothing stays written, and *error (when given) says which row failed.
// Returns 0 or the server status (10027 for a seed that does not match the definitions).
int LoadSeeds(QdbHandle h, const std::vector<Seed>& seeds, const std::vector<qordb::SchemaDatabase>& databases,
              std::string* error = nullptr);

// The definitions built into the module (schema/AllSchemas.h), SYSDB first, parsed.
std::vector<qordb::SchemaDatabase> BuiltInDatabases();

// The seeds of a folder: every *.seed file in name order. Throws SeedError.
std::vector<Seed> ReadSeeds(const std::string& seedFolder);

// Creates every built-in database on the open server; the existing ones are brought to their
// definitions together, all or none (qordb::CreateDatabases). making (when not empty): the
// making the new files are made by, kept in each (qordb::MakingOf). 0 or the failing status,
// with *error naming the database and the reason.
int CreateDatabases(std::string* error = nullptr, const std::string& making = "");

// Creates every built-in database on the open server (existing ones are kept) and loads
// the seeds of seedFolder (schema/seed of the sources). Returns 0 or the first failing
// status; *error says what failed.
int CreateAndSeed(const std::string& seedFolder, std::string* error = nullptr);

}  // namespace schema
