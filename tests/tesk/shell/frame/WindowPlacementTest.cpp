// Every node window the program opens lies wholly inside the main window's client area, its status line
// included, at the main window's opening size and at a small one, so the user never has to move or
// enlarge a window to see its read time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>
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

class WindowPlacement : public tesktest::ConnectFlow,
                        public ::testing::WithParamInterface<std::tuple<Place, MainSize>> {
public:
    WindowPlacement() : ConnectFlow("far_hops") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installProgramParts();
        ui.onMessage(answerCarefully);
        ASSERT_TRUE(start());
        CapwFrameWnd& main = *app->GetMainFrame();
        if (const QSize size = std::get<1>(GetParam()).size; !size.isEmpty()) main.resize(size);
        main.show();
        QApplication::processEvents();
        ASSERT_TRUE(connection().Connect());
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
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
};

TEST_P(WindowPlacement, OpensWithItsFrameAndStatusLineInsideTheClientArea) {
    const Place& p = std::get<0>(GetParam());
    QMdiArea* area = frame().GetMdiArea();
    settle();
    QList<QMdiSubWindow*> before = area->subWindowList();
    if (p.command) {
        const QDeadlineTimer limit(60000);
        while (!frame().Query(p.command).enabled() && !limit.hasExpired()) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(frame().Query(p.command).enabled()) << p.name << " is not offered";
        tesktest::ModalWatch<QDialog> answers(chooserAnswers(p.accept));
        frame().Execute(p.command);
        settle();
    } else {
        before.clear();
    }
    const QRect client = area->viewport()->rect();
    int opened = 0;
    for (QMdiSubWindow* sub : area->subWindowList()) {
        if (before.contains(sub)) continue;
        ++opened;
        const std::string title = sub->windowTitle().toStdString();
        auto show = [&](const QRect& r) {
            return title + " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                   std::to_string(r.width()) + "x" + std::to_string(r.height()) + " in " +
                   std::to_string(client.width()) + "x" + std::to_string(client.height());
        };
        EXPECT_TRUE(client.contains(sub->geometry())) << show(sub->geometry());
        for (QStatusBar* line : sub->findChildren<QStatusBar*>()) {
            if (!line->isVisibleTo(sub)) continue;
            const QRect r(line->mapTo(area->viewport(), QPoint(0, 0)), line->size());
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
        tesktest::shoot(
            frame(),
            (std::string("placement-") + p.name + "-" + std::get<1>(GetParam()).name + ".png").c_str());
    }
    EXPECT_GE(opened, 1) << p.name << " opened no window";
}

INSTANTIATE_TEST_SUITE_P(
    Menus, WindowPlacement,
    ::testing::Combine(
        ::testing::Values(
            Place{"Equipment", 0}, Place{"CurrentAlarms", 32075}, Place{"AlarmHistory", 32084},
            Place{"Loopbacks", 32122}, Place{"ForcedControls", 32123}, Place{"MeasurementInterface", 32124},
            Place{"InternalTests", 32125}, Place{"Measurements", 32126, {"Select Measurements"}},
            Place{"Counters", 32127, {"Select Targets"}}, Place{"Statistics", 32128, {"Select Targets"}},
            Place{"Software", 32137}, Place{"CrossConnections", 32148}, Place{"ScriptTool", 32102},
            Place{"Report", 32115, {"Report View - View Level Selection"}}, Place{"OvraLog", 36060}),
        ::testing::ValuesIn(kMainSizes)),
    [](const ::testing::TestParamInfo<std::tuple<Place, MainSize>>& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

}  // namespace window_placement
