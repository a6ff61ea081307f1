// The "Hiba történt!" box: an error's text, then a rule, its code and its source position
// ("Modul:\t%s\nEljárás:\t%s\nSor:\t%d"), topmost, without owner, with one OK button.
#pragma once

#include <cstddef>

#include "foundation/QorExcept.h"

// bufferSize: the text is composed in a buffer of that many bytes and cut to fit it
// (bufferSize - 1 characters); 0 keeps the whole text.
void ShowErrorBox(const QorExceptBase& e, size_t bufferSize = 0);
