/*
 * Supplies the field texts that reports print. A cursor walks rows held in memory, an adapter
 * reads a client dataset, a binding holds either one, and a recursive-descent parser computes an
 * expression's value while reading it. The parser and FieldByName both ask the source through
 * FieldText, and turn its false for an unknown field into EQuickRepError. The in-memory cursor
 * keeps its end flag apart from its position, so the last record stays readable at Eof.
 */
#include "platform/report/QRData.h"

#include "base/ClassicText.h"

std::string TQRDataSource::FieldByName(const std::string& field) const {
  std::string text;
  if (!FieldText(field, text)) throw EQuickRepError("Field '" + field + "' not found");
  return text;
}

TQRMemoryData::TQRMemoryData(std::vector<std::string> fields) : fields_(std::move(fields)) {}

// Missing values stay empty and surplus ones are dropped, so a row has one entry per field, as
// FieldText's indexing needs. The cursor lands on the new record without calling AfterScroll.
void TQRMemoryData::Append(const std::vector<std::string>& values) {
  std::vector<std::string> row(fields_.size());
  for (size_t i = 0; i < row.size() && i < values.size(); ++i) row[i] = values[i];
  rows_.push_back(std::move(row));
  pos_ = static_cast<int>(rows_.size()) - 1;
  eof_ = false;
}

void TQRMemoryData::Clear() {
  rows_.clear();
  pos_ = 0;
  eof_ = true;
}

void TQRMemoryData::Scrolled() {
  if (AfterScroll) AfterScroll(this);
}

void TQRMemoryData::First() {
  pos_ = 0;
  eof_ = rows_.empty();
  Scrolled();
}

void TQRMemoryData::Next() {
  if (pos_ + 1 < static_cast<int>(rows_.size())) {
    ++pos_;
    Scrolled();
  } else {
    // The position stays: with 3 rows, Next at position 2 only sets Eof, and AfterScroll is not
    // called.
    eof_ = true;
  }
}

void TQRMemoryData::Prior() {
  eof_ = rows_.empty();
  if (pos_ > 0) {
    --pos_;
    Scrolled();
  }
}

bool TQRMemoryData::FieldText(const std::string& field, std::string& text) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (!AnsiSameText(fields_[i], field)) continue;
    // Without rows a known field still counts as found and reads as empty.
    text = rows_.empty() ? std::string() : rows_[static_cast<size_t>(pos_)][i];
    return true;
  }
  return false;
}

bool TQRClientDataSource::FieldText(const std::string& field, std::string& text) const {
  TField* f = data_->FindField(field);
  if (!f) return false;
  text.clear();
  if (data_->IsEmpty()) return true;
  const bool date = f->DataType() == ftDate || f->DataType() == ftDateTime;
  // Only a non-null date equal to 0 keeps the cleared text; a null field goes straight to
  // AsString.
  if (!date || f->IsNull() || f->AsDateTime() != 0) text = f->AsString();
  return true;
}

void TQRDataBinding::SetDataSet(TQRDataSource* data) {
  client_.reset();
  data_ = data;
}

// The binding owns the adapter, so rebinding invalidates a pointer taken earlier from DataSet().
void TQRDataBinding::SetDataSet(TClientDataSet* data) {
  client_ = data ? std::make_unique<TQRClientDataSource>(data) : nullptr;
  data_ = client_.get();
}

namespace {

class Parser {
 public:
  Parser(const std::string& text, const TQRDataSource* data) : s_(text), data_(data) {}

  std::string Run() {
    std::string value = Sum();
    Skip();
    if (p_ != s_.size()) Fail("unexpected text");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw EQuickRepError("Expression '" + s_ + "': " + what);
  }
  void Skip() {
    while (p_ < s_.size() && classic::IsSpace(s_[p_])) ++p_;
  }
  bool Take(char c) {
    Skip();
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  static bool IsNameChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return classic::IsAlnum(c) || c == '_' || u >= 0x80;
  }
  std::string Sum() {
    std::string value = Term();
    while (Take('+')) value += Term();
    return value;
  }
  std::string Term() {
    Skip();
    if (Take('\'')) {
      std::string text;
      for (;;) {
        if (p_ >= s_.size()) Fail("unterminated text");
        char c = s_[p_++];
        if (c == '\'') {
          // A doubled quote stands for one: 'it''s' gives it's.
          if (p_ < s_.size() && s_[p_] == '\'') {
            text += '\'';
            ++p_;
            continue;
          }
          return text;
        }
        text += c;
      }
    }
    size_t start = p_;
    while (p_ < s_.size() && IsNameChar(s_[p_])) ++p_;
    if (start == p_) Fail("a field, a text or a function expected");
    std::string name = s_.substr(start, p_ - start);
    if (!Take('(')) {
      std::string text;
      if (!data_ || !data_->FieldText(name, text)) Fail("field '" + name + "' not found");
      return text;
    }
    // The argument is a full Sum, so calls nest: with a = "kis", UPPER(a + '-x') gives KIS-X.
    std::string arg = Sum();
    if (!Take(')')) Fail("')' expected");
    std::string fn = AnsiUpperCase(name);
    if (fn == "UPPER") return AnsiUpperCase(arg);
    if (fn == "LOWER") return AnsiLowerCase(arg);
    if (fn == "TRIM") return Trim(arg);
    Fail("unknown function '" + name + "'");
  }

  const std::string& s_;
  const TQRDataSource* data_;
  size_t p_ = 0;
};

}  // namespace

std::string TQRExpression::Evaluate(const std::string& expression, const TQRDataSource* data) {
  return Parser(expression, data).Run();
}

