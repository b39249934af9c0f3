// The node's management pages: the two management ports (write order, confirmations, the property
// bits that tell the item writer about the program's own link, the range checks) and the Fenk
// branching bridge of Pelta and TRESK nodes (radio choice to written items, All Off, the diagram).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "CfgItems/CfgVoid.h"
#include "node-settings/BranchingPages.h"
#include "CfgItems/CfgList.h"
#include "NodeModel/QelNe.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/progress/Prgs.h"
#include "node-settings/PortPages.h"
#include "node-settings/UnitSheets.h"
#include "ui/UnsentMark.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/OpsSeams.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "tesk/NotReadTable.h"
#include "shell/progress/PrgsResultDlg.h"

namespace {

using tesk::ports::BitsAfterOk;

// BitsAfterOk takes an item's property bits and gives those it holds after OK. With confirmation
// off it first strips the mask in cleared, and in both modes it then adds the change bit if the
// item was modified.
TEST(PortRules, PropertyBitsWithConfirmationOnAndOff) {
    // Worked case: 0x22110 without 0x2100 leaves 0x20010. The item was not modified, so its change
    // bit 0x20000 is not added; it is there because it was set before and lies outside the mask.
    const struct {
        std::uint32_t bits, change, cleared;
        bool modified, confirmation;
        std::uint32_t want;
    } cases[] = {
        // Confirmation on: the changed item gains its bit, nothing is cleared.
        {0x0, 0x100, 0x2100, true, true, 0x100},
        {0x2100, 0x20000, 0x2100, true, true, 0x22100},
        {0x2100, 0x2000, 0x2100, false, true, 0x2100},
        // Confirmation off: the port-cutting bits go first, the change bit comes back when changed.
        {0x2100, 0x2000, 0x2100, true, false, 0x2000},
        {0x2100, 0x100, 0x2100, false, false, 0x0},
        {0x22110, 0x20000, 0x2100, false, false, 0x20010},
        // The local port's bits.
        {0x1080, 0x80, 0x1080, true, false, 0x80},
        {0x0, 0x1000, 0x1080, true, true, 0x1000},
    };
    // The failed row is named by its input bits, change bit and two flags, in hex, because the
    // rows have no names.
    for (const auto& c : cases)
        EXPECT_EQ(BitsAfterOk(c.bits, c.change, c.cleared, c.modified, c.confirmation), c.want)
            << std::hex << c.bits << " " << c.change << " " << c.modified << c.confirmation;
}

// Digits are read from the front and the first other character ends the number, so "40x9" gives
// 40. Text with no leading digit, the empty text included, gives 0 and not an error.
TEST(PortRules, EditNumberIsItsLeadingDigits) {
    EXPECT_EQ(tesk::ports::LeadingNumber("4051"), 4051);
    EXPECT_EQ(tesk::ports::LeadingNumber("40x9"), 40);
    EXPECT_EQ(tesk::ports::LeadingNumber("x40"), 0);
    EXPECT_EQ(tesk::ports::LeadingNumber(""), 0);
    // Twenty nines do not fit in 64 bits. The result must still come out large, because a wrapped
    // value could land inside the range that a group address is allowed.
    EXPECT_GT(tesk::ports::LeadingNumber("99999999999999999999"), 4059);
}

// Both port pages work from a table of item numbers, control numbers and bits. These checks pin
// the two tables, so that a value copied from one port to the other shows up here.
TEST(PortRules, TheTwoPortsDiffer) {
    const auto& f = tesk::ports::kFenkPort;
    const auto& l = tesk::ports::kLmpPort;
    // The order here is baud, group, address, confirmation. The group item has a higher number
    // than the address item on both ports, so the numbers do not run in step with the list.
    EXPECT_EQ((std::vector<unsigned>{f.baudItem, f.groupItem, f.addressItem, f.confirmItem}),
              (std::vector<unsigned>{1017, 1019, 1018, 1021}));
    EXPECT_EQ((std::vector<unsigned>{l.baudItem, l.groupItem, l.addressItem, l.confirmItem}),
              (std::vector<unsigned>{1022, 1024, 1023, 1026}));
    EXPECT_EQ(f.confirmDefinition, 20251u);
    EXPECT_EQ(l.confirmDefinition, 20250u);
    // The cleared mask 0x1080 is the baud bit 0x1000 plus the group bit 0x80. The address bit
    // 0x10000 is not in it, so an address change stays marked when confirmation is off.
    EXPECT_EQ((std::vector<std::uint32_t>{l.baudBit, l.groupBit, l.addressBit, l.clearedWithoutConfirmation}),
              (std::vector<std::uint32_t>{0x1000, 0x80, 0x10000, 0x1080}));
}

using tesk::branching::BranchingDiagram;
using tesk::branching::DiagramInput;

// A frame of 300 by 184 is the size at which logical and drawn coordinates agree, so the points
// can be read off unscaled. The background is inset by one on each side by default: 300 - 2 = 298
// and 184 - 2 = 182.
TEST(BranchingDiagram, FullSizeFrameDrawsAtLogicalPoints) {
    DiagramInput in;
    in.fenk1Hub = 1;
    const auto g = BranchingDiagram(in, 0, 0, 300, 184);
    EXPECT_EQ(g.background, QRect(1, 1, 298, 182));
    ASSERT_GE(g.lines.size(), 29u);
    // A box is one polyline of five points: the first point is repeated at the end to close the
    // diamond.
    EXPECT_EQ(g.lines[0], (std::vector<QPoint>{{45, 35}, {30, 50}, {45, 65}, {60, 50}, {45, 35}}));
    // The switches follow the 21 fixed lines: Fenk-1 hub link closed, the internal bus open.
    EXPECT_EQ(g.lines[21], (std::vector<QPoint>{{75, 50}, {95, 50}}));
    // An open switch is drawn with its far end lifted, here from y 50 to y 40, while a closed one
    // stays level as in the line before it.
    EXPECT_EQ(g.lines[22], (std::vector<QPoint>{{155, 50}, {172, 40}}));
    EXPECT_EQ(g.dots.size(), 18u);
    EXPECT_EQ(g.dots.front(), QPoint(75, 50));
    EXPECT_EQ(g.labels[0].at, QPoint(5, 25));
    EXPECT_EQ(g.labels[3].text, "TV1");
}

// The four numbers after the frame are insets for left, top, right and bottom. The background
// starts at 10 + 2 and 20 + 3, and measures 160 - 10 - 2 - 4 = 144 by 112 - 20 - 3 - 5 = 84.
TEST(BranchingDiagram, ScaledTruncatedAndWithoutBusContactsWhenNoBusSwitches) {
    DiagramInput in;
    // A topBus of -1 means that there are no bus switches to draw, which is a different state from
    // a switch that is open.
    in.topBus = -1;
    in.busLabelsMode1 = true;
    const auto g = BranchingDiagram(in, 10, 20, 160, 112, 2, 3, 4, 5);
    EXPECT_EQ(g.background, QRect(12, 23, 144, 84));
    // Width 150 halves x, height 92 halves y; (45, 35) -> (22, 17), truncated. Points stay relative to
    // the origin, not to the frame's corner.
    EXPECT_EQ(g.lines[0].front(), QPoint(22, 17));
    // Six of the 18 dots of the full diagram belong to the bus contacts and go away with them. The
    // labels stay, as the list below shows.
    EXPECT_EQ(g.dots.size(), 12u);
    std::vector<std::string> labels;
    for (const auto& l : g.labels) labels.push_back(l.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"Fenk-1", "Fenk-2", "Processor", "TV1&2", "TV3", "TV4"}));
    // A frame without width or height gives an empty drawing.
    EXPECT_TRUE(BranchingDiagram(in, 0, 0, 0, 0).lines.empty());
}

// The table holds all three flags for each radio. Fenk-1 and All Off differ in the hub flag alone,
// and Fenk-2 is the one choice that turns the processor changeover to 0.
TEST(BranchingDiagram, RadioToSwitchFlags) {
    const struct {
        int radio, hub, fenk2, path;
    } cases[] = {{CNESPage3::kBoth, 1, 1, 1}, {CNESPage3::kFenk2, 1, 0, 0}, {CNESPage3::kFenk1, 1, 0, 1},
                 {CNESPage3::kAllOff, 0, 0, 1}};
    for (const auto& c : cases) {
        const auto f = tesk::branching::FlagsForRadio(c.radio);
        EXPECT_EQ((std::vector<int>{f.fenk1Hub, f.fenk2Changeover, f.processorChangeover}),
                  (std::vector<int>{c.hub, c.fenk2, c.path}))
            << c.radio;
    }
}

// Fixture for tests that open the real unit settings sheet against a simulated node. A test sets
// node values, acts on one page through withPage, and then compares the commands the node received
// with writes().
class NodeSheetFlow : public tesktest::NodeSettingsFlow {
public:
    // The profile names the simulated node to start with; derived fixtures pass another one to run
    // the same helpers on a different node type.
    explicit NodeSheetFlow(const char* profile = "pelta_single") : NodeSettingsFlow(profile) {}

protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        // A single node runs no protection method and no primary OU: nothing for the operation mode
        // page to change.
        for (const char* key : {"k:6,5,72,200,3,0", "k:6,5,72,200,3,99", "k:6,5,72,200,4,0", "k:6,5,72,200,4,99"})
            link.node().setValue(key, "9");
        // The log is emptied last, so that a test does not find commands from the set-up among its
        // own.
        link.node().clearReceived();
    }
    // The two hooks are reached through static accessors and so outlive the fixture. They are
    // emptied here to keep one test's hooks from reaching the next.
    void TearDown() override {
        CEqvView::OpenUnitSheet() = {};
        CEqvView::CanOpenUnitSheet() = {};
        NodeSettingsFlow::TearDown();
    }
    // Opens the sheet, hands it and the wanted page to act, and returns how many sheets were seen.
    // The page is null when the sheet has no page of that class, so act must check it first. Item
    // bits and control texts have to be read inside act, since the page pointer is handed out
    // nowhere else.
    template <class Page>
    int withPage(const std::function<void(CCfgPropertySheet&, Page*)>& act) {
        // The watch must exist before the sheet opens: the open call below is modal, and act runs
        // from within it.
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(s, find<Page>(s)); }); });
        tesk::OpenUnitSettingsSheet(0, "");
        return watch.count();
    }
    // Commands that write (not the reads "...,0") under a prefix, in order.
    std::vector<std::string> writes(const std::vector<std::string>& prefixes) {
        // A read is told from a write by its last field alone: "k:6,1,1,1,3,0" is dropped,
        // "k:6,1,1,1,3,1,4052" and the bare "k:6,1,1,1,11" are kept. Tests should therefore write
        // values other than 0 and 99, or the write will not be listed.
        std::vector<std::string> out;
        for (const auto& t : link.node().received())
            for (const auto& p : prefixes)
                if (t.rfind(p, 0) == 0 && t != "k:11,4" && t.compare(t.size() - 2, 2, ",0") != 0 &&
                    t.compare(t.size() - 3, 3, ",99") != 0) {
                    out.push_back(t);
                    // Stops at the first matching prefix, so a command that fits two prefixes is
                    // listed once.
                    break;
                }
        return out;
    }
    // setText replaces the whole content and emits textChanged but not textEdited, so a page is
    // reached here through the former signal.
    static void type(QLineEdit* edit, const char* text) { edit->setText(QString::fromUtf8(text)); }
};

// With confirmation required, each changed setting is followed at once by its own confirmation
// command, and not by one for the whole page.
TEST_F(NodeSheetFlow, ConfirmationFollowsEachChangedSettingInOrder) {
    link.node().setValue("k:6,1,1,1,10,0", "1");  // confirmation required
    int groupBits = 0;
    ASSERT_EQ(withPage<CNESPage6>([&](CCfgPropertySheet& s, CNESPage6* page) {
                  ASSERT_NE(page, nullptr);
                  EXPECT_TRUE(page->control<QCheckBox>(168)->isChecked());
                  // The Fenk port does not offer 115200 bit/s, whereas the LMP port does; the next
                  // test checks the other half.
                  EXPECT_EQ(page->control<QComboBox>(166)->findText("115200 bit/s"), -1);
                  // The group address is control 181 and the node address is control 180. Both are
                  // changed so that the order of the writes can be seen.
                  type(page->control<QLineEdit>(181), "4052");
                  type(page->control<QLineEdit>(180), "12");
                  s.pressButton(fw::IdOk);
                  groupBits = static_cast<int>(page->BoundItem(181)->GetPropertyBits());
              }),
              1);
    // The group address (field 3) goes out before the node address (field 2), each with the
    // confirmation (field 11) right behind it.
    EXPECT_EQ(writes({"k:6,1,1,1,"}),
              (std::vector<std::string>{"k:6,1,1,1,3,1,4052", "k:6,1,1,1,11", "k:6,1,1,1,2,1,12", "k:6,1,1,1,11"}));
    EXPECT_EQ(link.node().value("sim:confirmed-fenk").value_or("0"), "2");
    // With confirmation on nothing is cleared, so the group's change bit 0x100 must still be set
    // after OK.
    EXPECT_EQ(groupBits & 0x100, 0x100);
    // The program still talks to the node after its port settings changed.
    EXPECT_EQ(app->GetConnectionState(), 2);
    EXPECT_EQ(link.node().value("k:6,1,1,1,3,0").value_or(""), "4052");
}

// The LMP counterpart with confirmation off: one changed baud rate must give exactly one write and
// no confirmation.
TEST_F(NodeSheetFlow, WithoutConfirmationNoConfirmationCommand) {
    link.node().setValue("k:6,1,1,2,10,0", "2");  // LMP: no confirmation
    std::uint32_t bits = 0;
    ASSERT_EQ(withPage<CNESPage7>([&](CCfgPropertySheet& s, CNESPage7* page) {
                  ASSERT_NE(page, nullptr);
                  auto* baud = page->control<QComboBox>(110);
                  EXPECT_GE(baud->findText("115200 bit/s"), 0);
                  // Picks a rate that differs from the present one, since choosing the same rate
                  // again would leave the item unmodified and nothing would be sent.
                  baud->setCurrentIndex(baud->findText("19200 bit/s") == baud->currentIndex()
                                            ? baud->findText("9600 bit/s")
                                            : baud->findText("19200 bit/s"));
                  s.pressButton(fw::IdOk);
                  bits = page->BoundItem(110)->GetPropertyBits();
              }),
              1);
    const auto w = writes({"k:6,1,1,2,"});
    ASSERT_EQ(w.size(), 1u);
    // Only the start of the command is compared, because the written rate depends on which one was
    // set before.
    EXPECT_EQ(w[0].rfind("k:6,1,1,2,1,1,", 0), 0u);
    // Of the two bits in the cleared mask, the baud bit 0x1000 comes back because the rate
    // changed, while the group bit 0x80 stays off.
    EXPECT_EQ(bits & 0x1080, 0x1000u);
    EXPECT_FALSE(link.node().value("sim:confirmed-lmp").has_value());
}

// The group address is tried just below and just above its range, at 4049 and 4060, and the node
// address with a value that is far too high.
TEST_F(NodeSheetFlow, AddressesOutOfRangeAreRefusedBeforeAnythingIsSent) {
    const struct {
        int control;
        const char* text;
    } cases[] = {{181, "4049"}, {181, "4060"}, {180, "4000"}};
    for (const auto& c : cases) {
        link.node().clearReceived();
        ui.clear();
        // The answer is queued before the message can appear, so the message box raised by OK does
        // not wait for a user.
        ui.answerMessage(fw::IdOk);
        withPage<CNESPage6>([&](CCfgPropertySheet& s, CNESPage6* page) {
            ASSERT_NE(page, nullptr);
            auto* edit = page->control<QLineEdit>(c.control);
            type(edit, c.text);
            // Another page is made active first, so that the refusal has to bring the faulty page
            // back to the front and select the wrong text.
            s.setActivePage(0);
            s.pressButton(fw::IdOk);
            EXPECT_TRUE(s.isVisible()) << c.text;
            EXPECT_EQ(s.activePage(), page) << c.text;
            EXPECT_EQ(edit->selectedText(), QString::fromUtf8(c.text));
            // The refused OK leaves the sheet open, so it has to be cancelled for the modal call
            // to return.
            s.pressButton(fw::IdCancel);
        });
        ASSERT_EQ(ui.messages().size(), 1u) << c.text;
        EXPECT_EQ(ui.messages()[0].text,
                  "The entered value is outside the valid range for this field. Enter another value within the "
                  "allowable range.");
        // The bare prefix "k:" matches the writes of all pages, so this shows that the whole sheet
        // sent nothing, not just this port.
        EXPECT_TRUE(writes({"k:"}).empty()) << c.text;
    }
}

// Confirmation is on here, yet an OK without changes must send neither a setting nor a
// confirmation, on either port.
TEST_F(NodeSheetFlow, UnchangedPortsWriteNothing) {
    link.node().setValue("k:6,1,1,1,10,0", "1");
    withPage<CNESPage6>([](CCfgPropertySheet& s, CNESPage6* page) {
        ASSERT_NE(page, nullptr);
        s.pressButton(fw::IdOk);
    });
    EXPECT_TRUE(writes({"k:6,1,1,"}).empty());
}

// Fields 1, 2 and 6 are the switches behind the radios Both, Fenk-2 and Fenk-1, with "1" for On
// and "2" for Off.
TEST_F(NodeSheetFlow, ChosenRadioIsTheOnlyExternalPortWritten) {
    link.node().setValue("k:6,2,3,1,1,0", "1");  // Fenk-1, Fenk-2 On
    link.node().setValue("k:6,2,3,1,2,0", "2");
    link.node().setValue("k:6,2,3,1,6,0", "2");
    withPage<CNESPage3>([](CCfgPropertySheet& s, CNESPage3* page) {
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->control<QRadioButton>(CNESPage3::kBoth)->isChecked());
        EXPECT_EQ(page->DiagramState().fenk2Changeover, 1);
        page->control<QRadioButton>(CNESPage3::kFenk1)->click();
        // The diagram follows the click at once, before OK has sent anything.
        EXPECT_EQ(page->DiagramState().fenk2Changeover, 0);
        EXPECT_EQ(page->DiagramState().processorChangeover, 1);
        s.pressButton(fw::IdOk);
    });
    // Going from Both to Fenk-1 sends one On for field 6. No Off is sent for the radio that was
    // left.
    EXPECT_EQ(writes({"k:6,2,3,1,1,", "k:6,2,3,1,2,", "k:6,2,3,1,6,"}), std::vector<std::string>{"k:6,2,3,1,6,1,1"});
}

// Each external-port radio shows its own switch as the node gives it, several on at once included:
// nothing the user did not touch is marked unsent, the diagram follows the first ticked in the
// page's order, an untouched OK writes nothing, and a click still chooses one alone.
TEST_F(NodeSheetFlow, PortSwitchesShowAsTheNodeHoldsThem) {
    // The last two columns are the flags of the first ticked radio. In the second row Both is off
    // and Fenk-2 comes first, which gives 0 and 0 although Fenk-1 is on too.
    const struct {
        const char* both;  // "1" On, "2" Off
        const char* fenk2;
        const char* fenk1;
        int fenk2Changeover, processorChangeover;
    } cases[] = {{"1", "1", "1", 1, 1}, {"2", "1", "1", 0, 0}, {"1", "2", "1", 1, 1}, {"2", "2", "1", 0, 1}};
    for (const auto& c : cases) {
        const std::string row = std::string(c.both) + c.fenk2 + c.fenk1;
        link.node().setValue("k:6,2,3,1,1,0", c.both);
        link.node().setValue("k:6,2,3,1,2,0", c.fenk2);
        link.node().setValue("k:6,2,3,1,6,0", c.fenk1);
        // Each row runs twice: first an untouched OK, then a click on Fenk-2 before OK.
        for (bool click : {false, true}) {
            link.node().clearReceived();
            withPage<CNESPage3>([&](CCfgPropertySheet& s, CNESPage3* page) {
                ASSERT_NE(page, nullptr);
                s.setActivePage(page);
                const std::pair<int, const char*> radios[] = {
                    {CNESPage3::kBoth, c.both}, {CNESPage3::kFenk2, c.fenk2}, {CNESPage3::kFenk1, c.fenk1}};
                for (const auto& [id, on] : radios) {
                    auto* radio = page->control<QRadioButton>(id);
                    EXPECT_EQ(radio->isChecked(), std::string(on) == "1") << row << " radio " << id;
                    EXPECT_FALSE(CfgCtrlIsShownUnsent(radio)) << row << " radio " << id;
                }
                EXPECT_FALSE(page->control<QRadioButton>(CNESPage3::kAllOff)->isChecked()) << row;
                EXPECT_EQ(page->DiagramState().fenk2Changeover, c.fenk2Changeover) << row;
                EXPECT_EQ(page->DiagramState().processorChangeover, c.processorChangeover) << row;
                if (click) {
                    page->control<QRadioButton>(CNESPage3::kFenk2)->click();
                    for (int id : {CNESPage3::kBoth, CNESPage3::kFenk1, CNESPage3::kAllOff})
                        EXPECT_FALSE(page->control<QRadioButton>(id)->isChecked()) << row << " radio " << id;
                    EXPECT_TRUE(page->control<QRadioButton>(CNESPage3::kFenk2)->isChecked()) << row;
                }
                s.pressButton(fw::IdOk);
            });
            // A click on Fenk-2 sends an On only if the node did not already hold it On. The other
            // switches get no Off even where they were On.
            const std::vector<std::string> expected =
                click && std::string(c.fenk2) != "1" ? std::vector<std::string>{"k:6,2,3,1,2,1,1"}
                                                     : std::vector<std::string>{};
            EXPECT_EQ(writes({"k:6,2,3,1,1,", "k:6,2,3,1,2,", "k:6,2,3,1,6,"}), expected) << row << " click " << click;
            // Puts the row's own Fenk-2 value back, because the click pass may have written On to
            // the node.
            link.node().setValue("k:6,2,3,1,2,0", c.fenk2);
        }
    }
}

// All Off is the choice that does write Off, and only to the port that was On: the two that were
// already Off get no command.
TEST_F(NodeSheetFlow, AllOffWritesOffOnlyForPortsThatWereOn) {
    link.node().setValue("k:6,2,3,1,1,0", "2");
    link.node().setValue("k:6,2,3,1,2,0", "1");  // Fenk-2 On
    link.node().setValue("k:6,2,3,1,6,0", "2");
    withPage<CNESPage3>([](CCfgPropertySheet& s, CNESPage3* page) {
        ASSERT_NE(page, nullptr);
        page->control<QRadioButton>(CNESPage3::kAllOff)->click();
        EXPECT_EQ(page->DiagramState().fenk1Hub, 0);
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(writes({"k:6,2,3,1,1,", "k:6,2,3,1,2,", "k:6,2,3,1,6,"}), std::vector<std::string>{"k:6,2,3,1,2,1,2"});
    EXPECT_EQ(link.node().value("k:6,2,3,1,2,0").value_or(""), "2");
}

TEST_F(NodeSheetFlow, ProtectedModeRelabelsTheBusSwitchesAndTheDiagram) {
    // 1IU+2OU protection: operating mode 1, in the node and in the model.
    link.node().setValue("k:6,5,72,200,2,99", "2");
    link.node().setValue("k:6,5,72,200,2,0", "2");
    // The model's item is set as well as the node's values. The cast gives null if the item is
    // missing or of another class, so it is checked before use.
    auto* equipment = dynamic_cast<CCfgList*>(app->GetNodePtr()->SeekCfgObject(0, 1042, 72, static_cast<unsigned>(-1)));
    ASSERT_NE(equipment, nullptr);
    equipment->SetFenkAttr(2);
    withPage<CNESPage3>([](CCfgPropertySheet& s, CNESPage3* page) {
        ASSERT_NE(page, nullptr);
        // The switch texts are checked only where the page has embedded channels; the diagram's
        // label mode has to hold in either case.
        if (page->HasEmbeddedChannels()) {
            // Qt shows a doubled ampersand as a single one, so the box reads TV1&2, the same as
            // the diagram's label.
            EXPECT_EQ(page->control<QCheckBox>(CNESPage3::kBus3)->text().toStdString(), "TV1&&2");
            EXPECT_EQ(page->control<QCheckBox>(CNESPage3::kBus2)->text().toStdString(), "TV3");
            EXPECT_EQ(page->control<QCheckBox>(CNESPage3::kBus1)->text().toStdString(), "TV4");
        }
        EXPECT_TRUE(page->DiagramState().busLabelsMode1);
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(NodeSheetFlow, ProgramsOwnPortChangedKeepsItsLink) {
    link.node().setValue("k:11,4", "0");          // the program talks through the Fenk port
    link.node().setValue("k:6,1,1,1,10,0", "2");  // no confirmation
    std::uint32_t baudBits = 0, addressBits = 0;
    withPage<CNESPage6>([&](CCfgPropertySheet& s, CNESPage6* page) {
        ASSERT_NE(page, nullptr);
        auto* baud = page->control<QComboBox>(166);
        baud->setCurrentIndex(baud->findText("19200 bit/s") == baud->currentIndex() ? baud->findText("9600 bit/s")
                                                                                    : baud->findText("19200 bit/s"));
        type(page->control<QLineEdit>(180), "21");
        s.pressButton(fw::IdOk);
        baudBits = page->BoundItem(166)->GetPropertyBits();
        addressBits = page->BoundItem(180)->GetPropertyBits();
    });
    // The writes tell the item writer that they change the program's own port.
    EXPECT_EQ(baudBits & 0x2100, 0x2000u);
    // The address bit lies outside the cleared mask, so it needs a check of its own.
    EXPECT_EQ(addressBits & 0x20000, 0x20000u);
    // Two writes are the baud rate and the address; a confirmation command has the same prefix and
    // would raise the count.
    EXPECT_EQ(writes({"k:6,1,1,1,"}).size(), 2u);
    EXPECT_EQ(app->GetConnectionState(), 2);
    // The node still answers the program.
    link.node().clearReceived();
    // Opening the sheet a second time reads the settings anew, so the shown address proves that
    // the link survived the change.
    withPage<CNESPage6>([](CCfgPropertySheet& s, CNESPage6* page) {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->control<QLineEdit>(180)->text().toStdString(), "21");
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(NodeSheetFlow, NodeFileSendOpensTheDifferingPortAlone) {
    link.node().setValue("k:6,1,1,2,10,0", "2");
    auto& seam = tesk::nodeOpsSeams().portSettingsSheet;
    // The hook must be installed before it is called; an empty one ends the test here.
    ASSERT_TRUE(seam);
    // The code selects the page: 0x02100403 opens the Fenk port and 0x02100404 the LMP port. One
    // run is cancelled and the other accepted, so both return values are covered: true after OK,
    // false after Cancel.
    for (const long code : {0x02100403L, 0x02100404L}) {
        int pages = 0;
        bool fenk = false;
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            pages = s.pageCount();
            fenk = dynamic_cast<CNESPage6*>(s.page(0)) != nullptr;
            s.pressButton(code == 0x02100404L ? fw::IdOk : fw::IdCancel);
        });
        const bool ok = seam(*app->GetMainFrame(), code);
        EXPECT_EQ(watch.count(), 1);
        EXPECT_EQ(pages, 1);
        EXPECT_EQ(fenk, code == 0x02100403L);
        EXPECT_EQ(ok, code == 0x02100404L);
    }
}

// A group address the node did not give shows "Not read": OK neither judges nor sends it, and the
// other settings go out; one the user types is checked and sent.
TEST_F(NodeSheetFlow, AGroupAddressTheNodeDidNotGiveNeitherBlocksOkNorIsSent) {
    // An empty typedGroup leaves the group field as shown. The typed case shows that a value which
    // could not be read can still be set.
    const struct {
        const char* name;
        bool fenk;
        const char* typedGroup;  // empty: left as the page shows it
    } cases[] = {{"FenkLeft", true, ""}, {"LmpLeft", false, ""}, {"FenkTyped", true, "4058"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string port = c.fenk ? "k:6,1,1,1," : "k:6,1,1,2,";
        link.node().setValue(port + "10,0", "2");  // no confirmation
        link.node().setValue(port + "1,0", "3");
        link.node().setValue(port + "2,0", "77");
        link.node().setValue(port + "3,0", "4056");
        // The node is shared by all cases, so faults left from the case before are removed first.
        link.node().clearFaults();
        // The node goes on holding 4056 but refuses to give it, which lets the end of the test
        // check that the value was left alone.
        link.node().injectFault(port + "3,0", sim::Fault::RefuseIllegal);
        link.node().clearReceived();
        ui.clear();
        const auto before = tesktest::notread::Snapshot(link.node());
        // The refused read can bring up a result dialog; the watch closes it so that the run does
        // not wait there.
        tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        bool shownNotRead = false, stayed = false;
        const auto act = [&](CCfgPropertySheet& s, CNESPortPage* page) {
            ASSERT_NE(page, nullptr);
            const int group = page->Spec().groupCtrl, address = page->Spec().addressCtrl;
            // An empty field alone could also be an empty value, so the binder must report the
            // not-read state too.
            shownNotRead = page->control<QLineEdit>(group)->text().isEmpty() && page->Binder(group)->ShowsNotRead();
            if (*c.typedGroup) type(page->control<QLineEdit>(group), c.typedGroup);
            // The address is changed in every case, to show that the unread group does not hold
            // back the other settings.
            type(page->control<QLineEdit>(address), "12");
            s.pressButton(fw::IdOk);
            stayed = s.isVisible();
            // A sheet that stayed open after OK is cancelled here, and the flag fails the test
            // afterwards.
            if (stayed) s.pressButton(fw::IdCancel);
        };
        if (c.fenk)
            withPage<CNESPage6>([&](CCfgPropertySheet& s, CNESPage6* p) { act(s, p); });
        else
            withPage<CNESPage7>([&](CCfgPropertySheet& s, CNESPage7* p) { act(s, p); });
        EXPECT_TRUE(shownNotRead);
        EXPECT_FALSE(stayed);
        // No message is expected, and each one that came is reported with its text rather than as
        // a bare count.
        for (const auto& m : ui.messages()) ADD_FAILURE() << "told: " << m.text;
        std::vector<std::string> want = {port + "2,1,12"};
        // The group address is put in front because the page sends it before the node address.
        if (*c.typedGroup) want.insert(want.begin(), port + "3,1," + c.typedGroup);
        EXPECT_EQ(writes({port}), want);
        // The node holds the new address and, unless typed, its own group address.
        std::set<std::string> changed = tesktest::notread::Changed(before, tesktest::notread::Snapshot(link.node()));
        // Whole snapshots of the node are compared, so a change to a value that this test does not
        // name would be found as well.
        std::set<std::string> wantChanged = {"0/0/" + port + "2,0"};
        if (*c.typedGroup) wantChanged.insert("0/0/" + port + "3,0");
        EXPECT_EQ(changed, wantChanged);
        EXPECT_EQ(link.node().value(port + "3,0").value_or(""), *c.typedGroup ? c.typedGroup : "4056");
    }
}

// The same helpers on a TRESK node, whose branching bridge has independent check boxes in place of
// one radio choice.
class TreskNodeSheetFlow : public NodeSheetFlow {
public:
    TreskNodeSheetFlow() : NodeSheetFlow("tresk_single") {}

protected:
    // Every switch of the branching bridge Off on the node.
    void allSwitchesOff() {
        for (const char* key : {"k:6,2,3,1,3,0", "k:6,2,3,1,4,0", "k:6,2,3,1,6,0", "k:6,2,3,1,7,0",
                                "k:6,2,3,1,5,1,81,0", "k:6,2,3,1,5,1,82,0", "k:6,2,3,1,5,1,83,0"})
            link.node().setValue(key, "2");
    }
    // Runs act on the branching bridge page of the node's sheet; false (the sheet cancelled) when the
    // node has no such page.
    bool withBridge(const std::function<void(CCfgPropertySheet&, CNeTRESKbbpage*)>& act) {
        // Stays false when the page is null, and the callers then skip the test instead of failing
        // it.
        bool seen = false;
        withPage<CNeTRESKbbpage>([&](CCfgPropertySheet& s, CNeTRESKbbpage* page) {
            if (!page) {
                s.pressButton(fw::IdCancel);
                return;
            }
            seen = true;
            act(s, page);
        });
        return seen;
    }
};

// All Off is derived from the other boxes: it is ticked while they are all off and loses its tick
// with the first one switched on. Clicking it clears every switch in use.
TEST_F(TreskNodeSheetFlow, AllOffFollowsTheSwitchesAndTheSummaryNamesThem) {
    allSwitchesOff();
    const bool seen = withBridge([&](CCfgPropertySheet& s, CNeTRESKbbpage* page) {
        EXPECT_TRUE(page->control<QCheckBox>(CNeTRESKbbpage::kAllOff)->isChecked());
        page->control<QCheckBox>(CNeTRESKbbpage::kBts)->click();
        EXPECT_FALSE(page->control<QCheckBox>(CNeTRESKbbpage::kAllOff)->isChecked());
        const std::string summary = page->GetSummaryText();
        // Only the start of the summary is compared, so the lines after S2 may vary with the
        // node's software.
        EXPECT_EQ(summary.rfind("Fenk Branching Bridge:\r\n    S1\t\t\t: On\r\n    S2\t\t\t: Off\r\n", 0), 0u)
            << summary;
        page->control<QCheckBox>(CNeTRESKbbpage::kBts)->click();
        EXPECT_TRUE(page->control<QCheckBox>(CNeTRESKbbpage::kAllOff)->isChecked());
        page->control<QCheckBox>(CNeTRESKbbpage::kProcessor)->click();
        page->control<QCheckBox>(CNeTRESKbbpage::kTarvexes)->click();
        page->control<QCheckBox>(CNeTRESKbbpage::kAllOff)->click();
        for (int id : page->SwitchesInUse()) EXPECT_FALSE(page->control<QCheckBox>(id)->isChecked()) << id;
        // After all the clicks only the processor switch differs from what the node holds, so OK
        // must send that one write and nothing for the boxes that were ticked and cleared again.
        page->control<QCheckBox>(CNeTRESKbbpage::kProcessor)->click();
        s.pressButton(fw::IdOk);
    });
    if (!seen) GTEST_SKIP() << "the TRESK profile has no branching bridge feature";
    EXPECT_EQ(writes({"k:6,2,3,1,"}), std::vector<std::string>{"k:6,2,3,1,3,1,1"});
}

// A switch the node did not give is summarised as not read (the commissioning wizard's summary shows
// the page's), never as On or Off; OK after another switch's change leaves it alone.
TEST_F(TreskNodeSheetFlow, ASwitchTheNodeDidNotGiveIsSummarisedAsNotRead) {
    allSwitchesOff();
    // The value is set to Off first and the read refused afterwards, so the last check can tell
    // that the node's value was not touched.
    link.node().injectFault("k:6,2,3,1,4,0", sim::Fault::RefuseIllegal);
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::string summary;
    const bool seen = withBridge([&](CCfgPropertySheet& s, CNeTRESKbbpage* page) {
        // The summary is taken before the click, so it shows the page as it was read.
        summary = page->GetSummaryText();
        page->control<QCheckBox>(CNeTRESKbbpage::kProcessor)->click();
        s.pressButton(fw::IdOk);
    });
    if (!seen) GTEST_SKIP() << "the TRESK profile has no branching bridge feature";
    EXPECT_EQ(summary.rfind("Fenk Branching Bridge:\r\n    S1\t\t\t: Off\r\n    S2\t\t\t: Not read (left as the node "
                            "has it)\r\n    S3\t\t\t: Off\r\n",
                            0),
              0u)
        << summary;
    // Field 3 is the clicked processor switch; field 4, which could not be read, gets no command.
    EXPECT_EQ(writes({"k:6,2,3,1,"}), std::vector<std::string>{"k:6,2,3,1,3,1,1"});
    EXPECT_EQ(link.node().value("k:6,2,3,1,4,0").value_or(""), "2");
}

// The TRESK pages on their own: operating mode 1 relabels the Tarvex switches, the reduced page.
class TreskBridgePages : public TreskNodeSheetFlow {
protected:
    // The base set-up has to run first; the actor then takes its model and link from the page
    // environment, and the runner gets the actor before any page is built with them.
    void SetUp() override {
        TreskNodeSheetFlow::SetUp();
        actor.m_pModel = tesk::cfgPageEnvironment().Model();
        actor.m_pLink = tesk::cfgPageEnvironment().Link();
        runner.SetActor(&actor);
    }
    // The sheet was given raw pointers, so the pages are taken out of it before they are
    // destroyed, and all this happens before the base fixture is torn down.
    void TearDown() override {
        for (auto& p : pages) sheet.removePage(p.get());
        sheet.close();
        pages.clear();
        TreskNodeSheetFlow::TearDown();
    }
    // The arguments after the page class go to the end of its constructor. The fixture owns the
    // page, and the returned pointer is valid until TearDown.
    template <class Page, class... Args>
    Page* show(Args... args) {
        auto page = std::make_unique<Page>(0u, &runner, &actor, args...);
        Page* raw = page.get();
        pages.push_back(std::move(page));
        sheet.addPage(raw);
        sheet.showModeless();
        return raw;
    }
    CPrgs runner{true, nullptr};
    CPrgsCfgActor actor;
    CCfgPropertySheet sheet{nullptr};
    // Declared last, so it is destroyed before the sheet, the actor and the runner that its pages
    // refer to.
    std::vector<std::unique_ptr<CCfgPropertyPage>> pages;
};

TEST_F(TreskBridgePages, ProtectedModeRelabelsTheTarvexSwitches) {
    // 1IU+2OU protection: operating mode 1.
    auto* equipment = dynamic_cast<CCfgList*>(app->GetNodePtr()->SeekCfgObject(0, 1042, 72, static_cast<unsigned>(-1)));
    ASSERT_NE(equipment, nullptr);
    equipment->SetFenkAttr(2);
    auto* p = show<CNeTRESKbbpage>(215);
    if (p->SingleBusSwitch()) GTEST_SKIP() << "the TRESK software has no embedded channel switches";
    // In operating mode 1 two boxes are enough, one for channels 1 and 2 together and one for
    // channel 3, so the third box is hidden and bound to nothing.
    EXPECT_FALSE(p->control<QCheckBox>(CNeTRESKbbpage::kTv3)->isVisible());
    // A single ampersand marks the shortcut key and is not shown, so the box reads Tv1-2.
    EXPECT_EQ(p->control<QCheckBox>(CNeTRESKbbpage::kTv1)->text().toStdString(), "Tv&1-2");
    EXPECT_EQ(p->control<QCheckBox>(CNeTRESKbbpage::kTv2)->text().toStdString(), "Tv&3");
    ASSERT_NE(p->BoundItem(CNeTRESKbbpage::kTv1), nullptr);
    // The boxes are bound to other items along with the new texts, so a text that is right over a
    // wrong item would be caught here.
    EXPECT_EQ(p->BoundItem(CNeTRESKbbpage::kTv1)->GetGUID(), 1449u);
    EXPECT_EQ(p->BoundItem(CNeTRESKbbpage::kTv2)->GetGUID(), 1447u);
    EXPECT_EQ(p->BoundItem(CNeTRESKbbpage::kTv3), nullptr);
    const std::string summary = p->GetSummaryText();
    EXPECT_NE(summary.find("    TV1-2\t\t\t: "), std::string::npos) << summary;
    EXPECT_NE(summary.find("    TV3\t\t\t: "), std::string::npos) << summary;
    // The combined line must replace the separate TV2 line, not stand beside it.
    EXPECT_EQ(summary.find("    TV2"), std::string::npos) << summary;
}

TEST_F(TreskBridgePages, OlderSoftwareAndTheReducedPage) {
    // The page built with 319 has no channel boxes at all, so hasControl is asked; a hidden box
    // would still exist.
    auto* p = show<CNeTRESKbbpage>(319);
    EXPECT_FALSE(p->hasControl(CNeTRESKbbpage::kTv1));
    EXPECT_FALSE(p->hasControl(CNeTRESKbbpage::kTv2));
    auto* reduced = show<CNeTRESKbbpageA>(328);
    auto* box = reduced->control<QCheckBox>(CNeTRESKbbpageA::kSwitch);
    ASSERT_NE(reduced->BoundItem(CNeTRESKbbpageA::kSwitch), nullptr);
    EXPECT_EQ(reduced->BoundItem(CNeTRESKbbpageA::kSwitch)->GetGUID(), 1429u);
    box->setChecked(true);
    // The reduced page has one switch, so the summary is compared as a whole, with its closing
    // blank line. It follows the box at once, without an OK.
    EXPECT_EQ(reduced->GetSummaryText(), "Fenk Branching Bridge:\r\n    S1\t\t\t: On\r\n\r\n");
    box->setChecked(false);
    EXPECT_EQ(reduced->GetSummaryText(), "Fenk Branching Bridge:\r\n    S1\t\t\t: Off\r\n\r\n");
}

}  // namespace
