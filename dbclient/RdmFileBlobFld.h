// RdmFileBlobFld: a file or long text kept as a file blob of the server, referred to by two
// fields of a table's record (the blob number and the stored length). Reads bring the current
// record's blob into memory (unpacked when the field is compressed); writes store a new blob
// (packed first) and return its number. The blob store comes from SYSDB's "fileblobs" table
// by alias (store -1 when the alias has no row).
#pragma once

#include "dbclient/RdmTable.h"

#include <string>

class RdmFileBlobFld {
 public:
  RdmFileBlobFld();
  RdmFileBlobFld(RdmTable& table, std::string alias, std::string idField, std::string lengthField, char compressed);
  RdmFileBlobFld(const RdmFileBlobFld& other);
  // Copies everything but the blob number.
  RdmFileBlobFld& operator=(const RdmFileBlobFld& other);
  ~RdmFileBlobFld();

  // Read access to the working state: the blob last read or written, its bytes and length.
  int& BlobNo;
  int& Length;
  char*& Data;

  // DbDescError 2015 for an empty alias; then Read (0).
  bool Read();
  // The blob as stored; refused (2012) for a compressed field.
  bool Read(char typeFlag);
  // The content up to its first zero byte, unpacked when compressed.
  bool Read(std::string& text, char typeFlag);
  // DbDescError 2015 for an empty alias; then Write (content, &length, 0).
  int Write(const char* content, int& length);
  // Stores the content (packed when compressed); *length becomes the stored length. Returns
  // the new blob number.
  int Write(const char* content, int* length, char typeFlag);
  // 2 for a store found by alias (2003 [alias] when none was found); else 1 or 0 by typeFlag.
  char GetBlobType(char typeFlag);
  // size zero-filled bytes (none for 0).
  void RecreateBuffer(int size);
  // Takes *length bytes: as they are (not compressed), packed (mode 1) or unpacked (mode 0);
  // *length becomes the result's length.
  void RecreateBuffer(int* length, const char* bytes, char mode);

 private:
  // The blob of the current record into data (unpacked when compressed).
  void ReadBlob(char typeFlag, const char* method);
  // DbDescError 2011 without a database or, for a read, without the field and table names.
  void RequireBinding(const char* method, bool reading) const;
  // The store number of the alias in SYSDB's "fileblobs", -1 when none.
  int LookupStore() const;

  DbDescription* database;
  char* data;
  int store;
  int length;
  int blobNo;
  std::string idField;
  std::string lengthField;
  std::string tableName;
  std::string alias;
  char blobType;
  RdmTable table;
  char compressed;
};
