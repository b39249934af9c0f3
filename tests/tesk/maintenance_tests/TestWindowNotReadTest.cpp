// The test windows' controls after a scan the node did not answer: a control whose item was not read
// shows no value (no LED colour, a loop neither on nor off, test boxes partly checked and no
// duration), nothing of it goes out unless the user chooses it, and the node's values come back
// with the next scan it answers. An LED colour of either indoor unit shows what the node answered or
// confirmed, and a choice the node has not confirmed stays shown and to send.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <chrono>
#include <functional>
#include <thread>

#include "CfgItems/CfgIntInt.h"
#include "CfgItems/CfgList.h"
#include "NodeModel/QelNe.h"
#include "maintenance-tests/ForcedControls.h"
#include "maintenance-tests/InternalTests.h"
#include "maintenance-tests/LoopbackView.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "maintenance-tests/MeasureWindow.h"
#include "maintenance-tests/TestWindowFrame.h"
#include "maintenance-tests/core/TstLoopbackCore.h"
#include "maintenance-tests/core/TstModel.h"
#include "shell/app/RegistryInfo.h"
#include "shell/frame/BaseFrame.h"
#include "ui/UnsentMark.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/Shots.h"
#include "tesk/TestWindowControls.h"

namespace {

constexpr int kNotReadUnit = 1;
// The indoor units of the two-unit layout, by page: IUA and IUB.
constexpr int kIndoorUnits[] = {1, 5};
const char* const kNotReadPrbs2 = "k:9,5,9,200,0";
const char* const kNotReadGreen = "k:5,4,1,0";  // also the LED status item's read
const char* const kNotReadYellow = "k:5,4,2,0";
const char* const kNotReadSource = "k:5,5,8,200,1,0";  // the measurement interface's signal

enum class Shown { TestBoxes, LedRadios, LoopButton, SignalChoice };

struct NotReadCase {
    const char* name;
    Shown control;
    const char* pattern;  // the reads the node leaves unanswered or refuses
    sim::Fault fault;
    int page = 0;                 // Internal Tests: the indoor unit's page (0 IUA, 1 IUB)
    int colour = 0;               // Internal Tests: the LED radio the user chooses (0 green, 3 normal)
    bool sendUnanswered = false;  // the node leaves the chosen colour's command unanswered in the first send
    int laterColour = -1;         // chosen after the unanswered send, before the next one
};

void PrintTo(const NotReadCase& c, std::ostream* os) {
    *os << c.name;
}

// Connected to a node whose controls and tests never end on their own; only the test's scans read it.
class NotReadFlow : public tesktest::ConnectFlow {
protected:
    NotReadFlow() : ConnectFlow("pelta_single", true) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
    }
    void TearDown() override {
        link.node().clearFaults();
        ConnectFlow::TearDown();
    }
    template <class F>
    bool until(F done) {
        return tesktest::pumpUntil(done);
    }
    bool connect(bool twoIndoorUnits) {
        familytest::PeltaLayout(link.node(), twoIndoorUnits);
        familytest::KnownVersions(link.node());
        // No control or test ends on its own during the test.
        link.node().setValue("k:6,1,2,1,0", "100000", 0);
        if (!start() || !connection().Connect() || !app->GetNodePtr()) return false;
        app->GetRegistryInfo()->m_bVerifyOnRead = false;
        app->GetRegistryInfo()->m_bVerifyOnSend = false;
        // Only the test's scans read the node.
        app->GetRegistryInfo()->m_nForcedControlsRefresh = -1;
        app->GetRegistryInfo()->m_nLoopsRefresh = -1;
        return true;
    }
};

class UnreadControls : public NotReadFlow, public ::testing::WithParamInterface<NotReadCase> {
protected:
    // Internal Tests on a node whose PRBS2 runs without end and whose LED shows green on the page's
    // indoor unit, both read and shown on that page, the active one; null when anything of it fails.
    CTestingInternalView* openInternalTests(int page = 0) {
        const int unit = kIndoorUnits[page];
        link.node().setValue(kNotReadPrbs2, "1", unit);
        link.node().setValue(kNotReadGreen, "1", unit);
        if (!connect(true)) return nullptr;
        app->GetMainFrame()->Execute(32125);
        auto* view = dynamic_cast<CTestingInternalView*>(app->GetMainFrame()->GetViewSlot(kInternalTestsWindow));
        if (!view || view->PageCount() != 2) return nullptr;
        view->OnRefresh();
        view->Sheet()->setCurrentIndex(page);
        CTestingInternalPageIU* a = view->Page(page);
        if (a->GetUnit() != static_cast<unsigned>(unit)) return nullptr;
        a->Redisplay(false);
        const bool shown = a->Infinite()->checkState() == Qt::Checked && checkedRadio(a) == 0;
        return shown && view->Core().FindList(a->GetList()) ? view : nullptr;
    }
    // As above, then the node's LED on the page's unit went from green to yellow; null when anything
    // of it fails.
    CTestingInternalPageIU* yellowMeanwhile(int page, CTestingInternalView*& view) {
        view = openInternalTests(page);
        if (!view) return nullptr;
        link.node().setValue(kNotReadGreen, "2", kIndoorUnits[page]);
        link.node().setValue(kNotReadYellow, "1", kIndoorUnits[page]);
        return view->Page(page);
    }
    // The test's boxes partly checked with no duration, or no LED colour checked.
    static bool showsNotRead(CTestingInternalPageIU* a, Shown control) {
        if (control == Shown::TestBoxes)
            return a->Timed()->checkState() == Qt::PartiallyChecked &&
                   a->Infinite()->checkState() == Qt::PartiallyChecked && a->Duration()->text().isEmpty();
        return checkedRadio(a) == -1;
    }
    // The Loopbacks window with a tributary loop of the first indoor unit set on the node and read.
    struct Loop {
        CTstLoopbackView* view = nullptr;
        CTstLoopButton* loop = nullptr;
        std::string key;  // its read
        CTstLoopbackListsContainer* scans = nullptr;
    };
    Loop loopSetOnTheNode() {
        Loop l;
        if (!connect(false)) return l;
        app->GetMainFrame()->OpenKind(15, 8315);
        l.view = dynamic_cast<CTstLoopbackView*>(app->GetMainFrame()->GetViewSlot(15));
        CTstLoopbackPropPage* page = l.view ? l.view->Pages()[0] : nullptr;
        CTstLoopButton* loop = page ? page->ButtonAt(2, 5) : nullptr;
        if (!loop) return l;
        l.key = "k:5,2," + std::to_string(loop->m_pLoop->GetCfgObject()->m_nSb) + ",0";
        link.node().setValue(l.key, "2", kNotReadUnit);
        l.view->OnRefresh();
        l.scans = l.view->Core().FindContainer(page->GetContainer());
        // Shown on, as the node's.
        if (loop->isChecked() && !loop->IsShownNotRead() && l.scans) l.loop = loop;
        return l;
    }
    // The frame's status and timeout panes as its timer shows them.
    void tick() {
        CapwDocument* doc = app->GetMainFrame()->GetDocumentSlot(kInternalTestsWindow);
        if (auto* f = doc ? dynamic_cast<CTestingChildWnd*>(doc->GetFrame()) : nullptr) f->OnTimer();
    }
    static int checkedRadio(CTestingInternalPageIU* p) {
        for (int i = 0; i < 4; ++i)
            if (p->Radio(i)->isChecked()) return i;
        return -1;
    }
    // The writes the node received since the mark (reads end in ",0").
    std::vector<std::string> writesSince(std::size_t mark, const char* prefix) {
        std::vector<std::string> out;
        const std::vector<std::string> all = link.node().received();
        for (std::size_t i = mark; i < all.size(); ++i)
            if (all[i].rfind(prefix, 0) == 0 && all[i].compare(all[i].size() - 2, 2, ",0") != 0) out.push_back(all[i]);
        return out;
    }
};

// The node answers, then leaves the control's reads unanswered (or refuses them): the control shows
// that it is not read, not the value the model held before; no change is offered and Send sends
// nothing of it. The node answers again: its values show.
TEST_P(UnreadControls, AFailedScanShowsTheControlNotReadAndTheNextAnsweredScanShowsTheNodesValue) {
    const NotReadCase c = GetParam();
    if (c.control == Shown::LoopButton) {
        const Loop l = loopSetOnTheNode();
        ASSERT_NE(l.loop, nullptr);
        CTstLoopButton* loop = l.loop;
        link.node().injectFault(*c.pattern ? c.pattern : l.key, c.fault);
        l.view->SetScanInterval(0);
        ASSERT_TRUE(until([&] { return l.scans->LastScanFailed() && loop->IsShownNotRead(); }));
        EXPECT_FALSE(loop->isChecked());
        EXPECT_NE(loop->toolTip().toStdString().find("(not read)"), std::string::npos);
        EXPECT_FALSE(l.view->HasPendingChanges());
        tesktest::shoot(*l.view->window(), (std::string(c.name) + "-notread.png").c_str());

        link.node().clearFaults();
        ASSERT_TRUE(until([&] { return !loop->IsShownNotRead(); }));
        l.view->SetScanInterval(-1);
        EXPECT_TRUE(loop->isChecked());
        EXPECT_EQ(loop->toolTip().toStdString().find("(not read)"), std::string::npos);
        return;
    }
    if (c.control == Shown::SignalChoice) {
        // The measured signal is the indoor unit's 2M PRBS.
        link.node().setValue(kNotReadSource, "3", kNotReadUnit);
        ASSERT_TRUE(connect(true));
        app->GetMainFrame()->Execute(32124);
        auto* view = dynamic_cast<CTestingMeasureView*>(app->GetMainFrame()->GetViewSlot(kMeasurementInterfaceWindow));
        ASSERT_NE(view, nullptr);
        view->OnRefresh();
        CTestingMeasInterfacePage* a = view->Page(0);
        ASSERT_NE(a, nullptr);
        a->Redisplay();
        ASSERT_EQ(a->Signal()->currentData().toInt(), 3);
        CTstForcedControlList* scans = view->Core().FindList(view->Core().GetActiveList());
        ASSERT_NE(scans, nullptr);
        link.node().injectFault(*c.pattern ? c.pattern : "*", c.fault);
        view->SetScanInterval(0);
        ASSERT_TRUE(until([&] { return scans->LastScanFailed() && a->Signal()->currentIndex() < 0; }));
        EXPECT_FALSE(view->IsAnyPageModified());
        link.node().clearFaults();
        ASSERT_TRUE(until([&] { return !scans->LastScanFailed() && a->Signal()->currentIndex() >= 0; }));
        view->SetScanInterval(-1);
        EXPECT_EQ(a->Signal()->currentData().toInt(), 3);
        EXPECT_FALSE(view->IsAnyPageModified());
        return;
    }
    CTestingInternalView* view = openInternalTests(c.page);
    ASSERT_NE(view, nullptr);
    CTestingInternalPageIU* a = view->Page(c.page);
    CTstForcedControlList* scans = view->Core().FindList(a->GetList());
    auto shownNotRead = [&] { return showsNotRead(a, c.control); };

    link.node().injectFault(*c.pattern ? c.pattern : "*", c.fault);
    view->SetScanInterval(0);
    ASSERT_TRUE(until([&] { return scans->LastScanFailed() && shownNotRead(); }));
    // A box shown not read is neither ticked nor unticked, and both can be chosen.
    if (c.control == Shown::TestBoxes) {
        EXPECT_TRUE(a->Timed()->isEnabled());
        EXPECT_TRUE(a->Infinite()->isEnabled());
    } else {
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(a->Radio(i)->isEnabled()) << i;
    }
    EXPECT_FALSE(view->IsAnyPageModified());
    view->SetScanInterval(-1);
    const std::size_t mark = link.node().received().size();
    EXPECT_EQ(view->SendChanges(false), 0);
    EXPECT_TRUE(writesSince(mark, "m:9,5,").empty());
    EXPECT_TRUE(writesSince(mark, "k:5,4,").empty());
    tick();
    tesktest::shoot(*view->window(), (std::string(c.name) + "-notread.png").c_str());

    link.node().clearFaults();
    view->SetScanInterval(0);
    // Both controls: a redisplay of the failed scan may show the one the answered scan has read
    // while the other is still to be read.
    ASSERT_TRUE(until([&] {
        return !scans->LastScanFailed() && !showsNotRead(a, Shown::TestBoxes) &&
               !showsNotRead(a, Shown::LedRadios);
    }));
    view->SetScanInterval(-1);
    EXPECT_FALSE(shownNotRead());
    EXPECT_FALSE(view->IsAnyPageModified());
    tick();
    tesktest::shoot(*view->window(), (std::string(c.name) + "-read.png").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Controls, UnreadControls,
    ::testing::Values(
        NotReadCase{"TestBoxesSilentNode", Shown::TestBoxes, "*", sim::Fault::Silence},
        NotReadCase{"TestBoxesRefusedRead", Shown::TestBoxes, kNotReadPrbs2, sim::Fault::RefuseIllegal},
        NotReadCase{"LedRadiosSilentNode", Shown::LedRadios, "*", sim::Fault::Silence},
        NotReadCase{"LedRadiosRefusedRead", Shown::LedRadios, kNotReadGreen, sim::Fault::RefuseIllegal},
        NotReadCase{"TestBoxesSilentNodeSecondUnit", Shown::TestBoxes, "*", sim::Fault::Silence, 1},
        NotReadCase{"LedRadiosSilentNodeSecondUnit", Shown::LedRadios, "*", sim::Fault::Silence, 1},
        NotReadCase{"LedRadiosRefusedReadSecondUnit", Shown::LedRadios, kNotReadGreen,
                    sim::Fault::RefuseIllegal, 1},
        NotReadCase{"LoopButtonSilentNode", Shown::LoopButton, "*", sim::Fault::Silence},
        NotReadCase{"LoopButtonRefusedRead", Shown::LoopButton, "", sim::Fault::RefuseIllegal},
        NotReadCase{"SignalChoiceSilentNode", Shown::SignalChoice, "*", sim::Fault::Silence},
        NotReadCase{"SignalChoiceRefusedRead", Shown::SignalChoice, kNotReadSource,
                    sim::Fault::RefuseIllegal}),
    [](const ::testing::TestParamInfo<NotReadCase>& i) { return std::string(i.param.name); });

class UnreadControlChoice : public UnreadControls {};

// A click on a control shown not read is the user's choice and goes to the node as shown, even where
// the model still held that value from before: the node had meanwhile changed it.
TEST_P(UnreadControlChoice, AClickOnAControlNotReadSendsWhatItShows) {
    const NotReadCase c = GetParam();
    if (c.control == Shown::LoopButton) {
        const Loop l = loopSetOnTheNode();
        ASSERT_NE(l.loop, nullptr);
        CTstLoopButton* loop = l.loop;
        const std::string key = l.key;
        link.node().injectFault(key, c.fault);
        l.view->SetScanInterval(0);
        ASSERT_TRUE(until([&] { return l.scans->LastScanFailed() && loop->IsShownNotRead(); }));
        // No scan under way reads the node after this.
        l.scans->Stop();
        // Someone released the loop meanwhile; the user sets it again.
        link.node().setValue(key, "1", kNotReadUnit);
        loop->click();
        EXPECT_TRUE(loop->isChecked());
        EXPECT_FALSE(loop->IsShownNotRead());
        EXPECT_TRUE(l.view->HasPendingChanges());
        l.view->OnSend();
        EXPECT_EQ(link.node().value(key, kNotReadUnit).value_or("?"), "2");
        EXPECT_FALSE(l.view->HasPendingChanges());
        // The node confirmed it: shown as the node's.
        EXPECT_TRUE(loop->isChecked());
        EXPECT_FALSE(loop->IsShownNotRead());
        return;
    }
    if (c.control == Shown::SignalChoice) {
        // The measured signal was the indoor unit's 2M PRBS when read.
        link.node().setValue(kNotReadSource, "3", kNotReadUnit);
        ASSERT_TRUE(connect(true));
        app->GetMainFrame()->Execute(32124);
        auto* view = dynamic_cast<CTestingMeasureView*>(app->GetMainFrame()->GetViewSlot(kMeasurementInterfaceWindow));
        ASSERT_NE(view, nullptr);
        view->OnRefresh();
        CTestingMeasInterfacePage* a = view->Page(0);
        ASSERT_NE(a, nullptr);
        a->Redisplay();
        ASSERT_EQ(a->Signal()->currentData().toInt(), 3);
        CTstForcedControlList* scans = view->Core().FindList(view->Core().GetActiveList());
        ASSERT_NE(scans, nullptr);
        link.node().injectFault(c.pattern, c.fault);
        view->SetScanInterval(0);
        ASSERT_TRUE(until([&] { return scans->LastScanFailed() && a->Signal()->currentIndex() < 0; }));
        // No scan under way reads the node after this.
        scans->Stop();
        link.node().clearFaults();
        // The node was set to 2M AIS meanwhile; the user chooses 2M PRBS, which the model last held.
        link.node().setValue(kNotReadSource, "4", kNotReadUnit);
        const int prbs = a->Signal()->findData(3);
        ASSERT_GE(prbs, 0);
        a->Signal()->setCurrentIndex(prbs);
        emit a->Signal()->activated(prbs);
        EXPECT_TRUE(view->IsAnyPageModified());
        const std::size_t mark = link.node().received().size();
        EXPECT_GE(view->SendChanges(false), 0);
        EXPECT_FALSE(writesSince(mark, "k:5,5,8,").empty());
        EXPECT_EQ(link.node().value(kNotReadSource, kNotReadUnit).value_or("?").substr(0, 1), "3");
        EXPECT_FALSE(view->IsAnyPageModified());
        return;
    }
    CTestingInternalView* view = openInternalTests(c.page);
    ASSERT_NE(view, nullptr);
    CTestingInternalPageIU* a = view->Page(c.page);
    const int unit = kIndoorUnits[c.page];
    CTstForcedControlList* scans = view->Core().FindList(a->GetList());
    link.node().injectFault(c.pattern, c.fault);
    view->SetScanInterval(0);
    ASSERT_TRUE(until([&] { return scans->LastScanFailed() && showsNotRead(a, c.control); }));
    // No scan under way reads the node after this.
    scans->Stop();
    const std::size_t mark = link.node().received().size();
    if (c.control == Shown::TestBoxes) {
        // The test was stopped meanwhile; the user starts it without end.
        link.node().setValue(kNotReadPrbs2, "9", kNotReadUnit);
        a->Infinite()->click();
        EXPECT_EQ(a->Infinite()->checkState(), Qt::Checked);
        EXPECT_EQ(a->Timed()->checkState(), Qt::Unchecked);
        EXPECT_TRUE(view->IsAnyPageModified());
        EXPECT_GE(view->SendChanges(false), 0);
        EXPECT_EQ(writesSince(mark, "m:9,5,"), (std::vector<std::string>{"m:9,5,9,200,1"}));
        EXPECT_EQ(link.node().value(kNotReadPrbs2, kNotReadUnit).value_or("?"), "1");
    } else {
        // Green was switched off and yellow on meanwhile; the user chooses green again, or normal.
        link.node().setValue(kNotReadGreen, "2", unit);
        link.node().setValue(kNotReadYellow, "1", unit);
        auto commandOf = [](int colour) {
            return colour == 3 ? std::string("k:5,4,10") : "k:5,4," + std::to_string(colour + 1) + ",1";
        };
        const int final = c.laterColour >= 0 ? c.laterColour : c.colour;
        const bool normal = final == 3;
        const std::string command = commandOf(final);
        link.node().clearFaults();
        if (c.sendUnanswered) link.node().injectFault(commandOf(c.colour), sim::Fault::Silence);
        tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        a->Radio(c.colour)->click();
        EXPECT_TRUE(view->IsAnyPageModified());
        const long sent = view->SendChanges(false);
        if (c.sendUnanswered) {
            // The node may not have it: the choice stays shown and to send, and goes again.
            EXPECT_LT(sent, 0);
            ASSERT_TRUE(until([&] { return result.count() == 1; }));
            EXPECT_TRUE(until([&] { return checkedRadio(a) == c.colour; }));
            EXPECT_TRUE(view->IsAnyPageModified());
            link.node().clearFaults();
            // A read of the node's status meanwhile leaves the choice shown and to send.
            view->OnRefresh();
            EXPECT_TRUE(until([&] { return a->Status()->IsReadAlready() && checkedRadio(a) == c.colour; }));
            EXPECT_TRUE(view->IsAnyPageModified());
            // A later choice replaces the one still to send.
            if (c.laterColour >= 0) a->Radio(c.laterColour)->click();
            EXPECT_GE(view->SendChanges(false), 0);
        } else {
            EXPECT_GE(sent, 0);
        }
        const std::vector<std::string> writes = writesSince(mark, "k:5,4,");
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back(), command);
        EXPECT_EQ(link.node().value(kNotReadGreen, unit).value_or("?"), normal ? "2" : "1");
        EXPECT_EQ(link.node().value(kNotReadYellow, unit).value_or("?"), "2");
        // The node confirmed it: the colour sent shows as the node's, with no scan since.
        EXPECT_TRUE(until([&] { return checkedRadio(a) == final; }));
        EXPECT_EQ(a->Status()->GetFenkAttr(), normal ? 0 : 1);
        EXPECT_TRUE(a->Status()->IsReadAlready());
        EXPECT_EQ(result.count(), c.sendUnanswered ? 1 : 0);
    }
    EXPECT_FALSE(view->IsAnyPageModified());
}

INSTANTIATE_TEST_SUITE_P(
    Controls, UnreadControlChoice,
    ::testing::Values(
        NotReadCase{"TestBoxes", Shown::TestBoxes, kNotReadPrbs2, sim::Fault::RefuseIllegal},
        NotReadCase{"LedRadios", Shown::LedRadios, kNotReadGreen, sim::Fault::RefuseIllegal},
        NotReadCase{"LedRadiosSecondUnit", Shown::LedRadios, kNotReadGreen, sim::Fault::RefuseIllegal, 1},
        NotReadCase{"LedNormalSecondUnit", Shown::LedRadios, kNotReadGreen, sim::Fault::RefuseIllegal, 1, 3},
        NotReadCase{"LedRadiosUnansweredSend", Shown::LedRadios, kNotReadGreen, sim::Fault::RefuseIllegal, 0,
                    0, true},
        NotReadCase{"LedNormalUnansweredSendSecondUnit", Shown::LedRadios, kNotReadGreen,
                    sim::Fault::RefuseIllegal, 1, 3, true},
        NotReadCase{"LedNormalUnansweredThenGreenSecondUnit", Shown::LedRadios, kNotReadGreen,
                    sim::Fault::RefuseIllegal, 1, 3, true, 0},
        NotReadCase{"LoopButton", Shown::LoopButton, "", sim::Fault::RefuseIllegal},
        NotReadCase{"SignalChoice", Shown::SignalChoice, kNotReadSource, sim::Fault::RefuseIllegal}),
    [](const ::testing::TestParamInfo<NotReadCase>& i) { return std::string(i.param.name); });

class AnsweredLed : public UnreadControls {};

// A Refresh in which the node refuses another item of the page still got the LED's answer: the
// colour shows what the node holds, not one made up from the colours the window knew before.
TEST_P(AnsweredLed, ARefreshThatFailsElsewhereShowsTheColourTheNodeAnswered) {
    const NotReadCase c = GetParam();
    CTestingInternalView* view = nullptr;
    CTestingInternalPageIU* a = yellowMeanwhile(c.page, view);
    ASSERT_NE(a, nullptr);
    link.node().injectFault(c.pattern, c.fault);
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    view->OnRefresh();
    ASSERT_TRUE(until([&] { return result.count() == 1; }));
    EXPECT_TRUE(until([&] { return checkedRadio(a) == 1; }));
    EXPECT_EQ(a->Status()->GetFenkAttr(), 2);
    EXPECT_TRUE(showsNotRead(a, Shown::TestBoxes));
    EXPECT_FALSE(view->IsAnyPageModified());
}

INSTANTIATE_TEST_SUITE_P(
    Controls, AnsweredLed,
    ::testing::Values(NotReadCase{"FirstUnit", Shown::LedRadios, kNotReadPrbs2, sim::Fault::RefuseIllegal, 0},
                      NotReadCase{"SecondUnit", Shown::LedRadios, kNotReadPrbs2, sim::Fault::RefuseIllegal,
                                  1}),
    [](const ::testing::TestParamInfo<NotReadCase>& i) { return std::string(i.param.name); });

class RefusedLed : public UnreadControls {};

// The node refuses to switch the colour it shows off, and takes the new one: the window cannot tell
// which colour the node shows now, so none is checked until the node is read, and the refusal is said.
TEST_P(RefusedLed, AColourTheNodeRefusedShowsTheLedNotReadUntilTheNodeIsRead) {
    const NotReadCase c = GetParam();
    CTestingInternalView* view = nullptr;
    CTestingInternalPageIU* a = yellowMeanwhile(c.page, view);
    ASSERT_NE(a, nullptr);
    // The node's yellow is read; the user chooses green.
    view->OnRefresh();
    ASSERT_TRUE(until([&] { return checkedRadio(a) == 1; }));
    link.node().injectFault(c.pattern, c.fault);
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    a->Radio(0)->click();
    EXPECT_LT(view->SendChanges(false), 0);
    ASSERT_TRUE(until([&] { return result.count() == 1; }));
    EXPECT_TRUE(until([&] { return checkedRadio(a) == -1; }));
    EXPECT_FALSE(a->Status()->IsReadAlready());
    EXPECT_FALSE(view->IsAnyPageModified());
    // Yellow stayed on beside green: the node's status is yellow.
    link.node().clearFaults();
    view->OnRefresh();
    EXPECT_TRUE(until([&] { return checkedRadio(a) == 1; }));
    EXPECT_TRUE(a->Status()->IsReadAlready());
}

INSTANTIATE_TEST_SUITE_P(Controls, RefusedLed,
                         ::testing::Values(NotReadCase{"FirstUnit", Shown::LedRadios, "k:5,4,2,2",
                                                       sim::Fault::RefuseFunctional, 0},
                                           NotReadCase{"SecondUnit", Shown::LedRadios, "k:5,4,2,2",
                                                       sim::Fault::RefuseFunctional, 1}),
                         [](const ::testing::TestParamInfo<NotReadCase>& i) {
                             return std::string(i.param.name);
                         });

// ---- a scan that stops at the node's silence ----

using tesktest::showsNotRead;
using tesktest::shownValue;
using tesktest::timeoutBoxOf;
using tesktest::widgetsOf;

// One test window's page, read by the window's Refresh, whose scan the node then leaves unanswered.
struct StoppedScanCase {
    const char* name;
    int kind;
    unsigned command;
    // Shows the page and reads the node; its scanner, null when anything of it fails.
    std::function<mtst::CTstScanner*(QWidget*)> read;
    // The controls that show what the node holds on that page.
    std::function<std::vector<QWidget*>(QWidget*)> controls;
    std::size_t least;  // of them at least this many show a value after the read
    // The scan also reads the control time-out of the side bar.
    bool readsTimeout = true;
    // An edit the user makes before the node falls silent; the control that shows it.
    std::function<QWidget*(QWidget*)> edit = {};
};

void PrintTo(const StoppedScanCase& c, std::ostream* os) {
    *os << c.name;
}

CTestingForceView* forcedView(QWidget* v) {
    return static_cast<CTestingForceView*>(v);
}

mtst::CTstScanner* readForcedPage(QWidget* v, int page) {
    CTestingForceView* view = forcedView(v);
    view->Sheet()->setCurrentIndex(page);
    view->OnRefresh();
    return view->Page(page)->IsInitialised() ? view->Core().FindList(view->Page(page)->GetList()) : nullptr;
}

const StoppedScanCase kStoppedScans[] = {
    {"ForcedControlsGeneral", kForcedControlsWindow, 32123, [](QWidget* v) { return readForcedPage(v, 0); },
     [](QWidget* v) {
         auto* page = static_cast<CTestingForcePageGen*>(forcedView(v)->Page(0));
         return std::vector<QWidget*>{page->Rx(), page->Tx(), page->ActiveIU()};
     },
     2},
    {"ForcedControlsUnit", kForcedControlsWindow, 32123, [](QWidget* v) { return readForcedPage(v, 1); },
     [](QWidget* v) { return widgetsOf<QComboBox>(forcedView(v)->Page(1)); }, 8},
    {"ForcedControlsUnitWithAnEdit", kForcedControlsWindow, 32123, [](QWidget* v) { return readForcedPage(v, 1); },
     [](QWidget* v) { return widgetsOf<QComboBox>(forcedView(v)->Page(1)); }, 8, true,
     [](QWidget* v) -> QWidget* {
         // A Tarvex LED forced into a state the node does not hold.
         QComboBox* led = forcedView(v)->Page(1)->findChildren<QComboBox*>()[0];
         led->setCurrentIndex(led->currentIndex() == 1 ? 2 : 1);
         return led;
     }},
    {"InternalTests", kInternalTestsWindow, 32125,
     [](QWidget* v) -> mtst::CTstScanner* {
         auto* view = static_cast<CTestingInternalView*>(v);
         view->OnRefresh();
         return view->Core().FindList(view->Page(0)->GetList());
     },
     [](QWidget* v) {
         CTestingInternalPageIU* a = static_cast<CTestingInternalView*>(v)->Page(0);
         return std::vector<QWidget*>{a->Timed(), a->Infinite(), a->Radio(0)->parentWidget()};
     },
     3},
    {"MeasurementInterface", kMeasurementInterfaceWindow, 32124,
     [](QWidget* v) -> mtst::CTstScanner* {
         auto* view = static_cast<CTestingMeasureView*>(v);
         view->OnRefresh();
         return view->Page(0) ? view->Core().FindList(view->Page(0)->GetList()) : nullptr;
     },
     [](QWidget* v) { return std::vector<QWidget*>{static_cast<CTestingMeasureView*>(v)->Page(0)->Signal()}; }, 1},
    {"Loopbacks", 15, 8315,
     [](QWidget* v) -> mtst::CTstScanner* {
         auto* view = static_cast<CTstLoopbackView*>(v);
         view->OnRefresh();
         return view->Pages().empty() ? nullptr : view->Core().FindContainer(view->Pages()[0]->GetContainer());
     },
     [](QWidget* v) {
         std::vector<QWidget*> loops;
         for (CTstLoopButton* b : static_cast<CTstLoopbackView*>(v)->Pages()[0]->Buttons())
             if (b->m_pLoop) loops.push_back(b);
         return loops;
     },
     4, false},
};

class StoppedScans : public NotReadFlow, public ::testing::WithParamInterface<StoppedScanCase> {
protected:
    QWidget* open() {
        const StoppedScanCase& c = GetParam();
        if (!connect(true)) return nullptr;
        if (c.kind == 15)
            app->GetMainFrame()->OpenKind(15, c.command);
        else
            app->GetMainFrame()->Execute(c.command);
        return app->GetMainFrame()->GetViewSlot(c.kind);
    }
    void setInterval(QWidget* view, int seconds) {
        if (auto* loops = dynamic_cast<CTstLoopbackView*>(view))
            loops->SetScanInterval(seconds);
        else
            dynamic_cast<CTestingViewIF*>(view)->SetScanInterval(seconds);
    }
    // The test windows' frame (not the Loopbacks'); null for another.
    CTestingChildWnd* frame() {
        CapwDocument* doc = app->GetMainFrame()->GetDocumentSlot(GetParam().kind);
        return doc ? dynamic_cast<CTestingChildWnd*>(doc->GetFrame()) : nullptr;
    }
    void tick() {
        if (CTestingChildWnd* f = frame()) f->OnTimer();
    }
    // The node falls silent and the page scans; time moves only until the scan's first read
    // reached the node: that read then waits. The node's commands from then on follow sentMark.
    bool scanWaitsOnTheSilentNode(QWidget* view) {
        link.node().injectFault("*", sim::Fault::Silence);
        sentMark = link.node().received().size();
        clock->clock().setAutoAdvance(false);
        setInterval(view, 0);
        return until([&] {
            if (link.node().received().size() > sentMark) return true;
            clock->clock().advance(base::Millis(10));
            return false;
        });
    }
    std::size_t sentMark = 0;
    // What the model holds for the items the scanner reads.
    std::vector<std::string> modelValues(mtst::CTstScanner* scans) {
        std::vector<CCfgObject*> items;
        if (auto* list = dynamic_cast<CTstForcedControlList*>(scans))
            for (const CTstForcedControl& c : list->Controls()) items.push_back(c.m_pItem);
        mtst::ModelLock hold(app->GetModel());
        if (auto* loops = dynamic_cast<CTstLoopbackListsContainer*>(scans))
            for (CTstLoopbackList* l : loops->Lists())
                for (const auto& i : l->Items()) items.push_back(i->m_pItem);
        std::vector<std::string> out;
        for (CCfgObject* item : items) {
            std::string text;
            item->GetValueAsString(text);
            out.push_back(text);
        }
        return out;
    }
};

// The node answered the window's read, then falls silent: the next scan stops at its first
// unanswered read (the UI thread wanting the model meanwhile only cuts a wait short). Every
// control of the page it did not read shows that it is not read, not the value of the earlier read;
// the model keeps that value, an edit of the user's stays shown and marked unsent, and the status
// line says the node does not answer. The node answers again: the next scan shows its values.
TEST_P(StoppedScans, EveryControlTheFailedScanDidNotReadShowsNotReadUntilTheNodeAnswersAgain) {
    const StoppedScanCase& c = GetParam();
    QWidget* view = open();
    ASSERT_NE(view, nullptr);
    mtst::CTstScanner* scans = c.read(view);
    ASSERT_NE(scans, nullptr);
    QWidget* edited = c.edit ? c.edit(view) : nullptr;
    tick();
    std::vector<QWidget*> shown;
    for (QWidget* w : c.controls(view))
        if (w && w != edited && !showsNotRead(w)) shown.push_back(w);
    ASSERT_GE(shown.size(), c.least);
    if (c.readsTimeout) {
        QLineEdit* timeout = timeoutBoxOf(view);
        ASSERT_NE(timeout, nullptr);
        ASSERT_FALSE(showsNotRead(timeout));
        shown.push_back(timeout);
    }
    std::vector<std::string> values;
    for (QWidget* w : shown) values.push_back(shownValue(w));
    const std::string editShows = edited ? shownValue(edited) : "";
    const std::vector<std::string> model = modelValues(scans);
    ASSERT_FALSE(model.empty());

    const int scansBefore = scans->GetScanCount();
    ASSERT_TRUE(scanWaitsOnTheSilentNode(view));
    // The UI's turn cuts that wait short, which is no failure; the link then gives the next read up.
    { mtst::ModelLock uiTurn(app->GetModel()); }
    clock->clock().setAutoAdvance(true);
    ASSERT_TRUE(until([&] { return scans->GetScanCount() > scansBefore && scans->LastScanFailed(); }));
    clock->clock().setAutoAdvance(false);
    auto allNotRead = [&] {
        for (QWidget* w : shown)
            if (!showsNotRead(w)) return false;
        return true;
    };
    EXPECT_TRUE(until([&] {
        tick();
        return allNotRead();
    }));
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(showsNotRead(shown[i])) << i << ": " << shownValue(shown[i]);
    EXPECT_EQ(modelValues(scans), model);
    if (edited) {
        EXPECT_EQ(shownValue(edited), editShows);
        EXPECT_TRUE(CfgCtrlIsShownUnsent(edited));
    }
    if (CTestingChildWnd* f = frame()) {
        EXPECT_EQ(f->PaneText(0).rfind("The node does not answer (last read ", 0), 0u) << f->PaneText(0);
    }
    tesktest::shoot(*view->window(), (std::string(c.name) + "-silent.png").c_str());

    link.node().clearFaults();
    clock->clock().setAutoAdvance(true);
    // The window's own tick shows the node's time-out again.
    auto showsTheNodesValues = [&] {
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (showsNotRead(shown[i]) || shownValue(shown[i]) != values[i]) return false;
        return !scans->LastScanFailed();
    };
    EXPECT_TRUE(until(showsTheNodesValues));
    setInterval(view, -1);
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shownValue(shown[i]), values[i]) << i;
    if (edited) {
        EXPECT_EQ(shownValue(edited), editShows);
        EXPECT_TRUE(CfgCtrlIsShownUnsent(edited));
    }
    if (CTestingChildWnd* f = frame()) {
        f->OnTimer();
        EXPECT_EQ(f->PaneText(0).rfind("Read ", 0), 0u) << f->PaneText(0);
    }
}

// The window's tick neither waits for nor cuts a scan whose read waits on the silent node: the read
// gives up by itself, and the scan asks the node nothing more (one wait, not one per control). Then
// every control of the page shows that it is not read.
TEST_P(StoppedScans, AScanOnASilentNodeEndsAfterOneWaitOfItsOwnAndShowsItsControlsNotRead) {
    const StoppedScanCase& c = GetParam();
    if (c.edit) GTEST_SKIP() << "the edit is the other test's";
    QWidget* view = open();
    ASSERT_NE(view, nullptr);
    mtst::CTstScanner* scans = c.read(view);
    ASSERT_NE(scans, nullptr);
    std::vector<QWidget*> shown;
    for (QWidget* w : c.controls(view))
        if (w && !showsNotRead(w)) shown.push_back(w);
    ASSERT_GE(shown.size(), c.least);
    const int scansBefore = scans->GetScanCount();
    ASSERT_TRUE(scanWaitsOnTheSilentNode(view));
    const std::string first = link.node().received()[sentMark];
    if (frame()) {
        for (int i = 0; i < 4; ++i) {
            tick();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(scans->GetScanCount(), scansBefore) << "a tick cut the scan's wait";
    }
    clock->clock().setAutoAdvance(true);
    ASSERT_TRUE(until([&] { return scans->GetScanCount() > scansBefore && scans->LastScanFailed(); }));
    setInterval(view, -1);
    EXPECT_TRUE(until([&] {
        for (QWidget* w : shown)
            if (!showsNotRead(w)) return false;
        return true;
    }));
    // Only the first read went out (the link may repeat it); later scans begin with it again.
    const std::vector<std::string> got = link.node().received();
    for (std::size_t i = sentMark; i < got.size(); ++i) EXPECT_EQ(got[i], first) << i - sentMark;
}

// A scan found the node's control time-out not given, and the next scan holds the model while it
// waits on the node, still silent: the side bar's time-out shows as not read meanwhile, not as the
// earlier read's value, though the window's tick cannot look at the model.
TEST_P(StoppedScans, TheTimeOutTheFailedScanDidNotGetShowsNotReadWhileTheNextScanHoldsTheModel) {
    const StoppedScanCase& c = GetParam();
    if (!c.readsTimeout || c.edit) GTEST_SKIP() << c.name << ": not a plain row that reads the time-out";
    QWidget* view = open();
    ASSERT_NE(view, nullptr);
    mtst::CTstScanner* scans = c.read(view);
    ASSERT_NE(scans, nullptr);
    CTestingChildWnd* f = frame();
    ASSERT_NE(f, nullptr);
    // Only the test's ticks from now on.
    f->StopTimer();
    tick();
    QLineEdit* timeout = timeoutBoxOf(view);
    ASSERT_NE(timeout, nullptr);
    ASSERT_FALSE(showsNotRead(timeout));
    const int scansBefore = scans->GetScanCount();
    ASSERT_TRUE(scanWaitsOnTheSilentNode(view));
    { mtst::ModelLock uiTurn(app->GetModel()); }
    clock->clock().setAutoAdvance(true);
    ASSERT_TRUE(until([&] { return scans->GetScanCount() > scansBefore && scans->LastScanFailed(); }));
    // The next scan: it holds the model until the UI thread asks it to give way.
    CQel* root = app->GetModel();
    std::atomic<bool> goOn{true}, held{false}, release{false};
    std::thread next([&] {
        root->AddYieldFlag(&goOn);
        CSingleLock* lock = nullptr;
        if (root->LockNEWhile(lock, goOn)) {
            held = true;
            while (!release && goOn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            root->UnLockNE(lock);
        }
        root->RemoveYieldFlag(&goOn);
    });
    // No events meanwhile: a handler's wait for the model would ask it to give way.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!held && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(held);
    tick();
    EXPECT_TRUE(showsNotRead(timeout)) << shownValue(timeout);
    release = true;
    next.join();
    setInterval(view, -1);
    link.node().clearFaults();
}

// A Refresh the node leaves unanswered says so on the status line, keeping the time of the last read
// that got its answers; the next good Refresh dates the window again.
TEST_P(StoppedScans, ARefreshTheNodeLeavesUnansweredSaysSoOnTheStatusLine) {
    const StoppedScanCase& c = GetParam();
    if (c.edit) GTEST_SKIP() << "the edit is the other test's";
    QWidget* view = open();
    ASSERT_NE(view, nullptr);
    mtst::CTstScanner* scans = c.read(view);
    ASSERT_NE(scans, nullptr);
    ASSERT_FALSE(scans->LastScanFailed());
    const std::int64_t readAt = scans->GetLastReadTime();
    link.node().injectFault("*", sim::Fault::Silence);
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    c.read(view);
    EXPECT_TRUE(until([&] { return result.count() >= 1; }));
    EXPECT_TRUE(scans->LastScanFailed());
    EXPECT_EQ(scans->GetLastReadTime(), readAt);
    if (CTestingChildWnd* f = frame()) {
        f->OnTimer();
        EXPECT_EQ(f->PaneText(0).rfind("The node does not answer (last read ", 0), 0u) << f->PaneText(0);
    }
    link.node().clearFaults();
    c.read(view);
    EXPECT_FALSE(scans->LastScanFailed());
    if (CTestingChildWnd* f = frame()) {
        f->OnTimer();
        EXPECT_EQ(f->PaneText(0).rfind("Read ", 0), 0u) << f->PaneText(0);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, StoppedScans, ::testing::ValuesIn(kStoppedScans),
                         [](const ::testing::TestParamInfo<StoppedScanCase>& i) {
                             return std::string(i.param.name);
                         });

// The node refuses the first read of a scan and answers the rest: only the refused control shows
// that it is not read; the scan goes on and everything after it shows the node's values.
TEST_F(UnreadControls, AScanThatGoesOnAfterARefusedReadShowsWhatItReadAfterIt) {
    CTestingInternalView* view = openInternalTests();
    ASSERT_NE(view, nullptr);
    CTestingInternalPageIU* a = view->Page(0);
    CTstForcedControlList* scans = view->Core().FindList(a->GetList());
    ASSERT_NE(scans, nullptr);
    tick();
    QLineEdit* timeout = timeoutBoxOf(view);
    ASSERT_NE(timeout, nullptr);
    const std::string nodeTimeout = timeout->text().toStdString();
    ASSERT_FALSE(nodeTimeout.empty());
    link.node().injectFault(kNotReadGreen, sim::Fault::RefuseIllegal);
    // One scan: time moves only until it ended.
    const int before = scans->GetScanCount();
    clock->clock().setAutoAdvance(false);
    view->SetScanInterval(0);
    ASSERT_TRUE(until([&] {
        if (scans->GetScanCount() > before) return true;
        clock->clock().advance(base::Millis(1));
        return false;
    }));
    ASSERT_TRUE(scans->LastScanFailed());
    ASSERT_TRUE(until([&] { return showsNotRead(a, Shown::LedRadios); }));
    tick();
    EXPECT_EQ(a->Infinite()->checkState(), Qt::Checked);
    EXPECT_EQ(a->Timed()->checkState(), Qt::Unchecked);
    EXPECT_EQ(timeout->text().toStdString(), nodeTimeout);
    view->SetScanInterval(-1);
    clock->clock().setAutoAdvance(true);
}

}  // namespace
