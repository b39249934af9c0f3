// The progress actor of the test windows: writes the test items the user changed and reads the
// ones the window marks for reading, under the progress runner's worker.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NodeModel/ProgressInfo.h"
#include "base/MessageTarget.h"

class CCfgObject;
class COvraCore;
class CQel;

// One listed item and how its commands address it on the node.
struct CTstCoreCfgObject {
    CCfgObject* m_pItem = nullptr;  // the model's; never deleted here
    unsigned m_nUnit = 0;           // near-end unit, or the unit inside the far node
    int m_nSb = -1;
    int m_nFault = -1;
};

class CTstCore : public CQelProgressActor {
public:
    static constexpr int kBufferSize = 4096;
    // wParam of the window's "TstCoreNotification".
    enum Notification { kDone = 0, kFailed = 1, kRefreshStart = 2 };

    CTstCore();
    ~CTstCore() override;
    // Before a run: one the Cancel ends before it begins then lists no earlier failure.
    using CQelProgressActor::DeleteFailedList;

    void SetModelRoot(CQel* root) { m_pRoot = root; }
    void SetLink(COvraCore* link) { m_pLink = link; }
    // Where the end notifications are posted; null: none.
    void SetNotificationWindow(std::shared_ptr<base::MessageTarget> target);
    std::shared_ptr<base::MessageTarget> GetNotificationWindow() const;
    // Runs on the worker at the start of every refresh, before the first read, while the run waits
    // for it; it clears the read bit of the items to be read again (the window's node work stays off
    // the UI thread this way).
    void SetRefreshStartHandler(std::function<void()> handler) { m_onRefreshStart = std::move(handler); }
    // Runs on the worker at the end of every send, after the last write and before the end is
    // posted (model lock free).
    void SetSendEndHandler(std::function<void()> handler) { m_onSendEnd = std::move(handler); }
    // Called by the refresh-start handler, on the worker: the refresh under way leaves the item alone
    // (its unit does not answer, its hop is down). It is neither read nor marked read: what the node
    // holds there is not known. why < 0: the read that found it out of reach failed (why), and the
    // item is listed as not read, with reason.
    void SkipOnThisRefresh(const CCfgObject* item, long why = 0, std::string reason = {}) {
        m_skipped[item] = Skip{why, std::move(reason)};
    }

    // position 1: at the head, else at the tail.
    long AddCfgObject(unsigned unit, unsigned guid, int sb, int fault, int position);
    long AddCfgObjectEntry(CCfgObject* item, unsigned unit, int sb, int fault, int position);
    long AddCopy(const CTstCoreCfgObject& entry, int position);
    long FindCfgObject(const CTstCoreCfgObject*& entry, const CCfgObject* item) const;
    void RemoveAll() { m_entries.clear(); }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const std::vector<CTstCoreCfgObject>& Entries() const { return m_entries; }

    void SaveAll();
    void RestoreAll();

    bool IsSendNeeded() override;
    long ActSend(CQelProgressInfo& progress) override;
    long ActRefresh(CQelProgressInfo& progress) override;

    static base::MessageId Message();

private:
    long Run(CQelProgressInfo& progress, bool send);
    // After an item's write or read (model lock held): keeps what the node answered, or lists the failure.
    void TakeResult(const CTstCoreCfgObject& e, long r, bool send);
    void Notify(bool visited);

    CQel* m_pRoot = nullptr;
    COvraCore* m_pLink = nullptr;
    std::vector<char> m_buffer;
    std::vector<CTstCoreCfgObject> m_entries;
    bool m_bFailed = false;
    long m_lLastFailure = 0;
    mutable std::mutex m_windowMutex;
    std::shared_ptr<base::MessageTarget> m_window;
    std::function<void()> m_onRefreshStart;
    std::function<void()> m_onSendEnd;
    struct Skip {
        long why;
        std::string reason;
    };
    std::map<const CCfgObject*, Skip> m_skipped;  // this refresh's; touched on the worker alone
};
