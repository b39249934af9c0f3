/*
 * Binds dialog controls to configuration items and shows, on each control, how its value stands
 * against the node's: unsent, last read some time ago, or not read. A binder finds its item by
 * unit and identifier, or is handed one; TakeControl then hangs a watcher on the widget, whose
 * change signals lead back to ShowUnsentMark. That method works the state out afresh from the item
 * and the control on each call. The free functions supply message texts, through a replaceable
 * loader with built-in fallbacks, and derive texts from widgets and their labels.
 */
#include "ui/CfgCtrl.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <exception>
#include <mutex>
#include <new>

#include "NodeModel/Qel.h"
#include "base/Clock.h"
#include "base/DateTimeText.h"
#include "ui/Interaction.h"
#include "ui/Text.h"
#include "ui/UnsentMark.h"

namespace {

std::mutex g_loaderMutex;
// The function-local static is built on first use, so a loader can be set even during static
// initialisation. Both callers hold g_loaderMutex while they touch the reference.
CfgCtrlStringLoader& loader() {
    static CfgCtrlStringLoader l;
    return l;
}

// Ids without a built-in text give an empty string, not null, so the result can go straight into a
// std::string.
const char* builtInText(unsigned id) {
    switch (id) {
        case IDS_CFGCTRL_OUT_OF_RANGE:
            return "The entered value is outside the valid range for this field. Enter another value within "
                   "the "
                   "allowable range.";
        case IDS_CFGCTRL_TOO_SHORT:
            return "The entered text is too short.";
        default:
            return "";
    }
}

}  // namespace

void CfgCtrlSetStringLoader(CfgCtrlStringLoader l) {
    std::lock_guard<std::mutex> g(g_loaderMutex);
    loader() = std::move(l);
}

std::string CfgCtrlLoadString(unsigned id) {
    CfgCtrlStringLoader l;
    {
        std::lock_guard<std::mutex> g(g_loaderMutex);
        // The loader is copied under the lock and called after it is released; a loader that comes
        // back into these functions would otherwise deadlock on the non-recursive mutex.
        l = loader();
    }
    if (l) {
        std::string text = l(id);
        // An empty answer counts as "no text for this id" and falls through to the built-in one.
        if (!text.empty()) return text;
    }
    return builtInText(id);
}

void CfgCtrlMessage(unsigned id, QWidget* parent) {
    CfgCtrlMessageText(CfgCtrlLoadString(id), parent);
}

void CfgCtrlMessage(const std::string& text, QWidget* parent) {
    CfgCtrlMessageText(text, parent);
}

void CfgCtrlMessageText(const std::string& text, QWidget* parent) {
    fw::MessageRequest r;
    r.text = text;
    r.flags = fw::kOk;
    r.helpContext = CFGCTRL_HELP_CONTEXT;
    r.parent = parent;
    fw::interaction().messageBox(r);
}

// Types with a text of their own are tried first; any other widget, such as a tree, yields its
// window title. A null control gives an empty string.
std::string CfgCtrlWindowText(const QWidget* control) {
    if (!control) return {};
    if (auto* e = qobject_cast<const QLineEdit*>(control)) return fw::fromQ(e->text());
    if (auto* p = qobject_cast<const QPlainTextEdit*>(control)) return fw::fromQ(p->toPlainText());
    if (auto* c = qobject_cast<const QComboBox*>(control)) return fw::fromQ(c->currentText());
    if (auto* b = qobject_cast<const QAbstractButton*>(control)) return fw::fromQ(b->text());
    return fw::fromQ(control->windowTitle());
}

namespace {

// Lives on a bound control, as its child, and has the binder mark the control anew on each change.
// The binder deletes it when it goes first; a control that goes first takes it along.
class MarkWatch : public QObject {
public:
    MarkWatch(QWidget* control, CCfgCtrl* binder) : QObject(control), m_binder(binder) {
        const auto recheck = [this] { m_binder->ShowUnsentMark(); };
        if (auto* e = qobject_cast<QLineEdit*>(control)) {
            connect(e, &QLineEdit::textChanged, this, recheck);
        } else if (auto* p = qobject_cast<QPlainTextEdit*>(control)) {
            connect(p, &QPlainTextEdit::textChanged, this, recheck);
        } else if (auto* c = qobject_cast<QComboBox*>(control)) {
            // Both signals are needed: typing in an editable box changes the text without the
            // index, and two entries with the same text change the index without the text.
            connect(c, &QComboBox::currentIndexChanged, this, recheck);
            connect(c, &QComboBox::currentTextChanged, this, recheck);
        } else if (auto* b = qobject_cast<QAbstractButton*>(control)) {
            connect(b, &QAbstractButton::toggled, this, recheck);
        } else if (auto* v = qobject_cast<QAbstractItemView*>(control); v && v->model()) {
            // The signals come from the model the view has at this moment, so the model must be
            // set before the control is taken.
            QAbstractItemModel* m = v->model();
            connect(m, &QAbstractItemModel::rowsInserted, this, recheck);
            connect(m, &QAbstractItemModel::rowsRemoved, this, recheck);
            connect(m, &QAbstractItemModel::modelReset, this, recheck);
            connect(m, &QAbstractItemModel::dataChanged, this, recheck);
        }
    }
    CCfgCtrl* Binder() const { return m_binder; }

private:
    CCfgCtrl* m_binder;
};

}  // namespace

CCfgCtrl::~CCfgCtrl() {
    // The watch calls back into this binder: it must not outlive it.
    delete m_watch.data();
}

void CCfgCtrl::TakeControl(QWidget* control) {
    // The same control with a live watch is left alone, which avoids connecting twice. If the
    // watch has gone, a new one is made even when the pointer matches.
    if (m_marked == control && m_watch) return;
    delete m_watch.data();
    m_marked = control;
    m_watch = control ? new MarkWatch(control, this) : nullptr;
}

const char* const kCfgCtrlNotReadText = "Not read";

bool CfgItemNotRead(const CCfgObject* item) {
    return item && item->HoldsNoNodeValue();
}

std::string CfgItemStaleNote(const CCfgObject* item) {
    // The note needs an item, a stale value and a known read time; if one of them is lacking, the
    // result is empty, and callers take that as "nothing to note".
    const std::optional<std::int64_t> at = item && item->HoldsStaleNodeValue() ? item->LastReadMs() : std::nullopt;
    return at ? "Last read " + base::localDateTimeText(base::wallTimeOfMs(*at)) : std::string();
}

std::string CfgItemStaleWhy(const CCfgObject* item) {
    if (!item || !item->HoldsStaleNodeValue()) return {};
    // The general reason stands unless the latest read ended as Refused or NotAsked. The "then"
    // that closes the sentence refers to the time given by CfgItemStaleNote.
    const char* why = "the node gave no answer to the latest read, or none that gave a value";
    if (item->LatestReadEnd() == CfgReadEnd::Refused) why = "the node refused the latest read";
    if (item->LatestReadEnd() == CfgReadEnd::NotAsked) why = "the latest read stopped before it reached this value";
    return std::string(why) + "; the value shown is the one the node gave or confirmed then.";
}

void CfgCtrlShowItemStale(QWidget* control, const CCfgObject* item) {
    CfgCtrlShowStale(control, CfgItemStaleNote(item), CfgItemStaleWhy(item));
}

// A value "5" with a stale note becomes "5 (Last read ...)"; without a note it stays "5".
std::string CfgItemRowText(CCfgObject& item) {
    std::string value;
    item.ShownValue(value);
    const std::string note = CfgItemStaleNote(&item);
    return note.empty() ? value : value + " (" + note + ")";
}

bool CCfgCtrl::ValueNotRead() const {
    return CfgItemNotRead(m_pCfgObject);
}

bool CCfgCtrl::ShowsNotRead() {
    return m_marked && ValueNotRead() && HoldsNotReadValue();
}

bool CCfgCtrl::IsUnsent() {
    // ShowsNotRead is tested before the edit checks, so that a control still showing the not-read
    // look is not reported as an edit.
    if (!m_pCfgObject || !m_marked || ShowsNotRead()) return false;
    // Whatever the user set in place of the not-read look is a value the node has not got.
    return m_pCfgObject->IsModified() || (m_showsNotRead && ValueNotRead()) || HoldsUnsentEdit();
}

void CCfgCtrl::ShowUnsentMark() {
    if (!m_marked) return;
    try {
        const bool unsent = IsUnsent();
        // Unsent takes precedence over stale: an edited value is not the one last read, so the
        // read time would mislead beside it. Both stale texts are then passed empty.
        const bool stale = !unsent && !ShowsNotRead();
        CfgCtrlShowStale(m_marked, stale ? CfgItemStaleNote(m_pCfgObject) : std::string(),
                         stale ? CfgItemStaleWhy(m_pCfgObject) : std::string());
        CfgCtrlShowUnsent(m_marked, unsent);
    } catch (const std::exception&) {
        // Out of memory while the texts were compared: the mark stays as it was.
    }
}

void CfgCtrlShowUnsentMarks(QWidget* root) {
    if (!root) return;
    for (QObject* o : root->findChildren<QObject*>())
        if (auto* watch = dynamic_cast<MarkWatch*>(o)) watch->Binder()->ShowUnsentMark();
}

// For sb and fault, -1 cast to unsigned means "not given". The search narrows from unit to
// sub-block to fault, and a fault given without a sub-block ends in QEL_E_CFG_NO_FAULT. Each error
// return leaves the earlier binding as it was, while a hit replaces it.
long CCfgCtrl::AttachObject(CQel* model, unsigned unit, unsigned guid, unsigned sb, unsigned fault) {
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    CQelFe* fe = ne ? ne->FindFe(unit) : nullptr;
    if (!fe) return QEL_E_CFG_NO_UNIT;
    CQelVg* searched = fe;
    CQelSb* block = nullptr;
    if (sb != static_cast<unsigned>(-1)) {
        block = fe->FindSb(sb);
        if (!block) return QEL_E_CFG_NO_SB;
        searched = block;
    }
    if (fault != static_cast<unsigned>(-1)) {
        // A fault lives in a sub-block only.
        CQelFault* f = block ? block->FindFault(fault) : nullptr;
        if (!f) return QEL_E_CFG_NO_FAULT;
        searched = f;
    }
    for (CCfgObject* item : searched->GetCfgListPtr()) {
        if (item && item->GetGUID() == guid) {
            VerifyClass(item);
            m_pCfgObject = item;
            return 0;
        }
    }
    return QEL_E_CFG_NO_ITEM;
}

// The first binding wins: unlike the lookup by identifier, this does nothing once an item is
// attached.
void CCfgCtrl::AttachObject(CCfgObject* item) {
    if (m_pCfgObject) return;
    VerifyClass(item);
    m_pCfgObject = item;
}

bool CCfgCtrl::DoDataExchange(fw::DataExchange* dx, unsigned, CCfgObject* item) {
    // Binding happens only while values are loaded into the controls, and only if no item is
    // attached yet.
    if (dx && !dx->saving() && !m_pCfgObject && item) {
        VerifyClass(item);
        m_pCfgObject = item;
    }
    return true;
}

bool CCfgCtrl::IsDirty(QWidget* control) {
    if (!control || !m_pCfgObject) return false;
    try {
        const std::string shown = CfgCtrlWindowText(control);
        std::string value;
        m_pCfgObject->GetValueAsString(value);
        // The comparison is textual, so a control that formats a value differently from
        // GetValueAsString counts as dirty.
        return shown != value;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::string CfgCtrlFieldName(const QWidget* control) {
    if (!control) return {};
    QString text;
    const QWidget* top = control->window();
    for (const QFormLayout* form : top->findChildren<QFormLayout*>()) {
        // The result is null for a form that does not hold the control. The first form with a
        // label for it ends the search, and the buddy search runs only if no text was found.
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(const_cast<QWidget*>(control)))) {
            text = label->text();
            break;
        }
    }
    if (text.isEmpty())
        for (const QLabel* label : top->findChildren<QLabel*>())
            if (label->buddy() == control) {
                text = label->text();
                break;
            }
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    // Mnemonic marks and one trailing colon are dropped: "&Address :" becomes "Address :", then
    // "Address " and, by the second trim, "Address".
    if (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return fw::fromQ(text.trimmed());
}

std::string CfgCtrlAddressMessage(const QWidget* control) {
    const std::string field = CfgCtrlFieldName(control);
    // With a field named "Gateway" the text starts "Gateway: enter an address"; without a name it
    // starts "Enter an address".
    return (field.empty() ? std::string("Enter") : field + ": enter") +
           " an address of four numbers from 0 to 255.";
}

void CCfgCtrl::FailExchange(fw::DataExchange& dx, unsigned id, unsigned messageId, QWidget* control) {
    FailExchange(dx, id, CfgCtrlLoadString(messageId), control);
}

void CCfgCtrl::FailExchange(fw::DataExchange& dx, unsigned id, const std::string& message, QWidget* control) {
    // The message is shown here, over the control's top-level window, before the exchange is
    // failed through failQuietly.
    CfgCtrlMessage(message, control ? control->window() : nullptr);
    dx.failQuietly(static_cast<int>(id));
}
