// What the equipment window needs of the rest of the program: the model, the link, the connection
// state, the settings and a few main-frame services. The program's answers come from the application
// object; tests install their own.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CQel;
class CQelNe;
class COvraCore;
class CRegistryInfo;
class CapwFrameWnd;
class CQelProgressActor;
class QWidget;
namespace fw {
class CommandRoute;
}

class EqvEnvironment {
public:
    virtual ~EqvEnvironment() = default;
    virtual CQel* Model();
    CQelNe* Ne();
    // The element kept alive while held, for UI-thread reads that may meet a replacement.
    std::shared_ptr<CQelNe> HeldNe();
    virtual COvraCore* Link();
    // 0 nothing open, 1 a node file, 2 connected.
    virtual int ConnectionState();
    virtual CRegistryInfo* Settings();
    virtual CapwFrameWnd* MainFrame();
    // "StatusBarConUpdate" to the main window: 1 link fine, 2 link lost.
    virtual void PostLinkState(long lParam);
    // The fault-management core reads the units' fault status (kept alive meanwhile).
    virtual void ReadFaultStatus() {}
    virtual bool IsAnyNodeWindowOpen();
    virtual void CloseNodeWindows();
    // Runs actor's refresh under the progress window with caption string id; its result.
    virtual long RunRefresh(CQelProgressActor& actor, unsigned captionId);
    // The far-end manager's view of the far ends changed (the far-end model answers it).
    virtual bool FarEndNeedsRefresh();
    // Rebuilds the far-end model; runs on the progress worker.
    virtual long RefreshFarEnd();
    // After the model was rebuilt: performance and fault cores anew.
    virtual void RecreateCores() {}
    // The disconnect question before the equipment window closes; false keeps it open.
    virtual bool ConfirmDisconnect();
    // Save As of the open node file; false when it was not saved.
    virtual bool SaveNodeFileAs();

    // Shortcuts to settings with their defaults when there is no settings record.
    bool AlarmsState();
    bool LedFlash();
    int EqViewPeriod();
    bool FemFullSupport();
};

EqvEnvironment& eqvEnvironment();
// Null restores the program's own.
void setEqvEnvironment(EqvEnvironment* env);

namespace tesk {
// The equipment window's texts by string id.
std::string EqvString(unsigned id);
}  // namespace tesk
