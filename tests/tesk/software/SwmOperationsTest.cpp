#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ovra/OvraResults.h"
#include "software/SwmOperations.h"
#include "tesk/software/SwmNotReadRows.h"

namespace {

// The document with the core's registrations replaced by a script: every registration is logged and
// gets the next id.
class FakeDoc : public CSwmDocCore {
public:
    FakeDoc() : CSwmDocCore(nullptr, nullptr) {}
    std::vector<std::string> log;
    long nextTid = 10;
    int units = 2;
    std::map<std::string, long> refuse;  // registration name -> forced result
    std::map<int, std::string> release;  // unit number -> release name
    std::map<int, bool> continueSupport;
    std::string productCode = "P1ABC";
    int packetReads = 0;
    int channelTests = 0;
    std::vector<long> stopped;
    std::vector<long> readsStopped;

    // The units of the core's selection at each kind of registration (the last one).
    std::map<std::string, std::vector<int>> selected;
    // Each registration with the id it got.
    std::vector<std::pair<std::string, long>> registered;
    long reg(const std::string& name) {
        log.push_back(name);
        auto it = refuse.find(name);
        const long tid = it != refuse.end() ? it->second : nextTid++;
        registered.emplace_back(name, tid);
        std::vector<int>& units = selected[name];
        units.clear();
        for (const CSwmSelItem* e : Core().GetSelectionList())
            if (e && e->GetReference()) units.push_back(e->GetReference()->GetFE());
        return keep(tid);
    }
    // The id of the last registration whose name starts with name (-1: none).
    long tidOf(const std::string& name) const {
        for (auto it = registered.rbegin(); it != registered.rend(); ++it)
            if (it->first.rfind(name, 0) == 0) return it->second;
        return -1;
    }
    int ReadFEConfiguration() override { return units; }
    int GetNumberOfFEs() const override { return units; }
    long ReadSWConfiguration(int i) override { return reg("read(" + std::to_string(i) + ")"); }
    void StopRead(long id) override { readsStopped.push_back(id); }
    long RegisterSWSWCompatibilityRead(int i) override { return reg("swsw(" + std::to_string(i) + ")"); }
    long RegisterHWSWCompatibilityRead(int i) override { return reg("hwsw(" + std::to_string(i) + ")"); }
    long RegisterHWHWCompatibilityRead(int i) override { return reg("hwhw(" + std::to_string(i) + ")"); }
    long RegisterDoSTBA() override { return reg("activate"); }
    long RegisterCancelSTBA() override { return reg("cancel"); }
    long RegisterFEsReset() override { return reg("reset"); }
    long RegisterErase() override { return reg("erase"); }
    long RegisterValidation() override { return reg("validate"); }
    long RegisterCopy() override { return reg("copy"); }
    long RegisterChngUL(const std::string& l) override { return reg("label " + l); }
    long RegisterDownload(const std::string& p) override { return reg("download " + p); }
    long RefreshSWConfiguration() override { return reg("refresh"); }
    long ActivateTransaction() override { return CurrentTID() < 0 ? -2 : 0; }
    // running: the stopped transaction's worker still runs and reports its end later.
    bool StopTransaction(long tid) override {
        stopped.push_back(tid);
        return running;
    }
    bool running = false;
    long packetResult = 0;  // the packet state read's failure
    bool GetReleaseName(int unit, int, std::string& name) const override {
        auto it = release.find(unit);
        if (it == release.end()) return false;
        name = it->second;
        return true;
    }
    bool IsDownloadContinueSupported(int unit) const override {
        auto it = continueSupport.find(unit);
        return it != continueSupport.end() && it->second;
    }
    int ReadProductCode(int, std::string& code) override {
        code = productCode;
        return 1;
    }
    long GetSWPacketInfo(CSwmPacketStateInfo& info, int) override {
        ++packetReads;
        if (packetResult != 0) return packetResult;
        std::uint8_t words[20] = {};
        words[7] = 1;  // nothing pending: state 1, progress 0
        info.SetData(words);
        return 0;
    }
    bool TestChannel(int unit, long& result, int& available, int& current, std::string& error) override {
        ++channelTests;
        return CSwmDocCore::TestChannel(unit, result, available, current, error);
    }
};

struct Ui : SwmUi {
    std::vector<std::string> errors, questions, status;
    bool yes = true;
    bool ok = true;
    int refreshedAfterActivation = 0, applied = 0, suspended = 0;
    // What happens in the window while a question is open.
    std::function<void()> onAsk;
    void ShowError(const std::string& t) override { errors.push_back(t); }
    bool AskYesNo(const std::string& t) override {
        questions.push_back(t);
        if (onAsk) onAsk();
        return yes;
    }
    bool AskOkCancel(const std::string& t) override {
        questions.push_back(t);
        return ok;
    }
    void SetStatusText(const std::string& t) override { status.push_back(t); }
    void RefreshAfterActivated(bool) override { ++refreshedAfterActivation; }
    void ApplyRefreshSettings() override { ++applied; }
    void SuspendAutoRefresh() override { ++suspended; }
};

std::shared_ptr<CSwmSwUnit> bank(short fe, std::uint32_t id, std::uint32_t status, std::uint32_t activity,
                                 const char* program = "P1ABC", int hop = 0) {
    SSwmSwUnitInformation r;
    std::memset(&r, 0, sizeof r);
    r.id = id;
    r.status = status;
    r.activity = activity;
    std::strncpy(r.programId, program, sizeof r.programId - 1);
    std::strncpy(r.version, "R2A", sizeof r.version - 1);
    auto u = std::make_shared<CSwmSwUnit>();
    u->SetSWInfo(&r);
    u->SetFE(fe);
    u->SetHopID(hop);
    return u;
}

SSwmTransactionReport step(long tid, long s, long item = 0) {
    SSwmTransactionReport r;
    r.tid = tid;
    r.event = SWM_REPORT_STEP;
    r.hasData = true;
    r.data[0] = s;
    r.data[1] = item;
    return r;
}

SSwmTransactionReport error(long tid, long code) {
    SSwmTransactionReport r;
    r.tid = tid;
    r.event = SWM_REPORT_ERROR;
    r.hasData = true;
    r.data[0] = code;
    return r;
}

class SwmLogicTest : public ::testing::Test {
protected:
    FakeDoc doc;
    Ui ui;
    CSwmWindowLogic logic{doc, ui};

    void addRow(std::shared_ptr<CSwmSwUnit> u, bool selected = false) {
        SwmBankRow row;
        row.unit = std::move(u);
        row.texts = logic.GetColumnTexts(*row.unit);
        row.selected = selected;
        logic.Rows().push_back(std::move(row));
        if (selected) logic.SetFocusedRow(static_cast<int>(logic.Rows().size()) - 1);
    }
    void loaded() { logic.State().loaded = true; }
    // The read list holds one Valid, Inactive bank of the first unit, selected.
    void onlyBankPicked(short fe, std::uint32_t id) {
        logic.Rows().clear();
        auto u = bank(fe, id, 0, 2);
        u->SetFEIndex(0);
        addRow(u, true);
        loaded();
    }
    long active() const { return const_cast<CSwmWindowLogic&>(logic).State().activeTid; }
};

}  // namespace

// ---------------------------------------------------------------- the document

class DocCoreProbe : public CSwmDocCore {
public:
    DocCoreProbe() : CSwmDocCore(nullptr, nullptr) {}
    using CSwmDocCore::keep;
};

TEST(SwmDocCore, NegativeIndexGivesMinusOneAndKeepsTheTransactionId) {
    DocCoreProbe doc;
    doc.keep(42);
    EXPECT_EQ(doc.RegisterSWSWCompatibilityRead(-1), -1);
    EXPECT_EQ(doc.RegisterHWSWCompatibilityRead(-1), -1);
    EXPECT_EQ(doc.RegisterHWHWCompatibilityRead(-1), -1);
    EXPECT_EQ(doc.ReadSWConfiguration(-1), -1);
    EXPECT_EQ(doc.CurrentTID(), 42);
    doc.keep(-1);
    EXPECT_EQ(doc.ActivateTransaction(), -2);  // a failed registration starts nothing
}

TEST(SwmDocCore, ReleaseNameRules) {
    const struct {
        const char* raw;
        bool usable;
        const char* name;
    } cases[] = {{"Not Available", false, ""}, {"not available  ", false, ""}, {"NOT AVAILABLE", false, ""},
                 {"   ", false, ""},            {"", false, ""},              {"R3 Release  ", true, "R3 Release"}};
    for (const auto& c : cases) {
        std::string name = c.raw;
        EXPECT_EQ(SwmUsableReleaseName(name), c.usable) << c.raw;
        if (c.usable) { EXPECT_EQ(name, c.name); }
    }
    EXPECT_EQ(SwmReleaseNameItem(0), 1632u);
    EXPECT_EQ(SwmReleaseNameItem(1), 1633u);
    EXPECT_EQ(SwmReleaseNameItem(7), 1633u);
}

TEST(SwmDocCore, ReportsAreCopiedAndHandedOn) {
    DocCoreProbe doc;
    std::vector<SSwmTransactionReport> seen;
    doc.Callback().SetSink([&](const SSwmTransactionReport& r) { seen.push_back(r); });
    std::intptr_t words[3] = {-3, 4, 0};
    doc.Callback().CBTransactionReport(7, SWM_REPORT_STEP, words);
    words[0] = 99;  // the core's words are gone after the call
    doc.Callback().SetSink(nullptr);
    doc.Callback().CBTransactionReport(8, SWM_REPORT_STEP, words);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].tid, 7);
    EXPECT_EQ(seen[0].data[0], -3);
    EXPECT_EQ(seen[0].data[1], 4);
}

// ---------------------------------------------------------------- chains

TEST_F(SwmLogicTest, TwoUnitsAreReadInTheExactOrderThenFilled) {
    logic.StartConfigurationRead();
    ASSERT_EQ(logic.Rows().size(), 1u);
    EXPECT_EQ(logic.Rows()[0].texts[0], "Refreshing...");
    for (int i = 0; i < 8; ++i) {
        logic.OnCoreReport(step(active(), -2));  // transfer progress changes nothing
        logic.OnCoreReport(step(active() + 1000, -3));  // another transaction's end is ignored
        logic.OnCoreReport(step(active(), -3));
    }
    const std::vector<std::string> want = {"read(0)", "read(1)", "swsw(0)", "hwsw(0)",
                                           "hwhw(0)", "swsw(1)", "hwsw(1)", "hwhw(1)"};
    EXPECT_EQ(doc.log, want);
    EXPECT_TRUE(logic.State().loaded);
    EXPECT_EQ(logic.State().word, 0);
}

TEST_F(SwmLogicTest, AFailedReadShowsEveryUnitNotReadButKeepsRefreshAndClose) {
    logic.StartConfigurationRead();
    EXPECT_TRUE(logic.CanCloseWindow());  // while the read waits on the node too
    SSwmTransactionReport r = error(active(), 108);
    r.reason = "the node's file transfer (TFTP at 127.0.0.1, UDP port 4000) did not answer";
    logic.OnCoreReport(r);
    EXPECT_EQ(swmtest::NotAllNotRead(logic.Rows()), "");
    EXPECT_FALSE(logic.State().loaded);
    ASSERT_EQ(ui.errors.size(), 1u);
    // The message says what did not answer.
    EXPECT_NE(ui.errors[0].find(r.reason), std::string::npos) << ui.errors[0];
    EXPECT_FALSE(logic.IsCommandEnabled(swmcmd::kValidate));
    EXPECT_TRUE(logic.IsCommandEnabled(swmcmd::kRefresh));
    EXPECT_TRUE(logic.CanCloseWindow());
}

// A unit's file transfer that fails once another unit's banks are in: those stay listed, the failed
// unit and every later one (whose transfers would wait out the same silence) are listed not read and
// get no transfer, the read ends as usual, and one message names them with the transfer's reason.
TEST_F(SwmLogicTest, AFailedTransferAfterAnotherUnitKeepsItsBanksAndListsTheRestNotRead) {
    doc.units = 3;
    for (int unit : {1, 2, 3}) doc.Core().AddSwmFe(unit, "Unit " + std::to_string(unit) + " name", "");
    logic.StartConfigurationRead();
    SSwmSwUnitInformation record{};
    std::strcpy(record.programId, "P7");
    std::strcpy(record.version, "R7A");
    doc.Core().ProcessConfigurationData(&record, 1);
    logic.OnCoreReport(step(active(), -3));
    SSwmTransactionReport r = error(active(), 108);
    r.unit = 2;
    r.reason = "the node's file transfer (TFTP at 127.0.0.1, UDP port 4000) did not answer";
    logic.OnCoreReport(r);
    for (int i = 0; i < 9 && (logic.State().word & swmop::kRead); ++i) logic.OnCoreReport(step(active(), -3));
    const std::vector<std::string> want = {"read(0)", "read(1)", "swsw(0)", "hwsw(0)", "hwhw(0)", "swsw(1)",
                                           "hwsw(1)", "hwhw(1)", "swsw(2)", "hwsw(2)", "hwhw(2)"};
    EXPECT_EQ(doc.log, want);
    EXPECT_TRUE(logic.State().loaded);
    EXPECT_EQ(logic.State().word, 0);
    ASSERT_EQ(logic.Rows().size(), 3u);
    ASSERT_NE(logic.Rows()[0].unit, nullptr);
    EXPECT_EQ(logic.Rows()[0].texts[2], "P7");
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(logic.Rows()[i].unit, nullptr);
        EXPECT_EQ(logic.Rows()[i].texts[0], "Unit " + std::to_string(i + 1) + " name");
        EXPECT_EQ(logic.Rows()[i].texts[5], "Not read");
    }
    const std::string printed = logic.BuildPrintText();
    EXPECT_NE(printed.find("P7\tR7A"), std::string::npos) << printed;
    for (const char* unit : {"Unit 2 name\t\t\tNot read", "Unit 3 name\t\t\tNot read"})
        EXPECT_NE(printed.find(unit), std::string::npos) << printed;
    ASSERT_EQ(ui.errors.size(), 1u);
    for (const std::string& said : {r.reason, std::string("Unit 2 name"), std::string("Unit 3 name")})
        EXPECT_NE(ui.errors[0].find(said), std::string::npos) << ui.errors[0];
}

// When the release names of a unit found the node silent, the read ends there, before any file transfer
// of that unit: the window says the node does not answer, once, and asks for nothing more.
TEST_F(SwmLogicTest, ANodeFoundSilentEndsTheReadAtOnceAndSaysSo) {
    for (const char* silentAt : {"read(0)", "read(1)"}) {
        SCOPED_TRACE(silentAt);
        doc.log.clear();
        ui.errors.clear();
        doc.refuse = {{silentAt, CSwmDocCore::kNodeSilent}};
        logic.StartConfigurationRead();
        if (logic.State().word & swmop::kRead) logic.OnCoreReport(step(active(), -3));
        EXPECT_EQ(doc.log.back(), silentAt);
        EXPECT_EQ(ui.errors, std::vector<std::string>{"The node does not answer. The software configuration was not read."});
        EXPECT_EQ(swmtest::NotAllNotRead(logic.Rows()), "");
        EXPECT_EQ(logic.State().word, 0);
        EXPECT_FALSE(logic.State().loaded);
        EXPECT_TRUE(logic.IsCommandEnabled(swmcmd::kRefresh));
        EXPECT_TRUE(logic.CanCloseWindow());
        EXPECT_FALSE(logic.CanStopRead());
    }
}

// A step of the read of the banks that could not be started (a unit's file transfer the transfer
// library did not take, a compatibility read not registered) ends the read saying so, also after the
// first unit; never silently with an emptied list.
TEST_F(SwmLogicTest, AReadStepThatCannotStartEndsTheReadAndSaysSo) {
    doc.Core().AddSwmFe(1, "IUA:ORVU 19", "1");
    doc.Core().AddSwmFe(3, "OU1A:ZentriVantor", "16");
    const std::string failed = "The software configuration cannot be read because of a communications error.";
    const std::string notStarted = "the file transfer (TFTP) could not be started on this computer.";
    struct Case {
        const char* at;
        long result;
        int ends;  // ends reported before it
        std::string says;
    } const cases[] = {
        {"read(0)", CSwmDocCore::kTransferNotStarted, 0, failed + "\n\nIUA:ORVU 19: " + notStarted},
        {"read(1)", CSwmDocCore::kTransferNotStarted, 1, failed + "\n\nOU1A:ZentriVantor: " + notStarted},
        {"swsw(0)", -1, 2, failed},
        {"hwhw(1)", -1, 7, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        doc.log.clear();
        ui.errors.clear();
        doc.refuse = {{c.at, c.result}};
        logic.StartConfigurationRead();
        for (int i = 0; i < c.ends && (logic.State().word & swmop::kRead); ++i) logic.OnCoreReport(step(active(), -3));
        EXPECT_EQ(doc.log.back(), c.at);
        EXPECT_EQ(ui.errors, std::vector<std::string>{c.says});
        EXPECT_EQ(logic.State().word, 0);
        EXPECT_FALSE(logic.State().loaded);
        EXPECT_TRUE(logic.IsCommandEnabled(swmcmd::kRefresh));
    }
}

// Stop ends the read of the banks at each of its waits on the node (a unit's file transfer, each
// compatibility read): that step is stopped, nothing further is asked, the user is told once, and
// what the stopped step still reports (a failure, a transaction's -1 end) changes nothing.
TEST_F(SwmLogicTest, StopEndsTheReadOfTheBanksAtEachOfItsWaits) {
    struct Case {
        const char* name;
        int steps;  // ends reported before the Stop
    } const cases[] = {{"first unit's transfer", 0}, {"second unit's transfer", 1}, {"SW/SW read", 2},
                       {"HW/SW read", 3},            {"HW/HW read", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.errors.clear();
        doc.readsStopped.clear();
        logic.StartConfigurationRead();
        for (int i = 0; i < c.steps; ++i) logic.OnCoreReport(step(active(), -3));
        ASSERT_TRUE(logic.CanStopOperation());
        ASSERT_TRUE(logic.CanStopRead());
        const long id = active();
        const std::size_t asked = doc.log.size();
        logic.StopOperation();
        EXPECT_EQ(doc.readsStopped, std::vector<long>{id});
        EXPECT_EQ(logic.State().word, 0);
        EXPECT_FALSE(logic.CanStopOperation());
        EXPECT_EQ(swmtest::NotAllNotRead(logic.Rows()), "");
        EXPECT_EQ(ui.errors, std::vector<std::string>{
                                 "The software configuration was not read: reading it from the node was stopped by "
                                 "the user."});
        logic.OnCoreReport(error(id, 108));
        // A stopped transaction ends with -1; a killed file transfer only fails.
        if (c.steps >= 2) logic.OnCoreReport(step(id, -1, -1));
        logic.OnCoreReport(step(id, -3));
        EXPECT_EQ(doc.log.size(), asked) << "asked the node again after the Stop";
        EXPECT_EQ(ui.errors.size(), 1u);
        EXPECT_EQ(logic.State().word, 0);
        EXPECT_TRUE(logic.IsCommandEnabled(swmcmd::kRefresh));
        EXPECT_TRUE(logic.CanCloseWindow());
    }
}

TEST_F(SwmLogicTest, ActivationWithAndWithoutReset) {
    for (bool reset : {false, true}) {
        doc.log.clear();
        logic.Rows().clear();
        addRow(bank(3, 1, 0, 2), true);
        loaded();
        logic.resetAfterActivation = reset;
        ui.yes = true;
        logic.Activate();
        EXPECT_EQ(ui.suspended, reset ? 2 : 1);
        const long before = active();
        logic.OnCoreReport(step(before, -4, 5));  // the start report changes nothing
        EXPECT_EQ(active(), before);
        logic.OnCoreReport(step(active(), 0));
        logic.OnCoreReport(step(active(), 2));
        logic.OnCoreReport(step(active(), -3));
        if (reset) {
            EXPECT_EQ(logic.State().stepOffset, 2);
            logic.OnCoreReport(step(active(), 1));
            EXPECT_EQ(logic.State().stepCounter, 3);  // the reset continues after the activation
            logic.OnCoreReport(step(active(), -3));
        }
        logic.OnCoreReport(step(active(), -3));  // the refresh's end
        const std::vector<std::string> want =
            reset ? std::vector<std::string>{"activate", "reset", "refresh"}
                  : std::vector<std::string>{"activate", "refresh"};
        EXPECT_EQ(doc.log, want);
        EXPECT_EQ(logic.State().word, 0);
    }
    EXPECT_EQ(ui.refreshedAfterActivation, 2);
    // The reset question came only with the check box set.
    EXPECT_EQ(ui.questions.size(), 1u);
}

TEST_F(SwmLogicTest, NoToTheResetQuestionCancelsAndAFailedActivationGivesTheRefreshBack) {
    addRow(bank(3, 1, 0, 2), true);
    loaded();
    logic.resetAfterActivation = true;
    ui.yes = false;
    logic.Activate();
    EXPECT_TRUE(doc.log.empty());
    ui.yes = true;
    logic.Activate();
    logic.OnCoreReport(error(active(), 3));
    EXPECT_EQ(ui.applied, 1);
    EXPECT_EQ(ui.status.back(), "Activation failed or downgrade forbidden");
}

TEST_F(SwmLogicTest, EraseErrorEndsAtOnceAndLaterReportsAreAbsorbed) {
    addRow(bank(3, 1, 0, 2), true);
    loaded();
    logic.Erase();
    ASSERT_EQ(ui.status.back(), "Erasing...");
    const long tid = active();
    logic.OnCoreReport(step(tid, -4, 1));
    logic.OnCoreReport(error(tid, 102));
    EXPECT_EQ(logic.State().word, 0);
    EXPECT_EQ(logic.State().lastError, 102);
    logic.OnCoreReport(step(tid, 0));
    logic.OnCoreReport(step(tid, -3));
    EXPECT_EQ(doc.log, std::vector<std::string>{"erase"});  // no refresh
    EXPECT_EQ(logic.State().word, 0);
}

TEST_F(SwmLogicTest, ErrorOneHundredFourRefreshesInsteadOfEnding) {
    addRow(bank(3, 1, 0, 2), true);
    loaded();
    logic.Validate();
    logic.OnCoreReport(error(active(), 104));
    EXPECT_EQ(logic.State().word, swmop::kValidate);
    logic.OnCoreReport(step(active(), -3));
    EXPECT_EQ(doc.log, (std::vector<std::string>{"validate", "refresh"}));
    EXPECT_EQ(logic.State().word, 0);
}

namespace {

// The window's operations on the selected rows, by name.
struct Operation {
    const char* name;
    std::function<void(CSwmWindowLogic&)> start;
};
const Operation kOperations[] = {
    {"erase", [](CSwmWindowLogic& l) { l.Erase(); }},
    {"validate", [](CSwmWindowLogic& l) { l.Validate(); }},
    {"user label", [](CSwmWindowLogic& l) { l.ChangeUserLabel("Field"); }},
    {"cancel pending", [](CSwmWindowLogic& l) { l.CancelStba(); }},
    {"activate", [](CSwmWindowLogic& l) { l.Activate(); }},
};

}  // namespace

// A refusal of any operation reaches the user naming the unit, the bank and the node's reason;
// the operation ends, with it its status text, and the refused bank leaves the selection.
TEST_F(SwmLogicTest, EveryRefusalIsShownAndEndsTheOperation) {
    doc.Core().AddSwmFe(3, "OU1A:ZentriVantor", "16");
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        onlyBankPicked(3, 1);
        ui.errors.clear();
        ui.status.clear();
        op.start(logic);
        ASSERT_NE(logic.State().word, 0);
        SSwmTransactionReport r = error(active(), 102);
        r.unit = 3;
        r.softwareId = 1;
        r.reason = "the node refused it ('!': missing access rights)";
        logic.OnCoreReport(r);
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_NE(ui.errors[0].find("OU1A:ZentriVantor - bank 1: " + r.reason), std::string::npos) << ui.errors[0];
        EXPECT_EQ(logic.State().word, 0);
        EXPECT_TRUE(ui.status.empty() || ui.status.back() != "Erasing...");
        const auto lock = doc.Core().LockSelections();
        EXPECT_TRUE(doc.Core().GetSelectionList().empty());
    }
}

// Each operation takes exactly the banks the user selected for it, never an entry an earlier run
// left in the core's selection.
TEST_F(SwmLogicTest, EveryOperationBuildsItsSelectionAfresh) {
    auto stale = bank(4, 0, 0, 2);
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        logic.State().word = 0;
        logic.Rows().clear();
        auto picked = bank(3, 1, 0, 2);
        addRow(picked, true);
        loaded();
        doc.Core().ClearAllSelections();
        auto* left = new CSwmSelItem;
        left->SetReference(stale.get());
        doc.Core().AddSelection(left);
        op.start(logic);
        const auto lock = doc.Core().LockSelections();
        const auto& list = doc.Core().GetSelectionList();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->GetReference(), picked.get());
    }
    doc.Core().ClearAllSelections();
}

// An operation with no bank to act on sends nothing and says why: nothing selected, or the list read
// again while the operation's question was open (the read after a task that ended meanwhile).
TEST_F(SwmLogicTest, AnOperationWithNoBankToActOnSendsNothingAndSaysWhy) {
    for (const bool duringQuestion : {false, true}) {
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(std::string(op.name) + (duringQuestion ? ", list read again during its question" : ""));
            logic.State() = SwmOpState{};
            doc.Core().ClearAllSelections();
            onlyBankPicked(3, 1);
            logic.Rows()[0].selected = duringQuestion;
            logic.resetAfterActivation = true;
            ui.errors.clear();
            ui.questions.clear();
            ui.onAsk = duringQuestion ? std::function<void()>([this] { logic.OnRefresh(); }) : nullptr;
            doc.log.clear();
            op.start(logic);
            ui.onAsk = nullptr;
            if (duringQuestion && ui.questions.empty()) continue;  // no question: nothing changed under it
            for (const std::string& registration : doc.log)
                EXPECT_EQ(registration.rfind("read(", 0), 0u) << "sent with no bank to act on: " << registration;
            EXPECT_EQ(ui.errors.size(), 1u) << ::testing::PrintToString(doc.log);
            if (ui.errors.empty()) continue;
            EXPECT_EQ(ui.errors[0].rfind("Nothing was sent to the node", 0), 0u) << ui.errors[0];
            EXPECT_EQ(logic.State().word & swmop::kBankOperations, 0);
        }
    }
    logic.State() = SwmOpState{};
    doc.Core().ClearAllSelections();
    // Greyed, the buttons say why.
    onlyBankPicked(3, 1);
    logic.Rows()[0].selected = false;
    for (int id : {swmcmd::kErase, swmcmd::kActivate}) {
        EXPECT_FALSE(logic.IsCommandEnabled(id));
        EXPECT_NE(logic.DisabledReason(id).find("Select"), std::string::npos) << id;
    }
}

// The read of the banks after an operation, when the node refuses one unit's list: that unit alone is
// not read, the read goes on to the other units, and at its end one message names the refused unit with
// the node's reason, together with a unit whose transfer then failed otherwise.
TEST_F(SwmLogicTest, AListRefusedInTheReadAfterAnOperationIsThatUnitsAlone) {
    struct Case {
        const char* name;
        void (*start)(CSwmWindowLogic&);
        bool thenSilent;  // unit 4's transfer then fails without a refusal
    } const cases[] = {
        {"erase", [](CSwmWindowLogic& l) { l.Erase(); }, false},
        {"label", [](CSwmWindowLogic& l) { l.ChangeUserLabel("x"); }, false},
        {"activation", [](CSwmWindowLogic& l) { l.Activate(); }, false},
        {"erase, then a silent unit", [](CSwmWindowLogic& l) { l.Erase(); }, true},
        {"activation, then a silent unit", [](CSwmWindowLogic& l) { l.Activate(); }, true},
    };
    short refusedUnit = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Units of their own for each case: a unit left unread stays so in the document.
        refusedUnit = static_cast<short>(refusedUnit + 2);
        const short otherUnit = static_cast<short>(refusedUnit + 1);
        logic.Rows().clear();
        addRow(bank(refusedUnit, 1, 0, 2), true);
        addRow(bank(otherUnit, 1, 0, 2), true);
        loaded();
        ui.errors.clear();
        c.start(logic);
        logic.OnCoreReport(step(active(), -3, -1));
        ASSERT_EQ(doc.log.back(), "refresh");
        const long refresh = active();
        SSwmTransactionReport refused = error(refresh, 108);
        refused.unit = refusedUnit;
        refused.reason = "the node's file transfer failed: access violation";
        refused.refused = true;
        logic.OnCoreReport(refused);
        // The read goes on: the window follows it to its end.
        EXPECT_NE(logic.State().word, 0);
        EXPECT_TRUE(ui.errors.empty()) << ::testing::PrintToString(ui.errors);
        if (c.thenSilent) {
            SSwmTransactionReport silent = error(refresh, 108);
            silent.unit = otherUnit;
            silent.reason = "the node's file transfer did not answer";
            logic.OnCoreReport(silent);
        } else {
            logic.OnCoreReport(step(refresh, -3, -1));
        }
        EXPECT_EQ(logic.State().word, 0);
        EXPECT_TRUE(doc.IsUnitUnread(refusedUnit));
        ASSERT_EQ(ui.errors.size(), 1u) << ::testing::PrintToString(ui.errors);
        const std::string& told = ui.errors[0];
        const std::string refusedName = "Unit " + std::to_string(refusedUnit);
        EXPECT_NE(told.find(refusedName + ": the node's file transfer failed: access violation."), std::string::npos)
            << told;
        EXPECT_EQ(told.find("did not answer") != std::string::npos, c.thenSilent) << told;
        EXPECT_EQ(told.find("unit " + std::to_string(otherUnit)) != std::string::npos, c.thenSilent) << told;
        if (!c.thenSilent) EXPECT_FALSE(doc.IsUnitUnread(otherUnit));
        // Its rows say so, and offer nothing to act on.
        logic.UpdateRowTexts();
        for (const SwmBankRow& r : logic.Rows())
            if (r.unit->GetFE() == refusedUnit) EXPECT_EQ(r.texts[5], "Not read");
        logic.SelectOnly(0);
        ASSERT_EQ(logic.Rows()[0].unit->GetFE(), refusedUnit);
        EXPECT_FALSE(logic.IsCommandEnabled(swmcmd::kErase));
        EXPECT_NE(logic.DisabledReason(swmcmd::kErase).find(refusedName + " were not read"), std::string::npos)
            << logic.DisabledReason(swmcmd::kErase);
        // A later report of the ended read changes nothing.
        logic.OnCoreReport(step(refresh, -3, -1));
        EXPECT_EQ(ui.errors.size(), 1u);
    }
}

// The read of the banks after an operation that could not be started is said, not passed over: the
// list would show the banks as they were before the operation.
TEST_F(SwmLogicTest, ARefreshAfterAnOperationThatCannotStartIsSaid) {
    doc.Core().AddSwmFe(3, "OU1A:ZentriVantor", "16");
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        logic.State().word = 0;
        onlyBankPicked(3, 1);
        ui.errors.clear();
        doc.refuse = {{"refresh", -1}};
        op.start(logic);
        ASSERT_NE(logic.State().word, 0);
        logic.OnCoreReport(step(active(), 1, 0));
        logic.OnCoreReport(step(active(), -3));
        ASSERT_EQ(ui.errors.size(), 1u) << ::testing::PrintToString(ui.errors);
        EXPECT_EQ(ui.errors[0].rfind("The banks were not read after ", 0), 0u) << ui.errors[0];
        EXPECT_NE(ui.errors[0].find(": their read could not be started. Refresh reads them again."), std::string::npos)
            << ui.errors[0];
        EXPECT_EQ(logic.State().word, 0);
    }
    // The reset after an activation that could not be started: the activation was taken all the same.
    logic.resetAfterActivation = true;
    onlyBankPicked(3, 1);
    ui.errors.clear();
    doc.refuse = {{"reset", -1}};
    logic.Activate();
    logic.OnCoreReport(step(active(), 1, 0));
    logic.OnCoreReport(step(active(), -3));
    EXPECT_EQ(ui.errors, std::vector<std::string>{"The unit reset after the activation could not be started: the unit "
                                                  "runs the activated release after its next reset. Refresh reads "
                                                  "the banks again."});
    EXPECT_EQ(logic.State().word, 0);
    EXPECT_EQ(logic.Rows()[0].unit->GetActivity(), 1);  // pending
    doc.refuse.clear();
}

// ---------------------------------------------------------------- banks view

TEST_F(SwmLogicTest, CommandEnableTable) {
    struct Case {
        std::uint32_t status, activity;
        std::uint32_t otherStatus, otherActivity;  // another bank of the same unit
        bool erase, activate, cancel, validate, download, copy;
    };
    // status 0 Valid 1 Invalid 2 Empty 3 Locked; activity 0 Active 1 Active-pending 2 Inactive
    const Case cases[] = {
        {0, 2, 0, 0, true, true, false, true, true, true},     // valid inactive
        {0, 0, 0, 2, false, false, false, true, false, true},  // valid active
        {0, 1, 0, 0, false, true, true, true, false, true},    // valid active-pending: no node erases it
        {0, 2, 0, 1, true, false, false, true, true, true},    // the other bank is pending
        {2, 2, 0, 0, false, false, false, false, true, false}, // empty
        {3, 2, 0, 0, true, false, false, true, false, false},  // locked, no continuation
        {1, 2, 0, 0, true, false, false, true, true, false},   // invalid
    };
    for (const Case& c : cases) {
        logic.Rows().clear();
        addRow(bank(4, 0, c.otherStatus, c.otherActivity));
        addRow(bank(4, 1, c.status, c.activity), true);
        loaded();
        const std::string what = std::to_string(c.status) + "/" + std::to_string(c.activity);
        EXPECT_EQ(logic.IsCommandEnabled(swmcmd::kErase), c.erase) << what;
        // The pending bank's Erase says why it is off.
        EXPECT_EQ(logic.DisabledReason(swmcmd::kErase).empty(), c.activity != 1) << what;
        EXPECT_EQ(logic.IsCommandEnabled(swmcmd::kActivate), c.activate) << what;
        EXPECT_EQ(logic.IsCommandEnabled(swmcmd::kResetCheck), c.activate) << what;
        EXPECT_EQ(logic.IsCommandEnabled(swmcmd::kCancelStba), c.cancel) << what;
        EXPECT_EQ(logic.IsCommandEnabled(swmcmd::kValidate), c.validate) << what;
        EXPECT_EQ(logic.CanDownload(), c.download) << what;
        EXPECT_EQ(logic.CanCopy(), c.copy) << what;
    }
    // A Locked, Inactive bank takes a download when its unit can continue one.
    doc.continueSupport[4] = true;
    EXPECT_TRUE(logic.CanDownload());
    // The download goes to the selected bank: the current row left on another bank by a Ctrl+click
    // does not vouch for it (an Active or a Locked bank the rules keep from a download).
    doc.continueSupport[4] = false;
    for (std::uint32_t selectedStatus : {0u, 3u}) {
        logic.Rows().clear();
        addRow(bank(4, 0, selectedStatus, selectedStatus == 0 ? 0u : 2u), true);
        addRow(bank(4, 1, 0, 2));
        logic.SetFocusedRow(1);
        EXPECT_FALSE(logic.CanDownload()) << selectedStatus;
    }
    // Not loaded: nothing but Refresh.
    logic.State().loaded = false;
    EXPECT_FALSE(logic.IsCommandEnabled(swmcmd::kProperties));
    EXPECT_FALSE(logic.IsCommandEnabled(swmcmd::kPrint));
    EXPECT_TRUE(logic.IsCommandEnabled(swmcmd::kRefresh));
}

TEST_F(SwmLogicTest, RowTexts) {
    doc.release[5] = "Release 7";
    const auto empty = logic.GetColumnTexts(*bank(3, 0, 2, 2));
    EXPECT_EQ(empty[2], "");
    EXPECT_EQ(empty[3], "");
    EXPECT_EQ(empty[0], "Hardware Unit");  // no unit index
    // Program Id is always the program, Version the release: by its name where the node has one.
    const auto named = logic.GetColumnTexts(*bank(5, 0, 0, 0));
    EXPECT_EQ(named[2], "P1ABC");
    EXPECT_EQ(named[3], "Release 7");
    const auto plain = logic.GetColumnTexts(*bank(3, 0, 0, 0));
    EXPECT_EQ(plain[2], "P1ABC");
    EXPECT_EQ(plain[3], "R2A");
    EXPECT_EQ(plain[1], "");  // near end
    const auto far = logic.GetColumnTexts(*bank(2003, 0, 0, 0, "P1ABC", 2));
    EXPECT_EQ(far[1], "2");
}

// ---------------------------------------------------------------- tasks

TEST_F(SwmLogicTest, TwoDownloadsRunOneAfterTheOther) {
    addRow(bank(3, 0, 0, 2), true);
    addRow(bank(4, 0, 0, 2), true);
    loaded();
    doc.continueSupport[3] = false;
    logic.PrepareDownload("/no/such/image.bin");
    // The product code differs from the unreadable image: the question, answered Yes.
    ASSERT_EQ(logic.Tasks().size(), 2u);
    ASSERT_EQ(doc.log.size(), 1u);
    EXPECT_EQ(doc.log[0], "download /no/such/image.bin");
    const long first = active();
    EXPECT_EQ(logic.Tasks()[0].item->GetTaskStatus(), swmtext::kWorking);
    EXPECT_EQ(logic.Tasks()[1].item->GetTaskStatus(), swmtext::kPending);
    logic.OnCoreReport(step(first, -4, 199));
    EXPECT_TRUE(logic.Tasks()[0].hasBar);
    EXPECT_EQ(logic.Tasks()[0].barMax, 200);
    logic.OnCoreReport(step(first, 50));
    EXPECT_EQ(logic.Tasks()[0].barPos, 50);
    logic.OnCoreReport(step(first, -1, -1));
    EXPECT_EQ(logic.Tasks()[0].item->GetTaskStatus(), swmtext::kSucceeded);
    EXPECT_EQ(logic.Tasks()[1].item->GetTaskStatus(), swmtext::kWorking);
    EXPECT_EQ(doc.log.size(), 2u);
    EXPECT_EQ(doc.Core().GetSelectionList().size(), 1u);  // the first task's own entry went
    logic.OnCoreReport(step(active(), -1, -1));
    // After the last task the configuration is read again.
    EXPECT_EQ(doc.log.back(), "read(0)");
}

TEST_F(SwmLogicTest, StopMovesToTheNextTaskAndDropsTheStoppedOnesReports) {
    addRow(bank(3, 0, 0, 2), true);
    addRow(bank(4, 0, 0, 2), true);
    loaded();
    logic.PrepareDownload("/no/such/image.bin");
    const long first = active();
    logic.Tasks()[0].selected = true;
    logic.StopActiveTask();
    EXPECT_EQ(doc.stopped, std::vector<long>{first});
    EXPECT_EQ(logic.Tasks()[0].item->GetTaskStatus(), swmtext::kStopped);
    EXPECT_EQ(logic.Tasks()[1].item->GetTaskStatus(), swmtext::kWorking);
    const std::size_t registered = doc.log.size();
    logic.OnCoreReport(step(first, -1, -1));  // the stopped transaction's late abort
    EXPECT_EQ(doc.log.size(), registered);
    EXPECT_EQ(logic.Tasks()[1].item->GetTaskStatus(), swmtext::kWorking);
}

// A stopped copy's row says how the stop ended on the node, as its worker reports it before its end:
// plainly stopped, stopped before the node started, or a stop the node did not confirm, named with
// the destination bank and the node's reason and told in a message too (the node may go on copying),
// also when the row was removed meanwhile. The stopped worker's other late reports change nothing.
TEST_F(SwmLogicTest, AStoppedCopySaysHowTheStopEndedOnTheNode) {
    struct Case {
        const char* name;
        bool remove;
        long outcome;  // 0: none
        const char* reason;
        const char* status;  // "" when the row was removed
        const char* said;    // "" for no message
    } const cases[] = {
        {"abort taken", false, 0, "", "stopped by the user", ""},
        {"before the copy was ordered", false, swm::kStoppedBeforeStart, "",
         "stopped before the node started copying", ""},
        {"abort refused", false, swm::kStopNotConfirmed,
         "the node refused it ('#': not possible in the bank's present state)",
         "stop not confirmed (unit 4 - bank 0: the node refused it ('#': not possible in the bank's present state))",
         "The node did not confirm the stop of the copy to unit 4 - bank 0: the node refused it ('#': not possible "
         "in the bank's present state). The node may go on copying into that bank"},
        {"abort unanswered, row removed", true, swm::kStopNotConfirmed, "the node did not answer", "",
         "The node did not confirm the stop of the copy to unit 4 - bank 0: the node did not answer. The node may go "
         "on copying into that bank"},
    };
    doc.running = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logic.Tasks().clear();
        logic.Rows().clear();
        ui.errors.clear();
        addRow(bank(3, 0, 0, 0), true);
        addRow(bank(4, 0, 0, 2));
        loaded();
        logic.Rows()[1].unit->SetSelectedForCopy(true);
        logic.CopyToMarkedTargets();
        ASSERT_EQ(logic.Tasks().size(), 1u);
        const long tid = active();
        logic.Tasks()[0].selected = true;
        if (c.remove) logic.RemoveSelectedTasks();
        else logic.StopActiveTask();
        SSwmTransactionReport late = error(tid, 102);
        late.unit = 4;
        late.softwareId = 0;
        late.reason = "the node did not answer";
        logic.OnCoreReport(late);
        if (c.outcome) {
            SSwmTransactionReport outcome = error(tid, c.outcome);
            if (*c.reason) {
                outcome.unit = 4;
                outcome.softwareId = 0;
                outcome.reason = c.reason;
            }
            logic.OnCoreReport(outcome);
        }
        logic.OnCoreReport(step(tid, -1, -1));
        if (*c.status) {
            ASSERT_EQ(logic.Tasks().size(), 1u);
            EXPECT_EQ(logic.Tasks()[0].item->GetTaskStatus(), c.status);
        } else {
            EXPECT_TRUE(logic.Tasks().empty());
        }
        if (*c.said) {
            ASSERT_EQ(ui.errors.size(), 1u) << ::testing::PrintToString(ui.errors);
            EXPECT_EQ(ui.errors[0].rfind(c.said, 0), 0u) << ui.errors[0];
        } else {
            EXPECT_TRUE(ui.errors.empty()) << ::testing::PrintToString(ui.errors);
        }
    }
}

// A bank operation's Stop stops its transaction, the one reading the banks after it too, says which was
// stopped and by whom, and drops what the stopped transaction still reports.
TEST_F(SwmLogicTest, StoppingABankOperationSaysWhatWasStoppedAndDropsItsLateReports) {
    struct Case {
        const char* name;
        void (*start)(CSwmWindowLogic&);
        bool toRefresh;  // stopped while the banks are read after the operation's commands
        const char* said;
    } const cases[] = {
        {"erase", [](CSwmWindowLogic& l) { l.Erase(); }, false, "The erase was stopped by the user."},
        {"erase's refresh", [](CSwmWindowLogic& l) { l.Erase(); }, true,
         "The refresh after erase was stopped by the user."},
        {"validation", [](CSwmWindowLogic& l) { l.Validate(); }, false, "The validation was stopped by the user."},
        {"activation", [](CSwmWindowLogic& l) { l.Activate(); }, false, "The activation was stopped by the user."},
    };
    addRow(bank(3, 1, 0, 2), true);
    loaded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(logic.CanStopOperation());
        ui.errors.clear();
        doc.stopped.clear();
        c.start(logic);
        if (c.toRefresh) logic.OnCoreReport(step(active(), -3, -1));
        ASSERT_TRUE(logic.CanStopOperation());
        const long tid = active();
        logic.StopOperation();
        EXPECT_EQ(doc.stopped, std::vector<long>{tid});
        EXPECT_EQ(logic.State().word, 0);
        EXPECT_FALSE(logic.CanStopOperation());
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_EQ(ui.errors[0].rfind(c.said, 0), 0u) << ui.errors[0];
        EXPECT_EQ(ui.errors[0].find("did not answer"), std::string::npos);
        SSwmTransactionReport late = step(tid, -1, -1);
        logic.OnCoreReport(late);
        late.event = SWM_REPORT_ERROR;
        late.reason = "the node did not answer";
        logic.OnCoreReport(late);
        EXPECT_EQ(ui.errors.size(), 1u);
        EXPECT_EQ(logic.State().word, 0);
    }
}

// A Stop only asks the worker, which still runs until the link's cancel ends its wait: the window
// waits for its end report before it shows the stop, offers no second Stop and nothing that would
// run beside the stopped worker meanwhile; what the worker reports before its end, and anything
// after it, changes nothing.
TEST_F(SwmLogicTest, AStopAsksTheWorkerAndTheWindowShowsTheStopWhenItsEndIsReported) {
    struct Case {
        const char* name;
        void (*start)(CSwmWindowLogic&);
        bool toRefresh;
        const char* said;
    } const cases[] = {
        {"erase", [](CSwmWindowLogic& l) { l.Erase(); }, false, "The erase was stopped by the user."},
        {"erase's refresh", [](CSwmWindowLogic& l) { l.Erase(); }, true,
         "The refresh after erase was stopped by the user."},
        {"label", [](CSwmWindowLogic& l) { l.ChangeUserLabel("x"); }, false,
         "The user label change was stopped by the user."},
        {"activation", [](CSwmWindowLogic& l) { l.Activate(); }, false, "The activation was stopped by the user."},
    };
    addRow(bank(3, 1, 0, 2), true);
    loaded();
    doc.running = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.errors.clear();
        doc.stopped.clear();
        const int applied = ui.applied;
        c.start(logic);
        if (c.toRefresh) logic.OnCoreReport(step(active(), -3, -1));
        const long tid = active();
        const std::uint16_t running = logic.State().word;
        ASSERT_TRUE(logic.CanStopOperation());
        logic.StopOperation();
        EXPECT_EQ(doc.stopped, std::vector<long>{tid});
        // Asked, not over: nothing is said yet and the window is not idle.
        EXPECT_TRUE(ui.errors.empty());
        EXPECT_EQ(logic.State().word, running);
        EXPECT_FALSE(logic.CanStopOperation());
        EXPECT_FALSE(logic.IsCommandEnabled(swmcmd::kRefresh));
        logic.StopOperation();
        EXPECT_EQ(doc.stopped.size(), 1u);
        // What the worker still reports before its end belongs to nothing.
        logic.OnCoreReport(step(tid, 0, 0));
        logic.OnCoreReport(step(tid, -3, -1));
        SSwmTransactionReport failed = error(tid, 102);
        failed.reason = "the node did not answer";
        logic.OnCoreReport(failed);
        EXPECT_TRUE(ui.errors.empty());
        EXPECT_EQ(logic.State().word, running);
        // Its end: the window shows the stop, once.
        logic.OnCoreReport(step(tid, -1, -1));
        EXPECT_EQ(logic.State().word, 0);
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_EQ(ui.errors[0].rfind(c.said, 0), 0u) << ui.errors[0];
        EXPECT_EQ(ui.applied - applied, running & swmop::kActivate ? 1 : 0);
        EXPECT_TRUE(logic.IsCommandEnabled(swmcmd::kRefresh));
        logic.OnCoreReport(step(tid, -1, -1));
        logic.OnCoreReport(failed);
        EXPECT_EQ(ui.errors.size(), 1u);
        EXPECT_EQ(logic.State().word, 0);
    }
}

// A stopped task whose worker still runs holds the next task back until that worker reports its end
// (the two would share the link), and the next task then starts; the same with Remove of the running
// row.
TEST_F(SwmLogicTest, TheNextTaskStartsWhenTheStoppedOnesWorkerHasEnded) {
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "remove" : "stop");
        logic.Tasks().clear();
        logic.Rows().clear();
        addRow(bank(3, 0, 0, 2), true);
        addRow(bank(4, 0, 0, 2), true);
        loaded();
        doc.running = true;
        doc.stopped.clear();
        logic.PrepareDownload("/no/such/image.bin");
        ASSERT_EQ(logic.Tasks().size(), 2u);
        const long first = active();
        logic.Tasks()[0].selected = true;
        if (remove) logic.RemoveSelectedTasks();
        else logic.StopActiveTask();
        EXPECT_EQ(doc.stopped, std::vector<long>{first});
        SwmTask& next = logic.Tasks()[remove ? 0 : 1];
        if (!remove) {
            EXPECT_EQ(logic.Tasks()[0].item->GetTaskStatus(), swmtext::kStopped);
        }
        EXPECT_EQ(next.item->GetTaskStatus(), swmtext::kPending);
        const std::size_t registered = doc.log.size();
        logic.OnCoreReport(step(first, 7, 0));
        EXPECT_EQ(doc.log.size(), registered);
        EXPECT_FALSE(logic.IsCommandEnabled(swmcmd::kRefresh));
        logic.OnCoreReport(step(first, -1, -1));
        EXPECT_EQ(next.item->GetTaskStatus(), swmtext::kWorking);
        EXPECT_EQ(doc.log.size(), registered + 1);
        const long second = active();
        EXPECT_NE(second, first);
        logic.OnCoreReport(step(first, -1, -1));
        EXPECT_EQ(next.item->GetTaskStatus(), swmtext::kWorking);
        EXPECT_EQ(active(), second);
        // The second ends as usual.
        logic.OnCoreReport(step(second, -1, -1));
        EXPECT_EQ(next.item->GetTaskStatus(), swmtext::kSucceeded);
        doc.running = false;
    }
}

// Stop is offered for the running task in every state, "working" too (a task waiting on a node that
// does not answer has not reported its start); Remove keeps its rule.
TEST_F(SwmLogicTest, StopAndRemoveOfferedByTheSelectedRowsState) {
    addRow(bank(3, 0, 0, 2), true);
    addRow(bank(4, 0, 0, 2), true);
    loaded();
    logic.PrepareDownload("/no/such/image.bin");
    ASSERT_EQ(logic.Tasks().size(), 2u);
    struct Case {
        const char* name;
        std::size_t row;
        const std::string* status;  // set on the running row first; null leaves it
        bool stop, remove;
    } const cases[] = {
        {"running, working", 0, &swmtext::kWorking, true, false},
        {"running, started", 0, &swmtext::kRunning, true, true},
        {"pending", 1, nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.status) logic.Tasks()[0].item->SetTaskStatus(*c.status);
        for (std::size_t i = 0; i < logic.Tasks().size(); ++i) logic.Tasks()[i].selected = i == c.row;
        EXPECT_EQ(logic.CanStopActiveTask(), c.stop);
        EXPECT_EQ(logic.CanRemoveTask(), c.remove);
    }
    // Stopped while "working", the row reads as stopped by the user and the next task starts.
    logic.Tasks()[0].item->SetTaskStatus(swmtext::kWorking);
    for (std::size_t i = 0; i < logic.Tasks().size(); ++i) logic.Tasks()[i].selected = i == 0;
    const long first = active();
    logic.StopActiveTask();
    EXPECT_EQ(doc.stopped, std::vector<long>{first});
    EXPECT_EQ(logic.Tasks()[0].item->GetTaskStatus(), swmtext::kStopped);
    EXPECT_EQ(logic.Tasks()[1].item->GetTaskStatus(), swmtext::kWorking);
    EXPECT_TRUE(ui.errors.empty()) << ::testing::PrintToString(ui.errors);
}

// A pending task removed before it ran gives its banks back what the node last said of them (not the
// window's own "Waiting" until the next read); a bank another task still holds keeps that task's state.
TEST_F(SwmLogicTest, ARemovedPendingTaskGivesItsBanksBackWhatTheNodeSaid) {
    addRow(bank(3, 0, 0, 2), true);  // the running download's bank
    addRow(bank(5, 0, 0, 0));        // an active bank, copied from
    addRow(bank(4, 1, 0, 2));        // an inactive bank, copied to
    addRow(bank(6, 1, 1, 2));        // an invalid inactive bank, copied to
    addRow(bank(7, 1, 0, 2));        // a second download's bank
    loaded();
    doc.continueSupport[3] = false;
    logic.PrepareDownload("/no/such/image.bin");
    ASSERT_EQ(logic.Tasks().size(), 1u);
    ASSERT_EQ(logic.Tasks()[0].item->GetTaskStatus(), swmtext::kWorking);
    // The list is kept in the core's order: rows are found by their unit.
    auto rowOf = [this](int unit) {
        for (std::size_t i = 0; i < logic.Rows().size(); ++i)
            if (logic.Rows()[i].unit->GetFE() == unit) return static_cast<int>(i);
        return -1;
    };
    auto activity = [&](int unit) { return logic.Rows()[static_cast<std::size_t>(rowOf(unit))].unit->GetActivity(); };
    auto shown = [&](int unit) { return logic.Rows()[static_cast<std::size_t>(rowOf(unit))].texts[4]; };
    // Two copies from the active bank wait behind the download.
    for (int target : {4, 6}) {
        logic.SelectOnly(rowOf(5));
        logic.Rows()[static_cast<std::size_t>(rowOf(target))].unit->SetSelectedForCopy(true);
        logic.CopyToMarkedTargets();
    }
    ASSERT_EQ(logic.Tasks().size(), 3u);
    for (int unit : {4, 5, 6}) EXPECT_EQ(shown(unit), "Waiting") << unit;
    // The core counts its selection into a download's progress total: a removed task leaves no entry there.
    auto entriesAreTheTasks = [this] {
        std::multiset<int> entries, tasks;
        {
            const auto lock = doc.Core().LockSelections();
            for (const CSwmSelItem* e : doc.Core().GetSelectionList())
                if (e && e->GetReference()) entries.insert(e->GetReference()->GetFE());
        }
        for (const SwmTask& t : logic.Tasks())
            if (const CSwmSelItem* d = t.item ? t.item->GetDestSwmSelItem() : nullptr)
                tasks.insert(d->GetReference()->GetFE());
        for (int unit : entries) EXPECT_EQ(tasks.count(unit), 1u) << "an entry of unit " << unit << " is left";
    };
    auto removeTask = [&](std::size_t task) {
        for (std::size_t i = 0; i < logic.Tasks().size(); ++i) logic.Tasks()[i].selected = i == task;
        ASSERT_TRUE(logic.CanRemoveTask());
        logic.RemoveSelectedTasks();
        entriesAreTheTasks();
    };
    // The first copy goes: its target shows Inactive again; the source waits for the second copy.
    removeTask(1);
    ASSERT_EQ(logic.Tasks().size(), 2u);
    EXPECT_EQ(activity(4), 2);
    EXPECT_EQ(shown(4), "Inactive");
    EXPECT_EQ(shown(5), "Waiting");
    EXPECT_EQ(shown(6), "Waiting");
    EXPECT_EQ(shown(3), "Running Task");
    // The second goes too: the source is Active again, and the pending-activation flag is as it was.
    removeTask(1);
    ASSERT_EQ(logic.Tasks().size(), 1u);
    EXPECT_EQ(activity(5), 0);
    EXPECT_EQ(shown(5), "Active");
    EXPECT_FALSE(logic.Rows()[static_cast<std::size_t>(rowOf(5))].unit->GetActivePendingFlag());
    EXPECT_EQ(activity(6), 2);
    EXPECT_EQ(shown(6), "Inactive");
    EXPECT_EQ(shown(3), "Running Task");
    // A second download waits as well; removed, its bank is Inactive again.
    logic.SelectOnly(rowOf(7));
    logic.PrepareDownload("/no/such/image.bin");
    ASSERT_EQ(logic.Tasks().size(), 2u);
    EXPECT_EQ(shown(7), "Waiting");
    removeTask(1);
    EXPECT_EQ(activity(7), 2);
    EXPECT_EQ(shown(7), "Inactive");
    EXPECT_EQ(shown(3), "Running Task");
    ASSERT_EQ(logic.Tasks().size(), 1u);
    EXPECT_EQ(logic.Tasks()[0].item->GetTaskStatus(), swmtext::kWorking);
    EXPECT_TRUE(ui.errors.empty()) << ::testing::PrintToString(ui.errors);
}

TEST_F(SwmLogicTest, RemoveAsksForTheRunningRowOnlyAndCancelSkipsIt) {
    addRow(bank(3, 0, 0, 2), true);
    addRow(bank(4, 0, 0, 2), true);
    loaded();
    logic.PrepareDownload("/no/such/image.bin");
    ui.questions.clear();
    logic.Tasks()[1].selected = true;  // pending
    logic.RemoveSelectedTasks();
    EXPECT_TRUE(ui.questions.empty());
    ASSERT_EQ(logic.Tasks().size(), 1u);
    logic.Tasks()[0].selected = true;  // running
    ui.ok = false;
    logic.RemoveSelectedTasks();
    EXPECT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(logic.Tasks().size(), 1u);
}

TEST_F(SwmLogicTest, ASameUnitCopyKeepsCloseDisabled) {
    addRow(bank(3, 0, 0, 0), true);
    addRow(bank(3, 1, 0, 2));
    addRow(bank(4, 0, 1, 2, "P9XYZ"));
    loaded();
    EXPECT_TRUE(logic.CanCloseWindow());
    const auto targets = logic.CopyTargets();
    ASSERT_EQ(targets.size(), 1u);  // another unit's bank has another program id
    EXPECT_EQ(targets[0].first, 1);
    logic.Rows()[1].unit->SetSelectedForCopy(true);
    logic.CopyToMarkedTargets();
    ASSERT_EQ(logic.Tasks().size(), 1u);
    EXPECT_EQ(doc.log.back(), "copy");
    EXPECT_FALSE(logic.CanCloseWindow());
    logic.OnCoreReport(step(active(), -1, -1));
    EXPECT_TRUE(logic.CanCloseWindow());
}

TEST_F(SwmLogicTest, CopyTargetExclusions) {
    addRow(bank(1003, 0, 0, 2, "P1ABC", 3), true);  // the source, on hop 3
    addRow(bank(2005, 0, 0, 2, "P1ABC", 2));         // hop 2: never
    addRow(bank(7, 0, 0, 2, "P1ABC", 0));            // near end, same program: offered
    addRow(bank(8, 0, 3, 2, "P1ABC", 0));            // locked
    addRow(bank(9, 0, 0, 0, "P1ABC", 0));            // active
    addRow(bank(1004, 1, 1, 2, "P1ABC", 3));         // same hop
    const auto t = logic.CopyTargets();
    std::vector<int> rows;
    for (const auto& e : t) rows.push_back(e.first);
    EXPECT_EQ(rows, (std::vector<int>{2, 5}));
    EXPECT_EQ(t[1].second.rfind("Hop 3:", 0), 0u);
}

// ---------------------------------------------------------------- download preparation

TEST_F(SwmLogicTest, ProgramIdVerdicts) {
    EXPECT_EQ(swm::CompareProgramIds("P1ABC", "P1ABC"), 0);
    EXPECT_EQ(swm::CompareProgramIds("P1ABC", "P2XYZ"), -99);
    EXPECT_EQ(swm::CompareProgramIds("X1ABC", "P2XYZ"), 1);
    EXPECT_EQ(swm::CompareProgramIds("P", "P2XYZ"), 1);
    SwFileCompatibilityCheckData d;
    EXPECT_EQ(logic.ShowCompatibilityVerdict(-99, "a.bin", d), 7);
    EXPECT_EQ(ui.errors.size(), 1u);
    EXPECT_TRUE(ui.questions.empty());
    ui.yes = false;
    EXPECT_EQ(logic.ShowCompatibilityVerdict(1, "a.bin", d), 7);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_NE(ui.questions[0].find(" Do you want to continue anyway?"), std::string::npos);
    EXPECT_EQ(logic.ShowCompatibilityVerdict(-4217, "a.bin", d), 7);
}

TEST_F(SwmLogicTest, PacketStateIsReadOnlyWithContinuationAndFarEndIsNotChannelTested) {
    addRow(bank(2003, 0, 0, 2, "P1ABC", 2), true);
    loaded();
    doc.productCode = "";  // an unreadable image gives an empty program id too: equal
    SwFileCompatibilityCheckData d;
    EXPECT_EQ(logic.CheckDownloadCompatibility("/no/such/image.bin", d), 0);
    EXPECT_EQ(doc.packetReads, 0);
    doc.continueSupport[2003] = true;
    EXPECT_EQ(logic.CheckDownloadCompatibility("/no/such/image.bin", d), 0);
    EXPECT_EQ(doc.packetReads, 1);
    EXPECT_EQ(logic.TestDownloadChannel(), 6);
    long result = 0;
    int a = 0, c = 0;
    std::string e;
    EXPECT_FALSE(doc.CSwmDocCore::TestChannel(2003, result, a, c, e));
}

// A download state the node did not give is not read: the message says so and why, not that the
// versions differ (with no versions to name), and gives no advice to erase the bank.
TEST_F(SwmLogicTest, ADownloadStateNotReadIsSaidSoWithItsReason) {
    struct Case {
        const char* name;
        long result;
        const char* reason;
    } const cases[] = {
        {"refused", ovra::kFunctionalError, "(the node refused it ('#'"},
        {"silent", ovra::kTimeout, "(the node did not answer)"},
        {"cut short", ovra::kBadAnswer, "(the node's answer was cut short)"},
    };
    addRow(bank(2, 0, 0, 2, "P1ABC"), true);
    loaded();
    doc.productCode = "";
    doc.continueSupport[2] = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.packetResult = c.result;
        ui.errors.clear();
        SwFileCompatibilityCheckData d;
        const int verdict = logic.CheckDownloadCompatibility("/no/such/image.bin", d);
        EXPECT_EQ(logic.ShowCompatibilityVerdict(verdict, "a.bin", d), 7);
        ASSERT_EQ(ui.errors.size(), 1u);
        const std::string& said = ui.errors[0];
        EXPECT_NE(said.find("the download state of the target bank was not read " + std::string(c.reason)),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("does not match"), std::string::npos) << said;
        EXPECT_EQ(said.find("Erase"), std::string::npos) << said;
    }
}

// ---------------------------------------------------------------- small rules

TEST(SwmRules, ProgressText) {
    EXPECT_EQ(swm::ProgressText(0, 0, 0), "");  // nothing is painted
    EXPECT_EQ(swm::ProgressText(0, 200, 50), "25%");
    EXPECT_EQ(swm::ProgressText(0, 3, 1), "33%");
    EXPECT_EQ(swm::ProgressText(10, 20, 20), "100%");
}

TEST(SwmRules, PageCount) {
    EXPECT_EQ(swm::PageCount(40, 40), 1);
    EXPECT_EQ(swm::PageCount(41, 40), 2);
    EXPECT_EQ(swm::PageCount(0, 40), 1);
    EXPECT_EQ(swm::PageCount(81, 40), 3);
}

TEST(SwmRules, PacketSizesAndChannelHints) {
    EXPECT_EQ(swm::CheckPacketSize(32), "");
    EXPECT_EQ(swm::CheckPacketSize(950), "");
    EXPECT_NE(swm::CheckPacketSize(31).find("32 and 950"), std::string::npos);
    EXPECT_NE(swm::CheckPacketSize(951).find("32 and 950"), std::string::npos);
    EXPECT_EQ(swm::CheckPacketSize(33), "The software packet size must be an even number.");
    EXPECT_EQ(swm::ChannelHint(0), "18 bytes");
    EXPECT_EQ(swm::ChannelHint(12), "1024 bytes");
    EXPECT_EQ(swm::ChannelHint(15), "4096 bytes");
    EXPECT_EQ(swm::ChannelHint(16), "");
}

TEST(SwmRules, UserLabelsAndFarEndNumbers) {
    EXPECT_TRUE(swm::IsUserLabelAllowed("bank one"));
    for (const char* bad : {"a\rb", "a\nb", "a,b"}) EXPECT_FALSE(swm::IsUserLabelAllowed(bad)) << bad;
    EXPECT_FALSE(swm::IsUserLabelAllowed(std::string(80, 'x')));
    EXPECT_EQ(swm::FeNumberText(*bank(2003, 0, 0, 0)), "3");
    EXPECT_EQ(swm::FeNumberText(*bank(7, 0, 0, 0)), "7");
}

TEST(SwmRules, ShortStrings) {
    auto measure = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };
    EXPECT_EQ(swm::MakeShortString("abc", 100, 4, measure), "abc");
    EXPECT_EQ(swm::MakeShortString("abcdefghijklmnop", 100, 4, measure), "abcdef...");
    EXPECT_EQ(swm::MakeShortString(std::string(400, 'x'), 100, 4, measure).size(), 9u);  // no fixed buffer
}

TEST_F(SwmLogicTest, PrintTextUsesTheUnitsOwnProgramId) {
    doc.release[5] = "Release 7";
    addRow(bank(5, 0, 0, 0, "P1OWN"));
    EXPECT_EQ(logic.Rows()[0].texts[3], "Release 7");
    const std::string text = logic.BuildPrintText();
    EXPECT_NE(text.find("\tP1OWN\tR2A\t"), std::string::npos);
    EXPECT_EQ(text.back(), '\r');
}

TEST_F(SwmLogicTest, CancelInTheCloseQuestionKeepsTheRunningTask) {
    addRow(bank(3, 0, 0, 2), true);
    loaded();
    logic.PrepareDownload("/no/such/image.bin");
    ASSERT_NE(logic.ActiveTask(), nullptr);
    ui.ok = false;
    EXPECT_EQ(logic.QueryCloseTasks(), 0);
    EXPECT_NE(logic.ActiveTask(), nullptr);
    EXPECT_TRUE(doc.stopped.empty());
    ui.ok = true;
    EXPECT_EQ(logic.QueryCloseTasks(), 1);
    EXPECT_EQ(doc.stopped.size(), 1u);
    EXPECT_TRUE(logic.Tasks().empty());
    // Nothing to ask once the tasks are gone.
    const std::size_t asked = ui.questions.size();
    EXPECT_EQ(logic.QueryCloseTasks(), 1);
    EXPECT_EQ(ui.questions.size(), asked);
}

TEST_F(SwmLogicTest, AFinishedTaskRemovesItsOwnSelectionEntryOnly) {
    addRow(bank(3, 0, 0, 2), true);
    addRow(bank(4, 0, 0, 2));
    loaded();
    logic.PrepareDownload("/no/such/image.bin");
    const long download = active();
    // Activation of another bank while the download runs replaces the core's selection.
    logic.SelectOnly(1);
    logic.Rows()[1].unit->SetActivity(2);
    logic.Activate();
    ASSERT_EQ(doc.Core().GetSelectionList().size(), 1u);
    CSwmSwUnit* activated = doc.Core().GetSelectionList()[0]->GetReference();
    logic.OnCoreReport(step(download, -1, -1));
    ASSERT_EQ(doc.Core().GetSelectionList().size(), 1u);
    EXPECT_EQ(doc.Core().GetSelectionList()[0]->GetReference(), activated);
}

// Activation may run beside downloads: each follows its own transaction's reports. A download that
// ends or fails at any stage of the activation shows its own outcome (a failure told, never
// "succeeded"); the next download starts without taking the activation's reports; the activation
// still resets and reads its own unit, not a download's, and hands the equipment window its read; the
// whole list is read once, after both.
TEST_F(SwmLogicTest, ATaskAndAnActivationBesideItEachFollowTheirOwnReports) {
    struct Case {
        const char* name;
        bool downloadFirst;  // else the downloads are queued once the activation runs
        bool reset;
        int activationDone;  // activation reports delivered before the download's end: 0, 1 (its own
                             // end), 2 (also the reset's end), 3 (all)
        bool downloadFails;
    } const cases[] = {
        {"fails before the activation's first report", true, true, 0, true},
        {"fails during the unit reset", true, true, 1, true},
        {"fails during the activation's read", true, true, 2, true},
        {"fails after the activation", true, true, 3, true},
        {"ends during the unit reset", true, true, 1, false},
        {"ends during the activation's read", true, false, 1, false},
        {"ends after the activation", true, false, 3, false},
        {"queued during the activation, fails", false, true, 0, true},
        {"queued during the activation, ends during its read", false, false, 1, false},
        {"queued during the activation, ends during the reset", false, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDoc doc;
        Ui ui;
        CSwmWindowLogic logic{doc, ui};
        for (short fe : {3, 4, 5}) {
            SwmBankRow row;
            row.unit = bank(fe, 1, 0, 2);
            row.texts = logic.GetColumnTexts(*row.unit);
            logic.Rows().push_back(std::move(row));
        }
        logic.State().loaded = true;
        // Units 3 and 5 get the image, unit 4's bank is activated.
        auto download = [&] {
            for (std::size_t i = 0; i < 3; ++i) logic.Rows()[i].selected = i != 1;
            logic.SetFocusedRow(0);
            logic.PrepareDownload("/no/such/image.bin");
        };
        auto activate = [&] {
            ASSERT_EQ(logic.Rows()[1].unit->GetFE(), 4);
            logic.SelectOnly(1);
            logic.resetAfterActivation = c.reset;
            ASSERT_TRUE(logic.IsCommandEnabled(swmcmd::kActivate));
            logic.Activate();
        };
        if (c.downloadFirst) download();
        activate();
        if (!c.downloadFirst) download();
        ASSERT_EQ(logic.Tasks().size(), 2u);
        const long first = doc.tidOf("download");
        const long activation = doc.tidOf("activate");
        ASSERT_GE(activation, 0);
        logic.OnCoreReport(step(first, -4, 99));
        int delivered = 0;
        // The activation's next report: its own end, the reset's end, the read's end.
        auto activationStep = [&] {
            if (delivered == 0) {
                logic.OnCoreReport(step(activation, 1, 1));
                logic.OnCoreReport(step(activation, -3, -1));
            } else if (delivered == 1 && c.reset) {
                logic.OnCoreReport(step(doc.tidOf("reset"), 1, -1));
                logic.OnCoreReport(step(doc.tidOf("reset"), -3, -1));
            } else {
                logic.OnCoreReport(step(doc.tidOf("refresh"), -3, -1));
                delivered = 3;
                return;
            }
            ++delivered;
        };
        while (delivered < c.activationDone) activationStep();
        // The download's progress and end.
        logic.OnCoreReport(step(first, 40, -1));
        EXPECT_EQ(logic.Tasks()[0].barPos, 40);
        const std::size_t told = ui.errors.size();
        if (c.downloadFails) {
            SSwmTransactionReport e = error(first, 109);
            e.unit = 3;
            e.softwareId = 1;
            e.reason = "the node holds the bank as Invalid";
            logic.OnCoreReport(e);
            logic.OnCoreReport(error(first, 101));
        }
        logic.OnCoreReport(step(first, -1, -1));
        EXPECT_EQ(logic.Tasks()[0].item->GetTaskStatus(), c.downloadFails ? swmtext::kFailed : swmtext::kSucceeded);
        EXPECT_EQ(ui.errors.size(), told + (c.downloadFails ? 1u : 0u));
        if (c.downloadFails && !ui.errors.empty())
            EXPECT_NE(ui.errors.back().find("The download failed"), std::string::npos) << ui.errors.back();
        // The second download runs and its reports reach its own row.
        const long second = doc.tidOf("download");
        EXPECT_NE(second, first);
        EXPECT_EQ(logic.Tasks()[1].item->GetTaskStatus(), swmtext::kWorking);
        logic.OnCoreReport(step(second, -4, 99));
        logic.OnCoreReport(step(second, 7, -1));
        EXPECT_EQ(logic.Tasks()[1].barPos, 7);
        while (delivered < 3) activationStep();
        EXPECT_EQ(logic.State().word & swmop::kActivate, 0);
        EXPECT_EQ(ui.refreshedAfterActivation, 1);
        std::vector<std::string> seen;
        for (const std::string& name : doc.log)
            if (name == "activate" || name == "reset" || name == "refresh") seen.push_back(name);
        const std::vector<std::string> chain = c.reset ? std::vector<std::string>{"activate", "reset", "refresh"}
                                                       : std::vector<std::string>{"activate", "refresh"};
        EXPECT_EQ(seen, chain);
        // The reset and the read after the activation are the activated unit's alone.
        for (const char* follow : {"reset", "refresh"})
            if (doc.selected.count(follow)) EXPECT_EQ(doc.selected[follow], std::vector<int>{4}) << follow;
        // The whole list is read only once the last download has ended.
        EXPECT_EQ(std::count(doc.log.begin(), doc.log.end(), "read(0)"), 0);
        logic.OnCoreReport(step(second, -1, -1));
        EXPECT_EQ(logic.Tasks()[1].item->GetTaskStatus(), swmtext::kSucceeded);
        EXPECT_EQ(std::count(doc.log.begin(), doc.log.end(), "read(0)"), 1);
        EXPECT_EQ(ui.errors.size(), told + (c.downloadFails ? 1u : 0u));
        EXPECT_EQ(logic.State().word, swmop::kRead);
    }
}

// Starts the operation on the selected banks that command names, as its button does.
static void runBankCommand(CSwmWindowLogic& logic, int command) {
    switch (command) {
        case swmcmd::kActivate: logic.Activate(); break;
        case swmcmd::kErase: logic.Erase(); break;
        case swmcmd::kValidate: logic.Validate(); break;
        case swmcmd::kCancelStba: logic.CancelStba(); break;
        default: logic.ChangeUserLabel("MAST"); break;
    }
}

// A download may be queued while another operation on the banks runs: that operation still follows
// its own reports (a refusal told, the banks read again are its own unit's) and ends, and the
// download runs and ends on its own.
TEST_F(SwmLogicTest, ADownloadQueuedDuringABankOperationLeavesItsEndAlone) {
    struct Case {
        const char* name;
        int command;
        long refusal;  // 0: the operation goes through
        int bankStatus, bankActivity;
    } const cases[] = {
        {"erase", swmcmd::kErase, 0, 0, 2},
        {"erase refused", swmcmd::kErase, 102, 0, 2},
        {"validation", swmcmd::kValidate, 0, 1, 2},
        {"validation refused functionally", swmcmd::kValidate, 104, 1, 2},
        {"erase of the pending state", swmcmd::kCancelStba, 0, 0, 1},
        {"user label refused", swmcmd::kUserLabel, 102, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDoc doc;
        Ui ui;
        CSwmWindowLogic logic{doc, ui};
        for (short fe : {3, 4}) {
            SwmBankRow row;
            row.unit = fe == 4 ? bank(fe, 1, static_cast<std::uint32_t>(c.bankStatus),
                                      static_cast<std::uint32_t>(c.bankActivity))
                               : bank(fe, 1, 0, 2);
            row.texts = logic.GetColumnTexts(*row.unit);
            logic.Rows().push_back(std::move(row));
        }
        logic.State().loaded = true;
        logic.SelectOnly(1);
        ASSERT_TRUE(logic.IsCommandEnabled(c.command));
        runBankCommand(logic, c.command);
        const long operation = logic.State().activeTid;
        ASSERT_GE(operation, 0);
        // The user queues a download of unit 3 meanwhile.
        logic.SelectOnly(0);
        ASSERT_TRUE(logic.CanDownload());
        logic.PrepareDownload("/no/such/image.bin");
        ASSERT_EQ(logic.Tasks().size(), 1u);
        const long download = doc.tidOf("download");
        EXPECT_EQ(logic.State().activeTid, operation);
        logic.OnCoreReport(step(download, -4, 9));
        logic.OnCoreReport(step(operation, -4, 1));
        const std::size_t told = ui.errors.size();
        if (c.refusal) {
            SSwmTransactionReport e = error(operation, c.refusal);
            e.unit = 4;
            e.softwareId = 1;
            e.reason = "the node refused it";
            logic.OnCoreReport(e);
            EXPECT_EQ(ui.errors.size(), told + 1);
            if (!ui.errors.empty())
                EXPECT_NE(ui.errors.back().find("failed on unit 4 - bank 1"), std::string::npos) << ui.errors.back();
        } else {
            logic.OnCoreReport(step(operation, 1, 1));
            logic.OnCoreReport(step(operation, -3, -1));
        }
        if (doc.tidOf("refresh") >= 0) {
            EXPECT_EQ(doc.selected["refresh"], std::vector<int>{4});
            logic.OnCoreReport(step(doc.tidOf("refresh"), -3, -1));
        }
        EXPECT_EQ(logic.State().word & swmop::kBankOperations, 0) << logic.State().word;
        // A late word of the ended operation is no download's.
        logic.OnCoreReport(error(operation, 102));
        EXPECT_EQ(logic.Tasks()[0].item->GetTaskStatus(), swmtext::kRunning);
        logic.OnCoreReport(step(download, 5, -1));
        EXPECT_EQ(logic.Tasks()[0].barPos, 5);
        logic.OnCoreReport(step(download, -1, -1));
        EXPECT_EQ(logic.Tasks()[0].item->GetTaskStatus(), swmtext::kSucceeded);
        EXPECT_EQ(std::count(doc.log.begin(), doc.log.end(), "read(0)"), 1);
        EXPECT_EQ(ui.errors.size(), told + (c.refusal ? 1u : 0u));
    }
}

// An operation on the banks follows one transaction: while one runs (an activation, an erase, a
// validation, a label change), Activate on another bank waits for its end instead of taking its
// reports (an activation whose reset the second one dropped, an erase whose refusal was never told).
TEST_F(SwmLogicTest, ActivateWaitsForTheOperationOnTheBanksUnderWay) {
    const struct {
        const char* name;
        int command;
    } running[] = {{"activation", swmcmd::kActivate},
                   {"erase", swmcmd::kErase},
                   {"validation", swmcmd::kValidate},
                   {"user label", swmcmd::kUserLabel}};
    for (const auto& c : running) {
        SCOPED_TRACE(c.name);
        FakeDoc doc;
        Ui ui;
        CSwmWindowLogic logic{doc, ui};
        for (short fe : {3, 4}) {
            SwmBankRow row;
            row.unit = bank(fe, 1, 0, 2);
            row.texts = logic.GetColumnTexts(*row.unit);
            logic.Rows().push_back(std::move(row));
        }
        logic.State().loaded = true;
        logic.resetAfterActivation = true;
        logic.SelectOnly(0);
        runBankCommand(logic, c.command);
        const long first = logic.State().activeTid;
        ASSERT_GE(first, 0);
        logic.SelectOnly(1);
        EXPECT_FALSE(logic.IsCommandEnabled(swmcmd::kActivate));
        EXPECT_FALSE(logic.DisabledReason(swmcmd::kActivate).empty());
        // The first operation ends as its own reports say, and Activate is offered again.
        logic.OnCoreReport(step(first, 1, 0));
        logic.OnCoreReport(step(first, -3, -1));
        if (c.command == swmcmd::kActivate) {
            EXPECT_EQ(doc.selected["reset"], std::vector<int>{3});
            logic.OnCoreReport(step(doc.tidOf("reset"), -3, -1));
        }
        EXPECT_EQ(doc.selected["refresh"], std::vector<int>{3});
        logic.OnCoreReport(step(doc.tidOf("refresh"), -3, -1));
        EXPECT_EQ(logic.State().word, 0);
        logic.SelectOnly(1);
        logic.Rows()[1].unit->SetActivity(2);
        EXPECT_TRUE(logic.IsCommandEnabled(swmcmd::kActivate));
    }
}
