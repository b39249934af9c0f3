// Lookups and the model lock shared by the test engine and the test cores.
#pragma once
#include <atomic>

#include "CfgItems/QelResults.h"

class CCfgObject;
class CQel;
class CQelVg;
class CSingleLock;

namespace mtst {

// 0x8000FFDE: a missing object or a failed allocation.
constexpr long kMissing = QEL_E_FAIL;

// Unit numbers above this one are far-end units: hop = unit / 1000, unit = unit % 1000.
constexpr unsigned kLastNearUnit = 1000;

// Where an item sits and how its commands address it.
struct ItemPlace {
    CCfgObject* item = nullptr;
    CQelVg* holder = nullptr;
    unsigned unit = 0;  // near-end unit, or the unit inside the far node
    int hop = 0;        // 0 for a near-end item
};

// Finds the item with guid under unit, sub-block and fault (-1: none). A far-end unit (above 1000)
// needs a sub-block and takes no fault; a fault needs a sub-block: without one there is no object to
// search and the lookup fails. A found far-end item is marked for its hop. kMissing when anything is
// missing; nothing is marked then.
long FindItem(CQel* root, unsigned unit, unsigned guid, int sb, int fault, ItemPlace& out);

// Holds the model lock for the life of the object; nothing without a model root or when the calling
// thread holds it already.
class ModelLock {
public:
    explicit ModelLock(CQel* root);
    ~ModelLock();
    ModelLock(const ModelLock&) = delete;
    ModelLock& operator=(const ModelLock&) = delete;

private:
    CQel* m_root;
    CSingleLock* m_lock = nullptr;
};

// The model lock of a scanner's read. While it waits for the lock and holds it, the scanner's flag
// is named to the model, so a UI thread that wants the lock clears it: the wait ends, or the node
// command under it gives up within the link's cancel slice (read inside an ovra::CancelScope on the
// same flag). Held() false: the flag was cleared first and nothing is held.
class ScanLock {
public:
    ScanLock(CQel* root, std::atomic<bool>& goOn);
    ~ScanLock();
    bool Held() const { return m_held; }
    ScanLock(const ScanLock&) = delete;
    ScanLock& operator=(const ScanLock&) = delete;

private:
    CQel* m_root;
    std::atomic<bool>& m_goOn;
    CSingleLock* m_lock = nullptr;
    bool m_held = true;
};

// The model lock of a run's item: a scan that holds it (waiting on a silent node, say) is asked to
// give way, and the run's Cancel ends the wait. Held() false: cancelled first, nothing held.
class RunLock {
public:
    RunLock(CQel* root, const std::atomic<bool>& goOn);
    ~RunLock();
    bool Held() const { return m_held; }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    CQel* m_root;
    CSingleLock* m_lock = nullptr;
    bool m_held = true;
};

// The command parameter of a sub-block or fault number (-1: absent).
unsigned Param(int v);

// After an item's read (model lock held): an answer is kept as the item's last good value; a read
// that failed leaves the value as it was but marks the item not read, so nothing shows it as the
// node's. True when the node answered.
bool TakeRead(CCfgObject* item, long result);

// A read that got no answer (no answer in time, the wait given up, the link lost, not sent): a walk
// stops there, and what the node holds for the items after it is not known either. A refusal is an
// answer: the walk goes on.
bool GotNoAnswer(long result);

// A read that ended without an answer after goOn was cleared (Stop, or the UI thread's turn at the
// model lock): the wait was given up, the node was not found silent.
bool CutShort(long result, const std::atomic<bool>& goOn);

// An item the failed scan did not get to read (model lock held): what the node holds now is not known,
// so its control shows it not read; its value stays, and so does an edit not sent yet.
void LeaveUnread(CCfgObject* item);

// The item holds the node's value or an edit of the user's (model lock held); else its control
// shows that it is not read, and only a choice the user makes on it is sent.
bool HoldsNodeValue(const CCfgObject* item);
// A choice the user made where the item holds no value of the node's goes out as made, even where the
// model holds the same value from before: the node may hold another (model lock held).
void KeepChoiceOverUnread(CCfgObject* item, bool read);

}  // namespace mtst
