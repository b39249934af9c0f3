// The model root: holds the one network element under the model lock, tells listeners of
// rebuilds, keeps the death row and answers the program's queries.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CfgItems/QelResults.h"
#include "NodeModel/FePosition.h"
#include "NodeModel/NodeFileIF.h"
#include "NodeModel/Notifier.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelCcoQueryIF.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "NodeModel/QelSettingsIF.h"
#include "NodeModel/VersionDB.h"
#include "base/Event.h"

class CQelNeQuery;

enum QelNodeType { QelNodePelta = 0, QelNodeTRESK = 1 };
enum actionsOnModel { aom_clear_modified = 0, aom_save = 1, aom_restore = 2 };
enum QelPrintTypes { QelPrintDefault = 0 };

struct FE_DATA {
    std::uint32_t fe;
    char name[80];
    char key[12];
};

class CQel;

// The lock object LockNE hands out; UnLockNE releases and deletes it.
class CSingleLock {
public:
    explicit CSingleLock(CQel& root) : m_root(root) {}
    CQel& m_root;
};

class CQel {
public:
    // Makes the network element of a node type text ("Vantor 19", "Vantor TRESK", ...); the
    // node families install it. Null when the type can't be made.
    using NeFactory = std::function<CQelNe*(const std::string& nodeType, CQel* root)>;

    CQel();
    ~CQel();
    CQel(const CQel&) = delete;
    CQel& operator=(const CQel&) = delete;

    static CQel* GetInstance();
    // The current network element. The raw pointer is for the thread that replaces elements and for
    // holders of the model lock; a thread that may meet a replacement (the UI while the connect
    // worker runs) takes GetNode, which keeps the element alive while it is held.
    CQelNe* GetNodePtr() const {
        std::lock_guard<std::mutex> g(m_neMutex);
        return m_ne.get();
    }
    std::shared_ptr<CQelNe> GetNode() const {
        std::lock_guard<std::mutex> g(m_neMutex);
        return m_ne;
    }
    void SetRegistryInfo(CQelSettingsIF* settings) { m_settings = settings; }
    CQelSettingsIF* GetRegistryInfo() const { return m_settings; }
    void SetSwdlPacketEffectiveSize(int size) { m_swdlPacketSize = size; }
    void SetSwdlContinue(bool on) { m_swdlContinue = on; }
    bool GetSwdlContinue() const { return m_swdlContinue; }
    void SetSavingFromFileToNode(bool on) { m_savingFromFile = on; }
    bool GetSavingFromFileToNode() const { return m_savingFromFile; }
    void SetCCOInterfaceObject(CQelNodeFileIF* storage);
    // What the last read of the node did not get of the program's own storage (cross-connection
    // banks), one line each; empty when it got everything.
    std::string StorageNotReadText() const;
    // What the last send to the node left of that storage when it failed; empty otherwise.
    std::string StorageSendFailureText() const;
    CQelNotifier& GetNotifier() { return m_notifier; }
    void SetNeFactory(NeFactory factory) { m_factory = std::move(factory); }

    // Model lock (count 1, not re-entrant). While the UI thread (the one that made the model) waits
    // for it, no other thread takes it: the UI thread has it next. The UI thread asks the holders
    // that named a yield flag to give way at every slice of its wait; a holder that does not let go
    // within kUiWaitBoundMs makes a menu command (base::RefusableScope) refused with WouldBlock.
    static constexpr int kUiWaitBoundMs = 1000;
    CSingleLock* LockNE(CSingleLock*& lock);
    void UnLockNE(CSingleLock* lock);
    // True when the calling thread holds the model lock.
    bool IsLockedByMe() const { return m_owner.load() == std::this_thread::get_id(); }
    // A holder whose node reads may be given up (the status poller) names its link cancel flag
    // before it takes the lock and withdraws it (null) after letting the lock go. When the UI
    // thread (the one that made the model) finds the lock taken, it clears that flag before it
    // waits: the holder's wait on the node ends within the link's cancel slice and it lets the
    // lock go. Workers take turns with the holder as before. One such holder at a time.
    void SetYieldFlag(std::atomic<bool>* goOn);
    // Asks a holder that named its flag to give its node reads up now (a progress run about to
    // start calls it before it takes the lock).
    void AskHolderToYield();
    // Asks only the holder named by SetYieldFlag (the status poller) to give its node reads up: a
    // read the user asked for then does not queue behind its wait on a silent node.
    void AskStatusReadToYield();
    // How often a waiter asked the holder to give the lock up.
    int YieldsAsked() const { return m_yieldsAsked.load(); }
    // Other holders whose node reads may be given up (a window's scanners, beside the poller) name
    // their flags here while they wait for or hold the lock; a waiting UI thread clears them too.
    void AddYieldFlag(std::atomic<bool>* goOn);
    void RemoveYieldFlag(std::atomic<bool>* goOn);
    // Takes the model lock unless *goOn reads false first (nullptr and nothing held then).
    CSingleLock* LockNEWhile(CSingleLock*& lock, const std::atomic<bool>& goOn);
    // Waits until a worker could take the model lock (and leaves it free), asking the holders that
    // named a flag to give way at every slice, while *goOn reads true. waiting runs once, at the
    // first slice the lock was not free. False when *goOn went false first.
    bool WaitUntilFree(const std::atomic<bool>& goOn, const std::function<void()>& waiting);
    // How many threads wait for the model lock now (a test's view of the queue).
    int LockWaiters() const;
    // A test's watch on the lock's holders (none in the program): describe() is asked, as a thread
    // takes the lock, where it takes it (a test notes its stack); longWait() is told of each wait of
    // the UI thread longer than limitMs, with what the holder at that moment said as it took the lock.
    struct HolderWatch {
        int limitMs = 100;
        std::function<std::string()> describe;
        std::function<void(double waitedMs, const std::string& holder)> longWait;
    };
    static void SetHolderWatch(std::shared_ptr<HolderWatch> watch);

    int RegisterNIF(CQelNotificationIF* listener) {
        m_notifier.Register(listener);
        return 0;
    }
    long UnRegisterNIF(CQelNotificationIF* listener) {
        return m_notifier.UnRegister(listener) ? 0 : QEL_E_FAIL;
    }

    // Network-element life cycle
    void DeleteNetworkElement();
    long OnManageConnect(COvraCore* link, CQelProgressInfo& progress, bool readAll);
    long OnManageConnect(COvraCore* link, std::string& nodeVariable, int variableType, int& port,
                         CQelProgressInfo& progress, bool readAll);
    long OnManageNew(QelNodeType type);
    long CreateNewNetworkElement(const std::string& nodeType);
    // Loads a node-file body into a new network element that replaces the current one only
    // when the whole load succeeded; a failed load leaves the current model as it was.
    long LoadNetworkElement(const std::string& nodeType, CQelFile& file, const std::string& version);
    long CreateFileFromWizard(QelNodeType type, const CQelFePosition* records, unsigned count, unsigned mode);
    static long NodeTypeCheck(const std::string& nodeType);
    long NodeTypeCheckFromNode(COvraCore* link, BYTE* buffer, std::string& nodeType,
                               CQelProgressInfo& progress);
    CQelNe* MakeNetworkElement(const std::string& nodeType);
    CQelNe* MakeNetworkElement(QelNodeType type);

    // Death row: unit numbers as the node's status gives them, per hop (0 the near end, then each of
    // the far-end manager's hops).
    static constexpr int kDeathRowHops = 5;
    void setFeDead(const int& unit, const int& hop);
    bool amIAlive(const int& unit, const int& hop) const;
    void flushDeathRow();

    // Queries; each holds the model lock unless the caller already does.
    long QueryFeNumber(int& fe, const BYTE positionBytes[]);
    long QueryFeNumber(int& fe, const std::string& slotName);
    long QueryFeNumber(BYTE slotByte, unsigned& fe);
    long QuerySlotByte(unsigned fe, BYTE& slotByte);
    long QueryHWType(short fe, std::string& type);
    long QueryNEType(std::string& type);
    long QueryFeName(unsigned fe, std::string& name);
    long QueryFeLongTypeName(unsigned fe, std::string& name);
    long QuerySbName(unsigned fe, unsigned sb, std::string& name);
    long QuerySbNameEx(unsigned fe, unsigned sb, std::string& name, COvraCore* link);
    // out may be null (count only); otherwise *count holds its capacity in entries on entry.
    long QueryFEConfiguration(FE_DATA* out, int* count);
    // readNow: a header over values just read from the node marks an identity item whose read
    // failed "Not read" instead of showing the earlier read's value as the node's.
    long GetHeaderData(QelPrintTypes type, std::string texts[10], bool readNow = false);
    static long GetFooterData(QelPrintTypes type, std::string texts[6]);
    long QueryEffectiveDataSizeForTFTPDATABLOCK(COvraCore* link, unsigned fe, int mode, int& size);
    long QuerySWDLFenkChannelNumber(COvraCore* link, unsigned fe, int kind, int& channel);
    bool QueryFeSupportSWDLFenkChannels(unsigned fe);
    long SelectSWDLFenkChannel(COvraCore* link, unsigned fe, int kind, int& useChannel, int& requestedChannel,
                               std::string& errorText);
    long SetFmtFaultStatus(BYTE slotByte, int status);
    long SetFmtFaultStatus(unsigned fe, int status);
    long SetFarendFaultStatus(int hop, int unit, int status);
    bool CheckModifiedCfgItems();
    bool CheckModel();
    void MarkCfgDwldItems();
    void ClearAllCfgItemStatus();
    // Unknown actions do nothing.
    bool ActionOnModel(int action);
    long CreateNeEnum(CQelNeQuery*& query);
    long DestroyNeEnum(CQelNeQuery* query);

    long QueryOperatingMode(unsigned& mode);
    long QueryOperatingModeFut(unsigned& mode);
    long QueryActiveIUSlotByte(BYTE& slot);
    long QueryActiveOUSlotByte(BYTE& slot);
    long QueryActiveOUSlotByteFut(BYTE& slot);
    // Cross-connection answers of a network element that has them (CQelCcoQueryIF), else QEL_E_FAIL.
    long QueryCcoPortCapacity(int port, int& count, QelCcoCapacity* list, int capacity);
    long QueryCcoPortTypeData(int port, unsigned long& type);
    long QueryCcoPortName(int port, std::string& name);
    long QueryTarvexRadio(unsigned bus, unsigned& radioFe, int iu);
    long QueryCcoTarvexBFIConnection(int fe, int bus, int& bfi);
    long QueryCcoTarvexInUseFlag(int bus, int& inUse);

    const std::vector<CQelFePosition>& GetWizardRecords() const { return m_wizardRecords; }

private:
    friend class CQelQueryLock;
    // Takes the model lock, asking a holder that may give up its node reads to do so first.
    void AcquireLock();
    // Takes the lock when it is free and, for a thread other than the UI thread, no UI thread
    // waits for it (m_lockMutex held).
    bool TakeIfFree(bool ui);
    bool TryLock();
    void ReleaseLock();
    // Puts ne (may be null) in place of the current network element under the lock; the old one
    // goes when its last holder lets it go.
    void InstallNetworkElement(CQelNe* ne);
    // Runs f on the current element's cross-connection answers under the lock.
    template <class F>
    long WithCco(F f);

    // Written under the model lock and m_neMutex, read under either.
    std::shared_ptr<CQelNe> m_ne;
    mutable std::mutex m_neMutex;
    CQelNodeFileIF* m_storage = nullptr;
    std::vector<CQelFePosition> m_wizardRecords;
    mutable std::mutex m_lockMutex;
    std::condition_variable m_lockFree;
    bool m_locked = false;  // under m_lockMutex
    int m_waiters = 0;      // under m_lockMutex
    std::atomic<std::thread::id> m_owner{};
    std::mutex m_yieldMutex;
    std::atomic<bool>* m_yield = nullptr;  // under m_yieldMutex
    std::atomic<int> m_yieldsAsked{0};
    std::vector<std::atomic<bool>*> m_yieldFlags;  // under m_yieldMutex
    int m_uiWaiting = 0;  // under m_lockMutex
    std::string m_holderSite;  // under m_lockMutex, while a holder watch is set
    const std::thread::id m_uiThread = std::this_thread::get_id();
    CQelNotifier m_notifier;
    int m_swdlPacketSize = -1;
    bool m_swdlContinue = false;
    mutable std::mutex m_deathMutex;
    std::vector<int> m_deathRow[kDeathRowHops];
    CQelSettingsIF* m_settings = nullptr;
    bool m_savingFromFile = false;
    NeFactory m_factory;
};

// Holds the model lock for a query unless the calling thread already holds it. Inside a
// base::NoWaitScope a lock that is taken throws base::WouldBlock instead of waiting.
class CQelQueryLock {
public:
    // wait false: takes the lock only when it is free now; Held() tells (a window that must not
    // wait for a scan on the node redraws later instead).
    explicit CQelQueryLock(CQel* root, bool wait = true);
    bool Held() const { return m_held; }
    ~CQelQueryLock();
    CQelQueryLock(const CQelQueryLock&) = delete;
    CQelQueryLock& operator=(const CQelQueryLock&) = delete;

private:
    CQel* m_root;
    bool m_taken = false;
    bool m_held = true;
};

#include "NodeModel/NeQuery.h"
