// The SNMP pages of the network settings sheet (unit 0): the agent's settings and the trap
// destinations, with the destination entry dialog.
#pragma once
#include <functional>
#include <array>
#include <string>
#include <vector>

#include "node-settings/BinderPage.h"
#include "ui/Dialog.h"

class CCfgCtrlFaultTrap;
class CCfgCtrlList;
namespace fw {
class ControlHost;
}

class QComboBox;
class QVBoxLayout;
class QWidget;

namespace tesk {
// The smallest positive index not in use.
int FirstFreeIndex(const std::vector<int>& inUse);
// A row's status box: entry i stands for the status known[i]. A status the node holds that no entry
// stands for is added after them as the node's own and chosen, so an OK that leaves it keeps the
// node's number instead of turning it into the first entry's.
void ShowRowStatus(QComboBox* box, const std::vector<int>& known, const std::string& status);
// The status text the box now says: the node's own number while its entry is chosen.
std::string ChosenRowStatus(const QComboBox* box, const std::vector<int>& known, const std::string& status);
// Most trap destinations (and NTP servers) a page adds.
constexpr int kMaxSnmpRows = 5;
// The table rule of the trap and NTP pages: Modify with one row selected, Copy and New while there is
// room, Remove with any selection.
void UpdateListButtons(fw::ControlHost& host, CCfgCtrlList* list, int newId, int modifyId, int copyId, int removeId);
// The New, Modify, Copy and Remove buttons of such a table, in a column, each calling its handler.
struct ListButton {
    int id;
    std::function<void()> handler;
};
QVBoxLayout* MakeListButtons(fw::ControlHost& host, QWidget* parent, const std::array<ListButton, 4>& buttons);
}  // namespace tesk

class OrvueSNMPSettings : public CBinderPage {
public:
    static constexpr int kEnable = 298, kWarnings = 444, kHistory = 445, kReadOnly = 447, kReadWrite = 446,
                         kSnmpPort = 442, kTrapPort = 443, kName = 448, kNameGroup = 630, kNameLabel = 631;

    OrvueSNMPSettings(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    bool onSetActive() override;
    void onOK() override;

private:
    bool m_b53 = false;
    bool m_b70 = false;
    bool m_b87 = false;
};

class OrvueFaultTrapPage : public CBinderPage {
public:
    static constexpr int kList = 447, kNew = 322, kModify = 323, kCopy = 324, kRemove = 325;

    OrvueFaultTrapPage(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    bool onInitDialog() override;
    bool onSetActive() override;
    void onOK() override;

    void OnNewTrap();
    void OnModifyTrap();
    void OnCopyTrap();
    void OnRemoveTraps();
    void UpdateButtons();
    CCfgCtrlFaultTrap* Traps() const;
};

class OrvueNewTrapDlg : public fw::Dialog {
public:
    static constexpr int kIndex = 451, kInUse = 460, kCommunity = 439, kAddress = 448, kPort = 440, kOwner = 441,
                         kStatus = 331;
    enum Mode { New = 0, Modify = 1 };

    OrvueNewTrapDlg(int mode, std::string& index, std::string& community, std::string& address, std::string& port,
                    std::string& owner, std::string& status, std::vector<int> inUse, QWidget* parent = nullptr);
    bool onInitDialog() override;
    void onOK() override;
    void OnIndexChanged();
    void UpdateOkButton();
    bool IndexInUse() const { return m_bInUse; }

private:
    int m_mode;
    std::string& m_index;
    std::string& m_community;
    std::string& m_address;
    std::string& m_port;
    std::string& m_owner;
    std::string& m_status;
    std::vector<int> m_inUse;
    bool m_bInUse = false;
};
