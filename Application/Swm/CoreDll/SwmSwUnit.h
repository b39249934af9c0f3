// One software bank of a unit (the node's 140-byte record) and the small value classes around it.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "NodeModel/Qel.h"

struct SLongTime {
    std::uint32_t high;
    std::uint32_t low;
};

struct SSwmSwUnitInformation {
    std::uint32_t id;
    std::uint32_t status;    // 0 Valid, 1 Invalid, 2 Empty, 3 Locked
    std::uint32_t activity;  // 0 Active .. 6 Ended Task
    char programId[16];
    char version[16];
    char userLabel[80];
    SLongTime downloadTime;
    SLongTime activationTime;
};
static_assert(sizeof(SSwmSwUnitInformation) == 140, "the node's record is 140 bytes");

constexpr std::size_t kSwUnitRecordSize = sizeof(SSwmSwUnitInformation);

class CDunmere;

class CSwmSwUnit : public std::enable_shared_from_this<CSwmSwUnit> {
public:
    CSwmSwUnit();

    // The bank record is rewritten by transactions on their threads while the window reads it:
    // both sides go through the unit's lock.
    int SetSWInfo(const SSwmSwUnitInformation* info);
    SSwmSwUnitInformation GetSWUnitInfo() const;

    short GetFE() const { return m_fe; }
    void SetFE(short fe) { m_fe = fe; }
    short GetSwmUnitFe() const { return m_fe; }
    int GetFEIndex() const { return m_feIndex; }
    void SetFEIndex(int i) { m_feIndex = i; }
    long GetLValue() const { return m_lValue; }
    void SetLValue(long l) { m_lValue = l; }
    int GetHopID() const { return m_hopId; }
    void SetHopID(int h) { m_hopId = h; }
    int GetReverseHopID() const { return m_reverseHopId; }
    void SetReverseHopID(int h) { m_reverseHopId = h; }
    bool IsSelectedForCopy() const { return m_selectedForCopy; }
    void SetSelectedForCopy(bool s) { m_selectedForCopy = s; }
    bool GetActivePendingFlag() const { return m_activePending; }
    void SetActivePendingFlag(bool f) { m_activePending = f; }

    std::uint32_t GetSoftwareID() const { return GetSWUnitInfo().id; }
    std::uint16_t GetStatus() const { return static_cast<std::uint16_t>(GetSWUnitInfo().status); }
    std::uint16_t GetActivity() const { return static_cast<std::uint16_t>(GetSWUnitInfo().activity); }
    void SetActivity(std::uint16_t a);

    // "%lx@%lx" of the unit number (as a 32-bit value) and the software unit id: the map key.
    void GetKey(std::string& key) const;
    static std::string MakeKey(int unit, std::uint32_t id);

    std::string GetStringStatus() const;
    std::string GetStringActivity() const;
    std::string GetStringProgramID() const;
    std::string GetStringVersion() const;
    std::string GetStringUserLabel() const;
    std::string GetStringSoftwareUnitID() const;
    std::string GetStringFENumber() const;
    std::string GetStringDownloadTime() const;
    std::string GetStringActivationTime() const;

    // Display order: unit number, then status x 4 + activity, then record number.
    int Compare(const CSwmSwUnit& other) const;

    // Takes the first record of a K answer; false (nothing changed) when it holds none.
    bool SetDataFromBuffer(const std::uint8_t* answer, int length);

    static std::uint32_t GetSeconds(const SLongTime& t);
    static std::string GetDate(const SLongTime& t);
    // Big-endian (node and file order) to host order, in place.
    static void ConvertSWUnitBEToLE(SSwmSwUnitInformation* info);

private:
    short m_fe = -1;
    int m_feIndex = -1;
    long m_lValue = 0;
    bool m_activePending = false;
    mutable std::mutex m_infoMutex;
    SSwmSwUnitInformation m_info;
    int m_hopId = 0;
    int m_reverseHopId = 0;
    bool m_selectedForCopy = false;
};

// The text of a fixed field up to its first zero byte, never past the field.
std::string SwmFieldText(const char* field, std::size_t width);

// One unit of the core's unit list: the model's unit record.
class CSwmFE {
public:
    CSwmFE();
    int GetFeNumber() const { return static_cast<int>(m_data.fe); }
    void SetFeNumber(int n) { m_data.fe = static_cast<std::uint32_t>(n); }
    const char* GetFeName() const { return m_data.name; }
    void SetFeName(const std::string& name);
    std::string GetFeSlotID() const { return SwmFieldText(m_data.key, sizeof m_data.key); }
    void SetFeSlotID(const std::string& slot);
    FE_DATA& FEData() { return m_data; }

private:
    FE_DATA m_data;
};

// A user's choice of one bank. The referenced unit stays alive while the item holds it, even when a
// re-read of the unit's list replaces it in the core.
class CSwmSelItem {
public:
    CSwmSwUnit* GetReference() const { return m_ref.get(); }
    void SetReference(CSwmSwUnit* unit);
    int GetItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int i) { m_itemIndex = i; }
    const std::string& GetAssociatedFileName() const { return m_fileName; }
    void SetAssociatedFileName(const std::string& f) { m_fileName = f; }
    bool IsAddedToTasksList() const { return m_addedToTasks; }
    void SetIsAddedToTasksList() { m_addedToTasks = true; }
    std::uint16_t GetSwUnitActivity() const { return m_ref ? m_ref->GetActivity() : 0; }
    void SetSwUnitActivity(std::uint16_t a) {
        if (m_ref) m_ref->SetActivity(a);
    }
    CSwmSelItem& operator=(const CSwmSelItem& o);
    CSwmSelItem() = default;
    CSwmSelItem(const CSwmSelItem& o) { *this = o; }

private:
    std::shared_ptr<CSwmSwUnit> m_ref;
    int m_itemIndex = -1;
    std::string m_fileName;
    bool m_addedToTasks = false;
};

// Holds unit alive when it belongs to a shared owner; else only points at it.
std::shared_ptr<CSwmSwUnit> SwmHoldUnit(CSwmSwUnit* unit);

class CSwmTasksViewItem {
public:
    CSwmTasksViewItem() = default;
    ~CSwmTasksViewItem() { DeleteDestSwmSelItem(); }
    CSwmTasksViewItem(const CSwmTasksViewItem&) = delete;
    CSwmTasksViewItem& operator=(const CSwmTasksViewItem& o);

    CSwmSwUnit* GetSourceSwmUnit() const { return m_source.get(); }
    void SetSourceSwmUnit(CSwmSwUnit* u) { m_source = SwmHoldUnit(u); }
    CSwmSelItem* GetDestSwmSelItem() const { return m_dest; }
    void SetDestSwmSelItem(const CSwmSelItem* item);
    void DeleteDestSwmSelItem();
    int GetItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int i) { m_itemIndex = i; }
    long GetTID() const { return m_tid; }
    void SetTID(long t) { m_tid = t; }
    const std::string& GetOperation() const { return m_operation; }
    void SetOperation(const std::string& s) { m_operation = s; }
    const std::string& GetTaskStatus() const { return m_status; }
    void SetTaskStatus(const std::string& s) { m_status = s; }

private:
    std::shared_ptr<CSwmSwUnit> m_source;
    CSwmSelItem* m_dest = nullptr;
    bool m_ownsDest = false;
    int m_itemIndex = -1;
    long m_tid = -1;
    std::string m_operation;
    std::string m_status;
};

class CSwmActiveTransactionInfo {
public:
    CSwmSwUnit* GetSourceSwmUnit() const { return m_source.get(); }
    void SetSourceSwmUnit(CSwmSwUnit* u) { m_source = SwmHoldUnit(u); }
    CSwmSwUnit* GetDestSwmUnit() const { return m_dest.get(); }
    void SetDestSwmUnit(CSwmSwUnit* u) { m_dest = SwmHoldUnit(u); }

private:
    std::shared_ptr<CSwmSwUnit> m_source, m_dest;
};

// The node's packet state ("k:11,1,200,1"): five words.
class CSwmPacketStateInfo {
public:
    // Reads the five big-endian words of 20 bytes.
    void SetData(const std::uint8_t* data);
    std::uint32_t GetWord(int i) const { return (i >= 0 && i < 5) ? m_words[i] : 0; }
    std::uint32_t GetState() const { return m_words[1]; }
    std::uint32_t GetProgress() const { return m_words[2]; }
    std::uint32_t GetPacketSize() const { return m_words[3]; }
    std::uint32_t GetTotalSize() const { return m_words[4]; }

private:
    std::array<std::uint32_t, 5> m_words{};
};
