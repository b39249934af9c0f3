#include "TstScanner.h"

#include <ctime>

#include "base/Clock.h"
#include "ovra/OvraCore.h"

namespace mtst {

CTstScanner::CTstScanner() : m_nLastScan(NowSeconds()) {}

CTstScanner::~CTstScanner() {
    Stop();
}

std::int64_t CTstScanner::NowSeconds() {
    return base::nowMs() / 1000;
}

void CTstScanner::Resume() {
    if (m_thread.joinable() || m_bStop) return;
    m_thread = std::thread([this] { Loop(); });
}

void CTstScanner::Stop() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_bStop = true;
        m_goOn = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CTstScanner::SetMonitoring(bool on) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_bMonitoring = on;
    }
    m_wake.notify_all();
}

void CTstScanner::SetScanInterval(int seconds) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_nInterval = seconds;
    }
    m_wake.notify_all();
}

void CTstScanner::SetPause(bool on) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_bPause = on;
    }
    m_wake.notify_all();
}

void CTstScanner::MarkRead() {
    MarkRefreshed();
    m_nLastRead = m_nLastScan.load();
    m_bReadOnce = true;
    m_bLastFailed = false;
}

void CTstScanner::MarkUnanswered() {
    MarkRefreshed();
    m_bLastFailed = true;
}

void CTstScanner::MarkRefreshed() {
    m_nLastScan = NowSeconds();
    m_bScannedOnce = true;
    m_bDueNow = false;
}

bool CTstScanner::NodeSilent() const {
    const COvraCore* link = ScanLink();
    return link && (link->IsLinkLost() || link->GetNearNodeTimeouts() > 0);
}

int CTstScanner::SecondsToNextScan() const {
    const int interval = m_nInterval;
    if (interval <= 0) return 0;
    // A first scan, or one after a scan that read nothing, is due at once; but a node that left the
    // last command unanswered is asked again only after the interval.
    if ((!m_bScannedOnce || m_bDueNow) && !NodeSilent()) return 0;
    const std::int64_t left = interval - (NowSeconds() - m_nLastScan);
    return left < 0 ? 0 : static_cast<int>(left);
}

void CTstScanner::StopIfNodeFellSilent() {
    const COvraCore* link = ScanLink();
    if (m_pQuiet && link && link->GetNearNodeTimeouts() > m_nSilentAtStart) m_pQuiet->NoteSilence();
}

void CTstScanner::Idle(long ms) {
    std::unique_lock<std::mutex> lk(m_mutex);
    base::clock().waitFor(lk, m_wake, base::Millis(ms), [this] { return m_bStop.load(); });
}

bool CTstScanner::WaitWhilePaused() {
    while (m_bPause && !m_bStop) {
        std::unique_lock<std::mutex> lk(m_mutex);
        base::clock().waitFor(lk, m_wake, base::Millis(100), [this] { return m_bStop || !m_bPause; });
    }
    return !m_bStop;
}

void CTstScanner::Loop() {
    while (!m_bStop) {
        {
            // Off or with no interval, nothing is due until a setter says otherwise: no timed wake-ups.
            std::unique_lock<std::mutex> lk(m_mutex);
            m_wake.wait(lk, [this] { return m_bStop || (m_bMonitoring && m_nInterval >= 0); });
        }
        if (m_bStop) break;
        if (!m_bMonitoring || m_nInterval < 0 || !HasLink() || SecondsToNextScan() != 0) {
            Idle(100);
            continue;
        }
        const std::int64_t started = NowSeconds();
        m_bScannedOnce = true;
        m_bDueNow = false;
        m_nLastScan = started;
        ScanEnd end = ScanEnd::Nothing;
        bool nodeGaveUp = false;
        {
            // Armed for each scan; a Stop just before this line keeps it cleared.
            m_goOn = true;
            if (m_bStop) m_goOn = false;
            ovra::CancelScope cancel(&m_goOn);
            // A node that left a read unanswered is not asked the rest: the scan costs one wait.
            ovra::StopOnSilenceScope quiet;
            m_nSilentAtStart = ScanLink()->GetNearNodeTimeouts();
            m_pQuiet = &quiet;
            end = Scan();
            m_pQuiet = nullptr;
            nodeGaveUp = quiet.Silent() || ScanLink()->GetNearNodeTimeouts() > m_nSilentAtStart;
        }
        // Only a scan that got every answer dates what the window shows.
        if (end == ScanEnd::Complete) {
            m_nLastRead = started;
            m_bReadOnce = true;
        }
        if (end == ScanEnd::Complete || end == ScanEnd::Failed) m_bLastFailed = end == ScanEnd::Failed;
        if (end != ScanEnd::Nothing) Scanned(end);
        // A window whose pages were still being built, or whose scan gave way (also one whose read
        // was cut short before the link gave it up), would otherwise show "Not read" for a whole
        // interval. SecondsToNextScan holds it while the node leaves the link's commands unanswered.
        m_bDueNow = end == ScanEnd::Nothing || end == ScanEnd::Cut || (end == ScanEnd::Failed && Leave() && !nodeGaveUp);
        ++m_nScans;
        if (!m_goOn && !m_bStop) {
            // The UI thread wanted the model lock: leave it the lock for a while before reading again.
            Idle(kYieldPauseMs);
        } else if (m_bDueNow) {
            Idle(kDueNowPauseMs);
        } else if (m_nInterval == 0) {
            // Back to back at interval 0, yet the stop flag is seen between scans.
            Idle(1);
        }
    }
}

CTstIdDrawer::CTstIdDrawer() : m_random(static_cast<unsigned>(std::time(nullptr))) {}

}  // namespace mtst
