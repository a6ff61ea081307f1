/*
 * Parses an edit mask into a row of positions, each a literal or a slot for one typed character,
 * and converts between two forms of a value: the shown form, with one character per position, and
 * Text, which may leave the literals out. EditTextOf and Place build the shown form, TextOf goes
 * back, and Accepts and Validate test characters against a slot's mask character. The masked edit
 * keeps the shown form in text_ and works out Text on demand, so setting, typing and leaving the
 * field go through the parsed mask; with an empty mask it acts as a plain edit.
 */
#include "platform/vcl/Mask.h"

#include <algorithm>

#include "base/ClassicText.h"

namespace ecvcl {

namespace {

// Below 0xC0 a byte is a letter only if IsAlpha or the table says so; from there up all are except
// 0xD7 and 0xF7. The parameter is unsigned because these bytes would be negative in a signed char
// and fail the comparisons.
bool IsLetter(unsigned char c) {
  if (classic::IsAlpha(static_cast<char>(c))) return true;
  static const unsigned char extra[] = {0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F,
                                        0xA3, 0xA5, 0xAA, 0xAF, 0xB3, 0xB9, 0xBA, 0xBC, 0xBE, 0xBF};
  if (std::find(std::begin(extra), std::end(extra), c) != std::end(extra)) return true;
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool Fits(char maskChar, unsigned char c) {
  switch (maskChar) {
    case 'L':
    case 'l':
      return IsLetter(c);
    case 'A':
    case 'a':
      return IsLetter(c) || IsDigit(c);
    case 'C':
    case 'c':
      return c != 0;
    case '0':
    case '9':
      return IsDigit(c);
    case '#':
      return IsDigit(c) || c == '+' || c == '-';
    default:
      return false;
  }
}

bool Required(char maskChar) { return maskChar == 'L' || maskChar == 'A' || maskChar == 'C' || maskChar == '0'; }

char ApplyRule(char caseRule, char c) {
  if (caseRule == '>') return AnsiUpperCase(AnsiString(1, c))[0];
  if (caseRule == '<') return AnsiLowerCase(AnsiString(1, c))[0];
  return c;
}

}  // namespace

TEditMask::TEditMask(const AnsiString& mask) {
  // The fields: mask;save;blank, split at unescaped semicolons.
  std::vector<size_t> separators;
  // Skipping the character after a backslash keeps an escaped semicolon inside the mask body.
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == '\\') {
      ++i;
      continue;
    }
    if (mask[i] == ';') separators.push_back(i);
  }
  const AnsiString body = separators.empty() ? mask : mask.substr(0, separators[0]);
  // "00;0;*" has separators at 2 and 4, so mask[3] turns the literals off and mask[5] makes '*'
  // the blank. A field that is missing or cut off leaves the default.
  if (!separators.empty() && separators[0] + 1 < mask.size()) saveLiterals_ = mask[separators[0] + 1] != '0';
  if (separators.size() >= 2 && separators[1] + 1 < mask.size()) blank_ = mask[separators[1] + 1];

  char caseRule = 0;
  positions_.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    Position p;
    // A position takes the rule in force where it stands; a later '>' or '<' does not reach back
    // to it.
    p.caseRule = caseRule;
    switch (c) {
      case '!':
        reverse_ = true;
        continue;
      case '>':
      case '<':
        // The second character of the pair is consumed here, or the next pass would read it as the
        // start of a new rule.
        if (i + 1 < body.size() && body[i + 1] == (c == '>' ? '<' : '>')) {
          caseRule = 0;
          ++i;
        } else {
          caseRule = c;
        }
        continue;
      case '\\':
        // A backslash at the very end has nothing to escape and adds no position.
        if (++i >= body.size()) continue;
        p.ch = body[i];
        break;
      case 'L':
      case 'l':
      case 'A':
      case 'a':
      case 'C':
      case 'c':
      case '0':
      case '9':
      case '#':
        p.data = true;
        p.ch = c;
        break;
      case '_':
        p.ch = ' ';
        break;
      case '/':
        p.ch = '.';
        break;
      default:
        p.ch = c;
        break;
    }
    positions_.push_back(p);
  }
}

AnsiString TEditMask::EditTextOf(const AnsiString& text) const {
  AnsiString out(positions_.size(), ' ');
  std::vector<size_t> data;
  for (size_t i = 0; i < positions_.size(); ++i) {
    out[i] = positions_[i].data ? blank_ : positions_[i].ch;
    if (positions_[i].data) data.push_back(i);
  }
  auto put = [&](size_t i, char c) {
    out[i] = c == ' ' || c == blank_ ? blank_ : ApplyRule(positions_[i].caseRule, c);
  };
  if (saveLiterals_) return Place(text);
  {
    const size_t n = std::min(text.size(), data.size());
    // With '!' a short text moves right: "12" in three data positions gets offset 1 and shows as
    // "_12" instead of "12_". Characters beyond the last data position are dropped.
    const size_t offset = reverse_ && text.size() < data.size() ? data.size() - text.size() : 0;
    for (size_t k = 0; k < n; ++k) put(data[offset + k], text[k]);
  }
  return out;
}

AnsiString FormatMaskText(const AnsiString& mask, const AnsiString& value) {
  const TEditMask m(mask);
  if (m.Empty()) return value;
  return m.TextOf(m.EditTextOf(value));
}

// Input is matched by index, literals included: in the mask "00/00", "12x34" gives "12.34" and
// "12" gives "12.__". Characters are not tested against the mask here, so the result can hold some
// that Validate refuses.
AnsiString TEditMask::Place(const AnsiString& editText) const {
  AnsiString out(positions_.size(), ' ');
  for (size_t i = 0; i < positions_.size(); ++i) {
    if (!positions_[i].data) {
      out[i] = positions_[i].ch;
      continue;
    }
    const char c = i < editText.size() ? editText[i] : blank_;
    out[i] = c == ' ' || c == blank_ ? blank_ : ApplyRule(positions_[i].caseRule, c);
  }
  return out;
}

AnsiString TEditMask::TextOf(const AnsiString& editText) const {
  AnsiString out;
  for (size_t i = 0; i < positions_.size() && i < editText.size(); ++i) {
    const char c = editText[i];
    if (positions_[i].data)
      out += c == blank_ ? ' ' : c;
    else if (saveLiterals_)
      out += positions_[i].ch;
  }
  // Only the blanks at one end go. A gap between entered characters stays as a space, "1_3" giving
  // "1 3", so EditTextOf can put the rest back in place.
  if (!saveLiterals_) {
    if (reverse_) {
      out.erase(0, out.find_first_not_of(' ') == AnsiString::npos ? out.size() : out.find_first_not_of(' '));
    } else {
      const size_t last = out.find_last_not_of(' ');
      out.resize(last == AnsiString::npos ? 0 : last + 1);
    }
  }
  return out;
}

// c is changed only when the answer is true; a refused key leaves the caller's character as it
// was.
bool TEditMask::Accepts(size_t i, char& c) const {
  if (i >= positions_.size() || !positions_[i].data) return false;
  const char converted = ApplyRule(positions_[i].caseRule, c);
  if (!Fits(positions_[i].ch, static_cast<unsigned char>(converted))) return false;
  c = converted;
  return true;
}

// With the mask "09", "5_" passes because '9' is optional, while "_5" fails with pos 0. On success
// pos is left untouched.
bool TEditMask::Validate(const AnsiString& editText, int& pos) const {
  for (size_t i = 0; i < positions_.size(); ++i) {
    if (!positions_[i].data) continue;
    const char c = i < editText.size() ? editText[i] : blank_;
    const bool filled = c != blank_ && c != ' ';
    if (filled ? !Fits(positions_[i].ch, static_cast<unsigned char>(c)) : Required(positions_[i].ch)) {
      pos = static_cast<int>(i);
      return false;
    }
  }
  return true;
}

// ---- TCustomMaskEdit

void TCustomMaskEdit::SetEditMask(const AnsiString& mask) {
  // Text() decodes text_ through parsed_, so it must be read before parsed_ is replaced. The new
  // shown form is then assigned directly, without firing OnChange.
  const AnsiString text = Text();
  mask_ = mask;
  parsed_ = TEditMask(mask);
  if (IsMasked())
    text_ = parsed_.EditTextOf(text);
  else
    text_ = text;
}

AnsiString TCustomMaskEdit::Text() const { return IsMasked() ? parsed_.TextOf(text_) : text_; }

void TCustomMaskEdit::SetText(const AnsiString& text) {
  if (IsMasked())
    SetEditText(parsed_.EditTextOf(text));
  else
    TCustomEdit::SetText(text);
}

AnsiString TCustomMaskEdit::EditText() const { return text_; }

void TCustomMaskEdit::SetEditText(const AnsiString& editText) {
  if (!IsMasked()) {
    TCustomEdit::SetText(editText);
    return;
  }
  // ApplyCase can alter literals too; Place puts them back, and a position's own case rule wins
  // over CharCase.
  const AnsiString value = parsed_.Place(ApplyCase(editText));
  Modified = false;
  if (value == text_) return;
  text_ = value;
  Change();
}

bool TCustomMaskEdit::Validate(const AnsiString& value, int& pos) { return parsed_.Validate(value, pos); }

void TCustomMaskEdit::ValidateError() {
  throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
}

// Both calls are virtual, so a derived class can replace the test or the reaction. The failing
// position is not passed on.
void TCustomMaskEdit::ValidateEdit() {
  int pos = 0;
  if (IsMasked() && !Validate(EditText(), pos)) ValidateError();
}

bool TCustomMaskEdit::TypeChar(char key) {
  if (!IsMasked()) return TCustomEdit::TypeChar(key);
  if (ReadOnly) return false;
  // Typing goes on from the last filled position. In "12.__" that is 1, so the next digit skips
  // the literal at 2 and lands at 3; a '\b' would clear position 1 and leave the literal standing.
  int last = -1;
  for (size_t i = 0; i < text_.size(); ++i)
    if (parsed_.IsData(i) && text_[i] != parsed_.Blank()) last = static_cast<int>(i);
  if (key == '\b') {
    if (last < 0) return false;
    text_[last] = parsed_.Blank();
  } else {
    key = ApplyCase(AnsiString(1, key))[0];
    size_t next = static_cast<size_t>(last + 1);
    while (next < text_.size() && !parsed_.IsData(next)) ++next;
    if (next >= text_.size() || !parsed_.Accepts(next, key)) return false;
    text_[next] = key;
  }
  Modified = true;
  Change();
  return true;
}

void TCustomMaskEdit::DoExit() {
  // The exception from ValidateError leaves before the inherited DoExit runs. Text set from code
  // clears Modified and so is not tested here.
  if (Modified) ValidateEdit();
  TCustomEdit::DoExit();
}

AnsiString TCustomMaskEdit::SnapshotValue() const {
  return "\"" + EditText() + "\"" + (ReadOnly ? " read-only" : "");
}

}  // namespace ecvcl
