#include "node-settings/CfgPropertyPage.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SharedConflictDlg.h"
#include "ovra/OvraCore.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/CfgCtrl.h"
#include "ui/Interaction.h"

using tesk::cfgPageEnvironment;

namespace {

bool RunFailed(long r, CPrgsCfgActor& actor) {
    return (r < 0 && r != RESULT_CANCELLED) || (r == RESULT_CANCELLED && actor.GetCountOfFailedItems() > 0);
}

void Trim(std::string& s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    s.erase(0, i);
}

// Three numbers and nothing else: a text that only starts like a date is no date.
bool Whole(int scanned, int used, const std::string& text) {
    return scanned == 3 && used == static_cast<int>(text.size());
}

bool Refuse(std::uint32_t id) {
    fw::interaction().message(tesk::NsString(id), fw::kOk | fw::kIconError, tesk::kNsHelpContext);
    return false;
}
}  // namespace

CCfgPropertyPage::CCfgPropertyPage(int dialogId, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : PropertyPage(dialogId),
      // A page's read waits on the node: Cancel ends it, and the page takes it as a failed read.
      m_pageRunner(false, nullptr),
      m_pSheetRunner(sheetRunner),
      m_pSheetActor(sheetActor) {
    m_pageActor.m_pModel = cfgPageEnvironment().Model();
    m_pageActor.m_pLink = cfgPageEnvironment().Link();
    m_pageRunner.SetActor(&m_pageActor);
    // On a silent node the page's read ends at its first unanswered item.
    m_pageRunner.StopOnSilence();
}

CCfgPropertyPage::~CCfgPropertyPage() = default;

void CCfgPropertyPage::SetPageTitle(const std::string& title) {
    m_strTitle = title;
    setTitle(title);
}

void CCfgPropertyPage::SetPicture(int pictureId, int frameId) {
    m_nPictureId = pictureId;
    m_nPictureFrame = frameId;
}

void CCfgPropertyPage::ShowDlgItem(int id, bool show) {
    if (QWidget* w = control<QWidget>(id)) w->setVisible(show);
}

CCfgObject* CCfgPropertyPage::RegisterItem(unsigned unit, unsigned itemId, int sb, int fault) {
    CCfgObject* item = nullptr;
    m_pageActor.AddCfgObject(static_cast<int>(unit), itemId, sb, fault, &item);
    if (!item) {
        if (m_pSheetActor) m_pSheetActor->AddCfgObject(static_cast<int>(unit), itemId, sb, fault);
        return nullptr;
    }
    const bool listed = m_pSheetActor && m_pSheetActor->FindEntry(item);
    if (m_pSheetActor) m_pSheetActor->AddCfgObject(static_cast<int>(unit), itemId, sb, fault);
    ForgetRead(*item, listed);
    return item;
}

void CCfgPropertyPage::RegisterItem(CCfgObject* item, unsigned unit, int sb, int fault) {
    if (!item) return;
    m_pageActor.AddCfgObject(item, static_cast<int>(unit), sb, fault);
    const bool listed = m_pSheetActor && m_pSheetActor->FindEntry(item);
    if (m_pSheetActor) m_pSheetActor->AddCfgObject(item, static_cast<int>(unit), sb, fault);
    ForgetRead(*item, listed);
}

void CCfgPropertyPage::ForgetRead(CCfgObject& item, bool listed) {
    // Read anew when first shown. An edit the node had not got when the sheet listed the item
    // (refused, unanswered, made offline) stays marked, for this sheet's send and its controls' marks,
    // whichever page lists it; what the sheet's own steps changed since is the sheet's to put back.
    CPrgsCfgObject* entry = m_pSheetActor ? m_pSheetActor->FindEntry(&item) : nullptr;
    bool keep = item.IsModified();
    bool read = item.IsReadAlready();
    if (entry) {
        if (listed) {
            keep = entry->m_bUnsentBefore;
            read = entry->m_bReadBefore;
        } else {
            entry->m_bUnsentBefore = keep;
            entry->m_bReadBefore = read;
        }
    }
    if (read)
        m_readBefore.insert(&item);
    else
        m_readBefore.erase(&item);
    item.ForgetRead();
    if (!keep) item.ForgetEdit();
}

void CCfgPropertyPage::MarkNotRead(const std::vector<CCfgObject*>& asked) {
    // What the node never gave is no value of the node's: its controls show it not read, and it is
    // never sent as if the user had set it. A value read before stays, as the node last had it, shown
    // with that read's time: also where the read stopped before it.
    // A wizard commissions from what the node holds now, and its summary has no mark for a value of an
    // earlier read: there only a value the item held as this sheet asked counts.
    const bool anyEarlier = !sheet() || !sheet()->isWizard();
    for (CCfgObject* item : asked)
        if (!item->IsReadAlready() && !item->IsModified())
            item->TakeNoValueFromRead(m_readBefore.count(item) != 0, anyEarlier);
}

void CCfgPropertyPage::ShowFailures(CPrgsCfgActor& actor) {
    CPrgsResultDlg dlg(&actor, this);
    dlg.Show(kIconExclamationId, 0);
}

bool CCfgPropertyPage::onSetActive() {
    const bool first = !m_bActivated;
    const bool connected = cfgPageEnvironment().ConnectionState() == 2;
    // The items this activation reads: a refresh passes over edits the node has not got.
    std::vector<CCfgObject*> unread;
    if (connected)
        for (const auto& e : m_pageActor.Entries())
            if (!e.m_pItem->IsReadAlready() && !e.m_pItem->IsModified()) unread.push_back(e.m_pItem);
    m_bRefresh = connected ? !unread.empty() : first;
    bool failed = false;
    m_bReadCutShort = false;
    if (connected) {
        const long r = m_pageRunner.Refresh();
        m_bReadCutShort = r == RESULT_CANCELLED || (r < 0 && CPrgs::LastRunMetSilence());
        MarkNotRead(unread);
        if (RunFailed(r, m_pageActor)) {
            ShowFailures(m_pageActor);
            failed = true;
        }
    }
    if (first) {
        // The first fill is the undo point.
        updateData(false);
        m_pageActor.SaveAll();
    } else if (m_bRefresh || failed) {
        // What the node answered now is where Cancel goes back to; every other item keeps its undo
        // point, an edit made in a dialog included. The sheet puts the user's choices back after.
        for (CCfgObject* item : unread)
            if (item->IsReadAlready()) item->Save();
        updateData(false);
    }
    m_bFilled = !failed;
    m_bActivated = true;
    m_bReRead = connected && !first && !unread.empty();
    CfgCtrlShowUnsentMarks(this);
    return true;
}

void CCfgPropertyPage::onBeforeSetActive() {
    if (!m_bActivated) return;
    // What differs from the last activation's fill is the user's: it stays until OK or Cancel.
    for (const auto& [id, now] : CaptureControls()) {
        const auto shown = m_shown.find(id);
        if (shown != m_shown.end() && !(shown->second == now)) m_chosen[id] = now;
    }
}

void CCfgPropertyPage::onAfterSetActive() {
    for (const auto& [id, state] : m_chosen)
        if (QWidget* w = control<QWidget>(id)) Apply(w, state);
    // After the page's own fill: what the read got now, with the user's choices back.
    if (m_bReRead) ShowOwnFilledValues(true);
    m_shown = CaptureControls();
    // The user's choices went back without a signal.
    CfgCtrlShowUnsentMarks(this);
}

std::map<int, CCfgPropertyPage::ControlState> CCfgPropertyPage::CaptureControls() const {
    std::map<int, ControlState> out;
    for (int id : controlIds()) {
        ControlState state = Capture(control<QWidget>(id));
        if (state.kind != 0) out.emplace(id, std::move(state));
    }
    return out;
}

namespace {
enum ControlKind : int { kNone, kButton, kCombo, kEditableCombo, kLine, kPlain, kRich, kSpin, kReal, kWhen, kGroup, kSlider };
}  // namespace

CCfgPropertyPage::ControlState CCfgPropertyPage::Capture(const QWidget* w) {
    if (!w) return {};
    if (auto* d = qobject_cast<const QDateTimeEdit*>(w)) return {kWhen, d->dateTime()};
    if (auto* d = qobject_cast<const QDoubleSpinBox*>(w)) return {kReal, d->value()};
    if (auto* n = qobject_cast<const QSpinBox*>(w)) return {kSpin, n->value()};
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->isEditable() ? ControlState{kEditableCombo, c->currentText()} : ControlState{kCombo, QVariantList{c->currentText(), c->currentIndex()}};
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return {kLine, e->text()};
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return {kPlain, p->toPlainText()};
    if (auto* t = qobject_cast<const QTextEdit*>(w)) return {kRich, t->toPlainText()};
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (!b->isCheckable()) return {};
        if (auto* c = qobject_cast<const QCheckBox*>(w)) return {kButton, static_cast<int>(c->checkState())};
        return {kButton, b->isChecked() ? static_cast<int>(Qt::Checked) : static_cast<int>(Qt::Unchecked)};
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->isCheckable() ? ControlState{kGroup, g->isChecked()} : ControlState{};
    if (auto* s = qobject_cast<const QAbstractSlider*>(w)) return {kSlider, s->value()};
    return {};
}

void CCfgPropertyPage::Apply(QWidget* w, const ControlState& state) {
    // A control that is no longer of that kind (replaced) keeps what it shows.
    if (!w || Capture(w).kind != state.kind || Capture(w) == state) return;
    // As the user left it: the page's reactions to a change already ran when the user made it.
    const QSignalBlocker quiet(w);
    switch (state.kind) {
        case kWhen: static_cast<QDateTimeEdit*>(w)->setDateTime(state.value.toDateTime()); break;
        case kReal: static_cast<QDoubleSpinBox*>(w)->setValue(state.value.toDouble()); break;
        case kSpin: static_cast<QSpinBox*>(w)->setValue(state.value.toInt()); break;
        case kEditableCombo: static_cast<QComboBox*>(w)->setEditText(state.value.toString()); break;
        case kCombo: {
            // By its text: the page may have filled the list again; a choice it no longer offers stays away.
            auto* c = static_cast<QComboBox*>(w);
            const QVariantList v = state.value.toList();
            const QString text = v.value(0).toString();
            int at = v.value(1).toInt();
            if (c->itemText(at) != text) at = c->findText(text, Qt::MatchExactly);
            if (at >= 0) c->setCurrentIndex(at);
            break;
        }
        case kLine: static_cast<QLineEdit*>(w)->setText(state.value.toString()); break;
        case kPlain: static_cast<QPlainTextEdit*>(w)->setPlainText(state.value.toString()); break;
        case kRich: static_cast<QTextEdit*>(w)->setPlainText(state.value.toString()); break;
        case kButton: {
            auto* b = static_cast<QAbstractButton*>(w);
            if (auto* c = qobject_cast<QCheckBox*>(w))
                c->setCheckState(static_cast<Qt::CheckState>(state.value.toInt()));
            else
                b->setChecked(state.value.toInt() == Qt::Checked);
            break;
        }
        case kGroup: static_cast<QGroupBox*>(w)->setChecked(state.value.toBool()); break;
        case kSlider: static_cast<QAbstractSlider*>(w)->setValue(state.value.toInt()); break;
        default: break;
    }
}

void CCfgPropertyPage::Reactivate() {
    if (sheet() && sheet()->activePage() != this) sheet()->setActivePage(this);
    querySiblings(kQueryClearDone, 0);
}

bool CCfgPropertyPage::onApply() {
    if (!updateData(true)) {
        Reactivate();
        return false;
    }
    onOK();
    return true;
}

void CCfgPropertyPage::onOK() {
    int unfinished = 0;
    querySiblings(kQueryCountUnfinished, reinterpret_cast<std::intptr_t>(&unfinished));
    if (unfinished != 1) {
        m_bDone = true;
        return;
    }
    auto& env = cfgPageEnvironment();
    if (env.ConnectionState() != 2 || !m_pSheetActor || !m_pSheetRunner) {
        // Offline the values stay in the model, marked modified, for a later send or save.
        env.InvalidateReportView();
        m_bDone = true;
        querySiblings(kQuerySheetSent, 1);
        return;
    }
    if (m_pSheetActor->IsSendNeeded() && env.MainWindow() && !env.ConfirmSendToNode()) {
        m_pSheetActor->RestoreAll();
        env.InvalidateReportView();
        querySiblings(kQuerySheetStopped, 1);
        querySiblings(kQuerySheetSent, 0);
        return;
    }
    const long r = m_pSheetRunner->Send();
    const bool failed = RunFailed(r, *m_pSheetActor);
    if (failed) ShowFailures(*m_pSheetActor);
    env.InvalidateReportView();
    m_bDone = true;
    if (r == RESULT_CANCELLED) querySiblings(kQuerySheetStopped, 0);
    querySiblings(kQuerySheetSent, failed ? 0 : 1);
}

void CCfgPropertyPage::onCancel() {
    m_pageActor.RestoreAll();
    CfgCtrlShowUnsentMarks(this);
    cfgPageEnvironment().InvalidateReportView();
}

std::intptr_t CCfgPropertyPage::onQuerySiblings(std::uintptr_t wParam, std::intptr_t lParam) {
    if (wParam == kQueryCountUnfinished && lParam) {
        if (!m_bDone) ++*reinterpret_cast<int*>(lParam);
    } else if (wParam == kQuerySheetStopped) {
        OnSheetSendStopped(lParam != 0);
    } else if (wParam == kQueryClearDone) {
        m_bDone = false;
    } else if (wParam == kQuerySheetSent || wParam == kQueryItemsSent) {
        if (wParam == kQuerySheetSent) OnSheetSent(lParam != 0);
        if (m_bActivated) ShowOwnFilledValues(false);
        // What the node took is no longer unsent; what it refused or never got still is.
        CfgCtrlShowUnsentMarks(this);
    }
    return 0;
}

bool CCfgPropertyPage::AgreeToSend() {
    auto& env = cfgPageEnvironment();
    if (env.ConnectionState() != 2 || !m_pSheetActor || !m_pSheetRunner) return true;
    if (!m_pSheetActor->IsSendNeeded() || !env.MainWindow() || env.ConfirmSendToNode()) return true;
    m_pSheetActor->RestoreAll();
    env.InvalidateReportView();
    return false;
}

long CCfgPropertyPage::SendChanges(bool asked) {
    auto& env = cfgPageEnvironment();
    if (env.ConnectionState() != 2 || !m_pSheetActor || !m_pSheetRunner) {
        env.InvalidateReportView();
        return 0;
    }
    // A declined send is no send that went well: the caller does nothing that needs the settings.
    if (!asked && !AgreeToSend()) return kSendDeclined;
    // Last added first, and a failed item keeps its new value for the next try.
    m_pSheetRunner->GetDialog().SetOption(2);
    const long r = m_pSheetRunner->Send();
    if (RunFailed(r, *m_pSheetActor)) ShowFailures(*m_pSheetActor);
    ShowSheetMarks();
    env.InvalidateReportView();
    return r;
}

void CCfgPropertyPage::ShowSheetMarks() {
    if (fw::PropertySheet* s = sheet()) {
        CfgCtrlShowUnsentMarks(s);
        querySiblings(kQueryItemsSent, 0);
    } else {
        onQuerySiblings(kQueryItemsSent, 0);
    }
}

bool CCfgPropertyPage::RefreshPageItems() {
    if (cfgPageEnvironment().ConnectionState() != 2) return true;
    std::vector<CCfgObject*> unread;
    for (const auto& e : m_pageActor.Entries())
        if (!e.m_pItem->IsReadAlready() && !e.m_pItem->IsModified()) unread.push_back(e.m_pItem);
    const long r = m_pageRunner.Refresh();
    MarkNotRead(unread);
    if (m_bActivated) ShowOwnFilledValues(true);
    CfgCtrlShowUnsentMarks(this);
    if (RunFailed(r, m_pageActor)) {
        ShowFailures(m_pageActor);
        return false;
    }
    return true;
}

bool CCfgPropertyPage::ValidateDateTime(std::string& date, std::string& time) {
    Trim(date);
    Trim(time);
    if (date.empty() && time.empty()) return true;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int used = -1;
    int scanned = std::sscanf(date.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used);
    if (!Whole(scanned, used, date)) return Refuse(tesk::IDS_NS_DATE_FORMAT);
    used = -1;
    scanned = std::sscanf(time.c_str(), "%2d:%2d:%2d%n", &hour, &minute, &second, &used);
    if (!Whole(scanned, used, time)) return Refuse(tesk::IDS_NS_TIME_FORMAT);
    if (year < 1970 || year > 2038) return Refuse(tesk::IDS_NS_DATE_RANGE);
    if (month < 1 || month > 12 || day < 1 || day > 31) return Refuse(tesk::IDS_NS_DATE_FORMAT);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return Refuse(tesk::IDS_NS_TIME_FORMAT);
    if (year == 2038 && (month > 1 || day > 17)) return Refuse(tesk::IDS_NS_DATE_RANGE);
    if (year == 1970 && month == 1 && day == 1) return true;
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    std::tm back{};
    if (when == static_cast<std::time_t>(-1) || !localtime_r(&when, &back) || back.tm_year != year - 1900 ||
        back.tm_mon != month - 1 || back.tm_mday != day || back.tm_hour != hour || back.tm_min != minute ||
        back.tm_sec != second)
        return Refuse(tesk::IDS_NS_DATE_INVALID);
    return true;
}

// ---- shared-setting groups

void CCfgPropertyPage::AddSharedGroup(std::unique_ptr<CCfgSharedGroup> group) {
    if (group) m_groups.push_back(std::move(group));
}

CCfgSharedGroup* CCfgPropertyPage::AddSharedGroup() {
    m_groups.push_back(std::make_unique<CCfgSharedGroup>());
    return m_groups.back().get();
}

int CCfgPropertyPage::AddToGroup(CCfgSharedGroup* group, CCfgObject* item) {
    if (group) group->push_back(item);
    return 0;
}

int CCfgPropertyPage::AddSharedObject(CCfgSharedGroup* group, unsigned itemId, unsigned unit, unsigned sb) {
    CQel* model = cfgPageEnvironment().Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    if (!group || !ne) return 0;
    if (CCfgObject* item = ne->SeekCfgObject(unit, itemId, sb, static_cast<unsigned>(-1)))
        group->push_back(item);
    return 0;
}

int CCfgPropertyPage::RemoveSharedGroups(unsigned itemId) {
    const auto holds = [itemId](const std::unique_ptr<CCfgSharedGroup>& g) {
        return std::any_of(g->begin(), g->end(),
                           [itemId](CCfgObject* o) { return o && o->GetGUID() == itemId; });
    };
    const auto before = m_groups.size();
    m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(), holds), m_groups.end());
    return static_cast<int>(before - m_groups.size());
}

bool CCfgPropertyPage::IsGroupConsistent(const CCfgSharedGroup& group) {
    const bool all = cfgPageEnvironment().ConnectionState() == 1;
    std::string reference, text;
    for (CCfgObject* item : group) {
        // A value neither the node nor the node file gave is no value to compare.
        if (!item || !(all || item->IsReadAlready()) || item->HoldsNoNodeValue()) continue;
        item->GetValueAsString(text);
        if (reference.empty())
            reference = text;
        else if (text != reference)
            return false;
    }
    return true;
}

bool CCfgPropertyPage::AreSharedSettingsConsistent() {
    return std::all_of(m_groups.begin(), m_groups.end(), [](const auto& g) { return IsGroupConsistent(*g); });
}

void CCfgPropertyPage::CheckSharedSettings() {
    if (AreSharedSettingsConsistent()) return;
    for (int id : {kConflictIcon, kConflictText, kConflictButton}) ShowDlgItem(id, true);
}

void CCfgPropertyPage::OnSettingsConflict() {
    std::vector<const CCfgSharedGroup*> differing;
    for (const auto& g : m_groups)
        if (!IsGroupConsistent(*g)) differing.push_back(g.get());
    CCfgSharedConflictDialog dlg(&differing, this);
    dlg.doModal();
}
