/*
 * An in-memory table with typed fields, one cursor, sorting by index and XML output. CreateDataSet
 * turns the field definitions into fields_ and opens the set; records_ keeps rows in the order
 * they were added, order_ lists their record numbers in index order, and cursor_ is a position in
 * order_. Edit and Append fill buffer_, TField reads and writes it through Current and Writable,
 * and Post checks it and stores it in records_. Moving the cursor posts a pending edit first.
 * Field text uses a decimal comma and dotted dates, while DataPacket writes a decimal point and
 * compact dates.
 */
#include "platform/vcl/DBClient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/ClassicText.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinFile.h"

namespace ecvcl {

namespace {

bool IsString(TFieldType t) { return t == ftString || t == ftFixedChar; }
bool IsDate(TFieldType t) { return t == ftDate || t == ftDateTime; }

AnsiString NumberText(double v, char separator) {
  AnsiString s = classic::General(v, 15);
  if (const size_t dot = s.find('.'); dot != AnsiString::npos) s[dot] = separator;
  return s;
}

double ParseNumber(const AnsiString& text) {
  AnsiString t = Trim(text);
  // Comma and point both work as decimal sign, so "1,5" gives 1.5. Anything left unread, an empty
  // text or an infinite result raises.
  std::replace(t.begin(), t.end(), ',', '.');
  size_t used = 0;
  const double v = classic::ReadDouble(t, &used);
  if (t.empty() || used != t.size() || !std::isfinite(v))
    throw EConvertError("'" + text + "' is not a valid floating point value");
  return v;
}

// "yyyy.mm.dd" with an optional closing '.', then optionally " hh:nn[:ss]".
TDateTime ParseDate(const AnsiString& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  const AnsiString t = Trim(text);
  TDateTime date = 0, time = 0;
  // %n is not counted in n; it tells where the date ends. For "2024.03.05. 14:30" used is 10, and
  // dropping the dot and blank leaves "14:30" for the time.
  const int n = std::sscanf(t.c_str(), "%4d.%2d.%2d%n", &y, &mo, &d, &used);
  bool ok = n == 3 && TryEncodeDate(y, mo, d, date);
  if (ok) {
    AnsiString rest = t.substr(static_cast<size_t>(used));
    if (!rest.empty() && rest[0] == '.') rest.erase(0, 1);
    rest = Trim(rest);
    if (!rest.empty()) {
      int used2 = 0;
      // used2 is written after the minutes and again after the seconds, and it must reach the end
      // of rest: "14:30" passes with 5 of 5, "14:30:" fails with 5 of 6.
      const int m = std::sscanf(rest.c_str(), "%2d:%2d%n:%2d%n", &h, &mi, &used2, &s, &used2);
      ok = m >= 2 && static_cast<size_t>(used2) == rest.size() && TryEncodeTime(h, mi, s, 0, time);
    }
  }
  if (!ok) throw EConvertError("'" + text + "' is not a valid date");
  return date + time;
}

AnsiString XmlEscape(const AnsiString& s) {
  AnsiString out;
  for (char c : s) {
    // Where char is signed, bytes from 128 up would be negative and fall under the test for
    // control characters.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (u < 32) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "&#%03u;", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace

// ---- definitions

TFieldDef* TFieldDefs::Add(const AnsiString& name, TFieldType type, int size, bool required) {
  TFieldDef def;
  def.Name = name;
  def.DataType = type;
  // String fields without a usable size get 20, since SetAsString cuts text to Size and 0 would
  // leave nothing.
  def.Size = IsString(type) && size <= 0 ? 20 : size;
  def.Required = required;
  return Append(std::move(def));
}

// ---- TField

bool TField::IsNull() const { return dataset_->Current(index_).null; }

void TField::Clear() { dataset_->Writable(index_) = {}; }

AnsiString TField::AsString() const {
  const auto& v = dataset_->Current(index_);
  if (v.null) return "";
  switch (def_.DataType) {
    case ftString:
    case ftFixedChar:
      return v.text;
    case ftInteger:
      return IntToStr(static_cast<int64_t>(v.number));
    case ftBCD:
    case ftFloat:
      return NumberText(v.number, ',');
    case ftDate:
      return FormatDateTime("yyyy.mm.dd.", v.number);
    case ftDateTime:
      // A date-time at midnight is a whole number and is shown without its time; ParseDate reads
      // both forms back.
      return FormatDateTime(v.number == std::trunc(v.number) ? "yyyy.mm.dd." : "yyyy.mm.dd. hh:nn:ss", v.number);
    default:
      return "";
  }
}

void TField::SetAsString(const AnsiString& value) {
  auto& v = dataset_->Writable(index_);
  if (IsString(def_.DataType)) {
    if (value.empty()) {  // an empty text is null, so a required field left empty refuses the post
      v = {};
      return;
    }
    v.null = false;
    // Longer text is cut silently: with Size 3, "ABCDE" is kept as "ABC".
    v.text = value.substr(0, static_cast<size_t>(def_.Size));
    return;
  }
  if (Trim(value).empty()) {
    v = {};
    return;
  }
  // Converted into a local first, so text that fails to parse raises and leaves the old value in
  // place.
  double number = 0;
  if (def_.DataType == ftInteger)
    number = StrToInt(value);
  else if (IsDate(def_.DataType))
    number = ParseDate(value);
  else
    number = ParseNumber(value);
  if (def_.DataType == ftDate) number = std::trunc(number);
  v.null = false;
  v.number = number;
}

int TField::AsInteger() const {
  const auto& v = dataset_->Current(index_);
  // Null reads as 0, so IsNull is needed to tell it from a stored zero. Fractions are cut toward
  // zero: 2.9 gives 2.
  if (v.null) return 0;
  if (IsString(def_.DataType)) return StrToInt(v.text);
  return static_cast<int>(v.number);
}

void TField::SetAsInteger(int value) {
  if (IsString(def_.DataType))
    SetAsString(IntToStr(value));
  else
    SetAsFloat(value);
}

double TField::AsFloat() const {
  const auto& v = dataset_->Current(index_);
  if (v.null) return 0;
  return IsString(def_.DataType) ? ParseNumber(v.text) : v.number;
}

void TField::SetAsFloat(double value) {
  if (IsString(def_.DataType)) {
    SetAsString(NumberText(value, ','));
    return;
  }
  auto& v = dataset_->Writable(index_);
  v.null = false;
  v.number = def_.DataType == ftInteger ? std::trunc(value) : def_.DataType == ftDate ? std::trunc(value) : value;
}

TDateTime TField::AsDateTime() const {
  const auto& v = dataset_->Current(index_);
  if (v.null) return 0;
  return IsString(def_.DataType) ? ParseDate(v.text) : v.number;
}

void TField::SetAsDateTime(TDateTime value) {
  // A string field receives 20 characters here, exactly the default width; a narrower field loses
  // the end of the time.
  if (IsString(def_.DataType))
    SetAsString(FormatDateTime("yyyy.mm.dd. hh:nn:ss", value));
  else
    SetAsFloat(value);
}

// ---- TClientDataSet

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::CheckActive() const {
  if (state_ == dsInactive) throw EDatabaseError(Name() + ": Cannot perform this operation on a closed dataset");
}

const TClientDataSet::Value TClientDataSet::kNoValue;

const TClientDataSet::Value& TClientDataSet::Current(int field) const {
  // During an edit the fields show the pending values. On a closed or empty dataset they see the
  // shared null value.
  if (state_ == dsEdit || state_ == dsInsert) return buffer_[field];
  const int p = Physical();
  return state_ == dsInactive || p < 0 ? kNoValue : records_[p][field];
}

TClientDataSet::Value& TClientDataSet::Writable(int field) {
  if (state_ != dsEdit && state_ != dsInsert) throw EDatabaseError(Name() + ": Dataset not in edit or insert mode");
  return buffer_[field];
}

void TClientDataSet::CreateDataSet() {
  if (fieldDefs_.Count() == 0) throw EDatabaseError(Name() + ": Missing data provider or data packet.");
  // Destroys the old TField objects, so pointers taken before this call must not be used
  // afterwards.
  fields_.clear();
  fieldIndex_.clear();
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    fields_.push_back(std::unique_ptr<TField>(new TField(this, *fieldDefs_.Items(i), i)));
    fields_.back()->Visible = !fieldDefs_.Items(i)->Hidden;
    fieldIndex_.emplace(fieldDefs_.NameKey(i), i);
  }
  records_.clear();
  created_ = true;
  // Open returns at once unless the state is inactive, so re-creating an open dataset needs this
  // reset.
  state_ = dsInactive;
  Open();
}

void TClientDataSet::Open() {
  if (state_ != dsInactive) return;
  if (!created_) throw EDatabaseError(Name() + ": Missing data provider or data packet.");
  state_ = dsBrowse;
  Reorder();
  cursor_ = -1;
  First();
}

void TClientDataSet::Close() {
  if (state_ == dsInactive) return;
  // A pending edit is dropped, not posted. records_ stays, so Open shows the same rows again.
  buffer_.clear();
  state_ = dsInactive;
}

void TClientDataSet::CheckBrowseMode() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) Post();
}

void TClientDataSet::Append() {
  CheckBrowseMode();
  // Neither order_ nor cursor_ changes until Post, so Cancel falls back to the record that was
  // current.
  buffer_.assign(fields_.size(), Value{});
  state_ = dsInsert;
}

void TClientDataSet::Edit() {
  CheckActive();
  if (state_ != dsBrowse) return;
  const int p = Physical();
  if (p < 0) {
    Append();
    return;
  }
  buffer_ = records_[p];
  state_ = dsEdit;
}

void TClientDataSet::Post() {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) return;
  // Checked before anything is stored: on failure the buffer and the edit state remain, and the
  // caller can fill in the field.
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i]->Required() && buffer_[i].null)
      throw EDatabaseError("Field '" + fields_[i]->FieldName() + "' must have a value");
  int p = Physical();
  if (state_ == dsInsert) {
    records_.push_back(buffer_);
    p = static_cast<int>(records_.size()) - 1;
  } else {
    records_[p] = buffer_;
  }
  const bool inserted = state_ == dsInsert;
  buffer_.clear();
  state_ = dsBrowse;
  // The record takes its place in the index order; the others keep theirs.
  if (!inserted) order_.erase(std::find(order_.begin(), order_.end(), p));
  const auto keys = IndexKeys();
  // Equal keys fall back to the record number, which matches the stable sort in Reorder. With keys
  // 10, 20, 20 in records 0 to 2, a new record 3 with key 15 lands at position 1 and with key 20
  // at position 3. An edited record was taken out above, because its new values could break the
  // order the binary search relies on.
  const auto at = std::lower_bound(order_.begin(), order_.end(), p, [&](int a, int b) {
    const int c = CompareRecords(a, b, keys);
    return c < 0 || (c == 0 && a < b);
  });
  cursor_ = static_cast<int>(at - order_.begin());
  order_.insert(at, p);
  eof_ = bof_ = false;
  if (AfterPost) AfterPost(this);
}

void TClientDataSet::Cancel() {
  CheckActive();
  buffer_.clear();
  if (state_ == dsEdit || state_ == dsInsert) state_ = dsBrowse;
}

void TClientDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  Cancel();
  const int p = Physical();
  if (p < 0) throw EDatabaseError(Name() + ": Cannot perform this operation on an empty dataset");
  records_.erase(records_.begin() + p);
  const int keep = cursor_;
  // Removing a row lowers the number of each later one, so order_ is rebuilt.
  Reorder();
  // The next record moves up to the same position. Deleting the last of five gives min(4, 3) = 3,
  // and deleting the only one gives -1.
  cursor_ = std::min(keep, static_cast<int>(order_.size()) - 1);
  eof_ = bof_ = order_.empty();
  Scrolled();
}

void TClientDataSet::EmptyDataSet() {
  CheckActive();
  Cancel();
  records_.clear();
  Reorder();
  cursor_ = -1;
  eof_ = bof_ = true;
}

void TClientDataSet::First() {
  CheckBrowseMode();
  cursor_ = order_.empty() ? -1 : 0;
  bof_ = true;
  // Set at once on an empty dataset, so a loop that runs until eof_ makes no pass.
  eof_ = order_.empty();
  Scrolled();
}

void TClientDataSet::Last() {
  CheckBrowseMode();
  cursor_ = static_cast<int>(order_.size()) - 1;
  eof_ = true;
  bof_ = order_.empty();
  Scrolled();
}

void TClientDataSet::Next() {
  CheckBrowseMode();
  bof_ = false;
  if (cursor_ + 1 < static_cast<int>(order_.size())) {
    ++cursor_;
    eof_ = false;
    Scrolled();
  } else {
    // The end is reached only by trying to step past it: of three records, the third Next after
    // First sets eof_ and leaves the cursor on record 3.
    eof_ = true;
  }
}

void TClientDataSet::Prior() {
  CheckBrowseMode();
  eof_ = false;
  if (cursor_ > 0) {
    --cursor_;
    bof_ = false;
    Scrolled();
  } else {
    bof_ = true;
  }
}

int TClientDataSet::RecNo() const {
  if (state_ == dsInactive || state_ == dsInsert || cursor_ < 0) return -1;
  return cursor_ + 1;
}

void TClientDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  // An out-of-range number is ignored, though a pending edit has been posted by then.
  if (recNo < 1 || recNo > static_cast<int>(order_.size())) return;
  cursor_ = recNo - 1;
  eof_ = bof_ = false;
  Scrolled();
}

void TClientDataSet::Scrolled() {
  if (AfterScroll) AfterScroll(this);
}

TField* TClientDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) ListIndexError(index);
  return fields_[index].get();
}

TField* TClientDataSet::FindField(const AnsiString& name) const {
  const auto it = fieldIndex_.find(CompareKeyTextA(name));
  return it == fieldIndex_.end() ? nullptr : fields_[it->second].get();
}

TField* TClientDataSet::FieldByName(const AnsiString& name) const {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError(Name() + ": Field '" + name + "' not found");
  return f;
}

void TClientDataSet::SetIndexName(const AnsiString& name) {
  if (!name.empty() && !indexDefs_.Find(name)) throw EDatabaseError(Name() + ": Index '" + name + "' not found");
  indexName_ = name;
  indexFieldNames_.clear();
  if (Active()) {
    // p is a record number, not a position, so it still names the same record after Reorder; First
    // has to run before the search since it resets the cursor.
    const int p = Physical();
    Reorder();
    First();
    if (p >= 0) cursor_ = static_cast<int>(std::find(order_.begin(), order_.end(), p) - order_.begin());
  }
}

void TClientDataSet::SetIndexFieldNames(const AnsiString& fields) {
  indexFieldNames_ = fields;
  indexName_.clear();
  if (Active()) {
    Reorder();
    First();
  }
}

std::vector<std::pair<int, unsigned>> TClientDataSet::IndexKeys() const {
  AnsiString list = indexFieldNames_;
  unsigned options = 0;
  if (!indexName_.empty())
    if (const TIndexDef* def = indexDefs_.Find(indexName_)) {
      list = def->Fields;
      options = def->Options;
    }
  std::vector<std::pair<int, unsigned>> keys;
  size_t start = 0;
  // For "NAME;CITY" start goes 0, 5, 10 and stops past the length of 9. Empty parts are skipped,
  // and an unknown field raises in FieldByName.
  while (start <= list.size() && !list.empty()) {
    size_t end = list.find(';', start);
    if (end == AnsiString::npos) end = list.size();
    const AnsiString name = Trim(list.substr(start, end - start));
    if (!name.empty()) keys.emplace_back(FieldByName(name)->Index(), options);
    start = end + 1;
  }
  return keys;
}

int TClientDataSet::CompareRecords(int a, int b, const std::vector<std::pair<int, unsigned>>& keys) const {
  for (const auto& [field, options] : keys) {
    const Value& x = records_[a][field];
    const Value& y = records_[b][field];
    int c = 0;
    // Null sorts before any value, and two nulls are equal. ixDescending flips the result, which
    // puts nulls last.
    if (x.null || y.null)
      c = x.null == y.null ? 0 : x.null ? -1 : 1;
    else if (IsString(fields_[field]->DataType()))
      c = options & ixCaseInsensitive ? AnsiCompareText(x.text, y.text) : AnsiCompareStr(x.text, y.text);
    else
      c = x.number < y.number ? -1 : x.number > y.number ? 1 : 0;
    if (c != 0) return options & ixDescending ? -c : c;
  }
  return 0;
}

// Records of equal keys stay in the order they were added.
void TClientDataSet::Reorder() {
  order_.resize(records_.size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
  const auto keys = IndexKeys();
  if (keys.empty()) return;
  std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return CompareRecords(a, b, keys) < 0; });
}

AnsiString TClientDataSet::DataPacket(TDataPacketFormat format) const {
  if (!created_) throw EDatabaseError(Name() + ": Missing data provider or data packet.");
  AnsiString out = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  for (const auto& f : fields_) {
    out += "<FIELD attrname=\"" + XmlEscape(f->FieldName()) + "\" fieldtype=\"";
    switch (f->DataType()) {
      case ftString:
        out += "string\" WIDTH=\"" + IntToStr(f->Size()) + "\"";
        break;
      case ftFixedChar:
        out += "string\" SUBTYPE=\"FixedChar\" WIDTH=\"" + IntToStr(f->Size()) + "\"";
        break;
      case ftInteger:
        out += "i4\"";
        break;
      case ftBCD:
        out += "fixed\" DECIMALS=\"" + IntToStr(f->Size()) + "\" WIDTH=\"" + IntToStr(f->def_.Precision) + "\"";
        break;
      case ftFloat:
        out += "r8\"";
        break;
      case ftDate:
        out += "date\"";
        break;
      case ftDateTime:
        out += "dateTime\"";
        break;
      default:
        out += "string\"";
        break;
    }
    if (f->Required()) out += " required=\"true\"";
    out += "/>";
  }
  out += "</FIELDS><PARAMS";
  if (!records_.empty()) {
    out += " CHANGE_LOG=\"";
    // Three numbers for each record: two records give "1 0 4 2 0 4".
    for (size_t i = 0; i < records_.size(); ++i) out += (i ? " " : "") + IntToStr(static_cast<int64_t>(i) + 1) + " 0 4";
    out += "\"";
  }
  out += "/></METADATA><ROWDATA>";
  // Rows go out in stored order, not index order, and a pending edit is not included.
  for (const Record& r : records_) {
    out += "<ROW RowState=\"4\"";
    for (size_t i = 0; i < fields_.size(); ++i) {
      const Value& v = r[i];
      // A null field gets no attribute at all, which sets it apart from a stored zero.
      if (v.null) continue;
      AnsiString text;
      switch (fields_[i]->DataType()) {
        case ftInteger:
          text = IntToStr(static_cast<int64_t>(v.number));
          break;
        case ftBCD:
        case ftFloat:
          text = NumberText(v.number, '.');
          break;
        case ftDate:
          text = FormatDateTime("yyyymmdd", v.number);
          break;
        case ftDateTime:
          text = FormatDateTime("yyyymmdd\"T\"hh:nn:sszzz", v.number);
          break;
        default:
          text = v.text;
          break;
      }
      out += " " + XmlEscape(fields_[i]->FieldName()) + "=\"" + XmlEscape(text) + "\"";
    }
    out += "/>";
  }
  out += "</ROWDATA></DATAPACKET>";
  // The text is assembled in code page 1250 and converted once at the end, after the escaping,
  // which touches only ASCII characters.
  return format == dfXMLUTF8 ? Cp1250ToUtf8(out) : out;
}

void TClientDataSet::SaveToFile(const AnsiString& fileName, TDataPacketFormat format) const {
  if (format == dfBinary) throw EDatabaseError(Name() + ": only the XML data packet is supported");
  // Built in full before the file is touched, so a failure here leaves an existing file as it was.
  // The length is passed as a 32-bit DWORD, hence the size limit below.
  const AnsiString packet = DataPacket(format);
  // Written into a file of its own, created new (never through an entry standing there), then
  // renamed into place.
  if (packet.size() > 0xFFFFFFFFu ||
      !WinWriteWholeFile(fileName.c_str(), packet.data(), static_cast<DWORD>(packet.size())))
    throw EFCreateError("Cannot create file \"" + fileName + "\"");
}

}  // namespace ecvcl
