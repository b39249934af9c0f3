// The network settings' lists against a node that refuses their reads (the whole list, or one row of
// it): the list says it was not read and why, no free index is proposed from it, and OK leaves the
// node's list as it was.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/DateTimeText.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NetworkPages.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/NtpPage.h"
#include "node-settings/OspfPages.h"
#include "node-settings/SnmpPages.h"
#include "node-settings/UnitSheets.h"
#include "shell/connect/Connection.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/CancelWhenOffered.h"
#include "tesk/Shots.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/CfgCtrlTables.h"

namespace table_lists_not_read {

// On a node with a radio of each family, and a protected one (a TRESK node has no network settings).
class TableListsFlow : public tesktest::NodeSettingsFlow, public ::testing::WithParamInterface<const char*> {
protected:
    TableListsFlow() : NodeSettingsFlow(GetParam()) { indoorVersion = "OVU190003 C1"; }
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        if (!tesk::HasFeature(53, 0) || !tesk::HasFeature(70, 0)) GTEST_SKIP() << "software without the lists";
    }
};

// The sheet's page of that class, made the active one; null when the sheet has none.
template <class Page>
Page* pageOf(CCfgPropertySheet& s) {
    for (int i = 0; i < s.pageCount(); ++i)
        if (auto* p = dynamic_cast<Page*>(s.page(i))) {
            s.setActivePage(i);
            return p;
        }
    return nullptr;
}

// One list: where the node keeps it, what it holds, the read to refuse, and its list on its page.
struct Case {
    const char* name;
    const char* key;
    const char* rows;
    const char* refused;
    int shown;  // rows the read got before the refusal
    std::vector<std::string> writes;  // the list's write commands
    std::function<CCfgCtrlList*(CCfgPropertySheet&)> list;
    std::function<void(CCfgPropertySheet&)> newRow = {};  // the page's New, where it proposes an index
    sim::Fault fault = sim::Fault::RefuseIllegal;
    const char* why = "the node refused the read (illegal command)";
};

// The rows a list's text holds, one a line.
int rowCount(const Case& c) {
    return static_cast<int>(std::count(c.rows, c.rows + std::strlen(c.rows), '\n'));
}

template <class Page, class List>
std::function<CCfgCtrlList*(CCfgPropertySheet&)> listOf(List* (Page::*get)() const) {
    return [get](CCfgPropertySheet& s) -> CCfgCtrlList* {
        Page* page = pageOf<Page>(s);
        return page ? (page->*get)() : nullptr;
    };
}

// The list a page binds to one of its controls.
template <class Page>
std::function<CCfgCtrlList*(CCfgPropertySheet&)> boundList(int control) {
    return [control](CCfgPropertySheet& s) -> CCfgCtrlList* {
        Page* page = pageOf<Page>(s);
        return page ? dynamic_cast<CCfgCtrlList*>(page->Binder(control)) : nullptr;
    };
}

const char* const kRoutes = "1;10.1.0.0;255.255.0.0;10.0.0.2\n2;10.2.0.0;255.255.0.0;10.0.0.2\n";
const char* const kTraps = "1;c1;1;10.0.0.7;162;ops;1\n2;c2;1;10.0.0.8;162;noc;1\n";
const char* const kLinks = "1;10.0.0.1;0.0.0.1\n2;10.0.0.2;0.0.0.1\n";
const char* const kServers = "1;1;10.0.0.1;1\n5;0;10.0.0.5;1\n";
const char* const kAreas = "A;1;0.0.0.3;1\nA;2;0.0.0.5;2\n";
const char* const kNeighbours = "1;1.1.1.1;10.0.0.1;8\n2;1.1.1.2;10.0.0.2;8\n";
const char* const kDynamicRoutes = "10.7.0.0;10.0.0.2;255.255.0.0;2;1\n10.8.0.0;10.0.0.2;255.255.0.0;3;1\n";
// More than the node's first page of dynamic routes (16 rows a page).
const std::string& ManyDynamicRoutes() {
    static const std::string rows = [] {
        std::string t;
        for (int i = 1; i <= 18; ++i) t += "10." + std::to_string(i) + ".0.0;10.0.0.2;255.255.0.0;2;1\n";
        return t;
    }();
    return rows;
}

// Each list with one read refused: the whole list, or one row of it.
const std::vector<Case>& ListCases() {
    static const std::vector<Case> cases = {
        {"static routes", "sim:routes", kRoutes, "k:6,2,200,1,3,0", 0, {"k:6,2,200,1,3,1,", "k:6,2,200,1,3,2,"},
         listOf(&OrvueRoutingTable::Routes)},
        {"trap destinations", "sim:traps", kTraps, "k:6,2,200,2,1,1,1,0", 0, {"k:6,2,200,2,1,1,1,1", "k:6,2,200,2,1,1,1,2,"},
         listOf(&OrvueFaultTrapPage::Traps),
         [](CCfgPropertySheet& s) { pageOf<OrvueFaultTrapPage>(s)->OnNewTrap(); }},
        {"trap destination 2", "sim:traps", kTraps, "k:6,2,200,2,1,1,1,0,2", 1, {"k:6,2,200,2,1,1,1,1", "k:6,2,200,2,1,1,1,2,"},
         listOf(&OrvueFaultTrapPage::Traps),
         [](CCfgPropertySheet& s) { pageOf<OrvueFaultTrapPage>(s)->OnCopyTrap(); }},
        {"virtual links", "sim:vlinks", kLinks, "k:6,2,200,6,4,0", 0, {"k:6,2,200,6,4,1,", "k:6,2,200,6,4,2,"}, listOf(&OrvueOSPF::Links)},
        {"NTP servers", "sim:ntp", kServers, "k:6,2,200,5,2,0", 0, {"m:6,2,200,5,3,"},
         listOf(&OrvueNTPSettings::Servers),
         [](CCfgPropertySheet& s) { pageOf<OrvueNTPSettings>(s)->OnNewServer(); }},
        {"NTP server 5", "sim:ntp", kServers, "k:6,2,200,5,2,0,5", 1, {"m:6,2,200,5,3,"},
         listOf(&OrvueNTPSettings::Servers),
         [](CCfgPropertySheet& s) { pageOf<OrvueNTPSettings>(s)->OnNewServer(); }},
        {"OSPF areas", "sim:ospf", kAreas, "k:6,2,200,6,3,0", 0, {"k:6,2,200,6,3,1,", "k:6,2,200,6,3,2,"},
         listOf(&OrvueOSPF::Areas)},
        // Paged reads: the first page refused, or the page after the rows (the read cut short).
        {"OSPF neighbours", "sim:neighbours", kNeighbours, "k:7,200,2,6,3,0", 0, {},
         boundList<OrvueNeighbourTable>(OrvueNeighbourTable::kList), {}},
        {"OSPF neighbours cut short", "sim:neighbours", kNeighbours, "k:7,200,2,6,3,1", 2, {},
         boundList<OrvueNeighbourTable>(OrvueNeighbourTable::kList), {}},
        {"OSPF neighbours silent after the first page", "sim:neighbours", kNeighbours, "k:7,200,2,6,3,1", 2, {},
         boundList<OrvueNeighbourTable>(OrvueNeighbourTable::kList), {}, sim::Fault::Silence,
         "the node did not answer"},
        {"dynamic routes", "sim:dynroutes", kDynamicRoutes, "k:7,200,2,1,2,0", 0, {},
         boundList<OrvueDynamicRoutingTable>(OrvueDynamicRoutingTable::kList), {}},
        {"dynamic routes cut short", "sim:dynroutes", ManyDynamicRoutes().c_str(), "k:7,200,2,1,2,1", 16, {},
         boundList<OrvueDynamicRoutingTable>(OrvueDynamicRoutingTable::kList), {}},
        {"dynamic routes silent after the first page", "sim:dynroutes", ManyDynamicRoutes().c_str(),
         "k:7,200,2,1,2,1", 16, {}, boundList<OrvueDynamicRoutingTable>(OrvueDynamicRoutingTable::kList), {},
         sim::Fault::Silence, "the node did not answer"},
    };
    return cases;
}

TEST_P(TableListsFlow, AListNotReadIsMarkedOffersNoIndexAndOkLeavesTheNodesList) {
    for (const Case& c : ListCases()) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        link.node().setValue(c.key, c.rows);
        link.node().injectFault(c.refused, c.fault);
        link.node().clearReceived();
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        tesktest::ModalWatch<OrvueNewNtpDlg> ntpDialog(
            [](OrvueNewNtpDlg& d) { d.control<QPushButton>(fw::IdCancel)->click(); });
        tesktest::ModalWatch<OrvueNewTrapDlg> trapDialog(
            [](OrvueNewTrapDlg& d) { d.control<QPushButton>(fw::IdCancel)->click(); });
        const std::size_t said = ui.messages().size();
        tesktest::ModalWatch<CCfgPropertySheet> sheet([&](CCfgPropertySheet& s) {
            // Whatever it finds, the sheet ends with OK.
            struct Ok {
                CCfgPropertySheet& s;
                ~Ok() { s.pressButton(fw::IdOk); }
            } ok{s};
            CCfgCtrlList* list = c.list(s);
            ASSERT_NE(list, nullptr);
            // The rows the read got, under a line that says the list is not the node's whole list.
            EXPECT_EQ(list->GetItemCount(), c.shown);
            const std::string note = list->RowsNotReadNote();
            EXPECT_EQ(note.rfind(std::string("Not read: ") + c.why, 0), 0u) << note;
            // The time of an earlier read is put into words each time the note is made.
            const auto undated = [](std::string t) {
                std::erase_if(t, [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; });
                return t;
            };
            const QTreeWidgetItem* first = list->GetWindow()->topLevelItem(0);
            EXPECT_EQ(undated(first ? first->text(0).toStdString() : std::string()), undated(note));
            tesktest::shoot(s, ("list-not-read-" + std::to_string(list->GetItemCount()) + ".png").c_str());
            if (c.newRow) {
                if (c.shown > 0) list->SelectRows({0});
                ui.answerMessage(fw::IdOk);
                c.newRow(s);
                EXPECT_EQ(list->GetItemCount(), c.shown);
            }
        });
        tesk::OpenNetworkSettingsSheet();
        ASSERT_EQ(sheet.count(), 1);
        EXPECT_GE(failures.count(), 1) << "the refused read was not said";
        if (c.newRow) {
            EXPECT_EQ(ntpDialog.count() + trapDialog.count(), 0) << "an index was proposed from the list";
            ASSERT_GT(ui.messages().size(), said);
            const std::string& told = ui.messages()[said].text;
            EXPECT_NE(told.find("list was not read from the node"), std::string::npos) << told;
            EXPECT_NE(told.find("illegal command"), std::string::npos) << told;
        }
        EXPECT_EQ(link.node().value(c.key).value_or(""), c.rows);
        for (const std::string& w : c.writes) EXPECT_TRUE(sent(w).empty()) << w;
    }
}

// Read whole once, then refused: the list tells the rows an earlier read gave, with that read's time,
// from the part a read got before the node refused it, and neither from the node's list of now.
TEST_P(TableListsFlow, AListReadBeforeSaysWhatItsRowsAreWhenTheReReadIsRefused) {
    for (const Case& c : ListCases()) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        link.node().setValue(c.key, c.rows);
        std::string note;
        int shown = -1;
        std::int64_t readFrom = 0, readTo = 0;
        // Whether the note names the first read's time, as the wall clock maps it while the note shows.
        bool dated = false;
        tesktest::ModalWatch<CCfgPropertySheet> sheet([&](CCfgPropertySheet& s) {
            actAndClose(s, [&] {
                CCfgCtrlList* list = c.list(s);
                ASSERT_NE(list, nullptr);
                shown = list->GetItemCount();
                note = list->RowsNotReadNote();
                for (std::int64_t at = readFrom - 2000; at <= readTo + 2000 && readTo > 0; at += 500)
                    dated = dated ||
                            note.find("the rows listed are the node's as of " +
                                      base::localDateTimeText(base::wallTimeOfMs(at))) != std::string::npos;
                if (!note.empty())
                    tesktest::shoot(s, (std::string("list-reread-refused-") + c.name + ".png").c_str());
                s.pressButton(fw::IdCancel);
            });
        });
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        readFrom = base::nowMs();
        tesk::OpenNetworkSettingsSheet();
        readTo = base::nowMs();
        ASSERT_EQ(sheet.count(), 1);
        EXPECT_EQ(note, "");
        EXPECT_EQ(shown, rowCount(c));
        // The re-read comes two hours later: the earlier read's time is not the re-read's.
        clock->clock().advance(std::chrono::hours(2));
        link.node().injectFault(c.refused, c.fault);
        tesk::OpenNetworkSettingsSheet();
        ASSERT_EQ(sheet.count(), 2);
        EXPECT_GE(failures.count(), 1) << "the refused read was not said";
        // A read refused at its first row or page keeps the earlier read's rows, dated.
        const bool earlierRows = c.shown == 0;
        EXPECT_EQ(shown, earlierRows ? rowCount(c) : c.shown);
        EXPECT_EQ(note.rfind(std::string("Not read: ") + c.why, 0), 0u) << note;
        EXPECT_NE(note.find("may hold rows not listed here."), std::string::npos) << note;
        if (!earlierRows)
            EXPECT_NE(note.find("the rows listed are only those the read got"), std::string::npos) << note;
        else
            EXPECT_TRUE(dated) << note;
    }
}

// A list whose first read the node refused, read whole at the next opening, is the node's list again:
// no note over its rows, and it is no list the node never gave (which a save would leave out).
TEST_P(TableListsFlow, AListRefusedAndThenReadWholeIsTheNodesList) {
    for (const Case& c : ListCases()) {
        if (c.shown != 0) continue;
        SCOPED_TRACE(c.name);
        // A model of its own, whose list no earlier read gave.
        connection().Disconnect();
        {
            tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
            ASSERT_TRUE(connection().Connect());
        }
        link.node().clearFaults();
        link.node().setValue(c.key, c.rows);
        std::string note;
        int shown = -1;
        bool noNodeValue = true;
        tesktest::ModalWatch<CCfgPropertySheet> sheet([&](CCfgPropertySheet& s) {
            actAndClose(s, [&] {
                CCfgCtrlList* list = c.list(s);
                ASSERT_NE(list, nullptr);
                shown = list->GetItemCount();
                note = list->RowsNotReadNote();
                noNodeValue = list->GetCfgObject() && list->GetCfgObject()->HoldsNoNodeValue();
                s.pressButton(fw::IdCancel);
            });
        });
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        link.node().injectFault(c.refused, sim::Fault::RefuseIllegal);
        tesk::OpenNetworkSettingsSheet();
        ASSERT_EQ(sheet.count(), 1);
        EXPECT_EQ(note.rfind("Not read: the node refused the read (illegal command)", 0), 0u) << note;
        link.node().clearFaults();
        tesk::OpenNetworkSettingsSheet();
        ASSERT_EQ(sheet.count(), 2);
        EXPECT_EQ(note, "");
        EXPECT_EQ(shown, 2);
        EXPECT_FALSE(noNodeValue);
    }
}

// A list's read (of the whole list, a row, or a later page) keeps the node silent until the user's Cancel:
// what the node gave stays listed under a note that the read was cancelled (not that the node did not
// answer), and the rows are no list of the node's.
TEST_P(TableListsFlow, AListReadCancelledKeepsWhatTheNodeGaveAndSaysSo) {
    for (const Case& c : ListCases()) {
        if (c.fault != sim::Fault::RefuseIllegal) continue;
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        link.node().setValue(c.key, c.rows);
        link.node().injectFault(c.refused, sim::Fault::Silence);
        link.node().clearReceived();
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        int shown = -1;
        std::string note;
        bool noNodeValue = false;
        tesktest::ModalWatch<CCfgPropertySheet> sheet([&](CCfgPropertySheet& s) {
            actAndClose(s, [&] {
                std::unique_ptr<tesktest::CancelWhenOffered> cancel;
                cancel = std::make_unique<tesktest::CancelWhenOffered>(
                    clock->clock(), [&] { return !sent(c.refused).empty(); });
                CCfgCtrlList* list = c.list(s);
                ASSERT_NE(list, nullptr);
                ASSERT_TRUE(tesktest::pumpUntil([&] { return cancel->pressed > 0 || cancel->gaveUp; }));
                EXPECT_EQ(cancel->pressed, 1) << "no Cancel was offered while the node was silent";
                QCoreApplication::processEvents();
                cancel.reset();
                shown = list->GetItemCount();
                note = list->RowsNotReadNote();
                noNodeValue = list->GetCfgObject() && list->GetCfgObject()->HoldsNoNodeValue();
                s.pressButton(fw::IdCancel);
            });
        });
        tesk::OpenNetworkSettingsSheet();
        ASSERT_EQ(sheet.count(), 1);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(note.rfind("Not read: the read was cancelled; ", 0), 0u) << note;
        EXPECT_TRUE(noNodeValue) << "the rows of a cancelled read pass for the node's list";
    }
}

// A route entered into a list not read goes to the node only after the node's list is read; while the
// node refuses that read, nothing is sent and the node keeps its routes.
TEST_P(TableListsFlow, ARouteEnteredIntoAListNotReadIsNotSentWhileTheListCannotBeRead) {
    link.node().setValue("sim:routes", kRoutes);
    link.node().injectFault("k:6,2,200,1,3,0", sim::Fault::RefuseIllegal);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    tesktest::ModalWatch<CCfgPropertySheet> sheet([&](CCfgPropertySheet& s) {
        actAndClose(s, [&] {
            auto* page = find<OrvueRoutingTable>(s);
            ASSERT_NE(page, nullptr);
            ASSERT_NE(page->Routes()->newRoute("10.3.0.0", "255.255.0.0", "10.0.0.2"), -1);
            s.pressButton(fw::IdOk);
        });
    });
    tesk::OpenNetworkSettingsSheet();
    ASSERT_GE(sheet.count(), 1);
    EXPECT_GE(failures.count(), 2) << "the refused read and the write not made were not both said";
    EXPECT_TRUE(sent("k:6,2,200,1,3,1,").empty());
    EXPECT_EQ(link.node().value("sim:routes").value_or(""), kRoutes);
}

INSTANTIATE_TEST_SUITE_P(Profiles, TableListsFlow, ::testing::Values("pelta_single", "pelta_protected", "polvi_hop"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace table_lists_not_read
