// TdmCegadatok: the data module of the station and site data window (window code 1,
// "Cégadatok"). Its frame TfrCegadatok creates it and owns it. It shows the station's and
// the site's partner rows with their addresses, the site's rights as traffic lights, and
// keeps the one value the station edits here: the receipt print setting.
#pragma once

#include <functional>
#include <string>

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "schema/zovuzed.h"

class TfrCegadatok;

class TdmCegadatok : public TDataModule {
 public:
  // owner is the frame (a TfrCegadatok) that shows the data.
  explicit TdmCegadatok(TComponent* AOwner);
  // Clears dmCegadatok when it is this one.
  ~TdmCegadatok() override;

  // Every opening of the window: only "Mégs&em" shown, viewing, tab 0 with the station.
  void Init();

  void DataSetEdit1Execute(TObject* Sender);
  void DataSetPost1Execute(TObject* Sender);
  void DataSetCancel1Execute(TObject* Sender);

  // The actions' enabling and the read-only state of the shown tab's panel.
  void SetEditing(bool editing);
  // Edits read-only (greyed) or writable; other windowed controls disabled or enabled, deep.
  void SetPanelReadOnly(TWinControl* container, bool readOnly);
  // Reads and shows the partner of the kind (PAT_ID) and its address.
  void LoadPartner(const char* kind);
  void LoadStation();
  // The site and its rights list.
  void LoadSite();
  // The receipt setting into the check box: grayed when there is no setting row.
  void LoadPrintSetting();
  void ShowPartner();
  void ShowAddress();
  // A status of the database client: the format filled with it, then the server's word on the
  // failure (the file and the system's reason, what to do) on a line of its own (ShowFailure).
  void ShowStatus(const char* format, int status);
  // A failure of the window's work in a box captioned "Hiba történt!".
  void ShowFailure(const std::string& text);
  // Runs a handler of the window: a failure of the database client it raises (the status's text
  // with the server's word on it) is shown (ShowFailure) and the window stays open.
  void Guarded(const std::function<void()>& work);
  bool Editing() const { return editing; }

  TActionList* alCegadatok;
  TAction* DataSetEdit1;
  TAction* DataSetPost1;
  TAction* DataSetCancel1;
  TImageList* imlJogok;  // 0 red, 1 yellow, 2 green

  zovuzed::Partner partnerBuf{};
  zovuzed::Cimek addressBuf{};

 private:
  TfrCegadatok* frame;
  bool editing = false;
};

extern TdmCegadatok* dmCegadatok;
