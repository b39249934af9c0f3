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
    return send ? prgs.Send() : prgs.Refresh();
}

CQelFe* TestUnitAt(CQelNe* ne, const char* key) {
    return ne ? ne->GetFe(key) : nullptr;
}

CCfgObject* TestFindObject(CQel* root, unsigned unit, unsigned guid, int sb) {
    mtst::ItemPlace place;
    return mtst::FindItem(root, unit, guid, sb, -1, place) < 0 ? nullptr : place.item;
}
