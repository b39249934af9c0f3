// Pieces the forced-controls, internal-tests and measurement-interface windows share: the tabbed sheet
// that passes help to its view, a combo bound to a list item, and the Refresh and Send runs over the
// window's scan lists.
#pragma once
#include <QTabWidget>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "maintenance-tests/core/TstCore.h"
#include "maintenance-tests/core/TstForcedControlCore.h"

class CCfgList;
class CCfgObject;
class CCfgIntInt;
class CQelFe;
class CQel;
class CQelNe;
class CTeskApp;
class QComboBox;

// A page result code: a test page failed its check before a send.
constexpr long RESULT_PAGE_INVALID = static_cast<long>(static_cast<std::int32_t>(0x88010401u));

// The sheet of a test view: pages as tabs, no buttons of its own; F1 goes to the view.
class CTestingPropertySheet : public QTabWidget {
public:
    explicit CTestingPropertySheet(QWidget* view);
    // The help request: the view's answer, or true without a view.
    bool OnHelpInfo();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// A drop-down list whose least width shows each of its choices (and its placeholder) whole: a page
// narrower than that scrolls rather than cut a choice.
QComboBox* NewChoiceBox();

// A drop-down list bound to a list item of the model: its entries are the item's choices.
struct CTstItemCombo {
    QComboBox* combo = nullptr;
    CCfgList* item = nullptr;
    bool Bound() const { return combo && item; }
    // Entries from the item's choices (item data: the choice's node attribute).
    void Fill(CQel* root);
    // keepUnsent: a choice the user made and the node has not confirmed stays (after a scan or a run).
    void Redisplay(CQel* root, bool keepUnsent = false);
    int SelectedAttr() const;
    bool IsDirty(CQel* root) const;
    // Marks the item modified when the choice changed.
    void Save(CQel* root);
};

// A scan may change an item between two redisplays of its page: only a selection the user made
// since the page last showed its items counts as a change to send.
void MarkShown(QComboBox* combo);
bool UserChanged(const QComboBox* combo);

// Selects the entry whose item data is value; false when none has it.
bool SelectComboData(QComboBox* combo, int value);

// The entry data of a choice the node holds that the item's list does not offer.
constexpr int kNodesOwnChoice = -2;
// Shows the node's own choice (the item's printed value, "Unknown (17)") as the box's first entry, said
// to be the node's, and chooses it; an empty printed removes the entry. Choosing it sends nothing.
void ShowNodesOwnChoice(QComboBox* combo, const std::string& printed);
bool NodesOwnChoiceChosen(const QComboBox* combo);
// The item's printed value while it (a selector or a list) holds the node's own choice, else empty
// (model lock held).
std::string NodesOwnChoiceText(CCfgObject* item);

// The item is in the failure list of the engine's last run.
bool FailedInRun(const CTstCore& engine, const CCfgObject* item);
// The item's write in the engine's last run got no answer (silence, lost link, Cancel while awaited):
// the node may hold the new value.
bool UnconfirmedInRun(const CTstCore& engine, const CCfgObject* item);
// The item is the near node's: its "to normal state" ends what the item holds (a far node's stays).
bool OnNearNode(const CCfgObject* item);
// The failures of a run, or the link message when nothing failed.
void ShowTestFailures(CQelProgressActor* actor, bool error, long code, QWidget* parent);
void ShowPageMessage(const std::string& text);
bool AskYes(bool ask, const char* question);
// Runs the engine's send or refresh under the progress runner (node work on its worker); its result.
long RunTestEngine(CTeskApp* app, CTstCore& engine, bool send, bool noCancel);

// A run holds the model while it may wait for the user (a password prompt): the UI thread must not wait
// for the model then. Runs show now when no run is on, else shortly after the run.
void WhenNoRun(QObject* context, std::function<void()> show);

// What a window's sends left on the node: the controls it forced there (away from their lists'
// presets, the normal state), and those whose last set or release got no answer.
class CForcedHere {
public:
    // Sends the engine's modified items with the lists paused; then notes which controls the node took
    // into a forced state from this window and which back to normal.
    long SendTracked(CTeskApp* app, CTstForcedControlCore& core, const std::vector<int>& lists,
                     CTstCore& engine);
    // On closing: the controls this window forced that the node may still hold are named (name: the
    // control of a list, as the window calls it) and their normal state offered. False keeps the window
    // open.
    bool OfferNormalState(CTeskApp* app, CTstForcedControlCore& core, const std::vector<int>& lists,
                          CTstCore& engine,
                          const std::function<std::string(int list, const CTstForcedControl&)>& name);
    // The near node went back to normal: its controls are no longer forced from this window.
    void NearNodeBackToNormal();

private:
    std::set<const CCfgObject*> m_forced;  // sent forced by this window, not sent back to normal
    // Sent with no answer since the node last confirmed a setting of theirs: maybe forced, whatever
    // the model shows.
    std::set<const CCfgObject*> m_unconfirmed;
};

// Pause or release every list in ids (-1 entries are skipped).
void PauseLists(CTstForcedControlCore& core, const std::vector<int>& ids, bool on);
// After a Refresh that read every item: the lists' read time is now.
void MarkListsRead(CTstForcedControlCore& core, const std::vector<int>& ids);
// After the window's Refresh: a good one dates what the lists show; one the node left unanswered
// makes the status line say so; a Cancel or a refusal leaves them as they were.
void MarkListsAfterRefresh(CTstForcedControlCore& core, const std::vector<int>& ids, long result);
// The node left the run unanswered (no answer in time, the link lost), as against a refusal or a Cancel.
bool NodeLeftUnanswered(long result);

extern const char* const kNoLinkMessage;

// The unit at a position key ("1", "16"...); null without one.
CQelFe* TestUnitAt(CQelNe* ne, const char* key);
CCfgObject* TestFindObject(CQel* root, unsigned unit, unsigned guid, int sb);
template <class T>
T* TestFindItem(CQel* root, unsigned unit, unsigned guid, int sb) {
    return dynamic_cast<T*>(TestFindObject(root, unit, guid, sb));
}

// Sub-blocks of an indoor unit's PRBS items; one further on when the node has two indoor units.
inline int prbs2Sb(bool singleIU) {
    return singleIU ? 8 : 9;
}
inline int prbsfSb(bool singleIU) {
    return singleIU ? 9 : 10;
}
