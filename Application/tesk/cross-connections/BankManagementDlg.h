// The bank management dialog and the bank name dialog; they change only the core's model.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "ui/Dialog.h"

class CCCOCore;
namespace fw {
class ListView;
}

class CEditNameDlg : public fw::Dialog {
public:
    static constexpr int kDialogId = 6497;
    static constexpr int kName = 6498;
    enum Mode { Add = 0, Rename = 1, Copy = 2 };

    CEditNameDlg(CCCOCore* core, QWidget* parent = nullptr);
    void SetMode(int mode) { m_mode = mode; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }

protected:
    bool onInitDialog() override;
    void exchange(fw::DataExchange& dx) override;
    void onOK() override;

private:
    CCCOCore* m_core;
    std::string m_name;
    int m_mode = Add;
};

class CBankManagementDlg : public fw::Dialog {
public:
    static constexpr int kDialogId = 6496;
    static constexpr int kList = 6453;
    static constexpr int kAdd = 6208, kDelete = 6207, kRename = 6206, kCopy = 6204, kActivate = 6205, kHelp = 6203;

    CBankManagementDlg(CCCOCore* core, QWidget* parent = nullptr);
    fw::ListView& List() { return *m_list; }
    // The name dialog's answer in tests: null runs the dialog.
    void SetNameAsker(std::function<bool(CEditNameDlg&)> ask) { m_ask = std::move(ask); }

    // Tells why a bank not read takes no change; true when it was not read.
    bool RefuseNotRead(std::uint8_t id);
    void OnAddBank();
    void OnCopyBank();
    void OnRenameBank();
    void OnDeleteBank();
    void OnActivateBank();
    void FillList();
    void UpdateButtons();

protected:
    bool onInitDialog() override;
    void showEvent(QShowEvent* e) override;

private:
    bool AskName(CEditNameDlg& dlg);
    void KeepSelection();
    void SizeColumns();

    CCCOCore* m_core;
    fw::ListView* m_list;
    int m_lastSelected = -1;
    bool m_columnsSized = false;
    std::function<bool(CEditNameDlg&)> m_ask;
};
