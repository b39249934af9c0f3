/*
 * Ties an unsigned config item to an on-screen IP address, through either a line edit or a combo
 * box. The first exchange takes over the control, later loads refresh from the item, and a save
 * parses the control's text and lets SaveCtrlData put the address into the item. Both binders go
 * through CfgCtrlParseAddress, but the box reads blank parts as zero while the combo wants all
 * four written out. The combo also carries a pending text through each refill: ResetContent comes
 * first, then AddString for the entries, then EndFill.
 */
#include "ui/CfgCtrlIP.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <cctype>

#include "CfgItems/CfgParse.h"
#include "CfgItems/CfgUInt.h"
#include "ui/CfgCtrlKeys.h"
#include "ui/Text.h"

bool CfgCtrlParseAddress(const std::string& text, std::uint32_t& address, bool blankPartsAreZero) {
    std::uint32_t value = 0;
    int parts = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t dot = text.find('.', pos);
        std::string part = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.erase(part.begin());
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.pop_back();
        if (++parts > 4) return false;
        unsigned n = 0;
        if (part.empty()) {
            if (!blankPartsAreZero) return false;
        } else {
            // Three digits at most keep n at 999 or below, so it cannot overflow before the range
            // check. Leading zeros stay decimal: "010" is 10.
            if (part.size() > 3) return false;
            for (char c : part) {
                if (!std::isdigit(static_cast<unsigned char>(c))) return false;
                n = n * 10 + static_cast<unsigned>(c - '0');
            }
            if (n > 255) return false;
        }
        value = (value << 8) | n;
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    if (parts != 4) {
        // A blank address control holds 0.0.0.0.
        bool blank = blankPartsAreZero && parts == 1;
        for (char c : text) blank = blank && (c == ' ' || c == '\t');
        if (!blank) return false;
        value = 0;
    }
    address = value;
    return true;
}

namespace {
// The not-read text as the control's placeholder, or taken away again (a placeholder of its own stays).
template <class Control>
void AddressShowNotReadText(Control* control, bool notRead) {
    const QString text = QString::fromLatin1(kCfgCtrlNotReadText);
    if (notRead || control->placeholderText() == text) control->setPlaceholderText(notRead ? text : QString());
}

bool AddressBlank(const QString& text) {
    for (QChar c : text)
        if (c != QLatin1Char(' ')) return false;
    return true;
}
}  // namespace

// ---- address box

CfgCtrlIP::~CfgCtrlIP() {
    // The filter is a child of the box. If the box went first, the QPointer is already null and
    // this does nothing; otherwise the box lives on without the filter.
    delete m_filter.data();
}

// Null when no item is bound or it is of another type; callers test for that before use.
CCfgUInt* CfgCtrlIP::Item() const {
    return dynamic_cast<CCfgUInt*>(m_pCfgObject);
}

void CfgCtrlIP::Show(CCfgUInt* item) {
    m_value = static_cast<std::uint32_t>(item->GetValue());
    m_edit->setText(fw::toQ(DWORDToIPText(m_value)));
}

// The first exchange fills the box from the item even when saving, later loads show the item
// again, and later saves parse the box and store. A refused text leaves both m_value and the item
// as they were.
bool CfgCtrlIP::DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) {
    CCfgCtrl::DoDataExchange(dx, id, item);
    if (!dx || (dx->saving() && dx->failed())) return false;
    const MarkAfter mark{*this, dx};
    CCfgUInt* it = Item();
    if (!m_edit) {
        // Even a save shows the item first: the box has never held anything to store.
        m_edit = FindControl<QLineEdit>(*dx, id);
        if (!m_edit) {
            dx->failQuietly(static_cast<int>(id));
            return false;
        }
        TakeControl(m_edit);
        // Only key presses are judged here. Pasted text goes round the filter, so a save still has
        // to parse the whole text.
        m_filter = new CfgCtrlKeyFilter(m_edit, [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ' ';
        });
        if (!it) return false;
        Show(it);
        return true;
    }
    if (!it) return false;
    if (!dx->saving()) {
        Show(it);
        return true;
    }
    // Left empty: a blank box would read as 0.0.0.0, which the node never had.
    if (ShowsNotRead()) return true;
    std::uint32_t address = 0;
    // Blank parts count as zero, so "10..0.1" is saved as 10.0.0.1.
    if (!CfgCtrlParseAddress(fw::fromQ(m_edit->text()), address, true)) {
        CfgCtrlMessageText(CfgCtrlAddressMessage(m_edit), m_edit->window());
        dx->failQuietly(static_cast<int>(id));
        return false;
    }
    // Must be set before SaveCtrlData, which stores m_value and does not read the box's text.
    m_value = address;
    SaveCtrlData();
    return true;
}

bool CfgCtrlIP::SaveCtrlData() {
    // A scanner's answer or a send's confirmation lands wholly before or after this store.
    const CfgItemEdit edit(m_pCfgObject);
    CCfgUInt* it = Item();
    // An unchanged address is not marked edited, unless the item's value is unknown: then even an
    // equal number is stored, because the item's number says nothing yet.
    if (!it || ShowsNotRead() || (it->GetValue() == m_value && !it->IsValueUnknown())) return false;
    *it = m_value;
    it->SetEdited();
    return true;
}

bool CfgCtrlIP::IsDirty() {
    return CCfgCtrl::IsDirty(m_edit);
}

bool CfgCtrlIP::ShowNotReadValue(bool notRead) {
    if (!m_edit) return false;
    // Qt shows a placeholder only while the box is empty, so the old text has to go.
    if (notRead) m_edit->clear();
    AddressShowNotReadText(m_edit.data(), notRead);
    return true;
}

bool CfgCtrlIP::HoldsNotReadValue() {
    return m_edit && AddressBlank(m_edit->text());
}

bool CfgCtrlIP::HoldsUnsentEdit() {
    CCfgUInt* it = Item();
    if (!m_edit || !it) return false;
    std::uint32_t address = 0;
    return !CfgCtrlParseAddress(fw::fromQ(m_edit->text()), address, true) || address != it->GetValue();
}

// ---- address combo

CCfgUInt* CCfgCtrlIPCombo::Item() const {
    return dynamic_cast<CCfgUInt*>(m_pCfgObject);
}

std::string CCfgCtrlIPCombo::NodeText() const {
    CCfgUInt* it = Item();
    return it && !ValueNotRead() ? it->GetValueAsIPAddress() : std::string();
}

// The first exchange only takes the combo and notes the item's text, even on a save, since there
// are no entries to select yet. Later loads renew the pending text without touching the selection.
bool CCfgCtrlIPCombo::DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) {
    CCfgCtrl::DoDataExchange(dx, id, item);
    if (!dx || (dx->saving() && dx->failed())) return false;
    const MarkAfter mark{*this, dx};
    CCfgUInt* it = Item();
    if (!m_combo) {
        // The page fills the entries itself.
        m_combo = FindControl<QComboBox>(*dx, id);
        if (!m_combo) {
            dx->failQuietly(static_cast<int>(id));
            return false;
        }
        TakeControl(m_combo);
        if (it) m_text = NodeText();
        return it != nullptr;
    }
    if (!it) return false;
    if (!dx->saving()) {
        m_text = NodeText();
        return true;
    }
    // Left empty: the node never gave a value to store over.
    if (ShowsNotRead()) return true;
    std::uint32_t address = 0;
    // Blank parts are refused here: "10..0.1" fails, though the address box would take it.
    if (!CfgCtrlParseAddress(fw::fromQ(m_combo->currentText()), address, false)) {
        CfgCtrlMessageText(CfgCtrlAddressMessage(m_combo), m_combo->window());
        dx->failQuietly(static_cast<int>(id));
        return false;
    }
    SaveCtrlData();
    return true;
}

// Reads and parses the combo's text afresh, so it does not depend on a value left by
// DoDataExchange.
bool CCfgCtrlIPCombo::SaveCtrlData() {
    // A scanner's answer or a send's confirmation lands wholly before or after this store.
    const CfgItemEdit edit(m_pCfgObject);
    CCfgUInt* it = Item();
    if (!it || !m_combo || ShowsNotRead()) return false;
    const std::string text = fw::fromQ(m_combo->currentText());
    if (text == it->GetValueAsIPAddress() && !it->IsValueUnknown()) return false;
    std::uint32_t address = 0;
    // Only a whole address reaches the item.
    if (!CfgCtrlParseAddress(text, address, false)) return false;
    *it = address;
    it->SetEdited();
    return true;
}

bool CCfgCtrlIPCombo::IsDirty() {
    CCfgUInt* it = Item();
    if (!m_combo || !it) return false;
    return m_text != NodeText();
}

bool CCfgCtrlIPCombo::HoldsUnsentEdit() {
    CCfgUInt* it = Item();
    if (!m_combo || !it) return false;
    // Nothing shown yet: the page has not filled the entries.
    const std::string text = fw::fromQ(m_combo->currentText());
    if (text.empty()) return false;
    std::uint32_t address = 0;
    return !CfgCtrlParseAddress(text, address, false) || address != it->GetValue();
}

bool CCfgCtrlIPCombo::ShowNotReadValue(bool notRead) {
    if (!m_combo) return false;
    if (notRead) m_combo->setCurrentIndex(-1);
    // An editable combo shows its text and placeholder in its line edit; a fixed one has a
    // placeholder of its own.
    if (QLineEdit* edit = m_combo->lineEdit()) {
        if (notRead) edit->clear();
        AddressShowNotReadText(edit, notRead);
    } else {
        AddressShowNotReadText(m_combo.data(), notRead);
    }
    return true;
}

bool CCfgCtrlIPCombo::HoldsNotReadValue() {
    return m_combo && AddressBlank(m_combo->currentText());
}

int CCfgCtrlIPCombo::SetCurSel(int index) {
    if (!m_combo || index < 0 || index >= m_combo->count()) return -1;
    m_combo->setCurrentIndex(index);
    return index;
}

void CCfgCtrlIPCombo::ResetContent() {
    if (!m_combo) return;
    // At the first reset the combo has no choice worth keeping, so the item's text stays pending.
    // Later resets take the shown text, before clear() wipes it, so that the choice survives the
    // refill.
    if (m_firstReset)
        m_firstReset = false;
    else
        m_text = fw::fromQ(m_combo->currentText());
    m_combo->clear();
    // The tooltip EndFill may have set described the old entries.
    if (QLineEdit* edit = m_combo->lineEdit()) edit->setToolTip(QString());
}

int CCfgCtrlIPCombo::AddString(const std::string& text) {
    if (!m_combo) return -1;
    m_combo->addItem(fw::toQ(text));
    const int found = m_text.empty() ? -1 : m_combo->findText(fw::toQ(m_text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // No value to keep (the node never gave one): no entry stands in for it.
    m_combo->setCurrentIndex(found >= 0 ? found : m_text.empty() ? -1 : 0);
    return found;
}

void CCfgCtrlIPCombo::EndFill(const std::string& notListed) {
    if (!m_combo) return;
    const int at = m_text.empty() ? -1 : m_combo->findText(fw::toQ(m_text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Only the node's own address is added. Another pending text that is not listed leaves the
    // selection AddString made.
    if (at < 0 && !m_text.empty() && m_text == NodeText()) {
        m_combo->addItem(fw::toQ(m_text));
        m_combo->setCurrentIndex(m_combo->count() - 1);
    }
    if (notListed.empty()) return;
    // Qt may select the first entry put into an empty combo, so the index is kept and set again
    // below; -1 keeps the combo without a choice.
    const int shown = m_combo->currentIndex();
    m_combo->addItem(fw::toQ(notListed));
    // A disabled line needs the standard item model, which is what a QComboBox has by default.
    if (auto* model = qobject_cast<QStandardItemModel*>(m_combo->model()))
        if (QStandardItem* line = model->item(m_combo->count() - 1)) line->setEnabled(false);
    m_combo->setCurrentIndex(shown);
    if (QLineEdit* edit = m_combo->lineEdit()) edit->setToolTip(fw::toQ(notListed));
}

void CCfgCtrlIPCombo::AdjustHeight(QWidget*, int visible) {
    if (m_combo) m_combo->setMaxVisibleItems(visible > 0 ? visible : 1);
}
