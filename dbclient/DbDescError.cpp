/*
 * Turns numeric status codes of the database server and client into texts and a throwable
 * exception. Two tables are indexed by code minus a base, and a third lists the server codes that
 * are failures. While an exception is built, ServerFileProblemFor uses IsErrorCode to decide
 * whether to ask the server for more detail. GetText later picks the wording on demand, and what
 * adds the stored detail.
 */
#include "dbclient/DbDescError.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "dbclient/FunctionLoader.h"
#include "dbclient/dbHandler.h"
#include "platform/win/WinError.h"

// Position stands for the code: 10020 is found at index 20, so a text inserted or removed in the
// middle shifts the texts of the codes after it.
const char* const DbServerErrorTexts[71] = {
    "Lockolási hiba!",  // 10000
    "Tranzakció nyitás sikertelen!",  // 10001
    "Sikertelen keresés!",  // 10002
    "Nemlétező adatbázisnév!",  // 10003
    "Adatbázis zárva!",  // 10004
    "Az egyedi azonosító már létezik!",  // 10005
    "Fájl írási hiba!",  // 10006
    "Task nem hozható létre!",  // 10007
    "Túl sok felhasználó!",  // 10008
    "Sikertelen mentés!",  // 10009
    "Listahiba!",  // 10010
    "Fájl olvasási hiba!",  // 10011
    "Hibás tábla-azonosító!",  // 10012
    "Hibás kulcs-azonosító!",  // 10013
    "Nemlétező felhasználó!",  // 10014
    "Hibás kapcsolat!",  // 10015
    "Nincs elég memória!",  // 10016
    "Hibás adatbázis-azonosító!",  // 10017
    "Sikertelen adattörlés!",  // 10018
    "Az adatbázis már zárva van!",  // 10019
    "Az adatbázis már nyitva van!",  // 10020
    "Nincs megadva kulcs!",  // 10021
    "Hibás reláció!",  // 10022
    "Tranzakció aktív!",  // 10023
    "Lock aktív!",  // 10024
    "System rekord!",  // 10025
    "Lock hiányzik tranzakcióban!",  // 10026
    "Hibás lekérdezés!",  // 10027
    "Nincs egyértelmű kulcs!",  // 10028
    "Hibás irány!",  // 10029
    "Hibás mezőtípus!",  // 10030
    "Eltérő dbo rekordméret!",  // 10031
    "Eltérő táblaszám!",  // 10032
    "Eltérő dbo verziószám!",  // 10033
    "Dbo hiányzik!",  // 10034
    "Nemlétező task!",  // 10035
    "Hibás rekordméret!",  // 10036
    "Hibás nyitási mód!",  // 10037
    "A függvény nem használható!",  // 10038
    "Nemlétező szolgáltatás!",  // 10039
    "Lock típusa nem módosítható!",  // 10040
    "A tábla már lockolva van!",  // 10041
    "A szerver zárolt!",  // 10042
    "Eltérő verzió!",  // 10043
    "Ismeretlen hibakód!",  // 10044
    "Hibás dátumbeállítás (-)",  // 10045
    "Hibás dátumbeállítás (+)",  // 10046
    "Olvasási hiba a regisztrációs adatbázisban!",  // 10047
    "Hibás számítógépnév!",  // 10048
    "Túl hosszú megnevezés!",  // 10049
    "Hibás mutató!",  // 10050
    "Több tranzakciótábla egy adatbázisban",  // 10051
    "Tranzakciótábla-név ütközés",  // 10052
    "Felhasználónév ütközés",  // 10053
    "Időtúllépés történt.",  // 10054
    "Írási műveletehez tranzakció szükséges!",  // 10055
    "Szerver oldali figyelmeztetés!",  // 10056
    "Szerver oldali hiba!",  // 10057
    "Könyvtár nem létezik, vagy írásvédett!",  // 10058
    "Kezdő paraméter hiányzik!",  // 10059
    "Az objektum nincs inicializálva!",  // 10060
    "Egyedi azonosító generálása sikertelen!",  // 10061
    "A kiválasztott rekord nem található!",  // 10062
    "A rekordot már módosították, vagy törölték!",  // 10063
    "Kezeletlen kivétel történt a kiszolgálóban...",  // 10064
    "Az adatbázis megsérült, nem használható.",  // 10065
    "A műveletet végrehajtásához nincs joga!",  // 10066
    "A felhasználó tiltott",  // 10067
    "Nem megfelelő jelszó",  // 10068
    "A paraméter nem módosítható!",  // 10069
    "Az adatbázis szerkezete megsérült, vagy részek hiányoznak!",  // 10070
};

// The search is linear, so the order does not matter to it. Codes left out, such as 10005 or
// 10020, have a text but do not count as errors.
const int DbErrorCodes[50] = {
    10001, 10003, 10004, 10006, 10007, 10008, 10009, 10010,
    10011, 10012, 10013, 10014, 10015, 10016, 10017, 10018,
    10021, 10022, 10023, 10024, 10025, 10026, 10027, 10028,
    10029, 10030, 10031, 10032, 10033, 10034, 10035, 10036,
    10037, 10039, 10042, 10043, 10044, 10045, 10046, 10047,
    10048, 10049, 10050, 10051, 10052, 10053, 10055, 10057,
    10065, 10070,
};

// Entries with %s, such as 2018, need an argument from whoever raises the code.
const char* const DbClientErrorTexts[40] = {
    "Táblatér nem elérhető!",  // 2000
    "Adat fájl nem elérhető!",  // 2001
    "Tábla nem elérhető!",  // 2002
    "Mező nem elérhető!",  // 2003
    "Hibás mezőérték!",  // 2004
    "Hibás mozgásirány!",  // 2005
    "Hibás mezőművelet!",  // 2006
    "Nincs összegezhető mező!",  // 2007
    "Hiányzó elem!",  // 2008
    "A mező nem index!",  // 2009
    "Az objektum tartalma nem rögzíthető!",  // 2010
    "Az objektum nincs inicializálva!",  // 2011
    "Ez a művelet itt nem megengedett!",  // 2012
    "Mester tábla nincs megadva!",  // 2013
    "Az írási gyorsítótár nem üres!",  // 2014
    "Érvénytelen alias név!",  // 2015
    "Érvénytelen nézet!",  // 2016
    "Duplikált mezőnév",  // 2017
    "Hibás kulcsszó: %s!",  // 2018
    "Nem megfelelő az objektum neve!",  // 2019
    "Az utasítás nem megfelelően ért véget!",  // 2020
    "A megadott feltétel hibás: %s",  // 2021
    "A feltételben adott érték hibás: %s",  // 2022
    "Hiányzik a feltétel!",  // 2023
    "Ismeretlen operátor: %s",  // 2024
    "A lekérdezés fő táblája nem azonosítható!",  // 2025
    "Hiányzik a FROM utasítás!",  // 2026
    "Ismeretlen token: %s",  // 2027
    "A mezők és a megadott értékek száma nem egyezik!",  // 2028
    "Nincsenek megadva a beszúrandó mezők értékei!",  // 2029
    "Az UPDATE-ben a SET utasítás hiányzik!",  // 2030
    "A mezőérték nem állítható be!",  // 2031
    "Az IDENTIFIED BY hiányzik!",  // 2032
    "",  // 2033
    "A könyvjelző nem elérhető!",  // 2034
    "Hibás könyvjelző művelet!",  // 2035
    "A könyvjelző már létezik!",  // 2036
    "A kurzor nem elérhető!",  // 2037
    "A kurzor már létezik!",  // 2038
    "Hiányzó mezőérték!",  // 2039
};

std::string ServerFileProblemFor(int code) {
  // The range is tested separately because IsErrorCode also answers true outside it, for instance
  // for client code 2002.
  if (code < 10000 || code > 10070 || !DbDescError::IsErrorCode(code) || !Fnc.pfServerFileProblem) return "";
  const int length = Fnc.pfServerFileProblem(nullptr, 0);
  if (length <= 0) return "";
  // The call above passed no buffer and gave only the length. One zeroed byte is added for the
  // terminator: a length of 40 makes 41 bytes.
  std::vector<char> problem(static_cast<size_t>(length) + 1, '\0');
  Fnc.pfServerFileProblem(problem.data(), length + 1);
  return problem.data();
}

DbDescError::DbDescError(int code, const QorErrPos& position, const StrVector& arguments)
    : QorExceptBaseArg(code, position, arguments), serverProblem(ServerFileProblemFor(code)) {}

// For example, 2000 and -20061 give true without a lookup, 10001 is in the list and gives true,
// and 10005 is not and gives false.
bool DbDescError::IsErrorCode(int code) {
  if (code == 0) return false;
  if (code < 10000 || code > 10070) return true;
  return std::find(std::begin(DbErrorCodes), std::end(DbErrorCodes), code) != std::end(DbErrorCodes);
}

int DbDescError::ThrowIfFailed(int status, const QorErrPos& where) {
  if (!DbHandler::IsAnswer(status)) throw DbDescError(status, where, StrVector());
  return status;
}

bool DbDescError::IsError() const { return IsErrorCode(code); }

const char* DbDescError::GetText() const {
  if (code < -20000) {
    // Removes the offset of socket codes: -20061 becomes 20061 - 10000 = 10061, the number given
    // to the system and printed after WSA-.
    const DWORD n = static_cast<DWORD>(-code - 10000);
    LPSTR system = nullptr;
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                   nullptr, n, 0x0400, reinterpret_cast<LPSTR>(&system), 0, nullptr);
    char tail[48];
    std::snprintf(tail, sizeof tail, "Hibakód: WSA-%i.", static_cast<int>(n));
    // Without a system text the pointer is still null and the tail stands alone. The member keeps
    // the characters alive after the return, until the next such call on this object.
    socketText = std::string(system ? system : "") + tail;
    LocalFree(system);
    return socketText.c_str();
  }
  if (code >= 10000 && code <= 10070) return DbServerErrorTexts[code - 10000];
  if (code >= 2000 && code <= 2039) return DbClientErrorTexts[code - 2000];
  // Codes without a table, such as 5000 or -20000, end here.
  return DbServerErrorTexts[44];
}

const char* DbDescError::what() const noexcept {
  const char* told = QorExceptBaseArg::what();
  // Appending to text helps only if the base returned that very buffer; another pointer goes back
  // as it came.
  if (serverProblem.empty() || told != text.c_str()) return told;
  // An exception leaving a noexcept function would end the program. If the append fails, text is
  // unchanged and is returned without the server's part.
  try {
    text += "\n" + serverProblem;
  } catch (...) {
  }
  // Fetched again because the append may have moved the buffer, leaving told dangling.
  return text.c_str();
}
