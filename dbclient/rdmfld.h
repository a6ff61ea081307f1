// RdmFld: the value of one field of one table of a described database. An attached field
// reads its text from the description's record buffer before every read and writes every
// assignment into it; a detached field keeps its value in its own text. Numbers, characters
// and texts convert by the field's type letter.
#pragma once

#include "dbclient/DbDesc.h"
#include "dbclient/DbDescError.h"

#include <string>
#include <type_traits>

// The bytes of a field inside a record image, for the raw assignment.
struct RdmFldBytes {
  const void* at;
};

class RdmFld {
 public:
  RdmFld();
  // DbDescError 2003 [table, field] when the dictionary lacks the field.
  RdmFld(DbDescription* description, std::string table, std::string field, char detached = 0);
  RdmFld(const RdmFld& other);
  RdmFld& operator=(const RdmFld& other);
  ~RdmFld();

  // Reads: DbDescError 2006 for a type the read cannot give; attached fields refresh first.
  operator long() const;
  operator int() const;
  operator short() const;
  operator float() const;
  operator double() const;
  operator char() const;
  operator const char*() const;
  operator std::string() const;
  operator unsigned long() const;
  operator unsigned int() const;
  operator unsigned short() const;

  // Writes: the text goes to the buffer first (attached), then into the field's own text.
  RdmFld& operator=(long value);
  RdmFld& operator=(int value);
  RdmFld& operator=(short value);
  RdmFld& operator=(float value);
  RdmFld& operator=(double value);
  RdmFld& operator=(char value);
  RdmFld& operator=(const char* value);
  RdmFld& operator=(const std::string& value);
  // The value at a field's place in a record image, taken by the field's type letter.
  RdmFld& operator=(RdmFldBytes raw);

  void Detach() { detached = 1; }
  char IsDetached() const { return detached; }
  DbDescription* GetDescription() const { return description; }
  const char* GetTableName() const { return tableName.c_str(); }
  const char* GetFieldName() const { return fieldName.c_str(); }
  int GetFieldNo() const { return fieldNo; }
  FIELD_ENTRY_S GetFieldEntry() const { return entry; }

  // Comparison by this field's type letter ('c' texts ignore letter case); == also with a
  // text, a character or a string.
  template <class V>
  bool operator==(const V& v) const {
    return Compare(v, 0, QOR_POS("RdmFld::operator == <T>"));
  }
  bool operator<(const RdmFld& v) const { return Compare(v, -1, QOR_POS("RdmFld::operator < <T>")); }
  bool operator>(const RdmFld& v) const { return Compare(v, 1, QOR_POS("RdmFld::operator > <T>")); }

 private:
  // Refuses g, k and (numeric) longer c fields with 2006 at method.
  void Refuse(bool numeric, const char* method) const;
  // The current text: refreshed from the buffer unless detached.
  const std::string& Text() const;
  RdmFld& Put(const std::string& text);
  // The sign of this field against aux, by this field's type letter.
  int CompareAux(const QorErrPos& pos) const;
  template <class V>
  bool Compare(const V& v, int wanted, const QorErrPos& pos) const {
    if (!aux) aux = new RdmFld();
    if constexpr (std::is_same_v<V, RdmFld>) {
      *aux = v;
    } else {
      *aux = *this;
      aux->detached = 1;
      *aux = v;
    }
    return CompareAux(pos) == wanted;
  }

  mutable RdmFld* aux;
  DbDescription* description;
  std::string tableName;
  std::string fieldName;
  int fieldNo;
  FIELD_ENTRY_S entry;
  mutable std::string text;
  char detached;
};
