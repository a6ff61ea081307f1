// What the summary windows share: the log and stock databases, the
// run guard (busy flag and busy window), the message of a run without rows, closing the
// holding window, and the frame of the two period windows (two date pickers under a toolbar).
#pragma once

#include "dbclient/DbDesc.h"
#include "dbclient/DbDescMap.h"
#include "dbclient/RdmTable.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DateTimePicker.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace summary {

// The log database ECKNAPLO (22) and the stock database ECKRAKT (23) over the host connection.
struct Databases {
  DbDescMap dbMap;  // opens them when the station's registry does not have them
  DbDescription naploDb;
  DbDescription raktDb;
  // Binds dbMap to the host connection; copies both from the station's registry, or opens them
  // in dbMap (DbDescMap::OpenCopies).
  void Open();
};

// One run of a window: sets the busy flag and shows the busy window; on the way out, by any
// path, hides the busy window and clears the flag.
class RunGuard {
 public:
  explicit RunGuard(bool& busy);
  ~RunGuard();
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

 private:
  bool& busy_;
};

// The shared message form: "Hiba", "A megadott paraméterek alapján nem található adat!",
// only the OK button, 600 by 300, under the caption; shown modally.
void ShowNoData(const AnsiString& caption);
// The form holding the frame gets modal result 2 (cancel); nothing without one.
void CloseHolder(TControl* frame);
// A field of a cursor's current row as text.
inline std::string Text(const RdmFld& field) { return static_cast<std::string>(field); }
// The name field of the row of table found by key = id; empty when there is none.
AnsiString NameOf(RdmTable& table, const char* key, const AnsiString& id, const char* nameField);

// The year, month and day of a picker's date.
void DateParts(const TDateTimePicker* picker, unsigned short& year, unsigned short& month, unsigned short& day);

}  // namespace summary

// The frame of a period summary: "Mégsem" and the run action on a toolbar, and the first and
// last day of the period in the group "Lekérdezés paraméterei".
class TfraPeriodSummary : public TFrame {
 public:
  TfraPeriodSummary(TComponent* AOwner, const char* name, int helpContext, int groupHeight, TAction* cancel,
                    TAction* start);

  TToolBar* ToolBar1;
  TGroupBox* GroupBox1;
  TLabel* Label1;
  TDateTimePicker* DateTimePicker1;
  TLabel* Label2;
  TDateTimePicker* DateTimePicker2;
};
