// TdmGepjarmuS: the data module of the vehicle data window (window code 2, "Gépjármű
// adatok"): the vehicle's environmental classification as seven drop-down lists, five free
// texts and its owner's payer type, shown read-only and edited after "Módosítás". The fixed
// code lists load once at start-up; the classes, mixture formations and classifications
// cascade from the chosen fuel and class through the validity rules. Its screen is the frame
// fraGepjarmuS; each reaches the other through its global.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dbclient/DbDesc.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"

// One line of a code list: what the combo box shows and the id of the code row.
struct DictData {
  AnsiString text;
  AnsiString id;
};

// A code list and its combo box: each line carries, as its item data, the position of its
// entry, so a sorted box still maps every line to its own entry.
class DictList {
 public:
  void Bind(TComboBox* box) { combo = box; }
  // Empties the list and the box.
  void Clear();
  // Appends the entry and its line.
  void Add(const AnsiString& text, const AnsiString& id);
  bool Contains(const AnsiString& id) const;
  // Chooses the first line whose entry has exactly that id; none when no line has it.
  void SelectById(const AnsiString& id);
  // The id behind the chosen line; "" when none is chosen.
  AnsiString ChosenId() const;
  const std::vector<DictData>& Entries() const { return entries; }

 private:
  std::vector<DictData> entries;
  TComboBox* combo = nullptr;
};

class TdmGepjarmuS : public TDataModule {
 public:
  explicit TdmGepjarmuS(TComponent* AOwner);

  // first: takes the two database descriptions and loads the fixed lists (0). Otherwise
  // shows the vehicle row of vehicleId in the view state: 0, or 10002 (an empty window)
  // when the row is missing.
  int Init(const AnsiString& vehicleId, bool first);
  // The classes offered for the chosen fuel.
  void FillEnvClassList();
  // The mixture formations and classifications offered for the chosen fuel and class.
  void FillMixtureAndClassificationLists();
  // A change of an input: the modified flag, and whether every list has a chosen line.
  void DataChanged();
  void EnableInputs(bool enable);

  void aModUpdate(TObject* Sender);
  void aSaveUpdate(TObject* Sender);
  void aModExecute(TObject* Sender);
  void aSaveExecute(TObject* Sender);
  void aCancelExecute(TObject* Sender);

  bool Modified() const { return modified; }
  bool Complete() const { return complete; }
  bool OwnerFound() const { return ownerFound; }

  TActionList* alGepjarmu;
  TAction* aCancel;
  TAction* aMod;
  TAction* aSave;
  TImageList* ilGepjarmu;

  DictList VehicleKinds, Fuels, Usages, EnvClasses, Mixtures, Classifications, PayerTypes;
  DbDescription LogDb;   // "ECKNAPLO"
  DbDescription BaseDb;  // "ZOVUZED"

 private:
  // Binds the lists to the frame's combo boxes.
  void BindLists();
  void LoadFixedList(DictList& list, DbDescription& db, const char* table, const char* idColumn,
                     const char* nameColumn, const char* activeColumn = nullptr);
  // A field the window writes: its caption, table and column, the clerk's value now, and the
  // value read when the window opened (or last agreed with the clerk).
  struct SavedField {
    const char* caption;
    const char* table;
    const char* column;
    AnsiString value;
    AnsiString opened;
    const DictList* list;  // names an id field's value; none for a free text
  };
  // The fields with the clerk's values; the payer type only with the owner found.
  std::vector<SavedField> FieldsNow() const;
  // What a field holds, as the window names it.
  static AnsiString Shown(const SavedField& field, const AnsiString& value);
  // A field with the value stored now and how the window names it (read from its code table
  // when the field's list does not offer it).
  struct StoredField {
    SavedField field;
    AnsiString stored;
    AnsiString shown;
  };
  // What a save met and did: the fields changed here and elsewhere (to ask about), the
  // clerk's values it wrote, and the fields left as stored elsewhere.
  struct Merge {
    std::vector<StoredField> conflicts;
    std::vector<SavedField> written;
    std::vector<StoredField> kept;
  };
  // Reads the vehicle row (and the owner's customer row) again under one transaction and
  // writes only the fields the clerk changed over them as they stand, apart from the columns
  // in keptElsewhere. Fuel, class, mixture formation and classification go together: a
  // change of any of them writes the clerk's four, once the validity rules allow them; a
  // changed field (or the four) changed elsewhere meanwhile writes nothing: they are asked
  // about once the transaction has ended. 1 saved, 0 conflicts, -1 refused or failed (after
  // its box).
  int SaveRows(const std::vector<std::string>& keptElsewhere, Merge* merge);
  // Whether a validity rule joins fuel and class, links the mixture formation to them and
  // gives the classification to the class and fuel.
  bool RuleAllows(const AnsiString& fuel, const AnsiString& envClass, const AnsiString& mixture,
                  const AnsiString& classification);
  // The value stored in the field's column, named as the window names it.
  StoredField Stored(const SavedField& field);
  // Asks whether the clerk's values go over those stored elsewhere meanwhile; yes takes the
  // stored values as the ones the clerk saw.
  bool OverwriteAgreed(const std::vector<StoredField>& conflicts);
  // Tells what a save that left fields as stored elsewhere wrote and what it left.
  void TellMerged(const Merge& merge);
  // The values read when the window opened, by column.
  std::vector<std::pair<std::string, AnsiString>> openedValues;
  AnsiString vehicleKey, ownerId;
  bool modified = false;
  bool complete = false;
  bool ownerFound = false;
};

extern TdmGepjarmuS* dmGepjarmuS;
