/*
 * Passes message boxes and dialogs on to the user driver and decodes the flags of a box into its
 * buttons. Requests go through WaitForUser, so the wait hooks run before the driver is asked.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"

namespace ecvcl {

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  return WaitForUser().MessageBox(caption ? caption : "", text ? text : "", type);
}

std::vector<int> MessageBoxButtons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

int MessageBoxDefault(UINT type) {
  const std::vector<int> buttons = MessageBoxButtons(type);
  // MB_YESNO with MB_DEFBUTTON2 gives 0x104 & 0xF00 = 0x100, shifted to 1: IDNO. With
  // MB_DEFBUTTON3 it gives 2, past the two buttons, so the first, IDYES, is taken.
  const size_t which = (type & MB_DEFMASK) >> 8;
  return buttons[which < buttons.size() ? which : 0];
}

bool TCommonDialog::Execute() { return WaitForUser().ExecuteDialog(*this); }

bool SelectDirectory(const AnsiString& caption, const AnsiString& root, AnsiString& directory) {
  return WaitForUser().SelectDirectory(caption, root, directory);
}

void ShowMessage(const AnsiString& text) { Application->MessageBox(text, Application->Title, MB_OK); }

}  // namespace ecvcl
