// What the settings pages need of the rest of the program: the model, the link, the connection state,
// the send question and a few main-window repaints. The program's answers come from the application
// object; tests install their own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/app/HelpTopics.h"

class CQel;
class CQelFe;
class CQelNe;
class COvraCore;
class QWidget;

namespace tesk {

class CfgPageEnvironment {
public:
    virtual ~CfgPageEnvironment() = default;
    virtual CQel* Model();
    virtual COvraCore* Link();
    // 0 nothing open, 1 a node file, 2 connected.
    virtual int ConnectionState();
    virtual QWidget* MainWindow();
    // False when "Verification on send" is on and the user answered No to the send question.
    virtual bool ConfirmSendToNode();
    virtual void InvalidateReportView();
    virtual void UpdateEquipmentView();
    virtual void UpdateFrameTitle();
    // Node windows other than the equipment view (alarms, measurements, tests, cross-connections).
    virtual bool IsAnyNodeWindowOpen();
    // False, with nothing closed, when a node window was kept open by its own question.
    virtual bool CloseNodeWindows();
    virtual bool IsCrossConnectionWindowOpen();
    // The equipment view's automatic refresh.
    virtual void SuspendAutoRefresh();
    virtual void ApplyRefreshSettings();
    // Scans the equipment again without asking: the caller asked of the windows and of every unsent
    // edit a rebuild drops. False when there is no equipment view or it failed.
    virtual bool RefreshEquipment();
    // A unit restarted: the cores that mirror the node (cross-connections, performance) start over.
    virtual void ResyncCoresAfterRestart();
    // After a reset of the node's indoor unit with far-end management on: the far-end hop list is
    // dropped when a hop is up again, and the equipment view rebuilds the far-end model (asking of the
    // far nodes' unsent edits unless the caller did).
    virtual void RefreshFarEndAfterReset(bool editsAgreed);
    // The control timeout changed: the maintenance-test windows that are open show it.
    virtual void ShowControlTimeout(long seconds);
};

// Where the cores and windows that come with other parts of the program hear of the pages' work:
// the cross-connection and performance cores start over after a unit restart; the maintenance-test
// windows show a new control timeout (each changes only when open and showing another value).
struct NodeSettingsHooks {
    std::vector<std::function<void()>> afterUnitRestart;
    std::vector<std::function<void(long seconds)>> controlTimeoutChanged;
};
NodeSettingsHooks& nodeSettingsHooks();

CfgPageEnvironment& cfgPageEnvironment();
// Null restores the program's own.
void setCfgPageEnvironment(CfgPageEnvironment* env);

// The model's network element, null without a model; whether the program is connected to the node.
CQelNe* Ne();
bool Connected();
// A unit of the network element; null when there is none.
CQelFe* FindUnit(unsigned unit);
COvraCore* Link();
// The unit's settings on the node were replaced (factory defaults, a restored backup): every value of
// the unit, its sub-blocks and faults the model got from the node before sinceMs (base::nowMs) is no
// longer the node's. It shows as not read and is read again; an unsent edit stays the user's. With
// readNames (the unit answers again) the equipment picture reads the units' names at once.
void UnitSettingsReplaced(unsigned unit, std::int64_t sinceMs, bool readNames);

// The settings pages' texts by string id; empty for an id the table does not hold.
std::string NsString(std::uint32_t id);

// String ids the pages use.
enum : std::uint32_t {
    IDS_NS_SETTINGS_NONE = 104,
    IDS_NS_DATE_RANGE = 105,
    IDS_NS_TIME_FORMAT = 106,
    IDS_NS_DATE_FORMAT = 107,
    IDS_NS_DATE_INVALID = 108,
    IDS_NS_SELECT_OK = 120,
    IDS_NS_SELECT_TARGET = 121,
    IDS_NS_EMPTY_LIST = 132,
    IDS_NS_COL_NUMBER = 133,
    IDS_NS_COL_TYPE = 134,
    IDS_NS_COL_NAME = 135,
    IDS_NS_ID_TITLE = 145,
    IDS_NS_ID_TITLE_SLOT = 146,
    IDS_NS_NAME_EMPTY = 178,
    IDS_NS_REFRESHING_NAMES = 193,
    IDS_NS_RADIO_HOP = 259,
    IDS_NS_SETTING = 264,
    IDS_NS_HEX_DEC = 101,
    IDS_NS_RESET_ASK = 119,
    IDS_NS_COL_MEASUREMENT = 130,
    IDS_NS_COL_VALUE = 131,
    IDS_NS_NO_COMMUNICATION = 137,
    IDS_NS_RESETTING = 204,
    IDS_NS_RESTORE_ASK = 218,
    IDS_NS_BACKUP_ASK = 219,
    IDS_NS_RESTORING = 220,
    IDS_NS_BACKING_UP = 221,
    IDS_NS_SCANNING_BACKUPS = 222,
    IDS_NS_SIO_CAPACITY = 61473,
    IDS_NS_FACTORY_RESTORING = 61480,
    IDS_NS_FACTORY_ASK = 61481,
    IDS_NS_FACTORY_WAIT = 61482,
    IDS_NS_FACTORY_TITLE = 61494,
    IDS_NS_BACKUP_TITLE = 61495,
    IDS_NS_FACTORY_NONE = 61496,
    IDS_NS_BACKUP_NONE = 61497,
    IDS_NS_OUT_OF_MEMORY = 183,
    IDS_NS_RESET_NO_TARGET = 61498,
};

// Help context of the page framework's message boxes.
constexpr unsigned kNsHelpContext = help::kNodeSettings;

}  // namespace tesk
