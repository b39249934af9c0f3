// The cross-connection window (window kind 16): bank tabs holding the graphic view and the
// connection list, the add and rename dialogs, the side bar, send, export and print.
#pragma once
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cross-connections/core/CcoPrintLines.h"
#include "cross-connections/core/CcoWindowLogic.h"
#include "shell/frame/ApwDocument.h"
#include "ui/Commands.h"
#include "ui/Dialog.h"
#include "ui/Print.h"

class CCCOCore;
class CQelFile;
class CTeskApp;
class QLabel;
class QListWidget;
class QTabBar;
namespace fw {
class MessagePort;
}

class CCCOAddccDlg : public fw::Dialog {
public:
    static constexpr int kDialogId = 6089;
    static constexpr int kName = 6072, kNumber = 6073, kPoint1 = 6071, kPoint2 = 6070, kApply = 6074, kHelp = 6494;
    CCCOAddccDlg(CCCOCore& core, int reserved3, int reserved2, QWidget* parent = nullptr);
    bool WasAdded() const { return m_added; }
    // Reads the controls and adds; false (with the message shown) when nothing was added.
    bool ApplyConnection();
    QListWidget* List(int id) const;
    void FillPointLists();

protected:
    bool onInitDialog() override;
    void exchange(fw::DataExchange& dx) override;
    void onOK() override;
    void onHelp() override;

private:
    CCCOCore& m_core;
    int m_reserved3, m_reserved2;
    std::vector<CcoPointEntry> m_entries;
    std::string m_name = kCcoAutomaticName;
    int m_number = 1;
    bool m_added = false;
};

class CCCOEditConName : public fw::Dialog {
public:
    static constexpr int kDialogId = 6093;
    static constexpr int kName = 6072, kPoint1 = 6078, kPoint2 = 6079;
    CCCOEditConName(CCCOCore& core, QWidget* parent = nullptr);
    void SetConnection(const CCCUIConnection& c);
    const std::string& GetName() const { return m_name; }

protected:
    void exchange(fw::DataExchange& dx) override;
    void onOK() override;

private:
    CCCOCore& m_core;
    std::string m_name;
};

class CCcoView;

// The graphic view: four ports of 16 cells around the drawing area, connections as routes.
class CCCOCtrl : public QWidget {
public:
    static constexpr int kX0 = 50, kY0 = 20;
    CCCOCtrl(CCcoView& view, CCCOCore& core, QWidget* parent);
    CcoClickMachine& Machine() { return m_machine; }
    void MarkReservedChannels(int port3, int port2) { m_machine.SetReserved(port3, port2); }
    // The cell's rectangle in this widget.
    static QRect CellRect(int port, int channel);
    void RemoveSelected();
    void RenameSelected();
    void UndoRemove();
    void ClearSelection();
    void Changed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    int CellAt(QPoint p) const;
    CCcoView& m_view;
    CCCOCore& m_core;
    CcoClickMachine m_machine;
};

class CCCOListCtrl : public QTreeWidget {
public:
    CCCOListCtrl(CCcoView& view, CCCOCore& core, QWidget* parent);
    void FillRows();
    void RemoveSelected();
    void UndoRemove();
    void RenameSelected();
    bool HasSelection() const;
    bool CanUndo() const { return m_undo.CanUndo(); }
    void SetUndoAvailable(bool on) {
        if (!on) m_undo.Clear();
    }

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    CCcoView& m_view;
    CCCOCore& m_core;
    CcoListUndo m_undo;
};

class CCCOTabCtrl : public QWidget {
public:
    CCCOTabCtrl(CCcoView& view, CCCOCore& core, QWidget* parent);
    QTabBar* Tabs() const { return m_tabs; }
    CCCOCtrl* Graphic() const { return m_graphic; }
    CCCOListCtrl* List() const { return m_list; }
    void ShowMode(int mode);
    void AddConnection();
    void RemoveConnection();
    void RenameConnection();
    void Undo();
    bool HasSelection() const;
    bool CanUndo() const;
    void RefreshAll();
    void Redraw();
    void OnSelChange(int index);

private:
    CCcoView& m_view;
    CCCOCore& m_core;
    QTabBar* m_tabs;
    CCCOCtrl* m_graphic;
    CCCOListCtrl* m_list;
};

class CCcoView : public QWidget, public fw::CommandTarget, public fw::Printout {
public:
    CCcoView(CTeskApp& app, CCCOCore& core, QWidget* parent = nullptr);
    ~CCcoView() override;

    CCCOCore& Core() { return m_core; }
    CCCOTabCtrl& TabCtrl() { return *m_tab; }
    int SyncViewMode();
    void FillBankTabs();
    void RebuildBankTabs();
    void SelectBankTab(BYTE id);
    void OnGraphicView();
    // Tells why the bank on show takes no change; true when it was not read.
    bool RefuseIfNotRead();
    void OnSend();
    void OnBanks();
    void OnExportFile();
    bool AskSaveChanges(bool ask);
    bool Export(CQelFile& file, const std::string& extension);
    std::string ExportText(const std::string& extension);
    std::intptr_t OnRefreshCcoUi(std::uintptr_t wParam);
    // Runs the send under the progress window; the node result.
    long SendToNode();
    void SetStatusText(const std::string& text);
    std::function<void(const std::string&)> m_onStatus;
    // Shows the pop-up menu of the graphic view and the list and runs the chosen command.
    void PopupMenu(QPoint global, bool graphic);
    // Anything changed: the side bar and the main toolbar look again.
    void Changed();
    std::function<void()> m_onChanged;
    // Tests answer the dialogs the window runs; null runs them.
    std::function<bool(CCCOAddccDlg&)> m_runAdd;
    std::function<bool(CCCOEditConName&)> m_runRename;
    int ReservedPort3() const { return m_reserved3; }
    int ReservedPort2() const { return m_reserved2; }

    bool onPreparePrinting(fw::PrintInfo& info) override;
    void onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onPrint(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onEndPrinting(fw::PrintDC& dc, fw::PrintInfo& info) override;
    std::string documentName() const override { return "Cross-connections"; }

private:
    CTeskApp& m_app;
    CCCOCore& m_core;
    CCCOTabCtrl* m_tab;
    fw::MessagePort* m_port;
    std::vector<BYTE> m_bankIds;
    int m_reserved3 = 0, m_reserved2 = 0;
    CCcoPF m_print;
};

class CCcoDoc : public CapwDocument {
public:
    CCcoView* View() const { return dynamic_cast<CCcoView*>(GetFirstView()); }
    bool SaveModified() override;
    bool HasPendingChanges() override;
    bool SendPendingChanges() override;
};

namespace tesk {
// Opens the core's session for a new window (reading from the node when connected); false when the
// window must not open.
bool OpenCcoSession(CTeskApp& app, CCCOCore& core, QWidget* parent);
void installCrossConnectionWindow();
}  // namespace tesk
