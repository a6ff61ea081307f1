// A job window that gives out stock: the job window fixture with the stock module made before
// the window and destroyed after it, and the demo station's open petrol log.
#pragma once

#include "process/tests/JobWindowFixture.h"
#include "stock/RaktarDataModule.h"

namespace stocktest {

constexpr const char* kPetrolLog = "B1401231000126";

template <class Dm, class Frame, Dm*& DmGlobal, Frame*& FrameGlobal>
class StockJobWindowTest : public processtest::JobWindowTest<Dm, Frame, DmGlobal, FrameGlobal> {
 protected:
  void CreateServices() override { dmRaktar = new TdmRaktar(nullptr); }
  void DestroyServices() override {
    delete dmRaktar;
    dmRaktar = nullptr;
  }
};

}  // namespace stocktest
