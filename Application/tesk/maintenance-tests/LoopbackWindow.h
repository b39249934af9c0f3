// The loopback window's frame and document, and their place in the main frame's window kinds.
#pragma once
#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"
#include "shell/frame/ApwDocument.h"
#include "shell/frame/BaseFrame.h"

class CTstLoopbackView;

class CTstLoopbackChildWnd : public CBaseFrame, public CAlarmMeasurementTestsFrameIF {
public:
    void SetView(QWidget* view) override;
    void SetScanInterval(int seconds) override;
    void ShowInterval(int) override {}
    CCfgObject* GetFarEndTimeoutItem() override;
    CTstLoopbackView* View() const;

protected:
    CBaseWndDlgBar* MakeDlgBar() override;
};

class CTstLoopbackDoc : public CapwDocument {
public:
    bool HasPendingChanges() override;
    bool SendPendingChanges() override;
    bool SaveModified() override;
    // The window leaves the model before the document goes; its widgets are deleted later.
    void OnCloseDocument() override;

private:
    CTstLoopbackView* View() const;
};

namespace tesk {
// The test window kinds: Loopbacks, Forced Controls, Internal Tests and Measurement Interface.
void installMaintenanceTests();
}  // namespace tesk
