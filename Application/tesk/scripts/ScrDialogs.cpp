/*
 * Three modal dialogs build their controls in code and hand their results back through members.
 * The options and log file dialogs are filled by the caller before doModal and read after IdOk,
 * while the secret prompt gives its text out through TakeValue. In the log file dialog, signals
 * keep the OK button in step with the fields as they change, and onOK then makes the checks that
 * need a finished entry or the disk.
 */
#include "scripts/ScrDialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "base/Wipe.h"
#include "scripts/core/FileLogger.h"
#include "scripts/core/ScrLogBuffer.h"
#include "scripts/core/ScrToolStrings.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

using scrtool::Str;

CScrOptionsDlg::CScrOptionsDlg(QWidget* parent) : Dialog(3136, parent) {
    setWindowTitle(QStringLiteral("Options"));
    auto* top = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("General options"), this);
    auto* g = new QVBoxLayout(group);
    const struct {
        int id;
        const char* text;
        int bit;
    } boxes[] = {{3006, "Show toolbar", 4}, {3007, "Show command bar", 2}, {3008, "Show status bar", 1}};
    for (const auto& b : boxes) {
        auto* c = new QCheckBox(QString::fromLatin1(b.text), group);
        addControl(b.id, c);
        g->addWidget(c);
        const int bit = b.bit;
        // Each toggle changes its own bit at once: with m_nBits at 5, clearing the toolbar box
        // gives 5 & ~4 = 1. The bits therefore change even when the dialog is cancelled, so a
        // caller must check the dialog's result before using them.
        QObject::connect(c, &QCheckBox::toggled, this, [this, bit](bool on) {
            m_nBits = on ? (m_nBits | bit) : (m_nBits & ~bit);
        });
    }
    auto* form = new QFormLayout;
    auto* size = new QLineEdit(group);
    addControl(kSize, size);
    form->addRow(QStringLiteral("Log pane size in lines:"), size);
    g->addLayout(form);
    top->addWidget(group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(addButton(fw::IdOk, "OK", true));
    buttons->addWidget(addButton(fw::IdCancel, "Cancel"));
    top->addLayout(buttons);
}

bool CScrOptionsDlg::onInitDialog() {
    control<QCheckBox>(3006)->setChecked(m_nBits & 4);
    control<QCheckBox>(3007)->setChecked(m_nBits & 2);
    control<QCheckBox>(3008)->setChecked(m_nBits & 1);
    return Dialog::onInitDialog();
}

// Binds the size field to m_nLogPaneSize with its lower and upper limit. The check boxes are left
// out because their toggled handlers already keep m_nBits current.
void CScrOptionsDlg::exchange(fw::DataExchange& dx) {
    dx.number(kSize, m_nLogPaneSize, kScrMinLogLines, kScrMaxLogLines);
}

CScrFileLogOptDlg::CScrFileLogOptDlg(bool locked, QWidget* parent) : Dialog(3137, parent), m_bLocked(locked) {
    setWindowTitle(QStringLiteral("File Log settings"));
    auto* top = new QVBoxLayout(this);
    m_pEnable = new QCheckBox(QStringLiteral("&Enable logging script output to a file"), this);
    addControl(kEnable, m_pEnable);
    top->addWidget(m_pEnable);
    auto* group = new QGroupBox(QStringLiteral("&Log file"), this);
    auto* grid = new QFormLayout(group);
    auto* nameRow = new QHBoxLayout;
    m_pName = new QLineEdit(group);
    addControl(kName, m_pName);
    m_pBrowse = addButton(kBrowse, "&Browse...");
    nameRow->addWidget(m_pName, 1);
    nameRow->addWidget(m_pBrowse);
    m_pName->setMinimumWidth(300);
    auto* nameLabel = new QLabel(QStringLiteral("&Name:"), group);
    nameLabel->setBuddy(m_pName);
    grid->addRow(nameLabel, nameRow);
    auto* sizeRow = new QHBoxLayout;
    m_pSize = new QLineEdit(group);
    addControl(kSize, m_pSize);
    sizeRow->addWidget(m_pSize);
    sizeRow->addWidget(new QLabel(QStringLiteral("KB"), group));
    sizeRow->addStretch();
    auto* sizeLabel = new QLabel(QStringLiteral("&Max. size:"), group);
    sizeLabel->setBuddy(m_pSize);
    grid->addRow(sizeLabel, sizeRow);
    top->addWidget(group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(addButton(fw::IdOk, "OK", true));
    buttons->addWidget(addButton(fw::IdCancel, "Cancel"));
    top->addLayout(buttons);
    QObject::connect(m_pEnable, &QCheckBox::toggled, this, [this](bool on) {
        m_bEnabled = on;
        ApplyRules();
    });
    QObject::connect(m_pName, &QLineEdit::textChanged, this, [this] { ApplyRules(); });
    QObject::connect(m_pSize, &QLineEdit::textChanged, this, [this] { ApplyRules(); });
    onCommand(kBrowse, [this] {
        fw::FileRequest r;
        r.save = true;
        r.title = Str(3198);
        r.filter = Str(3199) + " (" + Str(3200) + ")|" + Str(3200) + "|" + Str(3185) + " (*.*)|*.*||";
        r.defaultExt = "log";
        r.initialPath = fw::fromQ(m_pName->text());
        r.okText = "Select";
        r.parent = this;
        if (auto path = fw::interaction().fileDialog(r)) {
            m_strFileName = *path;
            // Keeps the exact path picked, so that onOK can tell it from a name typed later. The
            // setText below runs ApplyRules through textChanged.
            m_strBrowsed = *path;
            m_pName->setText(fw::toQ(*path));
        }
    });
}

void CScrFileLogOptDlg::SetFileName(const std::string& name) {
    m_strFileName = name.empty() ? CFileLogger::DefaultFileName() : name;
}

// The caller must set m_bEnabled, the name and the size before doModal, since they are copied into
// the controls here. m_strOpenLog stays empty when logging is off, so a log that is not in use
// still gets the question in onOK.
bool CScrFileLogOptDlg::onInitDialog() {
    m_strOpenLog = m_bEnabled ? m_strFileName : std::string();
    m_pEnable->setChecked(m_bEnabled);
    m_pName->setText(fw::toQ(m_strFileName));
    m_pSize->setText(QString::number(m_nSizeKB));
    m_pEnable->setEnabled(!m_bLocked);
    ApplyRules();
    return Dialog::onInitDialog();
}

// Decides which fields can be edited and whether OK can be pressed; a locked dialog offers
// neither. With logging ticked, an empty name, an empty size, "abc" or "0" disables OK, while
// "5000" passes here and is refused by the range check in onOK. With logging unticked, the size
// does not hold OK back.
void CScrFileLogOptDlg::ApplyRules() {
    const bool on = m_pEnable->isChecked() && !m_bLocked;
    m_pName->setEnabled(on);
    m_pBrowse->setEnabled(on);
    m_pSize->setEnabled(on);
    bool ok = !m_bLocked && !(m_pEnable->isChecked() && m_pName->text().isEmpty());
    bool number = false;
    const int v = m_pSize->text().toInt(&number);
    if (m_pEnable->isChecked() && m_pSize->text().isEmpty()) ok = false;
    else if (!number || v <= 0) ok = ok && !m_pEnable->isChecked();
    if (QWidget* b = control<QWidget>(fw::IdOk)) b->setEnabled(ok);
}

void CScrFileLogOptDlg::onOK() {
    bool number = false;
    const int v = m_pSize->text().trimmed().toInt(&number);
    // The size must be a number even with logging off, because ApplyRules lets OK through in that
    // case.
    if (!number) {
        fw::interaction().message(Str(3201), fw::kOk, 0, this);
        m_pSize->setFocus();
        return;
    }
    if (v < 1 || v > 1000) {
        std::string t = Str(3202);
        // The text needs two %d marks: the first replace removes one, so the second find reaches
        // the next.
        t.replace(t.find("%d"), 2, "1");
        t.replace(t.find("%d"), 2, "1000");
        fw::interaction().message(t, fw::kOk, 0, this);
        m_pSize->setFocus();
        return;
    }
    m_nSizeKB = v;
    m_strFileName = fw::fromQ(m_pName->text());
    // Checked without emptying: an existing log stays as it is when logging is off.
    if (!CFileLogger::TestOpen(m_strFileName)) {
        fw::interaction().message(Str(3205), fw::kOk, 0, this);
        return;
    }
    // Logging empties its file: a file with content the user typed is emptied only after a Yes.
    std::error_code ec;
    // On an error file_size returns the largest value, which is above 0, so ec has to be tested as
    // well; a file whose size cannot be read then counts as holding no data.
    const bool holdsData = std::filesystem::file_size(m_strFileName, ec) > 0 && !ec;
    // The names are compared as text: a.log picked with Browse brings no second question, but
    // changing it to b.log by hand does if b.log has content.
    if (m_pEnable->isChecked() && holdsData && m_strFileName != m_strOpenLog && m_strFileName != m_strBrowsed &&
        fw::interaction().message("The file " + m_strFileName +
                                      " already exists. Logging to it empties it first.\n\nDo you want to log "
                                      "to this file?",
                                  fw::kYesNo | fw::kIconExclamation, 0, this) != fw::IdYes) {
        m_pName->setFocus();
        return;
    }
    endDialog(fw::IdOk);
}

CScrSecretDlg::CScrSecretDlg(const std::string& maskedCommand, QWidget* parent) : Dialog(3300, parent) {
    setWindowTitle(QStringLiteral("Script Command Password"));
    auto* top = new QVBoxLayout(this);
    auto* text = new QLabel(fw::toQ("The command " + maskedCommand +
                                    " sends a password, community or key that the script does not hold. "
                                    "Type it to send the command; Cancel stops the script without "
                                    "sending it."),
                            this);
    text->setWordWrap(true);
    addControl(kText, text);
    top->addWidget(text);
    auto* edit = new QLineEdit(this);
    edit->setEchoMode(QLineEdit::Password);
    addControl(kValue, edit);
    top->addWidget(edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(addButton(fw::IdOk, "OK", true));
    buttons->addWidget(addButton(fw::IdCancel, "Cancel"));
    top->addLayout(buttons);
}

// Covers the case where OK was pressed but TakeValue was not called.
CScrSecretDlg::~CScrSecretDlg() {
    base::wipe(m_strValue);
}

// The text is read before the field is emptied, and the field is emptied before the base class
// handles OK, so the input control does not go on holding it.
void CScrSecretDlg::onOK() {
    m_strValue = itemText(kValue);
    setItemText(kValue, "");
    Dialog::onOK();
}

// Copies the text out and then wipes the member; the caller has to wipe its own copy, as
// CScrFrame::OnSecretAsked does.
void CScrSecretDlg::TakeValue(std::string& value) {
    value = m_strValue;
    base::wipe(m_strValue);
}
