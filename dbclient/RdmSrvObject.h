// Server objects of a table cursor: named bookmarks, which the server holds, and named
// cursors, which walk a table in one key's order on the client. Copies share one counted
// handle record; the server object is dropped when the last copy is released.
#pragma once

#include "dbclient/DbDesc.h"

#include <cstdint>
#include <string>

class RdmSrvObject {
 public:
  // One per server object, shared by every copy.
  struct Handle {
    int id = -1;
    int16_t count = 0;
  };

  RdmSrvObject() : owner(nullptr), handle(nullptr) {}
  RdmSrvObject(const RdmSrvObject&) = delete;
  RdmSrvObject& operator=(const RdmSrvObject&) = delete;

  // Creates the server object for owner; 0 or the creation's status. A failed creation
  // leaves a record with count 0 that holds nothing.
  int Open(DbDescription* owner);
  // One user less; the last one drops the server object. 0 or the drop's status.
  int Release();
  // Releases the own handle, then shares other's owner and handle.
  void Share(const RdmSrvObject& other);
  // The server object's id, -1 without a handle.
  int GetId() const { return handle ? handle->id : -1; }
  // The owner; DbDescError 2011 when none.
  DbDescription* Validator() const;

 protected:
  ~RdmSrvObject() = default;
  // Release for the destructors: a failure is dropped.
  void ReleaseQuietly() noexcept;
  virtual int Create(Handle* record) = 0;
  virtual int Drop(int id) = 0;

 private:
  DbDescription* owner;
  Handle* handle;
};

// A client-side cursor: a table and a key; nothing on the server.
class RdmCursor : public RdmSrvObject {
 public:
  RdmCursor() = default;
  RdmCursor(const RdmCursor& other);
  RdmCursor& operator=(const RdmCursor& other);
  virtual ~RdmCursor() { ReleaseQuietly(); }

  int Open(DbDescription* owner, std::string table, std::string key);
  // Moves along the cursor's key (directions of DbDescription::Go) without changing the
  // table's current key: 0 when a record was reached, else 10002.
  int Go(char direction);

 protected:
  int Create(Handle*) override { return 0; }
  int Drop(int) override { return 0; }

 private:
  std::string keyName;
  std::string tableName;
};

// A server bookmark on a table.
class RdmBookmark : public RdmSrvObject {
 public:
  RdmBookmark() = default;
  RdmBookmark(const RdmBookmark& other);
  RdmBookmark& operator=(const RdmBookmark& other);
  virtual ~RdmBookmark() { ReleaseQuietly(); }

  int Open(DbDescription* owner, std::string table);
  // Places the bookmark on the table's current record (operation 0); 2034 without an id.
  int Set();
  // Returns to the bookmarked record (operation 1); 2034 without an id.
  int Get();

 protected:
  int Create(Handle* record) override;
  int Drop(int id) override;

 private:
  int Operation(char operation);

  std::string tableName;
};
