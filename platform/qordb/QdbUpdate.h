// Bringing a database file stored under an earlier definition to today's (schema/README.md,
// "Earlier layouts"). A stored row keeps its bytes where they lie and grows or shrinks at its
// end; today's fields past the stored end start as zeros; the record's conversion rows carry
// the fields whose type or place changed. Any other difference is not carried.
// Files are converted as copies and put in place together, by a list of the copies that is
// written, synced, only when every copy is whole: an update stopped before its list leaves
// every file as it was, one stopped after it is finished by the next opening.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qordb/QdbSchema.h"

namespace qordb {

// What becomes of one record type's table.
struct RecordChange {
  int record = 0;                         // position in both definitions
  const SchemaRecord* now = nullptr;      // today's
  const SchemaRecord* stored = nullptr;   // the stored one; null: new, its table is made
  bool rewritesRows = false;              // the layout changed: each row is converted
  std::vector<const SchemaConversion*> conversions;  // today's rows for the stored layout
};

// The changes that bring the records of a file stored under stored to today's def: true with
// *changes (the records whose table changes, every key of theirs built again; none when only
// counters or texts differ), false with *why when a difference cannot be carried. The result
// points into both definitions.
bool PlanChanges(const SchemaDatabase& stored, const SchemaDatabase& def, std::vector<RecordChange>* changes,
                 std::string* why);

// Today's image (change.now->length bytes into out) of a stored row (change.stored->length
// bytes). False with *why when a converted value does not fit its field.
bool ConvertRow(const RecordChange& change, const uint8_t* row, uint8_t* out, std::string* why);

// The suffix of a file's converted copy, and the name of the list of copies to put in place,
// in the data folder.
inline constexpr const char* kUpdateCopySuffix = ".update";
inline constexpr const char* kUpdateList = "update.list";

// Writes the list (file names, no folder) through a temporary file, synced, moved in place and
// the folder synced. False on failure (no list then).
bool WriteUpdateList(const std::string& folder, const std::vector<std::string>& files);

// Finishes the update of folder: when the list is there, each copy it names replaces its file
// (a copy already moved is not looked for), then the list goes; copies of an update stopped
// before its list are removed. False when a copy cannot be moved (the list then stays), or when
// something else than the server's own file stands at the list's name (left as it is, named in
// *why).
bool FinishUpdate(const std::string& folder, std::string* why = nullptr);

}  // namespace qordb
