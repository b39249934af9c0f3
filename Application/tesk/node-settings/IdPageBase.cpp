#include "node-settings/IdPageBase.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdlib>

#include "node-settings/NodeSettingsEnv.h"
#include "ui/Text.h"

CCfgObject* CIdBindingPage::BoundItem(int control) const {
    for (const auto& b : m_bindings)
        if (b.control == control) return b.binder->GetCfgObject();
    return nullptr;
}

bool CIdBindingPage::Bind(int control, unsigned unit, unsigned itemId) {
    auto binder = std::make_unique<CCfgCtrlEdit>();
    binder->AttachObject(tesk::cfgPageEnvironment().Model(), unit, itemId, static_cast<unsigned>(-1),
                         static_cast<unsigned>(-1));
    if (!binder->GetCfgObject()) return false;
    RegisterItem(unit, itemId);
    m_bindings.push_back({control, std::move(binder)});
    return true;
}

bool CIdBindingPage::Bind(int control, CCfgObject* item, unsigned unit) {
    if (!item) return false;
    auto binder = std::make_unique<CCfgCtrlEdit>();
    binder->AttachObject(item);
    RegisterItem(item, unit);
    m_bindings.push_back({control, std::move(binder)});
    return true;
}

void CIdBindingPage::exchange(fw::DataExchange& dx) {
    for (auto& b : m_bindings)
        if (!b.binder->DoDataExchange(&dx, static_cast<unsigned>(b.control), nullptr)) return;
}

void CIdBindingPage::onOK() {
    for (auto& b : m_bindings)
        if (m_stored.empty() || std::find(m_stored.begin(), m_stored.end(), b.control) != m_stored.end())
            b.binder->SaveCtrlData();
    CCfgPropertyPage::onOK();
}

QLineEdit* CIdBindingPage::AddEdit(QFormLayout* form, int id, const char* label, bool readOnly) {
    auto* edit = new QLineEdit(this);
    edit->setReadOnly(readOnly);
    addControl(id, edit);
    if (form) form->addRow(QString::fromLatin1(label), edit);
    return edit;
}

QPlainTextEdit* CIdBindingPage::AddNotes(QFormLayout* form, int id, const char* label) {
    auto* edit = new QPlainTextEdit(this);
    addControl(id, edit);
    form->addRow(QString::fromLatin1(label), edit);
    return edit;
}

// ---- installation

namespace {
// The numbers of a node text at the given places; a part the text does not reach counts as 0.
int NumberAt(const std::string& text, std::size_t pos, std::size_t len) {
    if (pos >= text.size()) return 0;
    return std::atoi(text.substr(pos, len).c_str());
}
int LastTwo(const std::string& text) {
    return text.size() < 2 ? std::atoi(text.c_str()) : std::atoi(text.substr(text.size() - 2).c_str());
}
// The pickers' range. The node's "no date" default, 1990-01-01, must fit in it.
const QDateTime kPickerMin(QDate(1990, 1, 1), QTime(0, 0, 0));
const QDateTime kPickerMax(QDate(2038, 1, 17), QTime(0, 0, 0));
}  // namespace

CInstallationPage::CInstallationPage(int dialogId, const Ids& ids, CPrgs* sheetRunner,
                                     CPrgsCfgActor* sheetActor)
    : CIdBindingPage(dialogId, sheetRunner, sheetActor), m_ids(ids), m_pForm(new QFormLayout(this)) {
    m_pDate = new QDateTimeEdit(this);
    m_pDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_pDate->setCalendarPopup(true);
    m_pTime = new QDateTimeEdit(this);
    m_pTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    for (QDateTimeEdit* p : {m_pDate, m_pTime}) {
        p->setDateTimeRange(kPickerMin, kPickerMax);
        p->setDateTime(kPickerMin);
    }
    addControl(ids.datePicker, m_pDate);
    addControl(ids.timePicker, m_pTime);
    m_pForm->addRow(QStringLiteral("&Date:"), m_pDate);
    m_pForm->addRow(QStringLiteral("&Time:"), m_pTime);
    AddEdit(m_pForm, ids.person, "&Installer's name:", false);
    AddEdit(nullptr, ids.dateText, "", false)->hide();
    AddEdit(nullptr, ids.timeText, "", false)->hide();
    m_pDate->connect(m_pDate, &QDateTimeEdit::dateTimeChanged, this, [this] { OnDateChanged(); });
    m_pTime->connect(m_pTime, &QDateTimeEdit::dateTimeChanged, this, [this] { OnTimeChanged(); });
}

void CInstallationPage::OnDateChanged() {
    setItemText(m_ids.dateText, fw::fromQ(m_pDate->date().toString(QStringLiteral("yyyy-MM-dd"))));
}

void CInstallationPage::OnTimeChanged() {
    setItemText(m_ids.timeText, fw::fromQ(m_pTime->time().toString(QStringLiteral("HH:mm:ss"))));
}

bool CInstallationPage::onSetActive() {
    CIdBindingPage::onSetActive();
    const std::string date = itemText(m_ids.dateText);
    const std::string time = itemText(m_ids.timeText);
    int year = 1990, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (!date.empty()) {
        year = NumberAt(date, 0, 4);
        month = NumberAt(date, 5, 2);
        day = LastTwo(date);
    }
    if (!time.empty()) {
        hour = NumberAt(time, 0, 2);
        minute = NumberAt(time, 3, 2);
        second = LastTwo(time);
    }
    if (year <= 1970) {
        // The node has no real installation date: offer 1990, stored and sent at OK like an edit.
        setItemText(m_ids.dateText, "1990-01-01");
        setItemText(m_ids.timeText, "00:00:00");
        year = 1990, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    }
    // A text that is no calendar moment leaves the pickers as they are; the text is checked at OK.
    const QDateTime when(QDate(year, month, day), QTime(hour, minute, second));
    if (when.isValid()) {
        const QSignalBlocker d(m_pDate), t(m_pTime);
        m_pDate->setDateTime(when);
        m_pTime->setDateTime(when);
    }
    return true;
}

bool CInstallationPage::CheckDateTime() {
    std::string date = itemText(m_ids.dateText), time = itemText(m_ids.timeText);
    return ValidateDateTime(date, time);
}

bool CInstallationPage::onApply() {
    if (ChecksTexts() && !CheckDateTime()) {
        Reactivate();
        return false;
    }
    return CIdBindingPage::onApply();
}
