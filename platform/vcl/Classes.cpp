/*
 * Implements component ownership, string lists and an in-memory stream. Owner and child hold
 * pointers to each other, and inserting, removing and destroying components keep both sides
 * matched. String list edits work on one item vector and end in Changed, which fires OnChange; a
 * sorted list is re-sorted whenever its content is replaced or its comparison changes. The stream
 * reads and writes at a single position that each operation keeps within the data.
 */
#include "platform/vcl/Classes.h"

#include <algorithm>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace ecvcl {

AnsiString TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // __cxa_demangle returns malloc'ed memory, hence std::free as the deleter. If demangling fails,
  // the mangled name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  AnsiString name = status == 0 && demangled ? demangled.get() : mangled;
  // Keeps what follows the last "::", so "ecvcl::TStringList" gives "TStringList".
  const size_t colon = name.rfind("::");
  return colon == AnsiString::npos ? name : name.substr(colon + 2);
}

void ListIndexError(int index) { throw EListError("List index out of bounds (" + IntToStr(index) + ")"); }

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    // The child is already off the list; clearing owner_ keeps its destructor from calling
    // RemoveComponent on this owner. Testing the list afresh each round also covers children that
    // remove siblings while being destroyed.
    last->owner_ = nullptr;
    delete last;
  }
  if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) ListIndexError(index);
  return components_[index];
}

const std::string& TComponent::NameKey() const {
  // Cached until SetName resets it, so code that changes name_ must also reset nameKey_.
  if (!nameKey_) nameKey_ = CompareKeyTextA(name_);
  return *nameKey_;
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
  // Unnamed components would otherwise match an empty name.
  if (name.empty()) return nullptr;
  std::optional<std::string> key;
  for (TComponent* c : components_) {
    // The exact comparison comes first because it needs no key; the key of the searched name is
    // built at most once, at the first mismatch.
    if (c->name_ == name) return c;
    if (!key) key = CompareKeyTextA(name);
    if (c->NameKey() == *key) return c;
  }
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  // Leaves the old owner first, so that two owners never list, and later delete, the same
  // component.
  if (component->owner_) component->owner_->RemoveComponent(component);
  AppendChild(components_, component);
  component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  components_.erase(it);
  component->owner_ = nullptr;
}

// ---- TStrings

const AnsiString& TStrings::Strings(int index) const {
  CheckIndex(index);
  return items_[index].s;
}

TObject* TStrings::Objects(int index) const {
  CheckIndex(index);
  return items_[index].object;
}

void TStrings::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
}

int TStrings::Compare(const AnsiString& a, const AnsiString& b) const {
  return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

void TStrings::Put(int index, const AnsiString& s) {
  CheckIndex(index);
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  items_[index].s = s;
  Changed();
}

void TStrings::PutObject(int index, TObject* object) {
  CheckIndex(index);
  items_[index].object = object;
  Changed();
}

int TStrings::AddObject(const AnsiString& s, TObject* object) {
  int index = Count();
  if (sorted_) {
    // After every equal string, so equal strings keep their order of arrival.
    auto it = std::upper_bound(items_.begin(), items_.end(), s,
                               [this](const AnsiString& v, const Item& item) { return Compare(v, item.s) < 0; });
    index = static_cast<int>(it - items_.begin());
    // The insertion point lies after all equal strings, so a duplicate can only be just before it.
    // Adding "b" to a, b, b gives index 3 and finds the match at 2, which dupIgnore returns
    // without storing the new object. Unsorted lists skip this test and ignore Duplicates.
    if (index > 0 && Compare(items_[index - 1].s, s) == 0) {
      if (Duplicates == dupIgnore) return index - 1;
      if (Duplicates == dupError) throw EListError("String list does not allow duplicates");
    }
  }
  items_.insert(items_.begin() + index, Item{s, object});
  if (OnShift) OnShift(index, 1);
  Changed();
  return index;
}

void TStrings::InsertObject(int index, const AnsiString& s, TObject* object) {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  if (index < 0 || index > Count()) ListIndexError(index);
  items_.insert(items_.begin() + index, Item{s, object});
  if (OnShift) OnShift(index, 1);
  Changed();
}

void TStrings::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  if (OnShift) OnShift(index, -1);
  Changed();
}

void TStrings::Clear() {
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

int TStrings::IndexOf(const AnsiString& s) const {
  // Searches linearly even when sorted, which yields the first of several equal strings.
  for (int i = 0; i < Count(); ++i)
    if (Compare(items_[i].s, s) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].object == object) return i;
  return -1;
}

void TStrings::Assign(const TStrings& other) {
  if (&other == this) return;
  // Takes strings and objects only; this list keeps its own sorting, case and duplicate settings.
  items_ = other.items_;
  if (sorted_) Sort();
  Changed();
}

void TStrings::AddStrings(const TStrings& other) {
  // The copy allows a list to be added to itself. Each string passes through AddObject, so sorting
  // and duplicate rules apply and events fire per string.
  const std::vector<Item> copy = other.items_;
  for (const Item& item : copy) AddObject(item.s, item.object);
}

AnsiString TStrings::Text() const {
  AnsiString out;
  for (const Item& item : items_) out += item.s + "\r\n";
  return out;
}

void TStrings::SetText(const AnsiString& text) {
  items_.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == AnsiString::npos) end = text.size();
    items_.push_back(Item{text.substr(start, end - start), nullptr});
    // Steps over one line break, taking CR LF as a pair. "a\r\n\r\nb" gives "a", "" and "b", while
    // a break at the very end adds no empty string.
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  if (sorted_) Sort();
  Changed();
}

void TStrings::SetSorted(bool sorted) {
  if (sorted_ == sorted) return;
  sorted_ = sorted;
  // Turning sorting off leaves the current order in place and fires no event.
  if (sorted_) {
    Sort();
    Changed();
  }
}

void TStrings::SetCaseSensitive(bool value) {
  if (caseSensitive_ == value) return;
  caseSensitive_ = value;
  if (sorted_) {
    Sort();
    Changed();
  }
}

void TStrings::Sort() {
  std::stable_sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) { return Compare(a.s, b.s) < 0; });
}

void TStrings::Changed() {
  if (OnChange) OnChange(this);
}

// ---- TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Cuts the count to what is left: at position 8 of 10 bytes, asking for 5 reads 2. A negative
  // count reads 0.
  const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, Size() - position_));
  if (n > 0) std::copy_n(data_.data() + position_, n, static_cast<uint8_t*>(buffer));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Grows only when the write passes the end, otherwise overwriting in place: 5 bytes at position
  // 3 of 4 make the size 8.
  if (position_ + count > Size()) data_.resize(static_cast<size_t>(position_ + count));
  std::copy_n(static_cast<const uint8_t*>(buffer), count, data_.data() + position_);
  position_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : Size();
  // Offsets from soEnd are normally negative: -3 in 10 bytes gives 7, while +5 stops at 10. As the
  // position cannot pass the end, a write never leaves a gap.
  position_ = std::clamp<int64_t>(base + offset, 0, Size());
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  position_ = std::min(position_, Size());
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

}  // namespace ecvcl
