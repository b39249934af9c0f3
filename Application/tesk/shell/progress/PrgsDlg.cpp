#include "shell/progress/PrgsDlg.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <sstream>

#include "CfgItems/QelResults.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/VersionDB.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/TeskApp.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/progress/PrgsStrings.h"
#include "ui/Interaction.h"
#include "ui/Placement.h"
#include "ui/Text.h"

namespace {
std::atomic<int> g_endHoldMs{500};
std::atomic<int> g_showDelayMs{100};
constexpr unsigned kMirrorTimer = 1005;
constexpr char kTemplateCaption[] = "Reading...";
}  // namespace

void CPrgsDlg::SetEndHoldMs(int ms) {
    g_endHoldMs = ms < 0 ? 0 : ms;
}

void CPrgsDlg::SetShowDelayMs(int ms) {
    g_showDelayMs = ms < 0 ? 0 : ms;
}

int CPrgsDlg::ShowDelayMs() {
    return g_showDelayMs;
}

CPrgsDlg::CPrgsDlg(bool noCancel, QWidget* parent) : fw::Dialog(9001, parent), m_bNoCancel(noCancel) {
    setWindowTitle(QString::fromLatin1(kTemplateCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setEnterEscape(false);
    // A question asked while the work runs (a password) opens beside this window, not over its text.
    fw::keepUncovered(this);
    auto* box = new QVBoxLayout(this);
    m_pAnimation = new QLabel(this);
    m_pAnimation->setAlignment(Qt::AlignCenter);
    m_pText = new QPlainTextEdit(this);
    m_pText->setReadOnly(true);
    m_pText->setFrameShape(QFrame::NoFrame);
    m_pText->setFixedHeight(48);
    m_pBar = new QProgressBar(this);
    m_pBar->setTextVisible(false);
    box->addWidget(m_pAnimation);
    box->addWidget(m_pText);
    box->addWidget(m_pBar);
    addControl(9000, m_pAnimation);
    addControl(9002, m_pText);
    addControl(9003, m_pBar);
    m_pCancel = addButton(9004, "Cancel");
    onCommand(9004, [this] { OnCancelButton(); });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_pCancel);
    row->addStretch();
    box->addLayout(row);
    resize(360, 150);

    messages().on(tesk::msgPrgsDlgClose, [this](std::uintptr_t, std::intptr_t) { return OnCloseMessage(); });
    messages().on(tesk::msgPrgrsWrngNotification,
                  [this](std::uintptr_t, std::intptr_t l) { return OnProgressWarning(l); });
    m_target = messages().target();
}

CPrgsDlg::~CPrgsDlg() {
    // A worker still waiting for an answer must not wait on a window that is gone.
    AbortWarning();
}

void CPrgsDlg::SetPgMax(int max) {
    CQelProgressInfo::SetPgMax(max);
    RequestMirror();
}

void CPrgsDlg::SetPgPosition(int pos) {
    CQelProgressInfo::SetPgPosition(pos);
    RequestMirror();
}

void CPrgsDlg::SetActionString(const std::string& text, int max) {
    CQelProgressInfo::SetActionString(text, max);
    RequestMirror();
}

void CPrgsDlg::SetActionString(const std::string& text) {
    CQelProgressInfo::SetActionString(text);
    RequestMirror();
}

void CPrgsDlg::RequestMirror() {
    // One queued refresh at a time, however fast the worker reports.
    if (m_bMirrorQueued.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bMirrorQueued = false;
            Mirror();
        },
        Qt::QueuedConnection);
}

void CPrgsDlg::Mirror() {
    const QString text = fw::toQ(GetPgString());
    if (m_pText->toPlainText() != text) m_pText->setPlainText(text);
    // The bar takes a 16-bit range, as the original control did.
    const int max = GetPgMax() & 0xFFFF;
    if (m_pBar->maximum() != max) m_pBar->setRange(0, max);
    const int pos = GetPgPosition();
    m_pBar->setValue(pos < 0 ? 0 : (pos > max ? max : pos));
}

bool CPrgsDlg::onInitDialog() {
    m_shownAt = base::clock().now();
    m_nLastHoldMs = 0;
    m_bRunning = true;
    // A cancel belongs to one run only, whatever happens below.
    m_bCancelled = false;
    AcceptWarnings();
    fw::Dialog::onInitDialog();
    m_pAnimation->setText(QStringLiteral("\u25cf"));
    Mirror();
    m_nTimerId = timers().setTimer(kMirrorTimer, 1);
    if (m_nTimerId == 0) fw::interaction().message(tesk::PrgsStr(9000));
    m_pCancel->setText(QStringLiteral("Cancel"));
    m_pCancel->setEnabled(!m_bNoCancel);
    setWindowTitle(QString::fromLatin1(kTemplateCaption));
    if (m_nCaptionId != -1) {
        const std::string caption = tesk::PrgsStr(static_cast<std::uint32_t>(m_nCaptionId));
        if (!caption.empty()) setWindowTitle(fw::toQ(caption));
    }
    // A window manager cuts a caption the window is too narrow for: room for it beside its buttons.
    const int need = fontMetrics().horizontalAdvance(windowTitle()) + kCaptionButtonsRoom;
    if (width() < need) resize(need, height());
    return true;
}

void CPrgsDlg::onTimer(unsigned) {
    static const char* const frames[] = {"\u25cf\u25cb\u25cb", "\u25cb\u25cf\u25cb", "\u25cb\u25cb\u25cf"};
    if (++m_nFrame % 200 == 0) m_pAnimation->setText(QString::fromUtf8(frames[(m_nFrame / 200) % 3]));
    if (m_bPolling) Mirror();
}

void CPrgsDlg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        if (m_pCancel->isEnabled() && m_bRunning) CancelRun();
        return;
    }
    fw::Dialog::keyPressEvent(e);
}

void CPrgsDlg::OnCancelButton() {
    CancelRun();
}

void CPrgsDlg::CancelRun() {
    SetContinueFlag(false);
    m_bCancelled = true;
    // The run may take a moment to end: show at once that the click was taken.
    m_pCancel->setText(QStringLiteral("Cancelling..."));
    m_pCancel->setEnabled(false);
    // The work is over and the window only holds its full bar: nothing is left to wait for.
    if (m_nLastHoldMs > 0 && m_bRunning && !isFinished()) endDialog(fw::IdOk);
}

std::intptr_t CPrgsDlg::OnCloseMessage() {
    EndProgress();
    return 1;
}

void CPrgsDlg::EndProgress() {
    if (!m_bRunning) return;  // a late message of a run that has ended
    if (!m_bCancelled) CQelProgressInfo::SetPgPosition(GetPgMax());
    Mirror();
    // Only a window that would vanish before it can be read stays up, for the rest of its least
    // time on screen; one shown long enough, or cancelled, closes at once.
    const auto shownMs = std::chrono::duration_cast<base::Millis>(base::clock().now() - m_shownAt).count();
    const long long rest = m_bCancelled ? 0 : g_endHoldMs - shownMs;
    const int hold = rest > 0 ? static_cast<int>(rest) : 0;
    m_nLastHoldMs = hold;
    if (hold <= 0) {
        endDialog(fw::IdOk);
        return;
    }
    // The full bar stays on screen a moment; the window keeps repainting meanwhile.
    QPointer<CPrgsDlg> self(this);
    QTimer::singleShot(hold, this, [self] {
        if (self && self->m_bRunning && !self->isFinished()) self->endDialog(fw::IdOk);
    });
}

void CPrgsDlg::EndUnseen() {
    // The worker's close message is waiting; it finds no run and is dropped here, not in a later run.
    QCoreApplication::sendPostedEvents(&messages());
    m_nLastHoldMs = 0;
    // No window, no Cancel button: an earlier run's cancel does not count here.
    m_bCancelled = false;
    CQelProgressInfo::SetPgPosition(GetPgMax());
    Mirror();
}

std::intptr_t CPrgsDlg::OnProgressWarning(std::intptr_t code) {
    long answer = 0;
    if (static_cast<long>(code) == QEL_W_UNIT_VERSIONS_INCOMPATIBLE) {
        CIncompatUnitRepDlg dlg(nullptr);
        if (auto report = GetWarningReport()) dlg.SetReport(*report);
        answer = dlg.doModal();
    }
    WarningProcessed(answer);
    return 1;
}

void CPrgsDlg::onDestroy() {
    fw::Dialog::onDestroy();
    m_nTimerId = 0;
    m_bRunning = false;
    // A question still open when the window goes gets "no" instead of a worker left waiting.
    AbortWarning();
}

namespace {
constexpr char kUnknownSoftwareIntro[] =
    "Some software products in the network element cannot be identified by Vantor Manager. These softwares are "
    "most likely newer than this version of Vantor Manager.";
}  // namespace

CIncompatUnitRepDlg::CIncompatUnitRepDlg(QWidget* parent, CQelNe* ne) : fw::Dialog(9004, parent), m_pNe(ne) {
    setWindowTitle(QStringLiteral("Vantor Manager"));
    auto* box = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    addControl(9002, icon);
    auto* intro = new QLabel(QString::fromLatin1(kUnknownSoftwareIntro), this);
    intro->setWordWrap(true);
    addControl(9004, intro);
    top->addWidget(icon);
    top->addWidget(intro, 1);
    box->addLayout(top);
    auto* label = new QLabel(
        QStringLiteral("The following software products cannot be identified by Vantor Manager:"), this);
    addControl(9010, label);
    box->addWidget(label);
    m_pList = tesk::MakeReportList(this);
    addControl(9001, m_pList);
    box->addWidget(m_pList);
    for (auto [id, text] : {std::pair<int, const char*>{9012, "To correct this Vantor Manager should be upgraded."},
                            {9013, "A unit shown as Not read gave no software version: Vantor Manager cannot "
                                   "tell whether it knows that software."},
                            {9011, "You can continue to manage the network element with Vantor Manager, but "
                                   "some features may be missing or not operate as expected."}}) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setWordWrap(true);
        addControl(id, l);
        box->addWidget(l);
    }
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(addButton(fw::IdOk, "Continue", true));
    row->addWidget(addButton(fw::IdCancel, "Cancel"));
    box->addLayout(row);
    resize(460, 320);
}

bool CIncompatUnitRepDlg::onInitDialog() {
    fw::Dialog::onInitDialog();
    if (m_nColumns == 0) {
        m_pList->setColumnCount(2);
        m_pList->setHeaderLabels({fw::toQ(tesk::PrgsStr(9025)), fw::toQ(tesk::PrgsStr(9026))});
        m_pList->header()->resizeSection(0, 180);
        m_pList->header()->resizeSection(1, 150);
        m_nColumns = 2;
    }
    if (m_nRows == 0 && FillList() == 0) {
        m_pList->addTopLevelItem(new QTreeWidgetItem(QStringList{fw::toQ(tesk::PrgsStr(9014))}));
    }
    control<QLabel>(9002)->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    return true;
}

int CIncompatUnitRepDlg::FillList() {
    if (m_report) return FillFromReport(*m_report);
    CQelNe* ne = m_pNe;
    if (!ne && AfxGetTeskApp()) ne = AfxGetTeskApp()->GetNodePtr();
    std::string report;
    if (ne) ne->CompatiblityCheckOfUnitVersions(report);  // its result code is not needed here
    return FillFromReport(report);
}

int CIncompatUnitRepDlg::FillFromReport(const std::string& report) {
    m_pList->clear();
    m_nRows = 0;
    int notGiven = 0;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const auto tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        // The last known version (third field) is not shown.
        QStringList cells{fw::toQ(fields[0])};
        // A version the node did not give says so in short; the line below the list gives the reason.
        const bool given = fields.size() < 2 || fields[1] != kQelVersionNotGiven;
        if (fields.size() > 1) cells << (given ? fw::toQ(fields[1]) : QStringLiteral("Not read"));
        auto* row = new QTreeWidgetItem(cells);
        if (!given) {
            row->setToolTip(1, fw::toQ(fields[1]));
            ++notGiven;
        }
        m_pList->addTopLevelItem(row);
        ++m_nRows;
    }
    // An upgrade is advised only for software whose version the node gave.
    const bool someKnown = m_nRows == 0 || notGiven < m_nRows;
    control<QLabel>(9004)->setText(someKnown ? QString::fromLatin1(kUnknownSoftwareIntro)
                                             : QStringLiteral("The node did not give the software version of some "
                                                              "of its units: Vantor Manager cannot identify their "
                                                              "software."));
    control<QLabel>(9012)->setVisible(someKnown);
    control<QLabel>(9013)->setVisible(notGiven > 0);
    return m_nRows;
}
