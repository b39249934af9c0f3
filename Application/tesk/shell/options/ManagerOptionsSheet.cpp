/*
 * Builds a four-page options sheet and carries its values between the application's settings
 * object and the controls. The sheet's constructor copies the settings into plain fields on the
 * pages; each page's exchange and click handlers tie those fields to its controls, and
 * StoreSettings copies the fields back. Apply on a page and OK on the whole sheet both end in
 * StoreSettings, after which the main frame is told to take up what changed. Flags travel as 0 or
 * 1 in the pages and as bool in the settings. Without a settings object, loading and storing do
 * nothing.
 */
#include "shell/options/ManagerOptionsSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "shell/app/RegistryInfo.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/SpinArrows.h"
#include "ui/DataExchange.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace tesk {
// Entry 0 stands for speed 0. The other texts are read back as numbers when picked and matched by
// their leading digits when the page is shown, so each must start with its plain decimal value.
const char* const kOptionSpeeds[10] = {"Auto", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
}  // namespace tesk

namespace {

// Hands the new form layout back through the reference, so a caller can use one variable for
// several groups: rows added after a call go into the group made last.
QGroupBox* group(QWidget* page, QVBoxLayout* column, const char* title, QFormLayout*& form) {
    auto* g = new QGroupBox(QString::fromLatin1(title), page);
    form = new QFormLayout(g);
    column->addWidget(g);
    return g;
}

// Marks the page modified on a click but does not store the state; the caller's exchange has to
// list the same id for the value to reach a field. Qt sends clicked for user action and not for
// setChecked, so filling the box from a field does not count as a change.
QCheckBox* check(fw::PropertyPage& page, int id, const char* text, QWidget* parent) {
    auto* c = new QCheckBox(QString::fromLatin1(text), parent);
    page.addControl(id, c);
    QObject::connect(c, &QCheckBox::clicked, &page, [&page] { page.setModified(); });
    return c;
}

// An edit and its arrows in one row, with a unit text after them.
QWidget* numberRow(QLineEdit* edit, CSpinArrows* arrows, const char* unit, QWidget* parent) {
    // Adding the edit and the arrows to this row's layout makes the row widget their parent,
    // whichever widget they were created on. A null unit leaves the text out, as the log line
    // count does.
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    edit->setMaximumWidth(70);
    row->addWidget(edit);
    row->addWidget(arrows);
    if (unit) row->addWidget(new QLabel(QString::fromLatin1(unit), w));
    row->addStretch(1);
    return w;
}

}  // namespace

// Stores the fields of all four pages, not only those of the page being applied.
bool CManagerOptionsPageBase::onApply() {
    m_sheet.StoreSettings();
    return true;
}

// Ties an edit and its arrows to one number that both change. The handlers keep a reference to
// value, so it must be a field that lives as long as the page, never a local. The limits lo and hi
// bind the arrows only; typed text goes into value as read, and the page's exchange names the
// range again, so a changed limit has to be changed in both places.
QLineEdit* CManagerOptionsPageBase::AddNumber(int editId, int arrowsId, int& value, int lo, int hi, bool digitsOnly,
                                              bool typingModifies) {
    auto* edit = new QLineEdit(this);
    // The pattern also accepts empty text, so the user can clear the edit before typing a new
    // number.
    if (digitsOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    addControl(editId, edit);
    auto* arrows = new CSpinArrows(this);
    addControl(arrowsId, arrows);
    // Qt sends textEdited for typing but not for setText, so the arrows' own update below does not
    // come back through this handler.
    QObject::connect(edit, &QLineEdit::textEdited, this, [this, &value, edit, typingModifies] {
        value = tesk::LeadingNumber(fw::fromQ(edit->text()));
        if (typingModifies) setModified();
    });
    arrows->onStep = [this, &value, edit, lo, hi](int delta) {
        // A step that StepWithin turns down leaves the text alone and does not mark the page
        // modified.
        if (!tesk::StepWithin(value, delta, lo, hi)) return;
        edit->setText(QString::number(value));
        setModified();
    };
    return edit;
}

CManagerOptionsPage2::CManagerOptionsPage2(CManagerOptionsSheet& sheet)
    : CManagerOptionsPageBase(133, "Auto Refresh", sheet) {
    auto* column = new QVBoxLayout(this);
    QFormLayout* form = nullptr;
    group(this, column, "Refresh periods", form);
    struct Row {
        int edit, arrows;
        const char* label;
        int* value;
        bool digits;
    };
    // The fields are given by address so that one loop can wire all the rows. The table itself is
    // gone when the constructor ends, but the handlers refer to the page's fields behind the
    // pointers, which remain.
    const Row rows[] = {{1036, 1038, "&Equipment view:", &m_nEqView, true},
                        {1040, 1043, "&Alarms:", &m_nAlarms, false},
                        {1047, 1050, "&Measurements:", &m_nMeasurements, true},
                        {1053, 1055, "&Loops:", &m_nLoops, true},
                        {1058, 1061, "&Forced  controls:", &m_nForced, true}};
    for (const Row& r : rows) {
        // With the last argument false, typing updates the period without marking the page
        // modified; stepping with the arrows does mark it.
        QLineEdit* e = AddNumber(r.edit, r.arrows, *r.value, 10, 3600, r.digits, false);
        auto* label = new QLabel(QString::fromLatin1(r.label), this);
        label->setBuddy(e);
        // The arrows are looked up by the id that AddNumber registered, so this has to come after
        // that call.
        form->addRow(label, numberRow(e, control<CSpinArrows>(r.arrows), "seconds", this));
    }
    QFormLayout* monitoring = nullptr;
    QGroupBox* g = group(this, column, "Monitoring", monitoring);
    QLineEdit* frame = AddNumber(1046, 1049, m_nTimeFrame, 1, 168, false, false);
    auto* label = new QLabel(QStringLiteral("&Time frame for monitoring:"), this);
    label->setBuddy(frame);
    monitoring->addRow(label, numberRow(frame, control<CSpinArrows>(1049), "hours", this));
    monitoring->addRow(check(*this, 1052, "M&onitoring starts automatically", g));
    column->addStretch(1);
}

// The ids and ranges repeat those given to AddNumber in the constructor and must stay in step with
// them.
void CManagerOptionsPage2::exchange(fw::DataExchange& dx) {
    dx.number(1047, m_nMeasurements, 10, 3600);
    dx.number(1053, m_nLoops, 10, 3600);
    dx.number(1036, m_nEqView, 10, 3600);
    dx.number(1058, m_nForced, 10, 3600);
    dx.number(1040, m_nAlarms, 10, 3600);
    dx.number(1046, m_nTimeFrame, 1, 168);
    dx.check(1052, m_nMonitoringOn);
}

bool CManagerOptionsPage2::onApply() {
    // Storing comes first, so the new periods are already in the settings when the frame is told
    // to apply its equipment view options.
    CManagerOptionsPageBase::onApply();
    if (CTeskApp* app = AfxGetTeskApp(); app && app->GetMainFrame()) app->GetMainFrame()->ApplyEquipmentViewOptions();
    return true;
}

CManagerOptionsPage4::CManagerOptionsPage4(CManagerOptionsSheet& sheet) : CManagerOptionsPageBase(134, "View", sheet) {
    auto* column = new QVBoxLayout(this);
    QFormLayout* form = nullptr;
    QGroupBox* g = group(this, column, "Equipment view", form);
    form->addRow(check(*this, 1028, "S&how hop and status information", g));
    g = group(this, column, "Alarms view", form);
    form->addRow(check(*this, 1034, "Hide &severity", g));
    form->addRow(check(*this, 1031, "Hide &class", g));
    form->addRow(check(*this, 1033, "Hide &time", g));
    g = group(this, column, "Script tool view", form);
    form->addRow(check(*this, 1068, "Hide t&oolbar", g));
    form->addRow(check(*this, 1064, "Hide co&mmand bar", g));
    form->addRow(check(*this, 1065, "Hide status &bar", g));
    // Unlike the refresh periods, typing here marks the page modified as well as stepping.
    QLineEdit* lines = AddNumber(1066, 1071, m_nLogLines, 100, 10000, true, true);
    auto* label = new QLabel(QStringLiteral("&Number of lines in log pane:"), g);
    label->setBuddy(lines);
    form->addRow(label, numberRow(lines, control<CSpinArrows>(1071), nullptr, g));
    column->addStretch(1);
}

void CManagerOptionsPage4::exchange(fw::DataExchange& dx) {
    dx.check(1028, m_nHopStatus);
    dx.check(1034, m_nHideSeverity);
    dx.check(1031, m_nHideClass);
    dx.check(1033, m_nHideTime);
    dx.check(1068, m_nHideToolbar);
    dx.check(1064, m_nHideCommandBar);
    dx.check(1065, m_nHideStatusBar);
    dx.number(1066, m_nLogLines, 100, 10000);
}

CManagerOptionsPage5::CManagerOptionsPage5(CManagerOptionsSheet& sheet)
    : CManagerOptionsPageBase(132, "Miscellaneous", sheet) {
    auto* column = new QVBoxLayout(this);
    QFormLayout* form = nullptr;
    QGroupBox* g = group(this, column, "Far-end management", form);
    form->addRow(check(*this, 1074, "E&nable far-end management", g));
    g = group(this, column, "Verification", form);
    form->addRow(check(*this, 1013, "Verification on &send", g));
    form->addRow(check(*this, 1015, "Verification on &read", g));
    form->addRow(check(*this, 1017, "Verification on &exit", g));
    form->addRow(check(*this, 1019, "Verification on &close connection or file", g));
    g = group(this, column, "Logging to file", form);
    form->addRow(check(*this, 1069, "Enable &alarm logging", g));
    form->addRow(check(*this, 1070, "Enable &measurement logging", g));
    g = group(this, column, "Network element software compatibility", form);
    QCheckBox* versions = check(*this, 1075, "&Perform compatibility checking during connection startup", g);
    form->addRow(versions);
    form->addRow(check(*this, 1076, "C&heck only the major software version", g));
    // This handler is in addition to the one check() connected. It flips the field at once, so the
    // box for the major version is enabled or greyed on the click itself: from 0 the field becomes
    // 1 and the box opens, and the next click closes it.
    QObject::connect(versions, &QCheckBox::clicked, this, [this] {
        m_nVersionChecking = m_nVersionChecking ? 0 : 1;
        enableItem(1076, m_nVersionChecking != 0);
    });
    column->addStretch(1);
}

bool CManagerOptionsPage5::onSetActive() {
    const bool r = CManagerOptionsPageBase::onSetActive();
    // Sets the dependent box from the loaded field, since until the first click no handler has run
    // to do it.
    enableItem(1076, m_nVersionChecking != 0);
    return r;
}

void CManagerOptionsPage5::exchange(fw::DataExchange& dx) {
    dx.check(1074, m_nFem);
    dx.check(1013, m_nVerifySend);
    dx.check(1015, m_nVerifyRead);
    dx.check(1017, m_nVerifyExit);
    dx.check(1019, m_nVerifyClose);
    dx.check(1069, m_nAlarmLogging);
    dx.check(1070, m_nMeasurementLogging);
    dx.check(1075, m_nVersionChecking);
    dx.check(1076, m_nVersionMajor);
}

CManagerOptionsPage1::CManagerOptionsPage1(CManagerOptionsSheet& sheet)
    : CManagerOptionsPageBase(135, "Communication", sheet) {
    auto* column = new QVBoxLayout(this);
    QFormLayout* form = nullptr;
    QGroupBox* g = group(this, column, "Serial port settings", form);
    auto* port = new QLineEdit(g);
    port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), port));
    addControl(1072, port);
    auto* arrows = new CSpinArrows(g);
    addControl(1079, arrows);
    // The arrows are the edit's buddy: they set its number themselves.
    arrows->onStep = [this, arrows, port](int delta) {
        // The step starts from the text in the edit, not from m_nPort, because typing here changes
        // no field; the number reaches m_nPort through exchange.
        int v = tesk::LeadingNumber(fw::fromQ(port->text()));
        if (!tesk::StepWithin(v, delta, arrows->m_nMin, arrows->m_nMax)) return;
        port->setText(QString::number(v));
        setModified();
    };
    QObject::connect(port, &QLineEdit::textEdited, this, [this] { setModified(); });
    auto* label = new QLabel(QStringLiteral("Serial port (&COM 1-255):"), g);
    label->setBuddy(port);
    form->addRow(label, numberRow(port, arrows, nullptr, g));
    auto* speeds = new QComboBox(g);
    for (const char* s : tesk::kOptionSpeeds) speeds->addItem(QString::fromLatin1(s));
    addControl(1073, speeds);
    // Qt sends activated only for a choice by the user, so the selection made in onSetActive does
    // not overwrite the speed. Choosing index 0 gives 0, and index 5 gives 9600.
    QObject::connect(speeds, QOverload<int>::of(&QComboBox::activated), this, [this, speeds](int i) {
        m_nSpeed = i <= 0 ? 0 : tesk::LeadingNumber(fw::fromQ(speeds->itemText(i)));
        setModified();
    });
    auto* speedLabel = new QLabel(QStringLiteral("&Baud rate (bits/s):"), g);
    speedLabel->setBuddy(speeds);
    form->addRow(speedLabel, speeds);
    auto* notify = new QCheckBox(QStringLiteral("&Enable node manager connection notificaton"), g);
    addControl(1077, notify);
    QObject::connect(notify, &QCheckBox::clicked, this, [this, notify] {
        // The field decides and the box is then set to match it, so the two agree after every
        // click. This field is not in exchange; the handler is what changes it.
        m_nNotification = m_nNotification ? 0 : 1;
        notify->setChecked(m_nNotification != 0);
        setModified();
    });
    form->addRow(notify);
    column->addStretch(1);
}

bool CManagerOptionsPage1::onSetActive() {
    const bool r = CManagerOptionsPageBase::onSetActive();
    auto* speeds = control<QComboBox>(1073);
    int selection = 0;
    if (m_nSpeed != 0) {
        // Speed 0 selects the first entry; any other value starts with no selection until a text
        // matches. A speed of 19200 ends at index 6. One that begins no entry, such as 14400,
        // leaves the list blank, and the field keeps 14400 for storing unless the user picks a
        // speed.
        selection = -1;
        const QString text = QString::number(m_nSpeed);
        for (int i = 0; i < speeds->count(); ++i)
            if (speeds->itemText(i).startsWith(text)) {
                selection = i;
                break;
            }
    }
    speeds->setCurrentIndex(selection);
    checkButton(1077, m_nNotification ? 1 : 0);
    // The arrows' handler takes its limits from here, so the range has to be set before the first
    // step.
    control<CSpinArrows>(1079)->SetRange(1, 255);
    return r;
}

// Only the port goes through here; the speed and the notification flag are kept current by their
// own handlers and shown by onSetActive.
void CManagerOptionsPage1::exchange(fw::DataExchange& dx) {
    dx.number(1072, m_nPort, 1, 255);
}

CManagerOptionsSheet::CManagerOptionsSheet(const std::string& title, QWidget* parent, int firstPage)
    : fw::PropertySheet(title, parent),
      m_page2(*this),
      m_page4(*this),
      m_page5(*this),
      m_page1(*this),
      m_pSettings(AfxGetTeskApp() ? AfxGetTeskApp()->GetRegistryInfo() : nullptr) {
    // The fields are filled before the pages join the sheet, so the pages start from the stored
    // settings.
    LoadSettings();
    AddPages();
    setActivePage(firstPage);
}

// The pages go in as 2, 4, 5, 1, so a page's place in the sheet does not follow the number in its
// class name.
void CManagerOptionsSheet::AddPages() {
    addPage(&m_page2);
    addPage(&m_page4);
    addPage(&m_page5);
    addPage(&m_page1);
}

// Must mirror StoreSettings: a setting added to one and not the other is either never shown or
// never saved. With no settings object the page fields keep the values they were built with.
void CManagerOptionsSheet::LoadSettings() {
    const CRegistryInfo* s = m_pSettings;
    if (!s) return;
    m_page2.m_nEqView = s->m_nEqViewRefresh;
    m_page2.m_nAlarms = s->m_nAlarmsRefreshRate;
    m_page2.m_nMeasurements = s->m_nMeasurementsRefresh;
    m_page2.m_nLoops = s->m_nLoopsRefresh;
    m_page2.m_nForced = s->m_nForcedControlsRefresh;
    m_page2.m_nTimeFrame = s->m_nMonitoringTimeFrame;
    m_page2.m_nMonitoringOn = s->m_bMonitoringOn ? 1 : 0;
    m_page4.m_nHopStatus = s->m_bShowHopAndStatus ? 1 : 0;
    m_page4.m_nHideSeverity = s->m_bHideSeverityColumn ? 1 : 0;
    m_page4.m_nHideClass = s->m_bHideClassColumn ? 1 : 0;
    m_page4.m_nHideTime = s->m_bHideTimeColumn ? 1 : 0;
    m_page4.m_nHideToolbar = s->m_bScriptHideToolbar ? 1 : 0;
    m_page4.m_nHideCommandBar = s->m_bScriptHideCommandBar ? 1 : 0;
    m_page4.m_nHideStatusBar = s->m_bScriptHideStatusBar ? 1 : 0;
    m_page4.m_nLogLines = s->m_nScriptLogLines;
    m_page5.m_nFem = s->m_bFem ? 1 : 0;
    m_page5.m_nVerifySend = s->m_bVerifyOnSend ? 1 : 0;
    m_page5.m_nVerifyRead = s->m_bVerifyOnRead ? 1 : 0;
    m_page5.m_nVerifyExit = s->m_bVerifyOnExit ? 1 : 0;
    m_page5.m_nVerifyClose = s->m_bVerifyOnClose ? 1 : 0;
    m_page5.m_nAlarmLogging = s->m_bAlarmLogging ? 1 : 0;
    m_page5.m_nMeasurementLogging = s->m_bMeasurementLogging ? 1 : 0;
    m_page5.m_nVersionChecking = s->m_bVersionChecking ? 1 : 0;
    m_page5.m_nVersionMajor = s->m_bVersionCheckingMajor ? 1 : 0;
    m_page1.m_nPort = s->m_nSerialPort;
    m_page1.m_nSpeed = s->m_nSerialSpeed;
    m_page1.m_nNotification = s->m_bConnectionNotification ? 1 : 0;
}

void CManagerOptionsSheet::StoreSettings() {
    CRegistryInfo* s = m_pSettings;
    if (!s) return;
    s->m_nEqViewRefresh = m_page2.m_nEqView;
    s->m_nAlarmsRefreshRate = m_page2.m_nAlarms;
    s->m_nMeasurementsRefresh = m_page2.m_nMeasurements;
    s->m_nLoopsRefresh = m_page2.m_nLoops;
    s->m_nForcedControlsRefresh = m_page2.m_nForced;
    s->m_nMonitoringTimeFrame = m_page2.m_nTimeFrame;
    // This flag is true only for exactly 1, while the other flags are true for any value but 0;
    // LoadSettings sets just 0 or 1, for which both tests agree.
    s->m_bMonitoringOn = m_page2.m_nMonitoringOn == 1;
    s->m_bShowHopAndStatus = m_page4.m_nHopStatus != 0;
    s->m_bHideSeverityColumn = m_page4.m_nHideSeverity != 0;
    s->m_bHideClassColumn = m_page4.m_nHideClass != 0;
    s->m_bHideTimeColumn = m_page4.m_nHideTime != 0;
    s->m_bScriptHideToolbar = m_page4.m_nHideToolbar != 0;
    s->m_bScriptHideCommandBar = m_page4.m_nHideCommandBar != 0;
    s->m_bScriptHideStatusBar = m_page4.m_nHideStatusBar != 0;
    s->m_nScriptLogLines = m_page4.m_nLogLines;
    s->m_bFem = m_page5.m_nFem != 0;
    s->m_bVerifyOnSend = m_page5.m_nVerifySend != 0;
    s->m_bVerifyOnRead = m_page5.m_nVerifyRead != 0;
    s->m_bVerifyOnExit = m_page5.m_nVerifyExit != 0;
    s->m_bVerifyOnClose = m_page5.m_nVerifyClose != 0;
    s->m_bAlarmLogging = m_page5.m_nAlarmLogging != 0;
    s->m_bMeasurementLogging = m_page5.m_nMeasurementLogging != 0;
    s->m_bVersionChecking = m_page5.m_nVersionChecking != 0;
    s->m_bVersionCheckingMajor = m_page5.m_nVersionMajor != 0;
    s->m_nSerialPort = m_page1.m_nPort;
    s->m_nSerialSpeed = m_page1.m_nSpeed;
    s->m_bConnectionNotification = m_page1.m_nNotification != 0;
}

void CManagerOptionsSheet::ApplyOptions() {
    // The settings are written even when there is no main frame; only the calls that refresh open
    // views need one, and they follow the store so that the new values are in place.
    StoreSettings();
    CTeskApp* app = AfxGetTeskApp();
    CapwFrameWnd* frame = app ? app->GetMainFrame() : nullptr;
    if (!frame) return;
    frame->ApplyEquipmentViewOptions();
    frame->ApplyCurrentAlarmsOptions();
    frame->ApplyMeasurementOptions();
    frame->SyncTestWindowRates();
}

// Only OK applies the fields. After any other result nothing is written here, but what an earlier
// Apply stored stays stored.
int CManagerOptionsSheet::DoModal() {
    const int r = doModal();
    if (r == fw::IdOk) {
        ApplyOptions();
        StoreSettings();
    }
    return r;
}
