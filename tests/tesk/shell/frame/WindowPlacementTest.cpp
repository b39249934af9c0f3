// Every node window the program opens lies wholly inside the main window's client area, its status line
// included, at the main window's opening size and at a small one, and stays there as the main window is
// made smaller, so the user never has to move or enlarge a window to see its read time. The test
// windows show every text of theirs whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProgramParts.h"
#include "alarms-performance/FmtAlarmWindows.h"
#include "shell/frame/BaseFrame.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsDlg.h"
#include "tesk/ChooseFirst.h"
#include "tesk/ConnectFixture.h"
#include "tesk/CutTexts.h"
#include "tesk/ModalWatch.h"
#include "tesk/Shots.h"
#include "ui/Interaction.h"

namespace window_placement {

// The dialogs a command asks before its window opens get the first choice and OK; others are closed.
std::function<void(QDialog&)> chooserAnswers(std::set<std::string> accept) {
    return [accept = std::move(accept)](QDialog& d) {
        if (dynamic_cast<CPrgsDlg*>(&d) || !d.isModal()) return;
        if (!accept.count(d.windowTitle().toStdString())) {
            d.reject();
            return;
        }
        tesktest::chooseFirst(d);
        QPointer<QDialog> p(&d);
        QTimer::singleShot(0, &d, [p] {
            if (p) p->accept();
        });
    };
}

struct Place {
    const char* name;
    int command;  // 0: the equipment window, which the connect opens
    std::set<std::string> accept = {};
};

const Place kPlaces[] = {
    {"Equipment", 0}, {"CurrentAlarms", 32075}, {"AlarmHistory", 32084}, {"Loopbacks", 32122},
    {"ForcedControls", 32123}, {"MeasurementInterface", 32124}, {"InternalTests", 32125},
    {"Measurements", 32126, {"Select Measurements"}}, {"Counters", 32127, {"Select Targets"}},
    {"Statistics", 32128, {"Select Targets"}}, {"Software", 32137}, {"CrossConnections", 32148},
    {"ScriptTool", 32102}, {"Report", 32115, {"Report View - View Level Selection"}}, {"OvraLog", 36060}};

void PrintTo(const Place& p, std::ostream* os) {
    *os << p.name;
}

int answerCarefully(const fw::MessageRequest& r) {
    switch (r.flags & fw::kButtonMask) {
        case fw::kYesNo:
            return static_cast<int>(fw::IdNo);
        case fw::kOk:
            return static_cast<int>(fw::IdOk);
        default:
            return static_cast<int>(fw::IdCancel);
    }
}

// The main window's sizes: its opening size; a small one (a screen of 800 by 600); one whose client
// area is lower than the least height of the windows with a side bar, which then scrolls.
struct MainSize {
    const char* name;
    QSize size;  // empty: the opening size
};
const MainSize kMainSizes[] = {{"Default", {}}, {"Small", {800, 600}}, {"Low", {800, 480}}};

void PrintTo(const MainSize& m, std::ostream* os) {
    *os << m.name;
}

// The program connected to far_hops, its main window at the given size (empty: the opening size).
class PlacementFlow : public tesktest::ConnectFlow {
public:
    PlacementFlow() : ConnectFlow("far_hops") {}
    void SetUpAt(QSize size) {
        ConnectFlow::SetUp();
        tesk::installProgramParts();
        ui.onMessage(answerCarefully);
        ASSERT_TRUE(start());
        CapwFrameWnd& main = *app->GetMainFrame();
        if (!size.isEmpty()) main.resize(size);
        main.show();
        QApplication::processEvents();
        ASSERT_TRUE(connection().Connect());
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    QMdiArea& area() { return *frame().GetMdiArea(); }
    // Waits until no read of a window is under way, and what it showed has been laid out.
    static void settle() {
        auto reading = [] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* v = dynamic_cast<CFmtAlarmViewBase*>(w); v && v->Reader().Busy()) return true;
            return CPrgs::AnyActorRunning();
        };
        const QDeadlineTimer limit(60000);
        while (reading() && !limit.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int round = 0; round < 5; ++round) QApplication::processEvents();
    }
    // Opens the place's window; the windows it opened (the equipment window: the one the connect opened).
    QList<QMdiSubWindow*> open(const Place& p) {
        settle();
        QList<QMdiSubWindow*> before = area().subWindowList(), opened;
        if (p.command) {
            const QDeadlineTimer limit(60000);
            while (!frame().Query(p.command).enabled() && !limit.hasExpired()) {
                QApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_TRUE(frame().Query(p.command).enabled()) << p.name << " is not offered";
            tesktest::ModalWatch<QDialog> answers(chooserAnswers(p.accept));
            frame().Execute(p.command);
            settle();
        } else {
            before.clear();
        }
        for (QMdiSubWindow* sub : area().subWindowList())
            if (!before.contains(sub)) opened.push_back(sub);
        EXPECT_GE(opened.size(), 1) << p.name << " opened no window";
        return opened;
    }
    // The window's frame and status line lie inside the client area, and its side bar's controls
    // never over each other.
    void expectInside(QMdiSubWindow* sub, const std::string& when = {}) {
        const QRect client = area().viewport()->rect();
        const std::string title = sub->windowTitle().toStdString() + when;
        auto show = [&](const QRect& r) {
            return title + " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                   std::to_string(r.width()) + "x" + std::to_string(r.height()) + " in " +
                   std::to_string(client.width()) + "x" + std::to_string(client.height());
        };
        EXPECT_TRUE(client.contains(sub->geometry())) << show(sub->geometry());
        if (sub->isMinimized()) return;
        for (QStatusBar* line : sub->findChildren<QStatusBar*>()) {
            if (!line->isVisibleTo(sub)) continue;
            const QRect r(line->mapTo(area().viewport(), QPoint(0, 0)), line->size());
            EXPECT_TRUE(client.contains(r)) << "status line of " << show(r);
            // Not covered by the rest of the window, nor squeezed away.
            EXPECT_GT(line->height(), 0) << title;
            EXPECT_TRUE(sub->rect().contains(QRect(line->mapTo(sub, QPoint(0, 0)), line->size()))) << title;
        }
        // A side bar lower than it needs scrolls: its controls never lie over each other.
        if (auto* base = dynamic_cast<CBaseFrame*>(sub); base && base->GetDlgBar()) {
            std::vector<QWidget*> shown;
            for (QWidget* c :
                 base->GetDlgBar()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (c->isVisibleTo(base->GetDlgBar()) && !c->geometry().isEmpty()) shown.push_back(c);
            for (std::size_t i = 0; i < shown.size(); ++i)
                for (std::size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                        << title << ": " << shown[i]->objectName().toStdString() << " lies over "
                        << shown[j]->objectName().toStdString();
        }
    }
    // No control of the window cuts its text, on any of its pages.
    void expectWholeTexts(QMdiSubWindow& sub, const std::string& when) {
        const std::string title = sub.windowTitle().toStdString();
        auto check = [&](const std::string& page) {
            settle();
            for (const std::string& cut : tesktest::cutTexts(sub)) ADD_FAILURE() << title << page << ": " << cut;
            // Where the area has room, the window takes what the page needs rather than scroll it.
            const QSize room = area().viewport()->size();
            for (QScrollArea* scroll : sub.findChildren<QScrollArea*>()) {
                if (sub.width() < room.width()) {
                    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisibleTo(&sub)) << title << page << " scrolls across";
                }
                if (sub.height() < room.height()) {
                    EXPECT_FALSE(scroll->verticalScrollBar()->isVisibleTo(&sub)) << title << page << " scrolls down";
                }
            }
            tesktest::shoot(frame(), ("texts-" + title + page + "-" + when + ".png").c_str());
        };
        check("");
        for (QTabWidget* pages : sub.findChildren<QTabWidget*>()) {
            for (int i = 0; i < pages->count(); ++i) {
                pages->setCurrentIndex(i);
                check(", page " + pages->tabText(i).toStdString());
            }
        }
    }
    // Makes the main window smaller and lets the area and its windows take the new size.
    void shrinkTo(QSize size) {
        frame().resize(size);
        QApplication::processEvents();
        settle();
        EXPECT_EQ(frame().size(), size);
    }
};

class WindowPlacement : public PlacementFlow,
                        public ::testing::WithParamInterface<std::tuple<Place, MainSize>> {
public:
    void SetUp() override { SetUpAt(std::get<1>(GetParam()).size); }
};

TEST_P(WindowPlacement, OpensWithItsFrameAndStatusLineInsideTheClientArea) {
    const Place& p = std::get<0>(GetParam());
    for (QMdiSubWindow* sub : open(p)) {
        expectInside(sub);
        tesktest::shoot(
            frame(),
            (std::string("placement-") + p.name + "-" + std::get<1>(GetParam()).name + ".png").c_str());
    }
}

// The test windows' controls show their whole texts on every page (far_hops has no 2M interface
// unit: Measurement Interface's channel box is empty and says so), growing the window where the area
// has room.
class TestWindowTexts : public WindowPlacement {};

TEST_P(TestWindowTexts, ShowsEveryTextWholeOnEveryPage) {
    for (QMdiSubWindow* sub : open(std::get<0>(GetParam()))) expectWholeTexts(*sub, std::get<1>(GetParam()).name);
}

std::string placeAndSize(const ::testing::TestParamInfo<std::tuple<Place, MainSize>>& info) {
    return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Menus, WindowPlacement,
                         ::testing::Combine(::testing::ValuesIn(kPlaces), ::testing::ValuesIn(kMainSizes)),
                         placeAndSize);
INSTANTIATE_TEST_SUITE_P(Menus, TestWindowTexts,
                         ::testing::Combine(::testing::Values(kPlaces[3], kPlaces[4], kPlaces[5], kPlaces[6]),
                                            ::testing::ValuesIn(kMainSizes)),
                         placeAndSize);

// Windows opened in a large main window, in its lower right corner, stay inside its client area as the
// main window is made smaller: moved up and left, made smaller down to their least size.
class WindowPlacementOnShrink : public PlacementFlow, public ::testing::WithParamInterface<Place> {
public:
    void SetUp() override { SetUpAt(kLarge); }
    static constexpr QSize kLarge{1400, 900};
};

TEST_P(WindowPlacementOnShrink, KeepsItsFrameAndStatusLineInsideTheClientArea) {
    const QList<QMdiSubWindow*> opened = open(GetParam());
    const QRect client = area().viewport()->rect();
    for (QMdiSubWindow* sub : opened) sub->move(client.width() - sub->width(), client.height() - sub->height());
    for (const QSize size : {QSize(800, 600), QSize(800, 480)}) {
        shrinkTo(size);
        const std::string when = " at " + std::to_string(size.width()) + "x" + std::to_string(size.height());
        for (QMdiSubWindow* sub : opened) expectInside(sub, when);
        tesktest::shoot(frame(), (std::string("shrink-") + GetParam().name + "-" +
                                  std::to_string(size.height()) + ".png")
                                     .c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Menus, WindowPlacementOnShrink, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

// A maximised window fills the smaller area, a minimised one stays in it, and either restored lies
// inside it. A window the user moved partly out stays where it was put until the area gets smaller.
class WindowPlacementStates : public PlacementFlow {
public:
    void SetUp() override { SetUpAt({1400, 900}); }
};

TEST_F(WindowPlacementStates, MaximisedMinimisedAndMovedWindowsStayRight) {
    QMdiSubWindow* equipment = open(kPlaces[0]).value(0);
    QMdiSubWindow* alarms = open(Place{"CurrentAlarms", 32075}).value(0);
    QMdiSubWindow* loops = open(Place{"Loopbacks", 32122}).value(0);
    QMdiSubWindow* forced = open(Place{"ForcedControls", 32123}).value(0);
    ASSERT_TRUE(equipment && alarms && loops && forced);
    const QRect large = area().viewport()->rect();
    for (QMdiSubWindow* sub : {equipment, alarms, forced})
        sub->move(large.width() - sub->width(), large.height() - sub->height());
    alarms->showMinimized();
    loops->move(large.width() - loops->width() / 2, large.height() - loops->height() / 2);
    const QPoint put = loops->pos();
    forced->showMaximized();
    settle();
    EXPECT_EQ(loops->pos(), put) << "a window the user moved is moved back";
    for (const QSize size : {QSize(800, 600), QSize(800, 480)}) {
        shrinkTo(size);
        const std::string when = " at " + std::to_string(size.width()) + "x" + std::to_string(size.height());
        const QRect client = area().viewport()->rect();
        EXPECT_EQ(forced->geometry(), client) << "the maximised window" << when;
        // The area lines up its minimised windows on a timer of its own.
        tesktest::pumpUntil([&] { return client.contains(alarms->geometry()); });
        for (QMdiSubWindow* sub : {equipment, alarms, loops, forced}) expectInside(sub, when);
    }
    tesktest::shoot(frame(), "shrink-states.png");
    forced->showNormal();
    settle();
    expectInside(forced, " restored");
    alarms->showNormal();
    settle();
    expectInside(alarms, " restored");
    tesktest::shoot(frame(), "shrink-states-restored.png");
}

}  // namespace window_placement
