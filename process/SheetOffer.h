// What the windows that issue a numbered certificate sheet share: the open logs offered for
// the vehicle, the reservation of the chosen sheet (a record lock on its certificate row),
// the lock list of the save and the sticker article of a colour.
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/StdCtrls.h"
#include "process/uTanusitvanyBase.h"

namespace tanbase {

// Whether a log type (NAT_ID) may issue a sheet of type (IGT_ID): petrol logs "...1" take
// 1, 3, 4, 7 and 8; diesel logs "...2" take 2, 5, 6 and 8; other logs none.
bool LogTakesSheetType(const AnsiString& logType, const AnsiString& sheetType);
// The open logs of a sheet type the vehicle's fuel allows that still hold a free sheet (a
// blank certificate whose current stock place is the issuable store; a log without
// certificate rows stays); 0, or the failing read's status (logs then empty).
int LoadOfferedLogs(TTanusitvanyBase& process, std::vector<ecknaplo::Naplo>& logs);

// The same, a failed read told (TellFailure); a fuel without sheet types (10002) is told
// nothing. The status.
int OfferLogs(TTanusitvanyBase& process, std::vector<ecknaplo::Naplo>& logs, const char* function);
// The log's free sheets (ListLogSheets) into out; a failed read is told and leaves out empty.
void ListFreeSheets(TTanusitvanyBase& process, std::vector<Keszlet_Leiro>& out, const char* function);

// What became of a sheet the window offered, found by the module itself (never by a number
// the host or the server answers): still free, used by another workstation, or its log
// settled by another workstation.
enum class SheetNews { Free, Taken, LogSettled };
// The status a save's steps stop with when the news is not Free; what the clerk is told
// comes from the news, never from this number.
constexpr int kSheetGone = -2;
// Whether the log of that number is still open: news LogSettled when it is not, else Taken;
// 0 or a failing read's status.
int SheetGoneNews(const AnsiString& logNumber, SheetNews* news);
// Read under the save's transaction, before it writes: 0 when the issuable store still holds
// the sheet; kSheetGone with *news set when the sheet was issued or marked elsewhere or its
// log settled; or a failing read's status.
int CheckSheetToIssue(TTanusitvanyBase& process, const AnsiString& sheetNo, const AnsiString& logNumber,
                      SheetNews* news);
// The sheet's certificate row loaded under the save's transaction (LoadCertificateOfSheet):
// one written on elsewhere gives kSheetGone with *news Taken; else the load's status.
int LoadSheetCertificate(TTanusitvanyBase& process, const Keszlet_Leiro& item, SheetNews* news);

// The lock list of the save's transaction level.
std::vector<Lockstruct> SaveLocks();
// The sticker article of a colour: "...3" for colour 1, "...4" for colour 2, otherwise the
// colour row's own article.
AnsiString StickerArticle(const ecknaplo::Plakett_szin& colour);

// The sheet a window holds for its job, by number in held ("" when none), from the log of
// logNumber. Locks the sheet's certificate row; while another holds it, asks Retry/Cancel
// naming the holder (into *holder when given), a moment apart. True when held (held =
// sheetNo); Cancel leaves held as it was. A sheet that another workstation issued or marked
// before the lock was taken, or whose log it settled, is let go and the clerk told so (*news,
// when given, says which). A read or lock that fails is told by its text (TellFailure) or
// passes as its exception; false, nothing held: the lock is let go on every path.
bool ReserveSheet(TTanusitvanyBase& process, AnsiString& held, const AnsiString& sheetNo, const AnsiString& logNumber,
                  AnsiString* holder, const char* function, SheetNews* news = nullptr);
// The pause between two asks for a sheet another workstation holds, in milliseconds.
constexpr unsigned kSheetRetryPauseMs = 250;
// That another workstation used the sheet meanwhile.
AnsiString SheetTakenText(const AnsiString& sheetNo);
// Tells the clerk so, and that the next free one is offered.
void TellSheetTaken(const AnsiString& sheetNo, const char* function);
// That another workstation settled the log meanwhile.
AnsiString LogSettledText(const AnsiString& logNumber);
// Tells the clerk why the sheet went (once any transaction has ended); false, telling
// nothing, for Free.
bool TellSheetGone(SheetNews news, const AnsiString& sheetNo, const AnsiString& logNumber, const char* function);
// Reserves the sheet the combo sheets names (reserve: true when held, *news what became of
// the sheet otherwise); a sheet another workstation used gives way to the next free one, the
// log's sheets listed again into the combo by list (also before the first try when
// listFirst). False when none is held (the combo's selection cleared); *news then LogSettled
// when the log was found settled.
bool OfferFreeSheet(TComboBox* sheets, bool listFirst, const std::function<bool(SheetNews* news)>& reserve,
                    const std::function<void()>& list, SheetNews* news = nullptr);
// Unlocks the held sheet and empties held; 0 when none was held.
int ReleaseSheet(TTanusitvanyBase& process, AnsiString& held);
// The same when the window is left: held is emptied whatever the unlock throws; its code then.
int ReleaseSheetOnClose(TTanusitvanyBase& process, AnsiString& held);

}  // namespace tanbase
