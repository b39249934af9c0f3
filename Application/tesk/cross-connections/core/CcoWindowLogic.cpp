/*
 * Decides what the cross-connection window says and does, apart from its widgets: save questions,
 * bank messages, export text, runs of new connections, undo and the clicks of the graphic view.
 * The texts are built from the state the core and its bank model hold, and in many of them an
 * empty string means there is nothing to say or that the step succeeded. Additions by run and by
 * undo pass through one check that every end is free, and they act on the core's current bank. The
 * graphic view splits a click in two: a pure transition table picks an action and a next state,
 * then CcoClickMachine carries the action out on the core and stores that state. Both undo paths
 * remember the bank number together with its era, so a bank that was deleted and added again under
 * the same number is not taken for the old one.
 */
#include "cross-connections/core/CcoWindowLogic.h"

#include <algorithm>
#include <cstdio>

#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "base/TableExport.h"
#include "cross-connections/core/CcoCore.h"
#include "cross-connections/core/CcoPrintLines.h"

namespace {

// CcoAskSaveChanges treats an answer other than these two as a cancel.
constexpr int kYes = 6, kNo = 7;
constexpr unsigned kTormIsA = 10;
constexpr unsigned kCapacityItem = 1557;
const char* const kRunFailed = "Creating multiple connection failed";
const char* const kBankGone = "The bank of the removed connections no longer exists.";
const char* const kEmptyName = "Connection name can not be empty.";

// Modes 1 and 2 show port labels, the others port names; portText makes its choice here.
bool usesLabels(const CCCOCore& core) {
    const unsigned mode = core.GetOperatingMode();
    return mode == 1 || mode == 2;
}

std::string portText(const CCCOCore& core, int port) {
    std::string s;
    if (usesLabels(core))
        core.GetPortLabel(port, s, 0);
    else
        core.GetPortName(port, s, 0);
    return s;
}

// Port 0 is shown by groups of four channels, so number is the 1-based place inside the group:
// channel 6 in group 2 gives 6 - 8 + 5 = 3. The group stays 1 if the core does not set it.
std::string groupName(const CCCOCore& core, int channel, int& number) {
    int group = 1;
    core.GetInterfaceGroup(channel, group);
    number = channel - 4 * group + 5;
    std::string name;
    core.GetPortName(0, name, group);
    return name;
}

// True when number channels from this point on all exist and are free. A run must end within the
// 16 channels of the port: channel 14 with number 2 fits, with number 3 it does not.
bool runFree(const CCCOCore& core, const CCP& from, int number) {
    if (from.GetChannel() < 0 || from.GetChannel() + number > 16) return false;
    for (int k = 0; k < number; ++k) {
        // Starts as 1, which is not free, so a channel counts as free only when the core reports
        // 0.
        int state = 1;
        if (core.GetChannelState(from.GetPort(), from.GetChannel() + k, state) < 0 || state != 0) return false;
    }
    return true;
}

CCP shifted(const CCP& p, int k) {
    CCP out = p;
    out.SetChannel(p.GetChannel() + k);
    return out;
}

// Adds list to the current bank after checking every end is free; marks the ends in use.
long addChecked(CCCOCore& core, std::vector<CCCUIConnection>& list) {
    // All ends are checked before the first connection is added, so one occupied end refuses the
    // whole list and leaves the bank as it was.
    for (const auto& c : list)
        if (!runFree(core, c.start, 1) || !runFree(core, c.end, 1)) return QEL_E_FAIL;
    const long r = core.AddConnections(list.data(), static_cast<int>(list.size()));
    // Refreshed whether or not the add succeeded, so the channel states follow what the bank
    // really holds; the result of the add is what the caller gets.
    core.UpdateChannelStates();
    return r;
}

}  // namespace

// ---- window

bool CcoAskSaveChanges(bool modified, bool askUser, int connectionState, const CcoSaveHooks& hooks) {
    if (!modified) return true;
    // Without a question the answer stays Yes, so the changes are sent or stored straight away.
    // The ask hook must be set when askUser is true, and the send hook when connectionState is 2.
    int answer = kYes;
    if (askUser)
        answer = hooks.ask(connectionState == 1
                               ? "You have made changes to the cross-connections.\nDo you want to keep those changes?"
                               : "You have made changes to the cross-connections.\nDo you want to save changes to "
                                 "the network element?");
    if (answer == kNo) return true;
    // A cancel keeps the caller where it is, while No lets it go on without sending or storing
    // anything.
    if (answer != kYes) return false;
    if (connectionState == 2) {
        const long r = hooks.send();
        if (r >= 0) return true;
        // A send the user cancelled brings up no failure message here, but it still returns false
        // like a failed one.
        if (r != CCO_E_CANCELLED && hooks.sendFailed)
            hooks.sendFailed("Sending the cross-connections to the \n network element failed");
        return false;
    }
    if (hooks.store) hooks.store();
    return true;
}

namespace {
// The header, then below it where the write stopped, the bank it stopped in, and where the node runs.
std::string withRunningBank(const CCCOCore& core, std::string text, const std::string& stop = {}) {
    // Empty parts are skipped and the rest stand one a line, set off from the header by a blank
    // line. With no parts at all the header is returned alone.
    std::string body;
    for (const std::string& line : {stop, core.FenkModel().DoneText(), core.FenkModel().LeftBankText(),
                                    core.FenkModel().RunningBankText()})
        if (!line.empty()) body += (body.empty() ? "" : "\n") + line;
    return body.empty() ? text : text + "\n\n" + body;
}
}  // namespace

std::string CcoSendFailedText(const CCCOCore& core) {
    // Only the failure text passes StopText; the cancel text below leaves that line out and keeps
    // the others.
    return withRunningBank(core, "Sending the cross-connections to the \n network element failed",
                           core.FenkModel().StopText());
}

std::string CcoSendCancelledText(const CCCOCore& core) {
    return withRunningBank(core, "Sending the cross-connections to the \n network element was cancelled");
}

std::string CcoReadFailedQuestion(const CCCOCore& core, long r) {
    // The reason first, then the question as the program has always asked it.
    const std::string& what = core.FenkModel().GetFailedRead();
    return (what.empty() ? "The node stopped answering" : "The node did not give " + what) + ": " +
           CcoFailureText(r, core.FenkModel().GetFailedReadAnswer()) +
           ".\nReading failed. Do you want to try again?";
}

std::string CcoUnnamedBankQuestion(const CCCOCore& core) {
    const std::vector<BYTE> dropped = core.FenkModel().GetDroppableUnnamedBanks();
    if (dropped.empty()) return {};
    // Can be negative when no bank takes over, which the wording for the other banks tests below.
    const int heir = core.FenkModel().GetTakeOverBank();
    // Keeps a defined value for the comparisons below if the core gives no active bank.
    BYTE active = 0xFF;
    core.GetActiveBankId(active);
    std::string running, others;
    for (BYTE id : dropped) {
        // Splits the banks to drop into the one the node runs and the rest, because dropping the
        // running bank also moves its connections to another bank. Ids count from 0 and the texts
        // from 1, so ids 1 and 2 read "2, 3".
        std::string& list = id == active ? running : others;
        list += (list.empty() ? "" : ", ") + std::to_string(id + 1);
    }
    std::string text;
    if (!running.empty()) {
        std::string heirName;
        // This branch needs heir to be a real bank id, as it is both looked up and printed.
        core.GetBankName(static_cast<BYTE>(heir), heirName);
        text = "The node runs cross-connection bank " + running +
               ", which has no name: a send that was cut off left it behind.\nIts cross-connections go to bank " +
               std::to_string(heir + 1) + " \"" + heirName + "\", replacing the cross-connections that bank holds now, " +
               "and the node then runs bank " + std::to_string(heir + 1) + ".";
    }
    if (!others.empty())
        text += std::string(text.empty() ? "" : "\n") + "The node holds cross-connection bank" +
                (others.find(',') != std::string::npos ? "s " : " ") + others + " without a name" +
                (heir >= 0 ? ", left behind by a send that was cut off." : ".");
    // Covers the case where the running bank has no name but is not among those to be dropped: the
    // user is told that it stays.
    const std::vector<BYTE> unnamed = core.GetUnnamedBanks();
    if (std::find(unnamed.begin(), unnamed.end(), active) != unnamed.end() && running.empty())
        text += "\nCross-connection bank " + std::to_string(active + 1) +
                ", which the node runs, has no name either: it stays as it is.";
    return text + "\nDelete the bank" + (dropped.size() > 1 ? "s" : "") + " without a name from the node now?";
}

std::string CcoBankTitle(const CCCOCore& core, BYTE id) {
    const CCCBank* bank = core.FenkModel().FindBank(id);
    if (!bank) return {};
    if (!bank->IsNotRead()) return bank->GetName();
    // A bank that was not read may lack a name too, so its number stands in: id 2 gives "Bank 3
    // (not read)". An id the model does not know gives an empty title.
    const std::string name = bank->GetName().empty() ? "Bank " + std::to_string(id + 1) : bank->GetName();
    return name + " (not read)";
}

std::string CcoBankNotReadText(const CCCOCore& core, BYTE id) {
    const CCCBank* bank = core.FenkModel().FindBank(id);
    // An unknown bank gives an empty text just like one that was read, so CcoAddRun stops only for
    // a bank known to be not read.
    if (!bank || !bank->IsNotRead()) return {};
    return "Cross-connection bank " + std::to_string(id + 1) + " was not read: " + bank->NotReadReason() +
           ".\nIt takes no change here, and a send leaves it on the node as it is." +
           (core.ConnectionStateIsOffline() ? "" : " Close the window and open it again to read it.");
}

std::string CcoNotReadBanksText(const CCCOCore& core) {
    auto named = [](const CCCBank& bank) {
        return std::to_string(bank.GetId() + 1) +
               (bank.GetName().empty() ? "" : " \"" + bank.GetName() + "\"");
    };
    std::string text;
    if (const std::vector<BYTE> ids = core.GetNotReadBanks(); !ids.empty()) {
        text = "The node did not give these cross-connection banks whole:";
        for (BYTE id : ids) {
            const CCCBank* bank = core.FenkModel().FindBank(id);
            text += "\nBank " + named(*bank) + ": " + bank->NotReadReason() + ".";
        }
        text +=
            "\nThey are shown as not read and take no change; a send leaves them on the node as they are.";
        if (!core.ConnectionStateIsOffline()) text += " Close the window and open it again to read them.";
    }
    // A status the node did not give is no reason to hold the bank back: it is only named.
    const CCCFenkModel& model = core.FenkModel();
    // This pass goes over all banks, independently of the list above. A bank appears only when its
    // status is missing and a reason was recorded, and each such bank gets its own paragraph.
    for (int i = 0; i < model.GetBankCount(); ++i)
        if (const CCCBank& bank = *model.BankAt(i); !bank.GetStatus() && !bank.StatusNotReadReason().empty())
            text += std::string(text.empty() ? "" : "\n\n") +
                    "The node did not give the status of cross-connection bank " + named(bank) + ": " +
                    bank.StatusNotReadReason() + ".";
    return text;
}

std::string CcoNoBanksText(const CCCOCore& core) {
    std::vector<BYTE> ids;
    // Online, on a failed query or with at least one bank there is nothing to say; only an offline
    // file whose bank list was obtained and is empty gets the text.
    if (!core.ConnectionStateIsOffline() || core.GetBankIds(ids) < 0 || !ids.empty()) return {};
    return "The node file holds no cross-connection banks.";
}

std::string CcoExportText(const std::vector<std::string>& header, const CCcoPF& lines, const std::string& extension) {
    const base::TableExport table(extension);
    std::string out;
    for (const auto& h : header) out += table.field(h) + "\r\n";
    for (int i = 0; i < lines.GetLineCount(); ++i) {
        CFrmPFLine line;
        // A line that can not be fetched is left out, and the export goes on with the next one.
        if (lines.GetLine(i, line) < 0) continue;
        std::vector<std::string> cells;
        for (const auto& c : line.Cells()) cells.push_back(table.field(c.text, true));
        // The quoted empty cell ends the row's content; the bare one after it makes the join add a
        // last separator. With commas, cells A and B give "A","B","", at the end of the row.
        cells.push_back(table.field("", true));
        cells.emplace_back();  // every cell is followed by the separator
        out += table.joined(cells);
    }
    return out;
}

int CcoPageCount(int lines) {
    // Rounds up to whole pages: 60 lines give 119 / 60 = 1 and 61 give 120 / 60 = 2. No lines
    // still count as one page.
    const int pages = (lines + kCcoLinesPerPage - 1) / kCcoLinesPerPage;
    return pages < 1 ? 1 : pages;
}

CcoRefresh CcoRefreshFor(std::uintptr_t wParam, int mode) {
    // Messages 0 and 1 concern only the graphic display, so in list mode they rebuild nothing;
    // message 2 rebuilds everything in either mode.
    switch (wParam) {
        case 0:
            return mode == 0 ? CcoRefresh::Cells : CcoRefresh::None;
        case 1:
            return mode == 0 ? CcoRefresh::PortLabels : CcoRefresh::None;
        case 2:
            return CcoRefresh::All;
        default:
            return CcoRefresh::None;
    }
}

// ---- connections

std::string CcoDefaultName(const CCP& a, const CCP& b) {
    // Four ints of full width need 59 characters and the terminator, so the name is not cut. Ports
    // and channels are shown from 1: port 0 channel 2 to port 3 channel 4 gives "CP1 1.3 <-> CP2
    // 4.5".
    char buf[64];
    std::snprintf(buf, sizeof buf, "CP1 %d.%d <-> CP2 %d.%d", a.GetPort() + 1, a.GetChannel() + 1, b.GetPort() + 1,
                  b.GetChannel() + 1);
    return buf;
}

std::string CcoTrim(const std::string& s) {
    // Only blanks and tabs at the two ends go; inner ones stay. A string of nothing else becomes
    // empty, which CcoAddRun refuses as a name.
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

int CcoReservedFromCapacity(int attribute) {
    // Halves with integer division, so 5 gives 2; zero and negative values reserve nothing.
    return attribute > 0 ? attribute / 2 : 0;
}

int CcoReservedChannels(CQel* model, int subBlock) {
    if (!model) return 0;
    // Held until the function returns. It is declared before the node pointer, so that pointer is
    // released while the lock is still in place.
    CQelQueryLock g(model);
    std::shared_ptr<CQelNe> ne = model->GetNode();
    if (!ne) return 0;
    CQelFe* fe = ne->FindFe(static_cast<BYTE>(0x12));
    if (!fe || static_cast<unsigned>(fe->IsA()) != kTormIsA) return 0;
    // The cast gives null both for a missing object and for one of another type, and either way
    // nothing is reserved.
    auto* list = dynamic_cast<CCfgList*>(ne->SeekCfgObject(fe->GetFeNumber(), kCapacityItem,
                                                           static_cast<unsigned>(subBlock), static_cast<unsigned>(-1)));
    return list ? CcoReservedFromCapacity(list->GetFenkAttr()) : 0;
}

std::vector<CcoPointEntry> CcoFreePoints(const CCCOCore& core, int reservedPort3, int reservedPort2) {
    std::vector<CcoPointEntry> out;
    for (int port = 0; port < 4; ++port) {
        unsigned type = 0;
        CCC2MChannel channels[16];
        // A port whose type or channels the core does not give is left out, and the others are
        // still listed.
        if (core.GetPortType(port, type) < 0 || core.GetPortChannels(port, channels) < 0) continue;
        for (int c = 0; c < 16; ++c) {
            const CCC2MChannel& ch = channels[c];
            if (ch.GetState() != 0) continue;
            // Reserved channels are the lowest ones of ports 3 and 2, the same rule as
            // CcoClickMachine::IsReserved. A reserve of 4 on port 3 hides channels 0 to 3.
            if ((port == 3 && c < reservedPort3) || (port == 2 && c < reservedPort2)) continue;
            CcoPointEntry e;
            e.point.SetPort(port);
            e.point.SetChannel(c);
            e.kind = ch.GetKind();
            e.value = ch.GetValue();
            std::string text;
            if (port == 0) {
                // Kinds from 32 up are folded onto those 16 lower, so 34 is named like 18 and
                // gives "4x2M P2". Port type 8 overrides the kind, and kinds other than 18 and 19
                // fall to "4x2M P1".
                const int k = ch.GetKind() >= 32 ? ch.GetKind() - 16 : ch.GetKind();
                const char* name = type == 8    ? "16x2M"
                                   : k == 18    ? "4x2M P2"
                                   : k == 19    ? "4x2M P3"
                                                : "4x2M P1";
                text = std::string("2M Interface ") + name;
            } else {
                text = portText(core, port);
            }
            e.text = text + " CP:" + std::to_string(ch.GetNumber());
            out.push_back(e);
        }
    }
    return out;
}

std::string CcoEndPointText(const CCCOCore& core, const CCP& p, CcoTextStyle style) {
    // The separator added below comes on top of this, so List shows one blank before the number
    // and Rename two.
    const std::string cp = style == CcoTextStyle::List ? "CP:" : "CP: ";
    if (p.GetPort() == 0) {
        int number = 0;
        const std::string group = groupName(core, p.GetChannel(), number);
        return "2M Interface: " + group + " " + cp + " " + std::to_string(number);
    }
    return portText(core, p.GetPort()) + ": " + cp + " " + std::to_string(p.GetChannel() + 1);
}

std::string CcoAddRun(CCCOCore& core, const CCP& a, const CCP& b, int number, const std::string& name) {
    BYTE current = 0;
    // The run goes into the current bank, so that bank is tested before any of the input.
    core.GetCurrentBankId(current);
    if (std::string notRead = CcoBankNotReadText(core, current); !notRead.empty()) return notRead;
    if (a.GetPort() == b.GetPort()) return "Connecting to the same bus is not allowed.";
    // Must come before the free check, which adds number to the channel and would accept a run of
    // zero or less as free.
    if (number < 1 || number > 16) return "Please enter an integer between 1 and 16.";
    // Blanks alone are no name.
    const std::string trimmed = CcoTrim(name);
    if (trimmed.empty()) return kEmptyName;
    const bool automatic = trimmed == kCcoAutomaticName;
    if (!runFree(core, a, number) || !runFree(core, b, number)) return kRunFailed;
    std::vector<CCCUIConnection> list;
    for (int k = 0; k < number; ++k) {
        CCCUIConnection c;
        // Both ends advance together: from port 0 channel 4 and port 1 channel 2, a run of 3 joins
        // 4-2, 5-3 and 6-4. A typed name goes to every connection of the run, while the automatic
        // one differs for each.
        c.Set(shifted(a, k), shifted(b, k), automatic ? CcoDefaultName(shifted(a, k), shifted(b, k)) : trimmed);
        list.push_back(c);
    }
    if (addChecked(core, list) < 0) return kRunFailed;
    return {};
}

int CcoListUndo::Remove(CCCOCore& core, const std::vector<CCP>& starts) {
    // A new removal replaces the rows of the one before, so only the latest can be undone.
    m_rows.clear();
    core.GetCurrentBankId(m_bank);
    // Taken together with the bank number, so that Undo can tell this bank from a later one with
    // the same number.
    m_era = core.FenkModel().BankEra(m_bank);
    for (const CCP& p : starts) {
        CCCUIConnection c;
        if (core.FindConnectionAt(p.GetPort(), p.GetChannel(), c) < 0) continue;
        // Only connections that were found and removed are kept, so Undo does not bring back one
        // that never left. The returned count covers these alone.
        if (core.RemoveConnections(&c, 1) < 0) continue;
        m_rows.push_back(c);
    }
    return static_cast<int>(m_rows.size());
}

std::string CcoListUndo::Undo(CCCOCore& core) {
    if (m_rows.empty()) return {};
    BYTE shown = 0;
    core.GetCurrentBankId(shown);
    std::string name;
    // A bank added under the number of the deleted one is another bank.
    if (core.GetBankName(m_bank, name) < 0 || core.FenkModel().BankEra(m_bank) != m_era) {
        m_rows.clear();
        return kBankGone;
    }
    // addChecked works on the current bank, so the rows' own bank is made current for the add and
    // the shown one is restored afterwards, also when the add failed.
    if (shown != m_bank) core.SetCurrentBank(m_bank);
    const long r = addChecked(core, m_rows);
    if (shown != m_bank) core.SetCurrentBank(shown);
    // The rows go even after a failure: an undo is tried once.
    m_rows.clear();
    return r < 0 ? kRunFailed : std::string();
}

// ---- graphic view

bool CcoIdToPoint(int id, int& port, int& channel) {
    // The remainder test drops the gaps between ports: 315 is port 1 channel 15, while 316 names
    // no cell. The outputs are left alone when the result is false.
    if (id < 200 || id > 515 || id % 100 > 15) return false;
    port = id / 100 - 2;
    channel = id % 100;
    return true;
}

CcoPixel CcoPointToPixel(int port, int channel) {
    // Port 0 lies along the bottom, 1 on the left, 2 along the top and 3 on the right. Points are
    // 14 pixels apart across and 13 down, so channel 15 lands at x = 224 or y = 206.
    switch (port) {
        case 0:
            return {14 * channel + 14, 217};
        case 1:
            return {0, 13 * channel + 11};
        case 2:
            return {14 * channel + 14, 0};
        default:
            return {237, 13 * channel + 11};
    }
}

std::vector<CcoPixel> CcoRoute(const CCP& p, const CCP& q) {
    const int pp = p.GetPort(), qp = q.GetPort();
    if (pp == qp) return {};
    const CcoPixel P = CcoPointToPixel(pp, p.GetChannel());
    CcoPixel Q = CcoPointToPixel(qp, q.GetChannel());
    // Moves the end one pixel outward, past the edge its port lies on.
    switch (qp) {
        case 0:
            ++Q.y;
            break;
        case 1:
            --Q.x;
            break;
        case 2:
            --Q.y;
            break;
        default:
            ++Q.x;
            break;
    }
    const CcoPixel Qn = CcoPointToPixel(qp, q.GetChannel());  // the bend is measured from the unmoved point
    // Ports 0 and 2, and 1 and 3, face each other and get one straight line. Adding 4 keeps the
    // remainder from going negative.
    if ((pp - qp + 4) % 4 == 2) return {P, Q};
    if (pp == 0 || pp == 2) {
        // Runs up or down to 5 pixels short of the end's row, then cuts the corner diagonally.
        // From port 0 channel 2 to port 1 channel 3: (42,217), (42,55), (37,50), (-1,50).
        const int rowY = pp == 0 ? Qn.y + 5 : Qn.y - 5;
        return {P, {P.x, rowY}, {qp == 1 ? P.x - 5 : P.x + 5, Qn.y}, Q};
    }
    // The same route with the axes swapped: along the row first, then the cut corner, then along
    // the end's column. The connection above taken the other way gives (0,50), (37,50), (42,55),
    // (42,218).
    const int colX = pp == 1 ? Qn.x - 5 : Qn.x + 5;
    return {P, {colX, P.y}, {Qn.x, qp == 0 ? P.y + 5 : P.y - 5}, Q};
}

CcoClick CcoClickTransition(const CcoClickInput& in) {
    using A = CcoAction;
    using S = CcoClickState;
    if (in.kind == CcoCell::Absent) return {A::Ignore, in.state};
    const bool free = in.kind == CcoCell::Free;
    // A release only completes a drag onto a free cell of another port. Any other release changes
    // nothing, so pressing and releasing on one cell leaves the first point picked and a second
    // press can connect it.
    if (in.release) {
        if (in.state == S::FirstPicked && free && !(in.cell == in.first) && in.cell.GetPort() != in.first.GetPort())
            return {A::Connect, S::Idle};
        return {A::Ignore, in.state};
    }
    switch (in.state) {
        case S::Idle:
            return free ? CcoClick{A::StartFirst, S::FirstPicked} : CcoClick{A::SelectAt, S::Selected};
        case S::FirstPicked:
            if (in.cell == in.first) return {A::DropFirst, S::Idle};
            // An occupied cell on another port is ignored and the first point stays. On the same
            // port, where no connection is possible, the press moves the first point or selects
            // what is there.
            if (in.cell.GetPort() != in.first.GetPort())
                return free ? CcoClick{A::Connect, S::Idle} : CcoClick{A::Ignore, S::FirstPicked};
            return free ? CcoClick{A::DropFirstStart, S::FirstPicked} : CcoClick{A::DropFirstSelect, S::Selected};
        case S::Selected:
            // Either end of the selected connection works as a toggle that unselects it.
            if (in.cell == in.selected.start || in.cell == in.selected.end) return {A::Unselect, S::Idle};
            return free ? CcoClick{A::UnselectStart, S::FirstPicked} : CcoClick{A::UnselectSelect, S::Selected};
    }
    return {A::Ignore, in.state};
}

void CcoClickMachine::Mark(const CCP& p, int state, BYTE selected) {
    m_core.SetChannelState(p.GetPort(), p.GetChannel(), state);
    m_core.SetChannelSelected(p.GetPort(), p.GetChannel(), selected);
}

void CcoClickMachine::Start(const CCP& p) {
    // State 2 makes the core show the point as in use although no connection exists yet, so it has
    // to be taken back by Drop if none is made.
    Mark(p, 2, 1);
    // Clears the end and name of an earlier connection, as Connect fills them in later.
    m_working = CCCUIConnection{};
    m_working.start = p;
}

void CcoClickMachine::Drop() {
    // Frees only the start, the one point that was marked. It belongs to the state FirstPicked;
    // for a selected connection it would show an end in use as free.
    Mark(m_working.start, 0, 0);
}

void CcoClickMachine::Select(const CCP& p) {
    CCCUIConnection c;
    // Keeps a copy of the whole connection, which removal, renaming and the status text then work
    // on.
    if (m_core.FindConnectionAt(p.GetPort(), p.GetChannel(), c) >= 0) m_working = c;
    m_core.SetChannelSelected(m_working.start.GetPort(), m_working.start.GetChannel(), 1);
    m_core.SetChannelSelected(m_working.end.GetPort(), m_working.end.GetChannel(), 1);
}

void CcoClickMachine::Unselect() {
    m_core.SetChannelSelected(m_working.start.GetPort(), m_working.start.GetChannel(), 0);
    m_core.SetChannelSelected(m_working.end.GetPort(), m_working.end.GetChannel(), 0);
}

void CcoClickMachine::Connect(const CCP& p) {
    m_working.end = p;
    m_working.name = CcoDefaultName(m_working.start, p);
    m_core.SetChannelSelected(m_working.start.GetPort(), m_working.start.GetChannel(), 0);
    // Adds directly instead of through addChecked, which would refuse the start because Start has
    // already marked it as in use.
    if (m_core.AddConnections(&m_working, 1) < 0) {
        Drop();  // the bank is full: the first point goes back
    } else {
        // Start has already set the first point to 2, so only the end is left to mark. A new
        // connection also ends the undo of the last removal.
        m_core.SetChannelState(p.GetPort(), p.GetChannel(), 2);
        m_undo = false;
    }
}

void CcoClickMachine::Click(int id, bool release) {
    int port = 0, channel = 0;
    // Ids that name no cell and reserved channels return before the table is asked, so a picked
    // point or a selection stays as it is.
    if (!CcoIdToPoint(id, port, channel) || IsReserved(port, channel)) return;
    int state = 1;
    if (m_core.GetChannelState(port, channel, state) < 0) return;
    CCP cell;
    cell.SetPort(port);
    cell.SetChannel(channel);
    CcoClickInput in;
    in.state = m_state;
    in.release = release;
    in.cell = cell;
    // The core's 1 means there is no such channel and 0 that it is free; other values count as in
    // use.
    in.kind = state == 1 ? CcoCell::Absent : state == 0 ? CcoCell::Free : CcoCell::InUse;
    in.first = m_working.start;
    in.selected = m_working;
    // The picked first point shows as in use in the core; to the table it is the first point.
    if (m_state == CcoClickState::FirstPicked && cell == m_working.start) in.kind = CcoCell::Free;
    // The table works on copies, so the actions below may overwrite m_working without affecting
    // the decision.
    const CcoClick t = CcoClickTransition(in);
    switch (t.action) {
        case CcoAction::Ignore:
            return;
        case CcoAction::StartFirst:
            Start(cell);
            break;
        case CcoAction::SelectAt:
            Select(cell);
            break;
        case CcoAction::Connect:
            Connect(cell);
            break;
        case CcoAction::DropFirst:
            Drop();
            break;
        case CcoAction::DropFirstStart:
            // Drop comes first because Start and Select overwrite m_working; the other way round
            // the old point would stay marked. The same holds for Unselect in the cases below.
            Drop();
            Start(cell);
            break;
        case CcoAction::DropFirstSelect:
            Drop();
            Select(cell);
            break;
        case CcoAction::Unselect:
            Unselect();
            break;
        case CcoAction::UnselectStart:
            Unselect();
            Start(cell);
            break;
        case CcoAction::UnselectSelect:
            Unselect();
            Select(cell);
            break;
    }
    // Set only after the action has run; an ignored click has returned already and keeps the
    // state.
    m_state = t.next;
}

bool CcoClickMachine::RemoveSelected(const std::function<bool()>& confirm) {
    if (m_state != CcoClickState::Selected) return false;
    // Without a confirm function the connection is removed without a question; a no leaves the
    // selection in place.
    if (confirm && !confirm()) return false;
    Unselect();
    m_core.RemoveConnections(&m_working, 1);
    // A copy of its own, since the next click may overwrite m_working before the undo.
    m_saved = m_working;
    m_core.GetCurrentBankId(m_savedBank);
    m_savedEra = m_core.FenkModel().BankEra(m_savedBank);
    m_state = CcoClickState::Idle;
    m_undo = true;
    return true;
}

std::string CcoClickMachine::UndoRemove() {
    if (!m_undo) return {};
    // Cleared before the checks, so an undo that is refused can not be tried again.
    m_undo = false;
    BYTE shown = 0;
    m_core.GetCurrentBankId(shown);
    if (m_core.FenkModel().BankEra(m_savedBank) != m_savedEra) return kBankGone;
    // Unlike CcoListUndo::Undo, this does not switch banks: it is refused while another bank is
    // shown.
    if (shown != m_savedBank) return kRunFailed;
    // The connection comes back under its own name.
    std::vector<CCCUIConnection> list{m_saved};
    return addChecked(m_core, list) < 0 ? kRunFailed : std::string();
}

bool CcoClickMachine::RenameSelected(const std::string& name) {
    if (m_state != CcoClickState::Selected) return false;
    // Renames through a copy, so the selection keeps its old name if the core refuses. The name is
    // passed on as given, without the trimming of CcoAddRun.
    CCCUIConnection c = m_working;
    c.name = name;
    if (m_core.RenameConnection(c) < 0) return false;
    m_working.name = name;
    return true;
}

void CcoClickMachine::ClearSelection() {
    // A picked point has to be freed in the core and a selection only loses its highlight, so the
    // two states are cleared differently. The undo ends here as well.
    if (m_state == CcoClickState::FirstPicked) Drop();
    if (m_state == CcoClickState::Selected) Unselect();
    m_state = CcoClickState::Idle;
    m_undo = false;
}

std::string CcoClickMachine::StatusText() const {
    if (m_state != CcoClickState::Selected) return {};
    auto end = [this](const CCP& p) {
        if (p.GetPort() == 0) {
            int number = 0;
            const std::string group = groupName(m_core, p.GetChannel(), number);
            return "2M Interface: " + group + " CP:" + std::to_string(number);
        }
        std::string name;
        // Uses the port name in every mode, where CcoEndPointText may show the label. Channels
        // count from 1 here, while port 0 above uses the number within its group.
        m_core.GetPortName(p.GetPort(), name, 0);
        return name + ": CP:" + std::to_string(p.GetChannel() + 1);
    };
    return end(m_working.start) + " -> " + end(m_working.end);
}
