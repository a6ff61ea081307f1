/*
 * Moves blobs between a database's blob store and an owned memory buffer, packing and unpacking
 * them when the compressed flag is set. The alias constructor looks up the store number once;
 * reads then take the blob's number and stored length from two fields of the bound table. Reading
 * and writing both pass through RecreateBuffer, which replaces the buffer and keeps data and
 * length in step.
 */
#include "dbclient/RdmFileBlobFld.h"

#include "dbclient/DbDescError.h"
#include "dbclient/DbDescMap.h"
#include "foundation/qo_z_stub.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {
constexpr int kPackLevel = 9;
}  // namespace

RdmFileBlobFld::RdmFileBlobFld()
    : BlobNo(blobNo), Length(length), Data(data), database(nullptr), data(nullptr), store(-1), length(0), blobNo(-1),
      blobType(static_cast<char>(255)), compressed(0) {}

RdmFileBlobFld::RdmFileBlobFld(RdmTable& table, std::string alias, std::string idField, std::string lengthField,
                               char compressed)
    : BlobNo(blobNo), Length(length), Data(data), database(table.GetDesc()), data(nullptr), store(-1), length(0),
      blobNo(-1), idField(idField), lengthField(lengthField), tableName(table.GetTableName()), alias(alias),
      blobType(2), table(table), compressed(compressed) {
  store = LookupStore();
}

// The default constructor runs first so that data is null when the assignment frees the old
// buffer.
RdmFileBlobFld::RdmFileBlobFld(const RdmFileBlobFld& other) : RdmFileBlobFld() { *this = other; }

RdmFileBlobFld& RdmFileBlobFld::operator=(const RdmFileBlobFld& other) {
  // Without this test, RecreateBuffer would free the very bytes that are copied next.
  if (this == &other) return *this;
  database = other.database;
  RecreateBuffer(other.length);
  if (other.length > 0) std::memcpy(data, other.data, other.length);
  store = other.store;
  idField = other.idField;
  lengthField = other.lengthField;
  tableName = other.tableName;
  alias = other.alias;
  table = other.table;
  blobType = other.blobType;
  compressed = other.compressed;
  return *this;
}

RdmFileBlobFld::~RdmFileBlobFld() { delete[] data; }

// Finds the alias in the fileblobs table and returns its fb_id. A missing database, a missing row
// and a DbDescError all give -1, which GetBlobType turns into error 2003 when the blob is used;
// other exceptions pass through.
int RdmFileBlobFld::LookupStore() const {
  if (!database) return -1;
  try {
    DbDescMap registry;
    registry.SetHandle(reinterpret_cast<void*>(static_cast<intptr_t>(database->GetHandle())));
    registry.OpenTablespace(kSysdbName, kSysdbNumber, 0, 0);
    DbDescription sysdb = registry["sysdb"];
    RdmTable blobs(sysdb, "fileblobs");
    blobs["fb_alias"] = alias;
    if (!blobs.Find("fb_alias")) return -1;
    return static_cast<int>(static_cast<long>(blobs["fb_id"]));
  } catch (const DbDescError&) {
    return -1;
  }
}

void RdmFileBlobFld::RequireBinding(const char* method, bool reading) const {
  // Writing needs only the database; reading also needs the names of the table and its two fields.
  const bool bound = database && (!reading || (!idField.empty() && !lengthField.empty() && !tableName.empty()));
  if (!bound) throw DbDescError(2011, QorErrPos("RdmFileBlobFld", method, __LINE__), StrVector());
}

char RdmFileBlobFld::GetBlobType(char typeFlag) {
  // Objects built with an alias have type 2 and ignore the flag; for others, any nonzero flag
  // gives 1.
  if (blobType == 2) {
    if (store == -1) throw DbDescError(2003, QOR_POS("RdmFileBlobFld::GetBlobType"), StrVector(alias));
    return 2;
  }
  return typeFlag ? 1 : 0;
}

void RdmFileBlobFld::RecreateBuffer(int size) {
  delete[] data;
  // The members are reset before anything can throw, so a refused size or failed allocation leaves
  // an empty object, not a dangling pointer.
  data = nullptr;
  length = 0;
  if (size < 0) throw DbDescError(10016, QOR_POS("RdmFileBlobFld::RecreateBuffer"), StrVector());
  if (size > 0) {
    data = new (std::nothrow) char[size]();
    if (!data) throw DbDescError(10016, QOR_POS("RdmFileBlobFld::RecreateBuffer"), StrVector());
  }
  length = size;
}

// Mode 1 packs and mode 0 unpacks; without compression the mode is ignored and the bytes are
// copied as they are. *size is both input and output: it goes in as the length of bytes and comes
// back as the length of the result.
void RdmFileBlobFld::RecreateBuffer(int* size, const char* bytes, char mode) {
  if (!compressed) {
    RecreateBuffer(*size);
    if (*size > 0) std::memcpy(data, bytes, *size);
    return;
  }
  if (mode != 0 && mode != 1)
    throw DbDescError(2012, QOR_POS("RdmFileBlobFld::RecreateBuffer"), StrVector("Hibás tömörítési mód"));
  if (mode == 0 && *size == 0) {
    // Nothing stored yet: nothing to unpack.
    RecreateBuffer(0);
    return;
  }
  qo_z_stub zip;
  unsigned out = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  if (mode == 1)
    zip.compress(&out, in, static_cast<unsigned>(*size), kPackLevel);
  else
    zip.uncompress(&out, in, *size);
  // Takes over the library's output buffer, so it is freed even if RecreateBuffer throws.
  const std::unique_ptr<unsigned char[]> result(zip.buffer);
  RecreateBuffer(static_cast<int>(out));
  if (out > 0) std::memcpy(data, result.get(), out);
  *size = static_cast<int>(out);
}

void RdmFileBlobFld::ReadBlob(char typeFlag, const char* method) {
  const QorErrPos where("RdmFileBlobFld", method, __LINE__);
  // The length field holds the size as stored, which is the packed size for a compressed blob; the
  // unpacked size is known only after RecreateBuffer.
  int stored = static_cast<int>(static_cast<long>(table[lengthField]));
  const long number = table[idField];
  if (stored < 0) throw DbDescError(2004, where, StrVector() << tableName << lengthField);
  const std::unique_ptr<char[]> work(new (std::nothrow) char[stored > 0 ? stored : 1]());
  if (!work) throw DbDescError(10016, where, StrVector());
  blobNo = static_cast<int>(number);
  database->ReadFileBlob(blobNo, stored, work.get(), GetBlobType(typeFlag), store);
  RecreateBuffer(&stored, work.get(), 0);
}

bool RdmFileBlobFld::Read() {
  if (alias.empty()) throw DbDescError(2015, QOR_POS("RdmFileBlobFld::Read"), StrVector());
  return Read(static_cast<char>(0));
}

bool RdmFileBlobFld::Read(char typeFlag) {
  RequireBinding("RdmFileBlobFld::Read", true);
  // This overload refuses compressed blobs; the one returning text accepts them and gets them
  // unpacked.
  if (compressed) throw DbDescError(2012, QOR_POS("RdmFileBlobFld::Read"), StrVector());
  ReadBlob(typeFlag, "RdmFileBlobFld::Read");
  return true;
}

bool RdmFileBlobFld::Read(std::string& text, char typeFlag) {
  RequireBinding("RdmFileBlobFld::Read", true);
  ReadBlob(typeFlag, "RdmFileBlobFld::Read");
  // The text ends at the first zero byte: five bytes holding "ab", a zero and "cd" give "ab". An
  // empty blob has null data and gives an empty text.
  text.assign(data ? data : "", data ? strnlen(data, length) : 0);
  return true;
}

int RdmFileBlobFld::Write(const char* content, int& size) {
  if (alias.empty()) throw DbDescError(2015, QOR_POS("RdmFileBlobFld::Write"), StrVector());
  return Write(content, &size, 0);
}

int RdmFileBlobFld::Write(const char* content, int* size, char typeFlag) {
  RequireBinding("RdmFileBlobFld::Write", false);
  RecreateBuffer(size, content, 1);
  // *size is now the number of bytes in data, packed if compressed. The caller gets it back, and
  // it is the number a later read expects in the length field.
  database->WriteFileBlob(data, *size, &blobNo, GetBlobType(typeFlag), store);
  return blobNo;
}
