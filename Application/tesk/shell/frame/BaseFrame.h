// Common frame, view and side bar of the fixed-size node windows (alarms, performance, tests, software).
#pragma once
#include <QWidget>

#include "shell/frame/ApwDocument.h"
#include "ui/Commands.h"

class QScrollArea;
class QStatusBar;
class QHBoxLayout;
class QVBoxLayout;
class CBaseFrame;

// Control id of the invisible control that gives a side bar its size.
constexpr int kIdcBarSizeReference = 36066;
// The node's control timeout item and its definition.
constexpr unsigned kControlTimeoutItem = 1027;
constexpr unsigned kControlTimeoutDefinition = 10028;

// The side bar on the right edge of a node window.
class CBaseWndDlgBar : public QWidget, public fw::CommandTarget {
public:
    CBaseWndDlgBar();
    // Creates the bar in the frame, then InitDialogBar; false when either fails.
    virtual bool Create(CBaseFrame* parent, unsigned templateId);
    virtual void SetControlTimeout(int seconds);
    // RefreshControlTimeout's read got no value from the node.
    virtual void ControlTimeoutNotRead() {}
    virtual bool InitDialogBar();
    // The bar's control-timeout edits have nothing pending any more (after a send).
    virtual void ClearTimeoutModified() {}
    // Reads the node's control timeout once and shows it; a failed read shows what the item holds.
    void RefreshControlTimeout();
    // The same after the window's own Refresh (its result windowRead): a Refresh the user cancelled,
    // or that the node did not answer, ends there, with the timeout shown as not read.
    void RefreshControlTimeoutAfter(long windowRead);

    // A child control by its numeric id (its object name).
    QWidget* Control(int id) const;
    // The size of control 36066, when the bar has one.
    bool ReferenceSize(QSize& size) const;
    // A control's command: the bar's handler, else the frame's route.
    void OnControlCommand(int id);
    // Each check box of a command shows the state the window's view gives that command (monitoring
    // on or off), so the box never says the opposite of what the window does.
    void ShowCommandChecks();
    // Help from the bar's button: whatever the frame's view offers.
    bool ForwardHelp();

    CBaseFrame* m_pParentFrame = nullptr;
    unsigned m_nMenuChar = 0;
};

class CBaseFrame : public CapwChildFrame {
public:
    explicit CBaseFrame(QWidget* parent = nullptr);
    ~CBaseFrame() override;

    virtual QStatusBar* GetStatusBar() { return nullptr; }
    virtual void ResizeToView(int cx, int cy);
    virtual bool CreateDlgBar(unsigned templateId);
    virtual void CloseFrame() { close(); }

    void MakeFixedSize();
    // As tall as the side bar needs (with what else the window holds): a squeezed bar would lay its
    // controls over each other. Where the client area is lower, the bar scrolls.
    void FitHeightToBar();
    void FitToPage(QWidget* page);
    void ComputeFrameSize(QWidget* page);
    // Large enough to show the view's least size unscrolled (a page whose lists filled as it first
    // showed), as far as the client area lets it; never made smaller here.
    void FitToViewNeed();
    // Alt with a letter the menu does not know: clicks the bar's button whose mnemonic is that letter.
    bool OnMenuChar(unsigned ch);

    void SetView(QWidget* view) override;
    fw::CommandTarget* FirstCommandTarget() override { return m_pDlgBar; }
    CBaseWndDlgBar* GetDlgBar() const { return m_pDlgBar; }
    QWidget* GetView() const { return m_pView; }

    // Window-frame measures the sizes are built from.
    static int CxDlgFrame();
    static int CyDlgFrame();
    static int CyCaption();
    static int CyBorder();

    CBaseWndDlgBar* m_pDlgBar = nullptr;
    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    int m_nBarWidth = 0;
    int m_nBarHeight = 0;

protected:
    // The bar a frame kind uses; the alarm, measurement and test frames make their own.
    virtual CBaseWndDlgBar* MakeDlgBar() { return new CBaseWndDlgBar; }
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void TakeBarSize();
    QWidget* m_pBody = nullptr;
    QScrollArea* m_pBarScroll = nullptr;  // holds the side bar
    QScrollArea* m_pViewScroll = nullptr;  // holds the view
    QHBoxLayout* m_pRow = nullptr;
    QVBoxLayout* m_pColumn = nullptr;
    QWidget* m_pView = nullptr;
};

class CBaseView : public QWidget, public fw::CommandTarget {
public:
    explicit CBaseView(QWidget* parent = nullptr);

    virtual QWidget* GetActivePageWnd() { return nullptr; }
    virtual void FitFrameToView();
    // The control timeout of the network element's own unit, as the model holds it.
    virtual bool IsControlTimeoutModified();
    virtual void SendControlTimeout();
    // The side bar's control-timeout edits carry the unsent mark while their value is not on the node.
    void ShowControlTimeoutUnsent();
    virtual void OnToNormalState();
    // The near node confirmed "to normal state": what this window put on there is off now.
    virtual void NearNodeBackToNormal() {}
    virtual void OnInitialUpdate();
    // Help asked from the side bar; false when the view has none (the frame then offers nothing).
    virtual bool OnCommandHelp() { return false; }

    CBaseFrame* GetParentFrame() const;

private:
    bool m_bTimeoutModified = false;
};
