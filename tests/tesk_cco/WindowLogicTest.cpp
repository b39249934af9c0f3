/*
 * Tests the decisions behind the cross-connection window without opening one: saving on close,
 * export text, paging and refresh, runs of connections, undo, the geometry of the drawing and the
 * click states. The pure functions are checked against tables of inputs and results. The rest work
 * on a board fixture, where calls change a real core and the test then reads back the shown
 * connections and channel states. Ports and channels count from 0 in the code but appear counted
 * from 1 in names and labels, so an expected text is often one higher than the point that made it.
 */
#include <gtest/gtest.h>

#include "cross-connections/core/CcoCore.h"
#include "cross-connections/core/CcoPrintLines.h"
#include "cross-connections/core/CcoWindowLogic.h"

namespace {

// Like a program with no node connected: neither model nor link, and a connection state of 1,
// which the save question below treats as offline.
struct OfflineEnv : CcoEnvironment {
    CQel* Model() override { return nullptr; }
    COvraCore* Link() override { return nullptr; }
    int ConnectionState() override { return 1; }
};

// The channel counts from 0, so pt(2, 3) is the point labelled CP:4.
CCP pt(int port, int channel) {
    CCP p;
    p.SetPort(port);
    p.SetChannel(channel);
    return p;
}

// Buses 1-3 with 16 free channels each, two banks, bank 0 shown.
struct Board : ::testing::Test {
    // Must stay declared above core: members are built in the order of declaration, and core is
    // constructed with this object.
    OfflineEnv env;
    CCCOCore core{env, 1};
    void SetUp() override {
        for (int port = 1; port <= 3; ++port) {
            // Each bus needs its type and its sixteen capacity pairs. The pair value is 16 times
            // the port plus the channel, so port 2, channel 3 gives 35, or 0x23. Port 0 gets
            // neither, which leaves its cells absent.
            core.HWModel().SetPortType(port, port == 1 ? 16u : port == 2 ? 32u : 64u);
            for (int c = 0; c < 16; ++c)
                core.HWModel().TakeCapacityPair(port, 16, static_cast<BYTE>(16 * port + c));
        }
        core.UpdatePortNames();
        core.AddBank(0, "Zero");
        core.AddBank(1, "One");
        core.ActivateBank(0);
        core.SetCurrentBank(0);
    }
    // Returns the connections of the current bank, so the result changes with SetCurrentBank.
    std::vector<CCCUIConnection> shown() {
        std::vector<CCCUIConnection> out;
        core.GetUIConnections(out);
        return out;
    }
    // Starts at -1, so a state the core did not write can't pass for 0 (free) or 2 (taken).
    int state(int port, int channel) {
        int s = -1;
        core.GetChannelState(port, channel, s);
        return s;
    }
};

// Answer 6 is Yes, 7 is No and 2 is Cancel. In state 2 a Yes sends to the node, in state 1 it
// stores locally. With asking switched off, modified data goes the same way as after a Yes, and
// the answer column is not used.
TEST(CcoWindowLogic, AskSaveChangesTable) {
    struct Case {
        bool modified, ask;
        int state, answer;
        long sendResult;
        bool goOn;
        int sends, stores, failures;
    } cases[] = {
        {false, true, 2, 6, 0, true, 0, 0, 0},                  // unmodified: nothing asked
        {true, true, 2, 2, 0, false, 0, 0, 0},                  // Cancel
        {true, true, 2, 7, 0, true, 0, 0, 0},                   // No: discarded
        {true, true, 2, 6, 0, true, 1, 0, 0},                   // Yes, sent
        {true, true, 2, 6, QEL_E_FAIL, false, 1, 0, 1},         // Yes, send failed: window stays
        {true, true, 2, 6, CCO_E_CANCELLED, false, 1, 0, 0},    // stopped: stays, silently
        {true, false, 2, 0, QEL_E_FAIL, false, 1, 0, 1},        // Send All without asking
        {true, true, 1, 6, 0, true, 0, 1, 0},                   // offline Yes: stored in the block
        {true, false, 1, 0, 0, true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // The hooks count their calls through references to these locals, so counters and hooks
        // are made afresh for every row.
        int asked = 0, sends = 0, stores = 0, failures = 0;
        std::string question;
        CcoSaveHooks hooks;
        hooks.ask = [&](const std::string& q) {
            ++asked;
            question = q;
            return c.answer;
        };
        hooks.send = [&] {
            ++sends;
            return c.sendResult;
        };
        hooks.sendFailed = [&](const std::string&) { ++failures; };
        hooks.store = [&] {
            ++stores;
            return 0L;
        };
        // The return value says whether the window may go on closing: false after Cancel or after
        // a send that did not succeed.
        EXPECT_EQ(CcoAskSaveChanges(c.modified, c.ask, c.state, hooks), c.goOn) << c.state << " " << c.answer;
        EXPECT_EQ(asked, c.modified && c.ask ? 1 : 0);
        EXPECT_EQ(sends, c.sends);
        EXPECT_EQ(stores, c.stores);
        EXPECT_EQ(failures, c.failures);
        // The wording follows the state, since a Yes means keeping the changes offline and writing
        // to the node online.
        if (asked && c.state == 1) {
            EXPECT_NE(question.find("keep those changes"), std::string::npos);
        }
        if (asked && c.state == 2) {
            EXPECT_NE(question.find("save changes to the network element"), std::string::npos);
        }
    }
}

// Every cell is followed by its separator, the last one too. The row has four cells, name, two
// points and an empty one, which is why the text line ends in two tabs before its CR LF.
TEST_F(Board, ExportBytesForTxtAndCsv) {
    CCCUIConnection c;
    // The name holds quotes and a comma, the two characters that need care in CSV.
    c.Set(pt(1, 0), pt(2, 3), "say \"hi\", ok");
    ASSERT_EQ(core.AddConnections(&c, 1), 0);
    CCcoPF lines;
    lines.Build(core);
    const std::string txt = CcoExportText({"Node", ""}, lines, "TXT");
    EXPECT_EQ(txt.substr(0, 8), "Node\r\n\r\n");
    // TAB files are never quoted: a quote inside a name stands as it is.
    EXPECT_NE(txt.find("\r\nsay \"hi\", ok\tIUA TV1: CP:1\tIUA TV2: CP:4\t\t\r\n"), std::string::npos) << txt;
    EXPECT_NE(txt.find("Cross-connections\t\t\r\n"), std::string::npos);
    const std::string csv = CcoExportText({}, lines, "csv");
    // In CSV the cell is quoted and each quote inside it doubled, so the comma in the name does
    // not split the cell.
    EXPECT_NE(csv.find("\"say \"\"hi\"\", ok\",\"IUA TV1: CP:1\",\"IUA TV2: CP:4\",\"\",\r\n"), std::string::npos);
    EXPECT_EQ(csv.substr(0, 6), "\"\",\r\n\"");  // an empty line is an empty quoted cell
}

// A page holds 60 lines, so 61 need a second one, and an empty list still gives one page. Of the
// refresh values, 2 redraws everything in both modes, while 0 and 1 have an effect in mode 0
// alone.
TEST(CcoWindowLogic, PagesAndRefreshMessages) {
    EXPECT_EQ(CcoPageCount(0), 1);
    EXPECT_EQ(CcoPageCount(60), 1);
    EXPECT_EQ(CcoPageCount(61), 2);
    EXPECT_EQ(CcoPageCount(120), 2);
    const struct {
        std::uintptr_t w;
        int mode;
        CcoRefresh r;
    } cases[] = {{0, 0, CcoRefresh::Cells},     {0, 1, CcoRefresh::None}, {1, 0, CcoRefresh::PortLabels},
                 {1, 1, CcoRefresh::None},      {2, 0, CcoRefresh::All},  {2, 1, CcoRefresh::All},
                 {3, 0, CcoRefresh::None},      {3, 1, CcoRefresh::None}};
    for (const auto& c : cases) EXPECT_EQ(CcoRefreshFor(c.w, c.mode), c.r) << c.w << " " << c.mode;
}

TEST_F(Board, RunValidation) {
    // Four channels from 13 would be 13 to 16, and the last index is 15. The next line runs over
    // on the other end; neither attempt may leave part of a run behind.
    EXPECT_EQ(CcoAddRun(core, pt(1, 13), pt(2, 0), 4, "<Automatic>"), "Creating multiple connection failed");
    EXPECT_EQ(CcoAddRun(core, pt(1, 0), pt(2, 13), 4, "<Automatic>"), "Creating multiple connection failed");
    EXPECT_TRUE(shown().empty());
    CCCUIConnection used;
    used.Set(pt(3, 0), pt(2, 6), "used");
    ASSERT_EQ(core.AddConnections(&used, 1), 0);
    // The connection went in through the core directly, so the channel states are brought up to
    // date before the next run is tried.
    core.UpdateChannelStates();
    // The run would use channels 4 to 7 of bus 2, and 6 is taken. It is refused as a whole:
    // channels 4 and 5 are not connected first.
    EXPECT_EQ(CcoAddRun(core, pt(1, 4), pt(2, 4), 4, "run"), "Creating multiple connection failed");
    EXPECT_EQ(shown().size(), 1u);
    EXPECT_EQ(CcoAddRun(core, pt(1, 4), pt(1, 8), 1, "x"), "Connecting to the same bus is not allowed.");
    EXPECT_EQ(CcoAddRun(core, pt(1, 4), pt(2, 4), 17, "x"), "Please enter an integer between 1 and 16.");
    // Blanks alone are refused, not stored empty.
    EXPECT_EQ(CcoAddRun(core, pt(1, 4), pt(2, 4), 1, "   "), "Connection name can not be empty.");
    // Channels 12 to 15 are the last four, so this run just fits. The blanks around the name are
    // cut off, and the four connections join the one already there to make five.
    EXPECT_EQ(CcoAddRun(core, pt(1, 12), pt(2, 12), 4, " trunk "), "");
    const auto list = shown();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.back().name, "trunk");
    EXPECT_EQ(state(1, 15), 2);
    EXPECT_EQ(state(2, 15), 2);
}

// The placeholder is recognised after blanks are trimmed, but its case must match: the lower-case
// spelling is kept as an ordinary name.
TEST_F(Board, AutomaticNameIsTheDefaultName) {
    EXPECT_EQ(CcoAddRun(core, pt(1, 4), pt(2, 4), 1, "  <Automatic> "), "");
    EXPECT_EQ(CcoAddRun(core, pt(1, 5), pt(2, 5), 1, "<automatic>"), "");
    EXPECT_EQ(CcoAddRun(core, pt(1, 6), pt(3, 0), 2, "<Automatic>"), "");
    const auto list = shown();
    ASSERT_EQ(list.size(), 4u);
    // Default names count port and channel from 1: pt(1, 4) becomes 2.5 and pt(2, 4) becomes 3.5.
    // In a run each connection gets its own numbers, so the second one of the last run, pt(1, 7)
    // to pt(3, 1), reads 2.8 and 4.2.
    EXPECT_EQ(list[0].name, "CP1 2.5 <-> CP2 3.5");
    EXPECT_EQ(list[1].name, "<automatic>");
    EXPECT_EQ(list[3].name, "CP1 2.8 <-> CP2 4.2");
}

TEST_F(Board, ReservedChannelsAreNotOffered) {
    // Half of the capacity is reserved: 6 gives 3. A negative capacity gives 0, not a negative
    // count.
    EXPECT_EQ(CcoReservedFromCapacity(6), 3);
    EXPECT_EQ(CcoReservedFromCapacity(8), 4);
    EXPECT_EQ(CcoReservedFromCapacity(-1), 0);
    auto has = [](const std::vector<CcoPointEntry>& l, int port, int channel) {
        for (const auto& e : l)
            if (e.point == pt(port, channel)) return true;
        return false;
    };
    const auto all = CcoFreePoints(core, 0, 0);
    EXPECT_EQ(all.size(), 48u);
    EXPECT_EQ(all[0].text, "IUA TV1 CP:1");
    // The first count holds back the lowest channels of bus 3, the second those of bus 2: 48 less
    // 4 less 3 leaves 41. Channel 3 of bus 3 is therefore gone and channel 4 is the first one
    // offered.
    const auto some = CcoFreePoints(core, 4, 3);
    EXPECT_EQ(some.size(), 41u);
    EXPECT_FALSE(has(some, 3, 3));
    EXPECT_TRUE(has(some, 3, 4));
    EXPECT_FALSE(has(some, 2, 2));
    EXPECT_TRUE(has(some, 2, 3));
}

TEST_F(Board, ListUndoOfThreeRowsGoesBackToItsOwnBank) {
    ASSERT_EQ(CcoAddRun(core, pt(1, 0), pt(2, 0), 3, "<Automatic>"), "");
    CCCUIConnection named;
    ASSERT_EQ(core.FindConnectionAt(1, 1, named), 0);
    // The middle row gets a name of its own, so the undo must bring back the stored name and the
    // old order, not build default names again.
    named.name = "own";
    core.RenameConnection(named);
    CcoListUndo undo;
    EXPECT_EQ(undo.Remove(core, {pt(1, 0), pt(1, 1), pt(1, 2)}), 3);
    EXPECT_TRUE(shown().empty());
    core.SetCurrentBank(1);  // another tab is shown meanwhile
    // The undo goes to the bank the rows came from. Bank 1 is shown at this moment and must stay
    // empty; the rows reappear once bank 0 is current.
    EXPECT_EQ(undo.Undo(core), "");
    EXPECT_TRUE(shown().empty());
    core.SetCurrentBank(0);
    const auto list = shown();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].name, "own");
    EXPECT_FALSE(undo.CanUndo());

    // A channel taken since the removal refuses the undo instead of doubling it.
    EXPECT_EQ(undo.Remove(core, {pt(1, 0)}), 1);
    // Takes pt(2, 0), the far end of the removed connection, while its near end pt(1, 0) stays
    // free. One taken end is enough to refuse the undo, and the list stays at two old rows plus
    // this one.
    ASSERT_EQ(CcoAddRun(core, pt(3, 0), pt(2, 0), 1, "taker"), "");
    EXPECT_EQ(undo.Undo(core), "Creating multiple connection failed");
    EXPECT_EQ(shown().size(), 3u);
}

// A cell id is 200 plus 100 times the port plus the channel, so 315 is port 1, channel 15. Ids
// such as 216 and 516, one past the last channel of a port, name no cell.
TEST(CcoGraphicLogic, IdToPointAndPointToPixel) {
    int port = -1, channel = -1;
    EXPECT_TRUE(CcoIdToPoint(315, port, channel));
    EXPECT_EQ(port, 1);
    EXPECT_EQ(channel, 15);
    EXPECT_TRUE(CcoIdToPoint(200, port, channel));
    EXPECT_EQ(port, 0);
    EXPECT_FALSE(CcoIdToPoint(199, port, channel));
    EXPECT_FALSE(CcoIdToPoint(216, port, channel));
    EXPECT_FALSE(CcoIdToPoint(516, port, channel));
    EXPECT_EQ(CcoCellId(3, 4), 504);
    // Ports 0 and 2 lie along the bottom and top edges, with x at 14 plus 14 per channel: channel
    // 2 gives 42. Ports 1 and 3 are the left and right edges, with y at 11 plus 13 per channel:
    // channel 2 gives 37.
    EXPECT_EQ(CcoPointToPixel(0, 2), (CcoPixel{42, 217}));
    EXPECT_EQ(CcoPointToPixel(1, 2), (CcoPixel{0, 37}));
    EXPECT_EQ(CcoPointToPixel(2, 15), (CcoPixel{224, 0}));
    EXPECT_EQ(CcoPointToPixel(3, 0), (CcoPixel{237, 11}));
}

// A route between neighbouring edges runs straight, cuts the corner with a diagonal of 5 pixels
// and runs straight again. From x 14 at the bottom to y 37 on the left it goes up to y 42, across
// to (9, 37) and out to x -1. The second point is the end that lies one pixel outside, so swapping
// the points gives a different route.
TEST(CcoGraphicLogic, RouteForEachPortPair) {
    using V = std::vector<CcoPixel>;
    const struct {
        int p, pc, q, qc;
        V route;
    } cases[] = {
        {0, 0, 2, 1, V{{14, 217}, {28, -1}}},                       // opposite: one line, Q one pixel out
        {2, 1, 0, 0, V{{28, 0}, {14, 218}}},
        {1, 0, 3, 2, V{{0, 11}, {238, 37}}},
        {3, 2, 1, 0, V{{237, 37}, {-1, 11}}},
        {0, 0, 1, 2, V{{14, 217}, {14, 42}, {9, 37}, {-1, 37}}},    // bottom to left
        {0, 0, 3, 2, V{{14, 217}, {14, 42}, {19, 37}, {238, 37}}},  // bottom to right
        {2, 1, 1, 0, V{{28, 0}, {28, 6}, {23, 11}, {-1, 11}}},      // top to left
        {2, 1, 3, 0, V{{28, 0}, {28, 6}, {33, 11}, {238, 11}}},     // top to right
        {1, 0, 0, 3, V{{0, 11}, {51, 11}, {56, 16}, {56, 218}}},    // left to bottom
        {1, 0, 2, 3, V{{0, 11}, {51, 11}, {56, 6}, {56, -1}}},      // left to top
        {3, 0, 0, 0, V{{237, 11}, {19, 11}, {14, 16}, {14, 218}}},  // right to bottom
        {3, 0, 2, 0, V{{237, 11}, {19, 11}, {14, 6}, {14, -1}}},    // right to top
        {1, 0, 1, 5, V{}},                                          // same port: nothing
    };
    for (const auto& c : cases) EXPECT_EQ(CcoRoute(pt(c.p, c.pc), pt(c.q, c.qc)), c.route) << c.p << "->" << c.q;
}

// The transition is a pure function of state, event and cell. With a first point picked, a press
// on its own port moves or drops the pick, while a release there is ignored, so that a drag can go
// on to another port. Releases do nothing in the other two states.
TEST(CcoGraphicLogic, ClickTransitionTable) {
    using A = CcoAction;
    using S = CcoClickState;
    CCCUIConnection sel;
    // Both ends of this connection are tried below: a press on either of them unselects it.
    sel.Set(pt(1, 2), pt(3, 4), "s");
    const struct {
        S state;
        bool release;
        CCP cell;
        CcoCell kind;
        A action;
        S next;
    } cases[] = {
        {S::Idle, false, pt(1, 0), CcoCell::Free, A::StartFirst, S::FirstPicked},
        {S::Idle, false, pt(1, 0), CcoCell::InUse, A::SelectAt, S::Selected},
        {S::Idle, false, pt(1, 0), CcoCell::Absent, A::Ignore, S::Idle},
        {S::Idle, true, pt(1, 0), CcoCell::Free, A::Ignore, S::Idle},
        {S::FirstPicked, false, pt(2, 0), CcoCell::Free, A::Connect, S::Idle},
        {S::FirstPicked, false, pt(2, 0), CcoCell::InUse, A::Ignore, S::FirstPicked},
        {S::FirstPicked, false, pt(1, 1), CcoCell::Free, A::DropFirst, S::Idle},  // the first point itself
        {S::FirstPicked, false, pt(1, 5), CcoCell::Free, A::DropFirstStart, S::FirstPicked},
        {S::FirstPicked, false, pt(1, 5), CcoCell::InUse, A::DropFirstSelect, S::Selected},
        {S::FirstPicked, true, pt(3, 0), CcoCell::Free, A::Connect, S::Idle},
        {S::FirstPicked, true, pt(1, 5), CcoCell::Free, A::Ignore, S::FirstPicked},  // drag onto its own port
        {S::FirstPicked, true, pt(3, 0), CcoCell::InUse, A::Ignore, S::FirstPicked},
        {S::Selected, false, pt(1, 2), CcoCell::InUse, A::Unselect, S::Idle},
        {S::Selected, false, pt(3, 4), CcoCell::InUse, A::Unselect, S::Idle},
        {S::Selected, false, pt(2, 0), CcoCell::Free, A::UnselectStart, S::FirstPicked},
        {S::Selected, false, pt(2, 0), CcoCell::InUse, A::UnselectSelect, S::Selected},
        {S::Selected, true, pt(2, 0), CcoCell::Free, A::Ignore, S::Selected},
    };
    for (const auto& c : cases) {
        CcoClickInput in;
        in.state = c.state;
        in.release = c.release;
        in.cell = c.cell;
        in.kind = c.kind;
        // The first point and the selection are filled in for every row, also in states where they
        // have no meaning, so a transition that used them in the wrong state would show.
        in.first = pt(1, 1);
        in.selected = sel;
        const CcoClick t = CcoClickTransition(in);
        EXPECT_EQ(t.action, c.action) << static_cast<int>(c.state) << " " << c.cell.GetPort() << "." << c.cell.GetChannel();
        EXPECT_EQ(t.next, c.next);
    }
}

// Follows one connection through its life: dragged, selected, renamed, removed and brought back.
// The steps build on one another, so their order matters.
TEST_F(Board, DragMakesAConnectionAndUndoKeepsItsName) {
    CcoClickMachine m(core);
    m.OnCellDown(CcoCellId(1, 0));
    m.OnCellUp(CcoCellId(1, 0));  // released where it started: still picked
    EXPECT_EQ(m.State(), CcoClickState::FirstPicked);
    m.OnCellUp(CcoCellId(1, 5));  // released on its own port: nothing
    EXPECT_TRUE(shown().empty());
    m.OnCellUp(CcoCellId(3, 2));
    EXPECT_EQ(m.State(), CcoClickState::Idle);
    auto list = shown();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "CP1 2.1 <-> CP2 4.3");

    // Pressing on the end point selects the connection as well, and the status text still names
    // the start point first.
    m.OnCellDown(CcoCellId(3, 2));
    EXPECT_TRUE(m.HasSelection());
    EXPECT_EQ(m.StatusText(), "IUA TV1: CP:1 -> Plug-in TV3: CP:3");
    EXPECT_TRUE(m.RenameSelected("mine"));
    // The callback decides whether the removal goes ahead; here it agrees at once.
    EXPECT_TRUE(m.RemoveSelected([] { return true; }));
    EXPECT_TRUE(shown().empty());
    // The removal must free the channels too, or the undo that follows would find them taken.
    EXPECT_EQ(state(1, 0), 0);
    EXPECT_TRUE(m.CanUndo());
    EXPECT_EQ(m.UndoRemove(), "");
    list = shown();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "mine");
}

TEST_F(Board, PickedPointIsDroppedByItsOwnClickAndByATabChange) {
    CcoClickMachine m(core);
    m.OnCellDown(CcoCellId(2, 7));
    // A picked point counts as taken before any connection exists, so dropping the pick has to set
    // the channel back to 0.
    EXPECT_EQ(state(2, 7), 2);
    m.OnCellDown(CcoCellId(2, 7));
    EXPECT_EQ(m.State(), CcoClickState::Idle);
    EXPECT_EQ(state(2, 7), 0);
    m.OnCellDown(CcoCellId(2, 7));
    // This is the call made for a tab change. Without giving the channel back, it would stay
    // marked as taken with no connection on it.
    m.ClearSelection();
    EXPECT_EQ(state(2, 7), 0);
    EXPECT_EQ(m.State(), CcoClickState::Idle);
}

TEST_F(Board, ReservedAndAbsentCellsIgnoreClicks) {
    CcoClickMachine m(core);
    // A capacity of 6 reserves three channels, and index 0 applies them to bus 2: channels 0 to 2
    // ignore the press and channel 3, tried last, is the first to accept it.
    m.SetReserved(0, CcoReservedFromCapacity(6));
    for (int c = 0; c < 3; ++c) {
        m.OnCellDown(CcoCellId(2, c));
        EXPECT_EQ(m.State(), CcoClickState::Idle) << c;
    }
    m.OnCellDown(CcoCellId(0, 0));  // no 2M hardware
    EXPECT_EQ(m.State(), CcoClickState::Idle);
    m.OnCellDown(CcoCellId(2, 3));
    EXPECT_EQ(m.State(), CcoClickState::FirstPicked);
}

}  // namespace
