// A job window on the seeded databases: vehicle @201 with its owner, a host form "frmEcMain"
// holding the window's frame, and the window's data module, each in its global as the module
// core keeps them. A fixture of one window adds what it needs besides (the stock module, a
// picker) and how its job starts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "core/frm_InfoWin.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/User.h"
#include "process/tests/ProcessTestDb.h"

namespace processtest {

// One grid row's cells by row number; a five-column grid's gas cell takes gas, or the
// measured value when none is given.
struct Cells {
  int row;
  const char* factory;
  const char* limit;
  const char* measured;
  const char* gas = nullptr;
};

template <class Dm, class Frame, Dm*& DmGlobal, Frame*& FrameGlobal>
class JobWindowTest : public ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    AddOwnedVehicle();
    form = new TForm(nullptr);
    form->SetName("frmEcMain");
    CreateServices();
    DmGlobal = new Dm(nullptr);
    FrameGlobal = new Frame(form);
    FrameGlobal->SetParent(form);
    dm = DmGlobal;
    f = FrameGlobal;
  }
  void TearDown() override {
    delete form;  // a frame that owns its data module takes it with it
    FrameGlobal = nullptr;
    delete DmGlobal;
    DmGlobal = nullptr;
    DestroyServices();
    ProcessDb::TearDown();
  }
  // The modules the window uses besides its own: made before it, destroyed after it.
  virtual void CreateServices() {}
  virtual void DestroyServices() {}

 public:
  // The demo station's clerk @103 and certifier @101 chosen for the job and shown.
  void ChooseStaff(TTanusitvanyBase& process) {
    process.SetClerk(Id(103));
    process.SetCertifier(Id(101));
    dm->ShowCertificateData();
  }
  // The parameter entry of measurement type @id dropped: a check that reads it throws.
  static void DropParameterItem(TTanusitvanyBase& process, int id) {
    auto& items = process.MeresItems;
    items.erase(std::remove_if(items.begin(), items.end(), [id](const TMeresItem& m) { return m.Id == Id(id); }),
                items.end());
  }
  void PickRating(const char* name) { TUser::Pick(f->cbFelulvizsgalatMinositese, name); }
  void SetRow(const Cells& c) {
    TStringGrid* g = f->sgTechnikaiAdatok;
    g->SetCells(1, c.row, c.factory);
    g->SetCells(2, c.row, c.limit);
    g->SetCells(3, c.row, c.measured);
    if (g->ColCount() == 5) g->SetCells(4, c.row, c.gas ? c.gas : c.measured);
  }
  // A check run with the information text emptied: its result, and the one window it showed
  // with message ("" for none).
  template <class Check>
  void ExpectChecked(Check check, bool passes, const char* message, const char* name) {
    frmInfoWin->Text->SetText("");
    const int before = InfoWindows();
    EXPECT_EQ(check(), passes) << name;
    EXPECT_EQ(InfoWindows() - before, *message ? 1 : 0) << name;
    EXPECT_EQ(LastInfo(), message) << name;
  }

  TForm* form = nullptr;
  Dm* dm = nullptr;
  Frame* f = nullptr;
};

}  // namespace processtest
