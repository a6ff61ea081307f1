/*
 * Gives typed access to one field of a table's record, with text as the common form. A field found
 * by table and name keeps a copy of its field entry; reads convert its text to the wanted C++
 * type, and writes turn the value into text for Put. While attached, the text is fetched from and
 * stored in the description's record; a detached field works on its own text alone. Comparisons go
 * by the entry's type and take their right-hand operand from aux.
 */
#include "dbclient/rdmfld.h"

#include "foundation/QorUtils.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The runtime's stricmp: letters compared as lower case, bytes unsigned.
int CompareNoCase(const char* a, const char* b) {
  // The difference of the first unequal pair decides, so an underscore (95) sorts before the
  // letters (97 to 122); equal texts reach their zero bytes together and give 0.
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(*a);
    int cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    if (ca != cb || ca == 0) return ca - cb;
  }
}

template <class T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

RdmFld::RdmFld() : aux(nullptr), description(nullptr), fieldNo(-1), entry{}, detached(1) {}

RdmFld::RdmFld(DbDescription* description, std::string table, std::string field, char detached)
    : aux(nullptr), description(description), tableName(std::move(table)), fieldName(std::move(field)), fieldNo(-1),
      entry{}, detached(detached) {
  // A null description takes the same way out as an unknown field: number -1, then 2003.
  fieldNo = description ? description->GetFldNo(tableName, fieldName) : -1;
  if (fieldNo == -1) throw DbDescError(2003, QOR_POS("RdmFld::RdmFld"), StrVector() << tableName << fieldName);
  entry = description->GetFldEntry(fieldNo);
}

// aux has to be null before the assignment, which deletes the old one.
RdmFld::RdmFld(const RdmFld& other) : aux(nullptr) { *this = other; }

// Takes over the other field's binding and not merely its value: afterwards this object reads and
// writes the other's field. To copy a value between fields, convert the source to a string first.
// aux belongs to one object and is not copied.
RdmFld& RdmFld::operator=(const RdmFld& other) {
  if (this == &other) return *this;
  delete aux;
  aux = nullptr;
  description = other.description;
  tableName = other.tableName;
  fieldName = other.fieldName;
  fieldNo = other.fieldNo;
  entry = other.entry;
  detached = other.detached;
  text = other.text;
  return *this;
}

RdmFld::~RdmFld() { delete aux; }

// ---- reads

void RdmFld::Refuse(bool numeric, const char* method) const {
  // Types g and k are refused for all reads that come here, a c field longer than one character
  // only when a number is wanted.
  const char type = entry.type;
  if (type == 'g' || type == 'k' || (numeric && type == 'c' && entry.length > 1))
    throw DbDescError(2006, QorErrPos("RdmFld", method, __LINE__), StrVector() << tableName << fieldName);
}

const std::string& RdmFld::Text() const {
  // An attached field fetches its text anew at each read, so a pointer returned earlier may no
  // longer be valid.
  if (!detached && description) text = description->GetFieldValue(fieldNo);
  return text;
}

RdmFld::operator long() const {
  Refuse(true, "RdmFld::operator long");
  const std::string& t = Text();
  // A one-character c field yields its character code, so the letter A reads as 65.
  if (entry.type == 'c') return t.empty() ? 0 : static_cast<signed char>(t[0]);
  return std::atol(t.c_str());
}

RdmFld::operator int() const {
  Refuse(true, "RdmFld::operator int");
  return static_cast<int>(static_cast<long>(*this));
}

RdmFld::operator short() const {
  Refuse(true, "RdmFld::operator short");
  return static_cast<short>(static_cast<long>(*this));
}

RdmFld::operator double() const {
  Refuse(true, "RdmFld::operator double");
  const std::string& t = Text();
  if (entry.type == 'c') return t.empty() ? 0 : static_cast<signed char>(t[0]);
  return qorutils::ToDouble(t, &qorutils::DefaultLocale(), true);
}

RdmFld::operator float() const {
  Refuse(true, "RdmFld::operator float");
  return static_cast<float>(static_cast<double>(*this));
}

RdmFld::operator char() const {
  Refuse(false, "RdmFld::operator char");
  const std::string& t = Text();
  return t.empty() ? 0 : t[0];
}

RdmFld::operator const char*() const {
  Refuse(false, "RdmFld::operator const char *");
  return Text().c_str();
}

RdmFld::operator std::string() const {
  Refuse(false, "RdmFld::operator string");
  return Text();
}

// The unsigned reads go through the signed ones and keep the bits: the text -1 read as unsigned
// short gives 65535.
RdmFld::operator unsigned long() const { return static_cast<unsigned long>(static_cast<long>(*this)); }
RdmFld::operator unsigned int() const { return static_cast<unsigned int>(static_cast<int>(*this)); }
RdmFld::operator unsigned short() const { return static_cast<unsigned short>(static_cast<short>(*this)); }

// ---- writes

RdmFld& RdmFld::Put(const std::string& value) {
  // The writes below end here. A detached field changes only its own text, which lets callers hold
  // values without touching the record.
  if (!detached && description) description->SetFieldValue(value, fieldNo, entry);
  text = value;
  return *this;
}

RdmFld& RdmFld::operator=(long value) { return Put(std::to_string(value)); }
RdmFld& RdmFld::operator=(int value) { return Put(std::to_string(value)); }
RdmFld& RdmFld::operator=(short value) { return Put(std::to_string(value)); }
RdmFld& RdmFld::operator=(float value) { return *this = static_cast<double>(value); }
RdmFld& RdmFld::operator=(double value) { return Put(qorutils::ToString(value, -1)); }
RdmFld& RdmFld::operator=(char value) { return Put(value == 0 ? std::string() : std::string(1, value)); }
RdmFld& RdmFld::operator=(const char* value) { return Put(value ? value : ""); }
RdmFld& RdmFld::operator=(const std::string& value) { return Put(value); }

RdmFld& RdmFld::operator=(RdmFldBytes raw) {
  const auto refuse = [this] {
    return DbDescError(2006, QOR_POS("RdmFld::operator ="), StrVector() << tableName << fieldName);
  };
  // The type code fixes how many bytes are read at raw.at. Unsigned s values pass through as
  // signed text: 65535 becomes -1, and the unsigned short cast in CompareAux restores it.
  switch (entry.type) {
    case 'f': return *this = RdmValueAt<float>(raw.at);
    case 'F': return *this = RdmValueAt<double>(raw.at);
    case 's': return *this = RdmValueAt<short>(raw.at);
    case 'i': return *this = RdmValueAt<int32_t>(raw.at);
    case 'l':
    case 'd':
      if (entry.type == 'd' || IsUnsignedFld(entry)) return *this = static_cast<long>(RdmValueAt<uint32_t>(raw.at));
      return *this = static_cast<long>(RdmValueAt<int32_t>(raw.at));
    case 'c': {
      if (IsUnsignedFld(entry)) throw refuse();
      const char* s = static_cast<const char*>(raw.at);
      if (entry.length <= 1) return *this = s[0];
      // A text that fills the field has no zero byte, so the length bounds the scan.
      return *this = std::string(s, strnlen(s, entry.length));
    }
    default: throw refuse();
  }
}

// ---- comparisons

int RdmFld::CompareAux(const QorErrPos& pos) const {
  const bool isUnsigned = IsUnsignedFld(entry);
  switch (entry.type) {
    case 'F': return Sign(static_cast<double>(*this), static_cast<double>(*aux));
    case 'f': return Sign(static_cast<float>(*this), static_cast<float>(*aux));
    case 'c':
      if (entry.length == 1)
        return Sign(static_cast<signed char>(static_cast<char>(*this)), static_cast<signed char>(static_cast<char>(*aux)));
      {
        const std::string a = operator std::string();
        return Sign(CompareNoCase(a.c_str(), static_cast<const char*>(*aux)), 0);
      }
    case 'i':
    case 'l':
      if (isUnsigned) return Sign(static_cast<uint32_t>(static_cast<long>(*this)), static_cast<uint32_t>(static_cast<long>(*aux)));
      return Sign(static_cast<long>(*this), static_cast<long>(*aux));
    case 's':
      if (isUnsigned) return Sign(static_cast<unsigned short>(*this), static_cast<unsigned short>(*aux));
      return Sign(static_cast<short>(*this), static_cast<short>(*aux));
    default: throw DbDescError(2006, pos, StrVector() << tableName << fieldName);
  }
}
