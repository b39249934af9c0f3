// What the radio and hop pages share: the spin buttons beside an edit, the model and node look-ups
// of a radio (protection pair, bus, capacity item) and the message boxes of these pages.
#pragma once
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "node-settings/NodeSettingsEnv.h"

class CCfgCtrl;
class CCfgObject;
class CQel;
class CQelFe;
class CQelFeVersionInfo;
class CQelNe;
class CCfgList;
class QToolButton;
namespace fw {
class ControlHost;
}

namespace radiohop {

// Up and down buttons that belong to an edit: a range (which may run downwards) and a position. A
// press asks the owner first; the owner refuses it or writes the edit itself.
class RhSpin : public QWidget {
public:
    explicit RhSpin(QWidget* parent = nullptr);
    void setSpinRange(int low, int high);
    int low() const { return m_low; }
    int high() const { return m_high; }
    void setPosition(int pos) { m_pos = pos; }
    int position() const { return m_pos; }
    // Step of one press in units of the position (the frequency grid on the frequency spin).
    void setStep(int step) { m_step = step > 0 ? step : 1; }
    // The owner's answer to a press from pos by delta; null: the spin moves inside its range.
    void onDeltaPos(std::function<bool(int pos, int delta)> f) { m_delta = std::move(f); }
    // Moves the position after the owner's answer (also what a button click does).
    void press(int delta);

private:
    std::function<bool(int, int)> m_delta;
    int m_low = 0, m_high = 0, m_pos = 0, m_step = 1;
};

CQel* Model();
// The settings pages' node and connection look-ups.
using tesk::Connected;
using tesk::FindUnit;
using tesk::Ne;
bool HasCapability(unsigned list, unsigned unit);
bool HasCapability(unsigned list, CQelFeVersionInfo* unit);
std::string SlotName(CQelFe* unit);
std::string TypeText(CQelFe* unit);

// Protection of a radio and its pair (false and the unit itself when the node can't tell).
bool IsProtectedRadio(unsigned unit);
struct PairInfo {
    unsigned first = 0, second = 0;
    bool secondActive = false;
};
PairInfo ProtectedPair(unsigned unit, bool future = false);
// The slot byte of the transmitting outdoor unit (0 unknown).
unsigned char TransmitterSlot();
// The protection method the node answers (9 none or unknown), read from the node when connected
// under a progress window whose Cancel ends the wait; read, when given, gets the read's result
// (negative: the node did not answer or the user cancelled, and the method is not known).
int ProtectionMethod(long* read = nullptr);
// The Tarvex bus (1..4) whose radio is unit on indoor-unit selector iu; 0 when none.
unsigned BusOfRadio(unsigned unit, int iu = 0);
// The capacity code (1..4) of a bus of the radio's parent indoor unit; -1 unknown.
int BusCapacity(CQelFe* radio, unsigned bus);
// The node's capacity item for a near radio, with its unit and bus.
CCfgList* CapacityItem(CQelFe* radio, unsigned& unit, unsigned& bus);

// The attribute of a list binder's selected combo entry; -1 without one.
int ComboAttr(CCfgCtrl* binder);
// The selected index of a list binder's combo; -1 without one.
int ComboIndex(CCfgCtrl* binder);
// The binder's control shows its item not read and no one set it: no value to check, none to send.
bool LeftNotRead(CCfgCtrl* binder);
// An item's text value ("" without the item).
std::string ItemText(CCfgObject* item);
// Shows text in the page's control id as item's value, in italics with the time of the read it is from
// while item keeps the node's value from an earlier read whose re-read got none (CfgCtrlShowItemStale),
// in bold while item holds an edit the node has not got.
void ShowItemText(fw::ControlHost& page, int id, const std::string& text, const CCfgObject* item);
// Shows the choice of the hidden combo comboId in the control staticId as the value of its binder's item,
// the combo filled again from the item first ("Not read" while the item holds no value of the node's).
void ShowComboText(fw::ControlHost& page, CCfgCtrl* binder, int comboId, int staticId);
// Whether a TX frequency (kHz) lies in a sub-band of the radios; the sub-band check of CheckTxFrequency.
bool InSubBand(unsigned long kHz);

// Message boxes of the radio pages: a stop box, an exclamation box with the modulation help,
// a Yes/No question (true for Yes).
void Stop(const std::string& text, QWidget* parent);
void ModulationWarning(const std::string& text, QWidget* parent);
void Exclaim(const std::string& text, QWidget* parent, unsigned help = 0);
// The help of the exclamation boxes that have one.
constexpr unsigned kBoxHelp = 61458;
bool AskYesNo(const std::string& text, QWidget* parent, bool exclamation = false);

}  // namespace radiohop
