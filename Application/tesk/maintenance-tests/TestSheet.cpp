#include "maintenance-tests/TestSheet.h"

#include "CfgItems/CfgIntInt.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>

#include "CfgItems/CfgList.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelNe.h"
#include "maintenance-tests/core/TstModel.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/BaseFrame.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/Interaction.h"

const char* const kNoLinkMessage =
    "Vantor Manager could not communicate with the network element. Check the cable and any connection device.";

CTestingPropertySheet::CTestingPropertySheet(QWidget* view) : QTabWidget(view) {
    // Unit names are the tabs' whole point: never cut; scroll through them when they don't fit.
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(true);
}

bool CTestingPropertySheet::OnHelpInfo() {
    auto* view = dynamic_cast<CBaseView*>(parentWidget());
    return view ? view->OnCommandHelp() : true;
}

void CTestingPropertySheet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F1) {
        OnHelpInfo();
        return;
    }
    QTabWidget::keyPressEvent(e);
}

void CTstItemCombo::Fill(CQel* root) {
    if (!Bound()) return;
    mtst::ModelLock hold(root);
    combo->clear();
    for (int i = 0; i < item->GetListItemCount(); ++i)
        if (const CCfgListItem* e = item->GetListItemAt(i))
            combo->addItem(QString::fromStdString(e->GetName()), e->GetFenkAttribute());
}

void CTstItemCombo::Redisplay(CQel* root, bool keepUnsent) {
    if (!Bound() || (keepUnsent && IsDirty(root))) return;
    int attr = -1;
    std::string nodesOwn;
    {
        mtst::ModelLock hold(root);
        // An item whose read failed holds no value of the node's: no choice is shown for it.
        if (mtst::HoldsNodeValue(item)) {
            attr = item->GetFenkAttr();
            nodesOwn = NodesOwnChoiceText(item);
        }
    }
    // The node's own value no choice has is shown as the node's; nothing to send for it.
    ShowNodesOwnChoice(combo, nodesOwn);
    // A value the choices do not have leaves no selection (and so nothing to send).
    if (nodesOwn.empty() && !SelectComboData(combo, attr)) combo->setCurrentIndex(-1);
    MarkShown(combo);
}

int CTstItemCombo::SelectedAttr() const {
    return combo && combo->currentIndex() >= 0 ? combo->currentData().toInt() : -1;
}

bool CTstItemCombo::IsDirty(CQel* root) const {
    if (!Bound()) return false;
    mtst::ModelLock hold(root);
    // A choice whose send got no answer stays to send.
    if (item->IsModified()) return true;
    if (combo->currentIndex() < 0 || !UserChanged(combo) || NodesOwnChoiceChosen(combo)) return false;
    // What the node holds is not known: the user's choice may change it.
    return !mtst::HoldsNodeValue(item) || SelectedAttr() != item->GetFenkAttr();
}

void CTstItemCombo::Save(CQel* root) {
    if (!Bound() || combo->currentIndex() < 0 || NodesOwnChoiceChosen(combo)) return;
    mtst::ModelLock hold(root);
    // No scan goes over a value still to send: a choice that differs from it is the user's, also one
    // back to what the page showed before (a release after a set whose answer never came).
    if (!UserChanged(combo) && !(item->IsModified() && SelectedAttr() != item->GetFenkAttr())) return;
    const bool read = mtst::HoldsNodeValue(item);
    item->SetFenkAttr(SelectedAttr());
    mtst::KeepChoiceOverUnread(item, read);
}

namespace {
constexpr const char* kShownProperty = "tstShown";

class WholeChoices : public QComboBox {
public:
    WholeChoices() { setSizeAdjustPolicy(QComboBox::AdjustToContents); }
    // The box's own least size is kept from when it was empty; its choices come later.
    QSize minimumSizeHint() const override { return sizeHint(); }
};
}  // namespace

QComboBox* NewChoiceBox() {
    return new WholeChoices;
}

void MarkShown(QComboBox* combo) {
    if (combo) combo->setProperty(kShownProperty, combo->currentIndex() >= 0 ? combo->currentData() : QVariant(-1));
}

bool UserChanged(const QComboBox* combo) {
    if (!combo) return false;
    const QVariant shown = combo->property(kShownProperty);
    const QVariant now = combo->currentIndex() >= 0 ? combo->currentData() : QVariant(-1);
    // Never shown: every selection is the user's.
    return !shown.isValid() || shown != now;
}

bool SelectComboData(QComboBox* combo, int value) {
    const int i = combo ? combo->findData(value) : -1;
    if (i < 0) return false;
    combo->setCurrentIndex(i);
    return true;
}

void ShowNodesOwnChoice(QComboBox* combo, const std::string& printed) {
    if (!combo) return;
    const int at = combo->findData(kNodesOwnChoice);
    if (printed.empty()) {
        if (at >= 0) combo->removeItem(at);
        return;
    }
    // Not a choice this unit's list knows: still the node's own, said so, and never taken for a choice.
    const QString text = QString::fromStdString(printed + " (the node's setting; this unit does not offer it)");
    if (at >= 0)
        combo->setItemText(at, text);
    else
        combo->insertItem(0, text, kNodesOwnChoice);
    combo->setCurrentIndex(combo->findData(kNodesOwnChoice));
}

bool NodesOwnChoiceChosen(const QComboBox* combo) {
    return combo && combo->currentIndex() >= 0 && combo->currentData().toInt() == kNodesOwnChoice;
}

std::string NodesOwnChoiceText(CCfgObject* item) {
    std::string printed;
    auto* selector = dynamic_cast<CCfgIntInt*>(item);
    auto* list = dynamic_cast<CCfgList*>(item);
    if ((selector && selector->GetNodesOwnAttr()) || (list && list->GetNodesOwnAttr())) item->PrintValue(printed);
    return printed;
}

bool FailedInRun(const CTstCore& engine, const CCfgObject* item) {
    for (const auto& f : engine.GetFailureList())
        if (auto* c = dynamic_cast<const CPrgsActFailureCfgObject*>(f.get()); c && c->GetCfgObject() == item)
            return true;
    return false;
}

bool UnconfirmedInRun(const CTstCore& engine, const CCfgObject* item) {
    for (const auto& f : engine.GetFailureList())
        if (auto* c = dynamic_cast<CPrgsActFailureCfgObject*>(f.get());
            c && c->GetCfgObject() == item && c->IsWrite() && QelIsUnconfirmedWrite(c->GetErrorCode()))
            return true;
    return false;
}

bool OnNearNode(const CCfgObject* item) {
    return item && !item->IsFarEndCommand();
}

void ShowTestFailures(CQelProgressActor* actor, bool error, long code, QWidget* parent) {
    if (actor->GetCountOfFailedItems() == 0) {
        fw::interaction().message(kNoLinkMessage, fw::kOk | (error ? fw::kIconError : fw::kIconExclamation));
        return;
    }
    CPrgsResultDlg(actor, parent).Show(error ? kIconErrorId : kIconExclamationId, code);
}

void ShowPageMessage(const std::string& text) {
    fw::interaction().message(text, fw::kOk | fw::kIconError);
}

bool AskYes(bool ask, const char* question) {
    return !ask || fw::interaction().message(question, fw::kYesNo | fw::kIconQuestion) == fw::IdYes;
}

void WhenNoRun(QObject* context, std::function<void()> show) {
    if (!CPrgs::AnyActorRunning()) {
        show();
        return;
    }
    QTimer::singleShot(50, context, [context, show = std::move(show)]() mutable { WhenNoRun(context, std::move(show)); });
}

namespace {

// The node attribute a control holds; -1 for another kind of item.
int controlAttr(const CCfgObject* item) {
    if (auto* l = dynamic_cast<const CCfgList*>(item)) return l->GetFenkAttr();
    if (auto* s = dynamic_cast<const CCfgIntInt*>(item)) return s->GetFenkAttr();
    return -1;
}

// The control has a normal state and the item a command that sends it.
bool canSendNormal(const CCfgObject* item, int preset) {
    if (preset < 0) return false;
    if (auto* l = dynamic_cast<const CCfgList*>(item)) {
        if (l->GetWriteTemplate().empty()) return false;
        for (int i = 0; i < l->GetListItemCount(); ++i)
            if (const CCfgListItem* e = l->GetListItemAt(i); e && e->GetFenkAttribute() == preset)
                return true;
    } else if (auto* s = dynamic_cast<const CCfgIntInt*>(item)) {
        for (int i = 0; i < s->GetLeavesCount(); ++i)
            if (const CCfgLeafItem* leaf = s->GetLeafAt(i);
                leaf && leaf->GetFenkAttribute() == preset && !leaf->GetFenkSetCommand().empty())
                return true;
    }
    return false;
}

void setControlAttr(CCfgObject* item, int attr) {
    if (auto* l = dynamic_cast<CCfgList*>(item)) l->SetFenkAttr(attr);
    if (auto* s = dynamic_cast<CCfgIntInt*>(item)) s->SetFenkAttr(attr);
}

}  // namespace

long CForcedHere::SendTracked(CTeskApp* app, CTstForcedControlCore& core, const std::vector<int>& lists,
                              CTstCore& engine) {
    struct Sent {
        const CCfgObject* item;
        int attr;
        int preset;
    };
    std::vector<Sent> sent;
    {
        mtst::ModelLock hold(app ? app->GetModel() : nullptr);
        for (int id : lists)
            if (CTstForcedControlList* list = core.FindList(id))
                for (const CTstForcedControl& c : list->Controls())
                    if (c.m_pItem->IsModified())
                        sent.push_back({c.m_pItem, controlAttr(c.m_pItem), c.m_nPreset});
    }
    PauseLists(core, lists, true);
    const long r = RunTestEngine(app, engine, true, false);
    // Nothing to send posts no end: the lists must not stay paused.
    PauseLists(core, lists, false);
    mtst::ModelLock hold(app ? app->GetModel() : nullptr);
    for (const Sent& s : sent) {
        // A set whose answer never came may be on the node: counted as forced until one is confirmed.
        const bool unconfirmed = UnconfirmedInRun(engine, s.item);
        if (unconfirmed)
            m_unconfirmed.insert(s.item);
        else if (!s.item->IsModified() && !FailedInRun(engine, s.item))
            m_unconfirmed.erase(s.item);
        // Refused or not sent (cancelled before it): the node keeps what it had.
        if (!unconfirmed && (s.item->IsModified() || FailedInRun(engine, s.item))) continue;
        if (s.preset >= 0 && s.attr == s.preset) {
            if (!unconfirmed) m_forced.erase(s.item);
        } else {
            m_forced.insert(s.item);
        }
    }
    return r;
}

bool CForcedHere::OfferNormalState(CTeskApp* app, CTstForcedControlCore& core, const std::vector<int>& lists,
                                   CTstCore& engine,
                                   const std::function<std::string(int, const CTstForcedControl&)>& name) {
    struct Left {
        CCfgObject* item;
        int preset;
        bool releasable;
        std::string name;
    };
    std::vector<Left> left;
    {
        // What the node reported at the last read or send; an unsent choice is not on the node.
        mtst::ModelLock hold(app ? app->GetModel() : nullptr);
        for (int id : lists) {
            CTstForcedControlList* list = core.FindList(id);
            if (!list) continue;
            for (const CTstForcedControl& c : list->Controls()) {
                // A release the node never confirmed may have left it forced, and so may a set whose
                // answer never came, whatever the node refused after it.
                const bool unconfirmed = c.m_pItem->IsModified() || m_unconfirmed.count(c.m_pItem);
                if (!m_forced.count(c.m_pItem) ||
                    (c.m_nPreset >= 0 && controlAttr(c.m_pItem) == c.m_nPreset && !unconfirmed))
                    continue;
                std::string shown = name(id, c);
                if (unconfirmed) shown += " (its last setting was not confirmed by the node)";
                left.push_back({c.m_pItem, c.m_nPreset, canSendNormal(c.m_pItem, c.m_nPreset), shown});
            }
        }
    }
    if (left.empty()) return true;
    std::string text =
        "The node keeps these controls forced after this window closes, until its control "
        "timeout runs out:\n";
    bool anyReleasable = false;
    for (const Left& l : left) {
        text += "\n" + l.name + (l.releasable ? "" : " (the node has no normal state to send for it)");
        anyReleasable = anyReleasable || l.releasable;
    }
    if (!anyReleasable) {
        text += "\n\nClose the window and leave them forced?";
        return fw::interaction().message(text, fw::kOkCancel | fw::kIconExclamation) == fw::IdOk;
    }
    text +=
        "\n\nReturn them to the normal state now?\n\nYes sends the normal state, No leaves them forced, "
        "Cancel keeps the window open.";
    const int answer = fw::interaction().message(text, fw::kYesNoCancel | fw::kIconQuestion);
    if (answer == fw::IdNo) return true;
    if (answer != fw::IdYes) return false;
    {
        mtst::ModelLock hold(app ? app->GetModel() : nullptr);
        for (const Left& l : left)
            if (l.releasable) {
                setControlAttr(l.item, l.preset);
                // The node's state is not known: the normal state goes even where the model shows it.
                l.item->SetAsModified();
            }
    }
    const std::shared_ptr<base::MessageTarget> window = engine.GetNotificationWindow();
    engine.SetNotificationWindow(nullptr);
    const long r = SendTracked(app, core, lists, engine);
    engine.SetNotificationWindow(window);
    {
        // A run stopped before a control: the item goes back to what the node has. One whose answer
        // never came may be either: it stays to send.
        mtst::ModelLock hold(app ? app->GetModel() : nullptr);
        for (const Left& l : left)
            if (l.item->IsModified() && !UnconfirmedInRun(engine, l.item)) l.item->Restore();
    }
    if (r >= 0) return true;
    // The node's reasons; the controls it refused stay forced and the window open.
    ShowTestFailures(&engine, false, r, app ? app->GetMainFrame() : nullptr);
    return false;
}

void CForcedHere::NearNodeBackToNormal() {
    std::erase_if(m_forced, OnNearNode);
    std::erase_if(m_unconfirmed, OnNearNode);
}

void PauseLists(CTstForcedControlCore& core, const std::vector<int>& ids, bool on) {
    for (int id : ids)
        if (CTstForcedControlList* l = id >= 0 ? core.FindList(id) : nullptr) l->SetPause(on);
}

void MarkListsRead(CTstForcedControlCore& core, const std::vector<int>& ids) {
    for (int id : ids)
        if (CTstForcedControlList* l = id >= 0 ? core.FindList(id) : nullptr) l->MarkRead();
}

bool NodeLeftUnanswered(long result) {
    return result < 0 && result != RESULT_CANCELLED && (QelIsLinkStop(result) || QelIsUnconfirmedWrite(result));
}

void MarkListsAfterRefresh(CTstForcedControlCore& core, const std::vector<int>& ids, long result) {
    if (result >= 0) {
        MarkListsRead(core, ids);
        return;
    }
    // Whatever its end, the Refresh stands for a scan: the next one waits its interval.
    const bool unanswered = NodeLeftUnanswered(result);
    for (int id : ids)
        if (CTstForcedControlList* l = id >= 0 ? core.FindList(id) : nullptr)
            unanswered ? l->MarkUnanswered() : l->MarkRefreshed();
}

long RunTestEngine(CTeskApp* app, CTstCore& engine, bool send, bool noCancel) {
    CapwFrameWnd* main = app ? app->GetMainFrame() : nullptr;
    CPrgs prgs(static_cast<int>(send ? kCaptionSending : kCaptionRefreshing), noCancel, main);
    // A read stops at the node's first silence: every later item would only wait out the link too.
    if (!send) prgs.StopOnSilence();
    prgs.SetActor(&engine);
    if (send) return prgs.Send();
    engine.DeleteFailedList();
    const long r = prgs.Refresh();
    // A Cancel that ended the read before its first item, or between two, left no failure to list.
    if (r == RESULT_CANCELLED && engine.GetCountOfFailedItems() == 0)
        TellReadCancelled("The window was not wholly refreshed", main);
    return r;
}

CQelFe* TestUnitAt(CQelNe* ne, const char* key) {
    return ne ? ne->GetFe(key) : nullptr;
}

CCfgObject* TestFindObject(CQel* root, unsigned unit, unsigned guid, int sb) {
    mtst::ItemPlace place;
    return mtst::FindItem(root, unit, guid, sb, -1, place) < 0 ? nullptr : place.item;
}
