// The scan thread, timing and id drawing shared by the forced-control lists and the loopback
// containers.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

class COvraCore;
namespace ovra {
class StopOnSilenceScope;
}

namespace mtst {

// Interval, last scan time, monitoring and pause flags of one scanner, and its thread.
class CTstScanner {
public:
    CTstScanner();
    virtual ~CTstScanner();
    CTstScanner(const CTstScanner&) = delete;
    CTstScanner& operator=(const CTstScanner&) = delete;

    // Starts the thread once; later calls do nothing.
    void Resume();
    // Sets the stop flag, makes a read on the node or a wait for the model lock give up (within the
    // link's cancel slice) and waits for the thread; a thread never resumed is not waited for.
    void Stop();
    bool IsStarted() const { return m_thread.joinable(); }

    void SetScanInterval(int seconds);
    int GetScanInterval() const { return m_nInterval; }
    void SetMonitoring(bool on);
    bool IsMonitoring() const { return m_bMonitoring; }
    // Holds the thread before its next read while set.
    void SetPause(bool on);
    bool IsPaused() const { return m_bPause; }
    bool HasScanned() const { return m_bScannedOnce; }
    // When the last scan (or the window's Refresh) started: the next one waits its interval from
    // here, but after a scan that found nothing to read yet or was cut short, on a node that answers.
    std::int64_t GetLastScanTime() const { return m_nLastScan; }
    // A read time belongs to a scan (or Refresh) whose every item was answered; none yet: false.
    bool HasRead() const { return m_bReadOnce; }
    std::int64_t GetLastReadTime() const { return m_nLastRead; }
    // An item of the last scan that ended was not answered; a cut scan leaves it as it was.
    bool LastScanFailed() const { return m_bLastFailed; }
    // 0 when a scan is due (never scanned, or the last one read nothing, on a node that answers; the
    // interval 0 or less); else the seconds left, at least 0.
    int SecondsToNextScan() const;
    // A read of the scanner's items outside a scan (the window's Refresh) stands for a scan: the read
    // time is now, and the next scan waits its interval from here.
    void MarkRead();
    // A Refresh the node left unanswered: the read time stays that of the last read, and the next
    // scan waits its interval, so that the silent node is not asked again at once.
    void MarkUnanswered();
    // A Refresh that ended otherwise (cancelled, refused) stands for a scan too.
    void MarkRefreshed();
    // What a scan got: nothing to read, every item's answer, an item the node did not answer (or
    // refused), or a walk cut short before its end (stop, page change, the UI thread's turn).
    enum class ScanEnd { Nothing, Complete, Failed, Cut };
    // Whole scans ended so far (tests wait on it).
    int GetScanCount() const { return m_nScans; }

    static std::int64_t NowSeconds();

protected:
    // One scan and what it got.
    virtual ScanEnd Scan() = 0;
    // After a scan that read something, once its read time and failure mark are set.
    virtual void Scanned(ScanEnd /*end*/) {}
    virtual COvraCore* ScanLink() const = 0;
    bool HasLink() const { return ScanLink() != nullptr; }
    // Called by a scan once it holds the model lock, before it asks the node: a command of another
    // thread's that the node left unanswered while this scan waited for the lock makes the scan's
    // own commands fail at once as unanswered, instead of waiting out the same silence again.
    void StopIfNodeFellSilent();
    // True when the walk must end before the next item.
    bool Leave() const { return m_bStop || !m_bMonitoring || !m_goOn; }
    // Cleared by Stop or by a UI thread that wants the model lock (through mtst::ScanLock); a scan
    // runs inside an ovra::CancelScope on it, so its node commands give up then.
    std::atomic<bool>& GoOn() { return m_goOn; }
    // Waits while the pause flag is set; false when stopping.
    bool WaitWhilePaused();
    // Sleeps up to ms; returns early when stopping.
    void Idle(long ms);

private:
    static constexpr long kYieldPauseMs = 500;
    static constexpr long kDueNowPauseMs = 100;
    void Loop();
    // The near node left its last command unanswered (or the link is lost); a far node's silence is not its.
    bool NodeSilent() const;

    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_goOn{true};
    std::atomic<bool> m_bMonitoring{false};
    std::atomic<bool> m_bPause{false};
    std::atomic<bool> m_bScannedOnce{false};
    // The last scan found nothing to read yet or was cut short: the next one does not wait its interval.
    std::atomic<bool> m_bDueNow{false};
    // The scan thread's: the near node's count of unanswered commands when the scan started, and its scope.
    int m_nSilentAtStart = 0;
    ovra::StopOnSilenceScope* m_pQuiet = nullptr;
    std::atomic<int> m_nInterval{-1};
    std::atomic<std::int64_t> m_nLastScan;
    std::atomic<bool> m_bReadOnce{false};
    std::atomic<bool> m_bLastFailed{false};
    std::atomic<std::int64_t> m_nLastRead{0};
    std::atomic<int> m_nScans{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

// Draws free ids in 0..32767: at most 100 draws, -1 when every draw was taken.
class CTstIdDrawer {
public:
    CTstIdDrawer();
    template <class Map>
    int Draw(const Map& taken) {
        for (int i = 0; i < 100; ++i) {
            const int id = static_cast<int>(m_random() % 32768u);
            if (taken.count(id) == 0) return id;
        }
        return -1;
    }
    // Tests force collisions with a fixed seed.
    void Seed(unsigned seed) { m_random.seed(seed); }

private:
    std::minstd_rand m_random;
};

}  // namespace mtst
