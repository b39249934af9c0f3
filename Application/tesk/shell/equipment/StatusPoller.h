// The equipment view's status poller: a worker that counts down to the next status read, reads the
// node's status under the model lock, tells the view to redraw, and keeps the link alive. A thread
// that waits for the model lock (or Stop, or Yield) makes a read give up its wait on the node at
// once; a read given up is done again once the view calls Resume.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CQel;

class CEqvStatusPoller {
public:
    // What the poller needs of its view; called on the poller thread unless said otherwise.
    class Host {
    public:
        virtual ~Host() = default;
        // Reads the status (the model lock is held); true when the view should redraw.
        virtual bool RefreshStatus() = 0;
        // Posts "EqwRefreshment" to the view.
        virtual void PostRefreshment() = 0;
        virtual CQel* Model() = 0;
        // The setting "LED flash".
        virtual bool KeepAliveOn() = 0;
        // The data-link command "0"; false when it failed (the link is then re-opened unless the
        // wait was cancelled).
        virtual bool SendKeepAlive() = 0;
        // Called inside a cancel scope that Stop and Yield cancel: its connect ends on them.
        virtual void ReopenLink() = 0;
    };

    static constexpr int kKeepAliveCycles = 300;
    static constexpr int kMinPeriod = 10;
    static constexpr int kMaxPeriod = 3600;

    // startThread false: no worker; tests drive Cycle() themselves.
    CEqvStatusPoller(Host* host, int periodSeconds, bool dueNow, bool startThread = true);
    // Stops the worker and waits for it.
    ~CEqvStatusPoller();
    CEqvStatusPoller(const CEqvStatusPoller&) = delete;
    CEqvStatusPoller& operator=(const CEqvStatusPoller&) = delete;

    // Ends the worker; a read in progress gives up its wait on the node.
    void Stop();
    // The worker's thread (for checks on which thread asked the node what).
    std::thread::id ThreadId() const { return m_thread.get_id(); }
    // A read in progress gives up its wait on the node and lets the model lock go.
    void Yield() { m_goOn.store(false); }
    // True after a read gave up: none runs until Resume (the view calls it from its timer, so a
    // command on the UI thread that needed the lock has ended by then).
    bool IsHeldBack() const { return m_heldBack.load(); }
    void Resume() { m_heldBack.store(false); }
    int Run();
    // One pass of the loop; true when it read the status (the loop then goes on without a pause).
    bool Cycle();
    void KeepAlive(bool force);
    int GetRemainingSeconds() const;

    // A period of 0 would read back to back: periods from 0 up are kept within 10..3600 seconds;
    // a negative one counts nothing and never reads.
    void SetPeriod(int seconds);
    int GetPeriod() const { return m_period.load(); }
    void SetEnabled(bool on) { m_enabled.store(on); }
    bool IsEnabled() const { return m_enabled.load(); }
    // The countdown restarts now / a read is due at once.
    void SetLastRefreshNow();
    void MakeDue() { m_lastRefreshMs.store(kDue); }
    // One read at the next cycle, also while disabled.
    void RequestRead() { m_readRequested.store(true); }
    void CancelRequest() { m_readRequested.store(false); }
    bool IsBusy() const { return m_busy.load(); }
    // Waits until no read is in progress, calling pump every few milliseconds so that the window
    // keeps painting; false when limitMs passed first.
    bool WaitIdle(const std::function<void()>& pump, long limitMs);
    std::string GetStatusText() const;
    int KeepAliveCycles() const { return m_cycles.load(); }

private:
    static constexpr std::int64_t kDue = INT64_MIN;
    // Sends the keep-alive when due; true when it failed for want of an answer (not cancelled).
    bool KeepAliveFailed(bool force);
    void SetStatusText(std::string text);

    Host* m_host;
    std::atomic<int> m_stop{0};
    std::atomic<int> m_period{30};
    std::atomic<int> m_cycles{0};
    std::atomic<std::int64_t> m_lastRefreshMs{kDue};
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_readRequested{false};
    std::atomic<bool> m_goOn{true};  // the link's cancel flag of the read in progress
    std::atomic<bool> m_heldBack{false};
    mutable std::mutex m_mutex;  // the status text and the idle/stop wake-ups
    std::condition_variable m_wake;
    std::string m_status;
    std::thread m_thread;
};
