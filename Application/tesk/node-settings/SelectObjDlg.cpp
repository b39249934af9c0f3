/*
 * Opens the settings and identification sheets of the node, its units and the hops behind it, and
 * runs the dialog that lists them. One integer key carries the choice throughout: 0 is the node,
 * numbers below kHopBase are units, and kHopBase plus a hop id is a hop. The tree stores the key
 * with its row, OpenSelected reads it back, and OpenUnitSheet or OpenHopSheet builds pages from
 * it. Sheet mode 0 means settings, handed to builders in nodeSettingsSeams; identification sheets
 * are built here. installNodeSettings must run before the equipment view and the menu commands can
 * reach any of this.
 */
#include "node-settings/SelectObjDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>

#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/VersionDB.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "farend/QelFarVamo.h"
#include "farend/QelFem.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/ConfigIdPages.h"
#include "node-settings/FarIdPages.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OrvuIdPages.h"
#include "node-settings/UnitSheets.h"
#include "radio-hop/RadioRules.h"
#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/ShellSeams.h"
#include "ui/Interaction.h"
#include "ui/Text.h"
#include "ui/TreeView.h"

using tesk::cfgPageEnvironment;
using tesk::Connected;
using tesk::Ne;

namespace {
const char* const kNothingOpen =
    "No node is connected and no node file is open: there are no settings to show. Connect to a node or "
    "open a node file first.";
// Fills each "%s" of a string-table text with the next argument.
std::string Fill(std::uint32_t id, std::initializer_list<std::string> args) {
    // A "%s" with no argument left is dropped from the result, and surplus arguments are ignored.
    // With one argument "A", the text "%s - %s" becomes "A - ".
    std::string text = tesk::NsString(id), out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            if (arg != args.end()) out += *arg++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// TellNamesNotRead appends this to the prompt, so the warning stays beside the list after the
// message box is closed.
const char* const kNamesNotRead =
    "The unit names were not read from the node: the list shows the names read before.";

// Null when the main window is not a CapwFrameWnd or its slot 1 holds no CEqvView, so callers must
// test the result.
CEqvView* EquipmentView() {
    auto* frame = dynamic_cast<CapwFrameWnd*>(cfgPageEnvironment().MainWindow());
    return frame ? dynamic_cast<CEqvView*>(frame->GetViewSlot(1)) : nullptr;
}

// The equipment view's poller rests while a hop's sheet talks to the far end.
class PollerPause {
public:
    // The view is looked up once and kept, so the destructor resumes the same view that was
    // suspended here.
    PollerPause() : m_view(EquipmentView()) {
        if (m_view) m_view->SuspendAutoRefresh();
    }
    // Resuming in the destructor covers the early returns too: a caller that leaves halfway cannot
    // leave the polling suspended.
    ~PollerPause() {
        if (m_view) m_view->ApplyRefreshSettings();
    }
    // A copy would resume the polling when it died, while the first pause was still meant to hold.
    PollerPause(const PollerPause&) = delete;
    PollerPause& operator=(const PollerPause&) = delete;

private:
    CEqvView* m_view;
};

// Units 0 and 999, or a missing node, leave the three strings as the caller passed them. Callers
// here pass empty ones, and OpenUnitSheet then takes the branch for types it does not know, which
// shows the node's own pages.
void ReadUnitTexts(int unit, std::string& type, std::string& name, std::string& slot) {
    CQelNe* ne = Ne();
    if (!ne || unit == 0 || unit == 999) return;
    const auto fe = static_cast<unsigned>(unit);
    ne->GetFeType(fe, type);
    // The value of the unit's name item comes first. It is empty without a connection, for
    // example, and then the name held by the node model stands in.
    name = GetUnitNameText(unit);
    if (name.empty()) ne->GetFeName(fe, name);
    ne->GetFeSlotname(fe, slot);
}

// Why the far end behind hop has no sheets to open.
std::string FarEndNotOpenedText(int hop) {
    const char* const lost = "its settings cannot be shown";
    // Ne() is dereferenced untested, so the caller must have checked it, as OpenUnitSheet does.
    auto* fem = dynamic_cast<CQelFem*>(&Ne()->GetFEM());
    // The conditional yields a temporary map, whose life this reference extends to the end of the
    // function. The iterator found in it therefore stays valid while the message is put together.
    const auto& notRead = fem ? fem->GetFarEndsNotRead() : std::map<int, CQelFem::FarEndNotRead>{};
    const auto failed = notRead.find(hop);
    // A recorded failure is told with its own result and cause. A hop without a record gets the
    // general text below.
    if (failed != notRead.end())
        return "Hop " + std::to_string(hop) + ": " +
               CAlarmMeasurementTestsWndDlgBar::FarEndNotReadText(failed->second.result, failed->second.why, lost);
    return "Hop " + std::to_string(hop) +
           ": no far node was read behind this hop (the hop was down or had no far node when the far ends were "
           "read): " +
           lost + ". Refresh in the equipment window reads it again.";
}

// Decides which identification pages OpenUnitSheet builds: a type missing here gets the node's
// pages, not those of a unit. A new unit type has to be added here and, for its name, in
// GetUnitNameItemId.
bool IsKnownUnitType(const std::string& type) {
    return OneOf(type, {"ORVU 19", "TRESK", "TV", "4x2M", "16x2M", "DAV", "AUX", "TORM", "ZentriVantor",
                        "Cordane", "PolviVantor"});
}

// The sheet gets plain pointers while the vector keeps ownership, so the pages must outlive the
// modal run. Both callers hold them in a local vector until this returns.
void RunIdSheet(fw::PropertySheet& sheet, const std::string& title,
                const std::vector<std::unique_ptr<CCfgPropertyPage>>& pages) {
    sheet.setApplyButton(false);
    sheet.setTitle(title);
    sheet.setHelpContext(tesk::help::kIdentifications);
    for (const auto& p : pages) sheet.addPage(p.get());
    sheet.doModal();
}
}  // namespace

// ---- labels

int GetUnitNameItemId(int unit, const std::string& type) {
    // With only a node file open there is no id, so GetUnitNameText returns nothing and callers
    // fall back to the name in the node model.
    if (!Connected()) return -1;
    // The node itself is answered before the table, so its type may be passed empty.
    if (unit == 0) return 1001;
    // Types may share an id: "ORVU 19" and "TRESK" both give 1046. The comparison is exact,
    // including case, and a type not in the table gives -1.
    static const std::vector<std::pair<const char*, int>> ids = {
        {"4x2M", 1071},         {"16x2M", 1196},   {"ORVU 19", 1046},     {"TRESK", 1046},
        {"ZentriVantor", 1092}, {"Cordane", 1092}, {"PolviVantor", 1122}, {"TV", 1240},
        {"DAV", 1286},          {"AUX", 1453},     {"TORM", 1453},
    };
    for (const auto& [t, id] : ids)
        if (type == t) return id;
    return -1;
}

std::string GetUnitNameText(int unit) {
    CQelNe* ne = Ne();
    // The sign is tested before the cast: -1 would otherwise become a huge unsigned unit number.
    CQelFe* fe = ne && unit >= 0 ? ne->FindFe(static_cast<unsigned>(unit)) : nullptr;
    if (!fe) return {};
    std::string type, value;
    fe->GetFeType(type);
    const int id = GetUnitNameItemId(unit, type);
    if (id < 0) return {};
    CCfgObject* item =
        fe->SeekCfgObject(static_cast<unsigned>(id), static_cast<unsigned>(-1), static_cast<unsigned>(-1));
    // An empty result covers a missing unit, a type without a name item and an item not found
    // alike, so callers can only treat it as "no name here".
    if (!item) return {};
    return item->GetValueAsString(value);
}

// The label does not follow the parameter order: name "North", type "AUX" and slot "S3" give "S3:
// AUX, North".
std::string FormatUnitLabel(const std::string& name, const std::string& type, const std::string& slot) {
    return slot + ": " + type + ", " + name;
}

// Slots 22 and 23 are answered before the node type is looked at, so they count on a "Vantor
// TRESK" as well, while 49 and 50 give -1 there. Slot 23 gives bus 1 in mode 1 and bus 2 in any
// other mode. Without a node the type stays empty and 49 gives 3.
int BusOfRadioSlot(CQelNe* ne, unsigned char slot, unsigned mode) {
    std::string nodeType;
    if (ne) ne->GetNodeType(nodeType);
    if (slot == 22) return 1;
    if (slot == 23) return mode == 1 ? 1 : 2;
    if (nodeType == "Vantor TRESK") return -1;
    if (slot == 49) return 3;
    if (slot == 50) return 4;
    return -1;
}

// An empty label means the hop cannot be described from the near side. Callers use it as a test:
// OpenHopSheet opens nothing and the selection tree leaves the row out.
std::string FormatHopLabel(CQelFarNode* farNode) {
    CQelNe* ne = Ne();
    CQelFarHop* hop = farNode ? farNode->GetHop() : nullptr;
    if (!ne || !hop) return {};
    CQelPtrDoublet<CQelFe> near;
    hop->GetNearRadio(near);
    if (!near.a && !near.b) return {};
    unsigned char slotA = 0;
    if (near.a) near.a->GetFeSlotByte(slotA);
    // The slot byte serves as the unit number here, so a slot without a unit in the model yields
    // no label.
    if (!ne->FindFe(slotA)) return {};
    unsigned mode = 0;
    ne->QueryOperatingMode(mode);
    const int bus = BusOfRadioSlot(ne, slotA, mode);
    std::string busText;
    // In mode 1 both slot 22 and slot 23 map to bus 1, so either one gets this shared text.
    if (mode == 1 && bus == 1) {
        busText = "Tarvex1-2 (prot)";
    } else if (mode == 2 && bus == 1) {
        // In mode 2 only slot 22 reaches this branch, because slot 23 maps to bus 2. The indoor
        // unit that is active now is asked for, since its name leads the label.
        unsigned char activeSlot = 0;
        std::string active;
        if (ne->QueryActiveIUSlotByte(activeSlot) >= 0)
            if (CQelFe* iu = ne->FindFe(activeSlot)) iu->GetFeSlotname(active);
        // With "IUA" active the text is "IUA,IUB:Tarvex1 (prot)"; with "IUB" active it is
        // "IUB,IUA:Tarvex1 (prot)".
        busText = active + "," + (active == "IUA" ? "IUB" : "IUA") + ":Tarvex1 (prot)";
    } else {
        // Unprotected buses show just their number: slot 49 gives "Tarvex3" on a node that has
        // that slot.
        busText = "Tarvex" + std::to_string(bus);
    }
    return Fill(tesk::IDS_NS_RADIO_HOP, {busText});
}

// ---- launcher

namespace tesk {
NodeSettingsSeams& nodeSettingsSeams() {
    // Built on the first call and shared from then on, so a builder set by one module is seen by
    // the launcher whatever order the modules start in.
    static NodeSettingsSeams seams;
    return seams;
}
}  // namespace tesk

// Answers for the equipment view whether a sheet can be offered, without opening anything. Its
// rules for units without settings must stay in step with OpenUnitSheet, or the view offers a
// sheet that ends in a message.
bool CanOpenUnitSheet(int unit, int mode) {
    if (unit < 0 || (unit == kHopBase && mode == 0)) return false;
    const auto& seams = tesk::nodeSettingsSeams();
    // The settings sheets come with their builders; until then only identifications open.
    if (mode == 0 && !(unit >= kHopBase ? bool(seams.hopSettingsSheet) : bool(seams.unitSettingsSheet)))
        return false;
    // For a hop the type stays empty, so the type rules below apply to units only.
    std::string type, name, slot;
    if (unit < kHopBase) ReadUnitTexts(unit, type, name, slot);
    // This rule comes before the mode is looked at, so an AUX unit that fails the version check is
    // refused its identifications as well as its settings.
    if (type == "AUX" && !CVersionDB().GetCompatibilityStatus(40, 0, cfgPageEnvironment().Model()))
        return false;
    // From here only settings are restricted; the three types below still have identification
    // pages.
    if (mode != 0) return true;
    return !OneOf(type, {"4x2M", "16x2M", "DAV"});
}

void OpenHopSheet(int key, int mode) {
    // The settings builder receives the whole key, whereas the identification path works with the
    // bare hop id, which must be above 0.
    const int hop = key - kHopBase;
    if (mode == 0) {
        if (auto& f = tesk::nodeSettingsSeams().hopSettingsSheet) f(key);
        return;
    }
    auto& env = cfgPageEnvironment();
    if (!Connected() || !env.Model() || !env.Link() || !Ne() || hop <= 0) return;
    CQelFarNode* node = FindFarNodeOfHop(hop);
    if (!node) return;
    const std::string label = FormatHopLabel(node);
    if (label.empty()) return;
    // Holds the runner and actor that the pages point to. Declared before the pages, it is
    // destroyed after them; keep that order.
    tesk::SheetRoad road;
    std::vector<std::unique_ptr<CCfgPropertyPage>> pages;
    std::string farType;
    node->GetFeTypeName(farType);
    // A far node of type FEM_VAMO, in any letter case, gets no node page, only the pages of its
    // units.
    if (QString::fromLatin1(farType.c_str()).compare(QStringLiteral("FEM_VAMO"), Qt::CaseInsensitive) != 0)
        pages.push_back(std::make_unique<CFarNodeIdPage>(kHopBase + hop, &road.runner, &road.actor));
    CQelPtrDoublet<CQelFarFe> ius, radios;
    node->GetIndoorUnit(ius);
    if (node->GetHop()) node->GetHop()->GetFarRadio(radios);
    // Each hop takes two consecutive keys per pair, odd for the first unit and even for the
    // second. Hop 1 gives 1537 and 1538 indoors, 1281 and 1282 for the radios; hop 2 gives 1539,
    // 1540, 1283 and 1284. Units that were not found stay null and are skipped below.
    const std::pair<CQelFarFe*, int> units[] = {{ius.a, 1535 + 2 * hop},
                                                {ius.b, 1536 + 2 * hop},
                                                {radios.a, 1279 + 2 * hop},
                                                {radios.b, 1280 + 2 * hop}};
    for (const auto& [unit, pageKey] : units)
        if (unit) pages.push_back(std::make_unique<CFarIdentPage>(pageKey, &road.runner, &road.actor));
    // Created last so that it is destroyed before the pages it refers to.
    fw::PropertySheet sheet({}, cfgPageEnvironment().MainWindow());
    RunIdSheet(sheet, radiohop::RhFormat(radiohop::RhString(radiohop::IDS_RH_FAR_ID_TITLE), {label}), pages);
}

void OpenUnitSheet(int unit, int mode) {
    // Without a node or a node file a sheet would show its controls' own starting values as a unit's.
    if (unit >= 0 && (cfgPageEnvironment().ConnectionState() == 0 || !Ne())) {
        fw::interaction().message(kNothingOpen, fw::kOk | fw::kIconInformation, 0, cfgPageEnvironment().MainWindow());
        return;
    }
    // Hops are settled before the unit code below, which would take the key for a unit number.
    if (unit >= kHopBase) {
        // A far end the far ends' read left out has no sheets: the user hears why, not nothing.
        if (const int hop = unit - kHopBase; hop > 0 && Connected() && Ne() && !FindFarNodeOfHop(hop)) {
            fw::interaction().message(FarEndNotOpenedText(hop), fw::kOk | fw::kIconExclamation, 0,
                                      cfgPageEnvironment().MainWindow());
            return;
        }
        // Lasts until the return, so polling rests for the whole modal sheet. OpenSelected calls
        // OpenHopSheet directly and therefore makes its own pause.
        PollerPause pause;
        OpenHopSheet(unit, mode);
        return;
    }
    // Negative keys, such as the -1 of a dialog left without a choice, end here without a message.
    if (unit < 0) return;
    std::string type, name, slot;
    ReadUnitTexts(unit, type, name, slot);
    if (mode == 0) {
        // CanOpenUnitSheet refuses these types too, but the selection dialog does not ask it, so
        // the user is told here.
        if (OneOf(type, {"4x2M", "16x2M", "DAV"})) {
            fw::interaction().message(tesk::NsString(tesk::IDS_NS_SETTINGS_NONE),
                                      fw::kOk | fw::kIconInformation, 0, cfgPageEnvironment().MainWindow());
        } else if (auto& f = tesk::nodeSettingsSeams().unitSettingsSheet) {
            f(unit, type);
        }
        return;
    }
    tesk::SheetRoad road;
    CPrgs* r = &road.runner;
    CPrgsCfgActor* a = &road.actor;
    const auto fe = static_cast<unsigned>(unit);
    std::vector<std::unique_ptr<CCfgPropertyPage>> pages;
    std::string title;
    // Reached with an empty type for units 0 and 999, so the title carries the node's name and
    // type instead of a unit's.
    if (!IsKnownUnitType(type)) {
        std::string nodeName, nodeType;
        if (CQelNe* ne = Ne()) {
            ne->GetNodeName(nodeName);
            ne->GetNodeType(nodeType);
        }
        title = Fill(tesk::IDS_NS_ID_TITLE, {nodeName, nodeType});
        pages.push_back(std::make_unique<CConfigIdPage1>(fe, r, a));
        pages.push_back(std::make_unique<CConfigIdPage2>(fe, r, a));
        pages.push_back(std::make_unique<CConfigIdPage3>(fe, r, a));
        pages.push_back(std::make_unique<COrvuIdPage4>(fe, std::string(), r, a, true));
        pages.push_back(std::make_unique<CConfigIdPage5>(fe, r, a));
    } else {
        // These types are titled by type and name alone; the others, such as "TRESK" or "AUX",
        // show their slot as well.
        title = OneOf(type, {"ORVU 19", "ZentriVantor", "Cordane", "PolviVantor", "DAV"})
                    ? Fill(tesk::IDS_NS_ID_TITLE, {type, name})
                    : Fill(tesk::IDS_NS_ID_TITLE_SLOT, {type, slot, name});
        pages.push_back(std::make_unique<COrvuIdPage1>(fe, type, r, a));
        pages.push_back(std::make_unique<COrvuIdPage2>(fe, type, r, a, 155));
        pages.push_back(std::make_unique<COrvuIdPage3>(fe, type, r, a));
        pages.push_back(std::make_unique<COrvuIdPage4>(fe, type, r, a, false));
        pages.push_back(std::make_unique<COrvuIdPage5>(fe, type, r, a));
        // The hook works on the same vector, so its pages follow the five common ones and are
        // owned and released with them.
        if (auto& more = tesk::nodeSettingsSeams().radioIdentificationPages) more(pages, fe, type, r, a);
    }
    CCfgPropertySheet sheet(cfgPageEnvironment().MainWindow());
    RunIdSheet(sheet, title, pages);
}

// ---- selection dialog

CSelectObjDlg::CSelectObjDlg(QWidget* parent, int selectionMode)
    : fw::Dialog(kDialogId, parent),
      m_nSelectionMode(selectionMode),
      m_pNe(Ne()),
      m_pTree(new fw::TreeView(this)) {
    setWindowTitle(QStringLiteral("Select Object"));
    // Set in the constructor, not in onInitDialog, because RefreshNames reads through this actor
    // without the dialog ever being shown.
    m_actor.m_pModel = cfgPageEnvironment().Model();
    m_actor.m_pLink = cfgPageEnvironment().Link();
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(
        QStringLiteral(
            "Select the unit (or plug-in unit) from the list below, whose configuration window will open."),
        this);
    prompt->setWordWrap(true);
    addControl(kPrompt, prompt);
    addControl(kTree, m_pTree);
    layout->addWidget(prompt);
    layout->addWidget(m_pTree);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton(fw::IdOk, "Modify...", true));
    buttons->addWidget(addButton(fw::IdCancel, "Close"));
    buttons->addWidget(addButton(kHelpButton, "Help"));
    layout->addLayout(buttons);
    // Returns false only for a move onto the root while the root is barred. Clearing the
    // selection, where after is null, is let through.
    m_pTree->onSelChanging([this](QTreeWidgetItem*, QTreeWidgetItem* after) {
        return !(m_bRootNotSelectable && after && after == m_pRoot);
    });
    // Keeps the OK button in step with the selection, so it is enabled only while a row is chosen.
    m_pTree->onSelChanged([this](QTreeWidgetItem*, QTreeWidgetItem* after) {
        if (QWidget* ok = control<QWidget>(fw::IdOk)) ok->setEnabled(after != nullptr);
    });
    // A double click chooses the object only: it neither expands nor collapses the row.
    m_pTree->setExpandsOnDoubleClick(false);
    m_pTree->connect(m_pTree, &QTreeWidget::itemDoubleClicked, this, [this] { OnDoubleClick(); });
    if (QPushButton* help = control<QPushButton>(kHelpButton))
        help->connect(help, &QPushButton::clicked, this, [this] { onHelp(); });
}

bool CSelectObjDlg::PassesTypeFilter(const std::string& type) const {
    // No list at all lets every type through, whereas a list that is present but empty lets none
    // through.
    if (!m_pTypes) return true;
    const QString t = fw::toQ(type);
    for (const auto& f : *m_pTypes)
        if (t.compare(fw::toQ(f), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Queues the name item of this unit and then of its children, depth first. Nothing is sent yet:
// ReadNames runs the queue. It needs a connection, since GetUnitNameItemId gives -1 without one.
void CSelectObjDlg::QueueNameItems(int unit) {
    CQelNe* ne = m_pNe;
    CQelFe* fe = ne ? ne->FindFe(static_cast<unsigned>(unit)) : nullptr;
    if (!fe) return;
    std::string type;
    if (unit != 0) fe->GetFeType(type);
    const int id = GetUnitNameItemId(unit, type);
    if (id < 0) return;
    m_actor.AddCfgObject(unit, static_cast<unsigned>(id), -1, -1);
    unsigned count = 0;
    ne->GetChildFeCount(static_cast<unsigned>(unit), count);
    for (unsigned i = 0; i < count; ++i) {
        unsigned child = 0;
        if (ne->GetChildFeNumber(static_cast<unsigned>(unit), i, child) >= 0)
            QueueNameItems(static_cast<int>(child));
    }
}

void CSelectObjDlg::QueueAllNameItems() {
    // Unit 0 is the node, the root of the unit tree, so the walk starts there.
    if (Connected()) QueueNameItems(0);
}

long CSelectObjDlg::ReadNames() {
    // Without a connection there is nothing to read, and 0 counts as success, so a list from a
    // node file gets no warning about old names.
    if (!Connected()) return 0;
    // Until the dialog is on screen the progress window belongs to the dialog's parent, since a
    // hidden window cannot serve as its visible owner.
    CPrgs runner(static_cast<int>(tesk::IDS_NS_REFRESHING_NAMES), false, isVisible() ? this : parentWidget());
    runner.SetActor(&m_actor);
    // A silent node costs one wait, not one per unit.
    runner.StopOnSilence();
    return runner.Refresh();
}

void CSelectObjDlg::TellNamesNotRead(long result) {
    if (result >= 0) return;
    QWidget* parent = isVisible() ? this : parentWidget();
    // A cancelled read is the user's own doing and gets a short notice, while a failure shows the
    // result dialog. Both then mark the prompt.
    if (result == RESULT_CANCELLED)
        TellReadCancelled("The unit names were not refreshed", parent);
    else
        CPrgsResultDlg(&m_actor, parent).Show(kIconExclamationId, result);
    // The list stays usable, but its names must not pass for the node's current ones.
    setItemText(kPrompt, itemText(kPrompt) + "\n\n" + kNamesNotRead);
}

void CSelectObjDlg::RefreshNames() {
    if (!Connected()) return;
    // Taken again because the dialog object may be used without onInitDialog, which otherwise sets
    // it.
    m_pNe = Ne();
    QueueAllNameItems();
    ReadNames();
}

// Adds the children of unit below parent and calls itself for theirs. m_pNe must be set, which
// onInitDialog checks.
void CSelectObjDlg::FillTree(QTreeWidgetItem* parent, unsigned unit) {
    unsigned count = 0;
    m_pNe->GetChildFeCount(unit, count);
    for (unsigned i = 0; i < count; ++i) {
        unsigned child = 0;
        if (m_pNe->GetChildFeNumber(unit, i, child) < 0) continue;
        std::string type, slot, name = GetUnitNameText(static_cast<int>(child));
        m_pNe->GetFeType(child, type);
        m_pNe->GetFeSlotname(child, slot);
        if (name.empty()) m_pNe->GetFeName(child, name);
        QTreeWidgetItem* inserted = nullptr;
        const bool served = !m_unitFilter || m_unitFilter(child);
        // Only units of a wanted type that the unit filter turns down are noted for the prompt.
        // Those hidden by their type are left out without mention.
        if (PassesTypeFilter(type) && !served) m_leftOut.push_back(FormatUnitLabel(name, type, slot));
        if (PassesTypeFilter(type) && served) {
            inserted = new QTreeWidgetItem(parent);
            m_pTree->setItemText(inserted, FormatUnitLabel(name, type, slot));
            // The unit number goes with the row, because OpenSelected and onOK work from it and
            // not from the label.
            m_pTree->setItemData(inserted, child);
        }
        unsigned grandChildren = 0;
        m_pNe->GetChildFeCount(child, grandChildren);
        // A unit the filter hides still shows its children, under the nearest listed ancestor.
        if (grandChildren > 0) FillTree(inserted ? inserted : parent, child);
    }
}

bool CSelectObjDlg::onInitDialog() {
    fw::Dialog::onInitDialog();
    m_pNe = Ne();
    QueueAllNameItems();
    // The list grows during FillTree, so a second start of the dialog would otherwise name the
    // same units twice.
    m_leftOut.clear();
    m_pRoot = new QTreeWidgetItem(m_pTree);
    m_pTree->setItemText(m_pRoot, "Network element");
    // Key 0 stands for the node, so opening this row leads to the node's own pages.
    m_pTree->setItemData(m_pRoot, 0);
    // The names are read before FillTree, which copies them into the labels. The result is kept
    // for later because the prompt is still to be rewritten.
    const long namesRead = ReadNames();
    if (m_pNe) FillTree(m_pRoot, 0);
    // Hops are offered only when the dialog opens sheets, not when it picks a unit for its caller.
    if (m_pNe && m_nSelectionMode == 0) {
        int port = 0;
        m_pNe->GetNodeCommunicationPort(port);
        auto* fem = m_pNe->IsFEMSupported() ? dynamic_cast<CQelFem*>(&m_pNe->GetFEM()) : nullptr;
        // Settings of a hop need port value 1, while identifications list the hops on any port.
        if (fem && (port == 1 || m_nSheetMode == 1)) {
            std::vector<CQelFarNode*> nodes;
            fem->GetFarNodes(nodes);
            for (CQelFarNode* n : nodes) {
                const std::string label = FormatHopLabel(n);
                if (label.empty()) continue;
                auto* item = new QTreeWidgetItem(m_pTree);
                m_pTree->setItemText(item, label);
                // The offset keeps hops apart from units: hop 2 is stored as kHopBase + 2, and
                // OpenHopSheet subtracts it again.
                m_pTree->setItemData(item, static_cast<std::uintptr_t>(kHopBase + n->GetHopId()));
            }
        }
    }
    m_pTree->expandItem(m_pRoot, true);
    if (QTreeWidgetItem* first = m_pTree->childItem(m_pRoot)) {
        m_pTree->expandItem(first, true);
        if (QTreeWidgetItem* next = m_pTree->nextSibling(first)) m_pTree->expandItem(next, true);
    }
    if (m_nSelectionMode == 1) {
        if (auto* ok = control<QPushButton>(fw::IdOk))
            ok->setText(fw::toQ(tesk::NsString(tesk::IDS_NS_SELECT_OK)));
        setItemText(kPrompt, tesk::NsString(tesk::IDS_NS_SELECT_TARGET));
    }
    // A prompt given by the caller replaces the text for the selection mode, so it has to be set
    // after it.
    if (!m_strPrompt.empty()) setItemText(kPrompt, m_strPrompt);
    if (!m_leftOut.empty()) {
        // Say which units are not offered and why, so none seems lost.
        std::string names;
        // Joins with a comma after the first name only, so two units read "A, B are not listed".
        for (const std::string& n : m_leftOut) names += (names.empty() ? "" : ", ") + n;
        const bool one = m_leftOut.size() == 1;
        setItemText(kPrompt, itemText(kPrompt) + "\n\n" + names +
                                 (one ? " is not listed: it does not support "
                                      : " are not listed: they do not support ") +
                                 m_strFilterReason + ".");
    }
    // Comes after the prompt texts above, because its note is appended to the prompt and a later
    // setItemText would wipe it out.
    TellNamesNotRead(namesRead);
    // The row shown selected at the start is the one Modify acts on.
    if (!m_bRootNotSelectable) m_pTree->setCurrentItem(m_pRoot);
    // Set directly, so the button is right even if no selection change has been reported, as when
    // the root is barred and nothing is selected.
    if (QWidget* ok = control<QWidget>(fw::IdOk)) ok->setEnabled(m_pTree->selectedItem() != nullptr);
    FitTreeWidth();
    return true;
}

void CSelectObjDlg::FitTreeWidth() {
    // Unit labels carry the unit's name: the tree is made wide enough to show them whole.
    const QFontMetrics fm(m_pTree->font());
    int widest = 0;
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it) {
        // A top-level row counts as depth 1, so the space for its expand mark is included. With an
        // indentation of 20, a row two levels below the root with 150 pixels of text needs 3 * 20
        // + 150 = 210.
        int depth = 1;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        widest = std::max(widest, depth * m_pTree->indentation() + fm.horizontalAdvance((*it)->text(0)));
    }
    const int chrome =
        2 * m_pTree->frameWidth() + m_pTree->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12;
    // Capped at 640 so that one long name cannot stretch the dialog: with 30 of chrome, a widest
    // row of 210 gives 240, while one of 700 gives 640.
    m_pTree->setMinimumWidth(std::min(widest + chrome, 640));
}

void CSelectObjDlg::OpenSelected() {
    QTreeWidgetItem* item = m_pTree->selectedItem();
    if (!item) return;
    const int data = static_cast<int>(m_pTree->itemData(item));
    // Units go through OpenUnitSheet with its checks and messages; hops are opened directly, under
    // a pause of their own.
    if (data < kHopBase) {
        OpenUnitSheet(data, m_nSheetMode);
    } else {
        PollerPause pause;
        OpenHopSheet(data, m_nSheetMode);
    }
}

void CSelectObjDlg::onOK() {
    // Cleared first, so the caller finds -1 unless this press really chose a row.
    m_nSelectedUnit = -1;
    if (m_pTree->topLevelItemCount() == 0) {
        endDialog(fw::IdCancel);
        return;
    }
    if (m_nSelectionMode == 0) {
        // The dialog is not ended here, so the user can open one sheet after another and leaves
        // with Close.
        OpenSelected();
        return;
    }
    QTreeWidgetItem* item = m_pTree->selectedItem();
    if (!item) return;
    m_nSelectedUnit = static_cast<int>(m_pTree->itemData(item));
    endDialog(fw::IdOk);
}

void CSelectObjDlg::OnDoubleClick() {
    // When picking for a caller, a double click counts as selecting the row and pressing OK;
    // otherwise it opens the sheet and the dialog stays.
    if (m_nSelectionMode == 1) {
        QTreeWidgetItem* item = m_pTree->selectedItem();
        if (!item) return;
        m_nSelectedUnit = static_cast<int>(m_pTree->itemData(item));
        endDialog(fw::IdOk);
    } else {
        OpenSelected();
    }
}

void CSelectObjDlg::onCancel() {
    // Drops any earlier choice, so a cancelled dialog cannot hand its caller an old unit.
    m_nSelectedUnit = -1;
    fw::Dialog::onCancel();
}

// ---- hooks into the shell

void tesk::installNodeSettings() {
    installUnitSettingsSheets();
    CEqvView::OpenUnitSheet() = [](int unit, int mode) { ::OpenUnitSheet(unit, mode); };
    CEqvView::CanOpenUnitSheet() = [](int unit, int mode) { return ::CanOpenUnitSheet(unit, mode); };
    CEqvView::RefreshUnitNames() = [] {
        // Never shown: the object serves only for its queue and reader. Constructing it sets up
        // the model and link that RefreshNames needs.
        CSelectObjDlg names(nullptr, 1);
        names.RefreshNames();
    };
    shellSeams().frameExtensions.push_back([](CapwFrameWnd& frame) {
        // Captures nothing and is copied into each command handler, so the handlers stay valid
        // after this extension has returned.
        const auto open = [](int mode) {
            CSelectObjDlg dlg(nullptr, 0);
            dlg.SetSheetMode(mode);
            dlg.doModal();
        };
        frame.onCommand(32114, [open] { open(1); });
        // Settings stays disabled until the settings sheets are there.
        if (nodeSettingsSeams().unitSettingsSheet) frame.onCommand(32119, [open] { open(0); });
    });
}
