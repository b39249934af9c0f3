// The unit settings pages against the simulated node: what OK writes (only what changed, in the
// node's commands), what a refusal leaves, the enablement rules, and the node services (factory
// defaults, hardware reset, install all, oscillator calibration) under the progress window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CfgItems/CfgFloatLike.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "NodeModel/QelNe.h"
#include "base/Clock.h"
#include "node-settings/AisPage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodePages.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OscCalibration.h"
#include "node-settings/PerformancePage.h"
#include "node-settings/RestartPages.h"
#include "node-settings/SelectObjDlg.h"
#include "node-settings/TormPages.h"
#include "node-settings/UnitSheets.h"
#include "nodesim/src/SimNode.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/BaseFrame.h"
#include "shell/ops/InstallAll.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/NotReadTable.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/Text.h"

namespace {

constexpr int kOrvuUnit = 1;

// ---- tables of the pages' rules

TEST(UnitSettingsRules, SharedCapacityDisplay) {
    const struct {
        int p, mbit;
        float eth1, eth2;
    } cases[] = {{128, 16, 8192, 8192}, {1, 16, 64, 16320}, {255, 32, 32640, 128}, {128, 0, 0, 0}};
    for (const auto& c : cases) {
        float a = -1, b = -1;
        tesk::SharedCapacityKbit(c.p, c.mbit, a, b);
        EXPECT_FLOAT_EQ(a, c.eth1) << c.p << "/" << c.mbit;
        EXPECT_FLOAT_EQ(b, c.eth2) << c.p << "/" << c.mbit;
    }
}

TEST(UnitSettingsRules, TarvexCapacityOfEachChoice) {
    const std::pair<int, int> cases[] = {{-1, 4}, {0, 4}, {1, 8}, {2, 16}, {3, 32}};
    for (const auto& [index, mbit] : cases) EXPECT_EQ(tesk::TarvexCapacityMbit(index), mbit) << index;
}

TEST(UnitSettingsRules, SupervisionBlockLabel) {
    EXPECT_EQ(COrvuSettingPage2::BlockLabel("Tarvex", 26), "Tarvex(1a hex, 26 dec)");
    EXPECT_EQ(COrvuSettingPage2::BlockLabel("2M", 1), "2M(1 hex, 1 dec)");
}

TEST(UnitSettingsRules, ThresholdDialogByItemClass) {
    CCfgUInt u(10021, nullptr);
    CCfgList l(10022, 10154, nullptr, true);
    CCfgInt i(10019, nullptr);
    CCfgString s(10002, nullptr);
    EXPECT_EQ(COrvuSettingPage2::DialogKind(&u), 1);
    EXPECT_EQ(COrvuSettingPage2::DialogKind(&l), 2);
    EXPECT_EQ(COrvuSettingPage2::DialogKind(&i), 4);
    EXPECT_EQ(COrvuSettingPage2::DialogKind(&s), 0);
}

TEST(UnitSettingsRules, FilteringOffEntryMatchedInAnyCase) {
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"OFF", "ON"}, 0}, {{"off", "on"}, 0}, {{"Off", "On"}, 0}, {{"On", "Off"}, 1}, {{"Filter", "x"}, 1}};
    for (const auto& [names, off] : cases) EXPECT_EQ(CNESPage8::OffEntry(names), off) << names[0];
}

// ---- against the simulated node

class UnitSettingsFlow : public tesktest::NodeSettingsFlow {
public:
    explicit UnitSettingsFlow(const char* profile = "pelta_single") : NodeSettingsFlow(profile) {}

protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        tesk::nodeSettingsHooks().afterUnitRestart.push_back([this] { ++restarts; });
        tesk::nodeSettingsHooks().controlTimeoutChanged.push_back([this](long s) { timeouts.push_back(s); });
        link.node().clearReceived();
    }
    void TearDown() override {
        tesk::nodeSettingsHooks() = {};
        CEqvView::OpenUnitSheet() = {};
        CEqvView::CanOpenUnitSheet() = {};
        CEqvView::RefreshUnitNames() = {};
        NodeSettingsFlow::TearDown();
    }
    // Opens the settings sheet of unit (0: the node) and runs act while it is shown; act ends it.
    int openSettings(int unit, const std::function<void(CCfgPropertySheet&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(s); }); });
        OpenUnitSheet(unit, 0);
        return watch.count();
    }
    std::string node(const char* key, int unit = 0) { return link.node().value(key, unit).value_or("<none>"); }
    int restarts = 0;
    std::vector<long> timeouts;
};

TEST_F(UnitSettingsFlow, CommandTimeoutsWriteOnlyTheChangedItemAndReachTheTestWindows) {
    openSettings(0, [](CCfgPropertySheet& s) {
        auto* page = find<CNESPage2>(s);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->itemText(CNESPage2::kControl), "600");
        page->setItemText(CNESPage2::kControl, "300");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(node("k:6,1,2,1,0"), "300");
    EXPECT_EQ(sent("k:6,1,2,1,1,"), std::vector<std::string>{"k:6,1,2,1,1,300"});
    EXPECT_TRUE(sent("k:6,1,2,2,1,").empty());
    EXPECT_EQ(timeouts, std::vector<long>{300});
}

// A control timeout typed in a test window's side bar and not sent yet (never read: the node did not
// answer then) is what the sheet shows; its read never overwrites it: Cancel keeps it to send, OK
// sends it as shown.
TEST_F(UnitSettingsFlow, ATimeoutTypedInATestWindowAndNotSentIsNotReadOver) {
    const struct {
        const char* name;
        int button;
        const char* node;
        bool staysUnsent;
    } cases[] = {{"Cancel", fw::IdCancel, "600", true}, {"OK", fw::IdOk, "450", false}};
    CQelNe* ne = app->GetNodePtr();
    CCfgObject* item = ne->SeekCfgObject(ne->GetFeNumber(), kControlTimeoutItem, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(item, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CQelQueryLock hold(app->GetModel());
            item->SetValueFromString("450");
            item->SetAsModified();
            item->ResetRead();
        }
        std::string shown;
        openSettings(0, [&](CCfgPropertySheet& s) {
            auto* page = find<CNESPage2>(s);
            ASSERT_NE(page, nullptr);
            shown = page->itemText(CNESPage2::kControl);
            s.pressButton(c.button);
        });
        EXPECT_EQ(shown, "450");
        EXPECT_EQ(node("k:6,1,2,1,0"), c.node);
        std::string value;
        item->GetValueAsString(value);
        EXPECT_EQ(value, "450");
        EXPECT_EQ(item->IsModified(), c.staysUnsent);
    }
}

// The timeouts are spin boxes with their items' limits; a step moves the shown value.
TEST_F(UnitSettingsFlow, CommandTimeoutsAreSpinBoxesWithTheItemsLimits) {
    openSettings(0, [](CCfgPropertySheet& s) {
        auto* page = find<CNESPage2>(s);
        ASSERT_NE(page, nullptr);
        const struct {
            int spin, edit, min, max;
        } cases[] = {{CNESPage2::kControlSpin, CNESPage2::kControl, 60, 6500},
                     {CNESPage2::kConfirmSpin, CNESPage2::kConfirm, 60, 600}};
        for (const auto& c : cases) {
            auto* spin = page->control<QSpinBox>(c.spin);
            ASSERT_NE(spin, nullptr) << c.spin;
            EXPECT_EQ(spin->minimum(), c.min);
            EXPECT_EQ(spin->maximum(), c.max);
            EXPECT_EQ(spin->text().toStdString(), page->itemText(c.edit));
        }
        page->setItemText(CNESPage2::kControl, "300");
        page->control<QSpinBox>(CNESPage2::kControlSpin)->stepUp();
        EXPECT_EQ(page->itemText(CNESPage2::kControl), "301");
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(UnitSettingsFlow, OutOfRangeTimeoutKeepsThePageAndSendsNothing) {
    for (const char* bad : {"59", "6501"}) {
        ui.clear();
        ui.answerMessage(fw::IdOk);
        openSettings(0, [bad](CCfgPropertySheet& s) {
            auto* page = find<CNESPage2>(s);
            ASSERT_NE(page, nullptr);
            page->setItemText(CNESPage2::kControl, bad);
            s.pressButton(fw::IdOk);
            EXPECT_TRUE(s.isVisible());
            EXPECT_EQ(s.activePage(), page);
            s.pressButton(fw::IdCancel);
        });
        EXPECT_FALSE(ui.messages().empty()) << bad;
    }
    EXPECT_TRUE(sent("k:6,1,2,1,1,").empty());
    EXPECT_EQ(node("k:6,1,2,1,0"), "600");
}

TEST_F(UnitSettingsFlow, RefusedTimeoutIsListedAndTheNodeKeepsItsValue) {
    link.node().injectFault("k:6,1,2,1,1,", sim::Fault::RefuseIllegal);
    int rows = -1;
    std::string listed;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        rows = d.GetRowCount();
        if (d.List() && d.List()->topLevelItemCount() > 0)
            listed = fw::fromQ(d.List()->topLevelItem(0)->text(0) + " " + d.List()->topLevelItem(0)->text(1));
        d.endDialog(fw::IdOk);
    });
    openSettings(0, [](CCfgPropertySheet& s) {
        find<CNESPage2>(s)->setItemText(CNESPage2::kControl, "300");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(rows, 1);
    EXPECT_NE(listed.find("Control timeout"), std::string::npos) << listed;
    EXPECT_EQ(node("k:6,1,2,1,0"), "600");
}

TEST_F(UnitSettingsFlow, FaultHandlingWritesAChosenDelayToEveryDifferingUnit) {
    std::vector<unsigned> units;
    openSettings(0, [&](CCfgPropertySheet& s) {
        auto* page = find<CNESPage8>(s);
        ASSERT_NE(page, nullptr);
        units = page->TableUnits();
        ASSERT_TRUE(page->HasTable());
        // One row per unit, also after leaving the page and coming back.
        s.setActivePage(0);
        s.setActivePage(page);
        EXPECT_EQ(page->Table()->rowCount(), static_cast<int>(units.size()));
        auto* pre = page->control<QComboBox>(CNESPage8::kPreDelay);
        ASSERT_EQ(pre->count(), 101);
        EXPECT_EQ(pre->currentIndex(), -1);
        EXPECT_EQ(fw::fromQ(pre->itemText(100)), "10.0");
        pre->setCurrentIndex(25);
        s.pressButton(fw::IdOk);
    });
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(sent("k:6,200,13,5,3,1,").size(), units.size());
    for (unsigned u : units) EXPECT_EQ(node("k:6,200,13,5,3,0", static_cast<int>(u)), "2500") << u;
    // The post delay was not chosen: nothing written.
    EXPECT_TRUE(sent("k:6,200,13,5,4,1,").empty());
}

// The table's four columns share the width the table has when the page shows, so a unit's label is
// not wrapped in a column sized before the page had its place.
TEST_F(UnitSettingsFlow, FaultHandlingColumnsShareTheTablesWidth) {
    openSettings(0, [&](CCfgPropertySheet& s) {
        auto* page = find<CNESPage8>(s);
        ASSERT_NE(page, nullptr);
        s.setActivePage(page);
        QCoreApplication::processEvents();
        QTableWidget* table = page->Table();
        const int viewport = table->viewport()->width();
        ASSERT_GT(viewport, 600);
        int sum = 0;
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(table->columnWidth(c), table->columnWidth(0)) << c;
            sum += table->columnWidth(c);
        }
        // Within a scroll bar's width of the table's.
        EXPECT_GE(sum, viewport - 20);
        EXPECT_LE(sum, viewport + 20);
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(UnitSettingsFlow, FaultHandlingChoosingTheCurrentDelayWritesNothing) {
    openSettings(0, [&](CCfgPropertySheet& s) {
        auto* page = find<CNESPage8>(s);
        ASSERT_NE(page, nullptr);
        page->control<QComboBox>(CNESPage8::kPreDelay)->setCurrentIndex(10);  // "1.0" = 1000 ms
        s.pressButton(fw::IdOk);
    });
    EXPECT_TRUE(sent("k:6,200,13,5,3,1,").empty());
}

// Filtering as the node holds it: the indoor unit at On (1), the node at Off (2). The box shows
// each unit's own state; OK sends only the state of a box the user changed.
// A unit whose fault settings the node never gave (their reads refused) gets what the user chose, also
// when the choice equals the value the program starts from (a delay of 1.0 s, filtering Off), and a
// filtering box ticked from neither state turns filtering On.
class FaultHandlingNotRead : public UnitSettingsFlow, public ::testing::WithParamInterface<int> {};

TEST_P(FaultHandlingNotRead, TheChoiceReachesEveryUnit) {
    const struct {
        const char* refused;  // the read of every unit
        const char* write;    // what each unit must get
        Qt::CheckState box;   // filtering: the state the user gives each unit's box
        const char* filtering;  // the node's filtering before and after
    } cases[] = {
        {"k:6,200,13,5,3,0", "k:6,200,13,5,3,1,1000", Qt::PartiallyChecked, "1"},
        {"k:6,200,13,5,0", "k:6,200,13,5,2", Qt::Unchecked, "2"},
        {"k:6,200,13,5,0", "k:6,200,13,5,1", Qt::Checked, "1"},
    };
    const auto& c = cases[GetParam()];
    const bool delay = GetParam() == 0;
    for (int u = 0; u < 64; ++u) {
        if (u != 0 && !app->GetNodePtr()->FindFe(static_cast<unsigned>(u))) continue;
        link.node().setValue("k:6,200,13,5,3,0", "3000", u);
        link.node().setValue("k:6,200,13,5,0", c.box == Qt::Checked ? "2" : "1", u);
    }
    link.node().injectFault(c.refused, sim::Fault::RefuseIllegal);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::vector<unsigned> rows;
    openSettings(0, [&](CCfgPropertySheet& s) {
        auto* page = find<CNESPage8>(s);
        ASSERT_NE(page, nullptr);
        link.node().clearFaults();
        rows = page->TableUnits();
        if (delay) {
            auto* pre = page->control<QComboBox>(CNESPage8::kPreDelay);
            ASSERT_EQ(fw::fromQ(pre->itemText(10)), "1.0");
            pre->setCurrentIndex(10);
        } else {
            QTableWidget* table = page->Table();
            for (int row = 0; row < table->rowCount(); ++row) {
                QTableWidgetItem* box = table->item(row, CNESPage8::kColFiltering);
                EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
                box->setCheckState(c.box);
            }
        }
        link.node().clearReceived();
        s.pressButton(fw::IdOk);
    });
    EXPECT_GE(failures.count(), 1);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(sent(c.write).size(), rows.size());
    for (unsigned u : rows) {
        EXPECT_EQ(node("k:6,200,13,5,3,0", static_cast<int>(u)), delay ? "1000" : "3000") << u;
        EXPECT_EQ(node("k:6,200,13,5,0", static_cast<int>(u)), c.filtering) << u;
    }
}

INSTANTIATE_TEST_SUITE_P(DelayAndFiltering, FaultHandlingNotRead, ::testing::Values(0, 1, 2));

TEST_F(UnitSettingsFlow, FaultHandlingFilteringShowsAndSendsEachUnitsState) {
    const char* kFilter = "k:6,200,13,5,0";
    ASSERT_EQ(node(kFilter, kOrvuUnit), "1");  // the profile's; the node itself starts at Off
    const struct {
        const char* what;
        int toggle;  // the unit whose box is clicked, -1: none
        std::vector<std::string> writes;
        std::string node, indoor;
        bool lookAway = false;  // another page is shown, then this one again, before OK
    } cases[] = {
        {"nothing changed", -1, {}, "2", "1"},
        {"unit at On unticked", kOrvuUnit, {"k:6,200,13,5,2"}, "2", "2"},
        {"unit at Off ticked", 0, {"k:6,200,13,5,1"}, "1", "1"},
        {"unit at On unticked, another page looked at", kOrvuUnit, {"k:6,200,13,5,2"}, "2", "2", true},
        {"unit at Off ticked, another page looked at", 0, {"k:6,200,13,5,1"}, "1", "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        link.node().setValue(kFilter, "1", kOrvuUnit);
        link.node().setValue(kFilter, "2", 0);
        std::map<unsigned, bool> shown;
        openSettings(0, [&](CCfgPropertySheet& s) {
            auto* page = find<CNESPage8>(s);
            ASSERT_NE(page, nullptr);
            QTableWidget* table = page->Table();
            for (int row = 0; row < table->rowCount(); ++row) {
                QTableWidgetItem* box = table->item(row, CNESPage8::kColFiltering);
                const unsigned unit = box->data(Qt::UserRole).toUInt();
                shown[unit] = box->checkState() == Qt::Checked;
                if (static_cast<int>(unit) == c.toggle)
                    box->setCheckState(shown[unit] ? Qt::Unchecked : Qt::Checked);
            }
            if (c.lookAway) {
                const int here = s.activeIndex();
                ASSERT_GT(s.pageCount(), 1);
                ASSERT_TRUE(s.setActivePage(here == 0 ? 1 : 0));
                ASSERT_TRUE(s.setActivePage(here));
            }
            link.node().clearReceived();
            s.pressButton(fw::IdOk);
        });
        ASSERT_EQ(shown.count(0u), 1u);
        ASSERT_EQ(shown.count(static_cast<unsigned>(kOrvuUnit)), 1u);
        EXPECT_FALSE(shown[0]);
        EXPECT_TRUE(shown[kOrvuUnit]);
        std::vector<std::string> writes;
        for (const std::string& t : sent("k:6,200,13,5,"))
            if (t.size() == std::string("k:6,200,13,5,1").size()) writes.push_back(t);
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(node(kFilter, 0), c.node);
        EXPECT_EQ(node(kFilter, kOrvuUnit), c.indoor);
    }
}

// The AIS items come with the unit's software (feature 25): without it the page binds nothing and
// the sheet leaves it out.
TEST_F(UnitSettingsFlow, IndoorUnitWithoutAisSoftwareHasNoAisPage) {
    ASSERT_FALSE(tesk::HasFeature(25, kOrvuUnit));
    std::vector<std::string> titles;
    openSettings(kOrvuUnit, [&](CCfgPropertySheet& s) {
        for (int i = 0; i < s.pageCount(); ++i) titles.push_back(s.page(i)->title());
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "AIS"), 0);
}

TEST_F(UnitSettingsFlow, FactoryDefaultsRestoreWaitsOnTheFakeClockAndBringsTheViewsBack) {
    CPrgs runner;
    CPrgsCfgActor actor;
    actor.m_pModel = app->GetModel();
    actor.m_pLink = app->GetCommCore();
    CFactoryDefaults page(kOrvuUnit, "ORVU 19", &runner, &actor);
    ASSERT_NE(page.RestoreItem(), nullptr);
    ui.answerMessage(fw::IdYes);
    ui.answerMessage(fw::IdOk);
    const auto before = base::nowMs();
    page.OnRestoreFactoryDefaults();
    EXPECT_EQ(sent("m:5,200,25,5"), std::vector<std::string>{"m:5,200,25,5"});
    EXPECT_GE(base::nowMs() - before, 45000);
    EXPECT_EQ(restarts, 1);
    // The question names the unit; the end of the wait says the unit is back, read again.
    ASSERT_EQ(ui.messages().size(), 2u);
    const std::string unit = tesk::UnitLabel(kOrvuUnit);
    EXPECT_NE(ui.messages()[0].text.find("restore the factory defaults for " + unit + "?"), std::string::npos)
        << ui.messages()[0].text;
    EXPECT_EQ(ui.messages()[1].text,
              "The factory defaults of " + unit + " are restored; the unit answers again.");
}

// After the unit restarts, the sheet's other pages read it again: their items are no longer read.
// An edit on another page that was not sent yet stays, marked, and is not read over.
TEST_F(UnitSettingsFlow, ResetAndFactoryDefaultsMakeTheSheetReadAgain) {
    for (const bool factoryDefaults : {true, false}) {
        SCOPED_TRACE(factoryDefaults ? "factory defaults" : "hardware reset");
        CPrgs runner;
        CPrgsCfgActor actor;
        actor.m_pModel = app->GetModel();
        actor.m_pLink = app->GetCommCore();
        ASSERT_EQ(actor.AddCfgObject(0, 1262, -1, -1, nullptr), 0);  // another page's item
        CCfgObject* edited = nullptr;
        ASSERT_EQ(actor.AddCfgObject(0, 1001, -1, -1, &edited), 0);
        auto restartWithEverythingRead = [&](auto& page, auto run) {
            CQelProgressInfo sink;
            ASSERT_EQ(actor.ActRefresh(sink), 0);
            ASSERT_FALSE(actor.IsRefreshNeeded());
            edited->SetValueFromString("Unsent name");
            edited->SetAsModified();
            ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });
            (page.*run)();
            EXPECT_TRUE(actor.IsRefreshNeeded());
            EXPECT_TRUE(edited->IsModified());
            link.node().clearReceived();
            ASSERT_EQ(actor.ActRefresh(sink), 0);
            EXPECT_TRUE(sent("k:4,2,0").empty());
            std::string name;
            EXPECT_EQ(edited->GetValueAsString(name), "Unsent name");
            EXPECT_TRUE(edited->IsModified());
            CfgItemMarks::ClearEdit(*edited);
        };
        if (factoryDefaults) {
            CFactoryDefaults page(kOrvuUnit, "ORVU 19", &runner, &actor);
            restartWithEverythingRead(page, &CFactoryDefaults::OnRestoreFactoryDefaults);
        } else {
            COrvuSettingPageReset page(kOrvuUnit, "ORVU 19", &runner, &actor);
            restartWithEverythingRead(page, &COrvuSettingPageReset::OnSendReset);
        }
    }
}

TEST_F(UnitSettingsFlow, FactoryDefaultsNoSendsNothing) {
    CPrgs runner;
    CPrgsCfgActor actor;
    CFactoryDefaults page(kOrvuUnit, "ORVU 19", &runner, &actor);
    ui.answerMessage(fw::IdNo);
    page.OnRestoreFactoryDefaults();
    EXPECT_TRUE(sent("m:5,200,25,5").empty());
    EXPECT_EQ(restarts, 0);
}

// A refusal is the node's answer, not the silence of a restarting unit: no wait, the failure shown,
// and the follow-up runs all the same.
TEST_F(UnitSettingsFlow, RefusedRestartIsReportedWithoutTheWait) {
    for (const char* command : {"m:5,200,25,5", "m:11,2"}) {
        restarts = 0;
        link.node().clearFaults();
        link.node().injectFault(command, sim::Fault::RefuseFunctional);
        int shown = 0;
        tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
            ++shown;
            d.endDialog(fw::IdOk);
        });
        CPrgs runner;
        CPrgsCfgActor actor;
        // The sleeps, not the clock: under load a wait on another thread can let the fake clock jump.
        const auto before = clock->clock().sleptMs();
        ui.clear();
        ui.onMessage([](const fw::MessageRequest& r) {
            return (r.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
        });
        if (std::string(command) == "m:11,2") {
            COrvuSettingPageReset page(kOrvuUnit, "ORVU 19", &runner, &actor);
            page.OnSendReset();
        } else {
            CFactoryDefaults page(kOrvuUnit, "ORVU 19", &runner, &actor);
            page.OnRestoreFactoryDefaults();
        }
        EXPECT_LT(clock->clock().sleptMs() - before, 45000) << command;
        EXPECT_EQ(restarts, 1) << command;
        // The node's refusal, with its reason.
        EXPECT_EQ(shown, 0) << command;
        ASSERT_FALSE(ui.messages().empty()) << command;
        EXPECT_EQ(ui.messages().back().text, "IUA (ORVU 19) was not restarted: the node refused it (functional error).")
            << command;
    }
}

TEST_F(UnitSettingsFlow, FactoryDefaultsAvailabilityEnablesTheButton) {
    const std::pair<const char*, bool> cases[] = {{"FALSE", false}, {"NOT FALSE", false}, {"TRUE", true}};
    for (const auto& c : cases) {
        // Named copies: a lambda may not capture a structured binding in every compiler we build with.
        const std::string text = c.first;
        const bool enabled = c.second;
        link.node().setValue("k:25,6", text, kOrvuUnit);
        CPrgs runner;
        CPrgsCfgActor actor;
        CFactoryDefaults page(kOrvuUnit, "ORVU 19", &runner, &actor);
        fw::PropertySheet sheet;
        sheet.addPage(&page);
        tesktest::ModalWatch<fw::PropertySheet> watch([&](fw::PropertySheet& s) {
            EXPECT_EQ(page.isItemEnabled(CFactoryDefaults::kRestoreButton), enabled) << text;
            s.pressButton(fw::IdCancel);
        });
        sheet.doModal();
        sheet.removePage(&page);
    }
}

// (connected, need, force) -> sent; offline nothing happens whatever is asked.
TEST_F(UnitSettingsFlow, InstallAllTable) {
    int need = 0;
    app->GetNodePtr()->QueryNeedInstallAll(need);
    for (const bool force : {false, true}) {
        link.node().clearReceived();
        const bool expected = force || need != 0;
        bool sentOut = !expected;
        CPrgs runner;
        tesk::RunInstallAll(runner, sentOut, force);
        EXPECT_EQ(sentOut, expected) << force;
        EXPECT_EQ(sent("m:6,2,2,1").size(), expected ? 1u : 0u) << force;
    }
    // Every present unit is installed now: a fresh structure read sees nothing to install.
    for (const auto& u : link.node().units()) EXPECT_EQ(u.installed, u.present) << u.feNumber;
}

TEST_F(UnitSettingsFlow, InstallAllOfflineDoesNothing) {
    connection().Disconnect();
    ASSERT_NE(app->GetConnectionState(), 2);
    bool sentOut = true;
    CPrgs runner;
    tesk::RunInstallAll(runner, sentOut, true);
    EXPECT_FALSE(sentOut);
}

TEST_F(UnitSettingsFlow, RefusedInstallAllIsListedAndNotSent) {
    link.node().injectFault("m:6,2,2,1", sim::Fault::RefuseIllegal);
    int rows = -1;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        rows = d.GetRowCount();
        d.endDialog(fw::IdOk);
    });
    bool sentOut = true;
    CPrgs runner;
    tesk::RunInstallAll(runner, sentOut, true);
    EXPECT_FALSE(sentOut);
    EXPECT_EQ(rows, 1);
}

// The calibration wizard's two pages, the first unit put into calibration mode.
struct CalibrationWizard {
    OscillatorCalibrationStartPage start;
    OscillatorCalibrationCalibratePage calibrate;
    bool Begin() {
        start.SetCalibratePage(&calibrate);
        start.onSetActive();
        if (start.onWizardNext() != 0) return false;
        calibrate.onSetActive();
        return true;
    }
};

TEST_F(UnitSettingsFlow, OscillatorCalibrationSession) {
    OscillatorCalibrationStartPage start;
    OscillatorCalibrationCalibratePage calibrate;
    start.SetCalibratePage(&calibrate);
    start.onSetActive();
    ASSERT_GE(start.Units()->count(), 1);
    EXPECT_EQ(fw::fromQ(start.Units()->itemText(0)), "IUA");
    ASSERT_EQ(start.onWizardNext(), 0);
    calibrate.onSetActive();
    EXPECT_EQ(calibrate.CurrentValue(), 128);
    EXPECT_EQ(calibrate.itemText(OscillatorCalibrationCalibratePage::kOriginal), "128");
    // 138: exactly ten steps, sent without a question.
    calibrate.setItemText(OscillatorCalibrationCalibratePage::kValue, "138");
    calibrate.OnSetValue();
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(calibrate.CurrentValue(), 138);
    // 150: twelve steps, asked; No sends nothing and the edit shows the unit's value again.
    ui.answerMessage(fw::IdNo);
    calibrate.setItemText(OscillatorCalibrationCalibratePage::kValue, "150");
    calibrate.OnSetValue();
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(calibrate.itemText(OscillatorCalibrationCalibratePage::kValue), "138");
    // An arrow click sends the next value at once.
    calibrate.OnDeltaposSpin(1);
    EXPECT_EQ(calibrate.CurrentValue(), 139);
    // Out of the unit's range: refused here, nothing sent.
    ui.answerMessage(fw::IdOk);
    calibrate.setItemText(OscillatorCalibrationCalibratePage::kValue, "300");
    calibrate.OnSetValue();
    ui.answerMessage(fw::IdYes);
    EXPECT_TRUE(calibrate.onWizardFinish());
    const std::vector<std::string> expected = {"k:9,200,3,1", "k:9,200,3,0",   "k:9,200,3,4,138", "k:9,200,3,0",
                                               "k:9,200,3,0", "k:9,200,3,4,139", "k:9,200,3,0", "k:9,200,3,0",
                                               "k:9,200,3,5"};
    EXPECT_EQ(sent("k:9,200,3,"), expected);
}

TEST_F(UnitSettingsFlow, OscillatorCalibrationStopsWhenTheStartFails) {
    link.node().injectFault("k:9,200,3,1", sim::Fault::RefuseFunctional);
    OscillatorCalibrationStartPage start;
    OscillatorCalibrationCalibratePage calibrate;
    start.SetCalibratePage(&calibrate);
    start.onSetActive();
    ui.answerMessage(fw::IdOk);
    EXPECT_EQ(start.onWizardNext(), fw::kStay);
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(sent("k:9,200,3,"), std::vector<std::string>{"k:9,200,3,1"});
}

// The unit takes the start but its answer is lost (the node falls silent a moment, or the user
// cancels the wait): the wizard stays on its start page, and leaving it cancels the calibration the
// unit may be in.
TEST_F(UnitSettingsFlow, OscillatorCalibrationStartWithoutAnswerIsCancelledWhenTheWizardIsLeft) {
    const unsigned unit = app->GetNodePtr()->FindFeFromSlotName("IUA")->GetFeNumber();
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel while the answer is awaited" : "no answer");
        link.node().clearReceived();
        OscillatorCalibrationStartPage start;
        OscillatorCalibrationCalibratePage calibrate;
        start.SetCalibratePage(&calibrate);
        start.onSetActive();
        // What the unit did with the start, though its answer never came.
        link.node().setValue("sim:osc:active", "1", static_cast<int>(unit));
        link.node().injectFault("k:9,200,3,1", sim::Fault::Silence);
        if (cancel) clock->clock().setAutoAdvance(false);
        int cancelled = 0;
        {
            tesktest::ModalWatch<CPrgsDlg> watch([&](CPrgsDlg& d) {
                if (!cancel) return;
                // Cancel once the start has gone out.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (sent("k:9,200,3,").empty() && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++cancelled;
                d.CancelButton()->click();
            });
            ui.answerMessage(fw::IdOk);
            EXPECT_EQ(start.onWizardNext(), fw::kStay);
        }
        clock->clock().setAutoAdvance(true);
        link.node().clearFaults();
        EXPECT_EQ(cancelled, cancel ? 1 : 0);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_NE(ui.messages()[0].text.find("may be in calibration mode"), std::string::npos) << ui.messages()[0].text;
        EXPECT_EQ(start.MaybeInCalibration(), unit);
        ui.clear();
        start.onCancel();
        EXPECT_TRUE(ui.messages().empty());
        // The start (the link may have repeated it), then the cancel.
        const std::vector<std::string> s = sent("k:9,200,3,");
        ASSERT_GE(s.size(), 2u);
        EXPECT_EQ(s.back(), "k:9,200,3,6");
        EXPECT_EQ(std::count(s.begin(), s.end(), "k:9,200,3,1"), static_cast<long>(s.size()) - 1);
        EXPECT_EQ(link.node().value("sim:osc:active", static_cast<int>(unit)).value_or(""), "");
    }
}

// The unit leaves calibration mode when it stores, and refuses a repeated store: the link must not
// repeat a store whose answer it lost, or the user is told the store was refused while the unit runs
// the new value. Unanswered, the store is judged by the unit's state: out of calibration mode, it
// stored; still in it, it did not, and the wizard stays for another Finish.
TEST_F(UnitSettingsFlow, OscillatorCalibrationStoreWhoseAnswerWasLostIsJudgedByTheUnit) {
    const unsigned unit = app->GetNodePtr()->FindFeFromSlotName("IUA")->GetFeNumber();
    const int u = static_cast<int>(unit);
    const struct {
        const char* name;
        sim::Fault fault;
        bool finished;
    } cases[] = {{"taken, answer lost", sim::Fault::AnswerLost, true}, {"not taken", sim::Fault::Silence, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().setValue("sim:osc:value", "128", u);
        CalibrationWizard wizard;
        ASSERT_TRUE(wizard.Begin());
        auto& calibrate = wizard.calibrate;
        calibrate.setItemText(OscillatorCalibrationCalibratePage::kValue, "131");
        calibrate.OnSetValue();
        ui.clear();
        link.node().clearReceived();
        link.node().injectFault("k:9,200,3,5", c.fault, 1);
        ui.answerMessage(fw::IdYes);
        if (!c.finished) ui.answerMessage(fw::IdOk);
        EXPECT_EQ(calibrate.onWizardFinish(), c.finished);
        link.node().clearFaults();
        const std::vector<std::string> s = sent("k:9,200,3,");
        EXPECT_EQ(std::count(s.begin(), s.end(), "k:9,200,3,5"), 1) << ::testing::PrintToString(s);
        std::vector<std::string> said;
        for (const auto& m : ui.messages()) said.push_back(m.text);
        // The store's question, and for a store not taken what went wrong; never a refusal.
        ASSERT_EQ(said.size(), c.finished ? 1u : 2u) << ::testing::PrintToString(said);
        for (const auto& t : said) EXPECT_EQ(t.find("refused"), std::string::npos) << t;
        EXPECT_EQ(link.node().value("sim:osc:active", u).value_or(""), c.finished ? "" : "1");
        EXPECT_EQ(link.node().value("sim:osc:value", u).value_or(""), "131");
        if (!c.finished) {
            // Still in calibration mode: the next Finish stores.
            ui.answerMessage(fw::IdYes);
            EXPECT_TRUE(calibrate.onWizardFinish());
            EXPECT_EQ(link.node().value("sim:osc:active", u).value_or(""), "");
        }
    }
}

TEST_F(UnitSettingsFlow, OscillatorCalibrationCancelAfterFinishAnsweredNo) {
    CalibrationWizard wizard;
    ASSERT_TRUE(wizard.Begin());
    auto& calibrate = wizard.calibrate;
    ui.answerMessage(fw::IdNo);
    EXPECT_FALSE(calibrate.onWizardFinish());
    calibrate.onCancel();
    const auto s = sent("k:9,200,3,");
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back(), "k:9,200,3,6");
    EXPECT_EQ(std::count(s.begin(), s.end(), "k:9,200,3,5"), 0);
}

// The unit's calibration value is only known from its status reply. With that reply missing (refused,
// unanswered or cut short) a step is never taken from a value the unit did not give: an arrow click
// reads the status again and steps from the unit's value, or sends nothing; a typed value is asked
// about, as its distance from the unit's value is not known. Questions are answered No.
TEST_F(UnitSettingsFlow, OscillatorCalibrationNeverStepsFromAValueTheUnitDidNotGive) {
    const int u = static_cast<int>(app->GetNodePtr()->FindFeFromSlotName("IUA")->GetFeNumber());
    const struct {
        const char* name;
        sim::Fault fault;  // None: the unit cuts its status reply short
        int times;         // status replies lost (-1: every one)
        const char* arrowSends;
        bool typedAsked;   // "125" typed and Set: asked first
    } cases[] = {
        {"first status refused", sim::Fault::RefuseFunctional, 1, "k:9,200,3,4,126", false},
        {"every status refused", sim::Fault::RefuseFunctional, -1, nullptr, true},
        {"every status unanswered", sim::Fault::Silence, -1, nullptr, true},
        {"every status cut short", sim::Fault::None, -1, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().setValue("sim:osc:value", "125", u);
        CalibrationWizard wizard;
        wizard.start.SetCalibratePage(&wizard.calibrate);
        wizard.start.onSetActive();
        ASSERT_EQ(wizard.start.onWizardNext(), 0);
        if (c.fault == sim::Fault::None)
            link.node().setValue("sim:osc:short", "5", u);
        else
            link.node().injectFault("k:9,200,3,0", c.fault, c.times);
        std::vector<std::string> asked;
        ui.onMessage([&](const fw::MessageRequest& r) {
            if ((r.flags & fw::kButtonMask) != fw::kYesNo) return int(fw::IdOk);
            asked.push_back(r.text);
            return int(fw::IdNo);
        });
        auto& calibrate = wizard.calibrate;
        calibrate.onSetActive();
        EXPECT_EQ(calibrate.itemText(OscillatorCalibrationCalibratePage::kValue), "");
        link.node().clearReceived();
        calibrate.OnDeltaposSpin(1);
        EXPECT_EQ(sent("k:9,200,3,4,"), c.arrowSends ? std::vector<std::string>{c.arrowSends} : std::vector<std::string>{});
        link.node().clearReceived();
        calibrate.setItemText(OscillatorCalibrationCalibratePage::kValue, "125");
        calibrate.OnSetValue();
        EXPECT_EQ(asked.size(), c.typedAsked ? 1u : 0u);
        if (c.typedAsked) {
            EXPECT_TRUE(sent("k:9,200,3,4,").empty());
            EXPECT_EQ(calibrate.itemText(OscillatorCalibrationCalibratePage::kValue), "");
        }
        link.node().clearFaults();
        link.node().setValue("sim:osc:short", "", u);
        ui.onMessage({});
        calibrate.onCancel();
        EXPECT_EQ(link.node().value("sim:osc:active", u).value_or(""), "");
        EXPECT_EQ(link.node().value("sim:osc:value", u).value_or(""), "125");
        ui.clear();
    }
}

// A set whose answer was lost may have been taken: with the status then refused, the box does not show
// the value from before as the unit's, and the next arrow steps from what the unit reports.
TEST_F(UnitSettingsFlow, OscillatorCalibrationSetWithoutAnswerMakesTheValueUnknown) {
    const int u = static_cast<int>(app->GetNodePtr()->FindFeFromSlotName("IUA")->GetFeNumber());
    link.node().setValue("sim:osc:value", "125", u);
    CalibrationWizard wizard;
    ASSERT_TRUE(wizard.Begin());
    auto& calibrate = wizard.calibrate;
    link.node().injectFault("k:9,200,3,4,", sim::Fault::AnswerLost);
    link.node().injectFault("k:9,200,3,0", sim::Fault::RefuseFunctional, 1);
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    calibrate.setItemText(OscillatorCalibrationCalibratePage::kValue, "130");
    calibrate.OnSetValue();
    link.node().clearFaults();
    EXPECT_EQ(link.node().value("sim:osc:value", u).value_or(""), "130");
    EXPECT_EQ(calibrate.itemText(OscillatorCalibrationCalibratePage::kValue), "");
    link.node().clearReceived();
    calibrate.OnDeltaposSpin(1);
    EXPECT_EQ(sent("k:9,200,3,4,"), std::vector<std::string>{"k:9,200,3,4,131"});
    ui.onMessage({});
    calibrate.onCancel();
    EXPECT_EQ(link.node().value("sim:osc:active", u).value_or(""), "");
}

TEST_F(UnitSettingsFlow, SettingsOfTheEquipmentViewOpenTheUnitSheet) {
    std::vector<std::string> titles;
    EXPECT_TRUE(CanOpenUnitSheet(kOrvuUnit, 0));
    openSettings(kOrvuUnit, [&](CCfgPropertySheet& s) {
        for (int i = 0; i < s.pageCount(); ++i) titles.push_back(s.page(i)->title());
        s.pressButton(fw::IdCancel);
    });
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles.front(), "Interfaces");
    EXPECT_EQ(titles[1], "Performance Management");
    EXPECT_EQ(titles.back(), "Hardware Reset");
}

// Neither a node nor a node file open: there is no unit to set, so no sheet opens to show the
// controls' own starting values as if they were a node's; the user is told why.
class NothingOpenFlow : public UnitSettingsFlow {
protected:
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        tesk::installNodeOperations();
        tesk::installFrameTools();
        tesk::installNodeSettings();
        ASSERT_TRUE(start());
        ASSERT_EQ(app->GetConnectionState(), 0);
    }
};

TEST_F(NothingOpenFlow, SettingsAndIdentificationsOpenNoSheetAndSayWhy) {
    for (int mode : {0, 1}) {
        ui.answerMessage(fw::IdOk);
        tesktest::ModalWatch<CCfgPropertySheet> watch([](CCfgPropertySheet& s) { s.pressButton(fw::IdCancel); });
        OpenUnitSheet(0, mode);
        EXPECT_EQ(watch.count(), 0) << mode;
        ASSERT_EQ(ui.messages().size(), static_cast<std::size_t>(mode + 1)) << mode;
        EXPECT_NE(ui.messages().back().text.find("No node is connected and no node file is open"), std::string::npos)
            << ui.messages().back().text;
    }
}

// ---- the Ethernet plug-in

class TormFlow : public UnitSettingsFlow {
public:
    TormFlow() : UnitSettingsFlow("pelta_units") {}

protected:
    // Shows the plug-in's SIO page alone in a sheet and runs act while it is shown; act ends the sheet.
    void showSioPage(const std::function<void(TormSioSettings&, CCfgPropertySheet&)>& act) {
        CPrgs runner;
        CPrgsCfgActor actor;
        actor.m_pModel = app->GetModel();
        actor.m_pLink = app->GetCommCore();
        runner.SetActor(&actor);
        TormSioSettings page(3, &runner, &actor);
        CCfgPropertySheet sheet;
        sheet.addPage(&page);
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(page, s); }); });
        sheet.doModal();
        sheet.removePage(&page);
        EXPECT_EQ(watch.count(), 1);
    }
};

TEST_F(TormFlow, SioCapacityAboveTheTarvexIsRefused) {
    showSioPage([&](TormSioSettings& page, CCfgPropertySheet& s) {
        auto* tarvex = page.control<QComboBox>(335);
        auto* capacity = page.control<QComboBox>(331);
        ASSERT_NE(tarvex, nullptr);
        ASSERT_NE(capacity, nullptr);
        ASSERT_GE(capacity->count(), 17);
        tarvex->setCurrentIndex(1);  // 4X2Mbit/s: 8 Mbit/s
        ui.answerMessage(fw::IdOk);
        capacity->setCurrentIndex(5);  // 10 Mbit/s
        page.OnSio1CapacityChanged();
        EXPECT_EQ(capacity->currentIndex(), 0);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "SIO capacity cannot exceed Tarvex capacity.");
        tarvex->setCurrentIndex(2);  // 8X2Mbit/s: 16 Mbit/s
        capacity->setCurrentIndex(5);
        page.OnSio1CapacityChanged();
        EXPECT_EQ(capacity->currentIndex(), 5);
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(node("k:6,5,4,200,1,0", 3), "10");
}

// The Tarvex capacity an SIO capacity is checked against is not read: the unit that carries the bus
// had its settings replaced (factory defaults) and the node refuses the read again. The check has
// nothing to judge by, so the user's choice stands and reaches the node; it is never taken back to
// "0 Mbit/s" against a capacity the node never gave. The node runs 1IU+2OU protection: SIO 2 rides on
// Tarvex 3 of the bus plug-in.
struct UnreadTarvex {
    const char* name;
    unsigned carrier;        // the unit of the Tarvex
    const char* tarvexRead;  // its capacity read, which the node refuses
    int capacityBox;
    const char* sioKey;
};

namespace nr = tesktest::notread;

class TormUnreadTarvex : public TormFlow, public ::testing::WithParamInterface<UnreadTarvex> {
protected:
    void SetUp() override {
        // The node's own values, none of them the program's first choices: the buses at 16X2Mbit/s,
        // both SIO interfaces at 6 Mbit/s.
        for (const char* bus : {"k:6,5,1,200,1,0", "k:6,5,2,200,1,0"}) link.node().setValue(bus, "4", 1);
        link.node().setValue("k:6,5,3,200,1,0", "4", 4);
        for (const char* sio : {"k:6,5,4,200,1,0", "k:6,5,5,200,1,0"}) link.node().setValue(sio, "6", 3);
        TormFlow::SetUp();
        tesk::UnitSettingsReplaced(GetParam().carrier, base::nowMs() + 1, false);
        link.node().injectFault(GetParam().tarvexRead, sim::Fault::RefuseFunctional);
    }
};

TEST_P(TormUnreadTarvex, LeavesTheSioCapacityChoiceToTheNode) {
    const UnreadTarvex& c = GetParam();
    ASSERT_EQ(tesk::OperatingMode(), 1);
    tesktest::ModalWatch<CPrgsResultDlg> refusals([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    nr::NodeState before;
    showSioPage([&](TormSioSettings& page, CCfgPropertySheet& s) {
        // After the page's reads: a plug-in takes its factory values at its first command.
        before = nr::Snapshot(link.node());
        auto* capacity = page.control<QComboBox>(c.capacityBox);
        ASSERT_NE(capacity, nullptr);
        ASSERT_GE(capacity->count(), 17);
        EXPECT_EQ(capacity->currentText().toStdString(), "6 Mbit/s");
        capacity->setCurrentIndex(5);  // 10 Mbit/s
        emit capacity->activated(5);
        EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text;
        EXPECT_EQ(capacity->currentText().toStdString(), "10 Mbit/s");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(refusals.count(), 1) << "the refused read was not said";
    EXPECT_EQ(node(c.sioKey, 3), "10");
    const std::set<std::string> changed = nr::Changed(before, nr::Snapshot(link.node()));
    EXPECT_EQ(changed.size(), 1u) << ::testing::PrintToString(changed);
}

INSTANTIATE_TEST_SUITE_P(Sio, TormUnreadTarvex,
                         ::testing::Values(UnreadTarvex{"Sio1", 1, "k:6,5,1,200,1,0", 331, "k:6,5,4,200,1,0"},
                                           UnreadTarvex{"Sio2", 4, "k:6,5,3,200,1,0", 333, "k:6,5,5,200,1,0"}),
                         [](const ::testing::TestParamInfo<UnreadTarvex>& i) { return std::string(i.param.name); });

TEST_F(TormFlow, TarvexBerOfThePlugInEditsItsSioInterfaces) {
    CPrgs runner;
    CPrgsCfgActor actor;
    actor.m_pModel = app->GetModel();
    actor.m_pLink = app->GetCommCore();
    runner.SetActor(&actor);
    CfgOrvuSettingsAis page(3, "TORM", &runner, &actor, 480);
    EXPECT_EQ(page.FirstInterface(), 4);
    EXPECT_EQ(page.SecondInterface(), 5);
    EXPECT_EQ(page.FirstItemsUnit(), 3u);
    EXPECT_EQ(page.ActionItem(), 1572u);
    ASSERT_NE(page.BoundItem(357), nullptr);
    ASSERT_NE(page.BoundItem(358), nullptr);
    ASSERT_NE(page.BoundItem(123), nullptr);
    ASSERT_NE(page.BoundItem(360), nullptr);
    CCfgPropertySheet sheet;
    sheet.addPage(&page);
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        actAndClose(s, [&] {
            EXPECT_EQ(page.itemText(228), "SIO 1");
            EXPECT_EQ(page.itemText(229), "SIO 2");
            auto* threshold = page.control<QComboBox>(358);
            ASSERT_NE(threshold, nullptr);
            threshold->setCurrentIndex(threshold->findText(QStringLiteral("1E-6 errors/sec")));
            s.pressButton(fw::IdOk);
        });
    });
    sheet.doModal();
    sheet.removePage(&page);
    EXPECT_EQ(sent("k:6,7,4,811,4,1,"), std::vector<std::string>{"k:6,7,4,811,4,1,6"});
    EXPECT_TRUE(sent("k:6,7,5,811,4,1,").empty());
    EXPECT_TRUE(sent("k:6,200,7,").empty() || sent("k:6,200,7,4,811,1,1,").empty());
    EXPECT_EQ(node("k:6,7,4,811,4,0", 3), "6");
}

TEST_F(TormFlow, PlugInSheetHasItsPagesInOrder) {
    std::vector<std::string> titles;
    openSettings(3, [&](CCfgPropertySheet& s) {
        for (int i = 0; i < s.pageCount(); ++i) titles.push_back(s.page(i)->title());
        s.pressButton(fw::IdCancel);
    });
    std::vector<std::string> expected{"Ethernet", "Operation Mode", "SIO", "Tarvex BER"};
    if (tesk::TormCosSupported(3)) expected.insert(expected.end(), {"Class of Service", "VLAN"});
    EXPECT_EQ(titles, expected);
}

}  // namespace
