/*
 * Runs the software window's work apart from its drawing: it keeps the bank rows and the task
 * queue, starts transactions in the core and moves them on as their reports come back. An action
 * checks the rows, turns them into the core's selection, registers a transaction through m_doc and
 * activates it; OnCoreReport then hands each report to the chain it belongs to. m_state.word holds
 * one bit per kind of work under way, and activeTid and phase say which report the current chain
 * waits for. A download or copy is matched by the id in its own task instead, so it can run beside
 * a bank operation. m_held keeps the banks' earlier states so that a failure or a stop can put
 * them back.
 */
#include "SwmOperations.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "SwmSoftwareFile.h"
#include "SwmTransaction.h"
#include "ovra/OvraResults.h"

namespace {

// Fills the first %s and leaves a format without one unchanged. The inserted text is not scanned
// again, so a reason from the node may hold any characters.
std::string format1(const char* f, const std::string& a) {
    std::string out(f);
    const auto p = out.find("%s");
    if (p != std::string::npos) out.replace(p, 2, a);
    return out;
}
// Fills the %s marks from left to right: each pass replaces the first mark still in the text.
// Spare arguments are dropped, and marks without an argument stay as they are.
std::string formatN(std::string f, const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        const auto p = f.find("%s");
        if (p == std::string::npos) break;
        f.replace(p, 2, a);
    }
    return f;
}
// The same left-to-right filling for %d. With "CH=%d ... CH=%d" and {16, 8}, the first mark
// becomes 16 and the second 8, so the order of the arguments is the order in the sentence.
std::string formatD(std::string f, const std::vector<int>& args) {
    for (int a : args) {
        const auto p = f.find("%d");
        if (p == std::string::npos) break;
        f.replace(p, 2, std::to_string(a));
    }
    return f;
}

const char* kReadFailed = "The software configuration cannot be read because of a communications error.";
const char* kReadCancelled = "The software configuration was not read: reading it from the node was cancelled.";
const char* kReadStopped =
    "The software configuration was not read: reading it from the node was stopped by the user.";
const char* kNodeSilent = "The node does not answer. The software configuration was not read.";
const char* kNameNotRead = "Not read";
const char* kNoActivation = "Can not create activation transaction.";
const char* kNoCancelStba = "Can not create 'erase pending state' transaction.";
const char* kNoErase = "Can not create software erase transaction.";
const std::string kNoBankSelected = "No bank is selected. Select the bank in the list first.";
const char* kNoValidation = "Can not create validation transaction due to an error.";
const char* kNoDownload = "Can not create software download transaction.";
const char* kNoUserLabel = "Can not create 'Change User Label' transaction.";
const char* kNoCopy = "Cannot create software copy transaction.";
const char* kCloseTask = "Do you want to close the active task ?";
const char* kPendingNotErased =
    "An Active-pending bank cannot be erased: the unit runs it after its next reset. Cancel the pending activation "
    "first.";

// Status 2 is the code this window treats as an empty bank: GetColumnTexts leaves its program and
// version columns blank, and neither erase nor validate is offered for it.
bool isEmptyBank(const CSwmSwUnit& u) {
    return u.GetStatus() == 2;
}

}  // namespace

CSwmWindowLogic::CSwmWindowLogic(CSwmDocCore& doc, SwmUi& ui) : m_doc(doc), m_ui(ui) {
    // Units the status poll found gone are left out of the list: the user hears so.
    m_doc.Core().SetMessageSink([this](const std::string& text) { m_ui.ShowError(text); });
}

// The sink set in the constructor captures this, so it has to be taken out before the object goes;
// otherwise the core would call into a destroyed window logic.
CSwmWindowLogic::~CSwmWindowLogic() {
    m_doc.Core().SetMessageSink({});
}

// ---------------------------------------------------------------- banks list

void CSwmWindowLogic::SelectOnly(int row) {
    // A row that matches no index, such as -1, deselects everything. The current row moves along
    // with the selection, which CanDownload relies on: it wants the current row to be the selected
    // one.
    for (std::size_t i = 0; i < m_rows.size(); ++i) m_rows[i].selected = static_cast<int>(i) == row;
    m_focused = row;
}

// Counts selected rows whether or not they hold a bank; selectedBanks leaves out the rows without
// one.
int CSwmWindowLogic::SelectedCount() const {
    return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const SwmBankRow& r) { return r.selected; }));
}

// Returns the row index, or -1 when nothing is selected. Copy and the channel test take this row
// as their bank, so with several rows selected the topmost counts.
int CSwmWindowLogic::FirstSelected() const {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].selected) return static_cast<int>(i);
    return -1;
}

// Falls back to "Hardware Unit" when the bank has no unit index, the core has no such unit or its
// name is empty. Otherwise the name and the bank id are joined, for example "ABC - bank 1".
std::string CSwmWindowLogic::GetUnitName(const CSwmSwUnit& unit) const {
    if (unit.GetFEIndex() == -1) return "Hardware Unit";
    CSwmFE* fe = m_doc.Core().GetFEAt(unit.GetFEIndex());
    if (!fe || !fe->GetFeName() || !*fe->GetFeName()) return "Hardware Unit";
    return std::string(fe->GetFeName()) + " - bank " + unit.GetStringSoftwareUnitID();
}

// The six texts are, in order, unit, hop, program, release, activity and status. A hop of 0 leaves
// its column blank, and so do program and release for an empty bank. The check for an unread unit
// comes last because it has to overwrite what was filled in before it.
std::array<std::string, 6> CSwmWindowLogic::GetColumnTexts(const CSwmSwUnit& unit) const {
    std::array<std::string, 6> t;
    t[0] = GetUnitName(unit);
    if (unit.GetHopID() > 0) t[1] = std::to_string(unit.GetHopID());
    if (!isEmptyBank(unit)) {
        // One meaning per column for every kind of unit: Program Id the bank's program, Version the
        // release it holds, by the name the node gives it where it gives one.
        std::string release;
        // The unit gives its bank id as text, while the release-name calls of the document want a
        // number.
        const int id = std::atoi(unit.GetStringSoftwareUnitID().c_str());
        t[2] = unit.GetStringProgramID();
        // A bank whose release-name read failed names no release: the item's text is not this read's.
        if (m_doc.IsReleaseNameUnread(unit.GetFE(), id)) t[3] = kNameNotRead;
        else t[3] = m_doc.GetReleaseName(unit.GetFE(), id, release) ? release : unit.GetStringVersion();
    }
    t[4] = unit.GetStringActivity();
    t[5] = unit.GetStringStatus();
    // A unit that did not answer the last read: what the row held is not what the unit holds now.
    if (m_doc.IsUnitUnread(unit.GetFE())) t[2] = t[3] = t[4] = t[5] = kNameNotRead;
    return t;
}

namespace {
// Rows of banks in the core's order; the rows of units not read come last.
bool rowBefore(const SwmBankRow& a, const SwmBankRow& b) {
    // Two rows without a bank compare as equal, so the stable sort leaves them in the order they
    // were added, and a row with a bank goes before one without. Both halves are needed for a
    // consistent order: without this line Compare would be called through a null pointer.
    if (!a.unit || !b.unit) return a.unit && !b.unit;
    return a.unit->Compare(*b.unit) < 0;
}
}  // namespace

// Rebuilds the rows from what the core holds now, without asking the node. Both the current row
// and the selection are lost with the old rows, unless noteRowsToKeep saved them before.
void CSwmWindowLogic::FillBanksList() {
    m_rows.clear();
    m_focused = -1;
    CDunmere::Position pos;
    for (CSwmSwUnit* u = m_doc.Core().GetSWUnitFirst(pos, -1); u; u = m_doc.Core().GetSWUnitNext(pos, -1)) {
        SwmBankRow row;
        row.unit = SwmHoldUnit(u);
        row.texts = GetColumnTexts(*u);
        m_rows.push_back(std::move(row));
    }
    // A unit that did not answer has no banks to list: one row says it was not read.
    for (int unit : m_doc.UnreadUnits()) m_rows.push_back(notReadRow(unit));
    std::stable_sort(m_rows.begin(), m_rows.end(), rowBefore);
    // Has to follow the sort: the current row is stored as an index, and sorting afterwards would
    // leave it pointing at another bank.
    restoreKeptRows();
    m_state.loaded = true;
    m_ui.BanksChanged();
}

// A row with no bank behind it. Every action that walks the rows skips a null unit, so it can be
// selected but nothing is sent for it. For unit 2005 the hop column gets 2005 / 1000 = 2; for unit
// 7 it stays blank.
SwmBankRow CSwmWindowLogic::notReadRow(int unit) const {
    SwmBankRow row;
    row.texts[0] = unitText(unit);
    if (unit > 1000) row.texts[1] = std::to_string(unit / 1000);
    row.texts[3] = row.texts[4] = row.texts[5] = kNameNotRead;
    return row;
}

// Replaces the whole list with "Not read" rows. It does not tell the window: each caller follows
// it with BanksChanged. The loaded mark is left alone too.
void CSwmWindowLogic::fillNotRead() {
    m_rows.clear();
    m_focused = -1;
    for (int i = 0; i < m_doc.GetNumberOfFEs(); ++i) m_rows.push_back(notReadRow(m_doc.Core().GetFENumber(i)));
    // With no unit known to the core there would be no row at all, so one general row carries the
    // message.
    if (m_rows.empty()) {
        SwmBankRow row;
        row.texts[0] = "Software units";
        row.texts[3] = row.texts[4] = row.texts[5] = kNameNotRead;
        m_rows.push_back(std::move(row));
    }
}

// Remembers the selected rows and the current row by unit number and bank id text, because row
// indexes and unit pointers need not survive a new read. OnRefresh calls it before it clears the
// rows. Rows without a bank have no such key and are not kept.
void CSwmWindowLogic::noteRowsToKeep() {
    m_keepSelected.clear();
    m_keepFocus = {-1, {}};
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const CSwmSwUnit* u = m_rows[i].unit.get();
        if (!u) continue;
        const std::pair<int, std::string> key{u->GetFE(), u->GetStringSoftwareUnitID()};
        if (m_rows[i].selected) m_keepSelected.insert(key);
        if (static_cast<int>(i) == m_focused) m_keepFocus = key;
    }
    // With nothing to keep the flag stays off, and the next FillBanksList leaves the fresh rows
    // unselected.
    m_keepRows = !m_keepSelected.empty() || m_keepFocus.first >= 0;
}

// Works once for each noteRowsToKeep: the flag is cleared first, so a later fill does not bring
// back an old selection. A bank that is no longer listed matches no key, and its selection simply
// lapses.
void CSwmWindowLogic::restoreKeptRows() {
    if (!m_keepRows) return;
    m_keepRows = false;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const CSwmSwUnit* u = m_rows[i].unit.get();
        if (!u) continue;
        const std::pair<int, std::string> key{u->GetFE(), u->GetStringSoftwareUnitID()};
        m_rows[i].selected = m_keepSelected.count(key) > 0;
        if (key == m_keepFocus) m_focused = static_cast<int>(i);
    }
    m_keepSelected.clear();
}

// Refreshes the texts after activity codes or unread marks changed, then sorts again. Row indexes
// can change here, so an index taken before the call must not be used on m_rows afterwards.
void CSwmWindowLogic::UpdateRowTexts() {
    CSwmSwUnit* focused = m_focused >= 0 && m_focused < static_cast<int>(m_rows.size())
                              ? m_rows[static_cast<std::size_t>(m_focused)].unit.get()
                              : nullptr;
    for (SwmBankRow& r : m_rows)
        if (r.unit) r.texts = GetColumnTexts(*r.unit);
    std::stable_sort(m_rows.begin(), m_rows.end(), rowBefore);
    // The current row is found again by its unit pointer, since the sort may have moved it to
    // another index.
    m_focused = -1;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].unit.get() == focused) m_focused = static_cast<int>(i);
    m_ui.BanksChanged();
}

// The start used by the operations on the selected rows and by downloads. True means that the core
// accepted at least one bank; the path is empty for everything but a download.
bool CSwmWindowLogic::buildFreshSelection(const std::string& path) {
    // Running transactions and tasks work on their own copies: an entry left from an earlier run
    // (a refused bank among them) must not ride along with this one.
    m_doc.Core().ClearAllSelections();
    return BuildSelection(path);
}

// Turns the wanted rows into core selection items and marks their banks as waiting. With onlyRow
// >= 0 that one row is taken whatever is selected. m_held is started afresh, so whoever still
// needs the earlier contents must move them away first, as PrepareDownload does.
bool CSwmWindowLogic::BuildSelection(const std::string& path, int onlyRow) {
    int added = 0;
    m_held.clear();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const bool wanted = onlyRow >= 0 ? static_cast<int>(i) == onlyRow : m_rows[i].selected;
        if (!wanted || !m_rows[i].unit) continue;
        CSwmSwUnit* u = m_rows[i].unit.get();
        const auto a = u->GetActivity();
        // The state is saved before the lines below overwrite it; putBackBanks restores from here.
        // The index is the one given to the selection item, which lets noteBankDone match a report
        // even after the rows were sorted again.
        m_held.push_back({m_rows[i].unit, static_cast<int>(i), static_cast<std::uint16_t>(a), u->GetActivePendingFlag()});
        u->SetActivePendingFlag(false);
        // A bank a task is working on (3) becomes 5, working with more to come; the others become
        // 4, waiting. giveBack and setTaskUnitsActivity use the same codes.
        if (a == 3) {
            u->SetActivity(5);
        } else if (a == 1) {
            // The waiting code replaces 1, so the flag has to carry the fact that this bank's
            // activation is pending.
            u->SetActivity(4);
            u->SetActivePendingFlag(true);
        } else {
            u->SetActivity(4);
        }
        // The core's selection list takes the item by raw pointer. When a task completes or is
        // removed while pending, dropSelectionEntry deletes its entry from that list.
        auto* item = new CSwmSelItem;
        item->SetItemIndex(static_cast<int>(i));
        item->SetReference(u);
        // For a download the path travels with the item: startTask reads it back from there when
        // the task's turn comes, which may be long after the user chose the file.
        item->SetAssociatedFileName(path);
        if (m_doc.Core().AddSelection(item) >= 0) ++added;
    }
    return added > 0;
}

// ---------------------------------------------------------------- operations

int CSwmWindowLogic::OnInitialUpdate() {
    // Without any unit there is nothing to read, so the list shows "Not read" and 0 is returned. A
    // return of 1 means that the units are known, not that the bank read has started:
    // StartConfigurationRead reports its own failure.
    if (m_doc.ReadFEConfiguration() <= 0) {
        fillNotRead();
        m_ui.BanksChanged();
        m_ui.ShowError(kReadFailed);
        return 0;
    }
    StartConfigurationRead();
    return 1;
}

void CSwmWindowLogic::StartConfigurationRead() {
    m_rows.clear();
    m_focused = -1;
    // A list already loaded is rebuilt from the core alone. A caller that wants the node asked
    // again must clear the loaded mark first, as OnRefresh does.
    if (m_state.loaded) {
        FillBanksList();
        return;
    }
    // A placeholder without a bank: until the read ends there is nothing in the list that a
    // command could act on.
    SwmBankRow refreshing;
    refreshing.texts[0] = "Refreshing...";
    m_rows.push_back(std::move(refreshing));
    m_ui.BanksChanged();
    m_state.word |= swmop::kRead;
    m_state.followUp = false;
    m_state.unitCursor = 0;
    m_state.lastError = 100;
    m_state.stepCounter = 0;
    m_transferFailed.clear();
    int phase = 0;
    // The cursor goes in by reference. If the first unit is a silent far unit it is passed over,
    // and the cursor then stands at the unit the returned transaction reads.
    const long tid = readUnitsFrom(m_state.unitCursor, phase);
    if (tid >= 0) {
        // The id and phase are recorded before the start because readChain drops a report whose id
        // is not activeTid.
        m_state.activeTid = tid;
        m_state.phase = phase;
        m_doc.ActivateTransaction();
        m_ui.SetWaitCursor();
    } else {
        // readFailure looks at the unit cursor to name the unit, so the cursor must still stand
        // where the registration failed.
        m_ui.ShowError(readFailure(tid));
        fillNotRead();
        m_ui.BanksChanged();
        m_state.word &= static_cast<std::uint16_t>(~swmop::kRead);
    }
}

// Reads everything again from the node: the units first, then their banks. The selection is noted
// while the rows still exist and comes back in FillBanksList when the read has ended.
void CSwmWindowLogic::OnRefresh() {
    m_doc.ReadFEConfiguration();
    // The rows the user picked stay picked once the list is read again.
    noteRowsToKeep();
    // The rows refer to the core's banks, so they are dropped before the core clears its
    // configuration.
    m_rows.clear();
    m_focused = -1;
    m_doc.Core().ClearSWConfiguration();
    m_state.loaded = false;
    StartConfigurationRead();
    m_ui.UpdatePropertyWindow();
}

// The common start of validate, cancel, erase and user label. The caller has built the selection
// and registered the transaction already; a negative tid means the registration failed, and the
// banks lose their waiting marks again. Activate has a start of its own because it also sets its
// step total and suspends the automatic refresh.
bool CSwmWindowLogic::startOperation(std::uint16_t bit, long tid, const std::string& failure) {
    if (tid < 0) {
        putBackBanks(-1);
        m_ui.ShowError(failure);
        return false;
    }
    m_state.word |= bit;
    m_state.followUp = false;
    m_state.activeTid = tid;
    m_state.phase = 0;
    m_state.stepCounter = 0;
    // ActivateTransaction starts whatever was registered last, so no other Register call may come
    // between the caller's registration and this line.
    m_doc.ActivateTransaction();
    if (bit != swmop::kDownload && bit != swmop::kCopy) m_ui.SetWaitCursor();
    return true;
}

// Shared pointers in row order, without rows that hold no bank. Erase and Activate take this list
// before their question and compare it afterwards.
std::vector<std::shared_ptr<CSwmSwUnit>> CSwmWindowLogic::selectedBanks() const {
    std::vector<std::shared_ptr<CSwmSwUnit>> banks;
    for (const SwmBankRow& r : m_rows)
        if (r.selected && r.unit) banks.push_back(r.unit);
    return banks;
}

// True means refused, with the user told, so callers can chain it with the other checks and leave
// on the first true.
bool CSwmWindowLogic::refuseNoBank() {
    if (!selectedBanks().empty()) return false;
    m_ui.ShowError(std::string("Nothing was sent to the node. ") + kNoBankSelected);
    return true;
}

// Compares unit pointers in row order against the list taken before the question. A read that
// replaced the unit objects counts as a change even if the same banks are selected again. The read
// bit is checked apart from loaded, since readAfterTasks sets loaded while its read still runs.
bool CSwmWindowLogic::refuseChangedBanks(const std::vector<std::shared_ptr<CSwmSwUnit>>& asked) {
    if (m_state.loaded && !(m_state.word & swmop::kRead) && selectedBanks() == asked) return false;
    m_ui.ShowError(std::string("Nothing was sent to the node. The banks list changed while the question was open") +
                   (m_state.word & swmop::kRead ? " and is being read again" : "") +
                   ". Select the bank again once the list shows what the node holds.");
    return true;
}

// The checks run from left to right and stop at the first refusal. Building the selection comes
// last because it is the one that changes the banks' marks.
void CSwmWindowLogic::Validate() {
    if (refuseUnreadBanks() || refuseNoBank() || !buildFreshSelection("")) return;
    m_state.lastError = 100;
    startOperation(swmop::kValidate, m_doc.RegisterValidation(), kNoValidation);
}

void CSwmWindowLogic::CancelStba() {
    if (refuseUnreadBanks() || refuseNoBank() || !buildFreshSelection("")) return;
    m_state.lastError = 100;
    startOperation(swmop::kCancelStba, m_doc.RegisterCancelSTBA(), kNoCancelStba);
}

void CSwmWindowLogic::Erase() {
    if (refuseUnreadBanks() || refuseNoBank()) return;
    // Taken before the question: while it is open the window goes on handling reports, and the
    // answer must apply to the banks the user saw.
    const auto asked = selectedBanks();
    if (!m_ui.AskYesNo("Are you sure you want to erase the content of the selected software unit(s) ?")) return;
    // What came in while the question was open (the read after a task) may have changed the list.
    if (refuseChangedBanks(asked) || !buildFreshSelection("")) return;
    m_state.lastError = 100;
    // The status text is set after a successful start; operationChain clears it at the first
    // progress step or on an error.
    if (startOperation(swmop::kErase, m_doc.RegisterErase(), kNoErase)) m_ui.SetStatusText("Erasing...");
}

// Starts the activation and leaves the rest to activationChain: phase 0 activates, phase 1 resets
// the units if that is chosen, phase 2 reads the banks back. The question is asked just when a
// reset will follow, as the reset is what can cut traffic.
void CSwmWindowLogic::Activate() {
    if (refuseUnreadBanks() || refuseNoBank()) return;
    const auto asked = selectedBanks();
    if (resetAfterActivation &&
        (!m_ui.AskYesNo("Are you sure you want to activate the content of the selected software unit(s)? It may "
                        "cut the hop traffic.") ||
         refuseChangedBanks(asked)))
        return;
    const int n = SelectedCount();
    if (!buildFreshSelection("")) return;
    m_state.lastError = 100;
    // Cleared for each new activation: it later decides whether the banks the node took count as
    // running or as pending, and what the window is told at the end.
    m_resetFailed = false;
    const long tid = m_doc.RegisterDoSTBA();
    if (tid < 0) {
        putBackBanks(-1);
        m_ui.ShowError(kNoActivation);
        return;
    }
    // Keeps the automatic refresh out of the way while units may restart. An activation that fails
    // or is stopped turns it back on through ApplyRefreshSettings; a finished one goes through
    // RefreshAfterActivated.
    m_ui.SuspendAutoRefresh();
    m_state.word |= swmop::kActivate;
    m_state.followUp = false;
    m_state.stepCounter = 0;
    // One step per bank for the activation, one per bank for the reset and one for reading back:
    // one bank gives 2 x 1 + 1 = 3.
    m_state.totalSteps = 2 * n + 1;
    m_state.activeTid = tid;
    m_state.phase = 0;
    m_doc.ActivateTransaction();
    m_ui.SetWaitCursor();
}

// Without a bank the label goes to the selected rows. A given bank is searched for by unit number
// and bank number rather than by pointer, because the list may have been read again while the
// label was typed.
void CSwmWindowLogic::ChangeUserLabel(const std::string& label, const CSwmSwUnit* bank) {
    if (m_state.word & swmop::kUserLabel) return;
    if (!swm::IsUserLabelAllowed(label)) {
        m_ui.ShowError(swmtext::kLabelNotAllowed);
        return;
    }
    // The label goes to the bank it was typed for, whichever rows are selected besides it.
    int only = -1;
    for (std::size_t i = 0; bank && i < m_rows.size(); ++i) {
        const CSwmSwUnit* u = m_rows[i].unit.get();
        if (u && u->GetFE() == bank->GetFE() && u->GetSoftwareID() == bank->GetSoftwareID()) only = static_cast<int>(i);
    }
    // This return is needed: -1 tells the calls below to use the selected rows, so a bank that has
    // vanished would otherwise send its label to whichever banks are selected.
    if (bank && only < 0) {
        m_ui.ShowError("The user label was not sent: its bank is no longer in the list.");
        return;
    }
    if (refuseUnreadBanks(only)) return;
    m_doc.Core().ClearAllSelections();
    if (!BuildSelection("", only)) {
        m_ui.ShowError("Nothing was sent to the node. " + kNoBankSelected);
        return;
    }
    m_state.lastError = 100;
    startOperation(swmop::kUserLabel, m_doc.RegisterChngUL(label), kNoUserLabel);
}

// The first selected row is the source; the targets are the banks carrying the copy mark. One
// unread bank among them refuses the whole copy. Each accepted target becomes a task of its own,
// which starts at once or waits behind the one running.
void CSwmWindowLogic::CopyToMarkedTargets() {
    const int src = FirstSelected();
    if (src < 0 || !m_rows[static_cast<std::size_t>(src)].unit) return;
    CSwmSwUnit* source = m_rows[static_cast<std::size_t>(src)].unit.get();
    // Neither the source nor a target may be a bank whose state the window does not know.
    const CSwmSwUnit* unread = isBankUnread(source) ? source : nullptr;
    for (const SwmBankRow& r : m_rows)
        if (!unread && r.unit && r.unit->IsSelectedForCopy() && isBankUnread(r.unit.get())) unread = r.unit.get();
    if (unread) {
        // The marks are taken off on refusal as well; left on, they would add these targets to the
        // next copy.
        for (const SwmBankRow& r : m_rows)
            if (r.unit) r.unit->SetSelectedForCopy(false);
        m_ui.ShowError("The copy was not started. " + unreadBankText(*unread));
        return;
    }
    m_doc.Core().ClearAllSelections();
    // The states are noted before any mark changes. addQueuedTasks stores them in the tasks, so
    // removing a task that is still pending can give its banks their earlier state.
    std::vector<SwmTask::NodeState> before{{source, source->GetActivity(), source->GetActivePendingFlag()}};
    for (const SwmBankRow& r : m_rows)
        if (r.unit && r.unit->IsSelectedForCopy())
            before.push_back({r.unit.get(), r.unit->GetActivity(), r.unit->GetActivePendingFlag()});
    int accepted = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        CSwmSwUnit* u = m_rows[i].unit.get();
        if (!u || !u->IsSelectedForCopy()) continue;
        u->SetSelectedForCopy(false);
        // The same waiting marks as in BuildSelection, but m_held is not touched: a bank operation
        // running beside the copy still needs it.
        u->SetActivity(u->GetActivity() == 3 ? 5 : 4);
        auto* item = new CSwmSelItem;
        item->SetItemIndex(static_cast<int>(i));
        item->SetReference(u);
        if (m_doc.Core().AddSelection(item) >= 0) ++accepted;
    }
    if (!accepted) return;
    // The source is marked as waiting once at least one target was accepted, since before that
    // there may be no copy to wait for.
    source->SetActivity(source->GetActivity() == 3 ? 5 : 4);
    addQueuedTasks(source, before);
    // A set flag means that a task is running or about to start; the new ones then stay pending
    // until OnTaskEnded gets to them.
    if (!m_state.nextTaskStarted) {
        StartNextPendingTask();
        UpdateRowTexts();
    }
}

// Makes one task for each selection entry that has none yet. A copy source makes them copies, a
// null one downloads. The states in "before" are those from before the banks got their waiting
// marks.
void CSwmWindowLogic::addQueuedTasks(CSwmSwUnit* copySource, const std::vector<SwmTask::NodeState>& before) {
    // A copy: adding a task may start a transaction, which takes the selection lock itself.
    std::vector<CSwmSelItem*> list;
    {
        const auto lock = m_doc.Core().LockSelections();
        list = m_doc.Core().GetSelectionList();
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        CSwmSelItem* e = list[i];
        if (!e || e->IsAddedToTasksList()) continue;
        // AddCopyTask and AddDownloadTask add nothing for an entry without a bank. Comparing the
        // size shows that, and keeps the states below from being attached to the task of another
        // entry.
        const std::size_t count = m_tasks.size();
        if (copySource) AddCopyTask(copySource, *e, static_cast<int>(i), -1);
        else AddDownloadTask(*e, static_cast<int>(i), -1);
        e->SetIsAddedToTasksList();
        if (m_tasks.size() == count) continue;
        std::vector<SwmTask::NodeState> states;
        for (CSwmSwUnit* u : {copySource, e->GetReference()})
            if (u) states.push_back(nodeStateOf(u, before));
        m_tasks.back().nodeStates = std::move(states);
    }
    UpdateRowTexts();
}

// ---------------------------------------------------------------- reports

void CSwmWindowLogic::OnCoreReport(const SSwmTransactionReport& r) {
    // A stopped transaction's reports belong to nothing any more, but for its worker's end while the
    // window waits for it (a report arriving later changes nothing).
    if (m_stoppedTids.count(r.tid)) {
        // Two errors of a stopped transaction still matter to the user: a stop the node did not
        // confirm, and one that came before the start. Its other errors are dropped.
        if (r.event == SWM_REPORT_ERROR && r.hasData &&
            (r.data[0] == swm::kStopNotConfirmed || r.data[0] == swm::kStoppedBeforeStart))
            stopOutcome(r);
        // Step -1 is the end of the worker. The other chains advance on -3 instead, so the two
        // must not be confused.
        const bool end = r.event == SWM_REPORT_STEP && r.hasData && r.data[0] == -1;
        // The worker's end is its last report: its number may serve a new transaction after it.
        if (end) m_stoppedTids.erase(r.tid);
        if (end && r.tid == m_operationStop.tid) {
            endStoppedOperation();
        } else if (end && r.tid == m_taskStop) {
            // Cleared before the queue goes on, because OnTaskEnded may start the next task
            // straight away.
            m_taskStop = -1;
            OnTaskEnded(-1);
        }
        return;
    }
    // A download or copy follows its own transaction, whatever bank operation runs beside it.
    if (const SwmTask* t = ActiveTask(); t && r.tid == t->item->GetTID()) {
        taskChain(r);
        return;
    }
    // When a task fails, finishActiveTask has already set its id back to -1, so ActiveTask no
    // longer finds it. This separate id catches the worker's end, which is what lets the next task
    // start.
    if (r.tid == m_failedTask) {
        // A failed task's later reports: only its end counts.
        if (r.event == SWM_REPORT_STEP && r.hasData && r.data[0] == -1) {
            m_failedTask = -1;
            OnTaskEnded(r.tid);
        }
        return;
    }
    // A read goes before an activation, and that before the other bank operations. Each chain also
    // checks the id itself, so a late report of an earlier transaction has no effect even while
    // the same kind of work runs again.
    if (m_state.word & swmop::kRead) readChain(r);
    else if (m_state.word & swmop::kActivate) activationChain(r);
    else if (m_state.word & swmop::kBankOperations) operationChain(r);
    // Anything else is a late report of what has ended.
}

// Ends the read in its failed state. The caller passes false when it has shown a more exact
// message or the user stopped the read.
void CSwmWindowLogic::endReadFailed(bool message) {
    if (message) m_ui.ShowError(kReadFailed);
    // Nothing of the read is shown: each unit's row says it was not read.
    fillNotRead();
    m_transferFailed.clear();
    m_ui.BanksChanged();
    m_state.word &= static_cast<std::uint16_t>(~swmop::kRead);
    OnTaskReport(5, 0);
    m_ui.RestoreCursor();
}

// Carries the full read from one transaction to the next. Phase 0 is a unit's file transfer; once
// each unit had its turn, phases 1, 2 and 3 read the three kinds of compatibility for unit 0, then
// unit 1 and so on. With two units that is two transfers followed by six compatibility reads, and
// then the list is filled.
void CSwmWindowLogic::readChain(const SSwmTransactionReport& r) {
    if (r.tid != m_state.activeTid) return;
    long next = -1;
    int phase = 0;
    // Asked only once a transfer failed: while one runs, its worker fills the list.
    auto someRead = [this] {
        CDunmere::Position pos;
        return m_doc.Core().GetSWUnitFirst(pos, -1) != nullptr;
    };
    // A failed transfer is survived if the unit is known and either the node refused it or some
    // banks were read before it. If nothing was read and the node fell silent, the branch below
    // ends the whole read.
    if (r.event == SWM_REPORT_ERROR && m_state.phase == 0 && r.unit >= 0 && (r.refused || someRead())) {
        // A unit's file transfer failed: what the others gave stays, and this unit is not read.
        m_transferFailed[r.unit] = r.reason.empty() ? "its file transfer failed" : r.reason;
        m_doc.MarkUnitUnread(r.unit);
        if (r.refused) {
            // The node refused this unit's list: the next units are asked as usual.
            ++m_state.unitCursor;
        } else {
            // The later units' transfers go to the same file-transfer side and would only wait out its
            // silence again: every later one is not read either.
            for (int i = m_state.unitCursor + 1; i < m_doc.GetNumberOfFEs(); ++i) {
                const int unit = m_doc.Core().GetFENumber(i);
                m_transferFailed[unit] = "not asked after that";
                m_doc.MarkUnitUnread(unit);
            }
            // Puts the cursor past the last unit, so readUnitsFrom goes straight to the
            // compatibility reads. With four units and a failure at index 1, the units at 2 and 3
            // are marked unread and the cursor becomes 4.
            m_state.unitCursor = m_doc.GetNumberOfFEs();
        }
        next = readUnitsFrom(m_state.unitCursor, phase);
    } else if (r.event == SWM_REPORT_ERROR) {
        // Say what did not answer: the unit and the transfer's own reason.
        std::string text = kReadFailed;
        if (!r.reason.empty()) {
            const std::string unit = r.unit >= 0 ? feName(r.unit) : std::string();
            text += "\n\n" + (unit.empty() ? std::string() : unit + ": ") + r.reason + ".";
        }
        m_ui.ShowError(text);
        endReadFailed(false);
        return;
    } else if (r.event != SWM_REPORT_STEP || r.data[0] != -3) {
        return;
    } else {
        // Reached for step -3 alone, the sign that a transaction has done its work; other step
        // values were dropped just above.
        ++m_state.stepCounter;
        OnTaskReport(4, m_state.stepCounter);
    }
    // After a survived error the next transaction has been chosen already; running the switch as
    // well would move the cursor a second time.
    if (r.event == SWM_REPORT_STEP) {
        switch (m_state.phase) {
            case 1:
                next = m_doc.RegisterHWSWCompatibilityRead(m_state.unitCursor);
                phase = 2;
                break;
            case 2:
                next = m_doc.RegisterHWHWCompatibilityRead(m_state.unitCursor);
                phase = 3;
                break;
            case 3:
                // Phase 3 is the last one for a unit: either the next unit begins at phase 1
                // again, or the read is complete.
                if (++m_state.unitCursor < m_doc.GetNumberOfFEs()) {
                    next = m_doc.RegisterSWSWCompatibilityRead(m_state.unitCursor);
                    phase = 1;
                } else {
                    m_state.unitCursor = 0;
                    FillBanksList();
                    OnTaskReport(5, 0);
                    m_state.word &= static_cast<std::uint16_t>(~swmop::kRead);
                    m_ui.UpdatePropertyWindow();
                    m_ui.RestoreCursor();
                    // Told last, when the list is filled and the read bit is cleared, so the
                    // message describes rows the user can see behind it.
                    tellUnreadReleaseNames();
                    return;
                }
                break;
            default:
                // Phase 0 ended for this unit. readUnitsFrom gives the next unit's transfer or,
                // after the last one, the first compatibility read.
                ++m_state.unitCursor;
                next = readUnitsFrom(m_state.unitCursor, phase);
        }
    }
    // Covers every branch above: a negative value means that the next transaction could not be
    // registered, and no report would come to carry the chain on.
    if (next < 0) {
        // A later unit's read can end before its transfer as the first one's can: say so, as for the
        // first.
        m_ui.ShowError(readFailure(next));
        endReadFailed(false);
        return;
    }
    m_state.activeTid = next;
    m_state.phase = phase;
    m_doc.ActivateTransaction();
}

// Registers the next transfer from cursor on and sets the phase that goes with it. With four
// units, cursor 1, unit 1 silent and unit 2 registered as 7, it returns 7 with cursor 2 and phase
// 0. Past the last unit it returns the first compatibility read with cursor 0 and phase 1. Codes
// other than kUnitSilent go back to the caller as they are.
long CSwmWindowLogic::readUnitsFrom(int& cursor, int& phase) {
    // A far unit that does not answer is passed over: its row says it was not read.
    for (; cursor < m_doc.GetNumberOfFEs(); ++cursor) {
        const long next = m_doc.ReadSWConfiguration(cursor);
        if (next == CSwmDocCore::kUnitSilent) continue;
        phase = 0;
        return next;
    }
    cursor = 0;
    phase = 1;
    return m_doc.RegisterSWSWCompatibilityRead(0);
}

// Names the units that gave no answer, or returns an empty text. "after" is the operation the read
// followed, such as "the erase", and is empty for a plain read. A near unit (number below 1000)
// that is silent means the node itself does not answer, so the far units are then not listed one
// by one.
std::string CSwmWindowLogic::unitsNotReadText(const std::string& after) const {
    auto units = m_doc.UnreadUnits();
    // Units whose file transfer failed are named with its reason.
    for (const auto& failed : m_transferFailed) units.erase(failed.first);
    if (units.empty()) return {};
    const std::string when = after.empty() ? std::string() : " after " + after;
    for (int unit : units)
        if (unit < 1000)
            return "The node does not answer. The banks were not read" + when + ": Refresh reads them again.";
    std::string text = "These units do not answer; their banks were not read" + when + " (Refresh reads them again):";
    for (int unit : units) {
        // Far units are numbered hop x 1000 + unit: 3012 is on hop 3.
        const int hop = unit / 1000;
        text += "\n" + unitText(unit) + " (hop " + std::to_string(hop) +
                (m_doc.IsHopDown(hop) ? ": the hop is down)" : ")");
    }
    return text;
}

// Called when the read after an operation gave a negative code instead of a transaction. The texts
// are refreshed first, so units just found silent already show "Not read" when the message
// appears.
void CSwmWindowLogic::refreshNotStarted(long result, const std::string& after) {
    UpdateRowTexts();
    if (result == CSwmDocCore::kReadCancelled)
        m_ui.ShowError("The banks were not read after " + after + ": reading them was cancelled. Refresh reads them again.");
    else if (result == CSwmDocCore::kNodeSilent)
        m_ui.ShowError(unitsNotReadText(after));
    else
        m_ui.ShowError("The banks were not read after " + after +
                       ": their read could not be started. Refresh reads them again.");
}

// Turns the negative code of a registration into the user's text. Only the case of a transfer that
// could not be set up names a unit, taken from the cursor, so it has to be called before the
// cursor moves.
std::string CSwmWindowLogic::readFailure(long result) const {
    if (result == CSwmDocCore::kReadCancelled) return kReadCancelled;
    if (result == CSwmDocCore::kNodeSilent) return kNodeSilent;
    if (result == CSwmDocCore::kTransferNotStarted) {
        const std::string unit = feName(m_doc.Core().GetFENumber(m_state.unitCursor));
        return std::string(kReadFailed) + "\n\n" + (unit.empty() ? std::string() : unit + ": ") +
               swm::kTransferNotStarted + ".";
    }
    return kReadFailed;
}

std::string CSwmWindowLogic::feName(int unit) const {
    return m_doc.FeName(unit);
}

// For messages that need some name in every case: unit 2005 without a name in the core reads "Unit
// 2005".
std::string CSwmWindowLogic::unitText(int unit) const {
    const std::string name = feName(unit);
    return name.empty() ? "Unit " + std::to_string(unit) : name;
}

// Names the units whose transfer failed, each with its reason, and empties the record, so the same
// failure is not told again by the next message.
std::string CSwmWindowLogic::refusedListsText(const std::string& after) {
    if (m_transferFailed.empty()) return {};
    std::string text = "The banks of these units were not read" + (after.empty() ? std::string() : " after " + after) +
                       " and show \"Not read\" (Refresh reads them again):";
    for (const auto& [unit, reason] : m_transferFailed) text += "\n" + unitText(unit) + ": " + reason + ".";
    m_transferFailed.clear();
    return text;
}

// Puts a blank line between the two texts when both hold something, so a caller can pass texts
// that may be empty.
std::string CSwmWindowLogic::joinTexts(const std::string& first, const std::string& second) {
    return first.empty() || second.empty() ? first + second : first + "\n\n" + second;
}

// True means that the report is dealt with and the running refresh continues under the same
// transaction. An error that is not a refusal gives false, and the chain then ends the refresh as
// failed.
bool CSwmWindowLogic::noteRefusedList(const SSwmTransactionReport& r) {
    if (r.event != SWM_REPORT_ERROR || !r.refused || r.unit < 0) return false;
    // The node refused this unit's list: the read goes on to the others, and says so at its end.
    m_transferFailed[r.unit] = r.reason.empty() ? "its file transfer failed" : r.reason;
    m_doc.MarkUnitUnread(r.unit);
    return true;
}

// Clears the failures of the last read first; otherwise the text at the end of this read would
// name units that were read this time.
long CSwmWindowLogic::refreshBanks() {
    m_transferFailed.clear();
    return m_doc.RefreshSWConfiguration();
}

// Marks the failed unit and those after it as unread and returns a sentence naming them. It begins
// with a space because showFailure appends it directly to its own sentence.
std::string CSwmWindowLogic::refreshEndedShort(int failedUnit) {
    const std::set<int> units = m_doc.MarkRefreshUnread(failedUnit);
    UpdateRowTexts();
    if (units.empty()) return {};
    std::string text = " The banks of these units were not read and show \"Not read\" (Refresh reads them again):";
    for (int unit : units) text += "\n" + unitText(unit);
    return text;
}

// Puts what a finished read could not get into a single message: silent units, failed transfers
// and missing release names.
void CSwmWindowLogic::tellUnreadReleaseNames() {
    auto unread = m_doc.UnreadReleaseNames();
    const auto units = m_doc.UnreadUnits();
    // A unit left unread as a whole is named in the first part already, so its single banks are
    // taken out here.
    for (auto it = unread.begin(); it != unread.end();)
        it = units.count(it->first.first) ? unread.erase(it) : std::next(it);
    std::string text = joinTexts(unitsNotReadText(""), refusedListsText(""));
    if (unread.empty()) {
        if (!text.empty()) m_ui.ShowError(text);
        return;
    }
    if (!text.empty()) text += "\n\n";
    text += "The node did not give the release names of these banks; they show \"Not read\":";
    for (const auto& [bank, refusal] : unread)
        text += "\n" + unitText(bank.first) + " - bank " + std::to_string(bank.second) + ": " +
                (refusal.empty() ? "the node did not answer" : refusal);
    m_ui.ShowError(text + ".");
}

namespace {
// Said after a bank command the node left unanswered.
const std::string kMayHaveTaken = " The node may have taken it: the banks are read again.";
}  // namespace

// The end shared by activations that failed. The activate bit must be cleared before
// readAfterTasks, which does nothing while a bank operation is marked as running.
void CSwmWindowLogic::activationFailed() {
    m_doc.Core().ClearAllSelections();
    m_state.word &= static_cast<std::uint16_t>(~swmop::kActivate);
    m_ui.UpdatePropertyWindow();
    m_ui.RestoreCursor();
    m_ui.ApplyRefreshSettings();
    readAfterTasks();
}

// Follows an activation through its phases: 0 activates the banks, 1 resets the units, 2 reads the
// banks back. Without a reset, phase 0 leads directly to 2. What a failure means depends on the
// phase, because from phase 1 on the node has taken the activation.
void CSwmWindowLogic::activationChain(const SSwmTransactionReport& r) {
    if (r.tid != m_state.activeTid) return;
    if (m_state.phase == 2 && noteRefusedList(r)) return;
    if (r.event == SWM_REPORT_ERROR && m_state.phase == 1) {
        m_ui.SetStatusText("");
        // Silence and refusal differ here: a unit that did not answer may have restarted, one that
        // refused did not. readBanksWithoutReset is told which, and the end of the chain acts on
        // it.
        if (r.hasData && r.data[0] == swm::kNotAnswered) {
            // The unit may have restarted without a word: the banks show what it runs now, and the
            // main window offers its read of the node as after a reset.
            showFailure("The unit reset", r,
                        " The unit may have been reset all the same: the banks are read again.");
            readBanksWithoutReset(true);
            return;
        }
        // The node took the activation and only the reset failed: the banks are read again, and show
        // what the node holds (pending) rather than a failed activation.
        showFailure("The unit reset", r,
                    " The activation was taken: the unit runs the activated release after its next reset.");
        readBanksWithoutReset();
        return;
    }
    if (r.event == SWM_REPORT_ERROR && m_state.phase == 0 && r.hasData && r.data[0] == swm::kNotAnswered) {
        // The node may have taken the activation it did not answer: the banks are read again and show
        // what it holds, instead of the states from before.
        m_ui.SetStatusText("");
        showFailure("The activation", r, kMayHaveTaken);
        readBanksWithoutReset();
        return;
    }
    if (r.event == SWM_REPORT_ERROR) {
        // In phase 2 the activation itself succeeded and only the read back failed, so the message
        // speaks of the refresh and names the units left unread.
        const bool taken = m_state.phase == 2;
        m_ui.SetStatusText(taken ? "" : "Activation failed or downgrade forbidden");
        showFailure(taken ? "The refresh" : "The activation", r,
                    taken ? joinTexts(refreshEndedShort(r.unit), refusedListsText("the activation")) : std::string());
        // Banks the node took the activation for are pending, or running once their unit was reset.
        putBackBanks(taken && resetAfterActivation && !m_resetFailed ? 0 : 1);
        activationFailed();
        return;
    }
    if (r.event != SWM_REPORT_STEP) {
        activationFailed();
        return;
    }
    const long step = r.data[0];
    // The phase stays -1 for a plain progress step, and the check below then leaves without
    // starting anything.
    long next = 0;
    int phase = -1;
    if (m_state.phase == 0) {
        if (step >= 0) {
            noteBankDone(r);
            m_state.stepCounter = static_cast<int>(step);
            m_ui.SetStatusText("Activation in progress");
        } else if (step == -3) {
            if (resetAfterActivation) {
                // The selection is built again from the held banks, because a download or copy
                // queued meanwhile may have replaced it; the reset must go to the units of this
                // activation.
                selectHeldBanks();
                next = m_doc.RegisterFEsReset();
                // The reset counts its steps from its own start. Adding what the activation
                // reached keeps the progress rising: offset 1 and reset step 1 give 2.
                m_state.stepOffset = m_state.stepCounter;
                phase = 1;
            } else {
                next = refreshAfterActivation();
                phase = 2;
            }
        }
    } else if (m_state.phase == 1) {
        if (step >= 0) {
            m_state.stepCounter = static_cast<int>(step) + m_state.stepOffset;
        } else if (step == -3) {
            next = refreshAfterActivation();
            phase = 2;
        }
    } else if (m_state.phase == 2) {
        // Any step report ends this phase; the step value is not looked at. The extra count is the
        // final 1 in the total set by Activate.
        ++m_state.stepCounter;
        UpdateRowTexts();
        m_state.word &= static_cast<std::uint16_t>(~swmop::kActivate);
        m_ui.UpdatePropertyWindow();
        m_ui.RestoreCursor();
        // A unit whose reset failed did not restart: there is no restarted node to read anew.
        m_ui.RefreshAfterActivated(resetAfterActivation && !m_resetFailed);
        m_resetFailed = false;
        // Dropped without putting anything back: the banks now hold what the node just reported.
        m_held.clear();
        m_ui.SetStatusText("");
        const std::string notRead = joinTexts(unitsNotReadText("the activation"), refusedListsText("the activation"));
        if (!notRead.empty()) m_ui.ShowError(notRead);
        readAfterTasks();
        return;
    }
    if (phase < 0) return;
    if (next < 0) {
        if (phase == 1)
            m_ui.ShowError("The unit reset after the activation could not be started: the unit runs the activated "
                           "release after its next reset. Refresh reads the banks again.");
        else
            refreshNotStarted(next, "the activation");
        // Banks the node took become 0, running, if their unit was reset, and otherwise 1, pending
        // until its next reset. Banks it did not take return to their earlier state.
        putBackBanks(phase == 2 && resetAfterActivation && !m_resetFailed ? 0 : 1);
        activationFailed();
        return;
    }
    m_state.phase = phase;
    m_state.activeTid = next;
    m_doc.ActivateTransaction();
}

// Goes on to phase 2 after a reset that failed, or after a command left without an answer. With
// mayHaveReset the end of the chain treats the unit as restarted, and without it as not.
void CSwmWindowLogic::readBanksWithoutReset(bool mayHaveReset) {
    m_resetFailed = !mayHaveReset;
    const long next = refreshAfterActivation();
    if (next >= 0) {
        m_state.phase = 2;
        m_state.activeTid = next;
        m_doc.ActivateTransaction();
        return;
    }
    refreshNotStarted(next, "the activation");
    putBackBanks(1);
    activationFailed();
}

// Reads back the banks of this activation. The setting for restarting units is on for this one
// call, so that other refreshes do not spend time asking a silent unit again.
long CSwmWindowLogic::refreshAfterActivation() {
    selectHeldBanks();
    // An activation may restart the units: one briefly silent is asked again before it is given up.
    m_doc.SetUnitsMayRestart(true);
    const long next = refreshBanks();
    m_doc.SetUnitsMayRestart(false);
    return next;
}

// Clears the bits of the bank operations and leaves those of a download or copy. readAfterTasks
// comes last, since it waits for exactly these bits to be gone.
void CSwmWindowLogic::endOperation() {
    // A download or copy queued meanwhile goes on.
    m_state.word &= static_cast<std::uint16_t>(~swmop::kBankOperations);
    m_state.totalSteps = 0;
    m_ui.UpdatePropertyWindow();
    m_ui.RestoreCursor();
    readAfterTasks();
}

// Replaces the core's selection with the banks the operation started on, under their original
// indexes. With nothing held the selection stays as it is.
void CSwmWindowLogic::selectHeldBanks() {
    if (m_held.empty()) return;
    m_doc.Core().ClearAllSelections();
    for (const HeldBank& b : m_held) {
        auto* item = new CSwmSelItem;
        item->SetItemIndex(b.index);
        item->SetReference(b.unit.get());
        m_doc.Core().AddSelection(item);
    }
}

// Makes up for the read that OnTaskEnded put off. While a bank operation runs the request stays
// noted and is looked at again when that ends. If a new task has started since, the request is
// dropped, as the end of that task sets it again.
void CSwmWindowLogic::readAfterTasks() {
    if (!m_readAfterOperation || (m_state.word & swmop::kBankOperations)) return;
    m_readAfterOperation = false;
    // A task started since reads the list at its own end.
    if (m_state.word & (swmop::kDownload | swmop::kCopy)) return;
    m_state.loaded = false;
    OnRefresh();
    // Set while the read may still be running. The read bit in the word keeps the commands that
    // need an idle window disabled meanwhile.
    m_state.loaded = true;
}

// Looks the unit up in the rows to get its name. Without a bank number any bank of the unit will
// do. If no row matches, BankText falls back to the unit's number, and without a unit the result
// is empty.
std::string CSwmWindowLogic::bankName(const SSwmTransactionReport& r) const {
    std::string name;
    for (const SwmBankRow& row : m_rows)
        if (r.unit >= 0 && row.unit && row.unit->GetFE() == r.unit &&
            (r.softwareId < 0 || static_cast<long>(row.unit->GetSoftwareID()) == r.softwareId)) {
            const CSwmFE* fe = m_doc.Core().GetFEAt(row.unit->GetFEIndex());
            if (fe && fe->GetFeName()) name = fe->GetFeName();
            break;
        }
    return swm::BankText(name, r.unit, r.softwareId);
}

// Builds a sentence such as "The erase failed on ABC - bank 1: reason." and appends what the
// caller adds. The place and the reason are left out when the report does not give them.
void CSwmWindowLogic::showFailure(const std::string& operation, const SSwmTransactionReport& r,
                                  const std::string& after) {
    const std::string where = bankName(r);
    std::string text = operation + " failed";
    if (!where.empty()) text += " on " + where;
    text += r.reason.empty() ? std::string(".") : ": " + r.reason + ".";
    m_ui.ShowError(text + after);
}

// Tells the outcome of a stop in the task's row and, if the node did not confirm it, in a message.
// MarkStopOutcomeSaid stands last in the condition below on purpose: with the window closed it is
// not called, so the outcome stays untold and the document can still tell it.
void CSwmWindowLogic::stopOutcome(const SSwmTransactionReport& r) {
    const bool beforeStart = r.data[0] == swm::kStoppedBeforeStart;
    const std::string where = bankName(r);
    const std::string reason = r.reason.empty() ? std::string("no answer") : r.reason;
    // The task is found by the id kept in stoppedTid, because its transaction id may have been
    // reset to -1 when it was stopped.
    for (SwmTask& t : m_tasks)
        if (t.item && t.stoppedTid == r.tid) {
            t.item->SetTaskStatus(beforeStart ? swmtext::kStoppedBeforeStart
                                            : swmtext::kStopNotConfirmed + " (" +
                                                  (where.empty() ? std::string() : where + ": ") + reason + ")");
            m_ui.TasksChanged();
        }
    // Said even when the row was removed: the node may still be writing into that bank. Said once: the
    // document tells what its closed window could not.
    if (beforeStart || m_ui.Closed() || !m_doc.Callback().MarkStopOutcomeSaid(r.tid)) return;
    m_ui.ShowError(swm::StopNotConfirmedText(where, reason, !m_state.closing));
}

// data[1] of a progress step is the index of the bank's selection item, the same number
// BuildSelection stored in m_held.
void CSwmWindowLogic::noteBankDone(const SSwmTransactionReport& r) {
    for (HeldBank& b : m_held)
        if (b.index == r.data[1]) b.done = true;
}

bool CSwmWindowLogic::anyBankDone() const {
    return std::any_of(m_held.begin(), m_held.end(), [](const HeldBank& b) { return b.done; });
}

// Gives the held banks a state again after a failure or a stop. With -1 all of them get the saved
// one; with 0 or 1, banks the node has finished get that code instead. With two banks held and the
// first one done, putBackBanks(1) makes the first pending and restores the second. A second call
// finds nothing held and does nothing.
void CSwmWindowLogic::putBackBanks(int doneActivity) {
    if (m_held.empty()) return;
    for (const HeldBank& b : m_held) {
        if (b.done && doneActivity >= 0) {
            b.unit->SetActivity(static_cast<std::uint16_t>(doneActivity));
            b.unit->SetActivePendingFlag(doneActivity == 1);
        } else {
            b.unit->SetActivity(b.activity);
            b.unit->SetActivePendingFlag(b.pending);
        }
    }
    m_held.clear();
    UpdateRowTexts();
}

namespace {
// The bank operations are tested before download and copy, since a task may be marked in the same
// word. Each name starts with "The ", which lets callers cut four characters to build "The refresh
// after erase". An activation has no name here; its callers supply one.
std::string operationName(std::uint16_t word) {
    if (word & swmop::kErase) return "The erase";
    if (word & swmop::kValidate) return "The validation";
    if (word & swmop::kUserLabel) return "The user label change";
    if (word & swmop::kCancelStba) return "The cancel of the pending activation";
    if (word & swmop::kDownload) return "The download";
    if (word & swmop::kCopy) return "The copy";
    return "The operation";
}
// Makes a name fit inside a sentence: "The erase" becomes "the erase". The cast is needed because
// tolower is not defined for negative char values.
std::string lowerFirst(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}
}  // namespace

// Follows erase, validate, cancel and user label. Phase 0 is the operation itself, phase 1 the
// read of its banks afterwards. A refusal can lead to phase 1 too, so that the list shows what the
// node holds now.
void CSwmWindowLogic::operationChain(const SSwmTransactionReport& r) {
    if (r.tid != m_state.activeTid) return;
    if (m_state.phase == 1 && noteRefusedList(r)) return;
    if (r.event == SWM_REPORT_ERROR) {
        // Every refusal reaches the user, and ends what the status bar says is going on.
        m_ui.SetStatusText("");
        const bool unanswered = m_state.phase == 0 && r.hasData && r.data[0] == swm::kNotAnswered;
        const std::string after = lowerFirst(operationName(m_state.word));
        showFailure(m_state.phase == 1 ? "The refresh after " + operationName(m_state.word).substr(4)
                                       : operationName(m_state.word),
                    r,
                    unanswered             ? kMayHaveTaken
                    : m_state.phase == 1 ? joinTexts(refreshEndedShort(r.unit), refusedListsText(after))
                                           : std::string());
        // followUp marks a read that was started because of an error. If that read fails as well,
        // the chain ends here instead of starting another one.
        if (!m_state.followUp) {
            if (r.hasData) {
                m_state.lastError = r.data[0];
                // A functional refusal, one after the node took the operation on other banks, or a
                // command the node may have taken unanswered: the banks are read again.
                if (r.data[0] == 104 || r.data[0] == swm::kNotAnswered || anyBankDone()) {
                    m_state.followUp = true;
                    // Reads just the banks of this operation. They stay in m_held, so they can
                    // still be put back if the read cannot start.
                    selectHeldBanks();
                    const long next = refreshBanks();
                    m_ui.SetStatusText("");
                    if (next >= 0) {
                        m_state.activeTid = next;
                        m_state.phase = 1;
                        m_doc.ActivateTransaction();
                        return;
                    }
                    // No return here: the code goes on to the common end, which puts the banks
                    // back and clears the operation's bit.
                    refreshNotStarted(next, lowerFirst(operationName(m_state.word)));
                }
            } else {
                m_state.lastError = 101;
            }
        }
        // The refused banks show what the node said of them, and must not ride along with the next
        // operation.
        putBackBanks(-1);
        m_doc.Core().ClearAllSelections();
        endOperation();
        return;
    }
    if (r.event != SWM_REPORT_STEP) {
        endOperation();
        return;
    }
    // As in the last phase of an activation, any step report ends the read.
    if (m_state.phase == 1) {
        ++m_state.stepCounter;
        UpdateRowTexts();
        // The texts are made before endOperation, because the name comes from the bits it clears;
        // the message is shown after it, when the window is usable again.
        const std::string after = lowerFirst(operationName(m_state.word));
        const std::string notRead = joinTexts(unitsNotReadText(after), refusedListsText(after));
        endOperation();
        if (!notRead.empty()) m_ui.ShowError(notRead);
        return;
    }
    const long step = r.data[0];
    // Step -4 announces how many steps will follow. One is added for the read of the banks at the
    // end: data[1] = 2 gives a total of 3.
    if (step == -4) {
        m_state.totalSteps = static_cast<int>(r.data[1]) + 1;
        m_state.stepCounter = 0;
    } else if (step >= 0) {
        noteBankDone(r);
        m_state.stepCounter = static_cast<int>(step);
        if (m_state.word & swmop::kErase) m_ui.SetStatusText("");
    } else if (step == -3) {
        selectHeldBanks();
        // The node carried the operation out, so there is no earlier state to restore. The
        // selection built from the held banks on the line above is what the read uses.
        m_held.clear();
        const long next = refreshBanks();
        if (next < 0) {
            refreshNotStarted(next, lowerFirst(operationName(m_state.word)));
            endOperation();
            return;
        }
        m_state.activeTid = next;
        m_state.phase = 1;
        m_doc.ActivateTransaction();
    }
}

// The last condition refuses a second stop while the first still waits for its worker to end.
bool CSwmWindowLogic::CanStopOperation() const {
    return (m_state.word & (swmop::kBankOperations | swmop::kRead)) && m_state.activeTid >= 0 &&
           m_operationStop.tid < 0;
}

bool CSwmWindowLogic::CanStopRead() const {
    return (m_state.word & swmop::kRead) && m_state.activeTid >= 0;
}

// Ends the read for the window at once, without waiting for the worker. The id is saved first,
// because activeTid is cleared before the document is asked to stop: from then on no report can
// match the read.
void CSwmWindowLogic::StopRead() {
    if (!CanStopRead()) return;
    const long id = m_state.activeTid;
    // A compatibility read's stopped end reports -1, which names the end of a task: it is no one's.
    if (m_state.phase != 0) m_stoppedTids.insert(id);
    // The stopped transfer's late failure matches nothing any more.
    m_state.activeTid = -1;
    m_doc.StopRead(id);
    endReadFailed(false);
}

// A configuration read ends right here. A bank operation does not: its stop is noted in
// m_operationStop, and endStoppedOperation runs when the worker reports its end, or directly if no
// worker runs any more.
void CSwmWindowLogic::StopOperation() {
    if (!CanStopOperation()) return;
    if (m_state.word & swmop::kRead) {
        StopRead();
        m_ui.ShowError(kReadStopped);
        return;
    }
    // The bits of a download or copy are masked out, so a task running beside the operation is not
    // affected by its stop.
    const std::uint16_t operation = m_state.word & swmop::kBankOperations;
    const long tid = m_state.activeTid;
    // The operation's own commands, or the read of the banks that follows them.
    m_operationStop = {tid, operation,
                       (operation & swmop::kActivate) ? m_state.phase == 2 : m_state.phase == 1};
    // Its reports but its end belong to nothing any more.
    m_stoppedTids.insert(tid);
    m_ui.SetStatusText("");
    // The worker ends within the link's cancel; the window shows the stop when it reports that end.
    if (!m_doc.StopTransaction(tid)) endStoppedOperation();
}

// The stop used when the window closes: nothing is waited for, shown or read again. If the user
// had already asked for a stop, tid becomes -1 and the transaction is not asked twice. The held
// states are dropped, as the list goes with the window.
void CSwmWindowLogic::closeOperation() {
    const std::uint16_t operation = m_state.word & swmop::kBankOperations;
    const long tid = m_operationStop.tid >= 0 ? -1 : m_state.activeTid;
    m_operationStop = {};
    if (tid >= 0) {
        m_stoppedTids.insert(tid);
        m_doc.StopTransaction(tid);
    }
    m_state.word &= static_cast<std::uint16_t>(~operation);
    m_held.clear();
    m_ui.RestoreCursor();
    if (operation & swmop::kActivate) m_ui.ApplyRefreshSettings();
}

// Tidies up once a stopped operation has really ended. The record is copied and reset first, so
// what follows already sees that no stop is pending.
void CSwmWindowLogic::endStoppedOperation() {
    const AskedStop stop = m_operationStop;
    m_operationStop = {};
    // Where a stopped read of the banks ended is not known: none of its units counts as read.
    if (stop.refreshing) m_doc.MarkRefreshUnread(-1);
    // What the node took shows as taken (an activation pending); the rest as the node last said.
    putBackBanks(stop.operation & swmop::kActivate ? 1 : -1);
    // The rows must show the units just marked unread. putBackBanks updates the texts too, but it
    // returns early when no bank is held.
    if (stop.refreshing) UpdateRowTexts();
    m_doc.Core().ClearAllSelections();
    // A task running beside it goes on.
    m_state.word &= static_cast<std::uint16_t>(~stop.operation);
    m_state.totalSteps = 0;
    m_ui.UpdatePropertyWindow();
    m_ui.RestoreCursor();
    if (stop.operation & swmop::kActivate) m_ui.ApplyRefreshSettings();
    // operationName has no entry for an activation, so its name is given here; it too starts with
    // "The " for the cut of four characters below.
    std::string name = stop.operation & swmop::kActivate ? "The activation" : operationName(stop.operation);
    if (stop.refreshing) name = "The refresh after " + name.substr(4);
    m_ui.ShowError(name + " was stopped by the user. The node may have carried out what it got before the stop: "
                          "Refresh reads the banks again.");
    readAfterTasks();
}

// ---------------------------------------------------------------- tasks

SwmTask* CSwmWindowLogic::ActiveTask() {
    // An id of -1 means that the task waits or has ended. startTask sets the id and
    // finishActiveTask clears it, and tasks are started one after the other, so the first match is
    // the running one.
    for (SwmTask& t : m_tasks)
        if (t.item && t.item->GetTID() != -1) return &t;
    return nullptr;
}

// Queues a download; a tid of -1 leaves it waiting. The status kPending is what
// StartNextPendingTask looks for. The key comes from a running counter, so it stays the same when
// rows before it are removed.
void CSwmWindowLogic::AddDownloadTask(const CSwmSelItem& entry, int index, long tid) {
    if (!entry.GetReference()) return;
    SwmTask t;
    t.key = m_nextKey++;
    t.item = std::make_unique<CSwmTasksViewItem>();
    t.item->SetDestSwmSelItem(&entry);
    t.item->SetItemIndex(index);
    t.item->SetTID(tid);
    t.item->SetOperation("download");
    t.item->SetTaskStatus(swmtext::kPending);
    t.source = entry.GetAssociatedFileName();
    t.destination = GetUnitName(*entry.GetReference());
    m_tasks.push_back(std::move(t));
    m_ui.TasksChanged();
}

// Queues a copy for one target. A copy to three banks makes three tasks with the same source,
// which then run one at a time.
void CSwmWindowLogic::AddCopyTask(CSwmSwUnit* source, const CSwmSelItem& entry, int index, long tid) {
    if (!entry.GetReference()) return;
    SwmTask t;
    t.key = m_nextKey++;
    t.item = std::make_unique<CSwmTasksViewItem>();
    t.item->SetSourceSwmUnit(source);
    t.item->SetDestSwmSelItem(&entry);
    t.item->SetItemIndex(index);
    t.item->SetTID(tid);
    t.item->SetOperation("copy");
    t.item->SetTaskStatus(swmtext::kPending);
    t.source = source ? GetUnitName(*source) : std::string();
    t.destination = GetUnitName(*entry.GetReference());
    m_tasks.push_back(std::move(t));
    m_ui.TasksChanged();
}

// Takes the first pending task in list order. Returning 0 covers both an empty queue and a start
// that failed; nextTaskStarted tells them apart, as it stays set when a task was tried.
long CSwmWindowLogic::StartNextPendingTask() {
    m_state.nextTaskStarted = false;
    // Belongs to the task before: left set, it would keep the next one from being shown as
    // succeeded.
    m_stopped = false;
    for (SwmTask& t : m_tasks) {
        if (!t.item) return 0;
        if (t.item->GetTaskStatus() != swmtext::kPending) continue;
        m_state.nextTaskStarted = true;
        return startTask(t);
    }
    return 0;
}

// Registers and starts one task. On a failed registration the task keeps its pending status and 0
// is returned.
long CSwmWindowLogic::startTask(SwmTask& task) {
    const bool download = task.item->GetOperation() == "download";
    CSwmSelItem* dest = task.item->GetDestSwmSelItem();
    const long tid = download ? m_doc.RegisterDownload(dest ? dest->GetAssociatedFileName() : std::string())
                              : m_doc.RegisterCopy();
    if (tid < 0) {
        m_ui.ShowError(download ? kNoDownload : kNoCopy);
        return 0;
    }
    m_state.word |= download ? swmop::kDownload : swmop::kCopy;
    // A bank operation under way keeps following its own transaction.
    if (!(m_state.word & swmop::kBankOperations)) {
        m_state.activeTid = tid;
        m_state.phase = 0;
        m_state.lastError = 100;
        m_state.followUp = false;
    }
    // Set before the start, because OnCoreReport recognises a task's reports by this id.
    // setTaskUnitsActivity below needs it as well: it works on the task ActiveTask finds.
    task.item->SetTID(tid);
    CSwmActiveTransactionInfo info;
    info.SetSourceSwmUnit(task.item->GetSourceSwmUnit());
    info.SetDestSwmUnit(dest ? dest->GetReference() : nullptr);
    m_doc.Core().SetActiveTransactionInfo(&info);
    m_doc.ActivateTransaction();
    setTaskUnitsActivity(3);
    task.item->SetTaskStatus(swmtext::kWorking);
    m_ui.TasksChanged();
    return tid;
}

// Marks the banks of the running task, with code 3 at its start and another code at its end. A
// bank that a pending task also needs gets 5 instead of 3, or 4 instead of 6, so the list shows
// that more is to come.
void CSwmWindowLogic::setTaskUnitsActivity(int code) {
    SwmTask* active = ActiveTask();
    if (!active) return;
    // The running task is left out of the search; counting it would make each of its banks look as
    // if it were still waiting.
    auto involvedInPending = [this, active](const CSwmSwUnit* u) {
        for (const SwmTask& t : m_tasks) {
            if (&t == active || !t.item || t.item->GetTaskStatus() != swmtext::kPending) continue;
            const CSwmSelItem* d = t.item->GetDestSwmSelItem();
            if (t.item->GetSourceSwmUnit() == u || (d && d->GetReference() == u)) return true;
        }
        return false;
    };
    CSwmSelItem* dest = active->item->GetDestSwmSelItem();
    for (CSwmSwUnit* u : {active->item->GetSourceSwmUnit(), dest ? dest->GetReference() : nullptr}) {
        if (!u) continue;
        const bool pending = involvedInPending(u);
        if (code == 3) u->SetActivity(pending ? 5 : 3);
        else u->SetActivity(pending ? 4 : 6);
    }
    UpdateRowTexts();
}

// Updates the running task: 2 is a failure, 3 gives the length of its progress bar, 4 the position
// and 5 removes the bar. Without a running task it does nothing, so the read chains can call it
// freely.
void CSwmWindowLogic::OnTaskReport(int kind, long value) {
    SwmTask* t = ActiveTask();
    if (!t) return;
    switch (kind) {
        case 2:
            t->item->SetTaskStatus(swmtext::kFailed);
            removeTaskBar(*t);
            // Set before the task is finished, so completeActiveTask leaves the failed status
            // alone and OnTaskEnded does not finish the task a second time.
            m_stopped = true;
            finishActiveTask();
            break;
        case 3:
            // Undoes the multiplication in taskChain: an announced 9 arrives as (9 + 1) x 65536,
            // and dividing gives a maximum of 10.
            m_progressMax = static_cast<int>(value / 65536);
            t->hasBar = true;
            t->barMax = m_progressMax;
            t->barPos = 0;
            t->item->SetTaskStatus(swmtext::kRunning);
            break;
        case 4:
            // A position can come before a length was announced; the bar then starts with the last
            // known maximum.
            if (!t->hasBar) {
                t->hasBar = true;
                t->barMax = m_progressMax;
            }
            t->barPos = static_cast<int>(value);
            break;
        case 5:
            removeTaskBar(*t);
            break;
        default:
            break;
    }
    m_ui.TasksChanged();
}

// Follows the running download or copy. Step -4 gives the number of steps, a value from 0 up the
// position, and -1 the end, at which the next task may start. Other step values are ignored.
void CSwmWindowLogic::taskChain(const SSwmTransactionReport& r) {
    SwmTask* t = ActiveTask();
    if (r.event == SWM_REPORT_ERROR) {
        const bool operationRuns = m_state.word & swmop::kBankOperations;
        if (!operationRuns) m_ui.SetStatusText("");
        showFailure(t->item->GetOperation() == "download" ? "The download" : "The copy", r);
        // Its end still comes; the next task waits for it.
        m_failedTask = r.tid;
        OnTaskReport(2, 0);
        // While a bank operation runs, the held banks, the selection and the cursor belong to it,
        // and the failed task must leave them alone.
        if (!operationRuns) {
            m_state.lastError = r.hasData ? r.data[0] : 101;
            putBackBanks(-1);
            m_doc.Core().ClearAllSelections();
            m_ui.UpdatePropertyWindow();
            m_ui.RestoreCursor();
        }
        return;
    }
    if (r.event != SWM_REPORT_STEP || !r.hasData) return;
    const long step = r.data[0];
    if (step == -1) OnTaskEnded(r.tid);
    else if (step == -4) OnTaskReport(3, (r.data[1] + 1) * 65536);
    else if (step >= 0) OnTaskReport(4, step);
}

// Marks the task as succeeded unless it was stopped or has failed, and removes its entry from the
// core's selection in each of these cases. It needs the task's own selection item, so it runs
// before finishActiveTask deletes that.
void CSwmWindowLogic::completeActiveTask() {
    SwmTask* t = ActiveTask();
    if (!m_state.stopping && !m_stopped && t) {
        t->item->SetTaskStatus(swmtext::kSucceeded);
        removeTaskBar(*t);
    }
    if (t && t->item->GetDestSwmSelItem()) {
        m_state.nextTaskStarted = false;
        CSwmSelItem* own = t->item->GetDestSwmSelItem();
        own->SetSwUnitActivity(2);
        dropSelectionEntry(*own);
    }
}

void CSwmWindowLogic::dropSelectionEntry(const CSwmSelItem& own) {
    // The task's own entry of the core's selection: the same bank at the same row index.
    const auto lock = m_doc.Core().LockSelections();
    auto& list = m_doc.Core().GetSelectionList();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it && (*it)->GetReference() == own.GetReference() && (*it)->GetItemIndex() == own.GetItemIndex()) {
            // The entry is deleted and taken out of the list under the same lock, and the search
            // ends there, since erasing invalidates the iterator.
            delete *it;
            list.erase(it);
            return;
        }
    }
}

// Takes the running task through its end in a fixed order: the bank marks and the selection entry
// need the task's item, so that is deleted after them. The id is reset last, because ActiveTask
// finds the task by it. Called without a running task, it changes no task.
void CSwmWindowLogic::finishActiveTask() {
    setTaskUnitsActivity(6);
    completeActiveTask();
    if (SwmTask* t = ActiveTask()) {
        t->item->DeleteDestSwmSelItem();
        removeTaskBar(*t);
        t->item->SetTID(-1);
    }
    m_doc.Core().SetActiveTransactionInfo(nullptr);
    m_ui.TasksChanged();
}

// The step between two tasks. A task that was stopped or failed was finished earlier and is not
// finished again here. When no pending task is left the download and copy bits are cleared and the
// list is read again.
int CSwmWindowLogic::OnTaskEnded(long) {
    if (m_state.closing) return 0;
    if (!m_state.stopping && !m_stopped) finishActiveTask();
    if (StartNextPendingTask() == 0 && !m_state.nextTaskStarted) {
        m_state.word &= static_cast<std::uint16_t>(~(swmop::kDownload | swmop::kCopy));
        // The list is read again once a bank operation under way has ended.
        m_readAfterOperation = true;
        readAfterTasks();
    }
    return 0;
}

// Stops the running task in three situations. A single stop finishes it here. When several rows
// are being removed, the caller erases the row and lets the queue go on. When the window closes,
// nothing is started afterwards. If the worker still runs, the next task waits for its end.
void CSwmWindowLogic::StopActiveTask() {
    m_state.stopping = true;
    long running = -1;
    if (SwmTask* t = ActiveTask()) {
        t->item->SetTaskStatus(swmtext::kStopped);
        removeTaskBar(*t);
        const long tid = t->item->GetTID();
        // Kept separately because the task's own id is reset when it is finished, while a report
        // on the stop may come after that.
        t->stoppedTid = tid;
        m_stoppedTids.insert(tid);
        // Asked, not waited for: its worker reports its end when done.
        if (m_doc.StopTransaction(tid)) running = tid;
    }
    if (!m_state.closing && !m_multiRemove) {
        finishActiveTask();
        // Reset before the queue goes on, because OnTaskEnded checks the flag.
        m_state.stopping = false;
        if (running >= 0) taskStopAsked(running);
        else OnTaskEnded(-1);
    } else if (m_multiRemove && running >= 0) {
        taskStopAsked(running);
    }
    m_state.stopping = false;
    m_ui.TasksChanged();
}

void CSwmWindowLogic::taskStopAsked(long tid) {
    // The next task (or the read after the last) starts once the stopped one's worker is done: two
    // would share the link, and the read would race the stopped one's end.
    m_taskStop = tid;
    // Tells PrepareDownload and CopyToMarkedTargets that the queue is taken, so a task added in
    // the meantime is queued and not started beside the worker that is still ending.
    m_state.nextTaskStarted = true;
}

// True when the bank is the source or the destination of the task. A download has no source, so
// for it the destination alone can match.
bool CSwmWindowLogic::involves(const SwmTask& task, const CSwmSwUnit* unit) {
    if (!task.item || !unit) return false;
    const CSwmSelItem* d = task.item->GetDestSwmSelItem();
    return task.item->GetSourceSwmUnit() == unit || (d && d->GetReference() == unit);
}

// Finds the state the node gave, not the window's waiting mark. If a bank with activity 2 is
// queued it shows 4; a second task on it would note 4 as the earlier state, but the first task
// still has 2 in its nodeStates, and that is what is returned.
SwmTask::NodeState CSwmWindowLogic::nodeStateOf(CSwmSwUnit* unit, const std::vector<SwmTask::NodeState>& before) const {
    // A task that has not ended took the bank from the node's state before this one.
    for (const SwmTask& t : m_tasks) {
        if (!t.item || (t.item->GetTID() == -1 && t.item->GetTaskStatus() != swmtext::kPending)) continue;
        for (const SwmTask::NodeState& s : t.nodeStates)
            if (s.unit == unit) return s;
    }
    for (const SwmTask::NodeState& s : before)
        if (s.unit == unit) return s;
    return {unit, unit->GetActivity(), unit->GetActivePendingFlag()};
}

// Used after a pending task was removed. The bank gets its old state back just when no task in the
// list involves it any more; otherwise its mark follows the tasks that are left, with a running
// one counting before a waiting one and that before an ended one.
void CSwmWindowLogic::giveBack(const SwmTask::NodeState& state) {
    const SwmTask* active = ActiveTask();
    bool running = false, waiting = false, ended = false;
    for (const SwmTask& t : m_tasks) {
        if (!involves(t, state.unit)) continue;
        if (&t == active) running = true;
        else if (t.item->GetTaskStatus() == swmtext::kPending) waiting = true;
        else ended = true;
    }
    if (running) state.unit->SetActivity(waiting ? 5 : 3);
    else if (waiting) state.unit->SetActivity(4);
    // A task ended on it: the window's own mark until the list is read again.
    else if (ended) state.unit->SetActivity(6);
    else {
        state.unit->SetActivity(state.activity);
        state.unit->SetActivePendingFlag(state.pending);
    }
}

// Removes the selected rows, asking first about a running task. An erased row moves the next one
// to the same index, so i advances just for rows that stay.
void CSwmWindowLogic::RemoveSelectedTasks() {
    int selected = 0;
    for (const SwmTask& t : m_tasks) selected += t.selected ? 1 : 0;
    // Several rows at once: the queue must not go on in the middle of the loop, or it could start
    // a task that is about to be removed. It is continued after the loop instead.
    m_multiRemove = selected > 1;
    bool asked = false;
    for (std::size_t i = 0; i < m_tasks.size();) {
        SwmTask& t = m_tasks[i];
        if (!t.selected) {
            ++i;
            continue;
        }
        if (t.item && t.item->GetTID() != -1) {
            asked = true;
            if (!m_ui.AskOkCancel(kCloseTask)) {
                // The running row stays; the question is not asked again.
                t.selected = false;
                ++i;
                continue;
            }
            StopActiveTask();
        }
        // A task that never ran leaves its banks as the node last gave them.
        std::vector<SwmTask::NodeState> states;
        if (t.item && t.item->GetTID() == -1 && t.item->GetTaskStatus() == swmtext::kPending) {
            // Copied out because erasing the row destroys the task. giveBack runs after the erase,
            // so the removed task no longer counts as waiting for its banks.
            states = t.nodeStates;
            // Left in the core's selection, it would count toward the next download's progress total.
            if (const CSwmSelItem* own = t.item->GetDestSwmSelItem()) dropSelectionEntry(*own);
        }
        m_tasks.erase(m_tasks.begin() + static_cast<std::ptrdiff_t>(i));
        for (const SwmTask::NodeState& s : states) giveBack(s);
        if (!states.empty()) UpdateRowTexts();
    }
    // When the stopped task's worker still runs, m_taskStop is set and its end report continues
    // the queue; doing it here as well would start a task too early.
    if (asked && m_multiRemove && m_taskStop < 0) OnTaskEnded(-1);
    m_multiRemove = false;
    m_ui.TasksChanged();
}

// Asks, then stops. 0 means that the user wants to keep the window, and nothing has been changed;
// 1 means that it may close.
int CSwmWindowLogic::QueryCloseTasks() {
    if (!AgreeToCloseTasks()) return 0;
    StopTasksForClose();
    m_tasks.clear();
    m_ui.TasksChanged();
    return 1;
}

// Just asks and changes nothing, so a refusal leaves all work running. There can be two questions,
// one for a bank operation and one for the running task, and both must be agreed to.
bool CSwmWindowLogic::AgreeToCloseTasks() {
    const std::uint16_t operation = m_state.word & swmop::kBankOperations;
    // A stop already asked needs no question; the window only gives back what the operation held.
    if (operation && m_operationStop.tid < 0) {
        const std::string text =
            operation & swmop::kActivate
                ? "The activation of the selected software is under way. Closing the window stops it: the node may "
                  "have taken the activation without the unit reset that was to follow, and the banks are not "
                  "read again.\n\nDo you want to stop the activation and close the window?"
                : operationName(operation) +
                      " is under way. Closing the window stops it: the node may have carried out what it got "
                      "before the stop.\n\nDo you want to stop it and close the window?";
        if (!m_ui.AskYesNo(text)) return false;
    }
    const SwmTask* active = ActiveTask();
    if (!active) return true;
    // The node copies on its own: a stop it does not confirm leaves it copying after the window went.
    if (active->item->GetOperation() == "copy")
        return m_ui.AskOkCancel(
            "A copy is under way. Closing the window stops it on the node; if the node does not confirm the "
            "stop, it may go on copying into the destination bank after the window has closed, and a message "
            "says so then.\n\nDo you want to close the active task ?");
    return m_ui.AskOkCancel(kCloseTask);
}

void CSwmWindowLogic::StopTasksForClose() {
    // Set before anything is stopped: it keeps OnTaskEnded and StopActiveTask from starting
    // another task in a window that is going away.
    m_state.closing = true;
    if (m_state.word & swmop::kBankOperations) closeOperation();
    // Only what runs is stopped: a window closing with finished tasks goes as it is.
    if (!ActiveTask()) return;
    StopActiveTask();
    m_tasks.clear();
    m_ui.TasksChanged();
}

// ---------------------------------------------------------------- enable rules

bool CSwmWindowLogic::IsCommandEnabled(int id) const {
    // Each command has its own rule here. loaded says that the list was filled, idle that no work
    // of any kind is marked in the word.
    const bool loaded = m_state.loaded;
    const bool idle = m_state.word == 0;
    const int n = SelectedCount();
    const CSwmSwUnit* focus = m_focused >= 0 && m_focused < static_cast<int>(m_rows.size())
                                  ? m_rows[static_cast<std::size_t>(m_focused)].unit.get()
                                  : nullptr;
    const int first = FirstSelected();
    const CSwmSwUnit* one = first >= 0 ? m_rows[static_cast<std::size_t>(first)].unit.get() : nullptr;
    switch (id) {
        case swmcmd::kRefresh:
            // Also after a failed read: it is the way out.
            return idle;
        case swmcmd::kProperties:
            return loaded && n >= 1;
        case swmcmd::kUserLabel:
            // The label is typed for the current row, so that row must hold a bank which was read,
            // besides exactly one row being selected.
            return loaded && idle && n == 1 && focus && !isBankUnread(focus);
        case swmcmd::kErase:
            // No node erases the bank it runs or will run after the next reset.
            return loaded && idle && n == 1 && one && !isBankUnread(one) && one->GetStatus() != 2 &&
                   one->GetActivity() != 0 && one->GetActivity() != 1;
        case swmcmd::kActivate:
        case swmcmd::kResetCheck: {
            // Not blocked by a running download or copy; another operation on the banks is followed to
            // its end first (and its reset choice stays as it was given).
            if (m_state.word & swmop::kBankOperations) return false;
            if (!loaded || n != 1 || !one || isBankUnread(one) || one->GetStatus() != 0) return false;
            if (one->GetActivity() != 2 && one->GetActivity() != 1) return false;
            // One pending bank per unit: if another bank of the same unit with status 0 is pending
            // already, this one cannot be activated beside it.
            for (const SwmBankRow& r : m_rows)
                if (r.unit && r.unit.get() != one && r.unit->GetFE() == one->GetFE() && r.unit->GetStatus() == 0 &&
                    r.unit->GetActivity() == 1)
                    return false;
            return true;
        }
        case swmcmd::kCancelStba: {
            // Every selected row has to qualify. A row without a bank, an unread one or one whose
            // activity is not 1 (pending) disables the command for the whole selection.
            if (!loaded || !idle || n < 1) return false;
            for (const SwmBankRow& r : m_rows)
                if (r.selected && (!r.unit || isBankUnread(r.unit.get()) ||
                                   (r.unit->GetStatus() != 0 && r.unit->GetStatus() != 3) || r.unit->GetActivity() != 1))
                    return false;
            return true;
        }
        case swmcmd::kValidate: {
            if (!loaded || !idle || n < 1) return false;
            for (const SwmBankRow& r : m_rows)
                if (r.selected && (!r.unit || isBankUnread(r.unit.get()) || r.unit->GetStatus() == 2)) return false;
            return true;
        }
        case swmcmd::kPrint:
        case swmcmd::kPreview:
            return loaded;
        case swmcmd::kDownload:
            return CanDownload();
        case swmcmd::kCopy:
            return CanCopy();
        case swmcmd::kClose:
            return CanCloseWindow();
        default:
            return false;
    }
}

// Explains a disabled command where a reason is known. An empty text means that there is none to
// give, not that the command is enabled.
std::string CSwmWindowLogic::DisabledReason(int id) const {
    if (const CSwmSwUnit* unread = unreadBankFor(id)) return unreadBankText(*unread);
    const int first = FirstSelected();
    const CSwmSwUnit* one = first >= 0 ? m_rows[static_cast<std::size_t>(first)].unit.get() : nullptr;
    if (id == swmcmd::kErase && SelectedCount() == 1 && one && one->GetActivity() == 1) return kPendingNotErased;
    if (id == swmcmd::kActivate && (m_state.word & swmop::kBankOperations))
        return "Another operation on the banks is under way: Activate waits for its end.";
    if ((id == swmcmd::kErase || id == swmcmd::kActivate) && SelectedCount() == 0 && m_state.loaded)
        return kNoBankSelected;
    return {};
}

// Needs exactly one selected bank that is also the current row, was read, and has activity 2.
bool CSwmWindowLogic::CanDownload() const {
    if (!m_state.loaded || !downloadOnPortAllowed || SelectedCount() != 1) return false;
    if (m_focused < 0 || m_focused >= static_cast<int>(m_rows.size())) return false;
    // The download goes to the selected bank: the current row must be that bank.
    if (!m_rows[static_cast<std::size_t>(m_focused)].selected) return false;
    const CSwmSwUnit* u = m_rows[static_cast<std::size_t>(m_focused)].unit.get();
    if (!u || isBankUnread(u) || u->GetActivity() != 2) return false;
    // A bank with status 3 is accepted only when its unit can continue a download; other statuses
    // pass this last check.
    return m_doc.IsDownloadContinueSupported(u->GetFE()) || u->GetStatus() != 3;
}

// Judges the source alone; which banks may be the target is decided in CopyTargets.
bool CSwmWindowLogic::CanCopy() const {
    const int first = FirstSelected();
    if (!m_state.loaded || first < 0) return false;
    const CSwmSwUnit* u = m_rows[static_cast<std::size_t>(first)].unit.get();
    return u && !isBankUnread(u) && u->GetStatus() == 0;
}

// False for a null unit, so callers can pass the pointer of a row without a bank.
bool CSwmWindowLogic::isBankUnread(const CSwmSwUnit* unit) const {
    return unit && m_doc.IsUnitUnread(unit->GetFE());
}

std::string CSwmWindowLogic::unreadBankText(const CSwmSwUnit& unit) const {
    return "The banks of " + unitText(unit.GetFE()) +
           " were not read, so what the node holds there is not known. Refresh reads them again.";
}

// True means refused, with the first unread bank named in the message. The dereference there is
// covered by isBankUnread, which is false for a row without a bank.
bool CSwmWindowLogic::refuseUnreadBanks(int onlyRow) {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const bool wanted = onlyRow >= 0 ? static_cast<int>(i) == onlyRow : m_rows[i].selected;
        if (!wanted || !isBankUnread(m_rows[i].unit.get())) continue;
        m_ui.ShowError("Nothing was sent to the node. " + unreadBankText(*m_rows[i].unit));
        return true;
    }
    return false;
}

// The bank that makes a command impossible because it was not read, or null. DisabledReason asks
// this first, as it explains more than the general rules do.
const CSwmSwUnit* CSwmWindowLogic::unreadBankFor(int id) const {
    // Download and the user label act on the current row, the rest on the selected ones.
    if (id == swmcmd::kDownload || id == swmcmd::kUserLabel) {
        const CSwmSwUnit* u = m_focused >= 0 && m_focused < static_cast<int>(m_rows.size())
                                  ? m_rows[static_cast<std::size_t>(m_focused)].unit.get()
                                  : nullptr;
        return isBankUnread(u) ? u : nullptr;
    }
    for (const SwmBankRow& r : m_rows)
        if (r.selected && isBankUnread(r.unit.get())) return r.unit.get();
    return nullptr;
}

bool CSwmWindowLogic::CanStopActiveTask() const {
    // Also while "working": a task waiting on a node that does not answer has not reported its start.
    for (const SwmTask& t : m_tasks)
        if (t.selected) return t.item && t.item->GetTID() != -1;
    return false;
}

// The first selected row decides. A task that has no transaction, or has got past "working", can
// be removed; for one still running RemoveSelectedTasks asks and stops it first.
bool CSwmWindowLogic::CanRemoveTask() const {
    for (const SwmTask& t : m_tasks)
        if (t.selected) return t.item && (t.item->GetTID() == -1 || t.item->GetTaskStatus() != swmtext::kWorking);
    return false;
}

// A running copy between two banks of the same unit holds the window open. Other running tasks do
// not, as they can be stopped after a question.
bool CSwmWindowLogic::CanCloseWindow() const {
    // Also before the list is read: a read that failed leaves none, and one still waiting on the node
    // ends with the window.
    for (const SwmTask& t : m_tasks) {
        if (!t.item) return false;
        if (t.item->GetTID() == -1) continue;
        const CSwmSwUnit* s = t.item->GetSourceSwmUnit();
        const CSwmSelItem* d = t.item->GetDestSwmSelItem();
        if (s && d && d->GetReference() && s->GetFE() == d->GetReference()->GetFE()) return false;
    }
    return true;
}

// ---------------------------------------------------------------- download preparation

int CSwmWindowLogic::CheckDownloadCompatibility(const std::string& path, SwFileCompatibilityCheckData& data) {
    // Compares the file with the current bank, and returns 0 when the download may go ahead. Other
    // values are verdicts for ShowCompatibilityVerdict, and data collects the texts it needs. The
    // order matters: the product code is checked before the versions, which count only where a
    // download can be continued.
    if (m_focused < 0 || m_focused >= static_cast<int>(m_rows.size()) || !m_rows[static_cast<std::size_t>(m_focused)].unit)
        return -100;
    CSwmSwUnit* unit = m_rows[static_cast<std::size_t>(m_focused)].unit.get();
    CSwmSoftwareFile image(path);
    image.GetProgramIDString(data.fileProgramId);
    const int number = unit->GetFE();
    std::string productCode;
    // With -93 the text returned is the reason why the code was not read, so it goes into
    // productCodeNotRead and is not taken for a product code.
    const int found = m_doc.ReadProductCode(number, productCode);
    (found == -93 ? data.productCodeNotRead : data.productCode) = productCode;
    if (found == -95) data.unitType = m_doc.UnitTypeName(number);
    if (found < 0) return found;
    // A unit model without the item has no code to hold the image against: no verdict of its own.
    if (found == 0) return -4217;
    const int cmp = swm::CompareProgramIds(data.fileProgramId, data.productCode);
    if (cmp != 0) return cmp;
    // Where a download cannot be continued, the version the bank holds has no bearing on it, and
    // the check ends here.
    if (!m_doc.IsDownloadContinueSupported(number)) return 0;
    CSwmPacketStateInfo state;
    if (const long r = m_doc.GetSWPacketInfo(state, number); r != 0) {
        // A state the node never gave holds no version to compare.
        data.stateNotRead = r == ovra::kBadAnswer ? "the node's answer was cut short" : swm::failureReason(r);
        return -97;
    }
    if (state.GetWord(1) == 1 && state.GetWord(2) == 0) return 0;
    std::string fileVersion;
    image.GetSoftwareVersionString(fileVersion);
    // Equal versions mean that the file can carry on with what the bank holds. Otherwise both
    // versions are kept for the message and the verdict is -98.
    if (unit->GetStringVersion() == fileVersion) return 0;
    data.fileVersion = fileVersion;
    data.bankVersion = unit->GetStringVersion();
    return -98;
}

// Returns 6 to go on and 7 to give up. Verdicts 1 and -93 leave the choice to the user, 0 passes
// without a word, and the others show why the download is refused.
int CSwmWindowLogic::ShowCompatibilityVerdict(int verdict, const std::string& path,
                                              const SwFileCompatibilityCheckData& d) {
    const std::string mismatch =
        formatN("The program identification (%s) in the software binary file (%s) does not match the product code "
                "of the target hardware (%s). The software cannot be downloaded.",
                {d.fileProgramId, path, d.productCode});
    switch (verdict) {
        case 0:
            return 6;
        case 1:
            return m_ui.AskYesNo(mismatch + " Do you want to continue anyway?") ? 6 : 7;
        case -99:
            m_ui.ShowError(mismatch);
            return 7;
        case -93:
            return m_ui.AskYesNo(formatN("The product code of the target hardware was not read (%s), so the program "
                                         "identification (%s) in the software binary file (%s) cannot be checked "
                                         "against it. Do you want to continue anyway?",
                                         {d.productCodeNotRead, d.fileProgramId, path}))
                       ? 6
                       : 7;
        case -97:
            m_ui.ShowError(format1("The download can not be continued because the download state of the target "
                                   "bank was not read (%s).\n\nRefresh the software window and start the download "
                                   "again.",
                                   d.stateNotRead));
            return 7;
        case -98:
            m_ui.ShowError(formatN("The download can not be continued because the software version (%s) in the "
                                   "software binary file (%s) does not match the version of the target bank "
                                   "(%s).\n\nErase the target bank and start the download again.",
                                   {d.fileVersion, path, d.bankVersion}));
            return 7;
        case -100:
            m_ui.ShowError("There is no selected software slot. The file download can not be completed. Select a "
                           "software slot.");
            return 7;
        case -95:
            m_ui.ShowError(format1("The unit type (%s) of the target hardware is not compatible with Software "
                                   "Management. It is not possilbe to download a file to it.",
                                   d.unitType));
            return 7;
        case -4217:
            m_ui.ShowError("The target hardware unit does not have product version information (m:4,20,2). The "
                           "software cannot be downloaded.");
            return 7;
        // Takes the verdicts without a case of their own, among them -94, when the model has no
        // such unit.
        default:
            m_ui.ShowError("Internal error. The selected hardware unit can not be found in the node model.");
            return 7;
    }
}

int CSwmWindowLogic::TestDownloadChannel() {
    // Uses the same 6 and 7 as ShowCompatibilityVerdict. With no bank selected, or where no test
    // applies to the unit, the download goes on untested.
    const int first = FirstSelected();
    if (first < 0 || !m_rows[static_cast<std::size_t>(first)].unit) return 6;
    long result = 0;
    int available = -1, current = -1;
    std::string error;
    if (!m_doc.TestChannel(m_rows[static_cast<std::size_t>(first)].unit->GetFE(), result, available, current, error))
        return 6;
    const std::string failed =
        "The channel (CH=%d) test has failed. No connection could be made using that channel.\nTry decreasing the "
        "channel number.";
    if (result < 0) {
        std::string text = formatD(failed, {available});
        if (!error.empty()) text += "\n\nError details:\n\n" + error;
        m_ui.ShowError(text);
        return 7;
    }
    // A passed test can still report another channel than the one in use. With 16 in use and 8
    // available, the text names 16 as not supported and offers 8.
    if (available != current)
        return m_ui.AskYesNo(formatD("The channel (CH=%d) is not supported by the hardware or the transmission path "
                                     "to it. The only available channel is channel (CH=%d). Do you want to use that?",
                                     {current, available}))
                   ? 6
                   : 7;
    return 6;
}

// Takes a chosen file from the checks to a queued task: compatibility, selection, channel test,
// queue. The banks are marked as waiting before the channel is tested, so a failed test has to
// take the marks off again.
void CSwmWindowLogic::PrepareDownload(const std::string& path) {
    if (refuseUnreadBanks()) return;
    m_state.stopping = false;
    SwFileCompatibilityCheckData data;
    const int verdict = CheckDownloadCompatibility(path, data);
    if (verdict != 0 && ShowCompatibilityVerdict(verdict, path, data) != 6) return;
    // A bank operation under way keeps the banks it holds: what it puts back on a failure, what its
    // reset and its read of the banks are for.
    std::vector<HeldBank> operation;
    // BuildSelection empties m_held, so the operation's banks are moved aside here and swapped
    // back at the end. A return added between the two swaps would lose them.
    if (m_state.word & swmop::kBankOperations) operation.swap(m_held);
    if (buildFreshSelection(path)) {
        UpdateRowTexts();
        if (TestDownloadChannel() != 6) {
            putBackBanks(-1);
            m_doc.Core().ClearAllSelections();
        } else {
            std::vector<SwmTask::NodeState> before;
            // m_held now describes the bank of this download as it was before its waiting mark,
            // which is what the task needs in order to give it back.
            for (const HeldBank& b : m_held) before.push_back({b.unit.get(), b.activity, b.pending});
            addQueuedTasks(nullptr, before);
            if (!m_state.nextTaskStarted) StartNextPendingTask();
        }
    }
    if (m_state.word & swmop::kBankOperations) m_held.swap(operation);
}

// ---------------------------------------------------------------- copy targets, print

std::vector<std::pair<int, std::string>> CSwmWindowLogic::CopyTargets() const {
    // Lists the banks the selected one can be copied to, as row index and text. The index is valid
    // until the rows are next sorted or filled.
    std::vector<std::pair<int, std::string>> out;
    const int src = FirstSelected();
    if (src < 0 || !m_rows[static_cast<std::size_t>(src)].unit) return out;
    const CSwmSwUnit& source = *m_rows[static_cast<std::size_t>(src)].unit;
    const std::string sourceId = source.GetStringProgramID();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (static_cast<int>(i) == src) continue;
        const CSwmSwUnit* u = m_rows[i].unit.get();
        if (!u) continue;
        // Two far units must be on the same hop. A near unit (hop 0) can be paired with a unit on
        // any hop.
        if (u->GetHopID() != 0 && source.GetHopID() != 0 && u->GetHopID() != source.GetHopID()) continue;
        if (u->GetStatus() == 3 || u->GetActivity() == 0 || isBankUnread(u)) continue;
        // An empty bank may have no program id, so the unit is judged by the first of its banks
        // that has one. That lets an empty bank be a target when its neighbour runs the same
        // program as the source.
        std::string unitId;
        for (const SwmBankRow& r : m_rows) {
            if (r.unit && r.unit->GetFE() == u->GetFE() && r.unit->GetHopID() == u->GetHopID() &&
                !r.unit->GetStringProgramID().empty()) {
                unitId = r.unit->GetStringProgramID();
                break;
            }
        }
        if (unitId != sourceId) continue;
        std::string text = u->GetHopID() != 0 ? "Hop " + std::to_string(u->GetHopID()) + ":" : std::string();
        // A far target reads, for example, "Hop 2:ABC - bank 1"; a near one shows just the name
        // from its row.
        out.emplace_back(static_cast<int>(i), text + m_rows[i].texts[0]);
    }
    return out;
}

// One line per row: six fields, each followed by a tab, then a carriage return. For banks that
// were read the fields come from the bank itself, so the fourth is its version text and not the
// release name shown in the window.
std::string CSwmWindowLogic::BuildPrintText() const {
    std::string out;
    for (const SwmBankRow& r : m_rows) {
        if (!r.unit || m_doc.IsUnitUnread(r.unit->GetFE())) {
            // A unit the last read did not reach prints as its row shows it: not read.
            for (const std::string& t : r.texts) out += t + "\t";
            out += "\r";
            continue;
        }
        const CSwmSwUnit& u = *r.unit;
        out += GetUnitName(u) + "\t";
        out += (u.GetHopID() > 0 ? std::to_string(u.GetHopID()) : std::string()) + "\t";
        out += u.GetStringProgramID() + "\t" + u.GetStringVersion() + "\t" + u.GetStringActivity() + "\t" +
               u.GetStringStatus() + "\t\r";
    }
    return out;
}

// ---------------------------------------------------------------- pure rules

namespace swm {

// An empty place is left out of the sentence. The last part depends on the window: while it is
// open the user can refresh, and once it closes the banks are read when it is next opened.
std::string StopNotConfirmedText(const std::string& where, const std::string& reason, bool windowOpen) {
    return "The node did not confirm the stop of the copy" + (where.empty() ? std::string() : " to " + where) +
           ": " + reason + ". The node may go on copying into that bank: " +
           (windowOpen ? "Refresh reads the banks again." : "the Software window reads the banks again when it opens.");
}

// Gives "ABC - bank 1", or "unit 2005 - bank 1" without a name. A negative bank number leaves out
// the bank, and a negative unit gives an empty text, which callers take as "place not known".
std::string BankText(const std::string& feName, int unit, long softwareId) {
    if (unit < 0) return {};
    std::string where = feName.empty() ? "unit " + std::to_string(unit) : feName;
    if (softwareId >= 0) where += " - bank " + std::to_string(softwareId);
    return where;
}

// 0 is a match. If both ids start with P and a digit they are comparable and the mismatch is
// final: P12 against P13 gives -99. Otherwise, as with X12 against P13, the result is 1 and the
// user may decide.
int CompareProgramIds(const std::string& file, const std::string& product) {
    if (file == product) return 0;
    auto pDigit = [](const std::string& s) {
        return s.size() >= 2 && s[0] == 'P' && std::isdigit(static_cast<unsigned char>(s[1]));
    };
    return pDigit(file) && pDigit(product) ? -99 : 1;
}

// The percentage is cut, not rounded: position 1 in a range of 0 to 3 gives "33%". A range without
// length gives an empty text, which also avoids a division by zero.
std::string ProgressText(int lower, int upper, int pos) {
    if (lower >= upper) return {};
    const double fraction = static_cast<double>(pos - lower) / static_cast<double>(upper - lower);
    return std::to_string(static_cast<int>(fraction * 100)) + "%";
}

// At least one page, even for no lines. With 20 lines a page, 40 lines need 2 pages and 45 need 3.
// A page size below 1 would never use up the lines, so it is answered before the loop.
int PageCount(int totalLines, int perPage) {
    if (perPage < 1) return 1;
    int pages = 1;
    int printed = 0;
    // Page n asks for the next one while more lines remain than it held.
    while (totalLines - printed > perPage) {
        printed += perPage;
        ++pages;
    }
    return pages;
}

std::string ChannelHint(int n) {
    static const char* const hints[] = {"18 bytes",   "32 bytes",   "32 bytes",   "64 bytes",
                                        "64 bytes",   "128 bytes",  "128 bytes",  "256 bytes",
                                        "256 bytes",  "512 bytes",  "512 bytes",  "1024 bytes",
                                        "1024 bytes", "2048 bytes", "2048 bytes", "4096 bytes"};
    // The table has 16 entries, so the range check is what keeps the index inside it; other
    // numbers get no hint.
    return n >= 0 && n <= 15 ? hints[n] : std::string();
}

// An empty result means accepted. Both limits, 32 and 950, are allowed; 33 is in range but fails
// as odd.
std::string CheckPacketSize(long size) {
    if (size < 32 || size > 950) return "Please enter an integer between 32 and 950.";
    if (size % 2 != 0) return "The software packet size must be an even number.";
    return {};
}

// Length counts bytes: 79 pass and 80 do not. Line breaks and commas are refused anywhere in the
// label, and an empty label is allowed.
bool IsUserLabelAllowed(const std::string& label) {
    return label.size() <= 79 && label.find_first_of("\r\n,") == std::string::npos;
}

// A far unit shows its number within the hop: 3012 % 1000 gives "12". A near unit uses its own
// number text.
std::string FeNumberText(const CSwmSwUnit& unit) {
    return unit.GetFE() > 1000 ? std::to_string(unit.GetFE() % 1000) : unit.GetStringFENumber();
}

// Shortens a text until it fits with "..." behind it. offset is space already taken within width.
// With 10 per character, width 100 and offset 10, a text of 12 characters is cut to 6, as 60 + 10
// + 30 just fits. If not even the dots fit, they are returned alone.
std::string MakeShortString(const std::string& text, int width, int offset, int (*measure)(const std::string&)) {
    if (text.empty() || measure(text) + offset <= width) return text;
    std::string s = text;
    const int dots = measure("...");
    while (!s.empty() && measure(s) + offset + dots > width) s.pop_back();
    return s + "...";
}

}  // namespace swm
