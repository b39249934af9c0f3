#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "SiteInfo.h"
#include "TvLoopbackTest.h"
#include "base/ProgramEnd.h"
#include "medrin/MedrinFakes.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "support/core/ScopedFakeClock.h"
#include "support/qt/ModalGuard.h"
#include "support/qt/ScriptedInteraction.h"
#include "support/sim/NodeStateCensus.h"
#include "support/sim/SimLink.h"
#include "ui/FileFilterChoice.h"
#include "ui/MedrinWizard.h"
#include "ui/ReportPrint.h"

using namespace medrin;
using namespace medrintest;

namespace {

std::tm at(int second) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 12;
    t.tm_hour = 9;
    t.tm_min = 30;
    t.tm_sec = second;
    return t;
}

// The program's end while a worker is cancelled: past the bound (none for a worker that ignores its
// cancel, else a long one) the test's stand-in for the process's end counts and lets the worker go.
struct ProgramEndStandIn {
    std::promise<void> letGo;
    const std::shared_future<void> goes = letGo.get_future().share();
    int endedWithoutWorker = 0;
    explicit ProgramEndStandIn(bool workerIgnoresCancel) {
        base::setCancelledWorkerGraceMs(workerIgnoresCancel ? 0 : 60000);
        base::setEndWithoutWorker([this] {
            ++endedWithoutWorker;
            letGo.set_value();
        });
    }
    ~ProgramEndStandIn() {
        base::setEndWithoutWorker({});
        base::setCancelledWorkerGraceMs(10000);
    }
};

// A node of type "Test node" with a fake family: site information, an optional failing bus analysis
// and the tests the test asks for.
struct Pages : ::testing::Test {
    ScopedFakeNode fake;
    fw::test::ScriptedInteraction ui;
    std::unique_ptr<CHardwareModel> model = std::make_unique<CHardwareModel>();
    bool failingAnalysis = false;
    std::function<void(std::vector<std::unique_ptr<CTestCase>>&)> tests;
    int second = 0;

    void SetUp() override {
        fake.node.answers = {{"m:4,1", "Test node"},
                             {"m:4,2,0", "North <1> & \"A\""},
                             {"m:4,7,0", "Group 1"},
                             {"m:4,6,0", "Site A"},
                             {"m:4,8,0", "Hill top"}};
        model->SetWaypoint("node");
        SetReportTimeSource([this] { return at(second); });
        RegisterNodeStrategy("Test node", [this](const std::string&) {
            auto s = std::make_unique<FakeStrategy>();
            s->operating = {1};
            s->containers = [this](std::vector<std::unique_ptr<CTestCase>>& list) {
                auto site = std::make_unique<CSiteInfo>(model.get());
                site->SetDiagnostic(false);
                list.push_back(std::move(site));
                if (failingAnalysis) {
                    auto bus = std::make_unique<ScriptedTest>(model.get(), "Bus analysis OU1A");
                    bus->status = kStatusFailed;
                    bus->run = [](ScriptedTest& t) {
                        return t.FormatItem("CRC errors: ", "12") +
                               t.FormatMessage("<strong>Cause:</strong> errors on the bus");
                    };
                    list.push_back(std::move(bus));
                }
            };
            s->tests = [this](std::vector<std::unique_ptr<CTestCase>>& list) {
                if (tests) tests(list);
            };
            return s;
        });
    }
    void TearDown() override {
        RegisterNodeStrategy("Test node", nullptr);
        SetReportTimeSource(nullptr);
    }

    // An unprotected hop 1: indoor unit A and its outdoor unit OU1A, whose loopback test can run.
    void addLoopbackUnits() {
        model->SetProtectionMode(1, 0, 0);
        for (auto [fe, type, slot] :
             {std::tuple{1, "ORVU 19", "IUA"}, std::tuple{3, "ZentriVantor", "OU1A"}}) {
            auto u = std::make_unique<CFe>(fe, type, slot);
            u->SetPresent(true);
            model->AddFe(std::move(u));
        }
    }
    void twoTests() {
        tests = [this](std::vector<std::unique_ptr<CTestCase>>& list) {
            auto a = std::make_unique<ScriptedTest>(model.get(), "HDLC test hop 1", 1);
            a->SetTimes(60, 60, 6000, true);
            a->SetDescription("Counts HDLC frame errors on the hop.", true);
            auto b = std::make_unique<ScriptedTest>(model.get(), "Loopback test OU1A", 1);
            b->SetTimes(90, 60, 600, false);
            b->status = kStatusFailed;
            b->run = [](ScriptedTest& t) { return t.FormatItem("Loop: ", "no signal"); };
            list.push_back(std::move(a));
            list.push_back(std::move(b));
        };
    }
};

std::string text(fw::ControlHost& page, int id) {
    return page.itemText(id);
}

void shoot(QWidget& w, const char* name) {
    const QByteArray dir = qgetenv("MEDRIN_SHOTS");
    if (dir.isEmpty()) return;
    QApplication::processEvents();
    w.grab().save(QDir(QString::fromUtf8(dir)).filePath(QString::fromUtf8(name)));
}

// The message box the program would show with text, as a picture.
void shootMessage(const std::string& said, const char* name, int flags = fw::kOk | fw::kIconExclamation) {
    if (qgetenv("MEDRIN_SHOTS").isEmpty()) return;
    fw::QtInteraction real;
    QTimer::singleShot(50, [name] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            shoot(*box, name);
            // A Yes/No box takes no close: it is ended as a dialog.
            if (auto* dialog = qobject_cast<QDialog*>(box))
                dialog->done(0);
            else
                box->close();
        }
    });
    real.message(said, flags);
}

TEST_F(Pages, AnEmptyWaypointShowsTheErrorOnTheWelcomePageAndTheCallReturns) {
    fw::test::ModalGuard guard;
    std::string shown;
    unsigned buttons = 0;
    QTimer::singleShot(0, [&] {
        auto* sheet = dynamic_cast<CWizardSheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        sheet->pressButton(fw::IdWizNext);
        QApplication::processEvents();
        shown = text(sheet->Welcome(), 3021);
        buttons = sheet->wizardButtons();
        EXPECT_TRUE(sheet->Welcome().control(3021)->isVisibleTo(sheet));
        sheet->pressButton(fw::IdWizFinish);
    });
    TestWizard(0, "", "NE", 0);
    EXPECT_FALSE(guard.fired());
    EXPECT_EQ(shown.rfind("An error has occurred in refreshing equipment structure.", 0), 0u) << shown;
    EXPECT_EQ(buttons, unsigned(fw::kWizFinish));
}

TEST_F(Pages, AnUnknownNodeTypeShowsNodeStrategyNotCreatedWithFinishOnly) {
    fake.node.answers["m:4,1"] = "Vantor TRESK";
    CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
    sheet.showModeless();
    ASSERT_TRUE(sheet.pressButton(fw::IdWizNext));
    QApplication::processEvents();
    EXPECT_EQ(text(sheet.Welcome(), 3021),
              "NodeStrategy not created!\n\nCheck the connection and try again.");
    EXPECT_EQ(sheet.wizardButtons(), unsigned(fw::kWizFinish));
    EXPECT_EQ(sheet.activePage(), &sheet.Welcome());
    shoot(sheet, "welcome-error.png");
}

TEST_F(Pages, AFailedPreAnalysisGivesThePreReportAndBackThenNextRebuildsTheReport) {
    failingAnalysis = true;
    CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
    sheet.showModeless();
    shoot(sheet, "welcome.png");
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.PreReport());
    const std::string pre = sheet.PreReport().control<QPlainTextEdit>(3024)->toPlainText().toStdString();
    EXPECT_NE(pre.find("Bus analysis OU1A"), std::string::npos) << pre;
    EXPECT_NE(pre.find("Cause: errors on the bus"), std::string::npos) << pre;
    EXPECT_EQ(sheet.PreReport().buttonState(3026), 1);
    shoot(sheet, "prereport.png");
    // No tests: the report comes next.
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Report());
    const std::string first = sheet.Report().control<QPlainTextEdit>(3011)->toPlainText().toStdString();
    EXPECT_NE(first.find("Time: 09:30:00"), std::string::npos);
    EXPECT_NE(first.find("Equipment name: North <1> & \"A\""), std::string::npos) << first;
    EXPECT_NE(first.find("Bus analysis OU1A"), std::string::npos);
    EXPECT_EQ(sheet.wizardButtons(), unsigned(fw::kWizBack | fw::kWizFinish));
    ASSERT_NE(sheet.Report().control<QPushButton>(3014), nullptr);
    EXPECT_EQ(sheet.Report().control<QPushButton>(3014)->text(), "Print...");
    sheet.pressButton(fw::IdWizBack);
    QApplication::processEvents();
    EXPECT_EQ(sheet.activePage(), &sheet.PreReport());
    EXPECT_EQ(sheet.pageCount(), 2);  // the report page went
    second = 7;
    sheet.PreReport().checkButton(3026, 0);
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Report());
    const std::string again = sheet.Report().control<QPlainTextEdit>(3011)->toPlainText().toStdString();
    EXPECT_NE(again.find("Time: 09:30:07"), std::string::npos);
    EXPECT_EQ(again.find("Bus analysis OU1A"), std::string::npos) << again;  // only informational items stay
}

// Unticking "Add information to the report" asks for a test only where one can be chosen: a node whose
// tests are all withheld gets the page that says so, and Next to a report of the general information.
TEST_F(Pages, APreReportUntickedOnANodeWithoutOfferedTestsStillLeadsToTheReport) {
    failingAnalysis = true;
    tests = [this](std::vector<std::unique_ptr<CTestCase>>& list) {
        auto loop = std::make_unique<ScriptedTest>(model.get(), "Loopback test OU1A", 1);
        loop->SetUnavailable(true);
        list.push_back(std::move(loop));
    };
    CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
    sheet.showModeless();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.PreReport());
    sheet.PreReport().checkButton(3026, 0);
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Selection());
    EXPECT_EQ(text(sheet.Selection(), 3022),
              "No supported tests available for current configuration or equipment type.");
    ASSERT_EQ(sheet.wizardButtons(), unsigned(fw::kWizBack | fw::kWizNext));
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Report());
    const std::string report = sheet.Report().control<QPlainTextEdit>(3011)->toPlainText().toStdString();
    EXPECT_NE(report.find("Equipment name: North <1> & \"A\""), std::string::npos) << report;
    EXPECT_EQ(report.find("Bus analysis OU1A"), std::string::npos) << report;
}

TEST_F(Pages, SelectionTreeChecksGroupsAndGuidesTheUser) {
    twoTests();
    CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
    sheet.showModeless();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Selection());
    CWizardSelectTest& page = sheet.Selection();
    QTreeWidgetItem* root = page.Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0).toStdString(), "Test node");
    QTreeWidgetItem* group = root->child(0);
    EXPECT_EQ(group->text(0).toStdString(), "Radio hop 1 (Operating)");
    EXPECT_EQ(text(page, 3032), "Total testing time: 2 minutes");
    page.Tree()->setCurrentItem(group->child(0));
    EXPECT_EQ(text(page, 3005), "Counts HDLC frame errors on the hop.");
    EXPECT_TRUE(page.isItemEnabled(3031));
    shoot(sheet, "selection.png");
    group->setCheckState(0, Qt::Unchecked);
    QApplication::processEvents();
    EXPECT_EQ(group->child(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(root->checkState(0), Qt::Unchecked);
    EXPECT_EQ(text(page, 3022), "No test cases have been selected.\nSelect at least one test from the list.");
    EXPECT_EQ(sheet.wizardButtons(), unsigned(fw::kWizBack));
    group->child(1)->setCheckState(0, Qt::Checked);
    QApplication::processEvents();
    EXPECT_EQ(sheet.wizardButtons(), unsigned(fw::kWizBack | fw::kWizNext));
    EXPECT_EQ(text(page, 3032), "Total testing time: 1 minute");
    // Some children ticked: the parents show it.
    EXPECT_EQ(group->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(root->checkState(0), Qt::PartiallyChecked);
    shoot(sheet, "selection-partial.png");
    group->child(0)->setCheckState(0, Qt::Checked);
    QApplication::processEvents();
    EXPECT_EQ(group->checkState(0), Qt::Checked);
    EXPECT_EQ(root->checkState(0), Qt::Checked);
}

// Lets a test's run wait until the test body says go.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false, entered = false;
    void enterAndWait() {
        std::unique_lock<std::mutex> lk(m);
        entered = true;
        cv.notify_all();
        cv.wait(lk, [this] { return open; });
    }
    void waitEntered() {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [this] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
};

TEST_F(Pages, ARunOnTheWorkerKeepsOnlyCancelAndStopAndTwoRunsThenNextReportEachTestOnce) {
    twoTests();
    Gate gate;
    auto blocking = tests;
    tests = [&](std::vector<std::unique_ptr<CTestCase>>& list) {
        blocking(list);
        static_cast<ScriptedTest*>(list[0].get())->run = [&gate](ScriptedTest& t) {
            gate.enterAndWait();
            return t.FormatItem("Errors: ", "0");
        };
    };
    CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
    sheet.showModeless();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Progress());
    CWizardProgress& page = sheet.Progress();
    EXPECT_EQ(sheet.wizardButtons(), unsigned(fw::kWizBack));
    EXPECT_EQ(text(page, 3012), "Estimated testing time\n2 minutes");
    auto* list = page.control<QTreeWidget>(3030);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "");
    shoot(sheet, "progress.png");

    page.OnStart();
    gate.waitEntered();
    QApplication::processEvents();
    EXPECT_TRUE(page.IsRunning());
    EXPECT_TRUE(sheet.button(fw::IdCancel)->isEnabled());  // Cancel stops the run and closes
    EXPECT_EQ(sheet.wizardButtons(), 0u);
    EXPECT_TRUE(page.isItemEnabled(3008));
    EXPECT_FALSE(page.isItemEnabled(3010));
    gate.release();
    page.WaitForRun();
    EXPECT_FALSE(page.IsRunning());
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "Passed");
    EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "Failed");
    EXPECT_EQ(sheet.wizardButtons(), unsigned(fw::kWizBack | fw::kWizNext));
    EXPECT_TRUE(sheet.button(fw::IdCancel)->isEnabled());
    shoot(sheet, "progress-done.png");

    page.OnStart();  // the gate stays open now
    page.WaitForRun();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Report());
    const std::string report = sheet.Report().control<QPlainTextEdit>(3011)->toPlainText().toStdString();
    std::size_t n = 0;
    for (std::size_t at = report.find("Loopback test OU1A"); at != std::string::npos;
         at = report.find("Loopback test OU1A", at + 1))
        ++n;
    EXPECT_EQ(n, 1u) << report;
    shoot(sheet, "report.png");
    if (!qgetenv("MEDRIN_SHOTS").isEmpty()) {
        QTextBrowser html;
        html.setHtml(QString::fromStdString(sheet.Core().SaveText(true)));
        html.resize(640, 720);
        html.show();
        shoot(html, "report-html.png");
    }
    // Back to the run: Next waits for a new run.
    sheet.pressButton(fw::IdWizBack);
    QApplication::processEvents();
    EXPECT_EQ(sheet.activePage(), &sheet.Progress());
    EXPECT_EQ(sheet.wizardButtons(), unsigned(fw::kWizBack));
    EXPECT_EQ(page.control<QProgressBar>(3007)->maximum(), 1);  // empty, not busy
}

TEST_F(Pages, AnExceptionEscapingATestMarksItFailedAndRestoresTheButtons) {
    tests = [this](std::vector<std::unique_ptr<CTestCase>>& list) {
        auto a = std::make_unique<ScriptedTest>(model.get(), "Broken test", 1);
        a->run = [](ScriptedTest&) -> std::string { throw std::logic_error("unexpected"); };
        list.push_back(std::move(a));
    };
    CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
    sheet.showModeless();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Progress());
    sheet.Progress().OnStart();
    sheet.Progress().WaitForRun();
    EXPECT_FALSE(sheet.Progress().IsRunning());
    EXPECT_EQ(sheet.Progress().control<QTreeWidget>(3030)->topLevelItem(0)->text(1).toStdString(), "Failed");
    EXPECT_TRUE(sheet.button(fw::IdCancel)->isEnabled());
    EXPECT_EQ(sheet.wizardButtons(), unsigned(fw::kWizBack | fw::kWizNext));
}

TEST_F(Pages, SaveAsWritesTextAtEightyColumnsOrHtmlByTheChosenFilter) {
    CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
    sheet.showModeless();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    sheet.pressButton(fw::IdWizNext);  // no tests checked: the report
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Report());
    // Its own folder: the same test may run in another build's process at the same time.
    const std::string dir = ::testing::TempDir() + "wizard-report-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    second = 30;
    auto read = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // The filter left chosen decides the format; a typed extension does not.
    const struct {
        const char* name;
        int filter;
        bool html;
    } cases[] = {
        {"report.html", 2, true}, {"report.txt", 1, false}, {"typed.html", 1, false}, {"typed.txt", 2, true}};
    for (const auto& c : cases) {
        ui.answerFile(dir + "/" + c.name);
        fw::setLastFileFilter(c.filter);  // as the dialog leaves it
        sheet.Report().OnSaveAs();
        const std::string saved = read(dir + "/" + c.name);
        EXPECT_EQ(saved.find("<h1>Diagnostic Wizard Test Report</h1>") != std::string::npos, c.html)
            << c.name;
        EXPECT_EQ(saved.find("Equipment name: North <1> & \"A\"") != std::string::npos, !c.html) << c.name;
    }
    const std::string html = read(dir + "/report.html");
    EXPECT_NE(html.find("North &lt;1&gt; &amp; \"A\""), std::string::npos) << html;
    EXPECT_NE(html.find("09:30:30"), std::string::npos);
    EXPECT_EQ(ui.files().at(0).filter, "Text Files (*.txt)|*.txt|HTML Files (*.html)|*.html||");
    // A file that cannot be written is named with the system's reason.
    ui.clear();
    const std::string nowhere = dir + "/no such folder/report.txt";
    ui.answerFile(nowhere);
    ui.answerMessage(fw::IdOk);
    fw::setLastFileFilter(1);
    sheet.Report().OnSaveAs();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "The report could not be saved to " + nowhere + ": " + std::strerror(ENOENT) + ".");
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST_F(Pages, HelpOpensTheTopicOfTheActivePage) {
    SetHelpFolder(MEDRIN_HELP_DIR);
    CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
    EXPECT_EQ(sheet.GetHelpPage(), "Help_on_help.htm");
    sheet.showModeless();
    EXPECT_EQ(sheet.GetHelpPage(), "Welcome_page.htm");
    ASSERT_TRUE(sheet.pressButton(fw::IdHelp));
    EXPECT_NE(sheet.ShownHelpPage().find("Welcome_page.htm"), std::string::npos) << sheet.ShownHelpPage();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Selection());
    EXPECT_TRUE(sheet.ShowHelp());
    EXPECT_NE(sheet.ShownHelpPage().find("Selection_page.htm"), std::string::npos);
    SetHelpFolder("");
}

}  // namespace

namespace {

TEST_F(Pages, StopDuringTheSecondOfThreeTestsSkipsTheThirdAndLeavesTheBarWhereItWas) {
    Gate gate;
    bool thirdRan = false;
    tests = [&](std::vector<std::unique_ptr<CTestCase>>& list) {
        auto first = std::make_unique<ScriptedTest>(model.get(), "First", 1);
        auto second = std::make_unique<ScriptedTest>(model.get(), "Second", 1);
        second->run = [&gate](ScriptedTest& t) {
            gate.enterAndWait();
            // The test's own handling of a stop: it reports itself cancelled.
            if (t.IsCancelRequested()) t.SetStatus(kStatusCancelled);
            return std::string();
        };
        auto third = std::make_unique<ScriptedTest>(model.get(), "Third", 1);
        third->run = [&thirdRan](ScriptedTest&) {
            thirdRan = true;
            return std::string();
        };
        list.push_back(std::move(first));
        list.push_back(std::move(second));
        list.push_back(std::move(third));
    };
    CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
    sheet.showModeless();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Progress());
    CWizardProgress& page = sheet.Progress();
    page.control<QPushButton>(3010)->click();
    gate.waitEntered();
    QApplication::processEvents();
    page.control<QPushButton>(3008)->click();
    EXPECT_EQ(text(page, 3012), "Estimated testing time\n0 minutes");
    gate.release();
    page.WaitForRun();
    EXPECT_FALSE(thirdRan);
    auto* list = page.control<QTreeWidget>(3030);
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "Passed");
    EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "Cancelled");
    EXPECT_EQ(list->topLevelItem(2)->text(1).toStdString(), "");
    // The bar shows what ran (two of three tests), not a finished run.
    auto* bar = page.control<QProgressBar>(3007);
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_EQ(bar->value() * 3, bar->maximum() * 2);
    EXPECT_EQ(text(page, 3009), "Stopped by the user: 2 of 3 tests ran.");
    EXPECT_EQ(sheet.wizardButtons(), unsigned(fw::kWizBack | fw::kWizNext));
    EXPECT_FALSE(page.isItemEnabled(3008));
    EXPECT_TRUE(page.isItemEnabled(3010));
}

// Cancel and the close box during a run: the run is told to stop, its waits end, and the wizard closes.
TEST_F(Pages, CancelDuringARunStopsItAndClosesTheWizard) {
    for (const bool closeBox : {false, true}) {
        std::atomic<bool> entered{false};
        tests = [&](std::vector<std::unique_ptr<CTestCase>>& list) {
            auto t = std::make_unique<ScriptedTest>(model.get(), "Long test", 1);
            t->run = [&entered](ScriptedTest& self) {
                entered = true;
                while (!self.IsCancelRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                self.SetStatus(kStatusCancelled);
                return std::string();
            };
            list.push_back(std::move(t));
        };
        CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
        sheet.showModeless();
        sheet.pressButton(fw::IdWizNext);
        QApplication::processEvents();
        sheet.pressButton(fw::IdWizNext);
        QApplication::processEvents();
        ASSERT_EQ(sheet.activePage(), &sheet.Progress());
        sheet.Progress().control<QPushButton>(3010)->click();
        while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(sheet.IsRunning());
        if (closeBox)
            sheet.reject();
        else
            sheet.button(fw::IdCancel)->click();
        EXPECT_FALSE(sheet.IsRunning()) << closeBox;
        EXPECT_FALSE(sheet.isRunning()) << closeBox;  // the dialog has ended
    }
}

}  // namespace

namespace {

// The report prints page after page; a long report takes more than one page.
TEST(ReportPrint, ALongReportPrintsOnSeveralPagesAndAShortOneOnOne) {
    const std::string dir = ::testing::TempDir() + "wizard-print-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    std::string longText;
    for (int i = 0; i < 300; ++i) longText += "HDLC test: line " + std::to_string(i) + "\n";
    medrin::CReportPrintout longOne(longText);
    EXPECT_GE(fw::printToPdf(longOne, dir + "/report-long.pdf"), 2);
    medrin::CReportPrintout shortOne("General information\nNode type: Vantor 19\n");
    EXPECT_EQ(fw::printToPdf(shortOne, dir + "/report-short.pdf"), 1);
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// An intrusive test on a hop that may carry traffic runs only after the user says yes.
TEST_F(Pages, StartAsksBeforeAnIntrusiveTestOnAnOperatingHop) {
    addLoopbackUnits();
    tests = [this](std::vector<std::unique_ptr<CTestCase>>& list) {
        auto loop =
            std::make_unique<CVantorSingleTvTestCase>(model.get(), "OU1A");  // hop unknown: may operate
        loop->SetSelected(true);
        list.push_back(std::move(loop));
    };
    CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
    sheet.showModeless();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Progress());
    ui.answerMessage(fw::IdNo);
    fake.node.sent.clear();
    sheet.Progress().OnStart();
    EXPECT_FALSE(sheet.Progress().IsRunning());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].text.find("IUA:Tarvex 1: Tarvex cable loopback test (intrusive)"),
              std::string::npos);
    EXPECT_TRUE(fake.node.sent.empty());
}

}  // namespace

namespace {

// The loopback test of OU1A chosen, on a node that answers it.
void ChooseTheLoopbackTest(Pages& p) {
    p.addLoopbackUnits();
    p.tests = [&p](std::vector<std::unique_ptr<CTestCase>>& list) {
        auto loop = std::make_unique<CVantorSingleTvTestCase>(p.model.get(), "OU1A");
        loop->SetSelected(true);
        list.push_back(std::move(loop));
    };
    AnswerTheLoopbackTest(p.fake.node);
}

// The chosen tests started from the sheet's progress page; returns once the loop is on the node.
void StartUntilTheLoopIsSent(Pages& p, CWizardSheet& sheet, const std::atomic<bool>& loopSent) {
    sheet.showModeless();
    sheet.pressButton(fw::IdWizNext);
    sheet.pressButton(fw::IdWizNext);
    ASSERT_EQ(sheet.activePage(), &sheet.Progress());
    p.ui.answerMessage(fw::IdYes);  // the intrusive test may interrupt traffic
    sheet.Progress().OnStart();
    while (!loopSent) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The wizard's Cancel during the run; once its clean-up's window shows and the clean-up waits on the
// node, atCleanUp acts on that window.
void CancelAndActAtTheCleanUp(Pages& p, CWizardSheet& sheet, const std::atomic<bool>& cleanupWaits,
                              const std::function<void(QDialog&)>& atCleanUp) {
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QDialog* w = sheet.Progress().CleanupWindow();
        if (!w || !w->isVisible() || !cleanupWaits) return;
        watch.stop();
        atCleanUp(*w);
    });
    watch.start();
    p.ui.answerMessage(fw::IdOk);
    sheet.button(fw::IdCancel)->click();
}

// On the run's worker, in a command of the clean-up: whether the clean-up was given up within the
// limit, which only ends a hang.
bool CleanUpCutWithin(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!RunWatch::Current()->CleanupCut() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return RunWatch::Current()->CleanupCut();
}

// Closing the wizard during a test shows the clean-up in a window of its own while it waits on the
// node; that window's Cancel gives the clean-up up at once: nothing more goes to the node, and the
// wizard names what may still be set on it before it closes.
TEST_F(Pages, CancelInTheCleanUpWindowGivesTheCleanUpUpAndSaysWhatMayStillBeSet) {
    ChooseTheLoopbackTest(*this);
    std::atomic<bool> loopSent{false}, cleanupWaits{false};
    std::size_t cleanupAt = 0;  // where the clean-up's commands start; the worker's own record
    fake.node.onSend = [&](const std::string& command) {
        if (command == "m:5,2,1,3") loopSent = true;
        if (command != "m:9,5,10,200,9" || !loopSent) return;
        // The clean-up's first command waits on the node until the user gives the clean-up up.
        cleanupAt = fake.node.sent.size() - 1;
        cleanupWaits = true;
        CleanUpCutWithin(std::chrono::seconds(60));
        throw CTaskException(kStoppedByUser, CTaskException::kStopped);
    };
    CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
    ASSERT_NO_FATAL_FAILURE(StartUntilTheLoopIsSent(*this, sheet, loopSent));
    bool offered = false;
    CancelAndActAtTheCleanUp(*this, sheet, cleanupWaits, [&](QDialog& w) {
        QPushButton* cancel = w.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
        offered = cancel->isEnabled();
        cancel->click();
    });
    EXPECT_TRUE(offered);
    EXPECT_FALSE(sheet.isRunning());
    EXPECT_FALSE(sheet.IsRunning());
    // Only the clean-up's first command went out; the rest were given up.
    ASSERT_TRUE(cleanupWaits);
    EXPECT_EQ(
        std::vector<std::string>(fake.node.sent.begin() + static_cast<long>(cleanupAt), fake.node.sent.end()),
        std::vector<std::string>{"m:9,5,10,200,9"});
    ASSERT_FALSE(ui.messages().empty());
    const std::string said = ui.messages().back().text;
    EXPECT_NE(said.find("may still be on the node"), std::string::npos) << said;
    EXPECT_NE(said.find("the loop of the outdoor unit OU1A"), std::string::npos) << said;
    EXPECT_NE(said.find("the control timeout 180 s (600 s before the test)"), std::string::npos) << said;
}

// The program's end takes the clean-up's window down while the clean-up's first command waits on the
// node: the clean-up is given up rather than waited for, and a wait that ignores its cancel does not
// hold the end: past the program's bound the process ends without it (here the test's stand-in for
// that end lets it go).
TEST_F(Pages, TheProgramsEndGivesTheCleanUpUpAndDoesNotWaitOnTheNode) {
    struct Road {
        const char* name;
        bool ignoresCancel;
    };
    ChooseTheLoopbackTest(*this);
    for (const Road road : {Road{"EndsByItsCancel", false}, Road{"IgnoresItsCancel", true}}) {
        SCOPED_TRACE(road.name);
        ProgramEndStandIn end(road.ignoresCancel);
        std::atomic<bool> loopSent{false}, cleanupWaits{false}, cut{false};
        fake.node.onSend = [&](const std::string& command) {
            if (command == "m:5,2,1,3") loopSent = true;
            if (command != "m:9,5,10,200,9" || !loopSent) return;
            cleanupWaits = true;
            // The limit only ends a hang.
            if (road.ignoresCancel)
                end.goes.wait_for(std::chrono::seconds(30));
            else
                cut = CleanUpCutWithin(std::chrono::seconds(30));
            throw CTaskException(kStoppedByUser, CTaskException::kStopped);
        };
        CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
        ASSERT_NO_FATAL_FAILURE(StartUntilTheLoopIsSent(*this, sheet, loopSent));
        bool ended = false;
        CancelAndActAtTheCleanUp(*this, sheet, cleanupWaits, [&](QDialog&) {
            ended = true;
            QCoreApplication::exit(0);
        });
        // The toolkit's own loop takes the end back, so later loops of this program run again.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        ASSERT_TRUE(ended);
        EXPECT_FALSE(sheet.IsRunning());
        EXPECT_EQ(sheet.Progress().CleanupWindow(), nullptr);
        EXPECT_EQ(end.endedWithoutWorker, road.ignoresCancel ? 1 : 0);
        if (!road.ignoresCancel) EXPECT_TRUE(cut) << "the clean-up was waited for, not given up";
        fake.node.onSend = nullptr;
    }
}

// Long texts (a unit's progress text, a finding, a stop's text) wrap within their page: going
// through the pages never widens the window.
TEST_F(Pages, NoPageWidensTheWindowWhateverItsTexts) {
    failingAnalysis = true;
    twoTests();
    CWizardSheet sheet("node", "NE", "Diagnostic Wizard");
    sheet.showModeless();
    QApplication::processEvents();
    const int width = sheet.width();
    const std::string longText =
        "IUA:Tarvex 1: Tarvex cable loopback test (intrusive):\nUser aborted the test.\nCleaning up, this "
        "may "
        "take "
        "several minutes... Analysing SLOT3A:Tarvex 3 Reading Tarvex status of every unit on the bus";
    auto fill = [&](fw::PropertyPage& page, std::initializer_list<int> ids) {
        for (int id : ids) {
            page.showItem(id, true);
            page.setItemText(id, longText + longText);
        }
        QApplication::processEvents();
    };
    fill(sheet.Welcome(), {3047, 3021});
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.PreReport());
    EXPECT_EQ(sheet.width(), width);
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Selection());
    fill(sheet.Selection(), {3005, 3022, 3032});
    EXPECT_EQ(sheet.width(), width);
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    ASSERT_EQ(sheet.activePage(), &sheet.Progress());
    fill(sheet.Progress(), {3012, 3009});
    sheet.pressButton(fw::IdWizBack);
    QApplication::processEvents();
    sheet.pressButton(fw::IdWizNext);
    QApplication::processEvents();
    EXPECT_EQ(sheet.width(), width);
}

// Next on the welcome page reads the node; on a node that does not answer, its Cancel is offered while
// the wizard waits, ends that wait (long before the link would give up) and the wizard stays, saying
// that nothing was prepared, instead of going on as if the node had answered. The program's end, which
// ends every event loop, cancels the read as well: the wait for the worker never outlasts the node.
TEST(WelcomeOnASilentNode, CancelEndsTheWaitAndTheWizardStaysAndSaysSo) {
    struct Road {
        const char* name;
        bool programEnds;  // else the wizard's Cancel
    };
    for (const Road road : {Road{"Cancel", false}, Road{"program's end", true}}) {
        SCOPED_TRACE(road.name);
        testsupport::SimLink link("pelta_single");
        link.node().injectFault("*", sim::Fault::Silence);
        fw::test::ScriptedInteraction ui;
        CWizardSheet sheet(link.nodeName() + ",TIME=30000,RETRY=0", "NE", "Diagnostic Wizard");
        sheet.showModeless();
        bool offered = false;
        // Pressed once the node has a command of the wizard's: the wait on it is under way.
        QTimer press;
        press.setInterval(5);
        QObject::connect(&press, &QTimer::timeout, [&] {
            if (link.node().received().empty()) return;
            press.stop();
            QPushButton* cancel = sheet.button(fw::IdCancel);
            offered = cancel && cancel->isEnabled();
            if (road.programEnds)
                QCoreApplication::exit(0);
            else if (offered)
                cancel->click();
        });
        press.start();
        ASSERT_TRUE(sheet.pressButton(fw::IdWizNext));
        press.stop();
        if (road.programEnds) {
            // The toolkit's own loop takes the end back, so later loops of this program run again.
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        EXPECT_TRUE(offered);
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.activePage(), &sheet.Welcome());
        EXPECT_EQ(text(sheet.Welcome(), 3021), "Reading the node was cancelled: nothing was prepared or tested.");
        EXPECT_EQ(sheet.wizardButtons(), unsigned(fw::kWizFinish));
        if (!road.programEnds) shoot(sheet, "welcome-cancelled.png");
    }
}

}  // namespace

#include "NodeClient.h"
#include "NodeStrategies.h"
#include "medrin_ui/WizardDriver.h"
#include "nodesim/src/InProcess.h"
#include "ovra/Transport.h"

namespace {

// The wizard on a simulated node with its real node families; the loopback test of hop 1 is the one
// chosen. The link waits long for an answer: only the wizard's own rules end a wait early.
struct WizardOnTheNode : ::testing::Test {
    testsupport::SimLink link{"pelta_single"};
    fw::test::ScriptedInteraction ui;
    void SetUp() override { RegisterNodeFamilies(); }
    void TearDown() override {
        for (const char* t : {"Vantor 19", "Vantor NUBO", "Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"})
            RegisterNodeStrategy(t, nullptr);
    }
    std::string waypoint() const { return link.nodeName() + ",TIME=30000,RETRY=0"; }
    int loopsOn() { return LoopsOn(link.node()); }
    void startLoopback(CWizardSheet& sheet) { StartLoopback(sheet, ui, link.node()); }
    std::string leftOnNodeSaid() const {
        for (const auto& m : ui.messages())
            if (m.text.find("may still be on the node") != std::string::npos) return m.text;
        return {};
    }
};

// Lent the program's open link, the wizard sends through it and opens no link of its own beside it: on a
// serial line two links to the node would each take the other's answers. The program's link stays open.
TEST_F(WizardOnTheNode, ALentProgramLinkCarriesTheWizardAndNoSecondLinkIsOpened) {
    struct Logged final : ovra::LogSink {
        std::mutex m;
        std::string all;
        void logged(const std::string& text) override {
            std::lock_guard<std::mutex> g(m);
            all += text;
        }
    } lent;
    auto opened = std::make_shared<std::atomic<int>>(0);  // links opened to the node from here on
    ovra::registerInProcessNode(link.nodeName(), [node = link.nodePtr(), opened](int speed) {
        ++*opened;
        return sim::makeInProcessTransport(node, speed);
    });
    link.core().setLogSink(&lent);
    LendProgramLink(&link.core());
    {
        CWizardSheet sheet(std::string(link.core().GetWaypoint()), "NE", "Diagnostic Wizard");
        sheet.showModeless();
        ASSERT_TRUE(PumpUntil([&sheet] { return NextOffered(sheet); }));
        sheet.pressButton(fw::IdWizNext);
        EXPECT_NE(sheet.activePage(), &sheet.Welcome()) << text(sheet.Welcome(), 3021);
    }
    LendProgramLink(nullptr);
    link.core().setLogSink(nullptr);
    EXPECT_EQ(opened->load(), 0);
    EXPECT_NE(lent.all.find("k:10,4,2,0"), std::string::npos);
    EXPECT_EQ(link.core().GetAction(), 1);
}

// Every road that closes the wizard during a test stops the test and still puts the node back: the
// node no longer holds the loop, and nothing needs saying.
TEST_F(WizardOnTheNode, ClosingDuringALoopbackTestTakesTheLoopOffTheNode) {
    for (const char* road : {"Cancel", "close box", "Exit"}) {
        SCOPED_TRACE(road);
        fw::test::ModalGuard guard;
        bool closed = false;
        QTimer::singleShot(0, [&] {
            auto* sheet = dynamic_cast<CWizardSheet*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            startLoopback(*sheet);
            if (std::string(road) == "Cancel")
                sheet->button(fw::IdCancel)->click();
            else if (std::string(road) == "close box")
                sheet->close();
            else
                closed = CloseOpenWizard();
            if (std::string(road) != "Exit") closed = !sheet->isRunning();
            if (!closed) sheet->done(0);  // the test ends however the road did
        });
        TestWizard(0, waypoint().c_str(), "NE", 0);
        EXPECT_FALSE(guard.fired());
        EXPECT_TRUE(closed);
        EXPECT_EQ(loopsOn(), 0);
        EXPECT_EQ(link.node().value("sim:prbs", 1).value_or(""), "off");
        EXPECT_EQ(leftOnNodeSaid(), "");
    }
    EXPECT_TRUE(CloseOpenWizard());  // none is open
}

// A wizard that goes away by another road than its Cancel (its dialog ended from outside) stops its
// test too, instead of waiting for every reading of it, and still puts the node back.
TEST_F(WizardOnTheNode, AWizardEndedWithoutItsCancelStopsItsTestAndPutsTheNodeBack) {
    {
        CWizardSheet sheet(waypoint(), "NE", "Diagnostic Wizard");
        sheet.showModeless();
        startLoopback(sheet);
        sheet.done(0);
    }
    EXPECT_EQ(loopsOn(), 0);
    const std::vector<std::string> received = link.node().received();
    // The test reads the bit errors twelve times in its minute.
    EXPECT_LT(std::count(received.begin(), received.end(), "k:7,10,211"), 12);
}

// The node falls silent during the test: closing the wizard tries the clean-up's first command once,
// briefly, gives the rest up, and says that the loop may still be set before the wizard closes.
TEST_F(WizardOnTheNode, ClosingOnANodeThatFellSilentSaysTheLoopMayStillBeSet) {
    CWizardSheet sheet(waypoint(), "NE", "Diagnostic Wizard");
    sheet.showModeless();
    startLoopback(sheet);
    link.node().injectFault("*", sim::Fault::Silence);
    // A command of the test now waits on the silent node.
    const std::size_t before = link.node().received().size();
    ASSERT_TRUE(PumpUntil([&] { return link.node().received().size() > before; }));
    const std::size_t atClose = link.node().received().size();
    bool windowShown = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QDialog* w = sheet.Progress().CleanupWindow();
        if (!w || !w->isVisible()) return;
        windowShown = true;
        shoot(*w, "close-cleanup-window.png");  // the last picture shows the test it cleans up
    });
    watch.start();
    ui.answerMessage(fw::IdOk);
    sheet.button(fw::IdCancel)->click();
    watch.stop();
    EXPECT_FALSE(sheet.isRunning());
    EXPECT_FALSE(sheet.IsRunning());
    EXPECT_TRUE(windowShown);
    // The clean-up's first command got its one brief try; the rest were not sent.
    const std::vector<std::string> received = link.node().received();
    EXPECT_EQ(std::vector<std::string>(received.begin() + static_cast<long>(atClose), received.end()),
              std::vector<std::string>{"m:9,5,10,200,9"});
    EXPECT_EQ(loopsOn(), 1);
    const std::string said = leftOnNodeSaid();
    EXPECT_NE(said.find("the loop of the outdoor unit OU1A"), std::string::npos) << said;
    shootMessage(said, "close-left-on-node.png");
}

// A run whose clean-up could not put the control timeout back, then Back to the start and Next: the
// tests are made anew, and a new loopback test would read the test's own settings as the node's and
// put those "back" at its end. While what was left is still on the node the node is not read again
// (the page says why); once it is back the wizard goes on, and the node ends with its own settings.
TEST_F(WizardOnTheNode, BackToTheStartDoesNotTakeWhatARunLeftAsTheNodesSettings) {
    const struct {
        const char* what;
        int answer;    // to "Try to put them back now?" as Next is pressed
        bool stillSo;  // the node still refuses the restore then
        bool refused;  // the page stays and says why
        bool closed;   // then the wizard is closed instead of Next pressed again
    } rows[] = {
        {"No to putting them back", fw::IdNo, false, true, false},
        {"putting them back is refused again", fw::IdYes, true, true, false},
        {"No to putting them back, then the wizard closed", fw::IdNo, false, true, true},
        {"they go back", fw::IdYes, false, false, false},
    };
    const auto backToTheStart = [](CWizardSheet& sheet) {
        while (sheet.activePage() != &sheet.Welcome()) {
            // A page just shown may not have offered Back yet.
            ASSERT_TRUE(PumpUntil([&sheet] {
                const QPushButton* back = sheet.button(fw::IdWizBack);
                return back && back->isEnabled() && back->isVisible();
            }));
            ASSERT_TRUE(sheet.pressButton(fw::IdWizBack));
        }
    };
    // A clean run first: the node then holds every setting the test reads (the simulated node makes
    // some only as they are first read).
    {
        CWizardSheet sheet(waypoint(), "NE", "Diagnostic Wizard");
        sheet.showModeless();
        startLoopback(sheet);
        sheet.Progress().OnStop();
        ASSERT_TRUE(PumpUntil([&] { return sheet.Progress().isItemEnabled(3010); }));
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        sim::SimNode& node = link.node();
        node.clearFaults();
        node.setValue("k:6,1,2,1,0", "900");
        node.setValue("k:6,2,3,1,5,16,83,0", "3");
        node.setValue("k:6,200,7,10,211,1,0", "20", 1);
        const auto before = censustest::settingsUnder(node, "k:6,");
        CWizardSheet sheet(waypoint(), "NE", "Diagnostic Wizard");
        sheet.showModeless();
        startLoopback(sheet);
        node.injectFault("m:6,1,2,1,1,900", sim::Fault::RefuseFunctional);
        ui.answerMessage(fw::IdOk);  // what the stopped run left
        sheet.Progress().OnStop();
        ASSERT_TRUE(PumpUntil([&] { return sheet.Progress().isItemEnabled(3010); }));
        ASSERT_NE(node.value("k:6,1,2,1,0").value_or(""), "900");
        backToTheStart(sheet);
        if (!row.stillSo) node.clearFaults();
        ui.answerMessage(row.answer);
        if (row.stillSo) ui.answerMessage(fw::IdOk);  // what the clean-up could not put back
        ASSERT_TRUE(PumpUntil([&] { return NextOffered(sheet); }));
        sheet.pressButton(fw::IdWizNext);
        EXPECT_EQ(sheet.activePage() == &sheet.Welcome(), row.refused);
        if (sheet.activePage() == &sheet.Welcome()) {
            EXPECT_NE(text(sheet.Welcome(), 3021).find("the control timeout"), std::string::npos)
                << text(sheet.Welcome(), 3021);
            // Next, and closing, offer them again.
            node.clearFaults();
            ui.answerMessage(fw::IdYes);
            if (row.closed) {
                sheet.button(fw::IdCancel)->click();
                EXPECT_FALSE(sheet.isVisible());
                EXPECT_EQ(censustest::settingsUnder(node, "k:6,"), before);
                continue;
            }
        }
        backToTheStart(sheet);
        EXPECT_EQ(node.value("k:6,1,2,1,0").value_or(""), row.refused ? "180" : "900");
        // A new loopback test, stopped at once, puts the node back as it found it.
        startLoopback(sheet);
        sheet.Progress().OnStop();
        ASSERT_TRUE(PumpUntil([&] { return sheet.Progress().isItemEnabled(3010); }));
        EXPECT_EQ(censustest::settingsUnder(node, "k:6,"), before);
        EXPECT_EQ(loopsOn(), 0);
        EXPECT_TRUE(censustest::heldStates(node).empty()) << censustest::listed(censustest::heldStates(node));
        const std::size_t asked = ui.messages().size();
        sheet.done(0);
        EXPECT_EQ(ui.messages().size(), asked) << "nothing is left to offer";
    }
}

// Closing the wizard from outside (the program's Exit) while Next waits on a node that does not answer
// ends that wait and closes the wizard in one go, instead of leaving it open to say it was cancelled. A
// read that ignores its cancel does not keep the wizard, nor Exit from ending, without a word: past the
// program's bound the process ends without it (here the test's stand-in for that end lets it go).
TEST(WelcomeOnASilentNode, ClosingFromOutsideEndsTheWaitAndClosesTheWizardAtOnce) {
    struct Road {
        const char* name;
        bool ignoresCancel;
    };
    for (const Road road : {Road{"EndsByItsCancel", false}, Road{"IgnoresItsCancel", true}}) {
        SCOPED_TRACE(road.name);
        testsupport::SimLink link("pelta_single");
        fw::test::ScriptedInteraction ui;
        fw::test::ModalGuard guard;
        ProgramEndStandIn end(road.ignoresCancel);
        // The first command's wait is one no cancel reaches.
        std::atomic<bool> held{false};
        if (road.ignoresCancel)
            link.setBetween([&](testsupport::SimLink::Moment m) {
                if (m == testsupport::SimLink::Moment::AfterNode && !held.exchange(true))
                    end.goes.wait_for(std::chrono::minutes(1));  // the limit only ends a hang
            });
        bool taken = false, closed = false, leftOpen = false;
        OnceTheWizardShows([&](CWizardSheet& sheet) {
            taken = NextOnANodeFallingSilent(sheet, link.node(), 0, [&] { closed = CloseOpenWizard(); });
            leftOpen = sheet.isRunning();
            if (leftOpen) sheet.done(0);
        });
        TestWizard(0, (link.nodeName() + ",TIME=30000,RETRY=0").c_str(), "NE", 0);
        link.setBetween({});
        EXPECT_FALSE(guard.fired());
        EXPECT_TRUE(taken);
        EXPECT_TRUE(closed);
        EXPECT_FALSE(leftOpen);
        EXPECT_EQ(end.endedWithoutWorker, road.ignoresCancel ? 1 : 0);
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_TRUE(CloseOpenWizard());  // none is open
    }
}

}  // namespace

namespace {

bool MonitoringHeld(sim::SimNode& node) {
    for (const auto& [key, value] : node.allValues())
        if (key.second == "sim:monitoring" && !value.empty() && value != "off") return true;
    return false;
}

// One row's demo node with the real node families; every question is answered Yes (OK), and noted.
struct MonitoringRow {
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link{"demo"};
    fw::test::ScriptedInteraction ui;
    std::vector<std::string> told;
    MonitoringRow() {
        RegisterNodeFamilies();
        ui.onMessage([this](const fw::MessageRequest& m) {
            told.push_back(m.text);
            return (m.flags & fw::kButtonMask) == fw::kYesNo ? int(fw::IdYes) : int(fw::IdOk);
        });
    }
    ~MonitoringRow() {
        ui.onMessage({});
        for (const char* t : {"Vantor 19", "Vantor NUBO", "Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"})
            RegisterNodeStrategy(t, nullptr);
    }
    std::string waypoint() const { return link.nodeName() + ",TIME=1500,RETRY=0"; }
};

// The welcome page's bus analysis switches monitoring access on and off again. A switch-off the node
// refuses ('#' or '?') or leaves unanswered keeps the access on: the user is told at once with the
// reason, and every road that closes the wizard offers it again; the user's Yes takes it off the node.
TEST(WelcomeMonitoringCheck, AFailedSwitchOffIsSaidAndOfferedAgainOnClosing) {
    struct Road {
        const char* name;
        void (*close)(CWizardSheet& sheet, sim::SimNode& node);
        bool linkLost = false;
    };
    const Road roads[] = {
        {"Cancel", [](CWizardSheet& s, sim::SimNode&) { s.button(fw::IdCancel)->click(); }},
        {"close box", [](CWizardSheet& s, sim::SimNode&) { s.close(); }},
        {"Exit", [](CWizardSheet&, sim::SimNode&) { EXPECT_TRUE(CloseOpenWizard()); }},
        // Disconnect and closing the equipment window end the node's windows from outside.
        {"ended from outside", [](CWizardSheet& s, sim::SimNode&) { s.done(0); }},
        // The offer on closing meets a silent node: the wizard closes and names what may be left.
        {"link lost and back",
         [](CWizardSheet& s, sim::SimNode& node) {
             node.injectFault("*", sim::Fault::Silence);
             s.button(fw::IdCancel)->click();
             node.clearFaults();
             if (s.isVisible()) s.button(fw::IdCancel)->click();
         },
         true},
    };
    struct Row {
        const char* what;
        sim::Fault fault;
        const char* reason;
    };
    const Row rows[] = {{"refused", sim::Fault::RefuseFunctional, "was refused by the network element: functional error"},
                        {"refused as illegal", sim::Fault::RefuseIllegal, "was refused by the network element: illegal command"},
                        {"no answer", sim::Fault::Silence, "answer"}};
    for (const Road& road : roads)
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + ", " + road.name);
            MonitoringRow row;
            testsupport::SimLink& link = row.link;
            const std::vector<std::string>& told = row.told;
            bool closed = false;
            OnceTheWizardShows([&](CWizardSheet& sheet) {
                ASSERT_TRUE(PumpUntil([&] { return NextOffered(sheet); }));
                link.node().injectFault("m:11,50,200,205738", r.fault);
                sheet.pressButton(fw::IdWizNext);
                ASSERT_NE(sheet.activePage(), &sheet.Welcome());
                EXPECT_TRUE(MonitoringHeld(link.node()));
                ASSERT_EQ(told.size(), 1u);
                EXPECT_NE(told[0].find("monitoring access to unit"), std::string::npos) << told[0];
                EXPECT_NE(told[0].find(r.reason), std::string::npos) << told[0];
                link.node().clearFaults();
                road.close(sheet, link.node());
                closed = PumpUntil([&] { return !sheet.isVisible(); });
                if (sheet.isRunning()) sheet.done(0);
            });
            TestWizard(0, row.waypoint().c_str(), "NE", 0);
            EXPECT_TRUE(closed);
            // Offered on the way out (once more where the first offer met the silent node), and taken off.
            ASSERT_GE(told.size(), 2u);
            EXPECT_NE(told.back().find("monitoring access to unit"), std::string::npos) << told.back();
            if (road.linkLost) {
                EXPECT_NE(told.back().find("may still be on the node"), std::string::npos) << told.back();
            } else {
                EXPECT_FALSE(MonitoringHeld(link.node())) << ::testing::PrintToString(told);
            }
        }
}

// What the welcome page's failed switch-off left is offered on the way out whatever else happens then:
// a close from outside while its read ends, and a Cancel that stops a test run (whose own clean-up says
// only what the run left).
TEST(WelcomeMonitoringCheck, WhatThePreparationLeftIsOfferedOnRoadsThatMeetAReadOrARun) {
    struct Row {
        const char* name;
        bool duringRun;  // else closed from outside as the read ends
    };
    const Row rows[] = {{"closed from outside as the read ends", false}, {"Cancel during a test run", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MonitoringRow world;
        testsupport::SimLink& link = world.link;
        fw::test::ScriptedInteraction& ui = world.ui;
        base::FakeClock& clock = world.clock.clock();
        const std::vector<std::string>& told = world.told;
        link.node().injectFault("m:11,50,200,205738", sim::Fault::RefuseFunctional);
        bool closed = false;
        OnceTheWizardShows([&](CWizardSheet& sheet) {
            if (!row.duringRun) {
                // The worker stops once the node refused the switch-off, until the road has begun.
                std::atomic<bool> refused{false}, roadBegun{false};
                link.setBetween([&](testsupport::SimLink::Moment m) {
                    if (m != testsupport::SimLink::Moment::AfterNode || refused) return;
                    const auto got = link.node().received();
                    if (got.empty() || got.back() != "m:11,50,200,205738") return;
                    refused = true;
                    for (int i = 0; i < 5000 && !roadBegun; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                });
                QTimer road;
                road.setInterval(2);
                QObject::connect(&road, &QTimer::timeout, [&] {
                    if (!refused || roadBegun) return;
                    roadBegun = true;
                    link.node().clearFaults();
                    closed = CloseOpenWizard();
                });
                road.start();
                EXPECT_TRUE(PumpUntil([&] { return NextOffered(sheet); }));
                sheet.pressButton(fw::IdWizNext);
                road.stop();
                link.setBetween({});
                EXPECT_TRUE(roadBegun);
            } else {
                const auto measuring = [&] {
                    for (const std::string& h : censustest::heldStates(link.node()))
                        if (h.find("sim:sq.on") != std::string::npos) return true;
                    return false;
                };
                StartTest(
                    sheet, ui, "non-intrusive", [&] { return measuring() && sheet.Progress().IsRunning(); },
                    false,
                    [&] {
                        link.node().clearFaults();
                        // The run stays under way (its pauses do not end) until the Cancel.
                        clock.setAutoAdvance(false);
                    });
                QTimer letTimeMove;
                letTimeMove.setSingleShot(true);
                QObject::connect(&letTimeMove, &QTimer::timeout, [&] { clock.setAutoAdvance(true); });
                letTimeMove.start(0);
                sheet.button(fw::IdCancel)->click();
                clock.setAutoAdvance(true);
                closed = PumpUntil([&] { return !sheet.isVisible(); });
            }
            if (sheet.isRunning()) sheet.done(0);
        });
        TestWizard(0, world.waypoint().c_str(), "NE", 0);
        EXPECT_TRUE(closed);
        std::string offered;
        for (const std::string& t : told)
            if (t.find("Try to put them back now?") != std::string::npos) offered += t;
        EXPECT_NE(offered.find("monitoring access to unit"), std::string::npos)
            << ::testing::PrintToString(told);
        EXPECT_FALSE(MonitoringHeld(link.node())) << ::testing::PrintToString(told);
        // Nothing is said once the wizard has gone.
        if (!told.empty()) {
            EXPECT_NE(told.back().find("Try to put them back now?"), std::string::npos) << told.back();
        }
    }
}

}  // namespace

namespace {

// The welcome page's bus analysis on simulated nodes whose radios carry traffic: an interface with a
// radio on it is in use, so the analysis finds only what is wrong on the node (on pelta_single the
// radio of Tarvex 2 is away), and a node where nothing is wrong goes straight on to the test choice.
TEST(WelcomeBusAnalysis, AnInterfaceThatCarriesARadioIsNotCalledUnused) {
    const struct {
        const char* profile;
        const char* finding;  // the pre-report's; none: the test choice comes next
    } rows[] = {{"pelta_single", "IUA:Tarvex 2: Connection break."}, {"polvi_hop", nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.profile);
        testsupport::ScopedFakeClock clock;
        testsupport::SimLink link{row.profile};
        fw::test::ScriptedInteraction ui;
        RegisterNodeFamilies();
        {
            CWizardSheet sheet(link.nodeName() + ",TIME=1500,RETRY=0", "NE", "Diagnostic Wizard");
            sheet.showModeless();
            ASSERT_TRUE(PumpUntil([&] { return NextOffered(sheet); }));
            sheet.pressButton(fw::IdWizNext);
            if (row.finding) {
                ASSERT_EQ(sheet.activePage(), &sheet.PreReport()) << text(sheet.Welcome(), 3021);
                const std::string pre =
                    sheet.PreReport().control<QPlainTextEdit>(3024)->toPlainText().toStdString();
                EXPECT_NE(pre.find(row.finding), std::string::npos) << pre;
                EXPECT_EQ(pre.find("not in use"), std::string::npos) << pre;
                EXPECT_EQ(pre.find("Tarvex 1"), std::string::npos) << pre;
            } else {
                EXPECT_EQ(sheet.activePage(), &sheet.Selection()) << text(sheet.Welcome(), 3021);
            }
            EXPECT_TRUE(ui.messages().empty());
        }
        for (const char* t : {"Vantor 19", "Vantor NUBO", "Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"})
            RegisterNodeStrategy(t, nullptr);
    }
}

}  // namespace

namespace {

// A unit whose alarm log holds the marker entry loses its history to the non-intrusive Tarvex test
// only after the user's Yes to the question asked at Start; the report names each marked unit and
// what became of its history, a clear the node refused with the node's answer.
TEST(HistoryClearQuestion, TheTarvexTestClearsAMarkedHistoryOnlyAfterYesAndTheReportSaysSo) {
    struct Row {
        int answer;
        std::size_t unit3, unit1, unit0;  // the node's log sizes after the run
        std::vector<std::string> said;
    };
    const Row rows[] = {
        {fw::IdYes, 0, 2, 1,
         {"(unit 3) was cleared: its log held the marker entry",
          "(unit 1) could not be cleared: Command k:13,1 was refused by the network element: illegal command"}},
        {fw::IdNo, 2, 2, 1,
         {"(unit 3) was not cleared, at the user's choice", "(unit 1) was not cleared, at the user's choice",
          "the alarm check may have missed them"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer == fw::IdYes ? "Yes" : "No");
        testsupport::ScopedFakeClock clock;
        testsupport::SimLink link{"demo"};
        fw::test::ScriptedInteraction ui;
        RegisterNodeFamilies();
        int asked = 0;
        std::string question;
        ui.onMessage([&](const fw::MessageRequest& m) {
            if (m.text.find("clear the alarm history") != std::string::npos) {
                ++asked;
                question = m.text;
                return row.answer;
            }
            return (m.flags & fw::kButtonMask) == fw::kYesNo ? int(fw::IdYes) : int(fw::IdOk);
        });
        sim::AlarmStore& store = *link.node().alarmStore();
        store.clearAll();
        store.setHistoryLines(0, "7,1,9,5000,Node event\n");
        store.setHistoryLines(1, "7,1,9,5001,Fan event\n101,1,162,5002,Log marker\n");
        store.setHistoryLines(3, "7,1,9,5003,Cable event\n101,1,162,5004,Log marker\n");
        store.setHistoryClearable(1, false);
        std::string report;
        {
            CWizardSheet sheet(link.nodeName() + ",TIME=1500,RETRY=0", "NE", "Diagnostic Wizard");
            sheet.showModeless();
            StartTest(sheet, ui, "non-intrusive", [] { return true; }, false);
            ASSERT_TRUE(PumpUntil([&] { return !sheet.Progress().IsRunning() && NextOffered(sheet); }));
            sheet.pressButton(fw::IdWizNext);
            ASSERT_EQ(sheet.activePage(), &sheet.Report());
            // The page wraps its lines: the words are compared.
            report = sheet.Report().control<QPlainTextEdit>(3011)->toPlainText().simplified().toStdString();
            sheet.done(0);
        }
        ui.onMessage({});
        for (const char* t : {"Vantor 19", "Vantor NUBO", "Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"})
            RegisterNodeStrategy(t, nullptr);
        EXPECT_EQ(asked, 1);
        if (row.answer == fw::IdYes)
            shootMessage(question, "history-question.png", fw::kYesNo | fw::kIconQuestion | fw::kDefButton2);
        EXPECT_EQ(store.historySize(3), row.unit3);
        EXPECT_EQ(store.historySize(1), row.unit1);
        EXPECT_EQ(store.historySize(0), row.unit0);
        for (const std::string& s : row.said) EXPECT_NE(report.find(s), std::string::npos) << s << "\n" << report;
        // A kept or unclearable log leaves the alarm check blind: no pass.
        EXPECT_EQ(report.find("Test passed"), std::string::npos) << report;
        EXPECT_NE(report.find("Warning"), std::string::npos) << report;
        if (row.answer == fw::IdNo) {
            for (const std::string& c : link.node().received()) EXPECT_EQ(c.find("k:13,1"), std::string::npos) << c;
        }
    }
}

}  // namespace
