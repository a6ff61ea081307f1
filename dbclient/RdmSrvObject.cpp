/*
 * Counts the users of a server object and drops it with its last user. Open makes a handle record
 * and creates the object through the derived class's Create; Share lets a copy join the record,
 * and Release leaves it and calls Drop at count zero. A cursor needs nothing on the server and
 * only borrows the table's key during a move.
 */
#include "dbclient/RdmSrvObject.h"

#include "dbclient/DbDescError.h"

int RdmSrvObject::Open(DbDescription* newOwner) {
  owner = newOwner;
  if (handle) Release();
  handle = new Handle();
  const int status = Create(handle);
  if (status == 0) handle->count = 1;
  return status;
}

int RdmSrvObject::Release() {
  if (!handle) return 0;
  if (handle->count == 0) {
    // A record whose creation failed: nobody shares it and nothing is on the server.
    delete handle;
    handle = nullptr;
    return 0;
  }
  Handle* held = handle;
  // Cleared before the drop, so a Drop that throws leaves no handle behind to be released twice.
  handle = nullptr;
  if (--held->count > 0) return 0;
  const int id = held->id;
  delete held;
  return Drop(id);
}

// Must run in the derived destructors: once the base destructor runs, the Drop override is gone.
void RdmSrvObject::ReleaseQuietly() noexcept {
  try {
    Release();
  } catch (...) {
    // A destructor cannot report a failed drop; the server drops the object with the connection.
  }
}

void RdmSrvObject::Share(const RdmSrvObject& other) {
  if (this == &other) return;
  // Comes before the owner changes, since Drop asks the current owner. Two copies of one handle go
  // from count 2 to 1 and back to 2.
  Release();
  owner = other.owner;
  if (other.handle && other.handle->count > 0) {
    handle = other.handle;
    ++handle->count;
  }
}

DbDescription* RdmSrvObject::Validator() const {
  if (!owner) throw DbDescError(2011, QOR_POS("RdmSrvObject::Validator"), StrVector());
  return owner;
}

// ---- cursor

RdmCursor::RdmCursor(const RdmCursor& other) : RdmSrvObject(), keyName(other.keyName), tableName(other.tableName) {
  Share(other);
}

RdmCursor& RdmCursor::operator=(const RdmCursor& other) {
  Share(other);
  keyName = other.keyName;
  tableName = other.tableName;
  return *this;
}

int RdmCursor::Open(DbDescription* owner, std::string table, std::string key) {
  tableName = table;
  keyName = key;
  return RdmSrvObject::Open(owner);
}

int RdmCursor::Go(char direction) {
  DbDescription* desc = Validator();
  // Put back on success and on failure, so the table's own key survives the move.
  const std::string remembered = desc->GetIndex(tableName);
  desc->SetIndex(tableName, keyName);
  bool found;
  try {
    found = desc->Go(tableName, direction);
  } catch (...) {
    desc->SetIndex(tableName, remembered);
    throw;
  }
  desc->SetIndex(tableName, remembered);
  return found ? 0 : 10002;
}

// ---- bookmark

RdmBookmark::RdmBookmark(const RdmBookmark& other) : RdmSrvObject(), tableName(other.tableName) { Share(other); }

RdmBookmark& RdmBookmark::operator=(const RdmBookmark& other) {
  Share(other);
  tableName = other.tableName;
  return *this;
}

int RdmBookmark::Open(DbDescription* owner, std::string table) {
  // The name must be set before the base Open, because Create reads it.
  tableName = table;
  return RdmSrvObject::Open(owner);
}

int RdmBookmark::Create(Handle* record) { return Validator()->CreateBookmark(&record->id, tableName); }

int RdmBookmark::Drop(int id) { return Validator()->DropBookmark(id); }

int RdmBookmark::Operation(char operation) {
  if (GetId() == -1) return 2034;
  return Validator()->BookmarkOperation(GetId(), operation);
}

int RdmBookmark::Set() { return Operation(0); }
int RdmBookmark::Get() { return Operation(1); }
