// The VCL's object and component model, string lists and memory streams.
//
// Properties are getter/setter pairs (Name() / SetName()); events and plain
// settings are public members (OnClick, Tag). Owned components are destroyed
// with their owner, the last created first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"

inline namespace ecvcl {

class TObject {
 public:
  virtual ~TObject() = default;
  // The class name without namespace ("TEdit", "TfrmGepjarmuKereses").
  AnsiString ClassName() const;
};

class TPersistent : public TObject {};

// Throws EListError "List index out of bounds (index)".
[[noreturn]] void ListIndexError(int index);

// Appends a child to its owner's or parent's list: the first makes room for several, so the
// list does not grow a step at a time.
template <class T>
void AppendChild(std::vector<T*>& list, T* child) {
  if (list.capacity() == 0) list.reserve(16);
  list.push_back(child);
}

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& name) {
    name_ = name;
    nameKey_.reset();
  }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  // Throws EListError outside 0 .. ComponentCount() - 1.
  TComponent* Components(int index) const;
  // The first owned component of that name (AnsiSameText), or null.
  TComponent* FindComponent(const AnsiString& name) const;
  // Moves ownership; the component leaves its old owner.
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  int Tag = 0;

 protected:
  // Lets go of every owned component without freeing it or telling it.
  void ForgetComponents() { components_.clear(); }

 private:
  TComponent* owner_ = nullptr;
  // CompareKeyTextA of name_, built when a search of the owner's components first needs it.
  const std::string& NameKey() const;

  AnsiString name_;
  mutable std::optional<std::string> nameKey_;
  std::vector<TComponent*> components_;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A list of strings, each with an object pointer. A sorted list keeps its
// order by AnsiCompareText (AnsiCompareStr when CaseSensitive) and sorts
// stably, each string keeping its object.
class TStrings : public TPersistent {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Throw EListError "List index out of bounds (i)" outside 0 .. Count() - 1.
  const AnsiString& Strings(int index) const;
  const AnsiString& operator[](int index) const { return Strings(index); }
  TObject* Objects(int index) const;
  // Replacing a string of a sorted list throws EListError.
  void Put(int index, const AnsiString& s);
  void PutObject(int index, TObject* object);

  // Adds at the end, or at the sorted place: returns the index. A duplicate
  // in a sorted list is ignored (dupIgnore: the existing index), added
  // (dupAccept) or refused (dupError: EListError).
  int Add(const AnsiString& s) { return AddObject(s, nullptr); }
  int AddObject(const AnsiString& s, TObject* object);
  // Throws EListError on a sorted list or outside 0 .. Count().
  void Insert(int index, const AnsiString& s) { InsertObject(index, s, nullptr); }
  void InsertObject(int index, const AnsiString& s, TObject* object);
  void Delete(int index);
  void Clear();
  // Index of the first equal string (AnsiCompareText, or AnsiCompareStr when
  // CaseSensitive), or -1.
  int IndexOf(const AnsiString& s) const;
  int IndexOfObject(const TObject* object) const;
  void Assign(const TStrings& other);
  void AddStrings(const TStrings& other);

  // The lines joined with CR LF (each line ended); setting splits at CR LF, LF or CR.
  AnsiString Text() const;
  void SetText(const AnsiString& text);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value);
  TDuplicates Duplicates = dupIgnore;

  // Fires after every change of the content.
  TNotifyEvent OnChange;
  // Fires before OnChange when one string was inserted (delta 1) or deleted (delta -1) at
  // index, so a position kept into the list (a combo's ItemIndex) can follow its string.
  std::function<void(int index, int delta)> OnShift;

 protected:
  virtual void Changed();

 private:
  struct Item {
    AnsiString s;
    TObject* object;
  };
  int Compare(const AnsiString& a, const AnsiString& b) const;
  void CheckIndex(int index) const;
  void Sort();
  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
};

class TStringList : public TStrings {};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
 public:
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  virtual int64_t Size() = 0;
};

// Bytes in memory; the position stays within 0 .. Size().
class TMemoryStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  // New bytes are zero; the position is moved back when it lies past the end.
  void SetSize(int64_t size);
  void Clear();
  uint8_t* Memory() { return data_.empty() ? nullptr : data_.data(); }

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

}  // namespace ecvcl
