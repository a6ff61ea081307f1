// TdmETanKiad and TfraETanKiad: instrument-measured certificates (window code 15, "Műszeres
// mérés"). The instrument library's own window measures and stores the certificate inside
// the frame's panel; the module hosts that window and answers the library's three
// callbacks: save (invoice and worksheet link), print (certificate and receipt) and close.
// The save may come again for the same certificate, also from two workstations at once: one
// that has its invoice gets no second.
// Stopping and releasing the library belong to the module's shut-down, not to this module.
#pragma once

#include "core/HostRecords.h"
#include "core/InstrumentLibrary.h"
#include "core/ModuleRegistry.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "schema/ecknaplo.h"

class TdmETanKiad : public TDataModule {
 public:
  explicit TdmETanKiad(TComponent* AOwner);
  ~TdmETanKiad() override;

  // Start-up (firstLoad): starts the library inside fraETanKiad's panel and registers the
  // save and print callbacks. Opening: the close callback, the worksheet number, the
  // placement, the vehicle (null: not handed over, "" is a vehicle) and the window shown.
  // Always 0.
  int Init(bool firstLoad, const char* vehicleId, int worksheetNo, int kmReading, HostMeasurementValues* values);
  // The frame is left: the library closes its window.
  int OnFrameClose(TControl* parent);

  // The library's callbacks; the context of save and print is the data module they were
  // registered with. 0 or a status.
  static int SaveCallback(const char* certificateId, void* context);
  static int PrintCallback(const char* certificateId, void* context);
  static int CloseCallback();

  // Whether a certificate is invoiced: not rated id 3, and not a replacement log's
  // certificate without a replacement reason.
  static bool Billable(const ecknaplo::Tanusitvany& certificate, const ecknaplo::Naplo& log);

  TActionList* ETanKiadActionList;
  // Installed by the module core at each opening; kept between openings.
  SaveLinkHook SaveLink;
  bool Started = false;
  // The library the module calls (the module's own instance unless a test sets another).
  ec::InstrumentLibrary* Library;

 private:
  // The certificate and its log found (status 0) for the callbacks.
  static int FindCertificate(const char* certificateId, ecknaplo::Tanusitvany& certificate, ecknaplo::Naplo& log);
  // Whether the certificate has an issued invoice (one neither cancelled nor cancelling):
  // 0 with *issued, or the status of a failed read.
  static int HasIssuedInvoice(const ecknaplo::Tanusitvany& certificate, bool* issued);
  // The certificate's invoice unless it has an issued one, looked up and made in one
  // transaction: 0, or the failing status (*billFailed when the invoice could not be made).
  static int InvoiceOnce(const ecknaplo::Tanusitvany& certificate, bool* billFailed);
  int Save(const char* certificateId, void* context);
  int Print(const char* certificateId);
};

class TfraETanKiad : public TFrame {
 public:
  explicit TfraETanKiad(TComponent* AOwner);
  ~TfraETanKiad() override;
  // The library's window follows the panel's size.
  void Panel1Resize(TObject* Sender);

  TPanel* Panel1;
};

extern TdmETanKiad* dmETanKiad;
extern TfraETanKiad* fraETanKiad;
