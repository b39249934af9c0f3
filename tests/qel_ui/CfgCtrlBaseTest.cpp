/*
 * Checks what holds for a binder before any special value rules: how it finds its item, when it
 * keeps or replaces it, and what an exchange does without an item or a control. ModelFixture
 * builds a small tree by hand, so that an item can be reached by unit number, GUID, sub-block and
 * fault number. BaseExchange binds loose items through a dialog page instead. Both fill the string
 * table in SetUp, before a test creates items from its ids. The last test swaps the program's
 * string loader and has to put it back.
 */
#include <memory>

#include "BinderFixture.h"
#include "CfgItems/CfgInt.h"
#include "NodeModel/Qel.h"
#include "ui/CfgCtrlEdit.h"

using namespace bindertest;

namespace {

// A model with unit 5 holding: items kInt (GUID 2001), kIntOther and a second kInt; sub-block 3
// with its own kInt; fault 77 in it with its own kInt.
struct ModelFixture : ::testing::Test {
    CQel model;
    CQelFe* unit = nullptr;
    CQelSb* sb = nullptr;
    CQelFault* fault = nullptr;
    CCfgInt* unitItem = nullptr;
    // Same GUID as unitItem but later in the unit's list; a lookup must never return it.
    CCfgInt* unitItemTwin = nullptr;
    CCfgInt* sbItem = nullptr;
    CCfgInt* faultItem = nullptr;

    void SetUp() override {
        AddStrings();
        // Set before the network element is created, so that the element can be a TestNe whatever
        // name is asked for.
        model.SetNeFactory([](const std::string&, CQel* root) { return new TestNe(root); });
        ASSERT_EQ(model.CreateNewNetworkElement("Vantor 19"), 0);
        unit = new CQelFe;
        unit->SetFeNumber(5);
        model.GetNodePtr()->AddChild(unit);
        // Stands first in the list, so a lookup that ignored the GUID would return this item and
        // fail the tests.
        unit->AddCfgItem(new CCfgInt(kIntOther, unit));
        unit->AddCfgItem(unitItem = new CCfgInt(kInt, unit));
        unit->AddCfgItem(unitItemTwin = new CCfgInt(kInt, unit));
        sb = new CQelSb(unit, kSbDef, false);
        // The 3 comes from the first field of the kSbDef record, as the fault code 77 below comes
        // from kFaultDef.
        ASSERT_EQ(sb->GetSbNumber(), 3u);
        unit->GetSbList().push_back(sb);
        sb->AddCfgItem(sbItem = new CCfgInt(kInt, sb));
        fault = new CQelFault(sb, kFaultDef);
        ASSERT_EQ(fault->GetFaultCode(), 77u);
        sb->AddFault(fault);
        fault->AddCfgItem(faultItem = new CCfgInt(kInt, fault));
    }
};

// The highest unsigned value, used in a model address for "no sub-block" or "no fault".
constexpr unsigned kNone = static_cast<unsigned>(-1);

TEST_F(ModelFixture, AttachByModelAddressFindsTheItemOfUnitSubBlockOrFault) {
    struct Case {
        unsigned sbNumber, faultNumber;
        CCfgInt* ModelFixture::*expected;
    };
    for (const Case& c : {Case{kNone, kNone, &ModelFixture::unitItem}, Case{3, kNone, &ModelFixture::sbItem},
                          Case{3, 77, &ModelFixture::faultItem}}) {
        CCfgCtrlInt binder;
        EXPECT_EQ(binder.AttachObject(&model, 5, 2001, c.sbNumber, c.faultNumber), 0);
        // Two items with one GUID: the first in the list is taken.
        EXPECT_EQ(binder.GetCfgObject(), this->*c.expected);
    }
}

TEST_F(ModelFixture, AttachFailuresKeepTheEarlierBinding) {
    CCfgCtrlInt binder;
    ASSERT_EQ(binder.AttachObject(&model, 5, 2001, kNone, kNone), 0);
    struct Case {
        unsigned unitNumber, guid, sbNumber, faultNumber;
        long expected;
    };
    // Each case spoils one part of a good address: unit 6, sub-block 4, fault 78, GUID 9999. Fault
    // 77 without a sub-block also counts as a missing fault.
    for (const Case& c :
         {Case{6, 2001, kNone, kNone, QEL_E_CFG_NO_UNIT}, Case{5, 2001, 4, kNone, QEL_E_CFG_NO_SB},
          Case{5, 2001, 3, 78, QEL_E_CFG_NO_FAULT}, Case{5, 2001, kNone, 77, QEL_E_CFG_NO_FAULT},
          Case{5, 9999, kNone, kNone, QEL_E_CFG_NO_ITEM}}) {
        EXPECT_EQ(binder.AttachObject(&model, c.unitNumber, c.guid, c.sbNumber, c.faultNumber), c.expected);
        EXPECT_EQ(binder.GetCfgObject(), unitItem);
    }
    CCfgCtrlInt noModel;
    EXPECT_EQ(noModel.AttachObject(nullptr, 5, 2001, kNone, kNone), QEL_E_CFG_NO_UNIT);
}

// Attaching an item fills only an empty binder, while a successful attach by model address takes
// over from whatever was bound.
TEST_F(ModelFixture, SecondItemIsIgnoredButTheModelAddressReplaces) {
    CCfgCtrlInt binder;
    binder.AttachObject(sbItem);
    binder.AttachObject(faultItem);
    EXPECT_EQ(binder.GetCfgObject(), sbItem);
    EXPECT_EQ(binder.AttachObject(&model, 5, 2001, kNone, kNone), 0);
    EXPECT_EQ(binder.GetCfgObject(), unitItem);
}

struct BaseExchange : ::testing::Test {
    void SetUp() override { AddStrings(); }
    Host host;
    Answerer answers;
};

TEST_F(BaseExchange, ASaveNeverBindsAndALoadBindsOnlyWhenUnbound) {
    CCfgInt a(kInt, nullptr), b(kInt, nullptr);
    host.add<QLineEdit>(10);
    CCfgCtrlInt binder;
    EXPECT_FALSE(host.save(binder, 10, &a));
    EXPECT_EQ(binder.GetCfgObject(), nullptr);
    EXPECT_TRUE(host.load(binder, 10, &a));
    // The load succeeds but still shows a: a true result does not mean that the item passed in was
    // bound.
    EXPECT_TRUE(host.load(binder, 10, &b));
    EXPECT_EQ(binder.GetCfgObject(), &a);
}

TEST_F(BaseExchange, AnUnboundBinderExchangesNothingAndDoesNotCrash) {
    auto* edit = host.add<QLineEdit>(10);
    edit->setText("7");
    CCfgCtrlInt binder;
    EXPECT_FALSE(host.load(binder, 10));
    // Loaded a second time to see that the first failed load left nothing half bound.
    EXPECT_FALSE(host.load(binder, 10));
    EXPECT_FALSE(host.save(binder, 10));
    EXPECT_FALSE(binder.SaveCtrlData());
    EXPECT_FALSE(binder.IsDirty());
    EXPECT_TRUE(answers.messages().empty());
}

TEST_F(BaseExchange, MissingControlFailsTheExchange) {
    CCfgInt a(kInt, nullptr);
    CCfgCtrlInt binder;
    EXPECT_FALSE(host.load(binder, 99, &a));
}

TEST_F(BaseExchange, TextComparisonWithADestroyedControlIsFalse) {
    CCfgInt a(kInt, nullptr);
    auto* edit = host.add<QLineEdit>(10);
    CCfgCtrlInt binder;
    ASSERT_TRUE(host.load(binder, 10, &a));
    edit->setText("3");
    EXPECT_TRUE(binder.IsDirty());
    // The kInt record starts at 0, so this text equals the item's value again.
    edit->setText("0");
    EXPECT_FALSE(binder.IsDirty());
    // The binder outlives its control here, so IsDirty has to notice that the control is gone
    // before reading its text.
    delete edit;
    EXPECT_FALSE(binder.IsDirty());
}

TEST(CfgCtrlStrings, ProgramTableWinsOverTheBuiltInTexts) {
    EXPECT_EQ(CfgCtrlLoadString(IDS_CFGCTRL_OUT_OF_RANGE), kRangeText);
    EXPECT_EQ(CfgCtrlLoadString(IDS_CFGCTRL_TOO_SHORT), kShortText);
    // This loader knows only 114. For other ids it returns an empty string, which makes
    // CfgCtrlLoadString fall back to the built-in text.
    CfgCtrlSetStringLoader([](unsigned id) { return id == 114 ? std::string("short!") : std::string(); });
    EXPECT_EQ(CfgCtrlLoadString(IDS_CFGCTRL_TOO_SHORT), "short!");
    EXPECT_EQ(CfgCtrlLoadString(IDS_CFGCTRL_OUT_OF_RANGE), kRangeText);
    // The loader outlasts the test unless it is cleared; later tests would then read "short!".
    CfgCtrlSetStringLoader(nullptr);
    EXPECT_EQ(CfgCtrlLoadString(IDS_CFGCTRL_TOO_SHORT), kShortText);
}

}  // namespace
