// The threads of the model-lock stress tests, at random moments: the status poller's loop, the
// window scanners, and the UI thread's measured wait for the lock (its own blocked time, not the wall
// time of a loaded machine).
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "NodeModel/Qel.h"
#include "maintenance-tests/core/TstModel.h"
#include "ovra/OvraCore.h"
#include "shell/equipment/StatusPoller.h"
#include "support/core/ThreadTimes.h"

namespace lockstress {

// The poller's thread until stop: it resumes after giving way, asks for a read every other turn, runs
// before each cycle what the test adds (a forced keep-alive), and pauses up to 2 ms. ended, when
// given, counts the thread's end.
inline std::thread PollerLoop(CEqvStatusPoller& poller, const std::atomic<bool>& stop,
                              std::function<void(std::mt19937&)> beforeCycle = {},
                              std::atomic<int>* ended = nullptr) {
    return std::thread([&poller, &stop, beforeCycle = std::move(beforeCycle), ended] {
        std::mt19937 random(1);
        while (!stop) {
            if (poller.IsHeldBack()) poller.Resume();
            if (random() % 2) poller.RequestRead();
            if (beforeCycle) beforeCycle(random);
            poller.Cycle();
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        }
        if (ended) ++*ended;
    });
}

// A window scanner's thread until stop: the model lock as a scan takes it, one node command under it
// (which a thread that wants the lock cancels), then a pause, longer after it gave way. ended, when
// given, counts the thread's end.
inline std::thread Scanner(CQel& model, const std::atomic<bool>& stop, unsigned seed, std::function<void()> command,
                           std::atomic<int>* ended = nullptr) {
    return std::thread([&model, &stop, seed, command = std::move(command), ended] {
        std::mt19937 random(seed);
        std::atomic<bool> goOn{true};
        while (!stop) {
            goOn = true;
            {
                const mtst::ScanLock lock(&model, goOn);
                if (lock.Held()) {
                    const ovra::CancelScope cancel(&goOn);
                    command();
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % (goOn ? 1000 : 5000)));
        }
        if (ended) ++*ended;
    });
}

// The UI thread's waits for the model lock: the longest blocked time and wall time, and how often the
// lock was taken when it asked (over 1 ms).
struct UiLockWaits {
    // Takes the lock as the UI thread does; null when it could not.
    CSingleLock* Lock(CQel& model) {
        const testsupport::ThreadTimes before = testsupport::ThreadTimes::Now();
        const auto start = std::chrono::steady_clock::now();
        CSingleLock* lock = nullptr;
        model.LockNE(lock);
        const long long wall =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        const testsupport::ThreadTimes after = testsupport::ThreadTimes::Now();
        if (wall > 1000000) ++waited;
        longestNs = std::max(longestNs, testsupport::ThreadTimes::BlockedNs(wall, before, after));
        longestWallNs = std::max(longestWallNs, wall);
        return lock;
    }
    double LongestMs() const { return static_cast<double>(longestNs) / 1e6; }
    double LongestWallMs() const { return static_cast<double>(longestWallNs) / 1e6; }
    long long longestNs = 0, longestWallNs = 0;
    int waited = 0;
};

}  // namespace lockstress
