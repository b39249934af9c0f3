// Configuration backup of one unit (the owner) in the storage of another unit: the automatic
// storing and restoring switches, the store and restore commands, the ids of stored backups.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "NodeModel/ProgressInfo.h"

class CCfgList;
class CCfgVoid;
class CCfgObject;
class CQelFe;
class CQelNe;
class COvraCore;
class CQelFeCBContext;

struct CQelCfgBackUpId {
    std::uint8_t holderSlot = 0;  // the unit in whose storage the backup lies
    std::uint32_t type = 0;       // whose backup it is
    std::uint32_t storage = 0;
};

class CQelFeStoreActor : public CQelProgressActor {
public:
    CQelFeStoreActor(COvraCore* link, CQelFeCBContext* context) : m_link(link), m_context(context) {}
    bool IsSendNeeded() override { return true; }
    long ActSend(CQelProgressInfo& progress) override;

private:
    COvraCore* m_link;
    CQelFeCBContext* m_context;
};

class CQelFeRestoreActor : public CQelProgressActor {
public:
    CQelFeRestoreActor(COvraCore* link, CQelFeCBContext* context) : m_link(link), m_context(context) {}
    bool IsSendNeeded() override;
    long ActSend(CQelProgressInfo& progress) override;

private:
    COvraCore* m_link;
    CQelFeCBContext* m_context;
};

class CQelFeGetCfgBupIdsActor : public CQelProgressActor {
public:
    CQelFeGetCfgBupIdsActor(COvraCore* link, CQelFeCBContext* context) : m_link(link), m_context(context) {}
    bool IsRefreshNeeded() override { return true; }
    long ActRefresh(CQelProgressInfo& progress) override;

private:
    COvraCore* m_link;
    CQelFeCBContext* m_context;
};

class CQelFeCBContext {
public:
    static constexpr int kWaitAfterRestoreSeconds = 45;

    explicit CQelFeCBContext(CQelFe* owner);
    virtual ~CQelFeCBContext();
    CQelFeCBContext(const CQelFeCBContext&) = delete;
    CQelFeCBContext& operator=(const CQelFeCBContext&) = delete;

    CCfgList* GetStoringStatusCfgObject() const { return m_storing.get(); }
    CCfgList* GetRestoringStatusCfgObject() const { return m_restoring.get(); }
    unsigned GetFeNumber() const;
    std::vector<CCfgObject*>& GetCfgPageCfgObjects();

    CQelProgressActor* GetStoreCfgActor(COvraCore* link);
    CQelProgressActor* GetRestoreCfgActor(COvraCore* link);
    CQelProgressActor* GetReadCfgBupIdsActor(COvraCore* link);

    // The node is closed again whatever happens: automatic storing back as it was, restoring too.
    long CfgBackUpStore(COvraCore* link, CQelProgressInfo* progress);
    // As the store; then the wait for the unit (a cancel ends it) and the re-read of the model.
    long CfgBackUpRestore(COvraCore* link, CQelProgressInfo* progress);
    long CfgBackUpGetBackUpIDs(COvraCore* link, CQelProgressInfo* progress);
    long HasStoredConfigData(bool& answer);
    long HasBackupDevice(bool& answer);
    const std::vector<CQelCfgBackUpId>& GetBackUpIds() const { return m_ids; }
    // The last store or restore sent its command (answered or not): the unit's settings may have moved.
    bool ActionCommandWentOut() const { return m_commandWentOut; }

protected:
    bool CreateDynVariables();
    long CfgBackUpActionOpen(COvraCore* link, int& storing, int& restoring, CQelProgressInfo* progress);
    long CfgBackUpActionClose(COvraCore* link, int storing, int restoring, CQelProgressInfo* progress);
    long CfgBackUpStoreNarrow(COvraCore* link, CQelProgressInfo* progress);
    long CfgBackUpRestoreNarrow(COvraCore* link, CQelProgressInfo* progress);
    long CfgBackUpRestoreUpdateNode(COvraCore* link, CQelProgressInfo* progress);
    std::uint8_t ConvCfgBackUpType2SlotByte(int type);

private:
    CQelNe* Ne() const;
    bool IsTRESK() const;
    long ReadItem(CCfgObject* item, COvraCore* link, unsigned unit);
    long WriteItem(CCfgObject* item, COvraCore* link);
    // Whether a unit of type h at slot hS can hold the owner's backup.
    bool Matches(int ownerType, std::uint8_t ownerSlot, int holderType, std::uint8_t holderSlot,
                 bool forDevice);
    long Run(COvraCore* link, CQelProgressInfo* progress, bool restore);

    CQelFe* m_owner;
    std::unique_ptr<CCfgList> m_storing;
    std::unique_ptr<CCfgList> m_restoring;
    std::unique_ptr<CCfgVoid> m_restoreCmd;
    std::unique_ptr<CCfgVoid> m_storeCmd;
    std::vector<std::uint8_t> m_buffer;
    std::unique_ptr<CQelFeRestoreActor> m_restoreActor;
    std::unique_ptr<CQelFeStoreActor> m_storeActor;
    std::unique_ptr<CQelFeGetCfgBupIdsActor> m_idsActor;
    std::vector<CCfgObject*> m_pageItems;
    std::vector<CQelCfgBackUpId> m_ids;
    // Set on the action's worker, read once its run is over.
    std::atomic<bool> m_commandWentOut{false};
};
