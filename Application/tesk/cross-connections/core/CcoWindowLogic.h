// The cross-connection window's rules without its widgets: closing with unsent changes, export text,
// pages, refresh messages, making runs of connections, the list's undo and the graphic view's clicks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cross-connections/core/CcoModel.h"

class CCCOCore;
class CCcoPF;
class CQel;

// ---- window

// What closing (or Send All) asks of the window. ask: the Yes/No/Cancel question (fw ids); send: the
// send to the node; sendFailed: tells the user; store: writes the model into the node-file block.
struct CcoSaveHooks {
    std::function<int(const std::string& question)> ask;
    std::function<long()> send;
    std::function<void(const std::string& text)> sendFailed;
    std::function<long()> store;
};
// True when the caller may go on. A failed or stopped send keeps the changes and the window.
bool CcoAskSaveChanges(bool modified, bool askUser, int connectionState, const CcoSaveHooks& hooks);

// The message of a failed send: says which bank the node runs when the write had switched banks.
std::string CcoSendFailedText(const CCCOCore& core);
// The same for a send the user cancelled.
std::string CcoSendCancelledText(const CCCOCore& core);
// The question after a read that failed with r: what the node did not give and why, and whether to
// try again.
std::string CcoReadFailedQuestion(const CCCOCore& core, long r);

// The question a read or send asks when the model holds unnamed banks, which a cut send left in the
// node; Yes drops them (CCCOCore::DropUnnamedBanks) before the model goes to the node. Empty when
// there is nothing to ask.
std::string CcoUnnamedBankQuestion(const CCCOCore& core);

// A bank's tab text: its name ("Bank N" when the name was not read), " (not read)" after a bank the
// node did not give whole.
std::string CcoBankTitle(const CCCOCore& core, BYTE id);
// Why a bank takes no change; empty for a bank that was read.
std::string CcoBankNotReadText(const CCCOCore& core, BYTE id);
// What the window says on opening when the node did not give some banks whole: each bank and the
// node's reason, and that a send leaves them as they are. Empty when every bank was read.
std::string CcoNotReadBanksText(const CCCOCore& core);
// What the window shows in place of a bank when an offline node file holds none (an empty window
// would read as a bank without connections); empty otherwise.
std::string CcoNoBanksText(const CCCOCore& core);

// The export file's text: the header strings one a line, then every print line, each cell followed
// by the separator, then one empty cell. ".txt" separates by TAB, anything else by comma with every
// cell quoted.
std::string CcoExportText(const std::vector<std::string>& header, const CCcoPF& lines, const std::string& extension);

constexpr int kCcoLinesPerPage = 60;
int CcoPageCount(int lines);

// What a "USER_MESSAGE_REFRESH_CCO_UI" message rebuilds in the given display mode (0 graphic, 1 list).
enum class CcoRefresh { None, Cells, PortLabels, All };
CcoRefresh CcoRefreshFor(std::uintptr_t wParam, int mode);

// ---- connections

constexpr const char* kCcoAutomaticName = "<Automatic>";
std::string CcoDefaultName(const CCP& a, const CCP& b);
std::string CcoTrim(const std::string& s);

// Channels the SIO of a TORM unit in position "12" keeps for itself: capacity attribute of
// sub-block 4 (port 3) or 5 (port 2), halved; 0 without such a unit.
int CcoReservedFromCapacity(int attribute);
int CcoReservedChannels(CQel* model, int subBlock);

// One entry of the add dialog's point lists.
struct CcoPointEntry {
    CCP point;
    BYTE kind = 0, value = 0;
    std::string text;
};
std::vector<CcoPointEntry> CcoFreePoints(const CCCOCore& core, int reservedPort3, int reservedPort2);

// The end-point texts of the list, the rename dialog and the add dialog.
enum class CcoTextStyle { List, Rename };
std::string CcoEndPointText(const CCCOCore& core, const CCP& p, CcoTextStyle style);

// Makes number connections (1..16) from a and b onwards in the current bank; name "<Automatic>"
// (after trimming) gives each its default name. Empty on success, else the message to show.
std::string CcoAddRun(CCCOCore& core, const CCP& a, const CCP& b, int number, const std::string& name);

// The list's removals and their undo, which goes back into the bank the rows came from.
class CcoListUndo {
public:
    // Removes the connections that start at the given points from the current bank.
    int Remove(CCCOCore& core, const std::vector<CCP>& starts);
    // Empty on success, else the message to show (nothing is added then).
    std::string Undo(CCCOCore& core);
    bool CanUndo() const { return !m_rows.empty(); }
    void Clear() { m_rows.clear(); }
    const std::vector<CCCUIConnection>& Rows() const { return m_rows; }

private:
    std::vector<CCCUIConnection> m_rows;
    BYTE m_bank = 0;
    unsigned m_era = 0;
};

// ---- graphic view

constexpr int kCcoCellIdBase = 200;
// Cell id = 100 x port + channel + 200; false for ids that name no cell.
bool CcoIdToPoint(int id, int& port, int& channel);
inline int CcoCellId(int port, int channel) { return 100 * port + channel + kCcoCellIdBase; }

struct CcoPixel {
    int x = 0, y = 0;
    bool operator==(const CcoPixel& o) const { return x == o.x && y == o.y; }
};
// An end point on the 240 x 220 drawing area.
CcoPixel CcoPointToPixel(int port, int channel);
// The corners of a connection's route; empty when both ends are on one port.
std::vector<CcoPixel> CcoRoute(const CCP& p, const CCP& q);

enum class CcoClickState { Idle = 0, FirstPicked = 1, Selected = 2 };
enum class CcoCell { Free, InUse, Absent };
enum class CcoAction {
    Ignore,
    StartFirst,          // the cell becomes the first point
    SelectAt,            // the connection on the cell is selected
    Connect,             // first point -> cell becomes a connection
    DropFirst,           // the first point is dropped
    DropFirstStart,      // dropped, and the cell is the new first point
    DropFirstSelect,     // dropped, and the connection on the cell is selected
    Unselect,            // the selected connection is shown normal
    UnselectStart,       // unselected, and the cell is the first point
    UnselectSelect,      // unselected, and the connection on the cell is selected
};
struct CcoClick {
    CcoAction action;
    CcoClickState next;
};
struct CcoClickInput {
    CcoClickState state = CcoClickState::Idle;
    bool release = false;  // a button release (end of a drag) rather than a press
    CCP cell;
    CcoCell kind = CcoCell::Free;
    CCP first;                 // state 1
    CCCUIConnection selected;  // state 2
};
CcoClick CcoClickTransition(const CcoClickInput& in);

// The graphic view's state, run against the core; the widget paints from it.
class CcoClickMachine {
public:
    explicit CcoClickMachine(CCCOCore& core) : m_core(core) {}
    void SetReserved(int port3, int port2) {
        m_reserved3 = port3;
        m_reserved2 = port2;
    }
    bool IsReserved(int port, int channel) const {
        return (port == 3 && channel < m_reserved3) || (port == 2 && channel < m_reserved2);
    }
    void OnCellDown(int id) { Click(id, false); }
    void OnCellUp(int id) { Click(id, true); }
    // Removes the selected connection when confirm says yes; true when removed.
    bool RemoveSelected(const std::function<bool()>& confirm);
    // Empty on success, else the message to show.
    std::string UndoRemove();
    bool RenameSelected(const std::string& name);
    void ClearSelection();
    std::string StatusText() const;

    CcoClickState State() const { return m_state; }
    bool HasSelection() const { return m_state == CcoClickState::Selected; }
    bool CanUndo() const { return m_undo; }
    void SetUndoAvailable(bool on) { m_undo = on; }
    const CCCUIConnection& Working() const { return m_working; }
    const CCP& First() const { return m_working.start; }

private:
    void Click(int id, bool release);
    void Start(const CCP& p);
    void Drop();
    void Select(const CCP& p);
    void Unselect();
    void Connect(const CCP& p);
    void Mark(const CCP& p, int state, BYTE selected);

    CCCOCore& m_core;
    CcoClickState m_state = CcoClickState::Idle;
    CCCUIConnection m_working;
    CCCUIConnection m_saved;
    BYTE m_savedBank = 0;
    unsigned m_savedEra = 0;
    bool m_undo = false;
    int m_reserved3 = 0, m_reserved2 = 0;
};
