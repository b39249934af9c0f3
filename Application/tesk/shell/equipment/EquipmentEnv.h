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
class QRect;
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
    // "StatusBarConUpdate" to the main window: 1 link fine, 2 link lost, 3 the link answers (what the
    // last status round found stands); with 1, bits 4 to 11 one per hop (bit 4 hop 1) whose far node did
    // not answer while the near node did, bits 12 to 15 the refusal of the node's own status
    // (CapwFrameWnd::StatusRefusalKind).
    virtual void PostLinkState(long lParam);
    // The fault-management core reads the units' fault status (kept alive meanwhile).
    virtual void ReadFaultStatus();
    virtual bool IsAnyNodeWindowOpen();
    // Asks each open node window its own question first (CapwFrameWnd::AskNodeWindows); false, with
    // nothing closed, when one is kept open.
    virtual bool CloseNodeWindows();
    // The node windows' questions alone, for a road that asks its own question after them.
    virtual bool AskNodeWindows();
    // Runs actor's refresh under the progress window with caption string id; its result.
    virtual long RunRefresh(CQelProgressActor& actor, unsigned captionId);
    // The far-end manager's view of the far ends changed (the far-end model answers it).
    virtual bool FarEndNeedsRefresh();
    // Rebuilds the far-end model, what the far ends failed to give going to notRead; runs on the
    // progress worker.
    virtual long RefreshFarEnd(CQelProgressActor* notRead);
    // After the far-end model was rebuilt, while connected: performance and fault cores anew, so a far
    // end that came since the connect is polled.
    virtual void RecreateCores();
    // Whether the fault core offers a far end (present or listed as not read): after a rebuild that
    // left the model without far ends, the core must not keep polling the old ones.
    virtual bool FaultCoreHoldsFarEnds();
    // False while the node's status could not be read (the link is lost): what the last read
    // left in the model is not shown as the node's state.
    virtual bool StatusKnown();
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

// What the equipment dialog and the unit pictures ask of the view that holds them: refresh control,
// the selected unit, the far-end polling choices and the command route of the menus.
class EqvViewHost {
public:
    virtual bool SetRefreshPeriod(int seconds) = 0;
    virtual void StartAutoRefresh(bool dueNow) = 0;
    virtual bool ApplyRefreshSettings() = 0;
    virtual bool SuspendAutoRefresh() = 0;
    virtual void RefreshDialog() = 0;
    virtual void SetSelectedUnit(int unit, bool installed, bool inModel) = 0;
    virtual int GetPollingChoice(const std::string& slot) const = 0;
    virtual void SetPollingChoice(const std::string& slot, int state) = 0;
    virtual fw::CommandRoute Route() = 0;

protected:
    ~EqvViewHost() = default;
};

// What a unit picture asks of the dialog it sits on.
class EqvPictureHost {
public:
    virtual QWidget* HostWidget() = 0;
    virtual QRect Placeholder(int id) const = 0;
    virtual void ShowHoverInfo(const std::string& slotName, const std::string& hoverText) = 0;
    // The next outdoor-unit slot not yet drawn, for a hop picture that has none of its own.
    virtual std::string TakeNextOuSlot() = 0;
    virtual EqvViewHost* View() const = 0;

protected:
    ~EqvPictureHost() = default;
};

EqvEnvironment& eqvEnvironment();
// Null restores the program's own.
void setEqvEnvironment(EqvEnvironment* env);

namespace tesk {
// The equipment window's texts by string id.
std::string EqvString(unsigned id);
// Before a road ends the session: the items still marked for the next send (an edit not sent, a
// write the node never confirmed, a send cancelled midway), one "unit: item" a line, then the
// question. Empty when the model holds none.
std::string UnsentItemsQuestion(CQel* model, const std::string& question);
// The same for the far nodes' items alone, the ones a rebuild of the far ends drops.
std::string UnsentFarItemsQuestion(CQel* model, const std::string& question);
// The same for the alarm settings and the AUX and PI cross-connections alone, the ones a changed
// protection builds anew.
std::string UnsentProtectionBoundQuestion(CQel* model, const std::string& question);
// The far nodes' items still to send, one a line; empty when there are none.
std::string UnsentFarItemsList(CQel* model);
// The alarm settings still to send, one a line; empty when there are none.
std::string UnsentAlarmSettingsList(CQel* model);
}  // namespace tesk
