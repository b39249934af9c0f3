// The Fenk management-bus branching bridge inside the node: which switches join the external ports,
// the processor, the internal bus towards the Tarvex interface and the Tarvex buses' embedded
// operations channels. One page for Pelta nodes (with a live diagram), two for TRESK nodes.
#pragma once
#include <QPoint>
#include <QRect>
#include <functional>
#include <string>
#include <vector>

#include "node-settings/BinderPage.h"

class QWidget;

namespace tesk::branching {
// The diagram's switches; non-zero is closed. A top bus of -1: no bus switches (no contact dots).
struct DiagramInput {
    int fenk1Hub = 0, internalBus = 0, processor = 0, fenk2Changeover = 0, processorChangeover = 0;
    int topBus = 0, middleBus = 0, bottomBus = 0;
    bool busLabelsMode1 = false;  // "TV1&2", "TV3", "TV4"
};
struct DiagramLabel {
    QPoint at;  // top-left corner of the text
    std::string text;
};
struct DiagramGeometry {
    QRect background;  // filled white
    std::vector<std::vector<QPoint>> lines;  // thin polylines, switches included
    std::vector<QPoint> dots;                // thick contact dots
    std::vector<DiagramLabel> labels;
};
// The drawing of the bridge in a client area (left, top, right, bottom) with the margins, in device
// points: the logical box is 300 x 184.
DiagramGeometry BranchingDiagram(const DiagramInput& in, int left, int top, int right, int bottom, int marginLeft = 1,
                                 int marginTop = 1, int marginRight = 1, int marginBottom = 1);

// The radio choice: Fenk-1 hub link, Fenk-2 changeover, processor-path changeover.
struct RadioFlags {
    int fenk1Hub, fenk2Changeover, processorChangeover;
};
RadioFlags FlagsForRadio(int radio);  // 162, 112, 161 or 113 ("All Off")
// The external-port switches (both, Fenk-2, Fenk-1) once the exchange stored their radios: the
// ticked one switches the other two off on the node by itself, so only it stays to be written; with
// none ticked ("All Off") each switch that was on stays to be written Off.
struct PortSwitch {
    bool ticked;
    CCfgObject* item;
};
void KeepPortSwitchWrites(const PortSwitch (&switches)[3]);
// The "External ports" group on page: radios for both ports, Fenk-2, Fenk-1 and All Off, with the
// ids in that order. Each shows its own switch as the node holds it, several on at once included, so
// none is marked unsent untouched; a click chooses the clicked one alone and calls onRadio with its id.
QWidget* MakePortRadios(CBinderPage& page, const int (&ids)[4], std::function<void(int)> onRadio);
// After an activation filled the port radios (ids as above): none is chosen when the node did not give
// one of the switches (notRead); else "All Off" is ticked when none of the others is, and cleared when
// one of them is. The id whose switch the diagram follows: the first ticked in that order, else All Off.
int SettlePortRadios(CBinderPage& page, const int (&ids)[4], bool notRead);
// A frame that paints the bridge as state() gives it.
QWidget* MakeDiagramFrame(QWidget* parent, std::function<DiagramInput()> state);
}  // namespace tesk::branching

// "Fenk Branching Bridge" of a Pelta node.
class CNESPage3 : public CBinderPage {
public:
    static constexpr int kBoth = 162, kFenk2 = 112, kFenk1 = 161, kAllOff = 113;
    static constexpr int kTarvex = 163, kProcessor = 164, kBus3 = 165, kBus2 = 166, kBus1 = 167;
    static constexpr int kFrame = 114;
    static constexpr int kPortRadios[4] = {kBoth, kFenk2, kFenk1, kAllOff};

    CNESPage3(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);

    bool onSetActive() override;
    void onOK() override;

    bool HasEmbeddedChannels() const { return m_bEmbedded; }
    tesk::branching::DiagramInput DiagramState() const;
    void OnRadio(int radio);

private:
    bool m_bEmbedded = false;
    tesk::branching::RadioFlags m_flags{0, 0, 1};
    QWidget* m_pFrame;
};

// "Fenk Branching Bridge" of a TRESK node (features 5 and 14); wizard form for the commissioning.
class CNeTRESKbbpage : public CBinderPage {
public:
    static constexpr int kBts = 234, kTarvexes = 242, kProcessor = 243, kTv3 = 318, kTv2 = 319, kTv1 = 320;
    static constexpr int kAllOff = 113, kFrame = 114;

    // dialogId 215 (feature 14) or 319 in the settings sheet, 224 in the wizard.
    CNeTRESKbbpage(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor, int dialogId);

    bool onInitDialog() override;
    bool onSetActive() override;
    void onOK() override;
    void SaveToModel() override;
    std::string GetSummaryText() override;

    bool IsWizard() const { return m_bWizard; }
    bool SingleBusSwitch() const { return m_bSingleBusSwitch; }
    // The switch boxes in use, in the order the node's items are stored.
    std::vector<int> SwitchesInUse() const;
    void OnSwitchClicked(int control);
    void OnAllOff();

private:
    void BindItems();
    void SyncAllOff();

    unsigned m_nUnit;
    bool m_bWizard;
    bool m_bBound = false;
    bool m_bSingleBusSwitch = true;
    unsigned m_nMode = 0;
    QWidget* m_pFrame;
};

// The reduced TRESK page: one switch, Fenk via the Tarvex.
class CNeTRESKbbpageA : public CBinderPage {
public:
    static constexpr int kSwitch = 298;
    CNeTRESKbbpageA(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor, int dialogId = 328);

    void onOK() override;
    void SaveToModel() override;
    std::string GetSummaryText() override;
};
