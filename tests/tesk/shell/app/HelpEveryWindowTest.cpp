// Every window and dialog the menus open, on a connected node and with nothing open: its Help button and
// F1 each open the window's own help page, and that page is installed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProgramParts.h"
#include "shell/progress/PrgsDlg.h"
#include "software/SwmWindow.h"
#include "tesk/ChooseFirst.h"
#include "tesk/ConnectFixture.h"
#include "ui/Help.h"
#include "ui/Interaction.h"

namespace help_every_window {

// What pressing Help and F1 in one window opened.
struct Seen {
    std::string window;
    std::string button;
    std::string f1;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.window << ": Help -> " << s.button << ", F1 -> " << s.f1 << "}";
}

// The help pages that act opens, as the user sees them: the file shown in each help window that
// comes up, "no page" for a help window that says its page is not installed.
std::string pagesOpened(const std::function<void()>& act) {
    auto helpWindows = [] {
        std::vector<fw::HelpWindow*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* h = dynamic_cast<fw::HelpWindow*>(w)) out.push_back(h);
        return out;
    };
    for (fw::HelpWindow* h : helpWindows()) h->hide();
    act();
    QApplication::processEvents();
    std::string pages;
    for (fw::HelpWindow* h : helpWindows()) {
        if (!h->isVisible()) continue;
        const QUrl source = h->browser()->source();
        const bool shown = source.isLocalFile() && QFileInfo(source.toLocalFile()).isFile() &&
                           !h->browser()->toPlainText().startsWith(QStringLiteral("This help page is not installed"));
        if (!pages.empty()) pages += ", ";
        pages += shown ? QFileInfo(source.toLocalFile()).fileName().toStdString() : "no page";
        h->hide();
    }
    return pages.empty() ? "nothing" : pages;
}

// A control of the window that takes the keyboard: where a user's F1 is typed.
QWidget* keyTarget(QWidget& window) {
    if (QWidget* f = window.focusWidget(); f && f->isVisible()) return f;
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) return w;
    return &window;
}

Seen pressHelp(QWidget& window, const QString& title) {
    Seen s{title.toStdString(), "no Help button", {}};
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || QString(b->text()).remove(QLatin1Char('&')) != QStringLiteral("Help")) continue;
        s.button = b->isEnabled() ? pagesOpened([b] { b->click(); }) : "Help button disabled";
        break;
    }
    QPointer<QWidget> target = keyTarget(window);
    s.f1 = pagesOpened([target] {
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        if (target) QApplication::sendEvent(target, &f1);
    });
    return s;
}

// Presses Help and F1 in every modal dialog as it opens, then closes it (OK when its title is in
// toAccept, so the window behind it opens).
// Buttons pressed in a window before it is closed: the tab shown first, then the button.
using Presses = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

class DialogPresser {
public:
    explicit DialogPresser(std::vector<Seen>& seen, std::set<std::string> toAccept, Presses inside = {})
        : m_seen(seen), m_accept(std::move(toAccept)), m_inside(std::move(inside)) {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

private:
    void poll() {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || dynamic_cast<CPrgsDlg*>(d) || d == m_acting) return;
        if (d == m_last) {
            // A dialog that stays open after OK or Cancel (its OK found nothing chosen) is ended.
            if (++m_polls > 200) d->done(QDialog::Rejected);
            return;
        }
        m_last = d;
        m_polls = 0;
        const std::string title = d->windowTitle().toStdString();
        // A choice that stays open behind the window it opened is met again when that closes: Close it.
        if (!m_met.insert(title).second) {
            d->reject();
            return;
        }
        m_seen.push_back(pressHelp(*d, d->windowTitle()));
        if (m_accept.count(title)) {
            tesktest::chooseFirst(*d);
            // Answered from outside this poll: the window it opens runs its own loop, where the poll
            // must go on.
            QTimer::singleShot(0, d, [d] { d->accept(); });
        } else if (auto inside = m_inside.find(title); inside != m_inside.end()) {
            QTimer::singleShot(0, d, [this, d, presses = inside->second] {
                m_acting = d;
                for (const auto& [tab, button] : presses) press(*d, tab, button);
                m_acting = nullptr;
                d->reject();
            });
        } else {
            d->reject();
        }
    }

    // The window's tab of that name shown and its button of that name clicked; the dialogs it opens
    // are met by the poll.
    static void press(QDialog& d, const std::string& tab, const std::string& button) {
        auto plain = [](QString t) { return t.remove(QLatin1Char('&')).toStdString(); };
        for (QTabBar* bar : d.findChildren<QTabBar*>())
            for (int i = 0; i < bar->count(); ++i)
                if (plain(bar->tabText(i)) == tab) bar->setCurrentIndex(i);
        for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled() && plain(b->text()) == button) {
                b->click();
                return;
            }
    }

    std::vector<Seen>& m_seen;
    std::set<std::string> m_accept;
    std::set<std::string> m_met;
    Presses m_inside;
    QPointer<QDialog> m_acting;
    QPointer<QDialog> m_last;
    int m_polls = 0;
    QTimer m_timer;
};

struct Case {
    int command;
    const char* menu;
    std::vector<Seen> expected;
    std::set<std::string> accept = {};
    Presses inside = {};
    // A command of the window the first one opened, run while that window is active, after prepare.
    int then = 0;
    std::function<void(QMdiSubWindow&)> prepare = {};
};

// The software window's first unit row chosen, as the user does, once the window has read the units.
void pickSoftwareUnit(QMdiSubWindow& sub) {
    CSwmWindow* w = nullptr;
    for (QWidget* child : sub.findChildren<QWidget*>())
        if (!w) w = dynamic_cast<CSwmWindow*>(child);
    ASSERT_TRUE(w);
    auto unitRow = [w] {
        const auto& rows = w->Logic().Rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].unit) return static_cast<int>(i);
        return -1;
    };
    const QDeadlineTimer limit(60000);
    while (unitRow() < 0 && !limit.hasExpired()) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(unitRow(), 0);
    QTreeWidget* list = w->BanksList();
    list->setFocus();
    w->SetTasksActive(false);
    list->clearSelection();
    list->topLevelItem(unitRow())->setSelected(true);
    list->setCurrentItem(list->topLevelItem(unitRow()), 0, QItemSelectionModel::NoUpdate);
    w->UpdateCommandStates();
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.menu;
}

Seen page(const char* window, const char* file) {
    return {window, file, file};
}

// A window without a Help button: F1 opens its page.
Seen f1Only(const char* window, const char* file) {
    return {window, "no Help button", file};
}

// Questions a window asks on the way (before it reads, when it closes) get the careful answer.
int carefulAnswer(const fw::MessageRequest& r) {
    switch (r.flags & fw::kButtonMask) {
        case fw::kYesNo: return static_cast<int>(fw::IdNo);
        case fw::kOk: return static_cast<int>(fw::IdOk);
        default: return static_cast<int>(fw::IdCancel);
    }
}

class HelpEveryWindow : public tesktest::ConnectFlow, public ::testing::WithParamInterface<Case> {
public:
    HelpEveryWindow() : ConnectFlow("demo") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installProgramParts();
        ui.onMessage(carefulAnswer);
        ASSERT_TRUE(start());
        ASSERT_TRUE(connection().Connect());
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
};

// Runs the case's command from the menu, presses Help and F1 in every window it opens, closes them all.
std::vector<Seen> openAndPress(CapwFrameWnd& frame, const Case& c) {
    // An enable check that meets the status poller's read keeps the command's last state: the menu
    // offers the command once the read is over.
    const QDeadlineTimer limit(60000);
    while (!frame.Query(c.command).enabled() && !limit.hasExpired()) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!frame.Query(c.command).enabled()) {
        ADD_FAILURE() << c.menu << " is not offered";
        return {};
    }
    QMdiArea* area = frame.GetMdiArea();
    const QList<QMdiSubWindow*> before = area->subWindowList();
    const QWidgetList topBefore = QApplication::topLevelWidgets();
    std::vector<Seen> seen;
    {
        DialogPresser presser(seen, c.accept, c.inside);
        frame.Execute(c.command);
        QApplication::processEvents();
        if (c.then) {
            if (c.prepare && area->activeSubWindow()) c.prepare(*area->activeSubWindow());
            const QDeadlineTimer ready(60000);
            while (!frame.Query(c.then).enabled() && !ready.hasExpired()) {
                QApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_TRUE(frame.Query(c.then).enabled()) << c.menu;
            frame.Execute(c.then);
            QApplication::processEvents();
        }
    }
    // Windows of their own beside the main window (not modal), closed as the user does.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || topBefore.contains(w) || !d->isVisible()) continue;
        seen.push_back(pressHelp(*d, d->windowTitle()));
        d->close();
    }
    for (QMdiSubWindow* sub : area->subWindowList()) {
        if (before.contains(sub)) continue;
        seen.push_back(pressHelp(*sub, sub->windowTitle().section(QStringLiteral(" - "), 0, 0)));
        // Closed as the program closes a node window: through its document.
        auto* child = dynamic_cast<CapwChildFrame*>(sub);
        if (child && child->GetDocument()) {
            if (child->GetDocument()->SaveModified()) child->GetDocument()->OnCloseDocument();
        } else {
            sub->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return seen;
}

TEST_P(HelpEveryWindow, HelpAndF1OpenTheWindowsOwnPage) {
    const Case& c = GetParam();
    const std::vector<Seen> seen = openAndPress(frame(), c);
    EXPECT_EQ(seen, c.expected);
}

// Windows offered both on a connected node and with a node file open.
const Case kCommission{32089, "Configuration > Commission", {page("Commissioning Wizard", "commissioning-wizard.html")}};
const Case kCrossConnections{32148, "Configuration > View cross-connections",
                             {page("Cross-connections", "cross-connections.html")}};
const Case kSecuritySettings{32187, "Configuration > Node Security > Settings",
                             {f1Only("Node Security Settings", "node-security.html")}};
const Case kConfigurationReport{
    32115, "View > Configuration Report",
    {page("Report View - View Level Selection", "report-level.html"), f1Only("Report View", "report.html")},
    {"Report View - View Level Selection"}};
const Case kIdentifications{32114, "Configuration > Identifications",
                            {page("Select Object", "select-object.html"),
                             f1Only("Pelta North Identification - Vantor 19", "identifications.html")},
                            {"Select Object"}};
const Case kSettings{32119, "Configuration > Settings",
                     {page("Select Object", "select-object.html"),
                      f1Only("Pelta North Settings - Vantor 19", "node-settings.html")},
                     {"Select Object"}};
const Case kNetworkSettings{32219, "Configuration > Network Settings",
                            {f1Only("Network Settings", "network-settings.html")}};
const Case kAuxPpp{32221, "Configuration > View AUX & PPP cross-connections",
                   {f1Only("AUX and PPP Cross-connections", "aux-ppp-cross-connections.html")}};

// The menus' windows and dialogs on a connected node. Left out: the file choosers of exports and the
// printer's dialogs (the system's), message boxes (they carry the help of the window that asks), the
// About box, the commands offered only without a connection (HelpWithoutNode below) and those offered
// with a node file open (HelpWithNodeFile, with the node file's own windows).
INSTANTIATE_TEST_SUITE_P(
    Menus, HelpEveryWindow,
    ::testing::Values(
        Case{32075, "Alarms > View", {page("Current Alarms", "current-alarms.html")}},
        Case{32084, "Alarms > History", {page("Alarm History", "alarm-history.html")}},
        Case{32228, "Alarms > Diagnostic Wizard", {page("Diagnostic Wizard", "Welcome_page.htm")}},
        Case{32122, "Maintenance > Loopbacks", {page("Loopbacks", "loopbacks.html")}},
        Case{32123, "Maintenance > Forced Controls", {page("Forced Controls", "forced-controls.html")}},
        Case{32124, "Maintenance > Measurement Interface",
             {page("Measurement Interface", "measurement-interface.html")}},
        Case{32125, "Maintenance > Internal Tests", {page("Internal Tests", "internal-tests.html")}},
        Case{32126, "Performance > Measurements",
             {page("Select Measurements", "select-measurements.html"), page("Measurements", "measurements.html")},
             {"Select Measurements"}},
        Case{32127, "Performance > Counters",
             {page("Select Targets", "select-targets.html"), page("Counters", "counters.html")},
             {"Select Targets"}},
        Case{32208, "Performance > Reset Counters", {page("Reset Counters", "counters.html")}},
        Case{32137, "Software > View", {page("Software", "software.html")}},
        Case{32215, "Software > Settings", {page("Software Download Settings", "software.html")}},
        kCommission,
        Case{32214, "Configuration > Commissioning Report",
             {page("Commissioning Report", "commissioning-report.html")}},
        Case{32188, "Configuration > Set Node Clock", {page("Set Node Clock", "node-clock.html")}},
        Case{32220, "Configuration > Oscillator calibration",
             {f1Only("Oscillator Calibration Wizard", "oscillator-calibration.html")}},
        Case{32186, "Configuration > Node Security > Activate Access Rights",
             {f1Only("Activate Access Rights", "node-security.html")}},
        kSecuritySettings,
        kCrossConnections,
        Case{32102, "Script Tool > View", {f1Only("Script Tool", "script-tool.html")}},
        kConfigurationReport,
        Case{32135, "View > Manager Options", {f1Only("Manager Options", "manager-options.html")}},
        kIdentifications,
        kSettings,
        kNetworkSettings,
        Case{32235, "Configuration > Factory Defaults", {f1Only("Factory Defaults", "factory-defaults.html")}},
        Case{32236, "Configuration > Configuration Backup",
             {f1Only("Configuration Backup", "configuration-backup.html")}},
        kAuxPpp,
        Case{32210, "Alarms > Fault Settings", {f1Only("Fault Settings", "fault-settings.html")}},
        Case{32223, "Maintenance > Fading Margin Measurement",
             {page("Select Object", "select-object.html"), page("Measure Fading Margin", "fading-margin.html")},
             {"Select Object"}},
        Case{32224, "Maintenance > RX-Level Monitoring",
             {page("Select Object", "select-object.html"),
              page("RX-Level Monitoring - OU1A:ZentriVantor", "rx-level-monitoring.html")},
             {"Select Object"}},
        Case{32128, "Performance > Statistics",
             {page("Select Targets", "select-targets.html"), page("Statistics", "statistics.html")},
             {"Select Targets"}},
        Case{32102,
             "Script Tool > Options",
             {f1Only("Options", "script-tool.html"), f1Only("Script Tool", "script-tool.html")},
             {},
             {},
             32780},
        Case{32102,
             "Script Tool > Log File",
             {f1Only("File Log settings", "script-tool.html"), f1Only("Script Tool", "script-tool.html")},
             {},
             {},
             32198},
        Case{32137,
             "Software > Change User Label",
             {page("Change User Label", "software.html"), page("Software", "software.html")},
             {},
             {},
             32138,
             pickSoftwareUnit},
        Case{32137,
             "Software > Unit Properties",
             {f1Only("Software Unit Property Window", "software.html"), page("Software", "software.html")},
             {},
             {},
             32136,
             pickSoftwareUnit},
        // The entry dialogs the pages of Network Settings open from their buttons.
        Case{32219,
             "Configuration > Network Settings, its entry dialogs",
             {f1Only("Network Settings", "network-settings.html"),
              f1Only("Routing Table Entry", "network-settings.html"), f1Only("NTP Server", "network-settings.html"),
              f1Only("Trap Destination Entry", "network-settings.html"), f1Only("OSPF Area", "network-settings.html"),
              f1Only("More Interface Settings", "network-settings.html"),
              f1Only("Virtual Link Entry", "network-settings.html")},
             {},
             {{"Network Settings",
               {{"Routing Table", "New..."},
                {"NTP Servers", "New..."},
                {"Trap Destinations", "New..."},
                {"OSPF", "New area"},
                {"OSPF", "More interface settings..."},
                {"OSPF", "Add"}}}}}));

// The commands offered while nothing is open: the program started, no node connected.
class HelpWithoutNode : public tesktest::ConnectFlow, public ::testing::WithParamInterface<Case> {
public:
    HelpWithoutNode() : ConnectFlow("demo") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installProgramParts();
        // The user's prompt, not the test's ready choice of node.
        CApwConnection::SetNodeChooser({});
        ui.onMessage(carefulAnswer);
        ASSERT_TRUE(start());
    }
};

TEST_P(HelpWithoutNode, HelpAndF1OpenTheWindowsOwnPage) {
    const Case& c = GetParam();
    CapwFrameWnd& frame = *app->GetMainFrame();
    ASSERT_TRUE(frame.Query(c.command).enabled()) << c.menu;
    EXPECT_EQ(openAndPress(frame, c), c.expected);
    // Each window was cancelled: nothing was connected or made.
    expectNothingOpen();
}

// File > Open: HelpWithNodeFile.TheNodeFilesWindowsOpenTheirPage.
INSTANTIATE_TEST_SUITE_P(Menus, HelpWithoutNode,
                         ::testing::Values(Case{32072, "Connection > Connect", {f1Only("Connect", "connect.html")}},
                                           Case{32217, "File > New", {page("New File Wizard", "commissioning-wizard.html")}}));

// The demo node saved and opened again offline.
class NodeFileOpen : public tesktest::ConnectFlow {
public:
    NodeFileOpen() : ConnectFlow("demo") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installProgramParts();
        ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });  // the disconnect question
        ASSERT_TRUE(start());
        ASSERT_TRUE(connection().Connect());
        ASSERT_NO_FATAL_FAILURE(saveAsAndReopen(m_dir.filePath("demo.nod").toStdString()));
        ASSERT_EQ(app->GetConnectionState(), 1);
        ui.onMessage(carefulAnswer);
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }

private:
    QTemporaryDir m_dir;
};

// The commands offered with a node file open.
class HelpWithNodeFile : public NodeFileOpen, public ::testing::WithParamInterface<Case> {};

TEST_P(HelpWithNodeFile, HelpAndF1OpenTheWindowsOwnPage) {
    const Case& c = GetParam();
    EXPECT_EQ(openAndPress(frame(), c), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Menus, HelpWithNodeFile,
    ::testing::Values(
        Case{32189, "Configuration > Node File",
             {page("Commissioning Wizard - Node File", "commissioning-wizard.html")}},
        kCommission,
        kCrossConnections,
        kNetworkSettings,
        kSecuritySettings,
        kAuxPpp,
        kIdentifications,
        kSettings,
        kConfigurationReport));

// The node file's windows are the program's own, with the file's header beside the list: Help and F1
// open the node files' page, in the save window and in the open window.
TEST_F(NodeFileOpen, TheNodeFilesWindowsOpenTheirPage) {
    fw::setInteraction(nullptr);  // the windows themselves, not the test's answers
    const std::vector<Seen> saved = openAndPress(frame(), Case{32154, "File > Save As", {}});
    fw::setInteraction(&ui);
    EXPECT_EQ(saved, (std::vector<Seen>{page("Save a node file", "node-files.html")}));
    ASSERT_TRUE(frame().Execute(32155));
    ASSERT_EQ(app->GetConnectionState(), 0);
    fw::setInteraction(nullptr);
    const std::vector<Seen> opened = openAndPress(frame(), Case{32218, "File > Open", {}});
    fw::setInteraction(&ui);
    EXPECT_EQ(opened, (std::vector<Seen>{page("Open a node file", "node-files.html")}));
}

// The Connect prompt that carries the help: it offers the known nodes, takes a typed name and
// connects to it.
class ConnectPromptDialog : public tesktest::ConnectFlow {
public:
    ConnectPromptDialog() : ConnectFlow("demo") {}
};

TEST_F(ConnectPromptDialog, OffersTheKnownNodesAndConnectsToTheNodeTyped) {
    tesk::installProgramParts();
    CApwConnection::SetNodeChooser({});
    ASSERT_TRUE(start());
    QStringList offered;
    bool editable = false;
    QString title;
    QTimer answer;
    answer.setInterval(2);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        answer.stop();
        title = d->windowTitle();
        offered = d->comboBoxItems();
        editable = d->isComboBoxEditable();
        d->setTextValue(QStringLiteral("  ") + QString::fromStdString(link.nodeName()) + QStringLiteral(" "));
        d->accept();
    });
    answer.start();
    EXPECT_TRUE(connection().Connect());
    EXPECT_EQ(title, QStringLiteral("Connect"));
    EXPECT_EQ(offered.value(0), QStringLiteral("demo"));
    EXPECT_TRUE(editable);
    EXPECT_EQ(app->GetConnectionState(), 2);
}

}  // namespace help_every_window
