// The masked edit with the Delphi edit-mask rules.
//
// An edit mask is "mask;save;blank": the mask characters, then '0' when the
// literals are not part of Text (anything else, or no field: they are), then
// the character shown for an unfilled position (default '_').
//   L / l   letter, required / optional      A / a  letter or digit
//   C / c   any character                    0 / 9  digit
//   #       digit, '+' or '-', optional
//   >  upper case from here   <  lower case   <>  no case change
//   !  unfilled positions lead instead of trail (Text drops leading blanks)
//   \x the literal x   _ a blank   : time separator   / date separator (".")
// Any other character is a literal.
//
// EditText is what the edit shows: literals in place, blank characters in
// unfilled positions. Text holds the unfilled positions as blanks: with the
// literals and at full length when the mask saves them, otherwise only the
// entered positions with trailing (with '!' leading) blanks removed.
#pragma once

#include "platform/vcl/StdCtrls.h"

inline namespace ecvcl {

// The masked edit's validation error.
class EDBEditError : public Exception {
 public:
  using Exception::Exception;
};

// One parsed edit mask.
class TEditMask {
 public:
  TEditMask() = default;
  explicit TEditMask(const AnsiString& mask);
  bool Empty() const { return positions_.empty(); }
  bool SaveLiterals() const { return saveLiterals_; }
  char Blank() const { return blank_; }

  // The shown form of a text: with literals when SaveLiterals, else only the
  // entered characters (a blank is an unfilled position).
  AnsiString EditTextOf(const AnsiString& text) const;
  AnsiString TextOf(const AnsiString& editText) const;
  // An edit text put position by position into the mask: literals in their
  // places whatever the input holds there, blanks (' ' or the blank
  // character) as unfilled positions.
  AnsiString Place(const AnsiString& editText) const;
  // Whether c may stand at position i (a data position); c is case-converted
  // by the position's case rule first.
  bool Accepts(size_t i, char& c) const;
  // Every required position filled and every filled position valid; else
  // false and pos the first wrong position.
  bool Validate(const AnsiString& editText, int& pos) const;
  size_t Length() const { return positions_.size(); }
  bool IsData(size_t i) const { return positions_[i].data; }

 private:
  struct Position {
    bool data = false;
    char ch = ' ';  // the literal, or the mask character
    char caseRule = 0;  // '>', '<' or 0
  };
  std::vector<Position> positions_;
  bool saveLiterals_ = true;
  bool reverse_ = false;
  char blank_ = '_';
};

// A value laid into an edit mask as the masked edit would hold it (Text); the value itself
// when the mask is empty.
AnsiString FormatMaskText(const AnsiString& mask, const AnsiString& value);

class TCustomMaskEdit : public TCustomEdit {
 public:
  using TCustomEdit::TCustomEdit;

  const AnsiString& EditMask() const { return mask_; }
  // Keeps the text, shown in the new mask.
  void SetEditMask(const AnsiString& mask);
  bool IsMasked() const { return !parsed_.Empty(); }

  // As the mask says (see above); without a mask the plain edit text.
  AnsiString Text() const override;
  // Places the text by the mask rules; a change of EditText fires OnChange.
  void SetText(const AnsiString& text) override;
  AnsiString EditText() const;
  void SetEditText(const AnsiString& editText);

  // The check run when the user leaves a modified field: the mask's own
  // check (TEditMask::Validate).
  virtual bool Validate(const AnsiString& value, int& pos);
  // A failed check: throws EDBEditError "Invalid input value.  Use escape key
  // to abandon changes".
  virtual void ValidateError();
  // Validate on EditText, ValidateError when it fails.
  void ValidateEdit();

  // Fills the next unfilled position after the last filled one; a character
  // the position does not accept is refused. '\b' clears the last filled one.
  bool TypeChar(char key) override;
  // A modified field is validated before OnExit; a failure keeps the focus.
  void DoExit() override;
  AnsiString SnapshotValue() const override;

 private:
  AnsiString mask_;
  TEditMask parsed_;
};

class TMaskEdit : public TCustomMaskEdit {
 public:
  using TCustomMaskEdit::TCustomMaskEdit;
};

}  // namespace ecvcl
