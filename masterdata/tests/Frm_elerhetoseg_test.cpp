// The contact dialog: filling from the contact, the enabling of "Ment" and what it writes back.
#include "masterdata/Frm_elerhetoseg.h"

#include <gtest/gtest.h>

#include "masterdata/tests/MasterDataFixture.h"
#include "platform/qordb/QorDbHost.h"

namespace {

using namespace zovuzed;
using mdtest::HostText;
using mdtest::Id;
using mdtest::SetHostText;

class ElerhetosegTest : public mdtest::MasterDataTest {
 protected:
  void SetUp() override {
    MasterDataTest::SetUp();
    // The host form is passed as owner, so deleting form in TearDown also frees the dialog, and no
    // test deletes it.
    dialog = new TfrmElerhetoseg(form);
  }
  // Shows the dialog with the step; its modal result.
  int Show(std::function<void(TfrmElerhetoseg&)> step) {
    // The step has to be registered before ShowModal, because that call returns only once the
    // dialog has closed. For the same reason each step ends with a click on a button.
    driver.Modal("TfrmElerhetoseg", [step](TCustomForm& f) { step(static_cast<TfrmElerhetoseg&>(f)); });
    return dialog->ShowModal();
  }
  TfrmElerhetoseg* dialog = nullptr;
};

TEST_F(ElerhetosegTest, AContactIsShownWithItsKindAndChangedKeepingItsKey) {
  SetHostText(dialog->Contact.ele_id, Id(77));
  SetHostText(dialog->Contact.ELT_ID, Id(3));
  SetHostText(dialog->Contact.ELE_ADAT, "+36 30 123 4567");
  // Contact is set before Prepare, which carries it into the controls; a value set later would not
  // appear there.
  ASSERT_EQ(dialog->Prepare(), 0);
  EXPECT_EQ(dialog->cbTipus->Items().Count(), 5);
  EXPECT_EQ(dialog->cbTipus->Text(), "Mobiltelefon");
  EXPECT_EQ(dialog->eAdat->Text(), "+36 30 123 4567");
  EXPECT_EQ(Show([](TfrmElerhetoseg& d) {
              EXPECT_TRUE(d.cbTipus->Focused());
              TUser::Pick(d.cbTipus, "Fax");
              TUser::Click(d.bOk);
            }),
            mrOk);
  // Only the kind moves, from 3 to 2; the key 77 and the text come back as they went in.
  EXPECT_EQ(HostText(dialog->Contact.ele_id), Id(77));
  EXPECT_EQ(HostText(dialog->Contact.ELT_ID), Id(2));
  EXPECT_EQ(HostText(dialog->Contact.ELE_ADAT), "+36 30 123 4567");
}

TEST_F(ElerhetosegTest, SaveWaitsForAKindAndATextAndTheTextStopsAtEighty) {
  SetHostText(dialog->Contact.ELT_ID, Id(42));  // a kind not in the list
  ASSERT_EQ(dialog->Prepare(), 0);
  // Key 42 matches none of the listed kinds, so nothing is selected and "Ment" stays disabled.
  EXPECT_EQ(dialog->cbTipus->ItemIndex(), -1);
  EXPECT_FALSE(dialog->bOk->Enabled());
  EXPECT_EQ(Show([](TfrmElerhetoseg& d) {
              TUser::Type(d.eAdat, std::string(85, 'x'));
              EXPECT_FALSE(d.bOk->Enabled());  // no kind yet
              TUser::Pick(d.cbTipus, "E-mail");
              EXPECT_TRUE(d.bOk->Enabled());
              TUser::Clear(d.eAdat);
              EXPECT_FALSE(d.bOk->Enabled());
              TUser::Type(d.eAdat, std::string(85, 'y'));
              TUser::Click(d.bOk);
            }),
            mrOk);
  EXPECT_EQ(HostText(dialog->Contact.ELE_ADAT), std::string(80, 'y'));
  // Index 80 is the place after the last kept character: of the 85 typed, 80 remain and the
  // terminator still has its own byte.
  EXPECT_EQ(dialog->Contact.ELE_ADAT[80], '\0');
  EXPECT_EQ(HostText(dialog->Contact.ELT_ID), Id(4));
}

TEST_F(ElerhetosegTest, CancelLeavesTheContactAsItWas) {
  SetHostText(dialog->Contact.ELE_ADAT, "régi");
  ASSERT_EQ(dialog->Prepare(), 0);
  // The text is really changed before the cancel, so an early write-back into Contact would show
  // up here.
  EXPECT_EQ(Show([](TfrmElerhetoseg& d) {
              TUser::Type(d.eAdat, " új");
              TUser::Click(d.bCancel);
            }),
            mrCancel);
  EXPECT_EQ(HostText(dialog->Contact.ELE_ADAT), "régi");
}

TEST_F(ElerhetosegTest, WithoutTheKindsTheDialogOpensUnfilledAndOnlyCancels) {
  // The fault is set before Prepare, whose loading of the kinds runs into it and hands the same
  // status back.
  qordb::SetFault("GetAllRec", 10005, 1);
  EXPECT_EQ(dialog->Prepare(), 10005);
  EXPECT_EQ(dialog->cbTipus->Items().Count(), 0);
  EXPECT_EQ(Show([](TfrmElerhetoseg& d) {
              TUser::Type(d.eAdat, "valami");
              // A text alone is not enough, and the empty list offers no kind to pick, so Cancel
              // is the way out.
              EXPECT_FALSE(d.bOk->Enabled());
              TUser::Click(d.bCancel);
            }),
            mrCancel);
}

}  // namespace
