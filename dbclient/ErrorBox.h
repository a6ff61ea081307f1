// The "Hiba történt!" box: an error's text, then a rule, its code and its source position
// ("Modul:\t%s\nEljárás:\t%s\nSor:\t%d"), topmost, without owner, with one OK button.
#pragma once

#include "foundation/QorExcept.h"

void ShowErrorBox(const QorExceptBase& e);
