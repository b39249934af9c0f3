// The management branching page of the commissioning wizard for nodes without a TRESK indoor unit:
// which external management ports are on, and whether the management bus reaches the internal bus,
// the processor and the buses' embedded-operations channels; a diagram follows the choice.
#pragma once
#include <string>

#include "node-settings/BinderPage.h"
#include "node-settings/BranchingPages.h"

class CCwzPropertySheet;

class CCwzPage07 : public CBinderPage {
public:
    enum : int {
        kAllOff = 113,
        kProcessor = 164,
        kBus1 = 165,
        kBus2 = 166,
        kBus3 = 167,
        kBoth = 1013,
        kFenk2 = 1014,
        kFenk1 = 1015,
        kTarvex = 1016,
        kFrame = 1026,
    };
    static constexpr int kPortRadios[4] = {kBoth, kFenk2, kFenk1, kAllOff};
    explicit CCwzPage07(CCwzPropertySheet& sheet);

    bool onInitDialog() override;
    bool onSetActive() override;
    void onOK() override {}
    void SaveToModel() override;
    std::string GetSummaryText() override;

    bool HasEmbeddedChannels() const { return m_embedded; }
    tesk::branching::DiagramInput DiagramState() const;
    void OnRadio(int radio);

private:
    int CheckedRadio() const;
    // No port switch chosen because the node did not give them.
    bool PortsNotRead() const;

    CCwzPropertySheet& m_wizard;
    bool m_embedded = false;
    tesk::branching::RadioFlags m_flags{0, 0, 1};
    QWidget* m_frame = nullptr;
};
