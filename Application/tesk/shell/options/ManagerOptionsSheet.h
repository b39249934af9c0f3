// "Manager Options": the program's settings record edited on four pages while the program runs.
#pragma once
#include <string>

#include "ui/PropertySheet.h"

class CRegistryInfo;
class CManagerOptionsSheet;
class QLineEdit;

// A page that edits numbers with arrows: typing takes the value at once, an arrow click moves it by one
// within its range and marks the page modified.
class CManagerOptionsPageBase : public fw::PropertyPage {
public:
    CManagerOptionsPageBase(int dialogId, const std::string& title, CManagerOptionsSheet& sheet)
        : fw::PropertyPage(dialogId, title), m_sheet(sheet) {}
    bool onApply() override;

protected:
    // An edit with its arrows, bound to value; digitsOnly refuses other characters as they are typed.
    QLineEdit* AddNumber(int editId, int arrowsId, int& value, int lo, int hi, bool digitsOnly, bool typingModifies);
    CManagerOptionsSheet& m_sheet;
};

class CManagerOptionsPage2 : public CManagerOptionsPageBase {  // Auto Refresh
public:
    explicit CManagerOptionsPage2(CManagerOptionsSheet& sheet);
    bool onApply() override;
    int m_nEqView = 0, m_nAlarms = 0, m_nMeasurements = 0, m_nLoops = 0, m_nForced = 0, m_nTimeFrame = 0;
    int m_nMonitoringOn = 0;

protected:
    void exchange(fw::DataExchange& dx) override;
};

class CManagerOptionsPage4 : public CManagerOptionsPageBase {  // View
public:
    explicit CManagerOptionsPage4(CManagerOptionsSheet& sheet);
    int m_nHopStatus = 0, m_nHideSeverity = 0, m_nHideClass = 0, m_nHideTime = 0;
    int m_nHideToolbar = 0, m_nHideCommandBar = 0, m_nHideStatusBar = 0, m_nLogLines = 0;

protected:
    void exchange(fw::DataExchange& dx) override;
};

class CManagerOptionsPage5 : public CManagerOptionsPageBase {  // Miscellaneous
public:
    explicit CManagerOptionsPage5(CManagerOptionsSheet& sheet);
    bool onSetActive() override;
    int m_nFem = 0, m_nVerifySend = 0, m_nVerifyRead = 0, m_nVerifyExit = 0, m_nVerifyClose = 0;
    int m_nAlarmLogging = 0, m_nMeasurementLogging = 0, m_nVersionChecking = 0, m_nVersionMajor = 0;

protected:
    void exchange(fw::DataExchange& dx) override;
};

class CManagerOptionsPage1 : public CManagerOptionsPageBase {  // Communication
public:
    explicit CManagerOptionsPage1(CManagerOptionsSheet& sheet);
    bool onSetActive() override;
    int m_nPort = 0, m_nSpeed = 0, m_nNotification = 0;

protected:
    void exchange(fw::DataExchange& dx) override;
};

class CManagerOptionsSheet : public fw::PropertySheet {
public:
    CManagerOptionsSheet(const std::string& title, QWidget* parent = nullptr, int firstPage = 0);

    // The modal run; after OK the open windows take the new values and the record is stored once more.
    int DoModal();
    virtual void ApplyOptions();
    virtual void StoreSettings();
    virtual void LoadSettings();
    virtual void AddPages();

    CManagerOptionsPage2 m_page2;
    CManagerOptionsPage4 m_page4;
    CManagerOptionsPage5 m_page5;
    CManagerOptionsPage1 m_page1;
    CRegistryInfo* m_pSettings;
};

namespace tesk {
// The speeds the Communication page offers, "Auto" (0) first.
extern const char* const kOptionSpeeds[10];
}  // namespace tesk
