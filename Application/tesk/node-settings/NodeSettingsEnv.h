// What the settings pages need of the rest of the program: the model, the link, the connection state,
// the send question and a few main-window repaints. The program's answers come from the application
// object; tests install their own.
#pragma once
#include <cstdint>
#include <string>

class CQel;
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
};

CfgPageEnvironment& cfgPageEnvironment();
// Null restores the program's own.
void setCfgPageEnvironment(CfgPageEnvironment* env);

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
};

// Help context of the page framework's message boxes.
constexpr unsigned kNsHelpContext = 61458;

}  // namespace tesk
