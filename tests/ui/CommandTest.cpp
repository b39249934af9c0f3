/*
 * Tests how commands, identified by number, travel along an ordered chain of targets, and how
 * menus present them. Each test starts from the handlers registered in the fixture, adds its own
 * where needed, then queries, executes or opens a menu over a freshly built route. Handlers append
 * a label to a shared list, so a test can see which target acted and in what order. Enabling is
 * looked up apart from execution, so one target may decide whether a command is available while
 * another runs it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <string>
#include <vector>

#include "base/NoWait.h"
#include "support/qt/ScriptedInteraction.h"
#include "ui/Commands.h"

namespace {

// view -> document -> frame -> main frame -> application
struct Route : ::testing::Test {
    fw::CommandTarget view, doc, frame, mainFrame, app;
    std::vector<std::string> ran;
    // Only the update handler of 32090 reads this, at the moment of the query, so a test must set
    // it first; 2 is the value that enables the command.
    int state = 0;  // connection state
    // Built anew on each call from pointers to the fixture's own targets, listed in search order.
    fw::CommandRoute route() { return fw::CommandRoute({&view, &doc, &frame, &mainFrame, &app}); }

    void SetUp() override {
        mainFrame.onCommand(32090, [this] { ran.push_back("main:disconnect"); });
        mainFrame.onUpdate(32090, [this](fw::CommandUi& ui) { ui.enable(state == 2); });
        mainFrame.onCommand(32092, [this] { ran.push_back("main:send"); });
        mainFrame.onUpdate(32092, [](fw::CommandUi& ui) { ui.enable(false); });
        // No update handler goes with this one, so the main frame's still decides whether 32092 is
        // enabled, although the view would run it.
        view.onCommand(32092, [this] { ran.push_back("view:send"); });
        app.onCommand(32135, [this] { ran.push_back("app:options"); });
        // One handler serves the whole range and turns the id into a zero-based index: 57618 -
        // 57616 = 2 gives "doc:mru2".
        doc.onCommandRange(57616, 57619,
                           [this](int id) { ran.push_back("doc:mru" + std::to_string(id - 57616)); });
        frame.onUpdate(59392, [](fw::CommandUi& ui) { ui.setCheck(1); });
        frame.onCommand(59392, [this] { ran.push_back("frame:toolbar"); });
    }
};

TEST_F(Route, FirstUpdateHandlerOnTheRouteDecides) {
    struct Case {
        int id;
        int state;
        bool enabled;
    };
    for (const Case& c : std::vector<Case>{{32090, 0, false},
                                           {32090, 2, true},
                                           {32092, 0, false},  // the main frame's handler disables it...
                                           {32135, 0, true},   // a handler without update handler: enabled
                                           {57617, 0, true},
                                           {40000, 0, false}}) {  // no handler anywhere: disabled
        state = c.state;
        EXPECT_EQ(route().query(c.id).enabled(), c.enabled) << c.id << " in state " << c.state;
    }
    // ...until the view enables it for itself.
    view.onUpdate(32092, [](fw::CommandUi& ui) { ui.enable(true); });
    EXPECT_TRUE(route().query(32092).enabled());
    EXPECT_EQ(route().query(59392).check(), 1);
}

TEST_F(Route, CommandsRunAtTheFirstTargetWithAHandler) {
    state = 2;
    // Without this the main frame's update handler would keep 32092 disabled and the first execute
    // would not run.
    view.onUpdate(32092, [](fw::CommandUi& ui) { ui.enable(true); });
    EXPECT_TRUE(route().execute(32092));
    EXPECT_TRUE(route().execute(32090));
    EXPECT_TRUE(route().execute(57618));
    EXPECT_TRUE(route().execute(32135));
    EXPECT_EQ(ran, (std::vector<std::string>{"view:send", "main:disconnect", "doc:mru2", "app:options"}));
}

// A command whose lock stays taken past its bound is refused there (the model lock throws
// WouldBlock only inside a command): the user is told it was not carried out.
TEST_F(Route, ACommandRefusedForABusyLockSaysSo) {
    fw::test::ScriptedInteraction ui;
    ui.answerMessage(fw::IdOk);
    bool refusable = false;
    // Takes the place of the fixture's handler for 32135 on the same target.
    app.onCommand(32135, [&] {
        refusable = base::RefusableScope::active();
        throw base::WouldBlock{};
    });
    EXPECT_FALSE(base::RefusableScope::active());
    // True even though the handler threw: the refusal reaches the user as a message, not through
    // the return value.
    EXPECT_TRUE(route().execute(32135));
    EXPECT_TRUE(refusable);
    EXPECT_FALSE(base::RefusableScope::active());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, fw::kBusyRefusalText);
}

TEST_F(Route, DisabledCommandsDoNotRun) {
    state = 0;
    EXPECT_FALSE(route().execute(32090));
    EXPECT_FALSE(route().execute(40000));
    EXPECT_TRUE(ran.empty());
}

TEST_F(Route, MenuItemsFollowTheUpdateHandlersWhenTheMenuOpens) {
    QWidget owner;
    QMenu* menu = fw::buildMenu(
        {fw::MenuItem::command(32090, "&Disconnect"), fw::MenuItem::separator(),
         fw::MenuItem::command(59392, "&Toolbar"),
         fw::MenuItem::popup("More", {fw::MenuItem::command(32135, "Manager &Options...")})},
        [this] { return route(); }, &owner);
    state = 2;
    // Emitting the signal by hand runs the update pass without showing the menu.
    emit menu->aboutToShow();
    QAction* disconnect = menu->actions().at(0);
    EXPECT_EQ(disconnect->data().toInt(), 32090);
    EXPECT_TRUE(disconnect->isEnabled());
    // Index 2, because the separator takes up index 1.
    EXPECT_TRUE(menu->actions().at(2)->isChecked());
    state = 0;
    emit menu->aboutToShow();
    // The same action pointer is checked after each opening, so updates must alter existing
    // actions rather than rebuild them.
    EXPECT_FALSE(disconnect->isEnabled());
    disconnect->trigger();  // disabled: nothing runs
    EXPECT_TRUE(ran.empty());
    state = 2;
    // A change of state reaches the action only through another opening; without it the trigger
    // below would still find it disabled.
    emit menu->aboutToShow();
    disconnect->trigger();
    EXPECT_EQ(ran, (std::vector<std::string>{"main:disconnect"}));
}

TEST_F(Route, PopupReturnsTheChosenCommandWithoutRunningIt) {
    fw::test::ScriptedInteraction ui;
    state = 0;
    const std::vector<fw::MenuItem> items{fw::MenuItem::command(32090, "&Disconnect"),
                                          fw::MenuItem::command(32135, "&Options")};
    ui.answerPopup(32135);
    EXPECT_EQ(fw::trackPopupMenu(items, route(), QPoint(10, 10)), 32135);
    // Each pair holds a command id and whether it was offered as enabled; with state 0 only 32135
    // is.
    EXPECT_EQ(ui.lastPopup(), (std::vector<std::pair<int, bool>>{{32090, false}, {32135, true}}));
    ui.answerPopup(32090);  // disabled: cannot be chosen
    // 0 stands for no choice.
    EXPECT_EQ(fw::trackPopupMenu(items, route(), QPoint(10, 10)), 0);
    EXPECT_TRUE(ran.empty());
}

}  // namespace
