// The user locale's text services for code page 1250: string comparison in Hungarian
// order and the Windows upper- and lower-casing of the code page.
#pragma once

#include "platform/win/WinBase.h"

#include <locale>
#include <string>

inline namespace ecwin {

using LCID = DWORD;

enum : LCID {
  LOCALE_USER_DEFAULT = 0x0400,
  LOCALE_SYSTEM_DEFAULT = 0x0800,
  LOCALE_HUNGARIAN = 0x040E,
};

enum : DWORD {
  NORM_IGNORECASE = 0x00000001,
  NORM_IGNORENONSPACE = 0x00000002,
  NORM_IGNORESYMBOLS = 0x00000004,
  SORT_STRINGSORT = 0x00001000,
  NORM_IGNOREKANATYPE = 0x00010000,
  NORM_IGNOREWIDTH = 0x00020000,
};

enum : int { CSTR_LESS_THAN = 1, CSTR_EQUAL = 2, CSTR_GREATER_THAN = 3 };

enum : DWORD { ERROR_INVALID_FLAGS = 1004 };

// Compares two CP1250 texts in Hungarian order (every locale id is the station's Hungarian
// user locale): the letters first (a=á < b < c < cs < d < dz < dzs < e=é ... o=ó < ö=ő ...
// s < sz ... u=ú < ü=ű ... z < zs, doubled digraphs such as "ssz" as two), then accents
// (a < á), then case (lower before upper); symbols sort before digits, digits before
// letters. The hyphen and the apostrophe count only when all else is equal, unless
// SORT_STRINGSORT makes them ordinary symbols. NORM_IGNORECASE, NORM_IGNORENONSPACE and
// NORM_IGNORESYMBOLS drop the case, the accents and the symbols; the kana and width flags
// change nothing in this code page. A count of -1 means up to the NUL.
// Returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN; 0 with ERROR_INVALID_PARAMETER
// for a null text or a count below -1, with ERROR_INVALID_FLAGS for an unknown flag.
int CompareStringA(LCID locale, DWORD flags, LPCSTR text1, int count1, LPCSTR text2, int count2);

// The binary sort key of CompareStringA: comparing two keys byte by byte gives its order.
std::string CompareKeyA(DWORD flags, const std::string& text);
// The key of AnsiCompareText (NORM_IGNORECASE): two texts are AnsiSameText exactly when their
// keys are equal. For indexes by name.
std::string CompareKeyTextA(const std::string& text);

// CompareStringA of the user locale: below 0, 0 or above 0. AnsiCompareText ignores case.
int AnsiCompareStr(const std::string& s1, const std::string& s2);
int AnsiCompareText(const std::string& s1, const std::string& s2);

// Upper- or lower-cases length characters in place, accented letters of the code page
// included (ß and ˙ have no upper case). Returns the count processed.
DWORD CharUpperBuffA(LPSTR text, DWORD length);
DWORD CharLowerBuffA(LPSTR text, DWORD length);
// One character's case mapping.
char CharToUpper1250(char c);
char CharToLower1250(char c);

// A standard locale with the user locale's collation (CompareStringA) and the code page's
// classification and case mapping; for code that compares through std::locale.
const std::locale& UserLocale();

}  // namespace ecwin
