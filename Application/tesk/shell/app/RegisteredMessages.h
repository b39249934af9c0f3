// Registered window messages of the program and the few strings several windows share.
#pragma once
#include <array>

#include "base/MessageTarget.h"

namespace tesk {

// Filled during static initialisation; the same name always registers to the same number, so senders
// may register a name again where they send.
extern const base::MessageId msgAlarmLoggingEnabled;        // "Alarm logging enabled"
extern const base::MessageId msgMeasurementLoggingEnabled;  // "Measurement logging enabled"
extern const base::MessageId msgRefreshAfterActivatedSw;    // "TeskRefreshAfterActivatedSw"
extern const base::MessageId msgOpenMRUFile;                // "TeskOpenMRUFile"
extern const base::MessageId msgStatusBarConUpdate;         // "StatusBarConUpdate"
extern const base::MessageId msgEqwRefreshment;             // "EqwRefreshment"
extern const base::MessageId msgOvraSendLogMsgToLogWindow;  // "OvraSendLogMsgToLogWindow"
extern const base::MessageId msgOvraLogWndCreatedView;      // "OVRALOG_LOGWNDCREATEDMSG" (view)
extern const base::MessageId msgOvraLogWndCreatedForm;      // "OVRALOG_LOGWNDCREATEDMSG" (form)
extern const base::MessageId msgOvraCloseLogWnd;            // "OVRALOG_CLOSELOGWNDMSG"
extern const base::MessageId msgOvraOnCmd;                  // "OVRALOG_ONCMDMSG"
extern const base::MessageId msgScripterNotification;       // "ScripterNotification"
extern const base::MessageId msgScripterT0FuncCall;         // "ScripterT0FuncCall"
extern const base::MessageId msgAuxPiccCtrl;                // "NMSGID_AUXPICCCTRL"
extern const base::MessageId msgSwmRowCtrl;                 // "SWM_ROWCTRLMESSAGE"
extern const base::MessageId msgSwmCoreDllReport;           // "SWM_COREDLLREPORT"
extern const base::MessageId msgSwmPropertyWindow;          // "SWM_PROPERTYWINDOW"
extern const base::MessageId msgSwmChngUlDialog;            // "SWM_CHNGULDIALOG"
extern const base::MessageId msgRefreshCcoUiHandler;        // "USER_MESSAGE_REFRESH_CCO_UI" (view)
extern const base::MessageId msgRefreshCcoUiSender;         // "USER_MESSAGE_REFRESH_CCO_UI" (senders)
extern const base::MessageId msgPrgsDlgClose;               // "PRGSDLG_CLOSEPRGSDLGMSG"
extern const base::MessageId msgPrgrsWrngNotification;      // "PrgrsWrngNotification"

// Every registered name with the variable that holds its number, for checks and tools.
struct RegisteredName {
    const char* name;
    const base::MessageId* id;
};
const std::array<RegisteredName, 22>& registeredNames();

// VLAN tagging names by tagging mode; the new-entry dialog offers 1 to 3.
extern const std::array<const char*, 4> g_vlanTaggingNames;
// Software task operations and task status texts of the software window.
extern const std::array<const char*, 2> g_swTaskOperations;
extern const std::array<const char*, 6> g_swTaskStates;
// Default target of a privilege prompt's password when the caller gives none.
extern const char* const g_emptyString;

}  // namespace tesk
