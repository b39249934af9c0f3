#include "ui/CfgCtrlChoice.h"

#include <strings.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include "CfgItems/CfgList.h"
#include "ui/Text.h"

// ---- check box

CCfgList* CCfgCtrlCheck::List() const {
    return dynamic_cast<CCfgList*>(m_pCfgObject);
}

bool CCfgCtrlCheck::GetCfgListItems(CCfgList*& list, int& checkedGuid, int& uncheckedGuid,
                                    bool& checkedSelected, bool& uncheckedSelected) {
    list = List();
    if (!list || list->GetListItemCount() != 2) return false;
    const CCfgListItem* first = list->GetListItemAt(0);
    const CCfgListItem* second = list->GetListItemAt(1);
    if (!first || !second) return false;
    if (strcasecmp(first->GetName().c_str(), "OFF") == 0 && strcasecmp(second->GetName().c_str(), "ON") == 0)
        std::swap(first, second);
    checkedGuid = first->GetItemGUID();
    uncheckedGuid = second->GetItemGUID();
    checkedSelected = list->GetSelectedItemGUID() == checkedGuid;
    uncheckedSelected = list->GetSelectedItemGUID() == uncheckedGuid;
    return true;
}

void CCfgCtrlCheck::SelectDefault() {
    CCfgList* list = nullptr;
    int on = -1, off = -1;
    bool onSel = false, offSel = false;
    // The node's own value (neither entry) stays the node's.
    if (GetCfgListItems(list, on, off, onSel, offSel) && !onSel && !offSel && !list->GetNodesOwnAttr())
        list->SetSelectedItemGUID(off);
}

void CCfgCtrlCheck::ShowSelection() {
    CCfgList* list = nullptr;
    int on = -1, off = -1;
    bool onSel = false, offSel = false;
    if (!m_button || !GetCfgListItems(list, on, off, onSel, offSel)) return;
    auto* box = qobject_cast<QCheckBox*>(m_button.data());
    if (box && !onSel && !offSel && list->GetNodesOwnAttr()) {
        // Neither state of the box is the node's: its third state stands for it (no entry, so a store
        // keeps the node's value), and its tip says what the node holds.
        std::string printed;
        list->PrintValue(printed);
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        box->setToolTip(fw::toQ(NodesOwnChoiceText(printed)));
        m_nodesOwnShown = true;
        return;
    }
    if (m_nodesOwnShown) {
        m_nodesOwnShown = false;
        if (box) {
            box->setToolTip(QString());
            box->setTristate(m_madeTristate);
        }
    }
    if (box)
        box->setCheckState(onSel ? Qt::Checked : Qt::Unchecked);
    else
        m_button->setChecked(onSel);
}

std::string NodesOwnChoiceText(const std::string& printed) {
    return printed + " (the node's setting; not offered here)";
}

namespace {
// A radio button shows a choice the node did not give by no button of its group (the radio buttons
// beside it) being chosen; buttons of a group that are not exclusive may each be chosen.
bool GroupHasChoice(const QRadioButton& radio) {
    if (radio.isChecked()) return true;
    if (!radio.parentWidget()) return false;
    for (const QRadioButton* other : radio.parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (other->isChecked()) return true;
    return false;
}
}  // namespace

int CCfgCtrlCheck::GetCheckGUID() {
    CCfgList* list = nullptr;
    int on = -1, off = -1;
    bool onSel = false, offSel = false;
    if (!m_button || !GetCfgListItems(list, on, off, onSel, offSel)) return -1;
    if (auto* box = qobject_cast<QCheckBox*>(m_button.data())) {
        switch (box->checkState()) {
            case Qt::Checked:
                return on;
            case Qt::Unchecked:
                return off;
            default:
                return -1;
        }
    }
    // A group with no button chosen is no entry: the item keeps its choice.
    if (auto* radio = qobject_cast<QRadioButton*>(m_button.data()); radio && !GroupHasChoice(*radio)) return -1;
    return m_button->isChecked() ? on : off;
}

bool CCfgCtrlCheck::DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) {
    CCfgCtrl::DoDataExchange(dx, id, item);
    if (!dx || (dx->saving() && dx->failed())) return false;
    const MarkAfter mark{*this, dx};
    SelectDefault();
    CCfgList* list = List();
    if (!m_button) {
        m_button = FindControl<QAbstractButton>(*dx, id);
        if (!m_button) {
            dx->failQuietly(static_cast<int>(id));
            return false;
        }
        TakeControl(m_button);
        if (!list) return false;
        ShowSelection();
        m_guid = list->GetSelectedItemGUID();
        return true;
    }
    if (!list) return false;
    if (!dx->saving()) {
        ShowSelection();
        return true;
    }
    // A third state, or a radio group with nothing chosen, stands for no entry: the item keeps its
    // choice, also at a later store.
    const int guid = GetCheckGUID();
    if (guid == -1) {
        m_guid = list->GetSelectedItemGUID();
        return true;
    }
    m_guid = guid;
    SaveCtrlData();
    return true;
}

bool CCfgCtrlCheck::ShowNotReadValue(bool notRead) {
    if (auto* radio = qobject_cast<QRadioButton*>(m_button.data())) {
        if (notRead && radio->isChecked()) {
            const bool exclusive = radio->autoExclusive();
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(exclusive);
        }
        return true;
    }
    auto* box = qobject_cast<QCheckBox*>(m_button.data());
    if (!box) return false;
    if (notRead) {
        m_madeTristate = m_madeTristate || !box->isTristate();
        box->setCheckState(Qt::PartiallyChecked);
    } else if (m_madeTristate) {
        box->setTristate(false);
        m_madeTristate = false;
    }
    return true;
}

bool CCfgCtrlCheck::HoldsNotReadValue() {
    if (auto* radio = qobject_cast<QRadioButton*>(m_button.data())) return !GroupHasChoice(*radio);
    auto* box = qobject_cast<QCheckBox*>(m_button.data());
    return box && box->checkState() == Qt::PartiallyChecked;
}

bool CCfgCtrlCheck::SaveCtrlData() {
    // A scanner's answer or a send's confirmation lands wholly before or after this store.
    const CfgItemEdit edit(m_pCfgObject);
    CCfgList* list = List();
    if (!list || ShowsNotRead() || (list->GetSelectedItemGUID() == m_guid && !list->IsValueUnknown()))
        return false;
    list->SetSelectedItemGUID(m_guid);
    list->SetEdited();
    return true;
}

bool CCfgCtrlCheck::IsDirty() {
    SelectDefault();
    CCfgList* list = nullptr;
    int on = -1, off = -1;
    bool onSel = false, offSel = false;
    if (!m_button || !GetCfgListItems(list, on, off, onSel, offSel)) return false;
    const int guid = GetCheckGUID();
    return guid != -1 && guid != list->GetSelectedItemGUID();
}

// ---- combo box

CCfgList* CCfgCtrlCombo::List() const {
    return dynamic_cast<CCfgList*>(m_pCfgObject);
}

namespace {
// The entry data of the node's own attribute, which no entry of the list has.
constexpr int kNodesOwnEntry = -2;
}  // namespace

bool CCfgCtrlCombo::NodesOwnChosen() const {
    return m_combo && m_combo->currentIndex() >= 0 && m_combo->currentData().toInt() == kNodesOwnEntry;
}

void CCfgCtrlCombo::SelectListEntry() {
    CCfgList* list = List();
    if (!m_combo || !list) return;
    // The node's own attribute is shown as the node's, after the list's entries, never as one of them.
    const int own = m_combo->findData(kNodesOwnEntry);
    if (list->GetNodesOwnAttr() && list->GetSelectedItemGUID() == -1) {
        std::string printed;
        list->PrintValue(printed);
        const QString text = fw::toQ(NodesOwnChoiceText(printed));
        if (own >= 0)
            m_combo->setItemText(own, text);
        else
            m_combo->addItem(text, kNodesOwnEntry);
        m_combo->setCurrentIndex(m_combo->findData(kNodesOwnEntry));
        return;
    }
    if (own >= 0) m_combo->removeItem(own);
    int index = 0;
    for (int i = 0; i < list->GetListItemCount(); ++i) {
        const CCfgListItem* e = list->GetListItemAt(i);
        if (e && e->GetItemGUID() == list->GetSelectedItemGUID()) index = i;
    }
    if (index < m_combo->count()) m_combo->setCurrentIndex(index);
}

bool CCfgCtrlCombo::DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) {
    CCfgCtrl::DoDataExchange(dx, id, item);
    if (!dx || (dx->saving() && dx->failed())) return false;
    const MarkAfter mark{*this, dx};
    CCfgList* list = List();
    if (!m_combo) {
        m_combo = FindControl<QComboBox>(*dx, id);
        if (!m_combo) {
            dx->failQuietly(static_cast<int>(id));
            return false;
        }
        TakeControl(m_combo);
        if (!list) return false;
        for (int i = 0; i < list->GetListItemCount(); ++i) {
            const CCfgListItem* e = list->GetListItemAt(i);
            if (e) m_combo->addItem(fw::toQ(e->GetName()), e->GetItemGUID());
        }
        AdjustHeight(m_combo->parentWidget(), 8);
        SelectListEntry();
        m_guid = list->GetSelectedItemGUID();
        return true;
    }
    if (!list) return false;
    if (!dx->saving()) {
        SelectListEntry();
        m_guid = list->GetSelectedItemGUID();
        return true;
    }
    // No entry selected, or the node's own: the item keeps its value.
    if (m_combo->currentIndex() < 0 || NodesOwnChosen()) return true;
    m_guid = m_combo->currentData().toInt();
    SaveCtrlData();
    return true;
}

bool CCfgCtrlCombo::ShowNotReadValue(bool notRead) {
    if (!m_combo) return false;
    const QString text = QString::fromLatin1(kCfgCtrlNotReadText);
    if (notRead) m_combo->setCurrentIndex(-1);
    if (notRead || m_combo->placeholderText() == text) m_combo->setPlaceholderText(notRead ? text : QString());
    return true;
}

bool CCfgCtrlCombo::SaveCtrlData() {
    // A scanner's answer or a send's confirmation lands wholly before or after this store.
    const CfgItemEdit edit(m_pCfgObject);
    CCfgList* list = List();
    if (!list || ShowsNotRead() || (list->GetSelectedItemGUID() == m_guid && !list->IsValueUnknown()))
        return false;
    // An item the node takes no write for only shows the node's value: a choice a page made in its
    // control (a step it assumed) would pass for that value, and a send would take it as the node's.
    if (list->GetWriteTemplate().empty()) return false;
    list->SetSelectedItemGUID(m_guid);
    list->SetEdited();
    return true;
}

bool CCfgCtrlCombo::IsDirty() {
    CCfgList* list = List();
    if (!m_combo || !list || m_combo->currentIndex() < 0 || NodesOwnChosen()) return false;
    return m_combo->currentData().toInt() != list->GetSelectedItemGUID();
}

int CCfgCtrlCombo::SetCurSel(int index) {
    if (!m_combo || index < 0 || index >= m_combo->count()) return -1;
    m_combo->setCurrentIndex(index);
    CCfgList* list = List();
    if (list && index < list->GetListItemCount()) {
        if (const CCfgListItem* e = list->GetListItemAt(index)) m_guid = e->GetItemGUID();
    }
    return index;
}

bool CCfgCtrlCombo::TranslateFenkAttrToString(int attribute, std::string& text) const {
    CCfgList* list = List();
    return list && list->TranslateFenkAttrToString(attribute, text);
}

void CCfgCtrlCombo::AdjustHeight(QWidget*, int visible) {
    if (m_combo) m_combo->setMaxVisibleItems(visible > 0 ? visible : 1);
}
