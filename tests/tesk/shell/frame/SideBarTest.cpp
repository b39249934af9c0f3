/*
 * Tests the dialog bar of the alarm, measurement and test windows against a simulated node, with
 * plain test frames standing in for the real windows. Each fixture test starts the program,
 * connects, opens windows by kind number and then works the bar's controls directly. What it
 * checks is where a value ends up: in the bar itself, the other bars, the frame, the registry
 * settings, the node's configuration item or the node. The control timeout is one item shared by
 * several bars, so much of the checking is about its modified mark: who sets it, who sees it and
 * what clears it. The last part covers far-end labels and the far-end list, whose core counts
 * calls made without its lock.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QWidget>
#include <map>
#include <mutex>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "shell/app/FaultFarEnds.h"
#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"
#include "shell/frame/ApwFrameWnd.h"
#include "tesk/ConnectFixture.h"

namespace {

// A test window's frame: the side bar of its kind, and what the bar asks of the frame.
class TestWindowFrame : public CBaseFrame, public CAlarmMeasurementTestsFrameIF {
public:
    explicit TestWindowFrame(int kind) : m_kind(kind) {}
    void SetView(QWidget* view) override {
        // The bar's template is derived from the same m_kind that MakeDlgBar passes to the bar's
        // constructor. The two must agree, or the controls the tests look up by id would belong to
        // another kind of bar.
        CBaseFrame::SetView(view);
        CreateDlgBar(CAlarmMeasurementTestsWndDlgBar::TemplateOf(CAlarmMeasurementTestsWndDlgBar::BarKindOf(m_kind)));
    }
    void SetScanInterval(int s) override { scanInterval = s; }
    void ShowInterval(int s) override { shownInterval = s; }
    void UpdateStatusBar(int, int, int rate, int) override { statusRate = rate; }
    // These start at 0, which is no accepted rate (10 to 3600), so a rate found here later can
    // only have come from a call by the bar.
    int scanInterval = 0, shownInterval = 0, statusRate = 0;

protected:
    CBaseWndDlgBar* MakeDlgBar() override { return new CAlarmMeasurementTestsWndDlgBar(m_kind); }

private:
    int m_kind;
};

tesk::WindowClasses testWindow(int kind) {
    tesk::WindowClasses c;
    c.document = [] { return std::make_unique<tesktest::PlainDoc>(); };
    // The kind is captured by value because the factory is called after testWindow has returned.
    c.frame = [kind] { return new TestWindowFrame(kind); };
    c.view = [](CapwDocument&) { return new CBaseView; };
    return c;
}

class SideBar : public tesktest::ConnectFlow {
protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        // The factories are in place before a test calls start() and opens a window. Kinds 12 to
        // 15 are the ones whose bars share the control timeout; kind 2 has the far-end list.
        for (int kind : {2, 8, 12, 13, 14, 15}) tesk::shellSeams().windows[static_cast<std::size_t>(kind)] = testWindow(kind);
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    // Opens the window and follows document, frame and bar down to the side bar. The result is
    // null when the slot stays empty or when the frame or bar is of another type, so callers
    // assert on it before going on.
    CAlarmMeasurementTestsWndDlgBar* open(int kind) {
        frame().OpenKind(kind, 8313);
        CapwDocument* doc = frame().GetDocumentSlot(kind);
        auto* f = doc ? dynamic_cast<CBaseFrame*>(doc->GetFrame()) : nullptr;
        return f ? dynamic_cast<CAlarmMeasurementTestsWndDlgBar*>(f->GetDlgBar()) : nullptr;
    }
    // The document slot must be filled, so this is called only after open() for the same kind.
    TestWindowFrame* frameOf(int kind) {
        return dynamic_cast<TestWindowFrame*>(frame().GetDocumentSlot(kind)->GetFrame());
    }
    static QLineEdit* edit(CAlarmMeasurementTestsWndDlgBar* bar, int id) {
        return qobject_cast<QLineEdit*>(bar->Control(id));
    }
    // Looked up in the current node on each call, so the tests see the item's present state. It
    // needs a connected node.
    CCfgObject* timeoutItem() {
        CQelNe* ne = app->GetNodePtr();
        return ne->SeekCfgObject(ne->GetFeNumber(), kControlTimeoutItem, CFG_NO_PARAM, CFG_NO_PARAM);
    }
};

struct RateCase {
    const char* text;
    bool accepted;
};

TEST_F(SideBar, RateOutsideTenTo3600IsRefusedWithItsRange) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CAlarmMeasurementTestsWndDlgBar* bar = open(12);
    ASSERT_NE(bar, nullptr);
    // 10 and 3600 are the inclusive ends of the range and 3601 is the first value above it.
    // Refused and accepted texts are mixed, so a refusal must not spoil the next accepted entry.
    for (const RateCase& c : {RateCase{"5", false}, RateCase{"3601", false}, RateCase{"10", true},
                              RateCase{"3600", true}, RateCase{"0", false}}) {
        // Drops the messages of the case before; otherwise "3601" would count two messages instead
        // of one.
        ui.clear();
        // The answer is set up beforehand because the refusal shows its message inside
        // OnRateKillFocus, before that call returns.
        if (!c.accepted) ui.answerMessage(fw::IdOk);
        edit(bar, 61451)->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(bar->OnRateKillFocus(), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_TRUE(ui.messages().empty()) << c.text;
            // An accepted rate must reach three places: the bar, the stored setting and the
            // frame's scan interval.
            EXPECT_EQ(bar->GetRate(), std::atoi(c.text));
            EXPECT_EQ(app->GetRegistryInfo()->m_nForcedControlsRefresh, std::atoi(c.text));
            EXPECT_EQ(frameOf(12)->scanInterval, std::atoi(c.text));
        } else {
            ASSERT_EQ(ui.messages().size(), 1u) << c.text;
            EXPECT_EQ(ui.messages()[0].text, "Please insert an integer between 10 and 3600");
            EXPECT_EQ(ui.messages()[0].flags & fw::kIconMask, fw::kIconExclamation);
        }
    }
}

TEST_F(SideBar, SharedRateChangedInOneTestWindowReachesTheOthers) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CAlarmMeasurementTestsWndDlgBar* forced = open(12);
    CAlarmMeasurementTestsWndDlgBar* internal = open(13);
    CAlarmMeasurementTestsWndDlgBar* loops = open(15);
    edit(forced, 61451)->setText("77");
    ASSERT_TRUE(forced->OnRateKillFocus());
    EXPECT_EQ(internal->GetRate(), 77);
    // The second window's frame is told too, not just its edit field: 77 here means that
    // ShowInterval was called on it.
    EXPECT_EQ(frameOf(13)->shownInterval, 77);
    // The loops have a rate of their own.
    EXPECT_NE(loops->GetRate(), 77);
}

TEST_F(SideBar, TimeoutEditedInOneTestWindowShowsInTheOtherBars) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CAlarmMeasurementTestsWndDlgBar* loops = open(15);
    CAlarmMeasurementTestsWndDlgBar* forced = open(12);
    CAlarmMeasurementTestsWndDlgBar* internal = open(13);
    CAlarmMeasurementTestsWndDlgBar* measure = open(14);
    ASSERT_TRUE(loops && forced && internal && measure);
    // The node's 600 was read once and is not an edit.
    EXPECT_EQ(loops->GetTimeout(), 600);
    EXPECT_FALSE(timeoutItem()->IsModified());

    // setText emits textChanged but not textEdited, and the marks checked next must rise without
    // the edit losing focus.
    edit(loops, 8506)->setText("300");
    EXPECT_TRUE(loops->IsTimeoutModified());
    EXPECT_TRUE(timeoutItem()->IsModified());
    // One item: every bar shows its unsent value, and any window's Send sends it.
    for (auto* other : {forced, internal, measure}) {
        EXPECT_EQ(edit(other, 8506)->text(), "300");
        EXPECT_TRUE(other->IsTimeoutModified());
    }
    // Copying 300 into the other bars must not count as a read from the node, which would have
    // cleared the mark.
    EXPECT_TRUE(timeoutItem()->IsModified());
    std::string v;
    timeoutItem()->GetValueAsString(v);
    EXPECT_EQ(v, "300");

    // From another bar the other way round: the item holds 400, and so does every bar.
    edit(measure, 8506)->setText("400");
    for (auto* bar : {loops, forced, internal}) EXPECT_EQ(edit(bar, 8506)->text(), "400");
    timeoutItem()->GetValueAsString(v);
    EXPECT_EQ(v, "400");
}

TEST_F(SideBar, AnUnsentTimeoutIsNeverReadOverAndAWindowOpenedLaterSendsIt) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CAlarmMeasurementTestsWndDlgBar* loops = open(15);
    ASSERT_NE(loops, nullptr);
    ASSERT_EQ(loops->GetTimeout(), 600);
    edit(loops, 8506)->setText("300");
    // Windows opened later show the unsent value rather than reading the node's over it.
    for (int kind : {12, 13, 14}) {
        CAlarmMeasurementTestsWndDlgBar* later = open(kind);
        ASSERT_NE(later, nullptr) << kind;
        EXPECT_EQ(edit(later, 8506)->text(), "300") << kind;
        EXPECT_TRUE(later->IsTimeoutModified()) << kind;
        EXPECT_TRUE(timeoutItem()->IsModified()) << kind;
    }
    // A Refresh there reads the node, and still leaves it.
    CAlarmMeasurementTestsWndDlgBar* forced = open(12);
    // While the edit is unsent, 300 stays in the field. The same bar value can be replaced only
    // after a Send, as the 240 at the end of this test shows.
    forced->RefreshControlTimeout();
    EXPECT_EQ(edit(forced, 8506)->text(), "300");
    EXPECT_TRUE(timeoutItem()->IsModified());
    // Send in the window opened last sends it; the first window's mark goes with it.
    auto* view = dynamic_cast<CBaseView*>(frameOf(14)->GetView());
    ASSERT_NE(view, nullptr);
    view->SendControlTimeout();
    // A missing entry turns into an empty text, so it fails the comparison instead of throwing.
    EXPECT_EQ(link.node().value("k:6,1,2,1,0").value_or(""), "300");
    EXPECT_FALSE(timeoutItem()->IsModified());
    EXPECT_FALSE(loops->IsTimeoutModified());
    // The node's later value shows in the first window again.
    loops->SetControlTimeout(240);
    EXPECT_EQ(edit(loops, 8506)->text(), "240");
}

TEST_F(SideBar, ValueReadFromTheNodeDoesNotMarkTheItemModified) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CAlarmMeasurementTestsWndDlgBar* forced = open(12);
    // Shows a value as if it had just been read: the field changes to 900, but neither the item
    // nor the bar may take that change for an edit.
    forced->SetControlTimeout(900);
    EXPECT_EQ(edit(forced, 8506)->text(), "900");
    EXPECT_FALSE(timeoutItem()->IsModified());
    EXPECT_FALSE(forced->IsTimeoutModified());
    // The first keystroke after it is an edit.
    edit(forced, 8506)->setText("120");
    EXPECT_TRUE(timeoutItem()->IsModified());
    EXPECT_TRUE(forced->IsTimeoutModified());
}

TEST_F(SideBar, SendingTheControlTimeoutClearsTheBarsMarks) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CAlarmMeasurementTestsWndDlgBar* forced = open(12);
    edit(forced, 8506)->setText("120");
    ASSERT_TRUE(forced->IsTimeoutModified());
    auto* view = dynamic_cast<CBaseView*>(frameOf(12)->GetView());
    ASSERT_NE(view, nullptr);
    view->SendControlTimeout();
    EXPECT_FALSE(forced->IsTimeoutModified());
    EXPECT_FALSE(timeoutItem()->IsModified());
    // Then another window's value may show here again.
    frame().SyncForcedControlsTimeout(240);
    EXPECT_EQ(edit(forced, 8506)->text(), "240");
}

TEST_F(SideBar, OutOfLimitTimeoutIsRefusedWhenLeavingTheEdit) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CAlarmMeasurementTestsWndDlgBar* forced = open(12);
    edit(forced, 8506)->setText("1");
    EXPECT_FALSE(forced->IsTimeoutModified());  // outside the item's limits: not taken
    ui.answerMessage(fw::IdOk);
    // Typing "1" leaves the item alone without a message; the refusal comes only when the edit is
    // left.
    EXPECT_FALSE(forced->OnTimeoutKillFocus());
    ASSERT_EQ(ui.messages().size(), 1u);
    // rfind from position 0 tests for a prefix. The limits that follow belong to the item and are
    // not checked.
    EXPECT_EQ(ui.messages()[0].text.rfind("Timeout control: Please insert an integer between ", 0), 0u);
}

TEST(FarEndLabels, FollowTheOperatingMode) {
    struct Row {
        unsigned mode;
        const char* labels[5];
    };
    // The same index can name different far ends: index 1 is "Tarvex 2" in mode 0 but "Tarvex 3"
    // in mode 1. Index 4 must give an empty string, not a null pointer, which EXPECT_STREQ would
    // tell apart.
    for (const Row& r : {Row{0, {"Tarvex 1", "Tarvex 2", "Tarvex 3", "Tarvex 4", ""}},
                         Row{1, {"Protected hop", "Tarvex 3", "Tarvex 4", "Hop 4", ""}},
                         Row{2, {"Protected hop", "Tarvex 2", "Tarvex 3", "Tarvex 4", ""}}})
        for (int i = 0; i < 5; ++i) EXPECT_STREQ(tesk::FarEndLabel(r.mode, i), r.labels[i]) << r.mode << " " << i;
}

// A fault core that knows far ends 0 and 2, with 2 selected; every call checks the lock is held.
class FarEndCore : public tesk::ShellCore, public tesk::FaultFarEndIF {
public:
    std::mutex& FarEndLock() override { return m_lock; }
    bool IsFarEndManagementOn() override { return held(); }
    bool IsFarEndPresent(int f) override { return held() && (f == 0 || f == 2); }
    bool IsFarEndSelected(int f) override { return held() && selected[f]; }
    void SetFarEndSelected(int f, bool on) override {
        // Called for its count alone; the selection is stored either way.
        held();
        selected[f] = on;
    }
    std::map<int, bool> selected{{0, false}, {1, false}, {2, true}};
    int unlockedCalls = 0;

private:
    // Returns true whatever it finds, so it can lead an && without changing the answer. A missing
    // lock shows only in unlockedCalls.
    bool held() {
        if (m_lock.try_lock()) {
            m_lock.unlock();
            ++unlockedCalls;
        }
        return true;
    }
    std::mutex m_lock;
};

TEST_F(SideBar, FarEndListShowsPresentFarEndsUnderTheCoresLock) {
    FarEndCore* core = nullptr;
    tesk::shellSeams().cores[static_cast<std::size_t>(tesk::CoreKind::Fault)] = [&core](CTeskApp&) {
        auto c = std::make_unique<FarEndCore>();
        // The raw pointer is kept before ownership moves out with the unique_ptr, so the test can
        // look into the core the program uses.
        core = c.get();
        return std::unique_ptr<tesk::ShellCore>(std::move(c));
    };
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    ASSERT_NE(core, nullptr);
    CAlarmMeasurementTestsWndDlgBar* alarms = open(2);
    auto* list = qobject_cast<QListWidget*>(alarms->Control(2802));
    ASSERT_NE(list, nullptr);
    // Rows are not far-end numbers: far end 1 is absent, so row 1 stands for far end 2, whose
    // label in mode 0 is "Tarvex 3".
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Tarvex 1");  // unprotected node
    EXPECT_EQ(list->item(1)->text(), "Tarvex 3");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    // Both marks are flipped. Writing back by row number would change far end 1 and leave 2
    // selected, which the check on selected[2] would catch.
    list->item(0)->setCheckState(Qt::Checked);
    list->item(1)->setCheckState(Qt::Unchecked);
    alarms->ApplyFarEndSelection();
    EXPECT_TRUE(core->selected[0]);
    EXPECT_FALSE(core->selected[2]);
    // Covers the filling of the list as well as the write-back, since the count is never reset.
    EXPECT_EQ(core->unlockedCalls, 0);
}

}  // namespace
