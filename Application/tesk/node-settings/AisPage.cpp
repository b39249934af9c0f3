/*
 * Builds a page of two like groups, each with a check box and two combo boxes, and ties them to
 * the configuration items of one or two interfaces. The constructor makes the controls, then picks
 * interfaces and owning unit from the unit type and operating mode, and binds the items by control
 * id. onSetActive words the group titles from those choices and hides an unused second group; onOK
 * stores the bound controls and, for a plug-in, may copy the items to the partner unit.
 */
#include "node-settings/AisPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/TormPages.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/Text.h"

using tesk::cfgPageEnvironment;

namespace {
struct GroupIds {
    int box, action, thresholdLabel, threshold, gatingLabel, gating;
};
// One row per group. The same numbers are written out in the Bind, Store and showItem calls below,
// so an id changed here must change there too.
constexpr GroupIds kGroups[2] = {{228, 357, 363, 358, 364, 123}, {229, 359, 361, 360, 362, 124}};
}  // namespace

CfgOrvuSettingsAis::CfgOrvuSettingsAis(unsigned unit, const std::string&, CPrgs* sheetRunner,
                                       CPrgsCfgActor* sheetActor, int templateId)
    : CBinderPage(templateId, sheetRunner, sheetActor), m_nUnit(unit) {
    setTitle(templateId == 480 ? "Tarvex BER" : "AIS");
    // The template settles only the wording; which items are bound depends on the unit type
    // further down.
    const bool sio = templateId == 480;
    // The two groups mark different letters, so each Alt key on the page reaches one control: B
    // and E for the thresholds, G and T for the gating times.
    const char* actionTexts[2] = {sio ? "&Disable SIO interface when BER alarm active"
                                      : "&AIS to 2M interfaces when BER alarm active",
                                  sio ? "Disable &SIO interface when BER alarm active"
                                      : "AIS to &2M interfaces when BER alarm active"};
    const char* thresholdTexts[2] = {"&BER alarm threshold:", "B&ER alarm threshold:"};
    const char* gatingTexts[2] = {"&Gating time:", "Gating &time:"};
    auto* layout = new QVBoxLayout(this);
    for (int g = 0; g < 2; ++g) {
        const GroupIds& ids = kGroups[g];
        auto* box = new QGroupBox(QString::fromLatin1(sio ? (g ? "SIO 2" : "SIO 1") : (g ? "Tarvex 2" : "Tarvex 1")),
                                  this);
        auto* form = new QFormLayout(box);
        auto* action = new QCheckBox(QString::fromUtf8(actionTexts[g]), box);
        auto* thresholdLabel = new QLabel(QString::fromUtf8(thresholdTexts[g]), box);
        auto* gatingLabel = new QLabel(QString::fromUtf8(gatingTexts[g]), box);
        auto* threshold = new QComboBox(box);
        auto* gating = new QComboBox(box);
        // A label shows its mnemonic only with a buddy; without one the '&' is drawn.
        thresholdLabel->setBuddy(threshold);
        gatingLabel->setBuddy(gating);
        form->addRow(action);
        form->addRow(thresholdLabel, threshold);
        form->addRow(gatingLabel, gating);
        addControl(ids.box, box);
        addControl(ids.action, action);
        addControl(ids.thresholdLabel, thresholdLabel);
        addControl(ids.threshold, threshold);
        addControl(ids.gatingLabel, gatingLabel);
        addControl(ids.gating, gating);
        layout->addWidget(box);
    }
    layout->addStretch();

    m_nMode = tesk::OperatingMode();
    const std::string type = tesk::UnitTypeText(unit);
    if (type == "TORM") {
        if (cfgPageEnvironment().ConnectionState() != 1) tesk::GetActiveTormUnit(m_nUnit);
        m_nFirst = 4;
        m_nSecond = 5;
        m_bNodeLevelItems = false;
        // Has to be set before the Bind calls, because ActionItem() picks item 1572 or 1486 by it.
        m_bPlugIn = true;
    } else if (type != "TV") {
        m_nFirst = 1;
        m_nSecond = 2;
        if (m_nMode != 0) m_bBothIndoorUnits = true;
        // -1 means no second interface: its controls are then not bound, not stored, and hidden.
        if (m_nMode == 1) m_nSecond = -1;
    } else {
        m_nFirst = 3;
        CQel* model = cfgPageEnvironment().Model();
        CQelNe* ne = model ? model->GetNodePtr() : nullptr;
        CQelFe* fe = ne ? ne->FindFe(m_nUnit) : nullptr;
        // The second group depends on sub-block 4 being in the model; without a model or unit it
        // is dropped as well.
        m_nSecond = fe && fe->FindSb(4) ? 4 : -1;
        m_bNodeLevelItems = false;
    }
    // For indoor unit 2 this gives 2 in mode 0 and 0 in other modes. The second group's items stay
    // with m_nUnit in either case.
    m_nFirstItemsUnit = m_bNodeLevelItems && m_nMode != 0 ? 0 : m_nUnit;
    Bind<CCfgCtrlCheck>(357, m_nFirstItemsUnit, ActionItem(), m_nFirst);
    Bind<CCfgCtrlCombo>(358, m_nFirstItemsUnit, 1487, m_nFirst);
    Bind<CCfgCtrlCombo>(123, m_nFirstItemsUnit, 1488, m_nFirst);
    if (m_nSecond >= 0) {
        Bind<CCfgCtrlCheck>(359, m_nUnit, ActionItem(), m_nSecond);
        Bind<CCfgCtrlCombo>(360, m_nUnit, 1487, m_nSecond);
        Bind<CCfgCtrlCombo>(124, m_nUnit, 1488, m_nSecond);
    }
}

bool CfgOrvuSettingsAis::onSetActive() {
    if (m_bPlugIn) {
        setItemText(228, "SIO 1");
        setItemText(229, "SIO 2");
    } else {
        std::string first = "Tarvex " + std::to_string(m_nFirst);
        // The doubled ampersand shows as one in a group title; a single one would be taken as a
        // mnemonic mark.
        if (m_bBothIndoorUnits && m_bNodeLevelItems) first = m_nMode == 2 ? "Tarvex 1 in IUA and IUB" : "Tarvex 1 && 2";
        setItemText(228, first);
        if (m_nSecond < 0) {
            for (int id : {229, 359, 361, 362, 360, 124}) showItem(id, false);
        } else {
            setItemText(229, "Tarvex " + std::to_string(m_nSecond));
        }
    }
    return CBinderPage::onSetActive();
}

void CfgOrvuSettingsAis::onOK() {
    Store({357, 358, 123});
    if (m_nSecond >= 0) Store({359, 360, 124});
    if (m_bPlugIn && cfgPageEnvironment().ConnectionState() == 1) {
        // Both interfaces are listed without a test, since a plug-in has m_nSecond set to 5, not
        // -1.
        tesk::CopyToPartnerTorm(m_nUnit, {{ActionItem(), m_nFirst}, {1487, m_nFirst}, {1488, m_nFirst},
                                          {ActionItem(), m_nSecond}, {1487, m_nSecond}, {1488, m_nSecond}});
    }
    CBinderPage::onOK();
}
