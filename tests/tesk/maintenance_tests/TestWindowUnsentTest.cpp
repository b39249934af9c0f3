#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QRadioButton>
#include <functional>

#include "maintenance-tests/ForcedControls.h"
#include "maintenance-tests/InternalTests.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "maintenance-tests/MeasureWindow.h"
#include "shell/app/RegistryInfo.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"

namespace {

// One test window as the user meets it: where its choice is made, and how the window answers.
struct TestWindowCase {
    const char* name;
    int kind;
    unsigned command;
    // Shows the page to choose on; the active page's scan list.
    std::function<int(QWidget*)> showPage;
    std::function<std::shared_ptr<base::MessageTarget>(QWidget*)> port;
    // Makes a choice that differs from the node's; true while the page still shows it.
    std::function<void(QWidget*)> choose;
    std::function<bool(QWidget*)> showsChoice;
    // Writes of the choice start with this.
    const char* write;
};

QComboBox* ledOf(QWidget* view) {
    return static_cast<CTestingForceView*>(view)->Page(1)->findChildren<QComboBox*>()[0];
}

int chosenLed = -1;

const TestWindowCase kWindows[] = {
    {"ForcedControls", kForcedControlsWindow, 32123,
     [](QWidget* v) {
         auto* view = static_cast<CTestingForceView*>(v);
         view->Sheet()->setCurrentIndex(1);
         view->OnRefresh();
         return view->Page(1)->GetList();
     },
     [](QWidget* v) { return static_cast<CTestingForceView*>(v)->Engine().GetNotificationWindow(); },
     [](QWidget* v) {
         QComboBox* led = ledOf(v);
         chosenLed = led->itemData(led->currentIndex() == 1 ? 2 : 1).toInt();
         SelectComboData(led, chosenLed);
     },
     [](QWidget* v) { return ledOf(v)->currentData().toInt() == chosenLed; }, "k:5,5,1,200,2,"},
    {"InternalTests", kInternalTestsWindow, 32125,
     [](QWidget* v) {
         auto* view = static_cast<CTestingInternalView*>(v);
         view->OnRefresh();
         return view->Page(0)->GetList();
     },
     [](QWidget* v) { return static_cast<CTestingInternalView*>(v)->Reading().GetNotificationWindow(); },
     [](QWidget* v) {
         CTestingInternalPageIU* a = static_cast<CTestingInternalView*>(v)->Page(0);
         a->Infinite()->setChecked(true);
         a->OnInfiniteClicked();
     },
     [](QWidget* v) { return static_cast<CTestingInternalView*>(v)->Page(0)->Infinite()->isChecked(); },
     "m:9,5,9,200,1"},
    {"InternalTestsLedSecondUnit", kInternalTestsWindow, 32125,
     [](QWidget* v) {
         auto* view = static_cast<CTestingInternalView*>(v);
         view->OnRefresh();
         view->Sheet()->setCurrentIndex(1);
         return view->Page(1)->GetList();
     },
     [](QWidget* v) { return static_cast<CTestingInternalView*>(v)->Reading().GetNotificationWindow(); },
     [](QWidget* v) { static_cast<CTestingInternalView*>(v)->Page(1)->Radio(2)->click(); },
     [](QWidget* v) { return static_cast<CTestingInternalView*>(v)->Page(1)->Radio(2)->isChecked(); },
     "k:5,4,3,1"},
    {"MeasurementInterface", kMeasurementInterfaceWindow, 32124,
     [](QWidget* v) {
         auto* view = static_cast<CTestingMeasureView*>(v);
         view->OnRefresh();
         return view->Page(0)->GetList();
     },
     [](QWidget* v) { return static_cast<CTestingMeasureView*>(v)->Engine().GetNotificationWindow(); },
     [](QWidget* v) {
         CTestingMeasInterfacePage* a = static_cast<CTestingMeasureView*>(v)->Page(0);
         SelectComboData(a->Signal(), 3);
         a->OnSignalChanged();
     },
     [](QWidget* v) {
         return static_cast<CTestingMeasureView*>(v)->Page(0)->Signal()->currentData().toInt() == 3;
     },
     "k:5,5,8,200,1,3"},
};

class TestWindowUnsent : public tesktest::ConnectFlow, public ::testing::WithParamInterface<TestWindowCase> {
protected:
    TestWindowUnsent() : ConnectFlow("pelta_single") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
    }
    QWidget* open() {
        familytest::PeltaLayout(link.node(), true);
        familytest::KnownVersions(link.node());
        // Long enough that nothing the test sends ends on its own.
        link.node().setValue("k:6,1,2,1,0", "100000", 0);
        if (!start() || !connection().Connect() || !app->GetNodePtr()) return nullptr;
        app->GetRegistryInfo()->m_bVerifyOnRead = false;
        app->GetRegistryInfo()->m_bVerifyOnSend = false;
        // Only the test's own reads and scans.
        app->GetRegistryInfo()->m_nForcedControlsRefresh = -1;
        app->GetMainFrame()->Execute(GetParam().command);
        return app->GetMainFrame()->GetViewSlot(GetParam().kind);
    }
    std::size_t writes(const std::string& prefix, std::size_t from = 0) {
        const std::vector<std::string> all = link.node().received();
        std::size_t n = 0;
        for (std::size_t i = from; i < all.size(); ++i) n += all[i].rfind(prefix, 0) == 0;
        return n;
    }
};

TEST_P(TestWindowUnsent, AScanOfTheActivePageKeepsAChoiceNotSentYetAndSendSendsIt) {
    const TestWindowCase& c = GetParam();
    QWidget* view = open();
    ASSERT_NE(view, nullptr);
    auto* testing = dynamic_cast<CTestingViewIF*>(view);
    ASSERT_NE(testing, nullptr);
    const int list = c.showPage(view);
    ASSERT_GE(list, 0);
    ASSERT_FALSE(testing->IsAnyPageModified());
    c.choose(view);
    ASSERT_TRUE(testing->IsAnyPageModified());
    // The active list's scan ends: the page shows what it read.
    c.port(view)->post(CTstForcedControlCore::Message(), 0, list);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(c.showsChoice(view));
    EXPECT_TRUE(testing->IsAnyPageModified());
    const std::size_t mark = link.node().received().size();
    EXPECT_TRUE(testing->SendBeforeClose(false));
    EXPECT_EQ(writes(c.write, mark), 1u);
    EXPECT_FALSE(testing->IsAnyPageModified());
}

// A choice whose send got no answer (the node fell silent) may be on the node: it is listed, stays
// to send, and on closing, once its send is declined, the window that sets things on the node offers
// it back to normal as not confirmed.
TEST_P(TestWindowUnsent, AChoiceWhoseSendGotNoAnswerStaysToSendAndIsOfferedOnClosing) {
    const TestWindowCase& c = GetParam();
    QWidget* view = open();
    ASSERT_NE(view, nullptr);
    auto* testing = dynamic_cast<CTestingViewIF*>(view);
    ASSERT_NE(testing, nullptr);
    ASSERT_GE(c.showPage(view), 0);
    c.choose(view);
    CapwDocument* doc = app->GetMainFrame()->GetDocumentSlot(c.kind);
    ASSERT_NE(doc, nullptr);
    link.node().injectFault(c.write, sim::Fault::Silence);
    int listed = 0;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        ++listed;
        d.reject();
    });
    EXPECT_FALSE(doc->SendPendingChanges());
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(doc->HasPendingChanges());
    EXPECT_TRUE(c.showsChoice(view));
    link.node().clearFaults();

    // The measurement interface leaves nothing on the node to offer.
    const bool offers = c.kind != kMeasurementInterfaceWindow;
    ui.answerMessage(fw::IdNo);
    if (offers) ui.answerMessage(fw::IdCancel);
    const std::size_t before = ui.messages().size();
    EXPECT_EQ(doc->SaveModified(), !offers);
    ASSERT_EQ(ui.messages().size() - before, offers ? 2u : 1u);
    if (offers) {
        EXPECT_NE(ui.messages().back().text.find("not confirmed"), std::string::npos) << ui.messages().back().text;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, TestWindowUnsent, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<TestWindowCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
