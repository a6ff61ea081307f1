/*
 * Keeps fetched records of a table in a client-side store of row images and hangs detail tables
 * below it as a tree. A server move or selection goes through RdmTable, copies the records into
 * the store and loads the detail rows, grouped by the id of their master row. Moving to a row
 * loads its image into the table's record buffer and points the details that follow it at that
 * row's group. Scans and sorts use the same buffer, so they save it or run under a RecSentry,
 * which finds the former record again by its primary key.
 */
#include "dbclient/RdmStoreTab.h"

#include "dbclient/DbDescError.h"
#include "base/ClassicText.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <map>

namespace {

void UpperInPlace(std::string& text) {
  for (char& c : text) c = classic::ToUpper(c);
}

std::string Upper(std::string text) {
  UpperInPlace(text);
  return text;
}

std::string FormatG(double value) { return classic::General(value, 6); }

// Field objects ordered by their type's comparison.
struct FldLess {
  bool operator()(const RdmFld& a, const RdmFld& b) const { return a < b; }
};

}  // namespace

// A DbDescError of this table with its alias as the argument.
#define STORE_ERROR(code, method) DbDescError((code), QOR_POS(method), StrVector(alias))

// ---- construction and the tree

RdmStoreTab::RdmStoreTab(RdmStoreTab* master, DbDescription* database, std::string tableName, std::string alias,
                         char independent)
    : RdmTable(*database, tableName), rowLength(0), storePos(-1), groupPos(-1), currentGroup(-1), masterDepMode(1),
      master(master), alias(std::move(alias)), independent(independent) {
  // The parameter has been moved from, so the member is the one to change; FindDetail relies on
  // aliases in upper case.
  UpperInPlace(this->alias);
  const RECORD_ENTRY_S& entry = GetRecEntry();
  // Row images leave out the bytes before dataOffset. With length 120 and dataOffset 20 an image
  // has 100 bytes, and a field at offset 32 lies at its byte 12.
  rowLength = entry.length - entry.dataOffset;
  store.SetRowLength(rowLength);
  backupStore.SetRowLength(rowLength);
  cache.SetRowLength(rowLength);
  if (master) master->AddDetail(this, "");
}

RdmStoreTab::~RdmStoreTab() {
  ClearStore();
  for (auto& [name, detail] : details) {
    if (detail->independent) {
      detail->master = nullptr;  // it lives on without this table
    } else {
      // A dependent detail must come from new and be deleted only here: its destructor does not
      // take it out of this map.
      delete detail;
    }
  }
  details.clear();
  // An independent detail leaves its master's tree; dependent ones are deleted by it.
  if (master && independent)
    for (auto it = master->details.begin(); it != master->details.end();)
      it = it->second == this ? master->details.erase(it) : std::next(it);
}

void RdmStoreTab::AddDetail(RdmStoreTab* detail, std::string name) {
  if (name.empty()) name = detail->alias;
  if (details.count(name)) throw DbDescError(2017, QOR_POS("RdmStoreTab::AddDetail"), StrVector(name));
  details.emplace(name, detail);
}

// Each call adds a field pair but replaces the detail key, so for a link over two fields both
// calls must name the same key.
void RdmStoreTab::AddLink(std::string masterField, std::string detailField, std::string key) {
  links.emplace_back(std::move(masterField), std::move(detailField));
  detailKey = std::move(key);
}

// Searches depth first. The prefix counts for this table only, since the recursion passes none,
// and an independent detail is skipped with all below it.
RdmStoreTab* RdmStoreTab::FindDetail(std::string name, std::string prefix) {
  UpperInPlace(name);
  UpperInPlace(prefix);
  if (alias == prefix + name) return this;
  if (alias == name) return this;
  for (auto& [key, detail] : details) {
    if (detail->independent) continue;
    if (RdmStoreTab* found = detail->FindDetail(name, "")) return found;
  }
  return nullptr;
}

char RdmStoreTab::GetMasterDepMode() { return masterDepMode; }
void RdmStoreTab::SetMasterDepMode(char mode) { masterDepMode = mode; }

// ---- the list

std::pair<RdmStoreTab::RowList*, int*> RdmStoreTab::CurrentList() {
  // Picks the list and position the moves work on: the whole store in mode 0, else the current
  // group. Group -1 is an ordinary key here, under which a table without a master files its rows.
  // Null pointers mean that the group does not exist; the others point into the store and last no
  // longer than its lists.
  if (masterDepMode == 0) return {&store.Rows(), &storePos};
  _MapItemType* group = store.Group(currentGroup);
  if (!group) return {nullptr, nullptr};
  return {&group->rows, &groupPos};
}

std::unique_ptr<unsigned char[]> RdmStoreTab::CopyBuffer() {
  unsigned char* block = nullptr;
  if (!Validator(QOR_POS("RdmStoreTab::CopyBuffer"))->CopyRecBuffer(&block, GetTableName()))
    throw DbDescError(10016, QOR_POS("RdmStoreTab::CopyBuffer"), StrVector(GetTableName()));
  return std::unique_ptr<unsigned char[]>(block);
}

void RdmStoreTab::LoadImage(const _RecItemType* row) {
  Validator(QOR_POS("RdmStoreTab::LoadImage"))->SetRecBuffer(row->image, GetTableName());
}

// ---- store and tree operations

void RdmStoreTab::StoreCurrent() {
  ClearStore();
  store.Add(-1, CopyBuffer().get());
  currentGroup = storePos = groupPos = -1;
  // Only after the copy, since position -1 clears the record buffer.
  SetCursorPos(-1);
}

void RdmStoreTab::TakeFetched(int groupKey) {
  RdmTable::FetchRest([&](const unsigned char* record) { store.Add(groupKey, record); });
}

// Adds to the rows already stored, which is what lets the Add_ selections accumulate.
void RdmStoreTab::LoadFetched() {
  TakeFetched(-1);
  currentGroup = -1;
  SetCursorPos(-1);
}

// Positions and sort field go with the rows, because they would refer to a list that is gone. The
// backup store and the record buffer are not touched.
void RdmStoreTab::ClearStore() {
  store.Clear();
  cache.Clear();
  storePos = groupPos = currentGroup = -1;
  storeOrderField.clear();
}

void RdmStoreTab::ClearTree() {
  ClearStore();
  for (auto& [name, detail] : details) detail->ClearTree();
}

void RdmStoreTab::ClearRecBufferTree() {
  ClearRecBuffer();
  for (auto& [name, detail] : details) detail->ClearRecBufferTree();
}

void RdmStoreTab::LoadDetailsTree() {
  if (master) LoadDetailRows();
  for (auto& [name, detail] : details) detail->LoadDetailsTree();
}

// Collects the link values of all master rows, then runs one selection per row and files the hits
// under that row's id. With master rows 7 and 9 holding A and B, the records for A go to group 7
// and those for B to group 9; two rows with the same value each get their own copies.
void RdmStoreTab::LoadDetailRows() {
  ClearStore();
  const RowList& masterRows = master->store.Rows();
  const int dataOffset = master->GetRecEntry().dataOffset;
  // One text per link and master row, read from the row images through detached fields.
  QoVector<QoVector<std::string>> texts(links.size());
  QoVector<int> ids;
  for (size_t l = 0; l < links.size(); ++l) {
    RdmFld field = (*master)[links[l].first];
    // Detached, so decoding a row image does not write into the master's record buffer.
    field.Detach();
    const int offset = field.GetFieldEntry().offset - dataOffset;
    for (const _RecItemType* row : masterRows) {
      field = RdmFldBytes{row->image + offset};
      texts[l].push_back(static_cast<std::string>(field));
      if (l == 0) ids.push_back(row->id);
    }
  }
  // Without links there is nothing to select by and the store stays empty.
  const size_t n = links.empty() ? 0 : texts[0].size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t l = 0; l < links.size(); ++l) (*this)[links[l].second] = texts[l][i];
    if (RdmTable::Select(detailKey, rdmBeforeFirst)) TakeFetched(ids[i]);
  }
  ClearRecBuffer();
}

// Points each detail in mode 1 at the group of the given row and steps there; the step's own
// SetChilds call carries the change on to deeper levels. A detail in mode 0 keeps its position.
bool RdmStoreTab::SetChilds(char childDirection, int rowId) {
  if (childDirection != rdmFirst && childDirection != rdmBeforeFirst)
    throw STORE_ERROR(2005, "RdmStoreTab::SetChilds");
  for (auto& [name, detail] : details) {
    if (detail->masterDepMode != 1) continue;
    detail->currentGroup = rowId;
    detail->Step(childDirection, childDirection);
  }
  return true;
}

void RdmStoreTab::ReleaseDetails() {
  for (auto& [name, detail] : details) {
    if (detail->masterDepMode != 1) continue;
    detail->currentGroup = -1;
    detail->groupPos = -1;
    detail->ReleaseDetails();
  }
}

void RdmStoreTab::ClearGroup(int groupKey, bool removeRows, bool withDescendants) {
  if (masterDepMode == 1) ClearGroupRows(groupKey, removeRows, withDescendants);
}

void RdmStoreTab::ClearGroupRows(int groupKey, bool removeRows, bool withDescendants) {
  _MapItemType* group = store.Group(groupKey);
  if (!group) return;
  FClearByThisBuffer(group->rows, removeRows, withDescendants);
  if (removeRows) store.EraseGroup(groupKey);
}

void RdmStoreTab::FClearByThisBuffer(RowList& rows, bool removeRows, bool withDescendants) {
  // Removing rows alone would leave detail groups filed under ids that no longer exist.
  if (removeRows && !withDescendants) throw STORE_ERROR(2012, "RdmStoreTab::FClearByThisBuffer");
  if (withDescendants)
    for (size_t i = 0; i < rows.size(); ++i) ClearChildGroups(rows[i]->id);
  if (removeRows) store.RemoveRows(rows);
}

void RdmStoreTab::ClearChildGroups(int rowId) {
  for (auto& [name, detail] : details) detail->ClearGroup(rowId, true, true);
}

bool RdmStoreTab::DropGroup(int groupKey) {
  _MapItemType* group = store.Group(groupKey);
  if (!group) return true;
  for (const _RecItemType* row : group->rows)
    for (auto& [name, detail] : details) detail->DropGroup(row->id);
  store.RemoveRows(group->rows);
  return true;
}

// Reads the master's record buffer, so the master must stand on the wanted row. The string
// conversion matters: assigning one RdmFld to another would rebind it instead of copying the
// value.
void RdmStoreTab::CopyLinkValues() {
  for (const auto& [masterField, detailField] : links)
    (*this)[detailField] = static_cast<std::string>((*master)[masterField]);
}

// After rows are removed, a position past the end falls back to the last row: position 2 with two
// rows left becomes 1, and an empty list gives -1. The record buffer is not reloaded.
void RdmStoreTab::ClampPositions() {
  const int rows = static_cast<int>(store.Rows().size());
  if (storePos >= rows) storePos = rows - 1;
  const _MapItemType* group = store.Group(currentGroup);
  const int inGroup = group ? static_cast<int>(group->rows.size()) : 0;
  if (groupPos >= inGroup) groupPos = inGroup - 1;
}

// ---- moving inside the store

bool RdmStoreTab::SetRowPos(RowList& list, int& position, int newPosition) {
  // Position -1, before the first row, is valid and clears the buffer. A position outside the list
  // changes nothing and gives false.
  if (newPosition != -1 && (newPosition < 0 || newPosition >= static_cast<int>(list.size()))) return false;
  position = newPosition;
  if (newPosition == -1) {
    ClearRecBuffer();
  } else {
    LoadImage(list[newPosition]);
  }
  return true;
}

// Details are addressed by the row's id, as positions change with sorting and removal; before the
// first row they get -1.
bool RdmStoreTab::MoveToRow(RowList& list, int& position, int newPosition, char childDirection) {
  if (!SetRowPos(list, position, newPosition)) return false;
  SetChilds(childDirection, newPosition == -1 ? -1 : list[newPosition]->id);
  return true;
}

bool RdmStoreTab::_Step(char direction, char childDirection, RowList& list, int& position) {
  const int size = static_cast<int>(list.size());
  // On an empty list only a move before the first row, for the details too, counts as success.
  if (size == 0) {
    ClearRecBufferTree();
    ReleaseDetails();
    return direction == rdmBeforeFirst && childDirection == rdmBeforeFirst;
  }
  int target;
  switch (direction) {
    case rdmFirst: target = 0; break;
    case rdmPrev:
      // At either end the move fails without changing position or buffer; from -1, rdmNext reaches
      // row 0.
      if (position <= 0) return false;
      target = position - 1;
      break;
    case rdmNext:
      if (position + 1 >= size) return false;
      target = position + 1;
      break;
    case rdmLast: target = size - 1; break;
    case rdmBeforeFirst: target = -1; break;
    default: throw STORE_ERROR(2005, "RdmStoreTab::_Step");
  }
  return MoveToRow(list, position, target, childDirection);
}

bool RdmStoreTab::Step(char direction, char childDirection) {
  const auto [list, position] = CurrentList();
  if (!list) {
    ClearRecBufferTree();
    ReleaseDetails();
    return direction == rdmBeforeFirst && childDirection == rdmBeforeFirst;
  }
  return _Step(direction, childDirection, *list, *position);
}

bool RdmStoreTab::MoveTo(int newPosition, char childDirection) {
  const auto [list, position] = CurrentList();
  if (!list) {
    ClearRecBufferTree();
    ReleaseDetails();
    return newPosition == -1 && childDirection == rdmBeforeFirst;
  }
  return MoveToRow(*list, *position, newPosition, childDirection);
}

// Suits a loop from position -1: each call loads the next row and sets the details before their
// first, and false at the end leaves the last row loaded.
bool RdmStoreTab::Fetch() {
  const auto [list, position] = CurrentList();
  if (!list) return false;
  if (*position + 1 >= static_cast<int>(list->size())) return false;
  return MoveToRow(*list, *position, *position + 1, rdmBeforeFirst);
}

// Moves this table alone; MoveTo takes the details along.
bool RdmStoreTab::SetCursorPos(int newPosition) {
  const auto [list, position] = CurrentList();
  if (!list) return false;
  return SetRowPos(*list, *position, newPosition);
}

int RdmStoreTab::GetCursorPos() { return masterDepMode == 0 ? storePos : groupPos; }

int RdmStoreTab::Size() {
  if (masterDepMode == 0) return static_cast<int>(store.Rows().size());
  const _MapItemType* group = store.Group(currentGroup);
  return group ? static_cast<int>(group->rows.size()) : 0;
}

// ---- server moves

bool RdmStoreTab::AnswersFromStore(const QorErrPos& where) {
  // A table without a master goes to the server, an independent detail answers from its stored
  // rows, and a dependent detail is refused with 2012.
  if (!master) return false;
  if (!independent) throw DbDescError(2012, where, StrVector(alias));
  return true;
}

// Expects the reached record in the record buffer. ClearTree empties stores but not buffers, so
// StoreCurrent can still copy the record; the details are loaded from that stored row, and the
// final step selects their groups.
void RdmStoreTab::AfterServerMove(char childDirection, bool clearFirst) {
  if (clearFirst) ClearTree();
  StoreCurrent();
  LoadDetailsTree();
  SetCursorPos(0);
  Step(rdmFirst, childDirection);
}

bool RdmStoreTab::Go(char direction, char childDirection) {
  if (AnswersFromStore(QOR_POS("RdmStoreTab::Go"))) return Step(direction, childDirection);
  if (!RdmTable::Go(direction)) return false;
  AfterServerMove(childDirection, true);
  return true;
}

// The argument which is 0 for Find, 1 for FindNext and 2 for FindPrev. For an independent detail
// no search takes place: the result only tells whether it has rows.
bool RdmStoreTab::FindWith(int which, char childDirection, char clearFirst) {
  static const char* const kMethods[3] = {"RdmStoreTab::_Find", "RdmStoreTab::_FindNext", "RdmStoreTab::_FindPrev"};
  if (AnswersFromStore(QorErrPos("RdmStoreTab", kMethods[which], __LINE__))) return Size() > 0;
  const bool found = which == 0 ? RdmTable::Find() : which == 1 ? RdmTable::FindNext() : RdmTable::FindPrev();
  if (!found) return false;
  AfterServerMove(childDirection, clearFirst != 0);
  return true;
}

bool RdmStoreTab::_Find(char childDirection, char clearFirst) { return FindWith(0, childDirection, clearFirst); }
bool RdmStoreTab::_FindNext(char childDirection, char clearFirst) { return FindWith(1, childDirection, clearFirst); }
bool RdmStoreTab::_FindPrev(char childDirection, char clearFirst) { return FindWith(2, childDirection, clearFirst); }

bool RdmStoreTab::Find(std::string key, char childDirection) {
  SetIndex(std::move(key));
  return _Find(childDirection, 1);
}
bool RdmStoreTab::Find(char childDirection) { return _Find(childDirection, 1); }
bool RdmStoreTab::FindNext(std::string key, char childDirection) {
  SetIndex(std::move(key));
  return _FindNext(childDirection, 1);
}
bool RdmStoreTab::FindNext(char childDirection) { return _FindNext(childDirection, 1); }
bool RdmStoreTab::FindPrev(std::string key, char childDirection) {
  SetIndex(std::move(key));
  return _FindPrev(childDirection, 1);
}
bool RdmStoreTab::FindPrev(char childDirection) { return _FindPrev(childDirection, 1); }

bool RdmStoreTab::GoCursor(std::string name, char direction, char childDirection) {
  if (master) throw STORE_ERROR(2012, "RdmStoreTab::GoCursor");
  if (!RdmTable::GoCursor(std::move(name), direction)) return false;
  AfterServerMove(childDirection, true);
  return true;
}

bool RdmStoreTab::GoBookmark(std::string name, char childDirection) {
  if (!RdmTable::GetBookmark(std::move(name))) return false;
  // The bookmark moves the server's position only: read the record there into the buffer.
  if (!RdmTable::Go(rdmCurrent)) return false;
  AfterServerMove(childDirection, true);
  return true;
}

// ---- selections

bool RdmStoreTab::BaseSelect(SelectKind kind, const std::string& key) {
  // All kinds start before the first record so that the fetch takes in every hit; the caller's
  // direction is applied later to the stored rows.
  switch (kind) {
    case kSelect: return RdmTable::Select(key, rdmBeforeFirst);
    case kSelectOr: return RdmTable::SelectOr(key, rdmBeforeFirst);
    case kSelectGe: return RdmTable::SelectGe(key, rdmBeforeFirst);
    case kSelectLe: return RdmTable::SelectLe(key, rdmBeforeFirst);
    case kSelectNe: return RdmTable::SelectNe(key, rdmBeforeFirst);
    case kSelectBetween: return RdmTable::SelectBetween(key, rdmBeforeFirst);
  }
  return false;
}

// With reset the store is rebuilt and the caller's direction applied; without it new rows join the
// old and the position becomes -1. A selection without hits leaves the store as it was.
bool RdmStoreTab::SelectWith(SelectKind kind, const std::string& key, char direction, char reset) {
  static const char* const kMethods[6] = {"RdmStoreTab::_Select",   "RdmStoreTab::_SelectOr",
                                          "RdmStoreTab::_SelectGe", "RdmStoreTab::_SelectLe",
                                          "RdmStoreTab::_SelectNe", "RdmStoreTab::_SelectBetween"};
  if (AnswersFromStore(QorErrPos("RdmStoreTab", kMethods[kind], __LINE__))) return Size() > 0;
  if (!BaseSelect(kind, key)) return false;
  if (reset) ClearTree();
  LoadFetched();
  // Rebuilds the details for old and new rows alike, because LoadDetailRows starts from an empty
  // store.
  LoadDetailsTree();
  if (reset) {
    SetCursorPos(0);
    Step(direction, direction);
  }
  return true;
}

bool RdmStoreTab::_Select(const std::string& key, char direction, char reset) {
  return SelectWith(kSelect, key, direction, reset);
}
bool RdmStoreTab::_SelectOr(const std::string& key, char direction, char reset) {
  return SelectWith(kSelectOr, key, direction, reset);
}
bool RdmStoreTab::_SelectGe(const std::string& key, char direction, char reset) {
  return SelectWith(kSelectGe, key, direction, reset);
}
bool RdmStoreTab::_SelectLe(const std::string& key, char direction, char reset) {
  return SelectWith(kSelectLe, key, direction, reset);
}
bool RdmStoreTab::_SelectNe(const std::string& key, char direction, char reset) {
  return SelectWith(kSelectNe, key, direction, reset);
}
bool RdmStoreTab::_SelectBetween(const std::string& key, char direction, char reset) {
  return SelectWith(kSelectBetween, key, direction, reset);
}

bool RdmStoreTab::Select(std::string key, char direction) { return _Select(key, direction, 1); }
bool RdmStoreTab::SelectOr(std::string key, char direction) { return _SelectOr(key, direction, 1); }
bool RdmStoreTab::SelectGe(std::string key, char direction) { return _SelectGe(key, direction, 1); }
bool RdmStoreTab::SelectLe(std::string key, char direction) { return _SelectLe(key, direction, 1); }
bool RdmStoreTab::SelectNe(std::string key, char direction) { return _SelectNe(key, direction, 1); }
bool RdmStoreTab::SelectBetween(std::string key, char direction) { return _SelectBetween(key, direction, 1); }
// After a Select with three hits, an Add_Select with two leaves five rows; nothing here checks for
// a record stored already.
bool RdmStoreTab::Add_Select(std::string key) { return _Select(key, rdmBeforeFirst, 0); }
bool RdmStoreTab::Add_SelectOr(std::string key) { return _SelectOr(key, rdmBeforeFirst, 0); }
bool RdmStoreTab::Add_SelectGe(std::string key) { return _SelectGe(key, rdmBeforeFirst, 0); }
bool RdmStoreTab::Add_SelectLe(std::string key) { return _SelectLe(key, rdmBeforeFirst, 0); }
bool RdmStoreTab::Add_SelectNe(std::string key) { return _SelectNe(key, rdmBeforeFirst, 0); }
bool RdmStoreTab::Add_SelectBetween(std::string key) { return _SelectBetween(key, rdmBeforeFirst, 0); }

// ---- locating

int RdmStoreTab::LocateRow(const FieldValues& values, RowList& list, int start) {
  // Covers the empty list too, and lets LocateAndDropAll search on from a position just past the
  // end.
  if (start < 0 || start >= static_cast<int>(list.size())) return -1;
  // Each candidate row is loaded into the record buffer, so its content is saved and put back on
  // both ways out.
  const std::unique_ptr<unsigned char[]> saved = CopyBuffer();
  int found = -1;
  try {
    for (int i = start; i < static_cast<int>(list.size()) && found == -1; ++i) {
      LoadImage(list[i]);
      bool all = true;
      // All pairs must match; with no pairs the row at start is taken.
      for (const auto& [field, value] : values)
        if (!((*this)[field] == value)) {
          all = false;
          break;
        }
      if (all) found = i;
    }
  } catch (...) {
    GetDesc()->SetRecBuffer(saved.get(), GetTableName());
    throw;
  }
  GetDesc()->SetRecBuffer(saved.get(), GetTableName());
  return found;
}

int RdmStoreTab::LocateRow(const std::string& field, const std::string& value, RowList& list, int start) {
  return LocateRow(FieldValues{{field, value}}, list, start);
}

bool RdmStoreTab::Locate(const FieldValues& values, int start) {
  const auto [list, position] = CurrentList();
  if (!list) return false;
  const int found = LocateRow(values, *list, start);
  if (found == -1) return false;
  return MoveToRow(*list, *position, found, rdmFirst);
}

int RdmStoreTab::LocatePos(const FieldValues& values, int start) {
  RowList* list = CurrentList().first;
  if (!list) return -1;
  return LocateRow(values, *list, start);
}

bool RdmStoreTab::Locate(std::string field, std::string value, int start) {
  return Locate(FieldValues{{field, value}}, start);
}

int RdmStoreTab::LocatePos(std::string field, std::string value, int start) {
  return LocatePos(FieldValues{{field, value}}, start);
}

// ---- ordering and aggregates

void RdmStoreTab::SortRows(const std::string& field, RowList& list, char descending) {
  // Each key is detached and holds its own text, as attached keys would all read the row loaded
  // last. Equal keys keep their order when ascending and reverse it when descending: rows 1, 2, 3
  // with B, A, B become 2, 1, 3 or 3, 1, 2. Only pointers move, so row ids and images remain.
  RdmFld keyTemplate = (*this)[field];
  keyTemplate.Detach();
  std::multimap<RdmFld, _RecItemType*, FldLess> sorted;
  for (_RecItemType* row : list) {
    LoadImage(row);
    RdmFld key = keyTemplate;
    key = static_cast<std::string>((*this)[field]);
    sorted.emplace(key, row);
  }
  list.clear();
  if (descending) {
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) list.push_back(it->second);
  } else {
    for (auto& entry : sorted) list.push_back(entry.second);
  }
}

void RdmStoreTab::OrderBy(std::string field, char descending, char allGroups) {
  UpperInPlace(field);
  if (masterDepMode == 0) {
    // Sorting loads every row into the buffer and changes positions; the guard looks up the former
    // record afterwards.
    RecSentry sentry(this);
    SortRows(field, store.Rows(), descending);
    storeOrderField = field;
    return;
  }
  if (!allGroups) {
    _MapItemType* group = store.Group(currentGroup);
    if (!group) return;
    RecSentry sentry(this);
    SortRows(field, group->rows, descending);
    group->orderField = field;
    return;
  }
  RecSentry sentry(this);
  for (const auto& [key, group] : store.Groups()) {
    SortRows(field, group->rows, descending);
    group->orderField = field;
  }
}

std::string RdmStoreTab::Order() {
  if (masterDepMode == 0) return storeOrderField;
  const _MapItemType* group = store.Group(currentGroup);
  return group ? group->orderField : std::string();
}

std::string RdmStoreTab::DoAggregate(std::string field, char operation) {
  RowList none;
  RowList* list = CurrentList().first;
  if (!list) list = &none;
  return _DoAggregate(field, operation, *list);
}

// Operations are 0 count, 1 sum, 2 average, 3 largest and 4 smallest: values 2, 4 and 9 give 3,
// 15, 5, 9 and 2. On an empty list the first three give 0 and the last two an empty text.
std::string RdmStoreTab::_DoAggregate(const std::string& field, char operation, RowList& list) {
  if (operation < 0 || operation > 4) throw STORE_ERROR(2007, "RdmStoreTab::_DoAggregate");
  if (operation == 0) return std::to_string(list.size());
  if ((operation == 1 || operation == 2) && list.empty()) return "0";
  RdmFld& fld = (*this)[field];
  const std::unique_ptr<unsigned char[]> saved = CopyBuffer();
  std::string result;
  try {
    if (operation == 1 || operation == 2) {
      double sum = 0;
      for (const _RecItemType* row : list) {
        LoadImage(row);
        sum += static_cast<double>(fld);
      }
      result = FormatG(operation == 1 ? sum : sum / static_cast<double>(list.size()));
    } else {
      RdmFld running(fld.GetDescription(), fld.GetTableName(), fld.GetFieldName(), 1);
      bool assigned = false;
      for (const _RecItemType* row : list) {
        LoadImage(row);
        // The first row starts the running value; later rows replace it when they exceed it
        // (3) or undercut it (4).
        if (!assigned || (operation == 3 ? running < fld : running > fld)) {
          // Copied as text, since assigning fld itself would bind running to the record buffer.
          running = static_cast<std::string>(fld);
          assigned = true;
        }
      }
      result = static_cast<std::string>(running);
    }
  } catch (...) {
    GetDesc()->SetRecBuffer(saved.get(), GetTableName());
    throw;
  }
  GetDesc()->SetRecBuffer(saved.get(), GetTableName());
  return result;
}

// ---- writing

bool RdmStoreTab::ThroughPrimaryKey(const std::function<bool()>& call) {
  // Runs the call under the primary key and restores the former one, also after an exception.
  // Names are compared in upper case, so a difference in case causes no switch; without a primary
  // key the current one is used.
  const std::string key = GetIndex();
  const std::string primary = GetPrimaryIndex();
  const bool swap = !primary.empty() && Upper(key) != Upper(primary);
  if (swap) SetIndex(primary);
  bool result;
  try {
    result = call();
  } catch (...) {
    if (swap) SetIndex(key);
    throw;
  }
  if (swap) SetIndex(key);
  return result;
}

// Under rtoDetailLink a detail refuses Update and Delete when its link key is the primary key or a
// compound key that contains it.
bool RdmStoreTab::CanWrite() {
  if (!HasOption(rtoDetailLink) || detailKey.empty()) return true;
  const std::string primary = Upper(GetPrimaryIndex());
  if (primary.empty()) return true;
  if (Upper(detailKey) == primary) return false;
  return !(IsCompoundKey(detailKey) && InCompoundKey(detailKey, primary));
}

bool RdmStoreTab::HasDependentRows() {
  for (auto& [name, detail] : details)
    if (detail->masterDepMode == 1 && !detail->IsEmpty() && !detail->IsUniqueIndex(detail->detailKey)) return true;
  return false;
}

void RdmStoreTab::Append() {
  // Without a current group the new row would have no master row to belong to.
  if (masterDepMode == 1 && master && currentGroup == -1) throw STORE_ERROR(2013, "RdmStoreTab::Append");
  if (HasOption(rtoDetailLink) && master) CopyLinkValues();
  // Taken before the base call, so the stored row is the record as it was handed over; if that
  // call throws, the store stays unchanged.
  const std::unique_ptr<unsigned char[]> image = CopyBuffer();
  RdmTable::Append();
  store.Add(currentGroup, image.get());
  MoveTo(Size() - 1, rdmBeforeFirst);
}

bool RdmStoreTab::Update(char mustExist) {
  if (!CanWrite()) {
    if (mustExist) throw STORE_ERROR(2012, "RdmStoreTab::Update");
    return false;
  }
  const auto [list, position] = CurrentList();
  if (!list || *position == -1) throw STORE_ERROR(2012, "RdmStoreTab::Update");
  if (!ThroughPrimaryKey([&] { return RdmTable::Update(mustExist); })) return false;
  const std::unique_ptr<unsigned char[]> image = CopyBuffer();
  // Written in place: the row keeps its id, and with it its detail groups.
  std::memcpy((*list)[*position]->image, image.get(), static_cast<size_t>(rowLength));
  return true;
}

bool RdmStoreTab::Delete(char mustExist) {
  if (!CanWrite() || HasDependentRows()) {
    if (mustExist) throw STORE_ERROR(2012, "RdmStoreTab::Delete");
    return false;
  }
  const auto [list, position] = CurrentList();
  if (!list) throw STORE_ERROR(2012, "RdmStoreTab::Delete");
  if (*position == -1) {
    if (mustExist) throw STORE_ERROR(10002, "RdmStoreTab::Delete");
    return false;
  }
  const bool deleted = ThroughPrimaryKey([&] { return RdmTable::Delete(mustExist); });
  if (deleted) store.Remove((*list)[*position]->id);
  // After a delete the following row has moved into the same place; when the last of three rows
  // goes, position 2 becomes 1.
  int next = *position;
  if (next >= static_cast<int>(list->size())) next = static_cast<int>(list->size()) - 1;
  if (next == -1) {
    storePos = groupPos = -1;
    return deleted;
  }
  *position = next;
  const _RecItemType* row = (*list)[next];
  LoadImage(row);
  if (masterDepMode == 1) {
    storePos = store.IndexOf(row->id);
  } else {
    groupPos = store.IndexInGroup(currentGroup, row->id);
  }
  return deleted;
}

bool RdmStoreTab::ClearBuffer() {
  // A detail in mode 1 loses only its current group; otherwise the table and all details below it
  // are emptied.
  if (masterDepMode == 1 && master) {
    ClearGroup(currentGroup, true, true);
    return true;
  }
  ClearStoresAndBuffers();
  return true;
}

void RdmStoreTab::ClearStoresAndBuffers() {
  ClearStore();
  RdmTable::ClearBuffer();
  for (auto& [name, detail] : details) detail->ClearStoresAndBuffers();
}

// ---- re-reading

bool RdmStoreTab::ReRead(char mustExist) {
  RecSentry sentry(this);
  if (master) {
    if (currentGroup != -1) {
      ReloadGroup(currentGroup);
      // The group was rebuilt under new row ids: the row now at the position is current
      // again and the details follow it to its new group.
      const auto [list, position] = CurrentList();
      if (list && *position != -1) MoveToRow(*list, *position, *position, rdmFirst);
    }
    return true;
  }
  const auto [list, position] = CurrentList();
  if (list && *position != -1) ClearChildGroups((*list)[*position]->id);
  return ReReadRecord(mustExist);
}

bool RdmStoreTab::ReReadRecord(char mustExist) {
  const auto [list, position] = CurrentList();
  if (!list) throw STORE_ERROR(2012, "RdmStoreTab::ReReadRecord");
  if (*position == -1) return true;
  _RecItemType* row = (*list)[*position];
  // The stored image supplies the primary key values for the find below.
  LoadImage(row);
  std::string orderText;
  if (!storeOrderField.empty()) orderText = static_cast<std::string>((*this)[storeOrderField]);
  if (!ThroughPrimaryKey([&] { return RdmTable::Find(); })) return false;
  const std::unique_ptr<unsigned char[]> image = CopyBuffer();
  std::memcpy(row->image, image.get(), static_cast<size_t>(rowLength));
  // A changed sort value would leave the row out of order, so the store is sorted again; row stays
  // valid because only pointers are moved.
  if (!storeOrderField.empty() && static_cast<std::string>((*this)[storeOrderField]) != orderText)
    OrderBy(storeOrderField, 0, 1);
  return RefreshChildren(mustExist, row->id);
}

bool RdmStoreTab::RefreshChildren(char mustExist, int rowId) {
  bool result = true;
  for (auto& [name, detail] : details) {
    // The detail now showing this row goes through ReRead, which also sets its position again; the
    // others just get their rows replaced. After a failure the remaining current details are
    // skipped while the others still reload.
    if (detail->currentGroup == rowId) {
      if (result) result = detail->ReRead(mustExist);
    } else {
      detail->ReloadGroup(rowId);
    }
  }
  return result;
}

// The master's record buffer must hold the row with id groupKey, because the link values come from
// there.
void RdmStoreTab::ReloadGroup(int groupKey) {
  // The old rows go first in either mode, so a reload never doubles them.
  ClearGroupRows(groupKey, true, true);
  CopyLinkValues();
  if (RdmTable::Select(detailKey, rdmBeforeFirst)) {
    TakeFetched(groupKey);
    if (_MapItemType* group = store.Group(groupKey))
      for (size_t i = 0; i < group->rows.size(); ++i) {
        // The child details copy their link values from this buffer, so each row is loaded before
        // its children.
        LoadImage(group->rows[i]);
        RefreshChildren(1, group->rows[i]->id);
      }
  }
  ClampPositions();
}

// ---- dropping

bool RdmStoreTab::_Drop(int position, RowList& list) {
  // Removes the row from memory only; the record on the server stays.
  if (position < 0 || position >= static_cast<int>(list.size())) return false;
  const int id = list[position]->id;
  for (auto& [name, detail] : details) detail->DropGroup(id);
  store.Remove(id);
  ClampPositions();
  return true;
}

bool RdmStoreTab::Drop(int position) {
  RowList* list = CurrentList().first;
  if (!list) return false;
  return _Drop(position, *list);
}

int RdmStoreTab::LocateAndDrop(std::string field, std::string value, int start) {
  RowList* list = CurrentList().first;
  if (!list) return -1;
  const int found = LocateRow(field, value, *list, start);
  if (found != -1) _Drop(found, *list);
  return found;
}

void RdmStoreTab::LocateAndDropAll(std::string field, std::string value, int start) {
  RowList* list = CurrentList().first;
  if (!list) return;
  // Searches again from the same position, since the next row has moved into it: dropping A from
  // A, A, B finds 0 twice and leaves B.
  for (int found = LocateRow(field, value, *list, start); found != -1; found = LocateRow(field, value, *list, found))
    _Drop(found, *list);
}

// ---- aliases and the write cache

bool RdmStoreTab::SetAlias(std::string newAlias, std::string field) {
  if (!RdmTable::SetAlias(newAlias, field)) return false;
  // Links refer to master fields by name, so those using the old name must follow.
  for (auto& [name, detail] : details) detail->RenameMasterField(field, newAlias);
  return true;
}

void RdmStoreTab::RenameMasterField(const std::string& field, const std::string& newName) {
  for (auto& link : links)
    if (link.first == field) link.first = newName;
}

bool RdmStoreTab::WriteCache() {
  // Under rtoPrimaryKeyWrite the work runs on the primary key, or throws 10028 when that cannot be
  // set. The inner block ends the guard before the former key is set back.
  const std::string key = GetIndex();
  const bool primaryWrites = HasOption(rtoPrimaryKeyWrite);
  if (primaryWrites && !SetPrimaryIndex())
    throw DbDescError(10028, QOR_POS("RdmStoreTab::WriteCache"), StrVector(GetTableName()));
  bool result = false;
  {
    RecSentry sentry(this);
    if (_MapItemType* group = store.Group(currentGroup)) {
      for (size_t i = 0; i < group->rows.size(); ++i) ImplicitProcessCacheList(group->rows[i]->id);
      result = true;
    }
  }
  if (primaryWrites) SetIndex(key);
  return result;
}

bool RdmStoreTab::ImplicitProcessCacheList(int rowId) {
  const bool primaryWrites = HasOption(rtoPrimaryKeyWrite);
  for (auto& [name, detail] : details) {
    std::string saved;
    if (primaryWrites) {
      saved = detail->GetIndex();
      if (!detail->SetPrimaryIndex())
        throw DbDescError(10028, QOR_POS("RdmStoreTab::ImplicitProcessCacheList"), StrVector(GetTableName()));
    }
    if (const _MapItemType* group = detail->store.Group(rowId))
      for (size_t i = 0; i < group->rows.size(); ++i) detail->ImplicitProcessCacheList(group->rows[i]->id);
    if (primaryWrites) detail->SetIndex(saved);
  }
  return true;
}

// ---- the record guard

RecSentry::RecSentry(RdmStoreTab* table) : table(table), active(false), exceptions(std::uncaught_exceptions()) {
  // Active only with rtoKeepCurrent and a current row, which must still be in the record buffer.
  // The primary key values are kept because a reload gives new row ids and a sort new positions;
  // without a primary key the guard does nothing.
  active = table->GetTableOptions().count(rtoKeepCurrent) != 0 && table->GetCursorPos() != -1;
  if (!active) return;
  const std::string key = table->GetPrimaryIndex();
  if (key.empty()) return;
  table->FieldsInKey(key, names);
  table->GetFieldValues(names, values);
}

RecSentry::~RecSentry() noexcept(false) {
  if (!active || names.empty()) return;
  // More exceptions in flight than at construction means this scope is being unwound; a second one
  // leaving the destructor would end the program, so it is swallowed. In normal flow a failed
  // restore reaches the caller.
  if (std::uncaught_exceptions() > exceptions) {
    try {
      Restore();
    } catch (...) {
    }
    return;
  }
  Restore();
}

// Searches all stored rows for the remembered key values and takes the first match; positions are
// set directly, so the details are not moved.
void RecSentry::Restore() {
  RecHandler& store = table->store;
  RecHandler::RowList& rows = store.Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    table->LoadImage(rows[i]);
    QoVector<std::string> now;
    table->GetFieldValues(names, now);
    if (now != values) continue;
    table->storePos = static_cast<int>(i);
    if (const _MapItemType* group = store.Group(table->currentGroup)) {
      const int at = store.IndexInGroup(table->currentGroup, rows[i]->id);
      if (at != -1) {
        table->groupPos = at;
        table->LoadImage(group->rows[at]);
      }
    } else {
      table->groupPos = -1;
    }
    return;
  }
  table->SetCursorPos(-1);
}
