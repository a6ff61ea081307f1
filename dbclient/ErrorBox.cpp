/*
 * Joins an error's message, code and source position into one text and shows it in a modal box.
 */
#include "dbclient/ErrorBox.h"

#include <string>

#include "platform/vcl/Dialogs.h"

void ShowErrorBox(const QorExceptBase& e, size_t bufferSize) {
  std::string text = std::string(e.what()) +
                     "\n-------------------------------------------------\nKiegészítő információk:\nHibakód:\t" +
                     std::to_string(e.GetCode()) + "\n" + e.FormatPos("Modul:\t%s\nEljárás:\t%s\nSor:\t%d");
  // With bufferSize 100, a longer text keeps 99 characters; zero is excluded first because
  // bufferSize - 1 would wrap around.
  if (bufferSize > 0 && text.size() > bufferSize - 1) text.resize(bufferSize - 1);
  MessageBoxA(nullptr, text.c_str(), "Hiba történt!", MB_OK | MB_TOPMOST);
}
