// CDunmere: the software-management core. It keeps the units with software, their banks and the
// user's selection, and runs every operation as a transaction reporting through the callback.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SwmCallback.h"
#include "SwmSwUnit.h"
#include "SwmTransaction.h"

class CQel;

constexpr const char* kSwmTftpSubsystem = "Birrel Software Management CoreDLL";

std::int32_t SwmTftpCallback(void* callback, std::int32_t id, std::uint16_t event, std::intptr_t* data);
std::int32_t SwmTftpFreshCallback(void* transaction, std::int32_t id, std::uint16_t event, std::intptr_t* data);
std::int32_t SwmFreshCfgTftpCallback(void* callback, std::int32_t id, std::uint16_t event, std::intptr_t* data);
std::int32_t SwmTftpDownloadCallback(void* transaction, std::int32_t id, std::uint16_t event, std::intptr_t* data);

// A far node's VAMO indoor unit (type name "VAMO", any case) carries no software banks of its own.
bool SwmSkipsFarUnit(bool indoor, const std::string& typeName);

class CDunmere {
public:
    using UnitMap = std::map<std::string, std::shared_ptr<CSwmSwUnit>>;
    using Position = UnitMap::const_iterator;

    explicit CDunmere(CSwmCallback* callback);
    CDunmere();
    ~CDunmere();
    CDunmere(const CDunmere&) = delete;
    CDunmere& operator=(const CDunmere&) = delete;

    void AttachOvraCore(COvraCore* link);
    void DetachOvraCore();
    void AttachQEL(CQel* model);
    void DetachQEL();

    int ReadFEConfiguration();
    int ReadFarEndFeConfiguration();
    int AddSwmFe(int unit, const std::string& name, const std::string& slot);
    int GetNumberOfFEs() const { return static_cast<int>(m_fes.size()); }
    CSwmFE* GetFEAt(int index) const;
    short GetFENumber(int index) const;
    int ClearFEConfiguration();
    void DestroyFEs();

    int GetNumberOfSWUnits(int feIndex) const;
    CSwmSwUnit* GetSWUnitFirst(Position& pos, int feIndex) const;
    CSwmSwUnit* GetSWUnitNext(Position& pos, int feIndex) const;
    int ClearSWConfiguration();
    void DestroySWUnits();

    long RegisterReadSWConfiguration(int feIndex, CSwmCallback* callback);
    int ProcessConfigurationData(const std::string& path);
    int ProcessConfigurationData(const SSwmSwUnitInformation* records, int count);
    // -1 for a list that lacks a bank known before (cut short): nothing is taken from it.
    int ProcessRefreshConfigurationData(const std::string& path, short unit);
    int ProcessRefreshConfigurationData(const SSwmSwUnitInformation* records, int count, short unit);
    static char* CreateSWConfigurationFileName(char* buffer, short unit);
    static void ConvertSWUnitBEToLE(SSwmSwUnitInformation* info) { CSwmSwUnit::ConvertSWUnitBEToLE(info); }

    // The selection is built by the window and cleared by a refresh on its own thread: whoever walks
    // or changes the list holds LockSelections() meanwhile (AddSelection and the clears take it).
    std::vector<CSwmSelItem*>& GetSelectionList() { return m_selections; }
    std::unique_lock<std::recursive_mutex> LockSelections() const { return std::unique_lock(m_selMutex); }
    int AddSelection(CSwmSelItem* item);
    int ClearAllSelections();
    void ClearSelectionList();

    long RegisterDoSTBA(CSwmCallback* callback = nullptr);
    long RegisterCancelSTBA(CSwmCallback* callback = nullptr);
    long RegisterErase(CSwmCallback* callback = nullptr);
    long RegisterValidation(CSwmCallback* callback = nullptr);
    long RegisterFEsReset(CSwmCallback* callback = nullptr);
    // -1 for a label with CR, LF or a comma, or longer than 79 characters: it goes into a node command.
    long RegisterChngUL(const std::string& label, CSwmCallback* callback = nullptr);
    long RegisterSWSWCompatibilityRead(int feIndex, CSwmCallback* callback = nullptr);
    long RegisterHWSWCompatibilityRead(int feIndex, CSwmCallback* callback = nullptr);
    long RegisterHWHWCompatibilityRead(int feIndex, CSwmCallback* callback = nullptr);
    long RegisterCopy(CSwmCallback* callback = nullptr);
    long RegisterDownload(const std::string& imagePath, bool resume, CSwmCallback* callback = nullptr);
    long RegisterFreshSWConfiguration(CSwmCallback* callback = nullptr);
    void SetActiveTransactionInfo(const CSwmActiveTransactionInfo* info) { m_manager.SetActiveTransactionInfo(info); }
    long ActivateTransaction(long tid);
    // Stops the transaction: waits up to 2000 ms for its worker to end, then kills it.
    void StopTransaction(long tid);
    // Asks the transaction to stop and returns at once; true when its worker still runs and will
    // report its stopped end (step -1) when done.
    bool RequestStop(long tid) { return m_manager.RequestStop(tid); }

    long GetSWPacketInfo(CSwmPacketStateInfo& info, short unit);
    // The hop by which the far end behind hop reaches this node (1..4), read from the far-end manager;
    // kReverseHopDown when the hop is down, else the read's failure (negative). 0 is never read.
    int GetReverseHopId(int hop);
    static constexpr int kReverseHopDown = -1;
    // Why a copy from a far end of hop can't name its way back, given its reverse hop id; empty when it can.
    static std::string ReverseHopFailure(int reverse, int hop);
    // Copies the data of a K answer into out (capacity bytes); QEL_E_FAIL for no K answer or
    // data that do not fit.
    static long DecodeKMenuAnswer(const std::uint8_t* answer, int length, std::uint8_t* out, int capacity,
                                  int& outLength);

    CSwmCallback* GetCallback() const { return m_callback; }
    CSwmTransMngr& Manager() { return m_manager; }
    CQel* GetQEL() const { return m_model; }
    bool UnitsNotResponding() const { return m_notResponding; }
    long ReadTransferId() const { return m_readId; }
    short ReadUnit() const { return m_currentUnit; }
    // Where the "units did not respond" message goes (the program shows a message box).
    void SetMessageSink(std::function<void(const std::string&)> sink) { m_message = std::move(sink); }

    // The read state, for the configuration read's callback.
    void EndRead(long id);
    // Ends the configuration read's transfer id at once when it is still the read under way: the unit
    // is asked nothing more and its list stays as it was.
    void StopRead(long id);

private:
    CSwmCallback* chooseCallback(CSwmCallback* given);
    long registerTransaction(std::unique_ptr<CSwmTransaction> t, short unit, CSwmCallback* callback);
    void addUnit(std::shared_ptr<CSwmSwUnit> unit);

    std::atomic<long> m_readId{-1};
    short m_currentUnit = -1;
    int m_currentIndex = -1;
    CSwmCallback* m_callback = nullptr;
    UnitMap m_units;
    std::vector<CSwmFE*> m_fes;
    std::vector<CSwmSelItem*> m_selections;
    mutable std::recursive_mutex m_selMutex;
    CSwmTransMngr m_manager;
    std::int32_t m_tftpHandle = -1;
    CQel* m_model = nullptr;
    bool m_notResponding = false;
    std::function<void(const std::string&)> m_message;
};
