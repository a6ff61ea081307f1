// TdmDolgozo: the data module of the employee window (window code 0). It finds the employee
// the host names, loads the address, contacts, withdrawals and qualification states, and
// holds the navigation over all employees and the whole editing cycle (new employee, edit
// under a row lock, save in named transactions, cancel) with the contact actions and their
// dialog. Start-up hides every toolbar action but "Mégsem"; the others work when shown.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/HostRecords.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "schema/zovuzed.h"

class TfrmElerhetoseg;

class TdmDolgozo : public TDataModule {
 public:
  // The window's modes.
  enum : int { kNone = 0, kBrowse = 1, kEdit = 2, kNew = 3 };

  explicit TdmDolgozo(TComponent* AOwner);
  ~TdmDolgozo() override;

  // first: hides the edit actions and defines the current keys. Otherwise (window code 0):
  // loads the code lists at the first opening, reads the users, finds the employee of the
  // kind and the host record's identifier, and enters browse mode. 0 or the status that
  // ended it.
  int Init(bool first, const AnsiString& kind, const HostEmployee* employee);

  // --- reading ---
  int LoadCodeLists();
  // The employee of the kind with the identifier, not deleted; nothing changes when there
  // is none (10002).
  int FindEmployee(const AnsiString& kind, const AnsiString& identifier);
  int GoFirst();
  int GoLast();
  int GoPrior();
  int GoNext();
  // The row becomes the current employee with its details, and is shown.
  int TakeEmployee(const zovuzed::Dolgozo& row);
  int LoadEmployeeDetails();
  // 0, or the failing read's status (the list then empty).
  int LoadContacts(const AnsiString& employeeId);
  int LoadWithdrawals(const AnsiString& employeeId);
  void ClearCurrent();
  // The qualification categories with their lights (0 red, 1 yellow, 2 green); a failed read
  // is reported and leaves the list empty.
  void FillQualifications(TListView* list, const AnsiString& employeeId);

  // --- modes and saving ---
  void SetMode(int mode);
  int Mode() const { return mode; }
  bool Editing() const { return editing; }
  void HideEditActions();
  void UpdateActions();
  bool IsComplete();
  bool HasCurrent() const;
  int PostNew();
  int PostModify();
  void CancelEdit();

  // --- contacts ---
  int InsertContact(zovuzed::Elerhetoseg& contact, const AnsiString& employeeId);
  int ModifyContact(zovuzed::Elerhetoseg& contact);
  int DeleteContact(const AnsiString& contactId);
  // The contact at the grid's current row; null outside the list.
  const zovuzed::Elerhetoseg* GridContact() const;
  // A new dialog, owned by the frame; the one made before is freed.
  TfrmElerhetoseg* NewContactDialog();

  // --- action handlers ---
  void DataSetFirstExecute(TObject* Sender);
  void DataSetPriorExecute(TObject* Sender);
  void DataSetPriorUpdate(TObject* Sender);
  void DataSetNextExecute(TObject* Sender);
  void DataSetNextUpdate(TObject* Sender);
  void DataSetLastExecute(TObject* Sender);
  void DataSetInsertExecute(TObject* Sender);
  void DataSetEditExecute(TObject* Sender);
  void DataSetPostExecute(TObject* Sender);
  void DataSetPostUpdate(TObject* Sender);
  void DataSetCancelExecute(TObject* Sender);
  void CallElerhInsertExecute(TObject* Sender);
  void CallElerhEditExecute(TObject* Sender);
  void CallElerhEditUpdate(TObject* Sender);
  void CallElerhDeleteExecute(TObject* Sender);
  void CallElerhDeleteUpdate(TObject* Sender);

  // The nine actions of category "Dataset", in toolbar order.
  std::vector<TAction*> DatasetActions() const;

  TActionList* ActionList1;
  TAction* DataSetFirst;
  TAction* DataSetPrior;
  TAction* DataSetNext;
  TAction* DataSetLast;
  TAction* DataSetInsert;
  TAction* DataSetDelete;
  TAction* DataSetEdit;
  TAction* DataSetPost;
  TAction* DataSetCancel;
  TAction* CallElerhInsert;
  TAction* CallElerhEdit;
  TAction* CallElerhDelete;
  TAction* CallMegvonInsert;
  TAction* CallMegvonSInsert;
  TAction* CallMegvonValid;
  TImageList* imlJogok;  // 0 red, 1 yellow, 2 green

  zovuzed::Dolgozo Current{};
  zovuzed::Cimek CurrentAddress{};
  AnsiString CurrentKind;
  TfrmElerhetoseg* ContactDialog = nullptr;
  std::map<std::string, zovuzed::Eler_tipus> ContactKinds;
  std::map<std::string, zovuzed::Dolgozo_mv_tipus> WithdrawalKinds;
  std::vector<zovuzed::Dolgozo_tipus> EmployeeKinds;
  std::vector<zovuzed::Elerhetoseg> Contacts;
  std::vector<zovuzed::Dolgozo_megvonas> Withdrawals;
  std::vector<zovuzed::Felhasznalo> Users;
  // The withdrawal reasons and durations: clerks, clerks of kind 1, certifiers, certifiers
  // of kind 1. Read and held; no control shows them.
  std::vector<zovuzed::Oka_Ugy> ReasonsClerk;
  std::vector<zovuzed::Ido_Ugy> DurationsClerk;
  std::vector<zovuzed::Oka_Ugy1> ReasonsClerk1;
  std::vector<zovuzed::Ido_Ugy1> DurationsClerk1;
  std::vector<zovuzed::Oka_Tan> ReasonsCertifier;
  std::vector<zovuzed::Ido_Tan> DurationsCertifier;
  std::vector<zovuzed::Oka_Tan1> ReasonsCertifier1;
  std::vector<zovuzed::Ido_Tan1> DurationsCertifier1;

 private:
  // The box of a failed database step: caption and the status text, error icon.
  void ReportStatus(const char* caption, int status);
  // Moves on from a found row (status 0) while it is deleted; the first status that is not 0.
  int StepOverDeleted(zovuzed::Dolgozo& row, int status, bool backwards);
  // The first or last row in use.
  int GoEnd(bool last);
  // Releases the edit lock of the current employee; a failure is reported.
  void ReleaseLock();
  // Shows the contact list again.
  void ShowContacts();
  // Reads and shows the current employee's contacts again; a failed read is reported.
  void ReloadContacts();
  int mode = kNone;
  bool editing = false;
  bool codeListsLoaded = false;
};

extern TdmDolgozo* dmDolgozo;
