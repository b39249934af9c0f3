// The software window: banks list above, task list below, side bar at the right.
#pragma once
#include <QDialog>
#include <QProgressBar>
#include <QPointer>
#include <QWidget>
#include <map>
#include <utility>
#include <vector>
#include <memory>

#include "SwmOperations.h"
#include "shell/frame/ApwDocument.h"
#include "ui/Commands.h"
#include "ui/Print.h"
#include "ui/UiCalls.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class CPrintAid;

// A progress bar that writes its percentage (or a given text) centred over itself, inverted over
// the filled part.
class CSwmTextProgressCtrl : public QProgressBar {
public:
    explicit CSwmTextProgressCtrl(QWidget* parent = nullptr);
    // The text shown; empty shows the percentage.
    void SetWindowText(const std::string& text);
    std::string ShownText() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::string m_text;
};

class CSwmDoc : public CapwDocument {
public:
    CSwmDoc();
    ~CSwmDoc() override;
    void SetTitle(const std::string&) override { CapwDocument::SetTitle("Software"); }
    // Closing stops the running task, after asking.
    bool SaveModified() override;
    // Ends the core's work first; a stop of a copy the node did not confirm that the window could not
    // say any more is said in the main window then, whatever road closed it.
    void OnCloseDocument() override;
    CSwmDocCore& Core() { return *m_core; }
    // The window's frame may outlive the document for a moment (it is deleted later): the window
    // shares the core.
    std::shared_ptr<CSwmDocCore> SharedCore() { return m_core; }

private:
    std::shared_ptr<CSwmDocCore> m_core;
};

class CSwmPropertyWindow;

class CSwmWindow : public QWidget, public fw::CommandTarget, public SwmUi, public fw::Printout {
public:
    explicit CSwmWindow(CSwmDocCore& core, QWidget* parent = nullptr);
    explicit CSwmWindow(std::shared_ptr<CSwmDocCore> core, QWidget* parent = nullptr);
    ~CSwmWindow() override;

    CSwmWindowLogic& Logic() { return m_logic; }
    QTreeWidget* BanksList() const { return m_banks; }
    QTreeWidget* TasksList() const { return m_tasks; }
    QPushButton* Button(int id) const;
    // The banks list's context menu: command ids and texts.
    static const std::vector<std::pair<int, const char*>>& ContextMenuItems();
    CSwmTextProgressCtrl* TaskBar(int key) const;
    // Which pane the side bar asks: the tasks view after the user worked in it.
    void SetTasksActive(bool on) { m_tasksActive = on; }
    void UpdateCommandStates();
    void OnInitialUpdate();
    // The side bar's Download: the image dialog, then the preparation.
    void OnDownload();
    void OnCopy();
    void OnClose();
    // Before the window closes: a user label typed in the property window and not sent is named, and
    // the user asked whether to close without it. True to close.
    bool AgreeToLoseTypedLabel();
    // The window goes: its property window (and a label given up there) goes with it.
    void ClosePropertyWindow();
    // Before the property window leaves the bank it shows (another bank focused, or none): a label typed
    // there and not sent is named and the user asked. True to go on.
    bool AgreeToLeaveTypedLabel();
    // Called after each redraw of the tasks list (tests watch the bars with it).
    std::function<void()> m_onTasksShown;

    // SwmUi
    void ShowError(const std::string& text) override;
    bool Closed() const override { return m_closed; }
    bool AskYesNo(const std::string& text) override;
    bool AskOkCancel(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void SetWaitCursor() override;
    void RestoreCursor() override;
    void BanksChanged() override;
    void TasksChanged() override;
    void UpdatePropertyWindow() override;
    void RefreshAfterActivated(bool reset) override;
    void SuspendAutoRefresh() override;
    void ApplyRefreshSettings() override;

    // Printout
    void onBeginPrinting(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onPrint(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onEndPrinting(fw::PrintDC& dc, fw::PrintInfo& info) override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    // The enabled side-bar button whose letter an Alt key event names; null for any other event.
    QPushButton* mnemonicButton(QEvent* e) const;

private:
    void addCommands();
    void syncSelection();
    void openProperties();
    void changeUserLabel();
    void contextMenu(const QPoint& pos);

    std::shared_ptr<CSwmDocCore> m_keep;
    CSwmDocCore& m_core;
    fw::UiCalls m_calls{this};  // the core's reports, to the window's thread
    CSwmWindowLogic m_logic;
    QTreeWidget* m_banks = nullptr;
    QTreeWidget* m_tasks = nullptr;
    QLabel* m_status = nullptr;
    QCheckBox* m_reset = nullptr;
    std::map<int, QPushButton*> m_buttons;
    std::map<int, QPointer<CSwmTextProgressCtrl>> m_bars;
    QPointer<CSwmPropertyWindow> m_property;
    bool m_tasksActive = false;
    bool m_filling = false;
    bool m_waiting = false;
    bool m_closed = false;  // closed while its node read ran
    bool m_tasksDirty = false;  // bar values changed during a batch, not shown yet
    // Printing.
    std::unique_ptr<CPrintAid> m_printAid;
    std::string m_printText;
    bool m_firstPage = true;
    bool m_done = false;
    int m_lastPage = -1;
};

// The modeless property window of one bank.
class CSwmPropertyWindow : public QDialog {
public:
    explicit CSwmPropertyWindow(CSwmWindow& owner);
    // unread: the last read did not reach the bank's unit; what the unit holds shows as not read.
    void SetUnit(const std::shared_ptr<CSwmSwUnit>& unit, const std::string& hardwareName, bool unread = false);
    std::string GetUserLabelText() const;
    void EnableChangeButton(bool on);
    bool IsUserLabelChanged() const;
    // Whether unit is the bank the window shows (the same unit and software).
    bool ShowsBank(const std::shared_ptr<CSwmSwUnit>& unit) const;
    QLabel* Field(int id) const;

private:
    // keepTyped: the label the user typed (not sent yet) stays in the edit.
    void fill(bool keepTyped = false);
    CSwmWindow& m_owner;
    std::shared_ptr<CSwmSwUnit> m_unit;
    std::string m_filledLabel;  // the unit's label the edit was last filled with
    std::string m_hardwareName = "Hardware Unit";
    bool m_unread = false;
    std::map<int, QLabel*> m_fields;
    QLineEdit* m_label = nullptr;
    QPushButton* m_change = nullptr;
};

// The copy-target dialog: the banks the first selected row may be copied to.
class CSwmCopyToTargetSelectionDlg : public QDialog {
public:
    CSwmCopyToTargetSelectionDlg(CSwmWindowLogic& logic, QWidget* parent);
    // Marks the checked entries' units as copy targets.
    void accept() override;
    class QListWidget* List() const { return m_list; }

private:
    CSwmWindowLogic& m_logic;
    class QListWidget* m_list = nullptr;
    std::vector<int> m_rows;
};

// The download settings (channel, packet size, continue after errors).
class CSwmSettingsDlg : public QDialog {
public:
    explicit CSwmSettingsDlg(QWidget* parent = nullptr);
    void accept() override;
    class QSpinBox* Channel() const { return m_channel; }
    class QSpinBox* PacketSize() const { return m_packet; }
    QLabel* Hint() const { return m_hint; }

private:
    class QSpinBox* m_channel = nullptr;
    class QSpinBox* m_packet = nullptr;
    QLabel* m_hint = nullptr;
    QCheckBox* m_continue = nullptr;
};

namespace tesk {
void installSoftwareWindow();
}
