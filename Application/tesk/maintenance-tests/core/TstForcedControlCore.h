// Live monitor of the forced-control, internal-test and measurement-interface windows: one list
// of test items per page, re-read by its own thread while its page is the active one.
#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <cstdint>
#include <functional>
#include <vector>

#include "TstScanner.h"
#include "base/MessageTarget.h"

class CCfgObject;
class COvraCore;
class CQel;

struct CTstForcedControl {
    CCfgObject* m_pItem = nullptr;  // the model's
    unsigned m_nUnit = 0;
    int m_nSb = -1;
    int m_nPreset = -1;  // kept for the window
};

class CTstForcedControlCore;

class CTstForcedControlList : public mtst::CTstScanner {
public:
    static constexpr int kBufferSize = 4096;

    CTstForcedControlList(CTstForcedControlCore& owner, int id, CQel* root, COvraCore* link);
    ~CTstForcedControlList() override;

    int GetId() const { return m_nId; }
    // Near-end units only; kMissing when the unit, sub-block or item is not there.
    long AddControl(int preset, unsigned unit, unsigned guid, int sb);
    void ClearReadFlags();
    std::vector<CTstForcedControl> Controls() const;

protected:
    ScanEnd Scan() override;
    void Scanned(ScanEnd end) override;
    COvraCore* ScanLink() const override { return m_pLink; }

private:
    CTstForcedControlCore& m_owner;
    int m_nId;
    CQel* m_pRoot;
    COvraCore* m_pLink;
    std::vector<char> m_buffer;
    mutable std::mutex m_controlsMutex;
    std::vector<CTstForcedControl> m_controls;
};

class CTstForcedControlCore {
public:
    CTstForcedControlCore();
    ~CTstForcedControlCore();
    CTstForcedControlCore(const CTstForcedControlCore&) = delete;
    CTstForcedControlCore& operator=(const CTstForcedControlCore&) = delete;

    void SetModelRoot(CQel* root) { m_pRoot = root; }
    CQel* GetModelRoot() const { return m_pRoot; }
    void SetLink(COvraCore* link) { m_pLink = link; }
    void SetNotificationWindow(std::shared_ptr<base::MessageTarget> target);

    // The new list's id, -1 when no free id was found.
    int CreateList();
    int StartList(int id);
    CTstForcedControlList* FindList(int id);
    int SetActiveList(int id);
    int GetActiveList() const { return m_nActive; }
    // The active list's scan status for the side and status bars; 0 without an active list.
    // The read time of its last scan that got every answer (0: none yet).
    std::int64_t ActiveLastScanTime();
    // The active list's last scan had an item the node did not answer.
    bool ActiveScanFailed();
    int ActiveScanInterval();
    int ActiveSecondsToNextScan();
    // Every given list scans at the new rate.
    void SetScanInterval(const std::vector<int>& ids, int seconds);
    // The node's control timeout, read once at the end of every scan of a list (on its thread), so
    // the window shows it without reading the node itself; null: not read. goOn: the scanner's (a
    // UI thread that wants the model lock clears it).
    void SetControlTimeoutItem(CCfgObject* item, unsigned unit);
    // A scan that failed before its read of the control timeout (model lock held).
    void LeaveControlTimeoutUnread();
    // Each scan's verdict on the node's control time-out counts one; the last says whether the node
    // gave it (not: its read failed, or the node left an earlier read unanswered). The window shows a
    // time-out not given as not read even while a later scan holds the model.
    int TimeoutVerdicts() const { return m_nTimeoutVerdicts.load(); }
    bool TimeoutLastGiven() const { return m_bTimeoutLastGiven.load(); }
    // False when the node did not answer it.
    // held: called once the model lock is held, before the node is asked.
    bool ReadControlTimeout(COvraCore* link, std::vector<char>& buffer, std::atomic<bool>& goOn,
                            const std::function<void()>& held = {});
    void RemoveAllLists();

    static base::MessageId Message();
    mtst::CTstIdDrawer& Ids() { return m_ids; }

private:
    friend class CTstForcedControlList;
    // wParam 0: every item answered; 1: an item failed or the scan was cut short.
    void PostScanned(int id, mtst::CTstScanner::ScanEnd end);

    CQel* m_pRoot = nullptr;
    COvraCore* m_pLink = nullptr;
    std::mutex m_lock;
    std::map<int, std::unique_ptr<CTstForcedControlList>> m_lists;
    int m_nActive = -1;
    std::atomic<CCfgObject*> m_pTimeoutItem{nullptr};
    std::atomic<unsigned> m_nTimeoutUnit{0};
    std::atomic<int> m_nTimeoutVerdicts{0};
    std::atomic<bool> m_bTimeoutLastGiven{false};
    void NoteTimeoutVerdict(bool given);
    std::mutex m_windowMutex;
    std::shared_ptr<base::MessageTarget> m_window;
    mtst::CTstIdDrawer m_ids;
};
