// Reads or writes a list of configuration items one after the other under the progress window.
#pragma once
#include <array>
#include <list>
#include <memory>

#include "CfgItems/CfgObject.h"
#include "NodeModel/ProgressInfo.h"

class COvraCore;
class CQel;

// After a successful write of its item, the unit is reset and the pass waits for it.
struct CPrgsResetRecord {
    unsigned m_nResetItemId = 0;
    int m_nWaitSeconds = 0;
    unsigned m_nCountdownTextId = 0;
    int m_nUnit = 0;
    // A unit reset: the unit restarts before it answers.
    bool m_bReturnsAlwaysError = false;
    // A Cancel ends the wait after the reset (the caller says the unit is restarting); else the wait
    // runs to its end.
    bool m_bCancelEndsWait = false;
};

struct CPrgsCfgObject {
    CCfgObject* m_pItem = nullptr;
    std::unique_ptr<CPrgsResetRecord> m_pReset;
    int m_nUnit = 0;
    int m_nSb = -1;
    int m_nFault = -1;
    // The item held an edit the node had not got when it was listed (a settings sheet keeps it).
    bool m_bUnsentBefore = false;
    // The item held a value read from the node when it was listed.
    bool m_bReadBefore = false;
};

class CPrgsCfgActor : public CQelProgressActor {
public:
    CPrgsCfgActor();
    ~CPrgsCfgActor() override;

    CQel* m_pModel = nullptr;
    COvraCore* m_pLink = nullptr;

    // By id in the model's current network element; 0 also when the item is already listed.
    long AddCfgObject(int unit, unsigned itemId, int sb = -1, int fault = -1, CCfgObject** out = nullptr);
    long AddCfgObject(CCfgObject* item, int unit, int sb = -1, int fault = -1);
    // Puts a listed item last, so a send writes it after every other (first under option 2, which
    // sends last-first): calls in turn give their order.
    void MoveToEnd(const CCfgObject* item);
    // record: owned by the entry from now on (null: no change).
    long SetResetAfterWrite(int unit, unsigned itemId, int sb, int fault, CPrgsResetRecord* record);

    void SaveAll();
    void RestoreAll();
    // Forgets the failures of an earlier run.
    using CQelProgressActor::DeleteFailedList;
    // Marks the listed items unread, so the next refresh reads them again, and makes that their undo
    // point. An item holding an edit the node has not got keeps it, its mark and its undo point.
    void ClearFlags();
    // The same for the items of one unit, of the units it holds and of the node itself (0: the node,
    // every item): what a restart or a restore of that unit may have changed.
    void ClearFlags(int unit);
    // Forgets every item (their model is about to be replaced).
    void Clear() {
        m_entries.clear();
        m_bFailed = false;
        m_lPassResult = 0;
    }

    bool IsRefreshNeeded() override;
    bool IsSendNeeded() override;
    long ActRefresh(CQelProgressInfo& progress) override;
    long ActSend(CQelProgressInfo& progress) override;

    const std::list<CPrgsCfgObject>& Entries() const { return m_entries; }
    // The item's entry; null when it is not listed.
    CPrgsCfgObject* FindEntry(const CCfgObject* item);

protected:
    CCfgObject* LookUp(int unit, unsigned itemId, int sb, int fault) const;
    long WriteResetAfterWrite(CPrgsCfgObject& entry, CQelProgressInfo& progress);
    // A hook for the parsed variant, after a successful read of entry.
    virtual void AfterRead(CPrgsCfgObject&) {}
    char* Buffer() { return m_buffer.data(); }

private:
    // The send's marks after the node's answer, set under the item's lock and only when no edit came
    // since before: an edit typed meanwhile stays, marked for the next send.
    static void PutBackRefused(CCfgObject& item, const CCfgObject::ReadToken& before);
    static void TakeAsSent(CCfgObject& item, const CCfgObject::ReadToken& before);

    std::array<char, 4096> m_buffer{};
    std::list<CPrgsCfgObject> m_entries;
    bool m_bFailed = false;
    long m_lPassResult = 0;
};

// Always reads; takes the digits of a "BER counter" from the raw answer.
class CPrgsParsedCfgActor : public CPrgsCfgActor {
public:
    bool IsRefreshNeeded() override { return true; }
    long ActRefresh(CQelProgressInfo& progress) override;

protected:
    void AfterRead(CPrgsCfgObject& entry) override;
};
