/*
 * Shows the hop state and RX level of the ticked outdoor units and refreshes them on a timer.
 * StartScan copies the ticked rows into jobs for a worker thread, which reads the radios under the
 * model lock and posts its results back; TakeResults stores them in m_rows and Fill shows them.
 * m_busy is set from the start of a scan until its results are taken, so scans do not overlap.
 * m_goOn is the cancel flag, and EndWorker clears it before joining. The worker uses the page, so
 * it has to be joined before the page goes away.
 */
#include "commissioning/CwzHopMonitor.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "CfgItems/CfgString.h"
#include "NodeModel/Qel.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelNe.h"
#include "commissioning/CmrSignature.h"
#include "commissioning/CwzSheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "ovra/OvraCore.h"
#include "radio-hop/RadioKit.h"
#include "shell/equipment/Composition.h"
#include "ui/Interaction.h"
#include "units/LumoFe.h"
#include "units/OrnisFe.h"

using tesk::cfgPageEnvironment;
using namespace tesk::cwz;

namespace {

constexpr unsigned kCommissioningStatus = 20301;  // "Commissioning status"
constexpr int kBufferSize = 4096;

// A copy of what the worker needs from a row, so the scan does not read m_rows while the page
// changes it; row leads the result back to its place.
struct Job {
    std::size_t row;
    unsigned unit;
    ScanKind kind;
};

// One radio's status, on the worker with the model lock held.
// A scan the node refused, with its reason, or one it left unanswered: no connection error. The
// radio's scans say the node's refusal only in the failures they list.
std::string ScanFailureText(long r, const CQelProgressActor& failures) {
    std::string refusal = QelRefusalText(r);
    // The reason in the return code comes first; otherwise the first listed failure that yields a
    // text supplies it.
    for (const auto& f : failures.GetFailureList())
        if (refusal.empty()) refusal = QelRefusalText(f->GetErrorCode());
    return refusal.empty() ? "No answer from the node" : "Refused by the node: " + refusal;
}

// Stands for a level that was asked for and not obtained, unlike "N/A", which stays where no level
// was asked for.
constexpr char kRxNotRead[] = "Not read";

// Fills status and rx for one unit, by a different route for each radio family. A null node, an
// unknown unit and a unit of another class all end as a null radio, since dynamic_cast of null
// gives null, and report "Error connecting".
void ScanRadio(CQelNe* ne, COvraCore* link, const Job& job, std::string& status, std::string& rx) {
    CQelFe* fe = ne ? ne->FindFe(job.unit) : nullptr;
    std::vector<char> buffer(kBufferSize);
    CQelProgressInfo progress;
    // Attaching the object's own actor lets the failures of the scan be read back from it below.
    progress.AttachActor(&progress.GetOwnActor());
    rx = "N/A";
    if (job.kind == ScanKind::FirstFamily) {
        auto* radio = dynamic_cast<CQelOrnisFe*>(fe);
        bool changed = false;
        if (!radio) {
            status = "Error connecting";
            return;
        }
        if (const long r = radio->ScanStatus(changed, link, progress, reinterpret_cast<BYTE*>(buffer.data()));
            r < 0) {
            status = ScanFailureText(r, progress.GetOwnActor());
            rx = kRxNotRead;
            return;
        }
        bool up = false;
        const long hop = radio->QScHopUp(up);
        // The not-read code is tested before the flag, so a hop that was not read is not shown as
        // down.
        status = hop == QEL_E_HOP_NOT_READ ? "Hop not read" : up ? "Hop operating" : "Hop down";
        radio->QScRxLevel(rx);
        return;
    }
    auto* radio = dynamic_cast<CQelLumoFe*>(fe);
    unsigned state = 0;
    if (!radio) {
        status = "Error connecting";
        return;
    }
    if (const long r = radio->ScanRadioState(link, state, &progress); r < 0) {
        status = ScanFailureText(r, progress.GetOwnActor());
        rx = kRxNotRead;
        return;
    }
    status = RadioStateText(static_cast<int>(state));
    // Only states 0 and 1 go on to a full scan for the level. rx is set to "Not read" first and
    // replaced only if both the scan and the level query succeed; in other states it stays "N/A".
    if (state == 0 || state == 1) {
        bool changed = false;
        std::string level;
        rx = kRxNotRead;
        if (radio->ScanStatus(changed, link, progress, reinterpret_cast<BYTE*>(buffer.data())) >= 0 &&
            radio->QScRxLevel(level) >= 0)
            rx = level;
    }
    if (ShowsCommissioningStatus(static_cast<int>(state))) {
        CCfgString item(kCommissioningStatus, nullptr);
        const long r =
            item.ReadOnceFromNode(link, buffer.data(), kBufferSize, job.unit, CFG_NO_PARAM, CFG_NO_PARAM);
        if (r >= 0) {
            status += ": " + TrimRight(radiohop::ItemText(&item));
        } else {
            // The state alone would read as a radio with nothing to report.
            const std::string refusal = QelRefusalText(r);
            status += ": commissioning status not read (" +
                      (refusal.empty() ? std::string("no answer from the node")
                                       : "refused by the node: " + refusal) +
                      ")";
        }
    }
}

}  // namespace

// The signature page is created here with this page's runner and actor, but joins the sheet only
// when this page becomes active.
CCwzPage12::CCwzPage12(CCwzPropertySheet& sheet)
    : CCfgPropertyPage(539, sheet.Runner(), sheet.Actor()),
      m_signature(std::make_unique<CCwzSignature>(&GetPageRunner(), &GetPageActor())) {
    setTitle("Commissioning Wizard");
    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(QStringLiteral("Tick the outdoor units to monitor and press Start. The hop state and the "
                                  "RX level are read every 3 seconds for about a minute and a half."),
                   this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels(
        {QStringLiteral("Outdoor unit"), QStringLiteral("Status"), QStringLiteral("RX Level")});
    m_list->setColumnWidth(0, 170);
    m_list->setColumnWidth(1, 80);
    m_list->setColumnWidth(2, 60);
    // The status takes the room left: its texts are the longest.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    addControl(kList, m_list);
    layout->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("&Start"), this);
    addControl(kStart, m_start);
    row->addWidget(m_start);
    m_animation = new QLabel(QStringLiteral("Scanning..."), this);
    addControl(kAnimation, m_animation);
    m_animation->hide();
    row->addWidget(m_animation);
    row->addStretch();
    layout->addLayout(row);
    SetPicture(543, 1100);
    connect(m_start, &QPushButton::clicked, this, [this] { OnStartStop(); });
    // Fill sets check states too, and m_filling keeps those changes from being taken for the
    // user's ticks.
    connect(m_list, &QTreeWidget::itemChanged, this, [this] {
        if (!m_filling) OnRowTicked();
    });
    timers().setHandler([this](unsigned id) {
        if (id == kTimer) OnTimer();
    });
}

// The timer goes first so that no tick can start another worker, then the running one is joined
// while the members it uses still exist.
CCwzPage12::~CCwzPage12() {
    timers().killAll();
    EndWorker();
    // The sheet may still list the embedded page.
    if (fw::PropertySheet* s = m_signature ? m_signature->sheet() : nullptr) s->removePage(m_signature.get());
}

// The flag has to drop before the join, or the page would wait for the whole scan instead of the
// command in progress.
void CCwzPage12::EndWorker() {
    m_goOn = false;
    JoinWorker();
}

// Joining a thread that was never started or is already joined would throw, hence the test.
void CCwzPage12::JoinWorker() {
    if (m_worker.joinable()) m_worker.join();
}

// Finds the rows, then scans the selected ones once without waiting for Start. Fill follows at
// once and shows the rows as they stand; the results of that scan arrive later through
// TakeResults.
bool CCwzPage12::onInitDialog() {
    CCfgPropertyPage::onInitDialog();
    CQel* model = cfgPageEnvironment().Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    std::string type;
    if (ne) ne->GetNodeType(type);
    const CNodeComposition composition;
    m_rows = FindHopRows(
        composition.m_nOutdoorUnits, composition.m_nIndoorUnits > 1, type == "Vantor TRESK" ? 2 : 4,
        [model](unsigned bus, unsigned& unit, int side) {
            return model ? model->QueryTarvexRadio(bus, unit, side) : -1;
        },
        [ne](HopRow& r) {
            if (!ne) return;
            ne->GetFeSlotname(r.unit, r.slot);
            ne->GetFeName(r.unit, r.name);
            ne->GetFeType(r.unit, r.type);
        });
    StartScan();
    Fill();
    StartRule();
    return true;
}

bool CCwzPage12::onSetActive() {
    if (fw::PropertySheet* s = sheet()) {
        // The page can become active more than once; the index test keeps the signature page from
        // being added again.
        if (s->pageIndex(m_signature.get()) < 0) s->addPage(m_signature.get());
        s->setWizardButtons(fw::kWizNext);
    }
    return CCfgPropertyPage::onSetActive();
}

// Ends the periodic run but leaves a scan in progress alone, so its results still arrive. Callers
// that need the model lock free call EndWorker afterwards.
void CCwzPage12::StopScanning() {
    timers().killTimer(kTimer);
    m_run.Stop();
    m_animation->hide();
    m_start->setText(QStringLiteral("&Start"));
}

int CCwzPage12::onWizardNext() {
    StopScanning();
    // The pages after the monitor send: a scan still waiting on the node would hold the model lock.
    EndWorker();
    return CCfgPropertyPage::onWizardNext();
}

bool CCwzPage12::onWizardFinish() {
    StopScanning();
    EndWorker();
    return CCfgPropertyPage::onWizardFinish();
}

// Begins one scan of the rows that are present, selected and of a known radio kind. It returns
// without waiting, and does nothing when there is no such row, no model or no link.
void CCwzPage12::StartScan() {
    // A scan still running covers this tick: the node is not asked twice at once.
    if (m_busy.load()) return;
    // The previous worker may have finished without being joined, and assigning to a joinable
    // std::thread terminates the program.
    JoinWorker();
    std::vector<Job> jobs;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const HopRow& r = m_rows[i];
        const ScanKind kind = ScanKindOf(r.type);
        if (r.present && r.selected && kind != ScanKind::None) jobs.push_back({i, r.unit, kind});
    }
    if (jobs.empty()) return;
    CQel* model = cfgPageEnvironment().Model();
    COvraCore* link = cfgPageEnvironment().Link();
    if (!model || !link) return;
    // Both flags are set before the thread exists: the worker reads m_goOn from its first steps,
    // and m_busy has to cover it from the start.
    m_busy = true;
    ++m_scans;
    m_goOn = true;
    m_worker = std::thread([this, jobs, model, link] {
        // Closing the wizard, Next, and a thread that wants the model lock (a send, the user-interface
        // thread) cancel the scan's commands: the flag is named before the wait for the lock.
        ovra::CancelScope cancel(&m_goOn);
        std::vector<Result> results;
        model->AddYieldFlag(&m_goOn);
        CSingleLock* lock = nullptr;
        if (model->LockNEWhile(lock, m_goOn)) {
            // A node that left a command unanswered is not asked the rest: one wait, not one per radio.
            ovra::StopOnSilenceScope quiet;
            CQelNe* ne = model->GetNodePtr();
            for (const Job& job : jobs) {
                if (!m_goOn.load()) break;
                Result r{job.row, {}, {}};
                ScanRadio(ne, link, job, r.status, r.rx);
                // A scan given up says nothing of the radio.
                if (!m_goOn.load()) break;
                results.push_back(std::move(r));
            }
            model->UnLockNE(lock);
        }
        // Pairs with AddYieldFlag and runs whether or not the lock was obtained.
        model->RemoveYieldFlag(&m_goOn);
        // Posted even when the results are empty after a cancel or a lock not obtained, because
        // TakeResults is what clears m_busy; without it no further scan would start.
        m_calls.post([this, results = std::move(results)] { TakeResults(results); });
    });
}

// Rows without a result keep their earlier texts. m_busy is cleared last, so WaitForScan does not
// return before the list shows the new values.
void CCwzPage12::TakeResults(const std::vector<Result>& results) {
    for (const Result& r : results)
        if (r.row < m_rows.size()) {
            m_rows[r.row].status = r.status;
            m_rows[r.row].rx = r.rx;
        }
    Fill();
    m_busy = false;
}

// Keeps handling events while it waits, since m_busy falls only when the posted TakeResults runs
// on this thread; a plain join would leave it set.
void CCwzPage12::WaitForScan() {
    while (m_busy.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    JoinWorker();
}

// Items are created on the first call only and just updated later. Item i belongs to m_rows[i],
// which OnRowTicked relies on too, so the list must keep the order of the rows.
void CCwzPage12::Fill() {
    m_filling = true;
    if (m_firstFill) {
        m_firstFill = false;
        m_list->clear();
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            auto* item =
                new QTreeWidgetItem({QString::fromStdString(HopRowLabel(m_rows[i], static_cast<int>(i)))});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            m_list->addTopLevelItem(item);
        }
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (auto* item = m_list->topLevelItem(static_cast<int>(i))) {
            item->setText(1, QString::fromStdString(m_rows[i].status));
            item->setToolTip(1, item->text(1));
            item->setText(2, QString::fromStdString(m_rows[i].rx));
            item->setCheckState(0, m_rows[i].selected ? Qt::Checked : Qt::Unchecked);
        }
    m_filling = false;
}

// Start needs at least one selected row. Clearing the last tick during a run ends the run as well.
void CCwzPage12::StartRule() {
    bool any = false;
    for (const HopRow& r : m_rows) any = any || r.selected;
    m_start->setEnabled(any);
    if (!any && m_run.Scanning()) {
        StopScanning();
        Fill();
    }
}

// Reads back the tick of each row, as the signal handler does not pass on which item changed.
void CCwzPage12::OnRowTicked() {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (auto* item = m_list->topLevelItem(static_cast<int>(i)))
            m_rows[i].selected = item->checkState(0) == Qt::Checked;
    StartRule();
}

void CCwzPage12::OnStartStop() {
    if (!m_run.Scanning()) {
        OnRowTicked();
        // The timer is set before the run starts, so a failure here leaves the page in its stopped
        // state.
        if (!timers().setTimer(kTimer, HopMonitorRun::kPeriodMs)) {
            fw::interaction().message("Can't create a timer", fw::kOk, 0, this);
            return;
        }
        m_run.Start();
        m_animation->show();
        m_start->setText(QStringLiteral("&Stop"));
        StartScan();
        Fill();
        return;
    }
    if (!timers().killTimer(kTimer)) fw::interaction().message("Timer not found!", fw::kOk, 0, this);
    m_run.Stop();
    m_animation->hide();
    m_start->setText(QStringLiteral("&Start"));
    // Stopping asks for one last reading of the selected rows; if a scan is still running, that
    // one serves instead.
    StartScan();
    Fill();
}

// Scans before counting the tick, so the tick that ends the run still asks for a reading. Fill
// shows the values at hand, and the new ones follow when the worker is done.
void CCwzPage12::OnTimer() {
    StartScan();
    Fill();
    if (!m_run.Tick()) {
        m_animation->hide();
        m_start->setText(QStringLiteral("&Start"));
        if (!timers().killTimer(kTimer)) fw::interaction().message("Timer not found!", fw::kOk, 0, this);
    }
}
