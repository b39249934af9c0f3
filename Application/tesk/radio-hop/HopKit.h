// What the hop pages share: the hop's radios, the far-end indoor-unit test, the power limits of
// each end, the form they are laid out with and the run of the hop's set-hop-parameters actor.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "node-settings/NodeSettingsEnv.h"

class CCfgInt;
class CCfgObject;
class CCfgPropertyPage;
class CRhBinderPage;
class CCfgString;
class COvraCore;
class CQelFarHop;
class CQelFarNode;
class CQelFarOrnis;
class CQelFe;
class CQelOrnisFe;
class CQelSetHopParamsActor;
class QFormLayout;
class QGroupBox;
class QLayout;
class QVBoxLayout;
class QWidget;

namespace radiohop {

class RhSpin;

// The hop of a hop item and its radios; a radio of another family (type not 2 or 3) is left out.
struct HopRadios {
    CQelFarNode* farNode = nullptr;
    CQelFarHop* hop = nullptr;
    CQelOrnisFe* nearA = nullptr;
    CQelOrnisFe* nearB = nullptr;
    CQelFarOrnis* farA = nullptr;
    CQelFarOrnis* farB = nullptr;
};
HopRadios TakeHopRadios(int hopItem);
// The settings pages' link.
using tesk::Link;
CCfgObject* FindItem(CQelFe* unit, unsigned itemId);
// The near radio's indoor unit (over a "TV" plug-in) and the far node's first indoor unit.
bool NearEndPassesScrambler(CQelFe* nearRadio);
bool FarEndPassesScrambler(CQelFarNode* farNode);

// The TX power limits of an end: known when the unit model or the range text gave them.
struct PowerRange {
    int low = 0, high = 0;
    bool known = false;
};
PowerRange NearPowerRange(CQelOrnisFe* radio, bool modulation, int capacity, int modulationAttr, CCfgString* text);
PowerRange FarPowerRange(CQelFarOrnis* radio, int capacity, int modulationAttr);
// The far radio's own TX frequency range text, when it gives one (low and high in kHz): the item the
// limits are from; null, and low and high 0, when it gives none.
const CCfgObject* FarFrequencyRangeText(CQelFarOrnis* radio, unsigned long& low, unsigned long& high);
// The limits of the item's definition (the item's own may have been narrowed).
std::pair<int, int> DefinitionLimits(CCfgInt* item);
// Writes the limit text, narrows the item to the range (its binder refuses the rest) and sets the spin.
// A range the node did not give becomes the definition's limits (never 0..0) and shows as not read.
void ApplyPowerLimits(CCfgPropertyPage& page, CCfgInt* item, int limitsId, RhSpin* spin, PowerRange& range);
// The typed power of editId inside low..high; otherwise the range message, and false, before any
// value reaches the item or the node. A power left not read is no value to judge (it is not sent).
bool PowerTextAccepted(CRhBinderPage& page, int editId, int low, int high);
void ShowScrambler(CCfgPropertyPage& page, int comboId, int labelId);
// Spin buttons that move the number in editId by step inside the range the page knows at the time of
// the press; a press past either end is refused.
void BindSpin(CCfgPropertyPage& page, RhSpin* spin, int editId, std::function<std::pair<long, long>()> range,
              long step = 1);
// A changed modulation item: asks the modulation question unless the change is to 16-state; No
// puts the item back.
void AskModulation(CCfgPropertyPage& page, CCfgObject* modulation);

// The shared settings the radios hold differently with no edit: asks, naming them (settings), whether OK
// sets them alike; whom: the radios, e.g. "The radios of this hop"; to: whose settings they get;
// interrupts: one of them interrupts the traffic while it changes, which the question then says.
bool AskSetAlike(const std::vector<std::string>& settings, const std::string& whom, const std::string& to,
                 QWidget* parent, bool interrupts);
// The hop's ends disagree on shared settings the user did not edit: asks, naming them, whether this OK
// sets them alike (whose: the radio whose values they get). The answer holds for the hop's next run; No
// leaves them as the node holds them and sends only the user's edits.
void AskLevelling(CCfgPropertyPage& page, CQelFarHop* hop, unsigned oldFrequencyA, unsigned oldFrequencyB,
                  const std::string& whose);

// The item's value was never read from the node (its read failed) and no one gave it one.
bool ValueUnread(const CCfgObject* item);
// Which end to show of a radio pair: the end whose TX frequency is above its RX frequency, decided by
// the near pair when both were read, else by the far pair; the near end when neither pair was read.
bool ShowNearEndOf(CCfgObject* nearTx, CCfgObject* nearRx, CCfgObject* farTx, CCfgObject* farRx);
// A TX frequency change moves the other ends by the step from the old frequency: refused, naming
// the frequencies (by their ends) that were not read, when any is. True when the change may go on.
bool FrequencyChangeAllowed(const std::vector<std::pair<std::string, bool>>& endsUnread, QWidget* parent);

// How a run of the hop's actor ended.
enum class HopRun { NotLast, Cancelled, Done };
// Runs the actor when page is the last unfinished page of its sheet (caption "Setting hop
// parameters..."); failures are shown.
HopRun RunHopActor(CCfgPropertyPage& page, CQelSetHopParamsActor* actor);

// The layout of the hop pages.
class HopForm {
public:
    explicit HopForm(CCfgPropertyPage* page);
    void Edit(int id, const char* label, bool readOnly, RhSpin* spin = nullptr, int spinId = 0, int labelId = 0);
    void Combo(int id, const char* label, int labelId = 0, bool hidden = false);
    // The hidden current-modulation combo and the static that shows its text.
    void Current(int comboId, int staticId, int labelId);
    QGroupBox* PowerGroup(int groupId, const char* title, int powerId, RhSpin* spin, int spinId, int limitsId,
                          int setPointId, int limitsLabelId);
    void Add(QLayout* layout);
    void Add(QWidget* widget);
    void Warning();

private:
    CCfgPropertyPage* m_page;
    QVBoxLayout* m_layout;
    QFormLayout* m_form;
};

}  // namespace radiohop
