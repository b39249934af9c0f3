/*
 * Builds two forms about the far end of a hop, one for the node and one for a single unit, and
 * binds their controls to the model's items. An integer key picks the target: CFarNodeIdPage takes
 * 1024 off it to get the hop, CFarIdentPage has DecodeKey split it. Both constructors add their
 * controls first and look the target up afterwards through FindFarNodeOfHop, so a missing node or
 * unit leaves a complete form with unbound controls. The support flags settled while binding
 * decide later, in onSetActive, which rows are hidden.
 */
#include "node-settings/FarIdPages.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "CfgItems/CfgString.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/VersionDB.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "farend/QelFem.h"
#include "node-settings/NodeSettingsEnv.h"

CQelFarNode* FindFarNodeOfHop(int hop) {
    CQel* model = tesk::cfgPageEnvironment().Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    // GetFEM returns a reference and cannot report absence, so IsFEMSupported has to be asked
    // first. The pointer form of dynamic_cast below then yields null for another kind of FEM
    // instead of throwing.
    if (!ne || !ne->IsFEMSupported()) return nullptr;
    auto* fem = dynamic_cast<CQelFem*>(&ne->GetFEM());
    if (!fem || !fem->IsFEMEnabled()) return nullptr;
    return fem->GetFarNode(hop);
}

namespace {
using Getter = long (CQelFarIdentificationIF1::*)(CCfgString*&);

// The getter's result code is dropped: an item still null after the call is the only sign of
// failure, and Bind turns that into an unbound control.
CCfgString* IdItem(CQelFarIdentificationIF1* ids, Getter get) {
    CCfgString* item = nullptr;
    if (ids) (ids->*get)(item);
    return item;
}
}  // namespace

// Units are numbered in pairs per hop, side A on the odd key and side B on the even one. Outdoor
// 1281 gives hop (1281 - 1279) / 2 = 1 side A, 1282 gives 3 / 2 = 1 side B, and 1283 starts hop 2.
// Indoor keys follow the same pattern from 1537, without an upper limit. Key 1536 lies between the
// ranges and is refused, and the outputs are not written then.
bool CFarIdentPage::DecodeKey(int key, int& hop, bool& indoor, bool& sideB) {
    if (key >= 1281 && key <= 1535) {
        hop = (key - 1279) / 2;
        indoor = false;
        sideB = (key - 1281) % 2 != 0;
        return true;
    }
    if (key >= 1537) {
        hop = (key - 1535) / 2;
        indoor = true;
        sideB = (key - 1537) % 2 != 0;
        return true;
    }
    return false;
}

CFarIdentPage::CFarIdentPage(int key, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CIdBindingPage(333, sheetRunner, sheetActor), m_nKey(key) {
    auto* layout = new QVBoxLayout(this);
    auto* unitBox = new QGroupBox(QStringLiteral("Unit"), this);
    auto* unitForm = new QFormLayout(unitBox);
    AddEdit(unitForm, 375, "Product code:", true);
    AddEdit(unitForm, 376, "Version:", true);
    AddEdit(unitForm, 377, "Serial number:", true);
    auto* swBox = new QGroupBox(QStringLiteral("Software"), this);
    auto* swForm = new QFormLayout(swBox);
    AddEdit(swForm, 111, "Product code:", true);
    AddEdit(swForm, 112, "Version:", true);
    auto* instBox = new QGroupBox(QStringLiteral("Installation"), this);
    auto* instForm = new QFormLayout(instBox);
    AddEdit(instForm, 113, "Date:", true);
    AddEdit(instForm, 114, "Time:", true);
    AddEdit(instForm, 115, "Installer's name:", true);
    auto* generalBox = new QGroupBox(QStringLiteral("General"), this);
    auto* generalForm = new QFormLayout(generalBox);
    AddNotes(generalForm, 378, "&User notes:");
    // These two labels get control ids of their own so that onSetActive can hide each together
    // with its edit. That is also why the edits are made without a form and joined to their labels
    // by addRow.
    auto* macLabel = new QLabel(QStringLiteral("MAC address:"), this);
    auto* releaseLabel = new QLabel(QStringLiteral("Release:"), this);
    addControl(410, macLabel);
    addControl(614, releaseLabel);
    generalForm->addRow(macLabel, AddEdit(nullptr, 379, "", true));
    generalForm->addRow(releaseLabel, AddEdit(nullptr, 439, "", true));
    for (QWidget* w : {static_cast<QWidget*>(unitBox), static_cast<QWidget*>(swBox),
                       static_cast<QWidget*>(instBox), static_cast<QWidget*>(generalBox)})
        layout->addWidget(w);
    // Only the notes are written back on OK. An empty list would mean that every bound control is
    // stored, the read-only ones included.
    SetStoredControls({378});

    int hop = 0;
    bool indoor = false, sideB = false;
    // From here on each early return leaves both support flags false, so the MAC and release rows
    // are hidden on a page without a unit.
    if (!DecodeKey(key, hop, indoor, sideB)) return;
    CQelFarNode* node = FindFarNodeOfHop(hop);
    if (!node) return;
    CQelFarFe* unit = nullptr;
    std::string type;
    unsigned releaseId = 0;
    CVersionDB db;
    if (!indoor) {
        CQelPtrDoublet<CQelFarFe> radios;
        if (node->GetHop()) node->GetHop()->GetFarRadio(radios);
        unit = sideB ? radios.b : radios.a;
        if (unit) unit->GetFeTypeName(type);
        // Outdoor units never set m_bMacSupported, and only these two types have a release item to
        // look for.
        if (unit && (type == "ZentriVantor" || type == "Cordane")) {
            m_bReleaseSupported = db.GetCompatibilityStatus(79, unit);
            releaseId = 1614;
        }
    } else {
        CQelPtrDoublet<CQelFarFe> ius;
        node->GetIndoorUnit(ius);
        unit = sideB ? ius.b : ius.a;
        if (unit) unit->GetFeTypeName(type);
        // A missing unit gets kind 0, which matches none of the kinds below, so no compatibility
        // query is made with a null unit.
        const int kind = unit ? unit->IsA() : 0;
        if (kind == 1 || kind == 12 || kind == 19 || kind == 20) {
            m_bMacSupported = db.GetCompatibilityStatus(50, unit);
            m_bReleaseSupported = db.GetCompatibilityStatus(78, unit);
            releaseId = 1613;
        }
    }
    auto* ids = dynamic_cast<CQelFarIdentificationIF1*>(unit);
    if (!unit || !ids) {
        // The queries above may have set the flags for a unit that lacks the identification
        // interface. They are cleared because nothing will be bound to those rows.
        m_bMacSupported = m_bReleaseSupported = false;
        return;
    }
    const unsigned fe = unit->GetFeNumber();
    using I = CQelFarIdentificationIF1;
    Bind(375, IdItem(ids, &I::GetPCodeCfgItem), fe);
    Bind(376, IdItem(ids, &I::GetPVersionCfgItem), fe);
    Bind(377, IdItem(ids, &I::GetSerialNumberCfgItem), fe);
    Bind(111, IdItem(ids, &I::GetSWPCodeCfgItem), fe);
    Bind(112, IdItem(ids, &I::GetSWPVersionCfgItem), fe);
    Bind(113, IdItem(ids, &I::GetInstallDateCfgItem), fe);
    Bind(114, IdItem(ids, &I::GetInstallTimeCfgItem), fe);
    Bind(115, IdItem(ids, &I::GetInstallPersonNameCfgItem), fe);
    Bind(378, IdItem(ids, &I::GetUserNotesCfgItem), fe);
    if (m_bMacSupported) Bind(379, IdItem(ids, &I::GetMACAddressCfgItem), fe);
    // The flag changes meaning here, from supported by the version to actually bound: if the unit
    // has no item with releaseId, Bind returns false and the release row is hidden too.
    if (m_bReleaseSupported) m_bReleaseSupported = Bind(439, unit->FindCfgItem(releaseId), fe);

    std::string slot;
    node->TransSlotByteToSlotname(slot, unit->GetFeSlotByte());
    SetPageTitle(slot + ":" + type);
}

// Label and edit are hidden in pairs, 410 with 379 and 614 with 439, before the base class
// activates the page.
bool CFarIdentPage::onSetActive() {
    if (!m_bMacSupported)
        for (int id : {410, 379}) ShowDlgItem(id, false);
    if (!m_bReleaseSupported)
        for (int id : {439, 614}) ShowDlgItem(id, false);
    return CIdBindingPage::onSetActive();
}

CFarNodeIdPage::CFarNodeIdPage(int key, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CIdBindingPage(332, sheetRunner, sheetActor), m_nKey(key) {
    setTitle("Network Element");
    auto* layout = new QVBoxLayout(this);
    auto* general = new QGroupBox(QStringLiteral("General"), this);
    auto* generalForm = new QFormLayout(general);
    AddEdit(generalForm, 114, "Equipment type:", true);
    AddEdit(generalForm, 106, "&Equipment name:", false);
    AddEdit(generalForm, 107, "&Group name:", false);
    AddEdit(generalForm, 116, "&Site name:", false);
    AddEdit(generalForm, 105, "Site &location:", false);
    auto* product = new QGroupBox(QStringLiteral("Product"), this);
    auto* productForm = new QFormLayout(product);
    AddEdit(productForm, 108, "Product code:", true);
    AddEdit(productForm, 109, "Version:", true);
    AddEdit(productForm, 110, "Serial number:", true);
    layout->addWidget(general);
    layout->addWidget(product);
    // These are the four edits created as writable. A field made editable above must be added here
    // as well, or its changes are not stored on OK.
    SetStoredControls({106, 107, 116, 105});

    // Key 1025 stands for hop 1.
    CQelFarNode* node = FindFarNodeOfHop(key - 1024);
    if (!node) return;
    const unsigned fe = node->GetFeNumber();
    using I = CQelFarIdentificationIF2;
    // Does for the node what IdItem does for a unit: the item starts null, so a getter that
    // supplies nothing leaves its control unbound.
    const auto item = [node](long (I::*get)(CCfgString*&)) {
        CCfgString* it = nullptr;
        (static_cast<I*>(node)->*get)(it);
        return it;
    };
    Bind(106, item(&I::GetNodeNameCfgItem), fe);
    Bind(114, item(&I::GetNodeTypeCfgItem), fe);
    Bind(107, item(&I::GetNodeGroupNameCfgItem), fe);
    Bind(116, item(&I::GetNodeSiteNameCfgItem), fe);
    Bind(105, item(&I::GetNodeLocationCfgItem), fe);
    Bind(108, item(&I::GetNodeProductCodeCfgItem), fe);
    Bind(109, item(&I::GetNodeProductVersionCfgItem), fe);
    Bind(110, item(&I::GetNodeProductSerNumCfgItem), fe);
}
