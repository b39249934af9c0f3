// The loopbacks of the loopback window: per page a lists container with its own scan thread, per
// group of loops a list, per loop item its loops; the items are also given to the test engine.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TstScanner.h"
#include "base/MessageTarget.h"

class CCfgObject;
class COvraCore;
class CQel;
class CQelVg;
class CTstCore;
class CTstLoopbackList;

struct CTstCfgObject {
    CCfgObject* m_pItem = nullptr;  // the model's
    unsigned m_nUnit = 0;           // near-end unit, or the unit inside the far node
    int m_nSb = -1;
};

// One loop: one value of a loop item.
class CTstLoopback {
public:
    CTstLoopback(CTstCfgObject* cfg, CQelVg* holder, int index, CTstLoopbackList* list, unsigned char flag)
        : m_pCfg(cfg), m_pHolder(holder), m_nIndex(index), m_pList(list), m_nValue(index), m_nFlag(flag) {}

    // requested: -1 for a plain toggle, else the node attribute wanted.
    long Toggle(int requested);
    bool IsActive() const;
    std::string GetTooltip() const;

    CTstCfgObject* GetCfgObject() const { return m_pCfg; }
    CCfgObject* GetItem() const { return m_pCfg ? m_pCfg->m_pItem : nullptr; }
    CQelVg* GetHolder() const { return m_pHolder; }
    int GetIndex() const { return m_nIndex; }
    int GetValue() const { return m_nValue; }
    unsigned char GetFlag() const { return m_nFlag; }
    CTstLoopbackList* GetList() const { return m_pList; }

    // The node attribute that turns a loop of this index on.
    static int ActiveAttribute(int index);
    static const char* LoopName(int index);

private:
    CTstCfgObject* m_pCfg;
    CQelVg* m_pHolder;
    int m_nIndex;
    CTstLoopbackList* m_pList;
    int m_nValue;
    unsigned char m_nFlag;
};

class CTstLoopbackList {
public:
    static constexpr int kBufferSize = 4096;
    // Kinds of AddLoop: one loop (index 0), two (0, 1), four (0 to 3).
    enum Kind { kOne = 0, kTwo = 1, kFour = 2 };

    explicit CTstLoopbackList(CQel* root) : m_pRoot(root) {}

    long AddLoop(int kind, unsigned unit, unsigned guid, int sb, unsigned char flag);
    const std::vector<std::unique_ptr<CTstLoopback>>& Loops() const { return m_loops; }
    const std::vector<std::unique_ptr<CTstCfgObject>>& Items() const { return m_items; }
    CTstLoopback* GetFirstLoop(std::size_t& pos) const;
    CTstLoopback* GetNextLoop(std::size_t& pos) const;
    long ToggleLoop(CTstLoopback* loop, int requested);
    void ClearReadFlags();
    CQel* GetModelRoot() const { return m_pRoot; }

    // The loop-state rules on a loop item, without locking.
    static long SetLoopAttribute(CTstLoopback& loop, int requested);

private:
    CQel* m_pRoot;
    std::vector<std::unique_ptr<CTstCfgObject>> m_items;
    std::vector<std::unique_ptr<CTstLoopback>> m_loops;
};

class CTstLoopbackCore;

class CTstLoopbackListsContainer : public mtst::CTstScanner {
public:
    static constexpr int kBufferSize = 4096;

    CTstLoopbackListsContainer(CTstLoopbackCore& owner, int id, CQel* root, COvraCore* link);
    ~CTstLoopbackListsContainer() override;

    int GetId() const { return m_nId; }
    // Lists are owned here; a new id, -1 when none was free.
    int AddList(mtst::CTstIdDrawer& ids);
    CTstLoopbackList* FindList(int id);
    std::vector<CTstLoopbackList*> Lists();
    // A list of this container has a loop on that item.
    bool HoldsItem(const CCfgObject* item);

protected:
    ScanEnd Scan() override;
    void Scanned(ScanEnd end) override;
    COvraCore* ScanLink() const override { return m_pLink; }

private:
    CTstLoopbackCore& m_owner;
    int m_nId;
    CQel* m_pRoot;
    COvraCore* m_pLink;
    std::vector<char> m_buffer;
    std::mutex m_listsMutex;
    std::map<int, std::unique_ptr<CTstLoopbackList>> m_lists;
};

class CTstLoopbackCore {
public:
    CTstLoopbackCore();
    ~CTstLoopbackCore();
    CTstLoopbackCore(const CTstLoopbackCore&) = delete;
    CTstLoopbackCore& operator=(const CTstLoopbackCore&) = delete;

    void SetModelRoot(CQel* root) { m_pRoot = root; }
    CQel* GetModelRoot() const { return m_pRoot; }
    void SetLink(COvraCore* link) { m_pLink = link; }
    void SetNotificationWindow(std::shared_ptr<base::MessageTarget> target);

    int CreateContainer(int scanInterval);
    void StartContainer(int id);
    void StopContainer(int id);
    int SetActiveContainer(int id);
    int GetActiveContainer() const { return m_nActive; }
    CTstLoopbackListsContainer* FindContainer(int id);
    void SetScanIntervalAll(int seconds);
    void ClearReadFlagsAll();
    // Every container's items were read now (a Refresh).
    void MarkReadAll();
    void MarkUnansweredAll();
    // A Refresh that ended otherwise (cancelled, refused): it stands for a scan all the same.
    void MarkRefreshedAll();
    void RemoveAllContainers();

    int CreateList(int containerId);
    CTstLoopbackList* FindList(int containerId, int listId);

    // Loop groups: loops into the list, the items into the engine; the last registration's result,
    // or kHeldElsewhere when every item is another list's of the container already (nothing added).
    static constexpr long kHeldElsewhere = 1;
    long AddTarvexLoops(int container, int list, CTstCore* engine, unsigned unit);
    long AddTarvexLoopsChecked(int container, int list, CTstCore* engine, unsigned unit);
    long AddTarvexLoops34(int container, int list, CTstCore* engine, unsigned unit);
    long AddTributaryLoops(int container, int list, CTstCore* engine, int firstSb, unsigned unit);
    long AddChannelLoops(int container, int list, CTstCore* engine, unsigned unit, bool wide);
    long AddRadioLoop(int container, int list, CTstCore* engine, unsigned unit);
    long AddRadioLoop2(int container, int list, CTstCore* engine, unsigned unit);
    long AddTormLoops(int container, int list, CTstCore* engine, unsigned unit, unsigned char flag);
    long AddTormLoopsReversed(int container, int list, CTstCore* engine, unsigned unit);

    static base::MessageId Message();
    mtst::CTstIdDrawer& Ids() { return m_ids; }

private:
    friend class CTstLoopbackListsContainer;
    struct Group {
        int kind;
        unsigned guid;
        int sb;
        unsigned char flag = 0;
    };
    long AddGroups(int container, int list, CTstCore* engine, unsigned unit, const std::vector<Group>& groups);
    // wParam 0: every item answered; 1: an item failed or the scan was cut short.
    void PostScanned(int id, mtst::CTstScanner::ScanEnd end);

    CQel* m_pRoot = nullptr;
    COvraCore* m_pLink = nullptr;
    std::mutex m_lock;
    std::map<int, std::unique_ptr<CTstLoopbackListsContainer>> m_containers;
    int m_nActive = -1;
    std::mutex m_windowMutex;
    std::shared_ptr<base::MessageTarget> m_window;
    mtst::CTstIdDrawer m_ids;
};
