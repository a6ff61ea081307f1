// A job window on the seeded databases: vehicle @201 with its owner, a host form "frmEcMain"
// holding the window's frame, and the window's data module, each in its global as the module
// core keeps them. A fixture of one window adds what it needs besides (the stock module, a
// picker) and how its job starts.
#pragma once

#include <algorithm>

#include "platform/vcl/Forms.h"
#include "platform/vcl/User.h"
#include "process/tests/ProcessTestDb.h"

namespace processtest {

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

  TForm* form = nullptr;
  Dm* dm = nullptr;
  Frame* f = nullptr;
};

}  // namespace processtest
