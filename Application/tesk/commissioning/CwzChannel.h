// The channel pages that follow a second-family radio page while connected: the channel list with
// each channel's measured noise, from which the user picks the one channel (manual selection), and
// the list of channels the radio may use in its automatic search.
#pragma once
#include <string>
#include <vector>

#include "node-settings/CfgPropertyPage.h"

class CCwzPropertySheet;
class CQelLumoFe;
class QTreeWidget;
class QTreeWidgetItem;

// What both pages show of a channel.
struct CwzChannelRow {
    long frequency = 0;  // MHz
    bool guard = false;
    bool factoryDisabled = false;
    bool allowed = true;  // autosearch page: not excluded
    double noise = 0;     // channel-list page
    bool measured = false;  // the noise comes from a measurement the radio took
};

class CCwzChannelPageBase : public CCfgPropertyPage {
public:
    enum : int { kList = 1106, kGuardIcon = 1147, kGuardText = 1148, kUnread = 1149 };
    bool onSetActive() override;
    // Back leaves the step: the radio the page switched to receive only transmits again.
    int onWizardBack() override;
    // On the summary's send, connected: the choice of the page goes to the radio.
    virtual void SendChoiceToRadio() = 0;
    QTreeWidget* List() const { return m_list; }
    const std::vector<CwzChannelRow>& Rows() const { return m_rows; }
    bool GuardWarningShown() const;
    // The user's tick of a row (what a click on its box does); a factory-disabled row refuses it.
    void SetRowChecked(int row, bool checked);
    bool RowChecked(int row) const;
    // false when the channels could not be read.
    bool DataRead() const { return m_dataRead; }
    // false when the radio refused the channel choice sent from this page: its commissioning waits.
    virtual bool ChannelsTaken() const = 0;

protected:
    CCwzChannelPageBase(int dialog, CCwzPropertySheet& sheet, unsigned unit, int slot, const char* heading);
    // Reads the channel database of the radio (once per page object).
    void ReadChannelData(bool allowedFlags);
    // A radio that is not receiving only is switched to it, its transmitting mode noted with the
    // wizard first; false when its state could not be read.
    bool PrepareRadio();
    void AddRow(const QStringList& columns, const CwzChannelRow& row, bool checked);
    void ShowGuardWarning(bool show);
    virtual void RowChanged(int row, bool checked) = 0;

    CCwzPropertySheet& m_wizard;
    unsigned m_unit;
    int m_slot;
    CQelLumoFe* m_fe = nullptr;
    QTreeWidget* m_list = nullptr;
    std::vector<CwzChannelRow> m_rows;
    bool m_created = false;
    bool m_dataRead = false;
    bool m_filling = false;
    // Back gave the radio its mode again: showing the page again switches it to receive only.
    bool m_modeGivenBack = false;
    std::vector<bool> m_checked;

private:
    void OnItemChanged(QTreeWidgetItem* item);
};

// Manual selection (dialog 516).
class CCwzPage10 : public CCwzChannelPageBase {
public:
    enum : int { kMeasure = 1077 };
    CCwzPage10(CCwzPropertySheet& sheet, unsigned unit, int slot);
    bool onInitDialog() override;
    bool onSetActive() override;
    int onWizardNext() override { return 0; }
    void SaveToModel() override;
    void SendChoiceToRadio() override;
    std::string GetSummaryText() override;
    int Selected() const { return m_selected; }
    void Measure();
    long SetChannelResult() const { return m_setResult; }
    // A radio gets its commissioning only on the channel the user chose and it took.
    bool ChannelsTaken() const override { return m_dataRead && m_selected >= 0 && m_setResult >= 0; }

protected:
    void RowChanged(int row, bool checked) override;

private:
    void Fill();
    // The node's channel in use becomes the selection; a refused read leaves none and says so.
    void ReadChannelInUse();
    int m_selected = -1;
    long m_setResult = 0;
    bool m_userChose = false;
};

// The channels of the automatic search (dialog 540).
class CCwzPage105 : public CCwzChannelPageBase {
public:
    CCwzPage105(CCwzPropertySheet& sheet, unsigned unit, int slot);
    bool onInitDialog() override;
    void SaveToModel() override;
    void SendChoiceToRadio() override;
    std::string GetSummaryText() override;
    bool onSetActive() override;
    // Channels never read were never chosen: the automatic search is not started on them.
    bool ChannelsTaken() const override { return m_dataRead && !m_sendFailed; }

protected:
    void RowChanged(int row, bool checked) override;

private:
    void Fill();
    void UpdateGuard();
    bool m_sendFailed = false;
};
