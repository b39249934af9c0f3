// The road into a unit's sheets: the object selection dialog, the launcher that opens a unit's (or the
// node's, or a hop's) settings or identification sheet, and the labels that name units and hops.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/progress/PrgsCfgActor.h"
#include "ui/Dialog.h"

class CCfgPropertyPage;
class CPrgs;
class CQelFarNode;
class CQelNe;
class QTreeWidgetItem;
namespace fw {
class TreeView;
}

// Unit numbers from this one up name the hop (number - kHopBase).
constexpr int kHopBase = 1024;

void OpenUnitSheet(int unit, int mode);
bool CanOpenUnitSheet(int unit, int mode);
// A hop's sheet: mode 1 the far end's identification; mode 0 belongs to the hop settings.
void OpenHopSheet(int key, int mode);
int GetUnitNameItemId(int unit, const std::string& type);
std::string GetUnitNameText(int unit);
std::string FormatUnitLabel(const std::string& name, const std::string& type, const std::string& slot);
std::string FormatHopLabel(CQelFarNode* farNode);
int BusOfRadioSlot(CQelNe* ne, unsigned char slotByte, unsigned mode);

namespace tesk {
// The settings sheets of mode 0 and the hop settings are built by later parts of the program; until
// they are installed the launcher offers identifications only.
struct NodeSettingsSeams {
    std::function<void(int unit, const std::string& type)> unitSettingsSheet;
    std::function<void(int key)> hopSettingsSheet;
    // The AUX and PPP cross-connection sheet of the indoor unit, run modally.
    std::function<void()> pppCrossConnectionSheet;
    // A radio's settings pages, and the pages its identification sheet adds after the general ones;
    // unset: the performance page alone, nothing added.
    using PageList = std::vector<std::unique_ptr<CCfgPropertyPage>>;
    std::function<PageList(unsigned unit, const std::string& type, CPrgs*, CPrgsCfgActor*)> radioSettingsPages;
    std::function<void(PageList& pages, unsigned unit, const std::string& type, CPrgs*, CPrgsCfgActor*)>
        radioIdentificationPages;
};
NodeSettingsSeams& nodeSettingsSeams();
// Hooks the launcher into the main frame (Identifications, Settings) and the equipment view's popup.
void installNodeSettings();
}  // namespace tesk

class CSelectObjDlg : public fw::Dialog {
public:
    static constexpr int kDialogId = 168;
    static constexpr int kPrompt = 297;
    static constexpr int kTree = 121;
    static constexpr int kHelpButton = 124;

    // selectionMode: 0 open the chosen object's sheet and stay open, 1 hand the chosen unit back.
    CSelectObjDlg(QWidget* parent, int selectionMode);

    void SetSheetMode(int mode) { m_nSheetMode = mode; }
    void SetTypeFilter(const std::vector<std::string>* types) { m_pTypes = types; }
    void SetRootNotSelectable(bool on) { m_bRootNotSelectable = on; }
    void SetPrompt(const std::string& text) { m_strPrompt = text; }
    // Units of the listed types that the tool cannot serve: left out of the tree, and the prompt names
    // them with the reason ("does not support ...").
    void SetUnitFilter(std::function<bool(unsigned unit)> serves, std::string reason) {
        m_unitFilter = std::move(serves);
        m_strFilterReason = std::move(reason);
    }
    // Reads every unit's name item so the model holds current names; connected only.
    void RefreshNames();

    int m_nSelectedUnit = -1;
    fw::TreeView* Tree() const { return m_pTree; }
    void OpenSelected();
    bool PassesTypeFilter(const std::string& type) const;

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCancel() override;

private:
    void QueueAllNameItems();
    void QueueNameItems(int unit);
    // The read's result: below 0 when some name was not read (RESULT_CANCELLED after Cancel).
    long ReadNames();
    // Says why the names were not read, and marks the list as holding the names read before.
    void TellNamesNotRead(long result);
    void FillTree(QTreeWidgetItem* parent, unsigned unit);
    void OnDoubleClick();
    void FitTreeWidth();

    int m_nSelectionMode;
    int m_nSheetMode = 0;
    const std::vector<std::string>* m_pTypes = nullptr;
    bool m_bRootNotSelectable = false;
    std::string m_strPrompt;
    std::function<bool(unsigned)> m_unitFilter;
    std::string m_strFilterReason;
    std::vector<std::string> m_leftOut;
    CPrgsCfgActor m_actor;
    CQelNe* m_pNe;
    fw::TreeView* m_pTree;
    QTreeWidgetItem* m_pRoot = nullptr;
};
