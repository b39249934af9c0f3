/*
 * Lets the user choose which signal goes to the measurement connector, and from which channel, on
 * a page per indoor unit. A page reads one configuration item into two combo boxes and, on Apply,
 * writes the choice back into that item; the view's engine then sends it to the node. Scan lists
 * read the item again and their messages redisplay the page, except where a choice is still
 * unsent. Build must succeed before the view is used, and LeaveModel must run while the model
 * still exists. Model access is wrapped in short locks, since runs and scans use the same items.
 */
#include "maintenance-tests/MeasureWindow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "CfgItems/CfgIntInt.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "maintenance-tests/core/TstModel.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"
#include "ui/UnsentMark.h"
#include "shell/progress/Prgs.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"

namespace {

constexpr unsigned kMeasurementInterfaceHelp = tesk::help::kMeasurementInterface;

// The signal types this window can show and send. OnSignalChanged leaves the channel box alone for
// other types, and Validate refuses them.
bool knownType(int t) {
    return (t >= 1 && t <= 4) || t == 20 || t == 21 || (t >= 33 && t <= 36) || t == 99;
}
// These signals are written with unit and sub-block both -1.
bool noChannel(int t) {
    return t == 3 || t == 4 || t == 99;
}
// Signals whose channel is a unit and a sub-block (else a sub-block of the indoor unit).
bool unitChannel(int t) {
    return t == 1 || t == 20 || t == 21 || t == 33 || t == 34 || t == 35;
}
// The channel entry that stands for what the node holds when this unit does not offer it.
constexpr int kNodesChannel = -1;

}  // namespace

CTestingMeasInterfacePage::CTestingMeasInterfacePage(CQel* root, CQelNe* ne, bool singleIU, bool sideB)
    : m_pRoot(root), m_pNe(ne), m_bSingleIU(singleIU), m_bSideB(sideB) {
    auto* column = new QVBoxLayout(this);
    auto* settings = new QGroupBox("Measurement interface settings");
    auto* inner = new QVBoxLayout(settings);
    auto* label = new QLabel("&Measurement point connector signal:");
    inner->addWidget(label);
    m_pSignal = NewChoiceBox();
    label->setBuddy(m_pSignal);
    inner->addWidget(m_pSignal);
    m_pGroup = new QGroupBox("&2M Channel/Tarvex");
    auto* channel = new QVBoxLayout(m_pGroup);
    m_pChannel = NewChoiceBox();
    channel->addWidget(m_pChannel);
    // Why the list is empty, in full: the box itself says only what is missing.
    m_pNoChannel = new QLabel;
    m_pNoChannel->setWordWrap(true);
    m_pNoChannel->hide();
    channel->addWidget(m_pNoChannel);
    inner->addWidget(m_pGroup);
    column->addWidget(settings);
    column->addStretch(1);
    // The activated signal comes from user choices only, so code that sets the signal box itself
    // has to call OnSignalChanged afterwards.
    QObject::connect(m_pSignal, &QComboBox::activated, this, [this] { OnSignalChanged(); });
}

const char* CTestingMeasInterfacePage::Title() const {
    return m_bSingleIU ? "TRESK IU" : (m_bSideB ? "ORVU 19 B" : "ORVU 19 A");
}

// Runs once, at the first activation, and needs the unit number from SetUnit. The flag is set
// before the search, so a missing item is not searched for again; the other methods then find
// m_pItem null and do nothing.
void CTestingMeasInterfacePage::Bind() {
    if (m_bBound) return;
    m_bBound = true;
    m_pItem = TestFindItem<CCfgIntInt>(m_pRoot, m_nUnit, 1233, m_bSingleIU ? 7 : 8);
    if (!m_pItem) return;
    mtst::ModelLock hold(m_pRoot);
    for (int i = 0; i < m_pItem->GetLeavesCount(); ++i) {
        std::string name;
        int guid = 0, attr = 0;
        m_pItem->GetLeaf(i, name, guid, attr);
        // The leaf's attribute is kept as the entry's data, so the box gives the signal type
        // directly, whatever the order of the list.
        m_pSignal->addItem(QString::fromStdString(name), attr);
    }
    SelectComboData(m_pSignal, m_pItem->GetFenkAttr());
}

void CTestingMeasInterfacePage::Activate() {
    Bind();
    if (!m_bActivated) {
        OnSignalChanged();
        Redisplay();
    }
    // Set last: until the first fill is done, IsModified, Validate and Apply take the page as
    // untouched. A page never opened therefore sends nothing.
    m_bActivated = true;
    if (m_pCore && m_nList >= 0) m_pCore->SetActiveList(m_nList);
}

void CTestingMeasInterfacePage::OnSignalChanged() {
    const int type = m_pSignal->currentIndex() >= 0 ? m_pSignal->currentData().toInt() : -1;
    if (type == kNodesOwnChoice) {
        // The node's own signal has no channel this window knows of.
        m_pChannel->clear();
        m_pNoChannel->hide();
        m_pGroup->setVisible(false);
        return;
    }
    if (!knownType(type)) return;
    FillChannels(type);
    const bool shown = !noChannel(type);
    m_pChannel->setEnabled(shown);
    m_pChannel->setVisible(shown);
    m_pGroup->setEnabled(shown);
    m_pGroup->setVisible(shown);
}

// Rebuilds the channel list for a signal: first the channels this unit offers, then the node's own
// channel if it is not among them. Signals without a channel leave the list empty.
void CTestingMeasInterfacePage::FillChannels(int type) {
    m_pChannel->clear();
    if (noChannel(type)) return;
    auto add = [this](CQelFe* fe, int from, int to, unsigned unit) {
        if (!fe) return;
        for (int sb = from; sb <= to; ++sb) {
            CQelSb* s = fe->FindSb(static_cast<unsigned>(sb));
            if (!s) continue;
            std::string name;
            s->GetVgName(name);
            // Unit and sub-block are packed into one number: unit 3, sub-block 5 gives 3 * 65536 +
            // 5 = 196613. Apply and IsModified split it again with / and %.
            m_pChannel->addItem(QString::fromStdString(name), static_cast<int>(unit) * 65536 + sb);
        }
    };
    CQelFe* iu = TestUnitAt(m_pNe, m_bSideB ? "2" : "1");
    if (type == 1 || type == 35) {
        if (m_bSingleIU) {
            // A single indoor unit carries these channels itself, on sub-blocks 12 to 15;
            // otherwise they are on the separate units looked up below.
            add(iu, 12, 15, m_nUnit);
        } else {
            static const char* kA[] = {"11", "12", "13", "14", "15"};
            static const char* kB[] = {"21", "22", "23", "24", "25"};
            for (const char* key : m_bSideB ? kB : kA) {
                CQelFe* fe = TestUnitAt(m_pNe, key);
                // The unit's kind decides how many sub-blocks are tried: 1 to 4 for kind 5, 1 to
                // 16 for kind 6. Units of another kind add nothing.
                if (fe && fe->IsA() == 5) add(fe, 1, 4, fe->GetFeNumber());
                if (fe && fe->IsA() == 6) add(fe, 1, 16, fe->GetFeNumber());
            }
        }
    } else if (type == 2 || type == 36) {
        if (!(m_bSingleIU && m_bSideB)) add(iu, 16, 63, m_nUnit);
    } else {
        // The remaining signals (20, 21, 33 and 34) take sub-blocks 1 and 2 of the indoor unit,
        // and 3 and 4 of the unit at position 13 or 23 where there is one.
        add(iu, 1, 2, m_nUnit);
        if (CQelFe* plugin = m_bSingleIU ? nullptr : TestUnitAt(m_pNe, m_bSideB ? "23" : "13"))
            add(plugin, 3, 4, plugin->GetFeNumber());
    }
    // Counted before the node's own channel is added, so the reason is still shown when that entry
    // is the only one in the list.
    const bool offersNone = m_pChannel->count() == 0;
    AddNodesChannel(type);
    if (m_pChannel->count() > 0) m_pChannel->setCurrentIndex(0);
    // A unit that offers none says what it would hold and why nothing is there: the signal can't be sent.
    const NoChannel none = offersNone ? NoChannelText(type) : NoChannel{"", ""};
    m_pChannel->setPlaceholderText(QString::fromLatin1(none.missing));
    m_pChannel->setToolTip(QString::fromLatin1(none.reason));
    m_pNoChannel->setText(QString::fromLatin1(none.reason));
    m_pNoChannel->setVisible(*none.reason != '\0');
}

// Adds an entry for the channel the node holds when the unit does not offer it. Without it the box
// would show some offered channel as if it were the node's. It applies only while the signal in
// the list is the one the node holds.
void CTestingMeasInterfacePage::AddNodesChannel(int type) {
    if (!m_bBound || !m_pItem) return;
    long unit = -1, sb = -1;
    {
        mtst::ModelLock hold(m_pRoot);
        if (!mtst::HoldsNodeValue(m_pItem) || m_pItem->GetFenkAttr() != type) return;
        // For signals whose channel is only a sub-block, the item's first value is not used: the
        // page's own unit stands in for it.
        unit = unitChannel(type) ? m_pItem->GetValue1() : static_cast<long>(m_nUnit);
        sb = m_pItem->GetValue2();
    }
    if (OfferedIndex(type, unit, sb) >= 0) return;
    // No channel where the unit offers none: the empty list already says so.
    const bool holdsNone = unit < 0 || sb < 0;
    if (holdsNone && m_pChannel->count() == 0) return;
    // Not one this unit offers: still the node's own, said so, and first so that it is what shows.
    QString text = "No channel (the node's setting)";
    if (!holdsNone) {
        std::string name;
        CQelFe* fe = m_pNe ? m_pNe->FindFe(static_cast<unsigned>(unit)) : nullptr;
        CQelSb* s = fe ? fe->FindSb(static_cast<unsigned>(sb)) : nullptr;
        if (s) s->GetVgName(name);
        // The unit or sub-block may be absent from the model, or have no name; the numbers then
        // serve as the name.
        if (name.empty()) name = "Unit " + std::to_string(unit) + ", sub-block " + std::to_string(sb);
        text = QString::fromStdString(name + " (the node's setting; this unit does not offer it)");
    }
    m_pChannel->insertItem(0, text, kNodesChannel);
}

// Finds the entry for a channel, or -1. Signals with a unit compare the whole packed number, the
// others only the sub-block: for type 2 an entry of 131092 (unit 2, sub-block 20) matches
// sub-block 20 whatever unit is passed.
int CTestingMeasInterfacePage::OfferedIndex(int type, long unit, long sb) const {
    for (int i = 0; i < m_pChannel->count(); ++i) {
        const int data = m_pChannel->itemData(i).toInt();
        // Skipped because -1 % 65536 is -1 in C++: a sub-block of -1 would otherwise match this
        // entry.
        if (data == kNodesChannel) continue;
        if ((unitChannel(type) && data == unit * 65536 + sb) || (!unitChannel(type) && data % 65536 == sb)) return i;
    }
    return -1;
}

bool CTestingMeasInterfacePage::NodesChannelChosen() const {
    return m_pChannel->currentIndex() >= 0 && m_pChannel->currentData().toInt() == kNodesChannel;
}

CTestingMeasInterfacePage::NoChannel CTestingMeasInterfacePage::NoChannelText(int type) const {
    if (type == 1 || type == 35)
        return m_bSingleIU
                   ? NoChannel{"No 2M interfaces",
                               "This indoor unit has no 2M interfaces: nothing to choose for this signal."}
                   : NoChannel{"No 2M interface unit",
                               "No 2M interface unit (4x2M or 16x2M) is installed beside this indoor unit: "
                               "nothing to choose for this signal."};
    if (type == 2 || type == 36)
        return {"No Tarvex 2M channels",
                "This indoor unit has no Tarvex 2M channels: nothing to choose for this signal."};
    // Reached for signals 20, 21, 33 and 34 only, since FillChannels returns before this for
    // signals without a channel.
    return {"No Tarvex", "This indoor unit has no Tarvex: nothing to choose for this signal."};
}

// Tells whether a choice would change what the node holds, comparing only the parts that count for
// the signal. If the node holds type 1, unit 3, sub-block 2, then unit 4 with sub-block 2 differs;
// for types 2 and 36 the unit is ignored.
bool CTestingMeasInterfacePage::Differs(int type, long unit, long sb) const {
    mtst::ModelLock hold(m_pRoot);
    // What the node holds is not known: any choice may change it.
    if (!mtst::HoldsNodeValue(m_pItem)) return true;
    if (type != m_pItem->GetFenkAttr()) return true;
    if (unitChannel(type)) return unit != m_pItem->GetValue1() || sb != m_pItem->GetValue2();
    if (type == 2 || type == 36) return sb != m_pItem->GetValue2();
    // The types are equal here, so a signal without a channel has nothing left that could differ.
    return !noChannel(type);
}

// With keepUnsent a page that has something to send is left as it is, so a scan or a finished run
// does not wipe out the user's choice.
void CTestingMeasInterfacePage::Redisplay(bool keepUnsent) {
    if (keepUnsent && IsModified()) return;
    ShowItem();
    // Marked after ShowItem has filled the boxes, so that later changes are measured against the
    // item's value and not against an earlier choice.
    MarkShown(m_pSignal);
    MarkShown(m_pChannel);
}

// Copies the item's values under the lock and fills the boxes after releasing it. The order
// matters: the signal is selected first, because OnSignalChanged builds the channel list from it,
// and the channel last.
void CTestingMeasInterfacePage::ShowItem() {
    if (!m_bBound || !m_pItem) return;
    int attr = 0;
    long v1 = 0, v2 = 0;
    bool read = true;
    std::string nodesOwn;
    {
        mtst::ModelLock hold(m_pRoot);
        read = mtst::HoldsNodeValue(m_pItem);
        attr = m_pItem->GetFenkAttr();
        nodesOwn = NodesOwnChoiceText(m_pItem);
        v1 = m_pItem->GetValue1();
        v2 = m_pItem->GetValue2();
    }
    if (!read) {
        // The node did not answer its read: no signal is shown as the node's.
        m_pSignal->setCurrentIndex(-1);
        m_pChannel->setCurrentIndex(-1);
        return;
    }
    ShowNodesOwnChoice(m_pSignal, nodesOwn);
    if (!nodesOwn.empty()) {
        OnSignalChanged();
        return;
    }
    if (!SelectComboData(m_pSignal, attr)) return;
    // Filled again for the node's value: its own channel, offered here or not, is in the list.
    OnSignalChanged();
    if (!knownType(attr) || noChannel(attr)) return;
    const int offered = OfferedIndex(attr, v1, v2);
    // An offered channel wins; otherwise the node's own entry is selected. If that is not in the
    // list either, findData gives -1 and the box shows no selection.
    m_pChannel->setCurrentIndex(offered >= 0 ? offered : m_pChannel->findData(kNodesChannel));
}

bool CTestingMeasInterfacePage::Validate() const {
    if (!m_bActivated || !m_pItem) return true;
    // The node's own signal chosen again sends nothing.
    return NodesOwnChoiceChosen(m_pSignal) || knownType(m_pSignal->currentData().toInt());
}

// Writes the choice into the model item only; the view's engine sends it afterwards. Nothing is
// written when the choice equals what the node holds, so an unchanged page causes no send.
void CTestingMeasInterfacePage::Apply() {
    if (!m_bActivated || !m_pItem || m_pSignal->currentIndex() < 0 || NodesOwnChoiceChosen(m_pSignal)) return;
    bool unsent = false;
    {
        mtst::ModelLock hold(m_pRoot);
        unsent = m_pItem->IsModified();
    }
    // A choice still to send is shown as chosen: the boxes back at what they showed before it are a
    // choice too.
    if (!unsent && !UserChanged(m_pSignal) && !UserChanged(m_pChannel)) return;
    const int type = m_pSignal->currentData().toInt();
    // With no channel to choose there is nothing valid to write, and the node's own entry is what
    // the node already holds. Its data, -1, must not reach the split below.
    if (!noChannel(type) && (m_pChannel->count() == 0 || NodesChannelChosen())) return;
    long unit = -1, sb = -1;
    if (!noChannel(type)) {
        // Undoes the packing of FillChannels: 196613 / 65536 is unit 3, and the remainder is
        // sub-block 5.
        const int data = m_pChannel->currentData().toInt();
        unit = data / 65536;
        sb = data % 65536;
    }
    if (!Differs(type, unit, sb)) return;
    mtst::ModelLock hold(m_pRoot);
    // Taken before the setters, because they change the item and the state before the change is
    // what KeepChoiceOverUnread is given.
    const bool read = mtst::HoldsNodeValue(m_pItem);
    m_pItem->SetFenkAttr(type);
    m_pItem->SetValue1(unit);
    m_pItem->SetValue2(sb);
    mtst::KeepChoiceOverUnread(m_pItem, read);
}

void CTestingMeasInterfacePage::ShowUnsentMarks() {
    const bool unsent = IsModified();
    CfgCtrlShowUnsent(m_pSignal, unsent);
    // OnSignalChanged disables the channel box for signals without a channel, so no mark is set on
    // it then.
    CfgCtrlShowUnsent(m_pChannel, unsent && m_pChannel->isEnabled());
}

// True when Apply would have something to write or the item still has an unsent change. The item's
// own flag comes first: a setting left over from a failed send counts even if the boxes have not
// been touched since.
bool CTestingMeasInterfacePage::IsModified() const {
    if (!m_bActivated || !m_pItem) return false;
    {
        // A setting whose send got no answer is still to send.
        mtst::ModelLock hold(m_pRoot);
        if (m_pItem->IsModified()) return true;
    }
    if (m_pSignal->currentIndex() < 0 || NodesOwnChoiceChosen(m_pSignal)) return false;
    if (!UserChanged(m_pSignal) && !UserChanged(m_pChannel)) return false;
    const int type = m_pSignal->currentData().toInt();
    if (noChannel(type)) return Differs(type, -1, -1) || type != m_pItem->GetFenkAttr();
    // The signal was changed, but this unit has no channel for it. Apply writes nothing in that
    // case, so it does not count as modified.
    if (m_pChannel->count() == 0) return false;
    // The node's own channel chosen again: what the node holds, nothing to send.
    if (NodesChannelChosen()) return false;
    const int data = m_pChannel->currentData().toInt();
    return Differs(type, data / 65536, data % 65536);
}

// Building is separate from the constructor because it can fail. The caller gets either a view
// ready for use or null, and owns the view.
CTestingMeasureView* CTestingMeasureView::Create(CTeskApp* app) {
    auto* view = new CTestingMeasureView(app);
    if (view->Build()) return view;
    delete view;
    return nullptr;
}

CTestingMeasureView::CTestingMeasureView(CTeskApp* app) : m_pApp(app) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pSheet = new CTestingPropertySheet(this);
    column->addWidget(m_pSheet, 1);
    m_pPort = new fw::MessagePort(this);
    if (const CRegistryInfo* s = app ? app->GetRegistryInfo() : nullptr) m_nInterval = s->m_nForcedControlsRefresh;
    CQelNe* ne = app ? app->GetNodePtr() : nullptr;
    m_bSingleIU = ne && !ne->IsORVUBasedNode();
    CQel* root = app ? app->GetModel() : nullptr;
    // Both pages are made here, but Build gives a tab only to those whose indoor unit exists.
    m_pages[0] = std::make_unique<CTestingMeasInterfacePage>(root, ne, m_bSingleIU, false);
    m_pages[1] = std::make_unique<CTestingMeasInterfacePage>(root, ne, m_bSingleIU, true);
    m_pPort->on(CTstCore::Message(), [this](std::uintptr_t w, std::intptr_t l) -> std::intptr_t {
        if (w == CTstCore::kDone) {
            // What the node holds now, but a choice the user has not sent, or the node refused, stays.
            for (int i = 0; i < 2; ++i)
                if (Page(i)) Page(i)->Redisplay(true);
            if (CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr) main->InvalidateReportView();
            // The run is over, so the scan lists that were paused for it go on.
            PauseLists(m_core, ListIds(), false);
        } else if (w == CTstCore::kFailed) {
            ShowTestFailures(&m_engine, false, static_cast<long>(l), m_pApp ? m_pApp->GetMainFrame() : nullptr);
        }
        ShowUnsentMarks();
        return 1;
    });
    m_pPort->on(CTstForcedControlCore::Message(), [this](std::uintptr_t, std::intptr_t l) -> std::intptr_t {
        auto active = [this] { return dynamic_cast<CTestingMeasInterfacePage*>(m_pSheet->currentWidget()); };
        // The message carries the id of the scanned list; only the active page is redisplayed, and
        // only if the list is its own.
        if (CTestingMeasInterfacePage* p = active(); p && p->GetList() == l)
            WhenNoRun(this, [this, active, l] {
                // The window closed while a run held the redisplay: its items may be gone with the model.
                if (m_bLeftModel) return;
                // Looked up again, as the user may have changed tabs while the redisplay was
                // waiting.
                if (CTestingMeasInterfacePage* a = active(); a && a->GetList() == l) a->Redisplay(true);
                ShowUnsentMarks();
            });
        if (CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr) main->InvalidateReportView();
        return 1;
    });
    onCommand(32091, [this] { OnRefresh(); });
    onUpdate(32091, [](fw::CommandUi& ui) { ui.enable(true); });
    onCommand(32092, [this] { SendChanges(true); });
    onUpdate(32092, [this](fw::CommandUi& ui) {
        // A run holds the model while it may wait for the user (a password prompt): never wait for it here.
        ui.enable(!CPrgs::AnyActorRunning() && (IsControlTimeoutModified() || IsAnyPageModified()));
    });
    onUpdate(32121, [](fw::CommandUi& ui) { ui.enable(true); });
}

// Connects the engines, finds the indoor units, gives each one a page, a scan list and an engine
// entry, and starts the scans. False means there is nothing to show: the engines could not be
// bound or neither indoor unit was found.
bool CTestingMeasureView::Build() {
    if (!mtst::BindTestEngines(m_pApp, {&m_engine}, m_core, *m_pPort, [this] { return ListIds(); })) return false;
    CQelNe* ne = m_pApp->GetNodePtr();
    const char* keys[2] = {"1", "2"};
    for (int i = 0; i < 2; ++i) {
        // A single indoor unit uses the first page only.
        CQelFe* fe = (i == 1 && m_bSingleIU) ? nullptr : TestUnitAt(ne, keys[i]);
        if (fe) m_units[i] = static_cast<int>(fe->GetFeNumber());
    }
    if (m_units[0] < 0 && m_units[1] < 0) return false;
    // Must be the same sub-block that Bind looks the item up on, or the engine and the scans would
    // work on another item than the page shows.
    const int sb = m_bSingleIU ? 7 : 8;
    for (int i = 0; i < 2; ++i) {
        if (m_units[i] < 0) continue;
        const auto unit = static_cast<unsigned>(m_units[i]);
        m_pages[i]->SetUnit(unit);
        const int id = m_core.CreateList();
        // Without a list the page still opens and can send; it is just not scanned.
        if (id >= 0) {
            m_core.FindList(id)->AddControl(99, unit, 1233, sb);
            m_core.FindList(id)->SetScanInterval(m_nInterval);
            m_lists[i] = id;
            m_pages[i]->SetList(&m_core, id);
        }
        m_engine.AddCfgObject(unit, 1233, sb, -1, 0);
        m_pSheet->addTab(m_pages[i].get(), m_pages[i]->Title());
    }
    // Taken before the user can change anything: LeaveModel returns to this state with RestoreAll.
    m_engine.SaveAll();
    QObject::connect(m_pSheet, &QTabWidget::currentChanged, this, [this] {
        if (auto* p = dynamic_cast<CTestingMeasInterfacePage*>(m_pSheet->currentWidget())) p->Activate();
    });
    for (int id : ListIds()) m_core.StartList(id);
    // The connection above was made after the tabs were added, so the first page gets no
    // currentChanged and is activated here.
    if (auto* p = dynamic_cast<CTestingMeasInterfacePage*>(m_pSheet->currentWidget())) p->Activate();
    CfgCtrlWatchEdits(m_pSheet, [this] { ShowUnsentMarks(); });
    return true;
}

CTestingMeasureView::~CTestingMeasureView() {
    // Cut first, because removing tabs below changes the current page and would activate one
    // during the teardown.
    QObject::disconnect(m_pSheet, nullptr, this, nullptr);
    m_engine.SetNotificationWindow(nullptr);
    m_core.SetNotificationWindow(nullptr);
    m_core.RemoveAllLists();
    // The pages belong to m_pages, not to the sheet. They are taken out here and are deleted with
    // the members, before the base class deletes the sheet.
    for (auto& p : m_pages)
        if (int i = m_pSheet->indexOf(p.get()); i >= 0) m_pSheet->removeTab(i);
}

void CTestingMeasureView::NearNodeBackToNormal() {
    // Once the window has left the model, its items may be gone.
    if (m_bLeftModel) return;
    mtst::ModelLock hold(m_pApp ? m_pApp->GetModel() : nullptr);
    m_forcedHere.NearNodeBackToNormal();
}

void CTestingMeasureView::LeaveModel() {
    // Set before anything else, so that a redisplay still waiting for a run to end does not touch
    // the items. Then the scans stop, and last the unsent choices go back.
    m_bLeftModel = true;
    m_core.RemoveAllLists();
    m_engine.RestoreAll();
}

// A page without a list has a negative id and is left out, so callers can pass the result on
// unchecked.
std::vector<int> CTestingMeasureView::ListIds() const {
    std::vector<int> ids;
    for (int id : m_lists)
        if (id >= 0) ids.push_back(id);
    return ids;
}

bool CTestingMeasureView::OnCommandHelp() {
    fw::showHelp(kMeasurementInterfaceHelp);
    return true;
}

std::int64_t CTestingMeasureView::GetActiveLastScanTime() { return m_core.ActiveLastScanTime(); }

bool CTestingMeasureView::IsActiveScanFailed() { return m_core.ActiveScanFailed(); }

int CTestingMeasureView::GetActiveScanInterval() { return m_core.ActiveScanInterval(); }

int CTestingMeasureView::GetActiveSecondsToNextScan() { return m_core.ActiveSecondsToNextScan(); }

void CTestingMeasureView::SetScanInterval(int seconds) {
    // Kept as well as passed on, so that the view's own interval stays in step with that of its
    // lists.
    m_nInterval = seconds;
    m_core.SetScanInterval(ListIds(), seconds);
}

bool CTestingMeasureView::IsAnyPageModified() {
    for (int i = 0; i < 2; ++i)
        if (Page(i) && Page(i)->IsModified()) return true;
    return false;
}

void CTestingMeasureView::ShowUnsentMarks() {
    // A run may hold the model while it waits for the user, a scan while it reads the node: the mark
    // never waits for either, nor cuts a scan short; the frame's next tick marks.
    if (m_bLeftModel || CPrgs::AnyActorRunning()) return;
    const CQelQueryLock hold(m_pApp ? m_pApp->GetModel() : nullptr, false);
    if (!hold.Held()) return;
    for (int i = 0; i < 2; ++i)
        if (Page(i)) Page(i)->ShowUnsentMarks();
    ShowControlTimeoutUnsent();
}

void CTestingMeasureView::OnRefresh() {
    CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr;
    // The question comes before the lists are paused, so declining leaves the scans running.
    if (main && !main->ConfirmReadFromNode()) return;
    PauseLists(m_core, ListIds(), true);
    const long r = RunTestEngine(m_pApp, m_engine, false, false);
    MarkListsAfterRefresh(m_core, ListIds(), r);
    PauseLists(m_core, ListIds(), false);
    if (CBaseFrame* f = GetParentFrame(); f && f->GetDlgBar()) f->GetDlgBar()->RefreshControlTimeoutAfter(r);
    ShowUnsentMarks();
}

// Checks both pages before anything is sent, so one invalid page stops the whole send and is
// brought to the front. Gives RESULT_PAGE_INVALID for that, 0 when the user declines, and
// otherwise the result of the run.
long CTestingMeasureView::SendChanges(bool question) {
    for (int i = 0; i < 2; ++i) {
        if (!Page(i) || Page(i)->Validate()) continue;
        m_pSheet->setCurrentWidget(Page(i));
        ShowPageMessage("The selected measurement signal cannot be sent.");
        return RESULT_PAGE_INVALID;
    }
    if (IsControlTimeoutModified()) SendControlTimeout();
    CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr;
    if (question && main && !main->ConfirmSendToNode()) return 0;
    // Puts the choices of both pages into the model first, so that a single run sends them
    // together.
    for (int i = 0; i < 2; ++i)
        if (Page(i)) Page(i)->Apply();
    const long r = m_forcedHere.SendTracked(m_pApp, m_core, ListIds(), m_engine);
    ShowUnsentMarks();
    return r;
}

// Gives true if the window may close. Nothing modified, or the user declining to send, leaves keep
// true; a failed send or an invalid page keeps the window open.
bool CTestingMeasureView::SendBeforeClose(bool ask) {
    PauseLists(m_core, ListIds(), true);
    if (IsControlTimeoutModified() && AskYes(ask, "Do you want to send the modified timeout control value ?"))
        SendControlTimeout();
    bool keep = true;
    if (IsAnyPageModified() &&
        AskYes(ask, "Do you want to send the modified measurement control data into the the node.")) {
        const std::shared_ptr<base::MessageTarget> window = m_engine.GetNotificationWindow();
        // While no window is set, the run's messages do not reach the handlers of the constructor.
        // The result is dealt with here instead, and the window is set again straight after the
        // run.
        m_engine.SetNotificationWindow(nullptr);
        const long r = SendChanges(ask);
        m_engine.SetNotificationWindow(window);
        // The run told the pages nothing: what the node took is shown as its own, the rest stays.
        for (int i = 0; i < 2; ++i)
            if (Page(i)) Page(i)->Redisplay(true);
        // For an invalid page SendChanges has already shown its own message.
        if (r < 0 && r != RESULT_PAGE_INVALID)
            ShowTestFailures(&m_engine, !ask, r, m_pApp ? m_pApp->GetMainFrame() : nullptr);
        keep = r >= 0;
    }
    PauseLists(m_core, ListIds(), false);
    // A signal this window put on the connector stays there after it closes, until the control timeout.
    const auto name = [this](int list, const CTstForcedControl& c) {
        std::string shown;
        for (int i = 0; i < 2; ++i)
            if (Page(i) && m_lists[i] == list) shown = std::string(Page(i)->Title()) + ": ";
        return shown + c.m_pItem->GetName();
    };
    // The offer to go back to the normal state is made only when the user can be asked and the
    // send did not fail; its answer then decides whether the window closes.
    return keep && (!ask || m_forcedHere.OfferNormalState(m_pApp, m_core, ListIds(), m_engine, name));
}
