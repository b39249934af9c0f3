#include "node-settings/NodeSettingsEnv.h"

#include "base/StringTable.h"
#include "shell/app/ShellStrings.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/app/TeskApp.h"

namespace tesk {

namespace {
CfgPageEnvironment g_defaultEnv;
CfgPageEnvironment* g_env = &g_defaultEnv;

CapwFrameWnd* Frame() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? app->GetMainFrame() : nullptr;
}

const base::StringTable& Strings() {
    static const base::StringTable table({
        {104, "This plug-in unit does not have any settings."},
        {105,
         "The given installation date and time are outside the valid range. These must be in the range: "
         "(1970-01-01 00:00:00, 2038-01-17 23:59:59)."},
        {106, "The given time is not valid. The format should be HH:MM:SS."},
        {107, "The given date is not valid. The format should be YYYY-MM-DD."},
        {108,
         "The given installation date and time are not valid. These must be in the range: (1970-01-01 "
         "00:00:00, 2038-01-17 23:59:59)."},
        {120, "OK"},
        {121, "Select the unit (or plug-in unit) from the list below, which will be used as new target."},
        {132, "Empty list"},
        {133, "Number"},
        {134, "Type"},
        {135, "Name"},
        {145, "%s Identification - %s"},
        {146, "%s Identification - %s, %s"},
        {178, "The name can not be empty."},
        {259, "Radio hop, %s"},
        {264, "Setting"},
    });
    return table;
}
}  // namespace

std::string NsString(std::uint32_t id) {
    // Progress captions live in the shell's table, where the progress window finds them.
    return Strings().contains(id) ? Strings().get(id) : LoadStr(id);
}

CfgPageEnvironment& cfgPageEnvironment() {
    return *g_env;
}

void setCfgPageEnvironment(CfgPageEnvironment* env) {
    g_env = env ? env : &g_defaultEnv;
}

CQel* CfgPageEnvironment::Model() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? app->GetModel() : nullptr;
}

COvraCore* CfgPageEnvironment::Link() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? app->GetCommCore() : nullptr;
}

int CfgPageEnvironment::ConnectionState() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? app->GetConnectionState() : 0;
}

QWidget* CfgPageEnvironment::MainWindow() {
    return Frame();
}

bool CfgPageEnvironment::ConfirmSendToNode() {
    CapwFrameWnd* f = Frame();
    return !f || f->ConfirmSendToNode();
}

void CfgPageEnvironment::InvalidateReportView() {
    if (CapwFrameWnd* f = Frame()) f->InvalidateReportView();
}

void CfgPageEnvironment::UpdateEquipmentView() {
    if (CapwFrameWnd* f = Frame()) f->UpdateEquipmentView();
}

void CfgPageEnvironment::UpdateFrameTitle() {
    if (CapwFrameWnd* f = Frame()) f->OnUpdateFrameTitle();
}

}  // namespace tesk
