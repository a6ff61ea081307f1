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

// A save's status: another workstation used the sheet meanwhile; nothing was written.
constexpr int kSheetTaken = 3;
// A save's status: another workstation settled the sheet's log meanwhile; nothing was written.
constexpr int kLogSettled = 4;
// Read under the save's transaction, before it writes: 0 when the issuable store still holds
// the sheet; else kLogSettled when the log of that number is no longer open, kSheetTaken when
// the sheet was issued or marked elsewhere, or a failing read's status.
int CheckSheetToIssue(TTanusitvanyBase& process, const AnsiString& sheetNo, const AnsiString& logNumber);

// The lock list of the save's transaction level.
std::vector<Lockstruct> SaveLocks();
// The sticker article of a colour: "...3" for colour 1, "...4" for colour 2, otherwise the
// colour row's own article.
AnsiString StickerArticle(const ecknaplo::Plakett_szin& colour);

// The sheet a window holds for its job, by number in held ("" when none).
// Locks the sheet's certificate row; while another holds it, asks Retry/Cancel naming the
// holder (into *holder when given). True when held (held = sheetNo); Cancel leaves held as
// it was. A sheet that another workstation issued or marked before the lock was taken is
// let go and the clerk told so (*taken true when given). A read or lock that fails is told
// by its text (TellFailure); false, nothing held.
bool ReserveSheet(TTanusitvanyBase& process, AnsiString& held, const AnsiString& sheetNo, AnsiString* holder,
                  const char* function, bool* taken = nullptr);
// That another workstation used the sheet meanwhile.
AnsiString SheetTakenText(const AnsiString& sheetNo);
// Tells the clerk so, and that the next free one is offered.
void TellSheetTaken(const AnsiString& sheetNo, const char* function);
// That another workstation settled the log meanwhile.
AnsiString LogSettledText(const AnsiString& logNumber);
// Tells the clerk why the save's sheet went (kSheetTaken or kLogSettled, once the save's
// transaction has ended); false, telling nothing, for any other status.
bool TellSheetGone(int status, const AnsiString& sheetNo, const AnsiString& logNumber, const char* function);
// Reserves the sheet the combo sheets names (reserve: true when held, *taken true when another
// workstation had used it); such a sheet gives way to the next free one, the log's sheets
// listed again into the combo by list (also before the first try when listFirst). False
// when none is held (the combo's selection cleared).
bool OfferFreeSheet(TComboBox* sheets, bool listFirst, const std::function<bool(bool* taken)>& reserve,
                    const std::function<void()>& list);
// Unlocks the held sheet and empties held; 0 when none was held.
int ReleaseSheet(TTanusitvanyBase& process, AnsiString& held);
// The same when the window is left: held is emptied whatever the unlock throws; its code then.
int ReleaseSheetOnClose(TTanusitvanyBase& process, AnsiString& held);

}  // namespace tanbase
