// Fault codes of every sub-block of the node, read from the node's fault-code layout, each with
// its severity, permanent state and PI-bit items, and descriptions of the known codes.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NodeModel/NodeFileIF.h"
#include "NodeModel/ProgressInfo.h"

class CCfgObject;
class CCfgList;
class CCfgInt;
class CQelNe;
class CQelSb;
class CQelAuxFaultCfgContainer;
class CQelAuxFaultContext;

class CQelFaultCodeDescriptor {
public:
    CQelFaultCodeDescriptor() = default;
    explicit CQelFaultCodeDescriptor(const std::string& text) { ParseFaultString(text); }
    virtual ~CQelFaultCodeDescriptor() = default;
    CQelFaultCodeDescriptor(const CQelFaultCodeDescriptor&) = default;
    CQelFaultCodeDescriptor& operator=(const CQelFaultCodeDescriptor&) = default;

    void ParseFaultString(const std::string& text);
    std::uint32_t GetFaultCode() const { return m_code; }
    const std::string& GetFaultDescription() const { return m_description; }
    const std::string& GetFaultNotes() const { return m_notes; }
    const std::string& GetFaultDefSeverity() const { return m_severity; }
    std::uint32_t GetProperty() const { return m_property; }

private:
    std::uint32_t m_code = 0xFFFFFFFFu;
    std::string m_description;
    std::string m_notes;
    std::string m_severity;
    std::uint32_t m_property = 0;
};

// One fault code of one sub-block with its three items (absent for unit kinds without them).
class CQelAuxFaultCfgData {
public:
    CQelAuxFaultCfgData(std::uint32_t code, int unitType, bool networkElement,
                        CQelAuxFaultCfgContainer* owner);
    virtual ~CQelAuxFaultCfgData();
    CQelAuxFaultCfgData(const CQelAuxFaultCfgData&) = delete;
    CQelAuxFaultCfgData& operator=(const CQelAuxFaultCfgData&) = delete;

    std::uint32_t GetFC() const { return m_code; }
    CCfgList* GetFaultSeverityCfgObject() const { return m_severity.get(); }
    CCfgList* GetFaultStatusCfgObject() const { return m_status.get(); }
    CCfgInt* GetPIBitsCfgObject() const { return m_piBits.get(); }
    CQelAuxFaultCfgContainer* GetFaultContainer() const { return m_owner; }
    bool GetPIBitStatus(int bit) const;
    void SetPIBitStatus(int bit, bool on);

private:
    std::uint32_t m_code;
    std::unique_ptr<CCfgList> m_severity;
    std::unique_ptr<CCfgList> m_status;
    std::unique_ptr<CCfgInt> m_piBits;
    CQelAuxFaultCfgContainer* m_owner;
};

class CQelAuxFaultCfgContainer {
public:
    CQelAuxFaultCfgContainer(CQelSb* sb, int unitType, bool networkElement)
        : m_sb(sb), m_unitType(unitType), m_networkElement(networkElement) {}
    virtual ~CQelAuxFaultCfgContainer() { DestroyFaultData(); }
    CQelAuxFaultCfgContainer(const CQelAuxFaultCfgContainer&) = delete;
    CQelAuxFaultCfgContainer& operator=(const CQelAuxFaultCfgContainer&) = delete;

    CQelSb* GetSbPtr() const { return m_sb; }
    void AddFault(std::uint32_t code);
    void DestroyFaultData() { m_data.clear(); }
    const std::map<std::uint32_t, std::unique_ptr<CQelAuxFaultCfgData>>& faults() const { return m_data; }

private:
    CQelSb* m_sb;
    int m_unitType;
    bool m_networkElement;
    std::map<std::uint32_t, std::unique_ptr<CQelAuxFaultCfgData>> m_data;
};

class CQelBuildFaultHeapFromNodeActor : public CQelProgressActor {
public:
    CQelBuildFaultHeapFromNodeActor(COvraCore* link, CQelAuxFaultContext* context)
        : m_link(link), m_context(context) {}
    bool IsRefreshNeeded() override { return true; }
    long ActRefresh(CQelProgressInfo& progress) override;

private:
    COvraCore* m_link;
    CQelAuxFaultContext* m_context;
};

// An actor only to hold a failure list of its own.
class CQelAuxFaultContext : public CQelProgressActor, public CQelAuxFaultContextIF {
public:
    // Sub-block number and the slot byte of its unit: the whole number, so that sub-blocks
    // 1 and 257 of a unit stay apart.
    using Key = std::pair<unsigned, std::uint8_t>;

    CQelAuxFaultContext() = default;
    explicit CQelAuxFaultContext(CQelNe* ne) : m_ne(ne) {}
    ~CQelAuxFaultContext() override;

    void SetNodePtr(CQelNe* ne) { m_ne = ne; }
    bool IsFaultCodeHeapInitialized() const { return m_initialized; }
    // Built, and every sub-block's alarm list given: nothing is left to ask the node.
    bool IsFaultCodeHeapComplete() const { return m_initialized && m_layoutNotRead.empty(); }
    // A sub-block whose alarm list the node refused (or answered unreadably): it shows no alarms of its own.
    bool IsFaultLayoutNotRead(std::uint8_t slot, unsigned sb) const { return m_layoutNotRead.count(Key{sb, slot}) > 0; }

    CQelProgressActor* GetBuildFaultHeapFromNodeActor(COvraCore* link);
    long BuildFaultHeapFromNode(COvraCore* link, CQelProgressInfo* progress);

    long GetFaultCfgData(std::uint8_t slot, unsigned sb, unsigned code, CQelAuxFaultCfgData*& data);
    void GetFaultCfgData(std::vector<CQelAuxFaultCfgData*>& list);
    void GetFaultCodes(std::uint8_t slot, unsigned sb, std::vector<unsigned>& codes);
    void GetFaultCfgObjects(std::vector<CCfgObject*>& list);
    void GetFaultCfgObjects(std::uint8_t slot, unsigned sb, std::vector<CCfgObject*>& list);
    void GetFaultCfgObjects(std::uint8_t slot, unsigned sb, unsigned code, std::vector<CCfgObject*>& list);
    std::string& GetFaultDescription(unsigned code, std::string& text);
    void DestroyFaultCodeHeap() override;
    void SetAside() override;
    void PutBack() override;
    void DropAside() override { m_aside.reset(); }
    void UnsentNames(std::vector<std::string>& out, bool stopAtFirst) override;

    static constexpr unsigned kFirstDescriptor = 20000, kLastDescriptor = 20060;

protected:
    void BuildFaultDescriptorHeap();
    void DestroyFaultDescriptorHeap() { m_descriptors.clear(); }
    // refused: set when the node answered without a list it could give (a refusal, an unreadable answer).
    long CreateFaultContainersFromNode(CQelSb* sb, COvraCore* link, CQelProgressInfo* progress,
                                       bool* refused = nullptr);

private:
    CQelNe* m_ne = nullptr;
    bool m_initialized = false;
    std::set<Key> m_layoutNotRead;
    std::multimap<Key, std::unique_ptr<CQelAuxFaultCfgContainer>> m_heap;
    std::unique_ptr<CQelBuildFaultHeapFromNodeActor> m_buildActor;
    std::map<std::uint32_t, std::unique_ptr<CQelFaultCodeDescriptor>> m_descriptors;
    struct Aside {
        bool initialized;
        std::set<Key> layoutNotRead;
        std::multimap<Key, std::unique_ptr<CQelAuxFaultCfgContainer>> heap;
    };
    std::optional<Aside> m_aside;
};
