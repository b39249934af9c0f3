// The script window's own dialogs: Options (bars and log pane size), the log file settings, and the
// prompt for a command's secret.
#pragma once
#include <string>

#include "ui/Dialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class CScrOptionsDlg : public fw::Dialog {
public:
    static constexpr int kSize = 3009;
    explicit CScrOptionsDlg(QWidget* parent = nullptr);
    int m_nBits = 0;  // 1 status bar, 2 command bar, 4 toolbar shown
    int m_nLogPaneSize = -1;

protected:
    bool onInitDialog() override;
    void exchange(fw::DataExchange& dx) override;
};

class CScrFileLogOptDlg : public fw::Dialog {
public:
    static constexpr int kEnable = 3203, kName = 3201, kBrowse = 3202, kSize = 3103;
    CScrFileLogOptDlg(bool locked, QWidget* parent = nullptr);
    // An empty name becomes the default log file.
    void SetFileName(const std::string& name);

    bool m_bEnabled = false;
    std::string m_strFileName;
    int m_nSizeKB = 500;

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    void ApplyRules();

    bool m_bLocked;
    // The log file open when the dialog began, and a file the user picked with Browse (whose dialog
    // confirmed its overwriting): logging empties neither without a question of its own.
    std::string m_strOpenLog;
    std::string m_strBrowsed;
    QCheckBox* m_pEnable;
    QLineEdit* m_pName;
    QPushButton* m_pBrowse;
    QLineEdit* m_pSize;
};

// Asks for the password, community or key of a script command written with "!" in its place.
class CScrSecretDlg : public fw::Dialog {
public:
    static constexpr int kText = 3301, kValue = 3302;
    explicit CScrSecretDlg(const std::string& maskedCommand, QWidget* parent = nullptr);
    ~CScrSecretDlg() override;
    // Moves the typed value out; the dialog keeps no copy.
    void TakeValue(std::string& value);

protected:
    void onOK() override;

private:
    std::string m_strValue;
};
