// The first radio family: items by version, the sub-band table, the hardware ranges read at
// connect, the hardware check before a file is sent, and the status scan.
#include <gtest/gtest.h>
#include <thread>
#include <atomic>

#include <string>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgUInt.h"
#include "qel/families/FamilyWorld.h"
#include "qel/units/UnitsWorld.h"
#include "units/OrnisFe.h"

namespace {

using unitstest::Built;

// Checks CQelOrnisFe from its static frequency functions, through units built for a version, to a
// radio connected to a simulated node. The node tests store answers or inject faults under a
// command key, run a read, a hardware check or a scan, and then look at three places: the result,
// the failures collected by an actor, and what the getters show. These can disagree on purpose, as
// when a read returns 0 but records a failure. Table rows share one radio and node, so faults and
// values are put back between them.
constexpr const char kFull[] = "ZVR300102 C0";   // lists 41, 54, 61, 62, 71 and the rest
constexpr const char kPlain[] = "ZVR300101 A0";  // none of them
constexpr unsigned kOrnisFe = 9;                 // "16" in pelta_units

TEST(OrnisSubBands, BoundariesAndRxFromTx) {
    struct Case {
        unsigned long tx;
        long result;
    };
    // Both ends of the sub-band belong to it: 7115750 passes and 7115749 fails, 39438000 passes
    // and 39438001 fails.
    const Case cases[] = {{7115750, 0}, {39438000, 0}, {7115749, QEL_E_FAIL}, {39438001, QEL_E_FAIL}};
    for (const Case& c : cases) {
        // -7 is no sub-band, so it shows that a refused frequency leaves the output untouched.
        int subBand = -7;
        EXPECT_EQ(CQelOrnisFe::CheckTxFrequency(subBand, c.tx), c.result) << c.tx;
        EXPECT_EQ(subBand, c.result == 0 ? 0 : -7) << c.tx;
        // The grid check agrees with the range check here because the sub-band's grid is 1: each
        // whole number inside the range lies on it.
        EXPECT_EQ(CQelOrnisFe::CheckTxFrequencyForGrid(c.tx), c.result) << c.tx;
    }
    unsigned long rx = 5;
    EXPECT_EQ(CQelOrnisFe::GetRxFrequncyFromTxFrequency(rx, 38000000), 0);
    // The receive frequency lies 1010000 above the transmit one: 38000000 + 1010000 = 39010000.
    // The failed call after this must leave that value in place.
    EXPECT_EQ(rx, 39010000ul);
    EXPECT_EQ(CQelOrnisFe::GetRxFrequncyFromTxFrequency(rx, 1000), QEL_E_FAIL);
    EXPECT_EQ(rx, 39010000ul);
    unsigned long low = 1, high = 1, grid = 1;
    // Sub-band 0 is the one that exists. Its neighbours on both sides fail and write nothing to
    // the outputs.
    for (int subBand : {1, -1}) EXPECT_EQ(CQelOrnisFe::GetSubBandData(low, high, grid, subBand), QEL_E_FAIL);
    EXPECT_EQ(low, 1ul);
    EXPECT_EQ(CQelOrnisFe::GetSubBandData(low, high, grid, 0), 0);
    EXPECT_EQ(std::vector<unsigned long>({low, high, grid}),
              (std::vector<unsigned long>{7115750, 39438000, 1}));
    int model = 9;
    EXPECT_EQ(CQelOrnisFe::GetModelFromSubBand(model, 0), 0);
    EXPECT_EQ(model, 0);
}

TEST(OrnisItems, RadioInterfaceItemsFollowTheVersion) {
    struct Case {
        const char* version;
        std::vector<unsigned> radioInterface;
        std::size_t sbs;
        int autoTxEntries;
        const char* modulationRead;
    };
    // The two versions have the same number of radio interface items but differ in one: 1113 for
    // the full version, 1274 for the plain one. Comparing the ids catches a swap that a count
    // would miss.
    const Case cases[] = {
        {kFull, {1093, 1094, 1113, 1275, 1276}, 7, 3, "k:6,5,1,100,5,0"},
        {kPlain, {1093, 1094, 1274, 1275, 1276}, 6, 2, ""},
    };
    for (const Case& c : cases) {
        Built unit(new CQelOrnisFe(3), "", c.version);
        ASSERT_EQ(unit.itemsResult, 0);
        CQelSb* radio = unit->FindSb(1);
        ASSERT_NE(radio, nullptr);
        EXPECT_EQ(unitstest::Guids(*radio), c.radioInterface) << c.version;
        // Two of the five items are not measurements, which leaves 3.
        EXPECT_EQ(radio->GetCountOfMeasurementAttrs(), static_cast<int>(c.radioInterface.size()) - 2);
        EXPECT_EQ(unit->GetSbList().size(), c.sbs);
        EXPECT_EQ(unitstest::List(&*unit, 1108)->GetListItemCount(), c.autoTxEntries);
        EXPECT_EQ(unitstest::List(&*unit, 1534)->GetReadTemplate(), c.modulationRead);
    }
    Built full(new CQelOrnisFe(3), "", kFull);
    EXPECT_EQ(full->FindSb(1)->FindCfgItem(1113)->GetDefinitionId(), 10218u);
    // Both unit types show the same type text, which is never read.
    Built cordane(new CQelOrnisFe(2), "", kPlain);
    EXPECT_EQ(cordane->IsA(), 2);
    EXPECT_EQ(unitstest::Value(&*cordane, 1091), "ZentriVantor");
    EXPECT_TRUE(cordane->FindCfgItem(1091)->IsReadAlready());
    EXPECT_EQ(unitstest::List(&*cordane, 1280)->GetFenkAttr(), 1);
}

class OrnisNode : public testing::Test {
protected:
    void SetUp() override {
        CQelProgressInfo sink;
        // A failed connect stops the test here, before the null radio pointer could be used.
        ASSERT_EQ(w.Connect(sink, false), 0);
        radio = dynamic_cast<CQelOrnisFe*>(w.ne()->FindFe(kOrnisFe));
        ASSERT_NE(radio, nullptr);
        w.link.node().clearReceived();
    }
    // Reads the mandatory items and leaves the failures in the caller's actor. The result alone is
    // not enough, since a refused or malformed range still gives 0. The actor is detached before
    // return, so the link between the two does not outlast the local sink.
    long ReadMandatory(CQelProgressActor& actor) {
        CQelProgressInfo sink;
        sink.AttachActor(&actor);
        sink.SetOption(0);
        const long r = radio->ReadMandatoryCfgItemsFromNode(&w.link.core(), buffer.data(), sink);
        sink.AttachActor(nullptr);
        return r;
    }
    sim::SimNode& node() { return w.link.node(); }

    familytest::World w{"pelta_units"};
    // Found in the equipment that w holds, and valid as long as w is.
    CQelOrnisFe* radio = nullptr;
    std::vector<BYTE> buffer = std::vector<BYTE>(4096);
};

TEST_F(OrnisNode, RangeIndexTable) {
    struct Case {
        int index;
        int variant;
        unsigned long low;
        unsigned long high;
        int powerLow;
        int powerHigh;
    };
    // Entries 1..6: frequency lows and highs, power lows and highs of the simulated radio.
    const Case cases[] = {
        {1, 0, 7115750, 39438000, -10, 30},
        {1, 1, 7115750, 39438000, -10, 30},
        {2, 0, 7115750, 39438000, -10, 30},
        {3, 0, 17700000, 19700000, -5, 25},
        {3, 1, 24250000, 26450000, 0, 20},
        {4, 0, 17700000, 19700000, -5, 25},
        {4, 1, 24250000, 26450000, 0, 20},
        {0, 0, 0, 0, 0, 0},
        {5, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at 1 so that a 0 is known to have been written by the call.
        unsigned long low = 1, high = 1;
        int pl = 1, ph = 1;
        EXPECT_EQ(radio->GetTxFrequencyRange(c.index, c.variant, low, high), 0);
        EXPECT_EQ(radio->GetTxPowerRange(c.index, c.variant, pl, ph), 0);
        EXPECT_EQ(std::vector<unsigned long>({low, high}), std::vector<unsigned long>({c.low, c.high}))
            << c.index << "/" << c.variant;
        EXPECT_EQ(std::vector<int>({pl, ph}), std::vector<int>({c.powerLow, c.powerHigh}))
            << c.index << "/" << c.variant;
    }
    // A unit whose version has no ranges answers 0/0 even with ranges read.
    radio->SelectVersion(kPlain);
    unsigned long low = 1, high = 1;
    radio->GetTxFrequencyRange(1, 0, low, high);
    EXPECT_EQ(low + high, 0ul);
}

TEST_F(OrnisNode, MalformedRangeAnswersAreFailuresNotStaleBytes) {
    struct Case {
        const char* name;
        const char* key;
        const char* value;  // stored answer, or empty for a link fault
        sim::Fault fault;
    };
    // A full answer has twelve numbers, six lows and then the six highs that belong to them: the
    // third low, 17700000, pairs with the ninth number, 19700000. Three numbers are thus no usable
    // table, even though each of them is a good value.
    const Case cases[] = {
        {"frequencies_short", "k:6,5,1,100,1,1,2", "7115750,7115750,17700000", sim::Fault::None},
        {"frequencies_oversized", "k:6,5,1,100,1,1,2", "", sim::Fault::Oversized},
        {"frequencies_refused", "k:6,5,1,100,1,1,2", "", sim::Fault::RefuseIllegal},
        {"powers_short", "k:6,5,1,100,2,4", "-10,-10,-5", sim::Fault::None},
        {"powers_cut_frame", "k:6,5,1,100,2,4", "hex:0231001800", sim::Fault::None},
        {"powers_oversized", "k:6,5,1,100,2,4", "", sim::Fault::Oversized},
    };
    for (const Case& c : cases) {
        // The fault of the row before is still set at this point and would hit this row's read
        // too.
        node().clearFaults();
        if (*c.value) node().setValue(c.key, c.value, static_cast<int>(kOrnisFe));
        if (c.fault != sim::Fault::None) node().injectFault(c.key, c.fault);
        // Good ranges in the buffer from an earlier answer must not be taken.
        CQelProgressActor actor;
        // The read as a whole succeeds. The failed range shows up as the one entry in the actor.
        EXPECT_EQ(ReadMandatory(actor), 0) << c.name;
        ASSERT_EQ(actor.GetFailureList().size(), 1u) << c.name;
        // Tells the two tables apart by key: "k:6,5,1,100,1,1,2" contains ",1,1,2" and
        // "k:6,5,1,100,2,4" does not.
        const bool frequencies = std::string(c.key).find(",1,1,2") != std::string::npos;
        unsigned long low = 1, high = 1;
        int pl = 1, ph = 1;
        radio->GetTxFrequencyRange(1, 0, low, high);
        radio->GetTxPowerRange(1, 0, pl, ph);
        // The comparison works both ways. The table whose answer was bad must be 0/0, and the
        // other one must still hold its range, so one failure does not wipe both.
        EXPECT_EQ(low == 0 && high == 0, frequencies) << c.name;
        EXPECT_EQ(pl == 0 && ph == 0, !frequencies) << c.name;
        // Put the good answer back for the next case.
        node().setValue(c.key,
                        frequencies ? "7115750,7115750,17700000,17700000,24250000,24250000,39438000,39438000,"
                                      "19700000,19700000,26450000,26450000"
                                    : "-10,-10,-5,-5,0,0,30,30,25,25,20,20",
                        static_cast<int>(kOrnisFe));
    }
}

TEST_F(OrnisNode, HardwareCheckOutcomes) {
    struct Case {
        const char* name;
        const char* frequencyText;
        const char* powerText;
        // Selects the frequency step: "1" for 1 kHz, "0" for 1750 kHz multiples.
        const char* step;
        unsigned long tx;
        long maxPower;
        long result;
        // How the report must end. An entry beginning with "%f" stands for a report that closes
        // with measured figures, of which just the tail is compared.
        const char* reportEnd;
        // The file holds no such value (the node did not give it when the file was saved).
        bool txNotInFile = false, powerNotInFile = false;
    };
    // A check can end in three ways: 0 when the hardware fits, QEL_E_UNIT_CHECK_FAILED when it was
    // read and does not fit, QEL_E_FAIL when its text gave no range. On the 1750 step, 17500000 is
    // 10000 steps and passes, while 38000001 leaves a remainder. A power of 21 lies above 20.9.
    // The row without a frequency in the file would break both the range and the step, so its
    // success shows that neither was judged.
    const Case cases[] = {
        {"supported", "7115750 ... 39438000 kHz?", "-10.0 ... 30.0 dBm?", "1", 38000000, 20, 0,
         "%fdB...%fdB\r\n\r\n"},
        {"frequency_out_of_range", "7115750 ... 30000000 kHz?", "-10.0 ... 30.0 dBm?", "1", 38000000, 20,
         QEL_E_UNIT_CHECK_FAILED,
         "The TX-frequency in the managed file is NOT supported by the hardware in the target node!\r\n"},
        {"not_on_the_1750_step", "7115750 ... 39438000 kHz?", "-10.0 ... 30.0 dBm?", "0", 38000001, 20,
         QEL_E_UNIT_CHECK_FAILED,
         "The TX-frequency in the managed file is NOT valid with the hardware supported frequency step!\r\n"},
        {"on_the_1750_step", "7115750 ... 39438000 kHz?", "-10.0 ... 30.0 dBm?", "0", 17500000, 20, 0,
         "%fdB...%fdB\r\n\r\n"},
        {"power_too_high", "7115750 ... 39438000 kHz?", "-10.5 ... 20.9 dBm?", "1", 38000000, 21,
         QEL_E_UNIT_CHECK_FAILED,
         "The maximum TX-power in the managed file is NOT supported by the hardware in the target node!\r\n"},
        {"frequency_text_unreadable", "no range", "-10.0 ... 30.0 dBm?", "1", 38000000, 20, QEL_E_FAIL,
         "The TX-frequency range can not be read from the node!\r\n"},
        {"power_text_unreadable", "7115750 ... 39438000 kHz?", "?", "1", 38000000, 20, QEL_E_FAIL,
         "The maximum TX-power range can not be read from the node!"},
        // What the file lacks is not judged: the send leaves the node's own.
        {"frequency_not_in_the_file", "7115750 ... 30000000 kHz?", "-10.0 ... 30.0 dBm?", "0", 38000001, 20, 0,
         "%fdB...%fdB\r\n\r\n", true},
        {"power_not_in_the_file", "7115750 ... 39438000 kHz?", "-10.5 ... 20.9 dBm?", "1", 38000000, 21, 0,
         "%fdB...%fdB\r\n\r\n", false, true},
    };
    for (const Case& c : cases) {
        node().setValue("m:6,5,1,100,1,1,1", c.frequencyText, static_cast<int>(kOrnisFe));
        node().setValue("m:6,5,1,100,2,2,1", c.powerText, static_cast<int>(kOrnisFe));
        node().setValue("k:4,200,200,3,6,0", c.step, static_cast<int>(kOrnisFe));
        *dynamic_cast<CCfgUInt*>(radio->FindCfgItem(1105)) = c.tx;
        *dynamic_cast<CCfgInt*>(radio->FindCfgItem(1107)) = c.maxPower;
        for (unsigned id : {1105u, 1107u}) radio->FindCfgItem(id)->ForgetEdit();  // a file's values
        // Set in each row, also to false, so that a value marked unknown in one row does not stay
        // so in the next.
        radio->FindCfgItem(1105)->SetValueUnknown(c.txNotInFile);
        radio->FindCfgItem(1107)->SetValueUnknown(c.powerNotInFile);
        CQelProgressInfo sink;
        CQelProgressActor actor;
        sink.AttachActor(&actor);
        std::string report;
        EXPECT_EQ(
            radio->MakeIncompatibilityCheckToNodeUnit(&w.link.core(), buffer.data(), sink, kOrnisFe, report),
            c.result)
            << c.name;
        // The heading must stand at the very start: rfind with position 0 looks nowhere else.
        EXPECT_EQ(report.rfind("\r\nHARDWARE SUPPORT CHECK FOR ZENTRIVANTOR\r\n" + std::string(48, '='), 0),
                  0u);
        const std::string end = std::string(c.reportEnd).find("%f") == 0 ? "dB\r\n\r\n" : c.reportEnd;
        // std::min covers a report shorter than the expected end. Without it the subtraction would
        // wrap round and substr would throw; with it the whole report is compared and the check
        // simply fails.
        EXPECT_EQ(report.substr(report.size() - std::min(report.size(), end.size())), end) << c.name;
        // Hardware that does not fit is an answer, not a failed read, so the actor gets an entry
        // for QEL_E_FAIL alone.
        EXPECT_EQ(actor.GetFailureList().size(), c.result == QEL_E_FAIL ? 1u : 0u) << c.name;
        sink.AttachActor(nullptr);
    }
    // The last row leaves the power marked as unknown. Both marks are cleared so that the check
    // below judges both values again.
    radio->FindCfgItem(1105)->SetValueUnknown(false);
    radio->FindCfgItem(1107)->SetValueUnknown(false);
    // Step "1" is what makes the report say "in 1kHz steps". The frequency text is still the full
    // range from the last row.
    node().setValue("k:4,200,200,3,6,0", "1", static_cast<int>(kOrnisFe));
    node().setValue("m:6,5,1,100,2,2,1", "-10.0 ... 30.0 dBm?", static_cast<int>(kOrnisFe));
    CQelProgressInfo sink;
    std::string report;
    radio->MakeIncompatibilityCheckToNodeUnit(&w.link.core(), buffer.data(), sink, kOrnisFe, report);
    EXPECT_NE(
        report.find(
            "\r\nThe hardware supported TX-Frequency range\r\n7115750kHz...39438000kHz in 1kHz steps\r\n"),
        std::string::npos);
}

TEST_F(OrnisNode, ScanPaths) {
    struct Case {
        const char* name;
        const char* lock;
        const char* level;  // stored answer of "k:7,1,200"; empty: keep
        sim::Fault levelFault;
        // The sign is enough here, as the rows fail with different codes.
        long resultSign;  // -1 failure, 0 success
        const char* shown;
        bool locked;
        unsigned ber;
        std::size_t failures;
        const char* faulted = "k:7,1,200";  // the read levelFault hits
        bool hopRead = true;                 // the scan read the hop's state
    };
    // The order matters: a row expecting "N/A" follows one that showed a level or held a lock, so
    // leftovers would be seen. A failed level read keeps the hop up, because the lock was read
    // before it. A failed first read loses both. The lock text must be "On"; a cut-off "O" counts
    // as no lock.
    const Case cases[] = {
        {"locked", "On", "-45", sim::Fault::None, 0, "-45 dBm", true, 0, 0},
        // The scan's first read fails: the level and the hop read before are no current state.
        {"tx_power_refused", "On", "", sim::Fault::RefuseFunctional, -1, "N/A", false, 2, 1,
         "k:6,5,1,100,2,1,0", false},
        {"no_lock", "Off", "", sim::Fault::None, 0, "N/A", false, 2, 0},
        {"short_lock_text", "O", "", sim::Fault::None, 0, "N/A", false, 2, 0},
        {"level_refused", "On", "", sim::Fault::RefuseFunctional, -1, "N/A", true, 2, 1},
        {"level_frame_cut", "On", "hex:023100040000", sim::Fault::None, -1, "N/A", true, 2, 1},
        {"level_data_too_short", "On", "hex:02310002FFD303", sim::Fault::None, -1, "N/A", true, 2, 1},
        {"level_oversized", "On", "", sim::Fault::Oversized, -1, "N/A", true, 2, 1},
        {"locked_again", "On", "-61", sim::Fault::None, 0, "-61 dBm", true, 0, 0},
    };
    // No scan has read the hop yet: it is neither up nor down.
    bool unread = true;
    EXPECT_EQ(radio->QScHopUp(unread), QEL_E_HOP_NOT_READ);
    EXPECT_FALSE(unread);
    for (const Case& c : cases) {
        node().clearFaults();
        // Makes the look for level reads further down cover this row's scan alone.
        node().clearReceived();
        node().setValue("m:8,200,200,1,2", c.lock, static_cast<int>(kOrnisFe));
        if (*c.level) node().setValue("k:7,1,200", c.level, static_cast<int>(kOrnisFe));
        if (c.levelFault != sim::Fault::None) node().injectFault(c.faulted, c.levelFault);
        CQelProgressInfo sink;
        CQelProgressActor actor;
        sink.AttachActor(&actor);
        bool changed = false;
        const long r = radio->ScanStatus(changed, &w.link.core(), sink, buffer.data());
        EXPECT_EQ(r < 0 ? -1 : 0, c.resultSign) << c.name;
        std::string level;
        radio->QScRxLevel(level);
        EXPECT_EQ(level, c.shown) << c.name;
        unsigned ber = 9;
        // This name has a small c where the threaded test below calls QScBERStatus. To C++ they
        // are two methods, so a change to one has to keep the other in step.
        radio->QscBERStatus(ber);
        EXPECT_EQ(ber, c.ber) << c.name;
        bool up = false;
        // A hop that is down still gives 0 here. The error is kept for a scan that could not read
        // it, and in that case the flag is false as well.
        EXPECT_EQ(radio->QScHopUp(up), c.hopRead ? 0 : QEL_E_HOP_NOT_READ) << c.name;
        EXPECT_EQ(up, c.locked) << c.name;
        EXPECT_EQ(actor.GetFailureList().size(), c.failures) << c.name;
        // Without a lock the level is never asked for.
        if (!c.locked) {
            EXPECT_TRUE(unitstest::Sent(node(), "k:7,1,200").empty()) << c.name;
        }
        sink.AttachActor(nullptr);
    }
}

TEST_F(OrnisNode, ScanKeepsAPendingTxPowerEdit) {
    // Item 1104 carries the user's edit. The status getter answers from what the scan read, so the
    // two can disagree.
    CCfgList* power = unitstest::List(radio, 1104);
    ASSERT_NE(power, nullptr);
    CQelProgressInfo sink;
    bool changed = false;
    // The node transmits; the model follows while nobody edits.
    radio->ScanStatus(changed, &w.link.core(), sink, buffer.data());
    EXPECT_EQ(power->GetFenkAttr(), 1);
    bool on = false;
    radio->QScTxPowerStatus(on);
    EXPECT_TRUE(on);
    // The user switches the transmitter off but has not sent it yet.
    power->SetFenkAttr(0);
    // Without a pending edit the second scan would have nothing to preserve, so the test stops
    // here if the edit was not marked.
    ASSERT_TRUE(power->IsModified());
    radio->ScanStatus(changed, &w.link.core(), sink, buffer.data());
    EXPECT_TRUE(power->IsModified());
    EXPECT_EQ(power->GetFenkAttr(), 0);
    // The status shows what the node does, not the edit.
    radio->QScTxPowerStatus(on);
    EXPECT_TRUE(on);
}

// The transmitter's state is the status scan's to read: a unit built from the node holds none until a
// scan reads it (a Save As or a send before then has no value to take), and a refused scan gives none.
TEST_F(OrnisNode, TheTransmittersStateIsNotReadUntilAScanReadsIt) {
    CCfgList* power = unitstest::List(radio, 1104);
    ASSERT_NE(power, nullptr);
    // Connecting has already read the unit's items, yet this one has no value from the node.
    EXPECT_TRUE(power->HoldsNoNodeValue());
    // Starts as true to show that the failed call sets it to false.
    bool on = true;
    EXPECT_EQ(radio->QScTxPowerStatus(on), QEL_E_HOP_NOT_READ);
    EXPECT_FALSE(on);
    CQelProgressInfo sink;
    bool changed = false;
    // Refuses the transmitter read, the first one of a scan, so the scan ends with an error and
    // the item stays without a value.
    node().injectFault("k:6,5,1,100,2,1,0", sim::Fault::RefuseFunctional);
    EXPECT_LT(radio->ScanStatus(changed, &w.link.core(), sink, buffer.data()), 0);
    EXPECT_TRUE(power->HoldsNoNodeValue());
    EXPECT_EQ(radio->QScTxPowerStatus(on), QEL_E_HOP_NOT_READ);
    node().clearFaults();
    // The return value is not needed: the item and the getter below show whether the scan reached
    // the transmitter.
    radio->ScanStatus(changed, &w.link.core(), sink, buffer.data());
    EXPECT_FALSE(power->HoldsNoNodeValue());
    EXPECT_EQ(power->GetFenkAttr(), 1);
    EXPECT_EQ(radio->QScTxPowerStatus(on), 0);
    EXPECT_TRUE(on);
}

// The state a scan gave is the node's from that scan: a later read the node refuses leaves it marked
// with the scan's time, never as a fresh value nor one without a time.
TEST_F(OrnisNode, AScannedTransmitterStateCarriesTheTimeOfItsScan) {
    CCfgList* power = unitstest::List(radio, 1104);
    ASSERT_NE(power, nullptr);
    CQelProgressInfo sink;
    bool changed = false;
    ASSERT_GE(radio->ScanStatus(changed, &w.link.core(), sink, buffer.data()), 0);
    ASSERT_TRUE(power->LastReadMs().has_value());
    // Copies the number out, so the later comparison does not depend on what the item does with
    // its own time.
    const std::int64_t scanned = *power->LastReadMs();
    node().injectFault("k:6,5,1,100,2,1,0", sim::Fault::RefuseFunctional);
    // Comes first so that the call below is a new read that meets the fault, not one already done.
    power->ResetRead();
    EXPECT_LT(power->ReadFromNode(&w.link.core(), reinterpret_cast<char*>(buffer.data()),
                                  static_cast<int>(buffer.size()), kOrnisFe, CFG_NO_PARAM),
              0);
    // The refused read leaves the value 1 from the scan and marks it stale instead of removing it.
    EXPECT_EQ(power->GetFenkAttr(), 1);
    EXPECT_TRUE(power->HoldsStaleNodeValue());
    // An empty optional is not equal to a number, so this also fails if the time was lost.
    EXPECT_EQ(power->LastReadMs(), scanned);
}

// The poller scans on its thread while the equipment picture reads the status on the UI thread:
// every read sees a whole value (tools/tsan.sh checks the sharing itself).
TEST_F(OrnisNode, StatusIsReadWhileTheScanRuns) {
    // Both answers stay fixed while the threads run, so a finished scan has one possible level and
    // lock state.
    node().setValue("m:8,200,200,1,2", "On", static_cast<int>(kOrnisFe));
    node().setValue("k:7,1,200", "-45", static_cast<int>(kOrnisFe));
    std::atomic<bool> done{false};
    // The sink and the changed flag are this thread's own. The radio is what both threads share,
    // and the buffer is used by the scan alone.
    std::thread poller([&] {
        CQelProgressInfo sink;
        for (int i = 0; i < 40; ++i) {
            bool changed = false;
            radio->ScanStatus(changed, &w.link.core(), sink, buffer.data());
        }
        done = true;
    });
    int odd = 0;
    do {
        std::string level;
        radio->QScRxLevel(level);
        unsigned ber = 9;
        radio->QScBERStatus(ber);
        // A bool has no odd value to count. These two are read so that the getters run against the
        // scan as well.
        bool on = false, up = false;
        radio->QScTxPowerStatus(on);
        radio->QScHopUp(up);
        // Before the first scan the level is already "N/A", so an empty text counts as odd here.
        if ((level != "N/A" && level != "-45 dBm") || ber > 2) ++odd;
    } while (!done);
    // The final check needs the join: it makes the last scan complete, and "N/A" is then no longer
    // accepted.
    poller.join();
    EXPECT_EQ(odd, 0);
    std::string level;
    radio->QScRxLevel(level);
    EXPECT_EQ(level, "-45 dBm");
}

}  // namespace
