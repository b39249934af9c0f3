/*
 * Gives the settings pages one place to reach the running application: the model, the link, the
 * main window and the equipment view. The free functions go through the current
 * CfgPageEnvironment, which can be swapped, and its default methods look up the application or
 * frame at each call and fall back to a neutral answer when there is none. The file also holds the
 * settings texts, the shared hook lists, and the step that marks a unit's values as unknown after
 * its settings were replaced.
 */
#include "node-settings/NodeSettingsEnv.h"

#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "base/StringTable.h"
#include "farend/QelFem.h"
#include "shell/app/ShellStrings.h"
#include "shell/equipment/EquipmentEnv.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/app/TeskApp.h"

namespace tesk {

namespace {
CfgPageEnvironment g_defaultEnv;
// Never null: it starts at the default object, and setCfgPageEnvironment returns to that one when
// given null. cfgPageEnvironment can therefore dereference it unchecked.
CfgPageEnvironment* g_env = &g_defaultEnv;

CapwFrameWnd* Frame() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? app->GetMainFrame() : nullptr;
}

const base::StringTable& Strings() {
    // Built once, on the first lookup. Entries with % placeholders are format strings, so a change
    // of wording has to keep the placeholders and their order.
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
        {101, "%x hex, %d dec"},
        {119, "Do you want to send the reset command to the unit."},
        {130, "Measurement"},
        {131, "Value"},
        {137,
         "Vantor Manager could not communicate with the network element. Check the cable and any connection "
         "device."},
        {204, "Sending hardware reset and refreshing..."},
        {218,
         "Restoring the unit configuration may cut hop traffic. Do you want to continue restoring the "
         "settings?"},
        {219, "This will backup the unit settings to other units in the node. Do you want to continue?"},
        {220, "Restoring unit configuration..."},
        {221, "Making backup for unit configuration..."},
        {222, "Scaning for backed up configurations..."},
        {61473, "SIO capacity cannot exceed Tarvex capacity."},
        {61480, "Sending restore factory defaults and refreshing..."},
        {61481,
         "Restoring the factory defaults will reset the unit and may break any existing radio hops.\n\nDo "
         "you want to restore the factory defaults for this unit?"},
        {61482, "Waiting after restoring factory defaults (%d seconds remaining)..."},
        {61494, "Factory Defaults"},
        {61495, "Configuration Backup"},
        {61496, "None of the units have the factory default settings."},
        {61497, "None of the units have the configuration backup settings."},
        {183,
         "Vantor Manager has run out of memory. Close any other applications and unnecessary documents in "
         "your system and try again."},
        {61498, "The active indoor unit was not found. The hardware reset was not sent."},
    });
    return table;
}
CEqvView* EquipmentView() {
    CapwFrameWnd* f = Frame();
    // Null when there is no frame, or when slot 1 holds some other kind of view; the callers below
    // test for it.
    return f ? dynamic_cast<CEqvView*>(f->GetViewSlot(1)) : nullptr;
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
    // Only the pointer is kept, so the caller's object must outlive its use here. Passing null
    // before destroying it restores the default.
    g_env = env ? env : &g_defaultEnv;
}

CQelNe* Ne() {
    CQel* model = cfgPageEnvironment().Model();
    return model ? model->GetNodePtr() : nullptr;
}

bool Connected() {
    // Only state 2 counts as connected. Without an application the default environment reports 0,
    // which reads as not connected.
    return cfgPageEnvironment().ConnectionState() == 2;
}

CQelFe* FindUnit(unsigned unit) {
    CQelNe* ne = Ne();
    return ne ? ne->FindFe(unit) : nullptr;
}

COvraCore* Link() {
    return cfgPageEnvironment().Link();
}

// Called once a unit's settings have been replaced, when the values in the model may no longer
// match the unit. It walks the unit's own items, those of each entry in its Sb list and those of
// their faults, and marks them as unread and unknown. Afterwards it refreshes the names if asked
// and redraws the equipment view. Without a model or the unit it does nothing.
void UnitSettingsReplaced(unsigned unit, std::int64_t sinceMs, bool readNames) {
    CQel* model = cfgPageEnvironment().Model();
    CQelFe* fe = FindUnit(unit);
    if (!model || !fe) return;
    auto forget = [sinceMs](CQelVg::CfgList& items) {
        for (CCfgObject* item : items) {
            // Left alone are edits the user has not sent, which would be lost, secret values, and
            // items that have no read template.
            if (item->IsModified() || item->IsSecretValue() || item->GetReadTemplate().empty()) continue;
            // Read again after the change (the restart's own re-read): the node's value now.
            if (const auto at = item->LastReadMs(); at && *at >= sinceMs) continue;
            item->ForgetRead();
            item->SetValueUnknown(true);
        }
    };
    {
        // Held for the whole walk and released at the end of this block, before the name refresh
        // and the view update run.
        CQelQueryLock hold(model);
        forget(fe->GetCfgListPtr());
        for (CQelSb* sb : fe->GetSbList()) {
            forget(sb->GetCfgListPtr());
            for (CQelFault* fault : sb->GetFaultListPtr()) forget(fault->GetCfgListPtr());
        }
    }
    // The first pair of parentheses fetches the callback and the second calls it; an empty
    // callback is skipped.
    if (readNames && CEqvView::RefreshUnitNames()) CEqvView::RefreshUnitNames()();
    cfgPageEnvironment().UpdateEquipmentView();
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
    // With no main window there is nobody to ask, so the answer is yes and the send goes ahead.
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

bool CfgPageEnvironment::IsAnyNodeWindowOpen() {
    CapwFrameWnd* f = Frame();
    return f && f->IsAnyNodeWindowOpen();
}

bool CfgPageEnvironment::CloseNodeWindows() {
    // Goes to the equipment environment, unlike its neighbours, which ask the frame.
    return eqvEnvironment().CloseNodeWindows();
}

bool CfgPageEnvironment::IsCrossConnectionWindowOpen() {
    CapwFrameWnd* f = Frame();
    return f && f->IsCrossConnectionWindowOpen();
}

void CfgPageEnvironment::SuspendAutoRefresh() {
    if (CEqvView* v = EquipmentView()) v->SuspendAutoRefresh();
}

bool CfgPageEnvironment::RefreshEquipment() {
    CEqvView* v = EquipmentView();
    long result = 0;
    // Without an equipment view this returns false, the same answer as a refresh that failed. The
    // value left in result is not passed on.
    return v && v->RefreshEquipment(true, result, true);
}

void CfgPageEnvironment::ApplyRefreshSettings() {
    if (CEqvView* v = EquipmentView()) v->ApplyRefreshSettings();
}

void CfgPageEnvironment::ResyncCoresAfterRestart() {
    // Calls the listeners in list order and passes over empty entries, which would throw if
    // called.
    for (auto& f : nodeSettingsHooks().afterUnitRestart)
        if (f) f();
}

void CfgPageEnvironment::RefreshFarEndAfterReset(bool editsAgreed) {
    CQel* model = Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    // Nothing to do unless the far end is active.
    if (!ne || !ne->IsFarEndActive()) return;
    // Comes before the view's refresh, so the far-end model has been handled with the current link
    // by the time it is refreshed. If the object is of another type this step is skipped, and the
    // refresh still runs.
    if (auto* fem = dynamic_cast<CQelFem*>(&ne->GetFEM())) fem->ScrewUp(Link());
    if (CEqvView* v = EquipmentView()) v->RefreshFarEndModel(true, editsAgreed);
}

void CfgPageEnvironment::ShowControlTimeout(long seconds) {
    // CNESPage2::onOK calls this with the control timeout it has just stored. Each listener gets
    // the same number of seconds.
    for (auto& f : nodeSettingsHooks().controlTimeoutChanged)
        if (f) f(seconds);
}

NodeSettingsHooks& nodeSettingsHooks() {
    // One set of hooks for the whole program, created at first use, so listeners can be added
    // before any settings page exists.
    static NodeSettingsHooks hooks;
    return hooks;
}

}  // namespace tesk
