// TdmElszamolas: the settlement window's data module (window code 4), dmElszamolas. It settles
// the chosen logs (Elszámolás) and closes the station's sticker stock (Végelszámolás), each in
// one transaction "Naplo elszamolas" with the VOD settlement message produced before the
// commit. Its frame is fraElszamolas.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"

// The codes the settlement compares.
namespace settlement {
inline constexpr const char* kLogOpen = "00000000000000000000001";
inline constexpr const char* kLogSettled = "00000000000000000000002";
inline constexpr const char* kEventSettled = "00000000000000000000002";
inline constexpr const char* kIssuableStore = "00000000000000000000004";
inline constexpr const char* kIssuedStore = "00000000000000000000005";
inline constexpr const char* kSettledStore = "00000000000000000000008";
inline constexpr const char* kStickerGreen = "00000000000000000000003";
inline constexpr const char* kStickerYellow = "00000000000000000000004";
inline constexpr int kSettleRight = 62;
inline constexpr int kFinalSettleRight = 84;

// The store of the place a certificate's sheet has (the first linked descriptor read with
// quantity exactly 1) into *store, left as it is when none is found. The status of the last
// lookup: 10002 for a certificate without links or whose last descriptor is missing.
int StoreOfCertificate(const std::string& tanId, std::string* store);
}  // namespace settlement

class TdmElszamolas : public TDataModule {
 public:
  explicit TdmElszamolas(TComponent* AOwner);
  ~TdmElszamolas() override;

  // The actions by the host's rights, aCancel visible; the frame's list refilled when the
  // window opens (not at the module's start: the window reads it again then).
  void Init(bool first = false);
  // Settles the logs in one transaction and produces the settlement message naming the logs
  // it settled; true when the transaction was committed. The logs found settled under the
  // transaction are left out of everything and told after it in one box naming each ("A
  // napló már el van számolva."), before what the message's production told; *settledBefore
  // says whether there were any. With nothing left to settle nothing is written or produced
  // (false). The numbers settled go to *settled. Shows its own failure boxes ("Elszámolás
  // hiba") once its transaction has ended; inside a caller's transaction they wait for its
  // end (TellLater).
  bool SettleLogs(std::vector<AnsiString> numbers, std::vector<AnsiString>* settled = nullptr,
                  bool* settledBefore = nullptr);
  // One Naplo_esemeny row of the kind for the log at the server's time: the status.
  int WriteLogEvent(const std::string& kind, const std::string& napId);
  // *usedUp false when a sheet of the log is still in the issuable store; the scan stops at
  // the first certificate whose lookups end with a nonzero status. The last status.
  int IsLogUsedUp(const std::string& number, bool* usedUp);

  void aSelectAllExecute(TObject* Sender);
  void aDeselectAllExecute(TObject* Sender);
  void aElszamolasExecute(TObject* Sender);
  void aVegelszExecute(TObject* Sender);
  void aVegelszUpdate(TObject* Sender);
  void aCancelExecute(TObject* Sender);

  TActionList* ElszamolasActionList;
  TAction* aSelectAll;
  TAction* aDeselectAll;
  TAction* aElszamolas;
  TAction* aVegelsz;
  TAction* aCancel;

 private:
  struct Failure {
    int status = 0;    // path A: a database status
    AnsiString text;   // path B: a failure's own text
    bool joined = false;  // the run joined a transaction the host holds: its end commits nothing
    std::vector<AnsiString> settledBefore;  // logs found settled under the transaction
  };
  // The run inside its transaction level: true when committed; false with *failure set, or
  // with nothing set when the message was not produced or nothing was left to settle. The
  // logs found settled leave numbers for failure->settledBefore.
  bool RunSettlement(std::vector<AnsiString>& numbers, Failure* failure);
  // The boxes of a run, shown after its transaction.
  static void Tell(const Failure& failure);
  // The numbers to settle: the selected items and every item beginning with "P", in list order.
  std::vector<AnsiString> CollectNumbers() const;
  bool Confirm(const std::vector<AnsiString>& numbers);
  void PrintSettled(const std::vector<AnsiString>& numbers);
};

extern TdmElszamolas* dmElszamolas;
