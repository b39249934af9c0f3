// The network elements: slot names, node sub-blocks and items, protection queries, the unit
// version check and rebuilding the equipment structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CfgItems/CfgString.h"
#include "NodeModel/Notifier.h"
#include "NodeModel/QelFile.h"
#include "NodeModel/QelItems.h"
#include "families/NeSb.h"
#include "qel/families/FamilyWorld.h"
#include "qel/units/UnitsWorld.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "families/ModelExtras.h"
#include "families/FamilyExtras.h"
#include "units/UnitCommon.h"

namespace {

using familytest::World;
using unitstest::Guids;
using unitstest::SbNumbers;

// Each row goes through three translations: key to name, key to slot byte, and the byte back to
// the name. One table thus holds both directions together, and a new slot needs a row that agrees
// in all three.
TEST(NetworkElement, SlotNames) {
    struct Case {
        bool tresk;
        const char* key;
        const char* name;  // "-" leaves the name as it was
        BYTE slot;
    };
    // Two-digit keys keep their digits as the two halves of the byte, so "27" is 0x27, and a
    // single "1" becomes 0x10. The three-digit keys "131" and "231" have bytes of their own, 0x31
    // and 0x41. A key without a slot gives byte 0 and no name.
    const Case cases[] = {
        {false, "1", "IUA", 0x10},   {false, "131", "OU3A", 0x31},  {false, "231", "OU3B", 0x41},
        {false, "27", "OU2B", 0x27}, {false, "15", "SLOT5A", 0x15}, {false, "3", "-", 0},
        {true, "1", "IU", 0x10},     {true, "17", "OU2", 0x17},     {true, "26", "-", 0},
    };
    for (const Case& c : cases) {
        std::string name = "-";
        // Starts at a value that no row expects, so the 0 of an unknown key must have been written
        // by the translation. The name behaves the other way round and has to stay "-".
        BYTE slot = 0xEE;
        std::string back = "-";
        if (c.tresk) {
            CQelTRESKNe::StaTransSlotToSlotname(name, c.key);
            CQelTRESKNe::StaTransSlotToSlotByte(slot, c.key);
            CQelTRESKNe::StaTransSlotByteToSlotname(back, c.slot);
        } else {
            CQelPeltaNe::StaTransSlotToSlotname(name, c.key);
            CQelPeltaNe::StaTransSlotToSlotByte(slot, c.key);
            CQelPeltaNe::StaTransSlotByteToSlotname(back, c.slot);
        }
        EXPECT_EQ(name, c.name) << c.key;
        EXPECT_EQ(slot, c.slot) << c.key;
        EXPECT_EQ(back, c.name) << c.key;
    }
    // The rows without a name pass byte 0 on the way back. Here a byte other than 0 is tried that
    // has no name on this node type either, and the caller's text must again survive.
    std::string name = "x";
    CQelTRESKNe::StaTransSlotByteToSlotname(name, 0x26);
    EXPECT_EQ(name, "x");
}

// Connects the same equipment under two versions of the indoor unit, with a fresh world for each
// so that no tree is carried over. Sub-blocks 9 to 13 and item 1500 come and go together with the
// version.
TEST(NetworkElement, NodeSubBlocksAndItemsFollowTheVersion) {
    struct Case {
        const char* version;
        std::vector<unsigned> sbs;
        bool ip;
    };
    const Case cases[] = {
        {"OVU190001 A0", {72, 100, 101, 102, 103, 104}, false},
        {"OVU190002 C0", {9, 10, 11, 12, 13, 72, 100, 101, 102, 103, 104}, true},
    };
    for (const Case& c : cases) {
        World w("pelta_single");
        familytest::PeltaLayout(w.link.node(), false, c.version);
        CQelProgressInfo sink(prgs_info_refresh);
        ASSERT_EQ(w.Connect(sink, false), 0) << c.version;
        EXPECT_EQ(SbNumbers(*w.ne()), c.sbs) << c.version;
        EXPECT_EQ(w.ne()->FindCfgItem(1500) != nullptr, c.ip) << c.version;
        EXPECT_EQ(w.ne()->FindCfgItem(1527) != nullptr, false) << "traps need their maker";
        // Loopback IF has the type and name items only.
        if (CQelSb* loop = w.ne()->CQelFe::FindSb(9)) {
            // Reached by the second version only, because sub-block 9 is not in the first one's
            // list.
            EXPECT_EQ(Guids(*loop), (std::vector<unsigned>{1002, 1003}));
        }
        std::string type;
        w.ne()->GetNodeType(type);
        EXPECT_EQ(type, "Vantor 19");
    }
}

TEST(NetworkElement, OperationModeItems) {
    {
        World w("pelta_single");
        familytest::PeltaLayout(w.link.node(), false, "OVU190003 C2");
        CQelProgressInfo sink(prgs_info_refresh);
        ASSERT_EQ(w.Connect(sink, false), 0);
        // The qualified call takes the FindSb of CQelFe itself, whatever the node class declares
        // under the same name.
        CQelSb* mode = w.ne()->CQelFe::FindSb(72);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(Guids(*mode),
                  (std::vector<unsigned>{1002, 1003, 1042, 1043, 1044, 1440, 1442, 1444, 1218, 1219, 1220}));
        // Items 1042 and 1440 sit in the same sub-block but have separate definitions, so a change
        // to one definition does not reach the other.
        EXPECT_EQ(mode->FindCfgItem(1042)->GetDefinitionId(), 20305u);
        EXPECT_EQ(mode->FindCfgItem(1440)->GetDefinitionId(), 20306u);
    }
    {
        World w("tresk_single");
        familytest::TreskLayout(w.link.node(), "TRK110001 A0");
        CQelProgressInfo sink(prgs_info_refresh);
        ASSERT_EQ(w.Connect(sink, false), 0);
        CQelSb* mode = w.ne()->CQelFe::FindSb(72);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(Guids(*mode), (std::vector<unsigned>{1002, 1003, 1042, 1043, 1044, 1219, 1220}));
        // On this node the three mode items exist in the model without a command to read or write
        // them. Code that sends a template has to expect an empty one here.
        for (unsigned guid : {1042u, 1043u, 1044u}) {
            EXPECT_TRUE(mode->FindCfgItem(guid)->GetReadTemplate().empty()) << guid;
            EXPECT_TRUE(mode->FindCfgItem(guid)->GetWriteTemplate().empty()) << guid;
        }
        // The query still answers although the mode items have no read template. Starting from 0
        // makes sure that the 1 was written by the query.
        int code = 0;
        EXPECT_EQ(w.ne()->QueryProtectionEQ(code), 0);
        EXPECT_EQ(code, 1);
        // The first sub-block is TRUA, then the operation mode.
        EXPECT_EQ(SbNumbers(*w.ne()), (std::vector<unsigned>{45, 72, 100, 101, 102, 103, 104}));
    }
}

// A second node's world, ended first, leaves the first one's units still built by their families.
TEST(NetworkElement, ASecondWorldEndedLeavesTheFirstItsUnits) {
    World w("pelta_single");
    { World second("pelta_single", &w); }
    // Connecting is left until the second world has been destroyed, so the units are made with
    // whatever makers its end left in place. Had it taken the first world's makers along, unit 1
    // would not come out as a CQelPeltaFe.
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    EXPECT_NE(dynamic_cast<CQelPeltaFe*>(w.ne()->FindFe("1")), nullptr);
}

TEST(NetworkElement, ProtectedHopFollowsTheProtectionEquipment) {
    World w("pelta_protected");
    familytest::PeltaLayout(w.link.node(), true);
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    CQelNe& ne = *w.ne();
    struct Case {
        int code;
        bool hop;
    };
    // All codes are applied to one tree in turn, so the hop is removed and made again: 9 and 1
    // take sub-blocks 1 and 73 away, and each 3 after them has to bring both back.
    for (const Case c : {Case{2, true}, Case{9, false}, Case{3, true}, Case{1, false}, Case{3, true}}) {
        ASSERT_EQ(ne.AdjustToNewProtectionEQ(c.code), 0);
        CQelSb* hop = ne.CQelFe::FindSb(1);
        EXPECT_EQ(hop != nullptr, c.hop) << c.code;
        EXPECT_EQ(ne.CQelFe::FindSb(73) != nullptr, c.hop) << c.code;
        if (hop) {
            // A hop that was made again needs its G.826 items too, and it has to stand first among
            // the node's sub-blocks, not be appended behind the others.
            EXPECT_TRUE(qelunits::HasG826Items(*hop)) << c.code;
            EXPECT_EQ(SbNumbers(ne).front(), 1u);
        }
    }
    // The TRESK protected hop carries the set only for its one protected mode.
    CQelTRESKNeSb tresk(&ne, 15206);
    // The items have to be created before the protection is applied, because the G.826 set is then
    // added to or kept from the existing sub-block.
    ASSERT_EQ(tresk.CreateCfgItems(), 0);
    // Code 3 gives the Pelta hop its set but not this one. Asking 3 before 2 shows that the set is
    // absent after creation and arrives with code 2.
    tresk.AdjustToNewProtectionEQ(3);
    EXPECT_FALSE(qelunits::HasG826Items(tresk));
    tresk.AdjustToNewProtectionEQ(2);
    EXPECT_TRUE(qelunits::HasG826Items(tresk));
}

TEST(NetworkElement, ActiveOutdoorUnitAndProtectedPairs) {
    World w("pelta_protected");
    familytest::PeltaLayout(w.link.node(), true);
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    CQelPeltaNe& ne = *w.pelta();
    struct Case {
        int code;
        int primary;
        BYTE slot;
        long result;
    };
    // Codes 2 and 3 take the slot from the primary unit: code 3 with primary 1 gives 0x16, with
    // primary 2 it gives 0x26. Code 1 has no single active unit and gives 0xFF. The primary is
    // checked even then: 9 is accepted, 7 is refused, and the slot is still set to 0xFF.
    const Case cases[] = {{1, 2, 0xFF, 0}, {2, 2, 0x17, 0}, {3, 2, 0x26, 0},
                          {3, 1, 0x16, 0}, {1, 9, 0xFF, 0}, {1, 7, 0xFF, QEL_E_FAIL}};
    for (const Case& c : cases) {
        familytest::SetOperation(ne, 1042, c.code);
        familytest::SetOperation(ne, 1044, c.primary);
        // Reset for every row, because the slot is compared on the refused row as well and must
        // not be left over from the row before.
        BYTE slot = 0;
        EXPECT_EQ(ne.QueryActiveOUSlotByte(slot), c.result) << c.code << "/" << c.primary;
        EXPECT_EQ(slot, c.slot) << c.code << "/" << c.primary;
    }
    // Starts as true so that the false answers below have to be written by the call. Each of the
    // two units is asked in the mode that protects the other pair.
    bool isProtected = true;
    familytest::SetOperation(ne, 1042, 3);
    ne.IsProtectedRadio(4, isProtected);  // OU2A in mode 2
    EXPECT_FALSE(isProtected);
    familytest::SetOperation(ne, 1042, 2);
    ne.IsProtectedRadio(6, isProtected);  // OU1B in mode 1
    EXPECT_FALSE(isProtected);
    int second = -1;
    unsigned a = 0, b = 0;
    // Item 1042 is still 2, and IsProtectedRadio has just answered false for unit 6. The pair
    // query nevertheless reports it as protected, with 6 and 7 as its pair, so the two calls
    // cannot stand in for each other.
    EXPECT_EQ(ne.QueryProtectedRadioPairInfo(6, isProtected, second, a, b), 0);
    EXPECT_TRUE(isProtected);
    EXPECT_EQ(a, 6u);
    EXPECT_EQ(b, 7u);
    unsigned mode = 9;
    // Code 9 is no failure for the operating mode: the call succeeds and gives mode 0, the same
    // number an unprotected node has.
    familytest::SetOperation(ne, 1042, 9);
    EXPECT_EQ(ne.QueryOperatingMode(mode), 0);
    EXPECT_EQ(mode, 0u);
    // The mode number is one below the item's code, so 3 becomes 2. The TRESK node has just one
    // protected mode and maps the same code to 0.
    EXPECT_EQ(CQelPeltaNe::CfgObjectOperatingMode2QelVar(3), 2u);
    EXPECT_EQ(CQelTRESKNe::CfgObjectOperatingMode2QelVar(3), 0u);
}

TEST(NetworkElement, TreskActiveOutdoorUnit) {
    World w("tresk_single");
    familytest::TreskLayout(w.link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    CQelTRESKNe& ne = *w.tresk();
    // With primary unit 2 the protected code 2 names slot 0x17, while code 1 gives 0xFF and still
    // succeeds, as on the Pelta node.
    for (const auto& [code, slot] : {std::pair<int, BYTE>{2, 0x17}, {1, 0xFF}}) {
        familytest::SetOperation(ne, 1042, code);
        familytest::SetOperation(ne, 1044, 2);
        BYTE s = 0;
        EXPECT_EQ(ne.QueryActiveOUSlotByte(s), 0);
        EXPECT_EQ(s, slot) << code;
    }
    int count = -1;
    // A null list asks for the count alone. Port 0 has no channels on this node, which is a count
    // of 0 and not an error; the -1 before the call shows that the count was written.
    EXPECT_EQ(ne.QueryCcoPortCapacity(0, count, nullptr), 0);
    EXPECT_EQ(count, 0);
    // Lists 5 and 14: the EOC switches are named by the protection equipment.
    ne.AdjustToNewProtectionEQ(2);
    EXPECT_EQ(ne.FindCfgItem(1448)->GetName(), "Fenk switch - Not used");
}

TEST(NetworkElement, UnitVersionsAreCheckedAndReported) {
    // The same two wrong units are connected twice, once with the question accepted (1) and once
    // with it declined (0).
    for (long answer : {1L, 0L}) {
        World w("pelta_single");
        familytest::PeltaLayout(w.link.node(), false);
        // The units are copied out, changed and handed back. Entries 2 and 3 are the two radios,
        // as the rows OU1A and OU2A of the report below show.
        auto units = w.link.node().units();
        units[2].version = "ZVR999999 A0";
        units[3].version = "ZVR999999 B0";
        w.link.node().setUnits(units);
        familytest::AnsweringSink sink(answer);
        const long r = w.Connect(sink, false);
        // Two units are wrong but one question is asked: the report carries a row for each, so the
        // user does not have to answer unit by unit.
        ASSERT_EQ(sink.codes.size(), 1u);
        EXPECT_EQ(sink.codes[0], QEL_W_UNIT_VERSIONS_INCOMPATIBLE);
        // The question carries the report the window lists, whatever the answer.
        const std::string carried = sink.GetWarningReport().value_or("");
        EXPECT_EQ(carried.rfind("OU1A:ZentriVantor\tZVR999999 A0\tZVR300103 G2\n", 0), 0u) << carried;
        EXPECT_NE(carried.find("OU2A:ZentriVantor\tZVR999999 B0\t"), std::string::npos) << carried;
        // Declining ends the connection with the warning as its result and leaves no node in the
        // model, so nothing below may touch the node in this case.
        if (answer == 0) {
            EXPECT_EQ(r, QEL_W_UNIT_VERSIONS_INCOMPATIBLE);
            EXPECT_EQ(w.ne(), nullptr);
            continue;
        }
        ASSERT_EQ(r, 0);
        std::string report;
        // After the question was accepted the check can be repeated on the model and finds the
        // same. Accepting does not mark the versions as known. Two line ends mean two rows, one
        // for each wrong unit.
        EXPECT_EQ(w.pelta()->CompatiblityCheckOfUnitVersions(report), QEL_W_UNIT_VERSIONS_INCOMPATIBLE);
        EXPECT_EQ(report.rfind("OU1A:ZentriVantor\tZVR999999 A0\t", 0), 0u) << report;
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2);
        EXPECT_NE(report.find("OU2A:ZentriVantor\tZVR999999 B0\t"), std::string::npos);
        // Without a sink there is nobody to ask, so the caller gets the warning as the result and
        // has to decide alone.
        EXPECT_EQ(w.pelta()->CheckUnitVersions(nullptr), QEL_W_UNIT_VERSIONS_INCOMPATIBLE);
    }
}

// A unit that answers its version reads with nothing gave no version: the question names it as not
// read, with the reason, and never as a software of an empty version the program does not know.
TEST(NetworkElement, AUnitVersionTheNodeDidNotGiveIsNamedNotRead) {
    struct Case {
        const char* name;
        bool tresk;
        const char* version;  // the unit's answer: code, blank, version
        const char* row;      // the question's row of that unit
    };
    // An answer counts only with both halves. "ZVR300102" lacks the version after the blank and "
    // B0" lacks the code before it, so both get the same row as an answer with nothing in it. The
    // third column stays empty because there is nothing to compare.
    const Case cases[] = {
        {"radio, nothing", false, "", "OU1A:ZentriVantor\tNot read: the node gave no software version\t\n"},
        {"radio, code only", false, "ZVR300102", "OU1A:ZentriVantor\tNot read: the node gave no software version\t\n"},
        {"radio, version only", false, " B0", "OU1A:ZentriVantor\tNot read: the node gave no software version\t\n"},
        {"indoor unit, nothing", true, "", "IU:TRESK\tNot read: the node gave no software version\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.tresk ? "tresk_single" : "pelta_single");
        if (c.tresk) {
            // The TRESK layout takes the indoor unit's answer directly. For the Pelta node the
            // first radio's entry is replaced, so the row names OU1A there and IU here.
            familytest::TreskLayout(w.link.node(), c.version);
        } else {
            familytest::PeltaLayout(w.link.node(), false);
            auto units = w.link.node().units();
            units[2].version = c.version;
            w.link.node().setUnits(units);
        }
        // Declined first, then accepted, on the same world. The second round shows that a declined
        // connection can be repeated, and it leaves the node that the checks after the loop need.
        for (long answer : {0L, 1L}) {
            familytest::AnsweringSink sink(answer);
            const long r = w.Connect(sink, false);
            ASSERT_EQ(sink.codes.size(), 1u);
            EXPECT_EQ(sink.codes[0], QEL_W_UNIT_VERSIONS_INCOMPATIBLE);
            // Only that unit, and only as not read.
            EXPECT_EQ(sink.GetWarningReport().value_or(""), c.row);
            EXPECT_EQ(r, answer == 1 ? 0 : QEL_W_UNIT_VERSIONS_INCOMPATIBLE);
        }
        ASSERT_NE(w.ne(), nullptr);
        std::string report;
        // The connected model keeps the unit as not read and gives the same row when it is asked
        // again, not a row with an empty version.
        EXPECT_EQ(w.ne()->CompatiblityCheckOfUnitVersions(report), QEL_W_UNIT_VERSIONS_INCOMPATIBLE);
        EXPECT_EQ(report, c.row);
    }
}

TEST(NetworkElement, RebuildOfTheEquipmentStructure) {
    World w("pelta_single");
    familytest::PeltaLayout(w.link.node(), false);
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    std::uint32_t found = 7;
    // The connection has already filled the list of commands. Clearing it lets the empty list
    // below prove that a rebuild with 0 as its last argument sends nothing; it also resets the
    // found number from 7 to 0.
    w.link.node().clearReceived();
    EXPECT_EQ(w.ne()->BuildNewEQStructure(&w.link.core(), found, 0), 0);
    EXPECT_EQ(found, 0u);
    EXPECT_TRUE(w.link.node().received().empty());

    EXPECT_EQ(w.ne()->BuildNewEQStructure(&w.link.core(), found, 3), 0);
    EXPECT_EQ(found, 3u);

    // Versions that can't be read twice, 5 s apart, keep the old structure.
    const auto before = w.ne()->GetPresentRecords().size();
    auto units = w.link.node().units();
    units.push_back({"14", 8, 6, "16x2M", "X 1", true, true});
    w.link.node().setUnits(units);
    // Two refusals are needed to meet both tries. With a single one the second try would get its
    // version and the rebuild would go through with the new unit.
    w.link.node().injectFault("k:4,20,4", sim::Fault::RefuseIllegal, 2);
    EXPECT_LT(w.ne()->BuildNewEQStructure(&w.link.core(), found, 1), 0);
    // The structure is either replaced as a whole or left alone: the number of records stays as it
    // was, and the new slot 14 has no unit in the tree.
    EXPECT_EQ(w.ne()->GetPresentRecords().size(), before);
    EXPECT_EQ(w.ne()->FindFe("14"), nullptr);
}

TEST(NetworkElement, TreskRebuildNeedsARequestedRadio) {
    World w("tresk_single");
    familytest::TreskLayout(w.link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    // Kept as a pointer, so that the comparison after the refused rebuild tells the old unit from
    // an equal one newly built in the same slot.
    CQelFe* radio = w.ne()->FindFe("16");
    std::uint32_t found = 0;
    EXPECT_EQ(w.ne()->BuildNewEQStructure(&w.link.core(), found, 4), QEL_E_EQ_STRUCTURE_REBUILD);
    EXPECT_EQ(w.ne()->FindFe("16"), radio);
}

// A rebuild that fails half-way puts the old tree back with its values and tells the
// listeners, and the caller learns of the failure.
TEST(NetworkElement, FailedRebuildKeepsTheOldTreeAndSaysSo) {
    // Declared before the world and so destroyed after it. An ASSERT that returns early skips the
    // unregistering at the end, and the root must not outlive a listener it still knows.
    struct Listener : CQelNotificationIF {
        void QelNotifyNodeModelChanged() override { ++calls; }
        int calls = 0;
    } listener;
    World w("pelta_single");
    familytest::PeltaLayout(w.link.node(), false);
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    // Registered after the connection, so the one call counted below can only come from the
    // rebuild.
    w.root->RegisterNIF(&listener);
    CQelFe* radio = w.ne()->FindFe("16");
    auto* name = dynamic_cast<CCfgString*>(radio->GetNameCfgObject());
    ASSERT_NE(name, nullptr);
    *name = "kept";
    // The unit of the new slot can be made for its version read but not for the tree.
    int calls = 0;
    // The first call makes a plain unit, enough for the version read, and each later call gives
    // null, which makes the building of the tree fail. That places the failure after the reads,
    // when the old tree is already at risk.
    QelRegisterUnitMaker(10, [&calls]() -> CQelFe* { return ++calls == 1 ? new CQelFe : nullptr; });
    auto units = w.link.node().units();
    // The 10 in the third place is the type the maker above was registered for, which is what
    // leads the rebuild to that maker.
    units.push_back({"11", 8, 10, "TORM", "X 1", true, true});
    w.link.node().setUnits(units);
    std::uint32_t found = 0;
    const long r = w.ne()->BuildNewEQStructure(&w.link.core(), found, 1);
    // The maker is registered outside the world and refers to the local counter, so it has to be
    // taken out before this function ends.
    QelRegisterUnitMaker(10, nullptr);
    EXPECT_LT(r, 0);
    EXPECT_EQ(listener.calls, 1);
    // The same pointer and the changed name show that the old units themselves are back. A tree
    // built again from the node would have new objects without the value set here.
    EXPECT_EQ(w.ne()->FindFe("16"), radio);
    std::string v;
    radio->GetNameCfgObject()->GetValueAsString(v);
    EXPECT_EQ(v, "kept");
    EXPECT_EQ(w.ne()->FindFe("11"), nullptr);
    EXPECT_EQ(w.ne()->GetPresentRecords().size(), 4u);
    w.root->UnRegisterNIF(&listener);
}

// Sets a list item of a unit's sub-block in the model.
void SetBusItem(CQelFe& unit, unsigned sb, unsigned guid, int attribute) {
    CQelSb* block = unit.FindSb(sb);
    // A sub-block that is not there and an item that is not a list both end up as null, so a
    // single check covers them and the message names the place.
    auto* item = block ? dynamic_cast<CCfgList*>(block->FindCfgItem(guid)) : nullptr;
    ASSERT_NE(item, nullptr) << sb << "/" << guid;
    // A failed ASSERT returns from this helper only. The calling test is marked as failed but goes
    // on with its next line.
    ASSERT_TRUE(item->SetFenkAttr(attribute)) << sb << "/" << guid;
}

// Counting a port and filling it give the same size, and a list that is too short is refused
// instead of overrun.
TEST(NetworkElement, PortCapacityCountsAsItFills) {
    World w("pelta_single");
    w.link.node().setUnits({{"1", 1, 1, "ORVU 19", "OVU190003 C2", true, true},
                            {"12", 2, 5, "4x2M", "P2M100001 A0", true, true},
                            {"16", 3, 3, "ZentriVantor", "ZVR300102 B0", true, true},
                            {"17", 4, 3, "ZentriVantor", "ZVR300102 B0", true, true}});
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    CQelPeltaNe& ne = *w.pelta();
    CQelFe& master = *ne.FindFe("1");
    // Unprotected operation comes first because the buses count for a port only if the mode lets
    // them carry something.
    familytest::SetOperation(ne, 1042, 1);
    // Item 1230 sets the size of a bus and doubles with each step: 1 is 2 channels, 2 is 4 and 3
    // is 8. Item 1232 names the port the bus feeds, so both buses are put on port 1 here.
    SetBusItem(master, 1, 1230, 2);  // 4 channels
    SetBusItem(master, 1, 1232, 1);
    SetBusItem(master, 2, 1230, 3);  // 8 channels
    SetBusItem(master, 2, 1232, 1);

    struct Case {
        int port;
        int protection;
        int capacity;
        long result;
        int count;
    };
    // Port 1 has 4 + 8 = 12 channels. With room for 11 the four of bus 1 fit, the eight of bus 2
    // do not, and the call fails. Port 0 has the four channels of the 4x2M unit. Port 2 is fed by
    // nothing and answers 0 without an error.
    const Case cases[] = {
        {1, 1, 12, 0, 12}, {1, 1, 11, QEL_E_FAIL, 4}, {1, 2, 4, 0, 4},  // bus 2 carries nothing in mode 1
        {0, 1, 4, 0, 4},   {0, 1, 3, QEL_E_FAIL, 0},  {2, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        familytest::SetOperation(ne, 1042, c.protection);
        int counted = -1;
        ASSERT_EQ(ne.QueryCcoPortCapacity(c.port, counted, nullptr), 0) << c.port;
        // One entry more than the call is told about, filled with a mark. It catches a write past
        // the capacity, and it keeps the list from being empty when the capacity is 0.
        std::vector<QelCcoCapacity> list(static_cast<std::size_t>(c.capacity) + 1,
                                         QelCcoCapacity{0xEE, 0xEE});
        int filled = -1;
        EXPECT_EQ(ne.QueryCcoPortCapacity(c.port, filled, list.data(), c.capacity), c.result) << c.port;
        EXPECT_EQ(list.back().slot, 0xEE) << "written beyond the capacity, port " << c.port;
        // A refused call may have filled part of the list, so its count is not compared with the
        // counted one.
        if (c.result < 0) continue;
        EXPECT_EQ(counted, c.count) << c.port << "/" << c.protection;
        EXPECT_EQ(filled, c.count) << c.port << "/" << c.protection;
    }
    familytest::SetOperation(ne, 1042, 1);
    std::vector<QelCcoCapacity> list(12);
    int count = 0;
    ASSERT_EQ(ne.QueryCcoPortCapacity(1, count, list.data(), 12), 0);
    EXPECT_EQ(list[0].slot, 0x10);
    EXPECT_EQ(list[0].channel, 16);
    EXPECT_EQ(list[4].channel, 16);  // bus 2 counts from the port's base again
    // Bus 2 takes entries 4 to 11, eight channels from 16 on, so the last one is 16 + 7 = 23. A
    // channel number alone is therefore not unique within the port.
    EXPECT_EQ(list[11].channel, 23);
    ASSERT_EQ(ne.QueryCcoPortCapacity(0, count, list.data(), 12), 0);
    // Port 0 names the slot of the plug-in unit, 0x12 for key 12, and counts its channels from 1,
    // so the fourth entry is channel 4.
    EXPECT_EQ(list[0].slot, 0x12);
    EXPECT_EQ(list[3].channel, 4);
    unsigned long type = 0;
    EXPECT_EQ(ne.QueryCcoPortTypeData(1, type), 0);
    EXPECT_EQ(type, 0x10u);
    EXPECT_EQ(ne.QueryCcoPortTypeData(0, type), 0);
    EXPECT_EQ(type, 0x2u);
}

// Sensing the protection leaves the caller's sink as it was, answers for its own reads, and
// goes on after a recorded failure unless the sink stops at the first one.
TEST(NetworkElement, ReSenseKeepsTheSinkAndAnswersForItsOwnReads) {
    World w("pelta_protected");
    familytest::PeltaLayout(w.link.node(), true);
    CQelProgressInfo connectSink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(connectSink, false), 0);
    CQelPeltaNe& ne = *w.pelta();
    // Changed after the connection, so the code 2 expected below must come from a new read and not
    // from the values the model already has.
    w.link.node().setValue("k:6,5,72,200,2,0", "2");
    w.link.node().setValue("k:6,5,72,200,2,99", "2");
    {
        CQelProgressActor actor;
        // A failure from before the call is put on the list. Both calls still have to return 0, so
        // the result must not be taken from the number of failures in the actor.
        actor.AddToFailureList("earlier", "k:1", QEL_E_FAIL, 0, CFG_NO_PARAM, CFG_NO_PARAM);
        CQelProgressInfo sink(prgs_info_refresh);
        sink.SetOption(0x6);
        sink.AttachActor(&actor);
        int code = 0;
        // The temporary buffer lives until the end of the whole expression, which is long enough
        // for the call that uses it.
        EXPECT_EQ(ne.RefreshNEProtection(&w.link.core(), std::vector<BYTE>(4096).data(), code, &sink), 0);
        EXPECT_EQ(code, 2);
        EXPECT_EQ(ne.ReSenseProtectionEQ(code, true, &w.link.core(), &sink, true, -1), 0);
        EXPECT_EQ(code, 2);
        // Both bits of 0x6 have to be there afterwards, so any option changed for the reads must
        // be put back.
        EXPECT_TRUE(sink.CheckOption(0x4));
        EXPECT_TRUE(sink.CheckOption(0x2));
        sink.AttachActor(nullptr);
    }
    struct Case {
        int option;
        bool goesOn;
    };
    // Bit 1 of the options makes the sink stop at the first failure. The same single refusal is
    // recorded once in both rows, but only without the bit does the call go on and succeed.
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        CQelProgressActor actor;
        CQelProgressInfo sink(prgs_info_refresh);
        sink.SetOption(static_cast<std::uint16_t>(c.option));
        sink.AttachActor(&actor);
        w.link.node().injectFault("k:6,5,72,200,2", sim::Fault::RefuseIllegal, 1);
        w.link.node().clearReceived();
        int code = 0;
        const long r = ne.ReSenseProtectionEQ(code, true, &w.link.core(), &sink, true, -1);
        EXPECT_EQ(r >= 0, c.goesOn) << c.option;
        EXPECT_EQ(actor.GetCountOfFailedItems(), 1) << c.option;
        const auto sent = w.link.node().received();
        // This read follows the refused one, so finding it among the commands tells whether the
        // reads went on after the failure.
        const bool primaryRead = std::find(sent.begin(), sent.end(), "k:6,5,72,200,4,0") != sent.end();
        EXPECT_EQ(primaryRead, c.goesOn) << c.option;
        EXPECT_EQ(sink.CheckOption(1), c.option == 1);
        sink.AttachActor(nullptr);
    }
}

// The OSPF interface key of a node sub-block: never in a node file, a log or a failure text.
TEST(NetworkElement, OspfKeyStaysSecret) {
    // Declared before the world, because the link core holds a pointer to it while the write below
    // runs.
    struct Log : ovra::LogSink {
        void logged(const std::string& text) override { all += text; }
        std::string all;
    } log;
    World w("pelta_single");
    familytest::PeltaLayout(w.link.node(), false);
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    CQelSb* ethernet = w.ne()->CQelFe::FindSb(10);
    ASSERT_NE(ethernet, nullptr);
    auto* key = dynamic_cast<CCfgAuthenticationData*>(ethernet->FindCfgItem(1584));
    ASSERT_NE(key, nullptr);
    *key = "Kx9secret";
    EXPECT_TRUE(QelIsSecretItem(key));  // what reports ask before they show a value

    CQelMemFile file;
    ASSERT_EQ(w.ne()->SaveIntoFile(file), 0);
    const std::string bytes(file.Bytes().begin(), file.Bytes().end());
    // The bytes of the whole file are searched, so the key is found wherever it might have been
    // stored as plain text.
    EXPECT_EQ(bytes.find("Kx9secret"), std::string::npos);

    // The log is attached for this one write and detached before the checks, so its text holds the
    // exchange that carries the key.
    w.link.core().setLogSink(&log);
    // The write has to fail, since a refused command is what ends up in the failure list, the
    // third place where the key could show.
    w.link.node().injectFault("m:6,2,200,6,2,10,3,2,1", sim::Fault::RefuseFunctional, 1);
    std::vector<char> buffer(4096);
    const long r = key->WriteIntoNode(&w.link.core(), buffer.data(), 4096, 0, 10, CFG_NO_PARAM);
    w.link.core().setLogSink(nullptr);
    EXPECT_LT(r, 0);
    // The command must be in the log up to the comma before the value. Without this check the
    // search for the key would also pass on a log that recorded nothing.
    EXPECT_NE(log.all.find("m:6,2,200,6,2,10,3,2,1,"), std::string::npos) << log.all;
    EXPECT_EQ(log.all.find("Kx9secret"), std::string::npos) << log.all;
    CQelProgressActor actor;
    // The failure is built from the item and the result, so the command text is made anew here and
    // has to hide the value on its own, apart from the log.
    actor.AddToFailureListAsSendError(key, r, 0, 10, CFG_NO_PARAM);
    std::string command;
    actor.GetFailureList().front()->GetCommand(command);
    EXPECT_NE(command.find("m:6,2,200,6,2,10,3,2,1,"), std::string::npos) << command;
    EXPECT_EQ(command.find("Kx9secret"), std::string::npos) << command;
}

// Gives an indoor unit in slot 1 and radios in slots 16 and 17 with the indexes 1 to 3. Plug-in
// units are appended behind them, so callers number theirs from 4.
std::vector<sim::Unit> PeltaWith(std::vector<sim::Unit> plugIns, const char* version = "OVU190003 C2") {
    std::vector<sim::Unit> units = {{"1", 1, 1, "ORVU 19", version, true, true},
                                    {"16", 2, 3, "ZentriVantor", "ZVR300102 B0", true, true},
                                    {"17", 3, 3, "ZentriVantor", "ZVR300102 B0", true, true}};
    units.insert(units.end(), plugIns.begin(), plugIns.end());
    return units;
}

TEST(NetworkElement, PeltaMainPortAndLines) {
    World w("pelta_single");
    w.link.node().setUnits(PeltaWith({{"12", 4, 5, "4x2M", "P2M100001 A0", true, true}}));
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    CQelPeltaNe& ne = *w.pelta();
    CQelFe& master = *ne.FindFe("1");
    familytest::SetOperation(ne, 1042, 1);
    SetBusItem(master, 1, 1230, 1);  // BFI 3 is master bus 1: 2 channels
    struct Case {
        int typeA, channelA, typeB, channelB;
        long result;
    };
    // Type 0 is the main port, where the 4x2M unit in slot 2 has the numbers 5 to 8; 6 is
    // therefore its channel 2. A line may join two main channels, as 8 and 5 do. The other types
    // are BFI numbers, limited by the channels of the bus behind them.
    const Case cases[] = {
        {0, 6, 3, 1, 0},  // channel 2 of the 4x2M unit in slot 2
        {0, 5, 3, 2, 0},          {0, 8, 0, 5, 0}, {0, 9, 3, 1, QEL_E_FAIL},  // beyond the unit
        {0, 2, 3, 1, QEL_E_FAIL},                                             // slot 1 is empty
        {3, 3, 0, 6, QEL_E_FAIL},                                             // BFI 3 has two channels
        {1, 1, 0, 6, QEL_E_FAIL},  // no plug-in unit: BFI 1 has none
    };
    for (const Case& c : cases)
        EXPECT_EQ(ne.IsCcoLineValid(0, c.typeA, c.channelA, c.typeB, c.channelB), c.result)
            << c.typeA << ":" << c.channelA << " " << c.typeB << ":" << c.channelB;

    std::string name = "-";
    EXPECT_EQ(ne.QueryCcoPortName(0, name, 2), 0);
    std::string unitName;
    // The expected text is asked from the unit itself, so the check is about which object gives
    // the name and not about its wording.
    ne.FindFe("12")->GetVgName(unitName);
    EXPECT_EQ(name, unitName);
    EXPECT_EQ(ne.QueryCcoPortName(0, name, 0), QEL_E_FAIL);  // slot 4: nothing there
    EXPECT_EQ(ne.QueryCcoPortName(0, name, 1), QEL_E_FAIL);  // slot 1 is empty
    EXPECT_EQ(ne.QueryCcoPortName(1, name, 4), QEL_E_FAIL);
    // Bus 2 of the indoor unit is set to feed BFI 2, and port 2 then takes its name from that bus
    // instead of a plug-in unit.
    SetBusItem(master, 2, 1232, 2);
    ASSERT_EQ(ne.QueryCcoPortName(2, name, 0), 0);
    std::string busName;
    master.FindSb(2)->GetVgName(busName);
    EXPECT_EQ(name, busName);
    // The model root hands the question on.
    std::string viaRoot;
    EXPECT_EQ(w.root->QueryCcoPortName(2, viaRoot), 0);
    EXPECT_EQ(viaRoot, busName);

    unsigned fe = 99;
    EXPECT_EQ(ne.QueryCcoFe(fe), 0);
    EXPECT_EQ(fe, 0u);  // a version of list 27 takes cross-connections at the node
}

TEST(NetworkElement, PeltaMixedMainUnitsAndOtherSide) {
    {
        World w("pelta_single");
        w.link.node().setUnits(PeltaWith({{"11", 4, 6, "16x2M", "P2M160001 A0", true, true},
                                          {"12", 5, 5, "4x2M", "P2M100001 A0", true, true}},
                                         "OVU190003 B0"));
        CQelProgressInfo sink(prgs_info_refresh);
        ASSERT_EQ(w.Connect(sink, false), 0);
        CQelPeltaNe& ne = *w.pelta();
        unsigned long type = 0;
        // Two different plug-in units leave the main port without one common type. The type and
        // the list are both refused.
        EXPECT_EQ(ne.QueryCcoPortTypeData(0, type), QEL_E_FAIL);
        // Room for 40 is more than the 16 + 4 channels of the two units, so the refusal below
        // cannot come from a list that is too short.
        std::vector<QelCcoCapacity> list(40);
        int count = 0;
        EXPECT_EQ(ne.QueryCcoPortCapacity(0, count, list.data(), 40), QEL_E_FAIL);
        unsigned fe = 99;
        EXPECT_EQ(ne.QueryCcoFe(fe), 0);
        // Under this version the cross-connections belong to the indoor unit, so its number is
        // given, where the version used in the main port test gives 0 for the node.
        EXPECT_EQ(fe, ne.FindFe("1")->GetFeNumber());
    }
    World w("pelta_protected");
    familytest::PeltaLayout(w.link.node(), true);
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    CQelPeltaNe& ne = *w.pelta();
    // The flag with number 55 can be asked only under code 3. The other two codes refuse it,
    // although the equipment is the same.
    for (const auto& [code, result] : {std::pair<int, long>{3, 0}, {2, QEL_E_FAIL}, {1, QEL_E_FAIL}}) {
        familytest::SetOperation(ne, 1042, code);
        int inUse = 0;
        EXPECT_EQ(ne.QueryCcoTarvexInUseFlag(55, inUse), result) << code;
    }
    CCfgList* item = nullptr;
    unsigned fe = 0, bus = 0;
    // Slot 0x27 leads to the second indoor unit and its bus 2, and the item handed back is the one
    // that sets the size of that bus.
    EXPECT_EQ(ne.QueryRadioCapacityParams(item, fe, bus, 0x27), 0);
    EXPECT_EQ(fe, ne.FindFe("2")->GetFeNumber());
    EXPECT_EQ(bus, 2u);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetGUID(), 1230u);
    // A slot without a radio sets the item back to null, so a caller that misses the error does
    // not go on with the item of the call before.
    EXPECT_EQ(ne.QueryRadioCapacityParams(item, fe, bus, 0x18), QEL_E_FAIL);
    EXPECT_EQ(item, nullptr);
}

TEST(NetworkElement, TreskPortsAndBuses) {
    World w("tresk_single");
    familytest::TreskLayout(w.link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    CQelTRESKNe& ne = *w.tresk();
    CQelFe& indoor = *ne.FindFe("1");
    familytest::SetOperation(ne, 1042, 2);
    // Bus 1 feeds BFI 3, bus 3 feeds BFI 1 and bus 2 feeds nothing. The crossed order shows up
    // below wherever a bus number is taken for a port number.
    SetBusItem(indoor, 1, 1232, 3);
    SetBusItem(indoor, 2, 1232, 0);
    SetBusItem(indoor, 3, 1232, 1);
    SetBusItem(indoor, 3, 1230, 2);  // 4 channels
    SetBusItem(indoor, 1, 1230, 1);  // 2 channels
    struct TypeCase {
        int port;
        unsigned long type;
    };
    // Ports 0 and 2 have no bus behind them and give type 0 with success. The 7 set before each
    // call shows that the 0 was written.
    for (const TypeCase c : {TypeCase{0, 0}, TypeCase{1, 0x40}, TypeCase{2, 0}, TypeCase{3, 0x100}}) {
        unsigned long type = 7;
        EXPECT_EQ(ne.QueryCcoPortTypeData(c.port, type), 0) << c.port;
        EXPECT_EQ(type, c.type) << c.port;
    }
    // The type depends on the mode as well as on the bus: port 3 changes from 0x100 to 0x10 when
    // protection goes off, with its bus setting unchanged.
    familytest::SetOperation(ne, 1042, 1);
    unsigned long type = 0;
    EXPECT_EQ(ne.QueryCcoPortTypeData(3, type), 0);
    EXPECT_EQ(type, 0x10u);

    std::string name = "kept";
    // Port 0 has no name on this node: the call succeeds and leaves the caller's text alone. A
    // caller must therefore not take success as a sign that a name was given.
    EXPECT_EQ(ne.QueryCcoPortName(0, name, 0), 0);
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(ne.QueryCcoPortName(1, name, 0), 0);
    std::string bus3;
    indoor.FindSb(3)->GetVgName(bus3);
    EXPECT_EQ(name, bus3);

    unsigned radio = 0;
    EXPECT_EQ(ne.QueryTarvexRadio(1, radio, 1), 0);
    EXPECT_EQ(radio, ne.FindFe("16")->GetFeNumber());
    EXPECT_EQ(ne.QueryTarvexRadio(2, radio, 0), 0);
    // A bus that exists but leads to no radio is answered with success and -1, as for bus 3 too.
    // Failure is kept for a bus number or a last argument out of range, such as 4 and 2 below.
    EXPECT_EQ(radio, static_cast<unsigned>(-1));  // bus 2 feeds no BFI
    EXPECT_EQ(ne.QueryTarvexRadio(3, radio, 0), 0);
    EXPECT_EQ(radio, static_cast<unsigned>(-1));
    EXPECT_EQ(ne.QueryTarvexRadio(4, radio, 0), QEL_E_FAIL);
    EXPECT_EQ(ne.QueryTarvexRadio(1, radio, 2), QEL_E_FAIL);

    int bfi = 9;
    EXPECT_EQ(ne.QueryCcoTarvexBFIConnection(static_cast<int>(indoor.GetFeNumber()), 3, bfi), 0);
    EXPECT_EQ(bfi, 1);
    // Asked for a radio unit instead of the indoor unit, the call succeeds with 0. The 9 or 1 from
    // before has to be overwritten.
    EXPECT_EQ(ne.QueryCcoTarvexBFIConnection(static_cast<int>(ne.FindFe("16")->GetFeNumber()), 1, bfi), 0);
    EXPECT_EQ(bfi, 0);
    EXPECT_EQ(ne.QueryCcoTarvexBFIConnection(static_cast<int>(indoor.GetFeNumber()), 4, bfi), QEL_E_FAIL);
    int inUse = 0;
    // Number 55, which the Pelta node accepts in one mode, is refused here, while 3 is accepted.
    EXPECT_EQ(ne.QueryCcoTarvexInUseFlag(55, inUse), QEL_E_FAIL);
    EXPECT_EQ(ne.QueryCcoTarvexInUseFlag(3, inUse), 0);

    // m = 1: BFI 2 is bus 3, BFI 3 bus 1; no MAIN endpoint fits.
    EXPECT_EQ(ne.IsCcoLineValid(1, 2, 4, 3, 2), 0);
    EXPECT_EQ(ne.IsCcoLineValid(1, 1, 1, 3, 2), QEL_E_FAIL);
    // The first argument selects the mapping: with 2, bus 3 is BFI 1 and no longer BFI 2, so type
    // 1, just refused, now fits. Channel 4 is the last of that bus, which was set to 4 channels.
    EXPECT_EQ(ne.IsCcoLineValid(2, 1, 4, 3, 1), 0);
    EXPECT_EQ(ne.IsCcoLineValid(2, 0, 1, 3, 1), QEL_E_FAIL);
    unsigned fe = 0;
    EXPECT_EQ(ne.QueryCcoFe(fe), 0);
    EXPECT_EQ(fe, 1u);

    // The pair of the one protected mode, now and in the future items.
    familytest::SetOperation(ne, 1042, 2);
    // The present mode is set to protected and the future one to unprotected. With opposite
    // values, a query that read the wrong item of the two would give the wrong answer.
    familytest::SetOperation(ne, 1440, 1);
    bool isProtected = false, futureProtected = true;
    const unsigned ou2 = ne.FindFe("17")->GetFeNumber();
    ne.IsProtectedRadio(ou2, isProtected);
    ne.IsProtectedRadioFut(ou2, futureProtected);
    EXPECT_TRUE(isProtected);
    EXPECT_FALSE(futureProtected);
}

TEST(NetworkElement, DefaultBusConnectionsOfTwoIndoorUnits) {
    World w("pelta_protected");
    familytest::PeltaLayout(w.link.node(), true);
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    CQelPeltaNe& ne = *w.pelta();
    CQelFe* a = ne.FindFe("1");
    CQelFe* b = ne.FindFe("2");
    struct Case {
        int code;
        int a1, a2, b1, b2;
    };
    // The cases run on the same units, so each call has to write all four buses. Code 3 sets the
    // second unit's bus 1 to 3, and code 2 after it must bring it back to 0.
    for (const Case c : {Case{3, 3, 2, 3, 0}, Case{2, 3, 3, 0, 0}, Case{9, 3, 2, 0, 0}}) {
        ASSERT_EQ(ne.SetDefaultCCOAttributes(c.code, a, nullptr, b, nullptr), 0);
        auto bfi = [](CQelFe* unit, unsigned bus) {
            return dynamic_cast<CCfgList*>(unit->FindSb(bus)->FindCfgItem(1232))->GetFenkAttr();
        };
        EXPECT_EQ(bfi(a, 1), c.a1) << c.code;
        EXPECT_EQ(bfi(a, 2), c.a2) << c.code;
        EXPECT_EQ(bfi(b, 1), c.b1) << c.code;
        EXPECT_EQ(bfi(b, 2), c.b2) << c.code;
    }
    // A code without a default layout is refused instead of being treated like unprotected
    // operation.
    EXPECT_EQ(ne.SetDefaultCCOAttributes(5, a, nullptr, b, nullptr), QEL_E_FAIL);
}

TEST(NetworkElement, TreskFenkSwitchesFollowTheVersion) {
    struct Case {
        const char* version;
        std::vector<unsigned> switches;
    };
    // The lists are compared in the order of the node's items, which is why 1430 stands before
    // 1429. Sorting the items by number would break the last row.
    const Case cases[] = {
        {"TRK110001 B0", {1429}},
        {"TRK110001 A0", {}},
        {"TRK110003 A0", {1428, 1430, 1429, 1447, 1448, 1449}},
    };
    for (const Case& c : cases) {
        World w("tresk_single");
        familytest::TreskLayout(w.link.node(), c.version);
        // Agrees to a question about unit versions, so that such a question does not end the
        // connection before the items can be looked at.
        familytest::AnsweringSink sink(1);
        ASSERT_EQ(w.Connect(sink, false), 0) << c.version;
        std::vector<unsigned> switches;
        // Picks out the two number ranges of the switches. The range takes in 1431 too, which no
        // version may have, so it would be noticed if it appeared.
        for (unsigned guid : Guids(*w.ne()))
            if ((guid >= 1428 && guid <= 1431) || (guid >= 1447 && guid <= 1449)) switches.push_back(guid);
        EXPECT_EQ(switches, c.switches) << c.version;
        EXPECT_EQ(w.ne()->FindCfgItem(1500), nullptr);  // no IP items on this node
    }
}

// Without the protection state (list 11) the scan still reaches the radios and the far end.
TEST(NetworkElement, PeltaScanWithoutProtectionState) {
    World w("pelta_single");
    familytest::PeltaLayout(w.link.node(), false, "OVU190003 B0");
    CQelProgressInfo connectSink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(connectSink, false), 0);
    // Drops the commands of the connection, so the loop below judges only what the scan itself
    // sends.
    w.link.node().clearReceived();
    CQelProgressInfo sink(prgs_info_refresh);
    bool changed = false;
    EXPECT_GE(w.pelta()->ScanStatus(changed, &w.link.core(), sink, nullptr), 0);
    const auto sent = w.link.node().received();
    // The search is held to the start of the command, so every command beginning with this text is
    // ruled out, whatever follows it.
    for (const std::string& command : sent) EXPECT_NE(command.rfind("k:7,200,1", 0), 0u) << command;
    // With the state not read, no indoor unit can be named as active, and 9 is the answer for
    // that.
    EXPECT_EQ(w.pelta()->ScannedActiveIU(), 9);
}

TEST(NetworkElement, CrossConnectionRefreshSaysWhatItDoes) {
    struct Sink : CQelProgressInfo {
        Sink() : CQelProgressInfo(prgs_info_refresh) {}
        // Keeps each text and then passes it to the base class, so the sink goes on working as
        // usual while it is being watched.
        void SetActionString(const std::string& text, int max) override {
            texts.push_back(text);
            CQelProgressInfo::SetActionString(text, max);
        }
        std::vector<std::string> texts;
    };
    World w("pelta_single");
    familytest::PeltaLayout(w.link.node(), false);
    CQelProgressInfo connectSink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(connectSink, false), 0);
    Sink sink;
    std::vector<BYTE> buffer(4096);
    EXPECT_EQ(w.ne()->FreshCCOAttributes(&w.link.core(), buffer.data(), sink, 0xFFFFFFFFu), 0);
    // The loop after this would pass on an empty list without checking anything, so at least one
    // text is required first.
    ASSERT_FALSE(sink.texts.empty());
    for (const std::string& text : sink.texts) EXPECT_EQ(text, "Refreshing Cross-connection attributes...");
    EXPECT_FALSE(w.ne()->NeedFreshCCOAttributes());
}

}  // namespace

namespace {

CQelFePosition WizardRecord(int type, const char* key, int own, int parent, const char* version) {
    CQelFePosition r;
    // Each character of the key becomes a number, so "16" is stored as 1 and 6. The loop ends with
    // the key or after eight places, whichever comes first.
    for (std::size_t i = 0; key[i] && i < 8; ++i) r.m_position[i] = static_cast<std::uint8_t>(key[i] - '0');
    r.m_status = 3;
    r.SetTypeName(type == 1 ? "ORVU 19" : type == 7 ? "TV" : type == 9 ? "AUX" : "ZentriVantor");
    r.m_version = version;
    r.SetIndexes(own, parent);
    return r;
}

std::vector<std::string> Keys(CQelFe& unit) {
    std::vector<std::string> out;
    // The walk calls itself, so it needs a named std::function. Each unit is entered before its
    // children, as key and number, for example "13:2"; the unit passed in is left out.
    std::function<void(CQelFe&)> walk = [&](CQelFe& u) {
        for (CQelFe* c : u.GetChildren()) {
            out.push_back(c->GetPosKey() + ":" + std::to_string(c->GetFeNumber()));
            walk(*c);
        }
    };
    walk(unit);
    return out;
}

// Adjusting the model of the new-file wizard keeps the units the new choice still names, drops
// the others and builds only what is new.
TEST(NetworkElement, WizardAdjustsTheExistingModel) {
    World w("pelta_single");
    const CQelFePosition first[] = {WizardRecord(1, "1", 0, -1, "OVU190003 C0"),
                                    WizardRecord(7, "13", 1, 0, "SRK700001 A1"),
                                    WizardRecord(3, "16", 2, 0, "ZVR300102 B0")};
    ASSERT_GE(w.root->CreateFileFromWizard(QelNodePelta, first, 3, 0), 0);
    ASSERT_NE(w.pelta(), nullptr);
    CQelFe* indoor = w.ne()->FindFe("1");
    ASSERT_NE(indoor, nullptr);
    // The name marks the unit. If the wizard built the indoor unit again instead of keeping it,
    // the text would be gone.
    indoor->GetNameCfgObject()->SetValueFromString("kept A");
    // The second choice moves the radio from slot 16 to slot 17 and leaves the other two records
    // as they were.
    const CQelFePosition second[] = {WizardRecord(1, "1", 0, -1, "OVU190003 C0"),
                                     WizardRecord(7, "13", 1, 0, "SRK700001 A1"),
                                     WizardRecord(3, "17", 2, 0, "ZVR300102 B0")};
    // The last argument is 1 here, to adjust the model that exists; the 0 of the first call builds
    // a new one.
    ASSERT_GE(w.root->CreateFileFromWizard(QelNodePelta, second, 3, 1), 0);
    // The unit numbers are one above the record indexes, so index 2 becomes 3. The new radio takes
    // over the number of the one that was dropped.
    EXPECT_EQ(Keys(*w.ne()), (std::vector<std::string>{"1:1", "13:2", "17:3"}));
    ASSERT_EQ(w.ne()->FindFe("1"), indoor);
    std::string name;
    indoor->GetNameCfgObject()->GetValueAsString(name);
    EXPECT_EQ(name, "kept A");
    EXPECT_EQ(w.ne()->GetEQStructureDim(), 3);
}

}  // namespace

namespace {

// Auxiliary cross-connections of a unit that the model no longer has go when the model changes
// offline: after the wizard adjusts the model and after a protection re-sense.
TEST(NetworkElement, AuxCrossConnectionsFollowTheUnits) {
    QelInstallModelExtras();  // the auxiliary contexts
    // Takes the makers out again on every way out of the test, including an ASSERT that fails. It
    // stands before the world, so the world is gone by the time they are removed.
    struct Uninstall {
        ~Uninstall() { QelSetFamilyExtras(QelFamilyExtras{}); }
    } uninstall;
    World w("pelta_single");
    const CQelFePosition withAux[] = {WizardRecord(1, "1", 0, -1, "OVU190003 C0"),
                                      WizardRecord(9, "11", 1, 0, "AUX900001 R1A")};
    // Looks up the context anew on each call instead of keeping a pointer, because the model may
    // have changed in between. A model without a context counts as having no cross-connections.
    auto picks = [&] {
        auto* aux = dynamic_cast<CQelAuxCCContext*>(w.pelta()->GetAuxCrossConnectionContext());
        std::vector<CQelAuxPiCcItem> items;
        if (aux) aux->GetPICrossConnections(3, items);
        return items.size();
    };
    // Each round starts from a new file with both units, so the second way of changing the model
    // does not depend on what the first one left.
    for (const bool wizard : {true, false}) {
        ASSERT_GE(w.root->CreateFileFromWizard(QelNodePelta, withAux, 2, 0), 0);
        auto* aux = dynamic_cast<CQelAuxCCContext*>(w.pelta()->GetAuxCrossConnectionContext());
        ASSERT_NE(aux, nullptr);
        // The cross-connection is placed on 0x11, the slot byte of the AUX unit with key 11, and
        // in the set 3 that the count above asks for.
        ASSERT_EQ(aux->AddPICrossConnection(0x11, 1, 3), 0);
        ASSERT_EQ(picks(), 1u);
        if (wizard) {
            // The same records are passed with a count of 1, so the choice ends after the indoor
            // unit and the AUX unit is dropped.
            ASSERT_GE(w.root->CreateFileFromWizard(QelNodePelta, withAux, 1, 1), 0);
        } else {
            CQelFe* indoor = w.ne()->FindFe("1");
            // Removes the AUX unit directly from the tree, which leaves its cross-connection
            // behind. The re-sense gets no link and no sink, and it has to clear up from the model
            // alone.
            indoor->DeleteChildren();
            int code = 0;
            w.pelta()->ReSenseProtectionEQ(code, false, nullptr, nullptr, false, -1);
        }
        EXPECT_EQ(picks(), 0u) << (wizard ? "wizard" : "re-sense");
    }
}

}  // namespace
