// Message boxes and common dialogs. Every one of them goes to the user
// driver (Driver.h): a person never answers them directly.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/win/WinBase.h"

inline namespace ecvcl {

// Message box button sets, icons and default buttons (the Windows values).
enum : UINT {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONHAND = 0x10,
  MB_ICONERROR = 0x10,
  MB_ICONSTOP = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONWARNING = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON1 = 0x0,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,
  MB_APPLMODAL = 0x0,
  MB_SYSTEMMODAL = 0x1000,
  MB_TASKMODAL = 0x2000,
  MB_SETFOREGROUND = 0x10000,
  MB_TOPMOST = 0x40000,
};

// Message box results.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Shows the box through the user driver (a wait for the person: the wait
// hooks run first) and returns the pressed button. Null texts are shown as
// empty texts.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// The buttons of a box type, left to right (MB_OK: {IDOK} ...).
std::vector<int> MessageBoxButtons(UINT type);
// The button that Enter presses: the MB_DEFBUTTONn of the set (the first
// when the set has fewer buttons).
int MessageBoxDefault(UINT type);
// A plain box with the text under the application's title and an OK button.
void ShowMessage(const AnsiString& text);

class TCommonDialog : public TComponent {
 public:
  using TComponent::TComponent;
  // Asks the user driver; true when the user confirmed.
  virtual bool Execute();
  AnsiString Title;
};

enum TPrintRange { prAllPages, prSelection, prPageNums };
enum TPrintDialogOption : unsigned {
  poPrintToFile = 1,
  poPageNums = 2,
  poSelection = 4,
  poWarning = 8,
  poHelp = 16,
  poDisablePrintToFile = 32,
};

// The printer dialog. The driver may change every setting before it confirms.
class TPrintDialog : public TCommonDialog {
 public:
  using TCommonDialog::TCommonDialog;
  unsigned Options = 0;  // TPrintDialogOption bits
  int Copies = 1;
  bool Collate = false;
  bool PrintToFile = false;
  TPrintRange PrintRange = prAllPages;
  int FromPage = 0, ToPage = 0, MinPage = 0, MaxPage = 0;
  AnsiString PrinterName;
};

class TPrinterSetupDialog : public TCommonDialog {
 public:
  using TCommonDialog::TCommonDialog;
  AnsiString PrinterName;
};

// The folder selection dialog: true and the chosen folder in directory when
// the user confirmed; directory unchanged otherwise.
bool SelectDirectory(const AnsiString& caption, const AnsiString& root, AnsiString& directory);

}  // namespace ecvcl
