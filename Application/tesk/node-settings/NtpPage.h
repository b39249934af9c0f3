// The NTP page of the network settings sheet (unit 0): NTP on or off, the server table with its entry
// dialog, and the unit's time zone.
#pragma once
#include <string>
#include <vector>

#include "node-settings/BinderPage.h"
#include "ui/Dialog.h"

class CCfgCtrlNTPTable;

namespace tesk {
struct TimeZone {
    const char* text;
    int offset;  // seconds from UTC
};
// The fixed list, in the drop-down's order.
const std::vector<TimeZone>& TimeZones();
// The list position of an offset, -1 when no entry has it.
int TimeZoneOf(int offset);
// The text of the entry that keeps an offset the list does not have.
std::string UnlistedTimeZoneText(int offset);
}  // namespace tesk

class OrvueNTPSettings : public CBinderPage {
public:
    static constexpr int kList = 466, kOffset = 439, kEnable = 298, kNew = 462, kModify = 463, kCopy = 464,
                         kRemove = 465, kTimeZone = 472;

    OrvueNTPSettings(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    bool onInitDialog() override;
    bool onSetActive() override;
    void onOK() override;

    void OnNewServer();
    void OnModifyServer();
    void OnCopyServer();
    void OnRemoveServers();
    void OnTimeZoneChosen();
    void UpdateButtons();
    CCfgCtrlNTPTable* Servers() const;

private:
    void SelectTimeZone();
};

class OrvueNewNtpDlg : public fw::Dialog {
public:
    static constexpr int kIndex = 467, kInUse = 470, kPreferred = 332, kAddress = 468, kStatus = 469;
    enum Mode { New = 0, Modify = 1 };

    OrvueNewNtpDlg(int mode, std::string& index, std::string& preferred, std::string& address, std::string& status,
                   std::vector<int> inUse, QWidget* parent = nullptr);
    bool onInitDialog() override;
    void onOK() override;
    void OnIndexChanged();
    bool IndexInUse() const { return m_bInUse; }

private:
    int m_mode;
    std::string& m_index;
    std::string& m_preferred;
    std::string& m_address;
    std::string& m_status;
    std::vector<int> m_inUse;
    bool m_bInUse = false;
};
