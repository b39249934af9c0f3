/*
 * Runs fw::PropertySheet in wizard mode with pages whose reactions are set by each test. When a
 * page becomes active it tells the wizard which buttons to show; a press of Next, Back or Finish
 * then goes to the active page, whose answer decides where the wizard goes. The first page adds
 * the other two during the run, and the second holds the user until its box is ticked. The tests
 * compare the logged calls with the active page and the state of the buttons.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

#include "support/qt/ScriptedInteraction.h"
#include "ui/Interaction.h"
#include "ui/PropertySheet.h"

namespace {

using Log = std::vector<std::string>;

// A page with optional hooks. An empty hook means the plain behaviour: go to the neighbouring
// page, allow finishing, and accept activation as the base does.
class StepPage : public fw::PropertyPage {
public:
    StepPage(int id, const std::string& name, Log& log, unsigned buttons)
        : PropertyPage(id, name), m_name(name), m_log(log), m_buttons(buttons) {
        auto* box = new QCheckBox(QStringLiteral("ready"), this);
        addControl(1, box);
        auto* l = new QVBoxLayout(this);
        l->addWidget(box);
    }
    std::function<int()> next;
    std::function<int()> back;
    std::function<bool()> finish;
    std::function<bool()> setActive;

    bool onSetActive() override {
        m_log.push_back(m_name + ":setActive");
        // The buttons are set at each activation, since the wizard shares one set among its pages.
        // This happens before the hook, so even a page that then refuses has already set its
        // buttons.
        sheet()->setWizardButtons(m_buttons);
        return setActive ? setActive() : PropertyPage::onSetActive();
    }
    bool onKillActive() override {
        m_log.push_back(m_name + ":killActive");
        return PropertyPage::onKillActive();
    }
    int onWizardNext() override {
        m_log.push_back(m_name + ":next");
        // 0 moves to the next page, fw::kStay keeps this one, and another number is taken as the
        // dialog id of the page to go to, such as 503.
        return next ? next() : 0;
    }
    int onWizardBack() override {
        m_log.push_back(m_name + ":back");
        return back ? back() : 0;
    }
    bool onWizardFinish() override {
        m_log.push_back(m_name + ":finish");
        return finish ? finish() : true;
    }
    void onCancel() override { m_log.push_back(m_name + ":cancel"); }

private:
    std::string m_name;
    Log& m_log;
    unsigned m_buttons;
};

// The pages carry the ids 501 to 503, which the jump test uses as targets. The wizard is declared
// last, so it is destroyed before the pages it points to.
struct ThreePageWizard : ::testing::Test {
    Log log;
    StepPage first{501, "1", log, fw::kWizNext};
    StepPage second{502, "2", log, fw::kWizBack | fw::kWizNext};
    StepPage third{503, "3", log, fw::kWizBack | fw::kWizFinish};
    fw::PropertySheet wizard{"Commissioning"};
    void SetUp() override {
        wizard.setWizardMode();
        wizard.addPage(&first);
        // The first page decides what follows and adds the pages while the wizard runs.
        first.next = [this] {
            // Next can be pressed here again after going back, and some tests add the pages
            // beforehand; without this check they would be added twice. The wizard must look for
            // the following page after this hook, because the second page does not exist in it
            // before.
            if (wizard.pageCount() == 1) {
                wizard.addPage(&second);
                wizard.addPage(&third);
            }
            return 0;
        };
        // The second page keeps the user until the box is ticked.
        second.next = [this] { return second.buttonState(1) ? 0 : fw::kStay; };
    }
    // isHidden() looks only at the button's own state, so the result does not depend on whether
    // the window around it is on screen.
    bool visible(int id) { return !wizard.button(id)->isHidden(); }
    bool enabled(int id) { return wizard.button(id)->isEnabled(); }
};

TEST_F(ThreePageWizard, PagesAddedAtRunTimeAndTheStayResult) {
    wizard.showModeless();
    EXPECT_EQ(wizard.pageCount(), 1);
    EXPECT_FALSE(enabled(fw::IdWizBack));
    EXPECT_TRUE(enabled(fw::IdWizNext));
    EXPECT_FALSE(visible(fw::IdOk));

    ASSERT_TRUE(wizard.pressButton(fw::IdWizNext));
    EXPECT_EQ(wizard.pageCount(), 3);
    EXPECT_EQ(wizard.activePage(), &second);

    log.clear();
    wizard.pressButton(fw::IdWizNext);  // box not ticked: stay
    EXPECT_EQ(wizard.activePage(), &second);
    // Leaving is asked first, then Next. There is no new setActive entry, because the page was
    // never left.
    EXPECT_EQ(log, (Log{"2:killActive", "2:next"}));

    second.checkButton(1, 1);
    log.clear();
    wizard.pressButton(fw::IdWizNext);
    EXPECT_EQ(wizard.activePage(), &third);
    EXPECT_EQ(log, (Log{"2:killActive", "2:next", "3:setActive"}));
    // Finish replaces Next.
    EXPECT_TRUE(visible(fw::IdWizFinish));
    EXPECT_FALSE(visible(fw::IdWizNext));
    EXPECT_TRUE(enabled(fw::IdWizFinish));

    // The box on the second page keeps its tick, so the next press leads straight on to the third
    // page.
    wizard.pressButton(fw::IdWizBack);
    EXPECT_EQ(wizard.activePage(), &second);
    wizard.pressButton(fw::IdWizNext);
    log.clear();
    wizard.pressButton(fw::IdWizFinish);
    EXPECT_EQ(log, (Log{"3:finish"}));  // no other page is asked
    EXPECT_FALSE(wizard.isRunning());
    EXPECT_EQ(wizard.result(), fw::IdWizFinish);
}

TEST_F(ThreePageWizard, FinishRefusedKeepsTheWizardAndDisabledFinishCannotBePressed) {
    third.finish = [] { return false; };
    wizard.showModeless();
    wizard.pressButton(fw::IdWizNext);
    second.checkButton(1, 1);
    wizard.pressButton(fw::IdWizNext);
    wizard.pressButton(fw::IdWizFinish);
    EXPECT_TRUE(wizard.isRunning());
    // Replaces the set that the third page chose on activation. Finish stays visible but is greyed
    // out, and a press is then refused before it reaches the page.
    wizard.setWizardButtons(fw::kWizBack | fw::kWizDisabledFinish);
    EXPECT_TRUE(visible(fw::IdWizFinish));
    EXPECT_FALSE(enabled(fw::IdWizFinish));
    EXPECT_FALSE(wizard.pressButton(fw::IdWizFinish));
    EXPECT_TRUE(wizard.isRunning());
}

TEST_F(ThreePageWizard, NextJumpsByDialogIdAndRefusedPagesAreSkipped) {
    wizard.addPage(&second);
    wizard.addPage(&third);
    // Overrides the fixture's hook, so the pages have to be added by hand above. The jump from 501
    // to 503 passes the second page without creating it.
    first.next = [] { return 503; };
    third.back = [] { return 501; };
    wizard.showModeless();
    wizard.pressButton(fw::IdWizNext);
    EXPECT_EQ(wizard.activePage(), &third);
    EXPECT_FALSE(second.isCreated());
    wizard.pressButton(fw::IdWizBack);
    EXPECT_EQ(wizard.activePage(), &first);

    // A page that refuses activation is passed over in the direction of travel.
    first.next = nullptr;
    // With its hook cleared, the first page answers 0 again. The wizard then tries the second
    // page, is refused and goes on to the third.
    second.setActive = [] { return false; };
    wizard.pressButton(fw::IdWizNext);
    EXPECT_EQ(wizard.activePage(), &third);
    // The third page's hook still answers 501, so this step goes back by id.
    wizard.pressButton(fw::IdWizBack);
    EXPECT_EQ(wizard.activePage(), &first);
}

TEST_F(ThreePageWizard, PostedButtonsArriveAfterTheCurrentEvent) {
    wizard.showModeless();
    wizard.postWizardButtons(fw::kWizBack | fw::kWizFinish);
    // Posting only queues the change, so the first page's Next button is still there until events
    // are processed.
    EXPECT_TRUE(visible(fw::IdWizNext));
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible(fw::IdWizFinish));
    EXPECT_FALSE(visible(fw::IdWizNext));
}

TEST_F(ThreePageWizard, CancelReachesEveryCreatedPage) {
    wizard.showModeless();
    wizard.pressButton(fw::IdWizNext);
    log.clear();
    wizard.pressButton(fw::IdCancel);
    // The third page has been added but never opened, so it has nothing to undo and is not told.
    EXPECT_EQ(log, (Log{"1:cancel", "2:cancel"}));
    EXPECT_EQ(wizard.result(), fw::IdCancel);
}

}  // namespace

namespace {

// Filled by a help handler that captures nothing and so needs a global. It is reset to 0 before
// each press, so that an earlier value cannot pass for a new call.
unsigned g_helpAsked = 0;

// A wizard shows the page's heading, grows to show a page added while it runs whole, and its Help
// opens the wizard's own topic on every page.
TEST_F(ThreePageWizard, HeadingSizeAndHelpOfTheWholeWizard) {
    auto* tall = new QWidget(&third);
    // The third page joins the wizard only after the first Next, so the window was laid out
    // without knowing this size and has to grow for it.
    tall->setMinimumSize(520, 420);
    third.layout()->addWidget(tall);
    wizard.setHelpButton(true);
    wizard.setHelpContext(0x201FB);
    g_helpAsked = 0;
    fw::setHelpHandler([](unsigned context) { g_helpAsked = context; });
    wizard.showModeless();
    auto* heading = wizard.findChild<QLabel*>(QStringLiteral("heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_FALSE(heading->isHidden());
    EXPECT_EQ(heading->text(), QStringLiteral("1"));
    wizard.pressButton(fw::IdWizNext);
    second.checkButton(1, 1);
    wizard.pressButton(fw::IdWizNext);
    ASSERT_EQ(wizard.activePage(), &third);
    EXPECT_EQ(heading->text(), QStringLiteral("3"));
    EXPECT_GE(third.width(), 520);
    EXPECT_GE(third.height(), 420);
    // The third page is already active, and one Back reaches the second, so both are checked
    // without running the wizard again.
    for (StepPage* p : {&third, &second}) {
        if (wizard.activePage() != p) wizard.pressButton(fw::IdWizBack);
        g_helpAsked = 0;
        EXPECT_TRUE(wizard.pressButton(fw::IdHelp));
        EXPECT_EQ(g_helpAsked, 0x201FBu);
    }
    // The handler is shared by the whole process and must not stay behind for other tests.
    fw::setHelpHandler(nullptr);
    wizard.pressButton(fw::IdCancel);
}

}  // namespace
