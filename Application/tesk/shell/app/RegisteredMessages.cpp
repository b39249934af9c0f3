/*
 * Registers the program's window messages by name and defines the short text tables its windows
 * share. The ids are filled while static initialisation runs, and registeredNames pairs each name
 * with the address of its variable, so the list and the variables can be compared later. Including
 * the header here is needed for linking: its extern declarations give these const objects external
 * linkage, which a const at namespace scope otherwise lacks.
 */
#include "shell/app/RegisteredMessages.h"

namespace tesk {

// These ids are set by calls at run time, so a static initialiser in another source file may still
// read one as zero. Read them once main has begun.
const base::MessageId msgAlarmLoggingEnabled = base::registerMessage("Alarm logging enabled");
const base::MessageId msgMeasurementLoggingEnabled = base::registerMessage("Measurement logging enabled");
const base::MessageId msgRefreshAfterActivatedSw = base::registerMessage("TeskRefreshAfterActivatedSw");
const base::MessageId msgOpenMRUFile = base::registerMessage("TeskOpenMRUFile");
const base::MessageId msgStatusBarConUpdate = base::registerMessage("StatusBarConUpdate");
const base::MessageId msgEqwRefreshment = base::registerMessage("EqwRefreshment");
const base::MessageId msgOvraSendLogMsgToLogWindow = base::registerMessage("OvraSendLogMsgToLogWindow");
// This name and the next line's are the same, so both variables hold one number; a handler can't
// tell from the id which of the two a sender used. Change both names together.
const base::MessageId msgOvraLogWndCreatedView = base::registerMessage("OVRALOG_LOGWNDCREATEDMSG");
const base::MessageId msgOvraLogWndCreatedForm = base::registerMessage("OVRALOG_LOGWNDCREATEDMSG");
const base::MessageId msgOvraCloseLogWnd = base::registerMessage("OVRALOG_CLOSELOGWNDMSG");
const base::MessageId msgOvraOnCmd = base::registerMessage("OVRALOG_ONCMDMSG");
const base::MessageId msgScripterNotification = base::registerMessage("ScripterNotification");
const base::MessageId msgScripterT0FuncCall = base::registerMessage("ScripterT0FuncCall");
const base::MessageId msgAuxPiccCtrl = base::registerMessage("NMSGID_AUXPICCCTRL");
const base::MessageId msgSwmRowCtrl = base::registerMessage("SWM_ROWCTRLMESSAGE");
const base::MessageId msgSwmCoreDllReport = base::registerMessage("SWM_COREDLLREPORT");
const base::MessageId msgSwmPropertyWindow = base::registerMessage("SWM_PROPERTYWINDOW");
const base::MessageId msgSwmChngUlDialog = base::registerMessage("SWM_CHNGULDIALOG");
// Handler and sender must register the identical name; a difference in one of them would give two
// numbers, and the refresh would no longer reach its handler.
const base::MessageId msgRefreshCcoUiHandler = base::registerMessage("USER_MESSAGE_REFRESH_CCO_UI");
const base::MessageId msgRefreshCcoUiSender = base::registerMessage("USER_MESSAGE_REFRESH_CCO_UI");
const base::MessageId msgPrgsDlgClose = base::registerMessage("PRGSDLG_CLOSEPRGSDLGMSG");
const base::MessageId msgPrgrsWrngNotification = base::registerMessage("PrgrsWrngNotification");

// A new message needs its extern declaration, its definition, a row here and a larger array size
// in three places. Too many rows fail to compile, but too few leave trailing entries with null
// name and id.
const std::array<RegisteredName, 22>& registeredNames() {
    // Rows hold addresses, not numbers, so the list stays right even if it is first built before
    // the ids are filled.
    static const std::array<RegisteredName, 22> names = {{
        {"Alarm logging enabled", &msgAlarmLoggingEnabled},
        {"Measurement logging enabled", &msgMeasurementLoggingEnabled},
        {"TeskRefreshAfterActivatedSw", &msgRefreshAfterActivatedSw},
        {"TeskOpenMRUFile", &msgOpenMRUFile},
        {"StatusBarConUpdate", &msgStatusBarConUpdate},
        {"EqwRefreshment", &msgEqwRefreshment},
        {"OvraSendLogMsgToLogWindow", &msgOvraSendLogMsgToLogWindow},
        {"OVRALOG_LOGWNDCREATEDMSG", &msgOvraLogWndCreatedView},
        {"OVRALOG_LOGWNDCREATEDMSG", &msgOvraLogWndCreatedForm},
        {"OVRALOG_CLOSELOGWNDMSG", &msgOvraCloseLogWnd},
        {"OVRALOG_ONCMDMSG", &msgOvraOnCmd},
        {"ScripterNotification", &msgScripterNotification},
        {"ScripterT0FuncCall", &msgScripterT0FuncCall},
        {"NMSGID_AUXPICCCTRL", &msgAuxPiccCtrl},
        {"SWM_ROWCTRLMESSAGE", &msgSwmRowCtrl},
        {"SWM_COREDLLREPORT", &msgSwmCoreDllReport},
        {"SWM_PROPERTYWINDOW", &msgSwmPropertyWindow},
        {"SWM_CHNGULDIALOG", &msgSwmChngUlDialog},
        {"USER_MESSAGE_REFRESH_CCO_UI", &msgRefreshCcoUiHandler},
        {"USER_MESSAGE_REFRESH_CCO_UI", &msgRefreshCcoUiSender},
        {"PRGSDLG_CLOSEPRGSDLGMSG", &msgPrgsDlgClose},
        {"PrgrsWrngNotification", &msgPrgrsWrngNotification},
    }};
    return names;
}

// The tagging mode is the index, so the order is fixed: mode 0 gives "invalid" and mode 3
// "tagged". Unlike the message ids, these tables hold only literals and are ready before any code
// runs.
const std::array<const char*, 4> g_vlanTaggingNames = {"invalid", "none", "untagged", "tagged"};
const std::array<const char*, 2> g_swTaskOperations = {"copy", "download"};
const std::array<const char*, 6> g_swTaskStates = {"pending... ",         "working",  "...", "failed",
                                                   "stopped by the user", "succeeded"};
const char* const g_emptyString = "";

}  // namespace tesk
