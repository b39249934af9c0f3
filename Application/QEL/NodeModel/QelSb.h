// Sub-blocks of a unit and the faults they hold.
#pragma once
#include <string>
#include <vector>

#include "NodeModel/QelVg.h"

class CQelFault;
class CQelFe;

// Owns its faults and, through the base, its configuration items; the parent is only pointed to.
// Items 0 and 1 are found by position as the type and the name, so the order in which items are
// added matters. Saving, reading and sending take the own items first and then the faults, which
// are left out when the own items end with an error.
class CQelSb : public CQelVg {
public:
    using CQelVg::ReadFromNode;
    using CQelVg::SendToNode;
    using FaultList = std::vector<CQelFault*>;

    // The definition string is parsed here; with id 0, or a string that does not load, the number
    // stays 0 and both names stay empty.
    CQelSb(CQelVg* parent, unsigned definitionId, bool identificationCapability);
    ~CQelSb() override;

    // CQelVg
    long GetVgName(std::string& name) override;
    long GetReleaseInfo(CQelReleaseInfo*& info) override;
    CQelVg* GetParentVg() override { return m_parent; }
    long CreateCfgItems() override;
    long SaveIntoFile(CQelFile& file) override;
    // The own items go first, then the faults. Only the modified check can return true, and it
    // stops at the first edited item; the other known actions return false and so reach the whole
    // list.
    bool ActOnCfgItems(int action) override;
    long AdjustToNewProtectionEQ(int) override { return 0; }
    CCfgObject* GetNameCfgObject() override { return m_items.size() > 1 ? m_items[1] : nullptr; }

    // Decided by definition id alone: 15007 to 15054 give 10, 15055 gives 11, while an unlisted id
    // such as 15056 gives 0.
    virtual int IsA();
    virtual bool IdentficationCapability() { return m_identification; }
    virtual long CreateFaults() { return 0; }
    // A stop or a link stop from the own items is passed on as it is, so callers can tell it from
    // an item failure, which becomes QEL_E_SB_ITEMS.
    virtual long ReadFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int skipControl);
    virtual long SendToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                            int skipControl);
    // The list is swapped out before the deletes, so m_faults is already empty while the fault
    // destructors run.
    virtual void DeleteFaults();

    unsigned GetSbNumber() const { return m_sbNumber; }
    CQelVg* GetParent() const { return m_parent; }
    FaultList& GetFaultListPtr() { return m_faults; }
    int GetFirstMeasurementAttrIndex() const { return m_firstMeasurementAttr; }
    int GetCountOfMeasurementAttrs() const { return m_measurementAttrs; }
    void SetMeasurementAttrs(int first, int count) {
        m_firstMeasurementAttr = first;
        m_measurementAttrs = count;
    }
    void GetInitialTypeName(std::string& out) const { out = m_typeName; }
    void GetInitialName(std::string& out) const { out = m_name; }
    unsigned GetSlotNumber() const;
    unsigned GetDefinitionId() const { return m_definitionId; }
    int GetDefinitionFlag() const { return m_flag; }
    // QEL_E_FAIL when the item is missing.
    long GetSbType(std::string& out);
    long GetSbName(std::string& out);
    // Changes item 1 only; GetInitialName still gives the name from the definition.
    bool SetSbName(const std::string& name);
    CQelFault* FindFault(unsigned code) const;
    // On a hit pos becomes the index of the hit, not the one after it, so a caller looking for the
    // next duplicate must step past it first. A miss leaves pos alone.
    CQelFault* FindFaultFrom(std::size_t& pos, unsigned code) const;
    // Searches from pos to the end, then again from the start. With codes 5, 7, 5 and pos 2, code
    // 7 is found on the second pass and pos becomes 1.
    CQelFault* FindFault(std::size_t& pos, unsigned code) const;
    // Takes ownership.
    void AddFault(CQelFault* fault);
    long SaveCfgItemsIntoFile(CQelFile& file);

protected:
    void ParseSbString(unsigned definitionId);
    CQelFe* ParentFe() const;

    unsigned m_sbNumber = 0;
    std::string m_typeName;
    std::string m_name;
    int m_flag = 0;
    unsigned m_definitionId;
    CQelVg* m_parent;
    FaultList m_faults;
    bool m_identification;
    int m_firstMeasurementAttr = -1;
    int m_measurementAttrs = 0;
};

class CQelFault : public CQelVg {
public:
    using CQelVg::ReadFromNode;
    using CQelVg::SendToNode;
    CQelFault(CQelSb* parent, unsigned definitionId);

    long GetVgName(std::string& name) override;
    long GetReleaseInfo(CQelReleaseInfo*& info) override;
    CQelVg* GetParentVg() override { return m_parent; }
    long CreateCfgItems() override { return 0; }
    long SaveIntoFile(CQelFile& file) override;

    virtual long ReadFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int skipControl);
    virtual long SendToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                            int skipControl);

    unsigned GetFaultCode() const { return m_code; }
    void GetInfoStrings(std::string& a, std::string& b) const {
        a = m_info2;
        b = m_info1;
    }
    const std::string& GetDefaultSeverity() const { return m_severity; }
    int GetDefinitionValue() const { return m_value; }

protected:
    void ParseFaultString(unsigned definitionId);

    unsigned m_code = 0;
    std::string m_info1;
    std::string m_info2;
    std::string m_severity;
    int m_value = 0;
    CQelSb* m_parent;
};

// The item loops shared by units, sub-blocks and faults.
namespace qelwalk {
long ReadItems(CQelVg::CfgList& items, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
               int skipControl, unsigned fe, unsigned p1, unsigned p2);
long SendItems(CQelVg::CfgList& items, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
               int modifiedOnly, int skipControl, unsigned fe, unsigned p1, unsigned p2);
// The items a read (send) of unit and everything below it would handle.
int CountItems(CQelFe& unit, bool send, int modifiedOnly, int skipControl);
// One item chunk: tag, key, the numbers, item id and value text.
long WriteItemChunk(CQelFile& file, const char* tag, const std::string& key, const unsigned* numbers,
                    int count, CCfgObject* item);
}  // namespace qelwalk
