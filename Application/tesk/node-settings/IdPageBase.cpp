#include "node-settings/IdPageBase.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <algorithm>

#include "node-settings/NodeSettingsEnv.h"
#include "ui/CfgCtrl.h"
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

void CIdBindingPage::AddCodeAndVersion(QFormLayout* form, int codeId, int versionId, QLabel* codeLabel,
                                       QLabel* versionLabel) {
    if (!codeLabel) codeLabel = new QLabel(QStringLiteral("Product code:"), this);
    if (!versionLabel) versionLabel = new QLabel(QStringLiteral("version:"), this);
    auto* row = new QHBoxLayout;
    QLineEdit* code = AddEdit(nullptr, codeId, "", true);
    QLineEdit* version = AddEdit(nullptr, versionId, "", true);
    codeLabel->setBuddy(code);
    versionLabel->setBuddy(version);
    row->addWidget(code, 3);
    row->addSpacing(8);
    row->addWidget(versionLabel);
    row->addWidget(version, 2);
    form->addRow(codeLabel, row);
}

QPlainTextEdit* CIdBindingPage::AddNotes(QFormLayout* form, int id, const char* label) {
    auto* edit = new QPlainTextEdit(this);
    addControl(id, edit);
    form->addRow(QString::fromLatin1(label), edit);
    return edit;
}

// ---- installation

namespace {
std::string Trimmed(const std::string& text) {
    return fw::fromQ(fw::toQ(text).trimmed());
}
// The node keeps "YYYY-MM-DD" and "HH:MM:SS"; any other text is not read as a moment.
QDate NodeDate(const std::string& text) {
    return QDate::fromString(fw::toQ(text), QStringLiteral("yyyy-MM-dd"));
}
QTime NodeTime(const std::string& text) {
    return QTime::fromString(fw::toQ(text), QStringLiteral("HH:mm:ss"));
}
// The date picker's range. The node's "no date" default, 1990-01-01, must fit in it. The time
// picker takes any time of day: a date range on a time-only picker would pin it to one instant.
const QDate kPickerMin(1990, 1, 1);
const QDate kPickerMax(2038, 1, 17);
}  // namespace

CInstallationPage::CInstallationPage(int dialogId, const Ids& ids, CPrgs* sheetRunner,
                                     CPrgsCfgActor* sheetActor)
    : CIdBindingPage(dialogId, sheetRunner, sheetActor), m_ids(ids), m_pForm(new QFormLayout(this)) {
    m_pDate = new QDateTimeEdit(this);
    m_pDate->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));  // the program's date form
    m_pDate->setCalendarPopup(true);
    m_pDate->setDateRange(kPickerMin, kPickerMax);
    m_pDate->setDate(kPickerMin);
    m_pTime = new QDateTimeEdit(this);
    m_pTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_pTime->setTimeRange(QTime(0, 0, 0), QTime(23, 59, 59));
    m_pTime->setTime(QTime(0, 0, 0));
    addControl(ids.datePicker, m_pDate);
    addControl(ids.timePicker, m_pTime);
    m_pForm->addRow(QStringLiteral("&Date:"), m_pDate);
    m_pForm->addRow(QStringLiteral("&Time:"), m_pTime);
    m_pUnread = new QLabel(this);
    m_pUnread->setWordWrap(true);
    m_pUnread->hide();
    m_pForm->addRow(m_pUnread);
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
    const std::string dateText = Trimmed(itemText(m_ids.dateText));
    const std::string timeText = Trimmed(itemText(m_ids.timeText));
    QDate date = dateText.empty() ? kPickerMin : NodeDate(dateText);
    QTime time = timeText.empty() ? QTime(0, 0, 0) : NodeTime(timeText);
    if (date.isValid() && date.year() <= 1970) {
        // The node has no real installation date: offer 1990, stored and sent at OK like an edit.
        setItemText(m_ids.dateText, "1990-01-01");
        setItemText(m_ids.timeText, "00:00:00");
        date = kPickerMin;
        time = QTime(0, 0, 0);
    }
    // A text the node gave in no form we read is said so and kept as it is: the pickers stay where
    // they are, and only a pick replaces it.
    std::string unread;
    if (!date.isValid())
        unread += "The node's installation date \"" + dateText + "\" is not a date of the form YYYY-MM-DD. ";
    if (!time.isValid())
        unread += "The node's installation time \"" + timeText + "\" is not a time of the form HH:MM:SS. ";
    if (!unread.empty()) unread += "It is kept unless you pick a new one.";
    m_pUnread->setText(fw::toQ(unread));
    m_pUnread->setVisible(!unread.empty());
    {
        const QSignalBlocker d(m_pDate), t(m_pTime);
        // What the node did not give the pickers show as not read, one step below their range,
        // never as a date or time of the node's; a pick replaces it.
        const bool dateNotRead = dateText.empty() && CfgItemNotRead(BoundItem(m_ids.dateText));
        const bool timeNotRead = timeText.empty() && CfgItemNotRead(BoundItem(m_ids.timeText));
        m_pDate->setMinimumDate(dateNotRead ? kPickerMin.addDays(-1) : kPickerMin);
        m_pDate->setSpecialValueText(dateNotRead ? QString::fromLatin1(kCfgCtrlNotReadText) : QString());
        m_pTime->setSpecialValueText(timeNotRead ? QString::fromLatin1(kCfgCtrlNotReadText) : QString());
        if (dateNotRead)
            m_pDate->setDate(m_pDate->minimumDate());
        else if (date.isValid())
            m_pDate->setDate(date);
        if (timeNotRead)
            m_pTime->setTime(QTime(0, 0, 0));
        else if (time.isValid())
            m_pTime->setTime(time);
    }
    m_strShownDate = itemText(m_ids.dateText);
    m_strShownTime = itemText(m_ids.timeText);
    return true;
}

bool CInstallationPage::CheckDateTime() {
    std::string date = itemText(m_ids.dateText), time = itemText(m_ids.timeText);
    return ValidateDateTime(date, time);
}

bool CInstallationPage::onApply() {
    // Texts as the node gave them are not judged: only what the user picked is sent.
    const bool picked = itemText(m_ids.dateText) != m_strShownDate || itemText(m_ids.timeText) != m_strShownTime;
    if (ChecksTexts() && picked && !CheckDateTime()) {
        Reactivate();
        return false;
    }
    return CIdBindingPage::onApply();
}
