// The client dataset (MIDAS) as an in-memory table: field definitions,
// append/post/delete, navigation, a stable ascending or descending index on
// one or more fields, and the XML data packet written by SaveToFile.
//
// Field names are found without regard to case (accented letters included).
// String values are cut to the field's size; a string field defined without
// a size holds 20 characters. Values read as text: integers in decimal,
// numbers with "," as the decimal separator, dates "yyyy.mm.dd.", date-times
// with " hh:nn:ss" added; null as the empty text. Assigning an empty text
// (of a string field: exactly empty; of another type: blanks only) makes a value null,
// so a required field left empty refuses the post.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/vcl/Classes.h"

inline namespace ecvcl {

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};
// A file that cannot be written.
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

enum TFieldType { ftUnknown, ftString, ftFixedChar, ftInteger, ftBCD, ftFloat, ftDate, ftDateTime };
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum TDataPacketFormat { dfBinary, dfXML, dfXMLUTF8 };

class TClientDataSet;

struct TFieldDef {
  AnsiString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;  // characters of a string; decimals of a BCD
  bool Required = false;
  bool Hidden = false;  // the field is created with Visible false
  int Precision = 32;   // digits of a BCD
};

// Definitions owned by their list, found by Name without regard to case.
template <class T>
class TDefList {
 public:
  int Count() const { return static_cast<int>(defs_.size()); }
  // EListError outside 0 .. Count() - 1.
  T* Items(int index) const {
    if (index < 0 || index >= Count()) ListIndexError(index);
    return defs_[index].get();
  }
  // The first definition whose Name is AnsiSameText with name; each name's compare key is
  // built once (again only after the Name was changed).
  T* Find(const AnsiString& name) const {
    const std::string key = CompareKeyTextA(name);
    for (int i = 0; i < Count(); ++i)
      if (NameKey(i) == key) return defs_[i].get();
    return nullptr;
  }
  // CompareKeyTextA of Items(index)->Name.
  const std::string& NameKey(int index) const {
    const T* def = Items(index);
    auto& [named, nameKey] = keys_[index];
    if (named != def->Name) {
      nameKey = CompareKeyTextA(def->Name);
      named = def->Name;
    }
    return nameKey;
  }
  void Clear() {
    defs_.clear();
    keys_.clear();
  }

 protected:
  T* Append(T def) {
    keys_.emplace_back(def.Name, CompareKeyTextA(def.Name));
    defs_.push_back(std::make_unique<T>(std::move(def)));
    return defs_.back().get();
  }

 private:
  std::vector<std::unique_ptr<T>> defs_;
  mutable std::vector<std::pair<AnsiString, std::string>> keys_;  // per definition: Name, its key
};

class TFieldDefs : public TDefList<TFieldDef> {
 public:
  TFieldDef* Add(const AnsiString& name, TFieldType type, int size = 0, bool required = false);
};

enum TIndexOption : unsigned { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8 };

struct TIndexDef {
  AnsiString Name;
  AnsiString Fields;  // field names separated by ';'
  unsigned Options = 0;
};

class TIndexDefs : public TDefList<TIndexDef> {
 public:
  TIndexDef* Add(const AnsiString& name, const AnsiString& fields, unsigned options = 0) {
    return Append(TIndexDef{name, fields, options});
  }
};

// One field of the current record (the edit buffer while editing).
class TField {
 public:
  const AnsiString& FieldName() const { return def_.Name; }
  TFieldType DataType() const { return def_.DataType; }
  int Size() const { return def_.Size; }
  bool Required() const { return def_.Required; }
  int Index() const { return index_; }
  bool Visible = true;

  bool IsNull() const;
  void Clear();
  // Conversions as the header says; a text that does not fit the type throws
  // EConvertError; writing outside edit or insert state throws EDatabaseError.
  AnsiString AsString() const;
  void SetAsString(const AnsiString& value);
  int AsInteger() const;
  void SetAsInteger(int value);
  double AsFloat() const;
  void SetAsFloat(double value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value);

 private:
  friend class TClientDataSet;
  TField(TClientDataSet* dataset, const TFieldDef& def, int index) : dataset_(dataset), def_(def), index_(index) {}
  TClientDataSet* dataset_;
  TFieldDef def_;
  int index_;
};

class TClientDataSet : public TComponent {
 public:
  explicit TClientDataSet(TComponent* AOwner) : TComponent(AOwner) {}
  ~TClientDataSet() override;

  TFieldDefs& FieldDefs() { return fieldDefs_; }
  TIndexDefs& IndexDefs() { return indexDefs_; }

  // Builds the fields from the field definitions, empties the table and
  // opens it. EDatabaseError without field definitions.
  void CreateDataSet();
  // Reopens a created table with its records; EDatabaseError "Missing data
  // provider or data packet." for one never created.
  void Open();
  // Cancels an edit; the records stay for the next Open.
  void Close();
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  TDataSetState State() const { return state_; }

  // A pending edit is posted first. Append starts an empty record.
  void Append();
  void Insert() { Append(); }
  void Edit();
  // Required fields without value throw EDatabaseError "Field 'X' must have
  // a value"; the record then stays in edit.
  void Post();
  void Cancel();
  void Delete();
  void EmptyDataSet();

  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return records_.empty(); }
  int RecordCount() const { return static_cast<int>(records_.size()); }
  // 1-based position in index order; -1 without current record. Setting moves there.
  int RecNo() const;
  void SetRecNo(int recNo);

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const;
  // EDatabaseError "Field 'X' not found".
  TField* FieldByName(const AnsiString& name) const;
  TField* FindField(const AnsiString& name) const;

  // The active index by name (of IndexDefs) or by field list; setting one
  // clears the other. An unknown name throws EDatabaseError.
  const AnsiString& IndexName() const { return indexName_; }
  void SetIndexName(const AnsiString& name);
  const AnsiString& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const AnsiString& fields);

  AnsiString FileName;  // not used by the in-memory table: Close never writes
  // Writes the records as the XML data packet (dfXML: code page 1250 bytes;
  // dfXMLUTF8 the same packet in UTF-8). The file is replaced only after the
  // new one is fully written; EFCreateError when it cannot be written.
  void SaveToFile(const AnsiString& fileName, TDataPacketFormat format = dfXML) const;
  AnsiString DataPacket(TDataPacketFormat format = dfXML) const;

  TNotifyEvent AfterScroll;
  TNotifyEvent AfterPost;

 private:
  friend class TField;
  struct Value {
    bool null = true;
    AnsiString text;  // strings
    double number = 0;  // numbers, dates
  };
  using Record = std::vector<Value>;
  // What a field reads while there is no record: made as the library loads.
  static const Value kNoValue;
  void CheckActive() const;
  void CheckBrowseMode();
  void Reorder();
  void Scrolled();
  const Value& Current(int field) const;
  Value& Writable(int field);
  int Physical() const { return cursor_ >= 0 && cursor_ < static_cast<int>(order_.size()) ? order_[cursor_] : -1; }
  std::vector<std::pair<int, unsigned>> IndexKeys() const;
  // Records a and b by the index keys: negative, 0 or positive.
  int CompareRecords(int a, int b, const std::vector<std::pair<int, unsigned>>& keys) const;

  TFieldDefs fieldDefs_;
  TIndexDefs indexDefs_;
  std::vector<std::unique_ptr<TField>> fields_;
  std::unordered_map<std::string, int> fieldIndex_;  // compare key of a field's name -> its first index
  std::vector<Record> records_;  // in order of arrival
  std::vector<int> order_;       // record numbers in index order
  int cursor_ = -1;              // position in order_
  Record buffer_;
  TDataSetState state_ = dsInactive;
  bool created_ = false;
  bool eof_ = true, bof_ = true;
  AnsiString indexName_, indexFieldNames_;
};

}  // namespace ecvcl
