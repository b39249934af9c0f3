// A unit of the node and the tree below it: identification, lookup, building and the
// read, send and save walks.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NodeModel/FePosition.h"
#include "NodeModel/FeVersionInfo.h"
#include "NodeModel/QelVg.h"

class CQelSb;
class CQelFeCBContext;

class CQelFe : public CQelVg, public CQelFeVersionInfo {
public:
    using FeList = std::vector<CQelFe*>;
    using SbList = std::vector<CQelSb*>;
    // Makes the unit object of a type; families install theirs, null for unknown types.
    using UnitFactory = std::function<CQelFe*(int type)>;

    CQelFe() = default;
    ~CQelFe() override;

    // The walks below take more flags than the CQelVg forms, which stay callable.
    using CQelVg::ReadFromNode;
    using CQelVg::SendToNode;

    // CQelVg
    long GetVgName(std::string& name) override;
    long GetReleaseInfo(CQelReleaseInfo*& info) override;
    CQelVg* GetParentVg() override { return m_parent; }
    long CreateCfgItems() override { return 0; }
    long SaveIntoFile(CQelFile& file) override;
    bool ActOnCfgItems(int action) override;
    long AdjustToNewProtectionEQ(int protection) override;
    // Drops the buses that exist only with some protection; for a freshly built unit whose node did
    // not give its protection.
    virtual void DropProtectionOnlyBuses();
    // This unit's protection-only buses were dropped and no protection read since has set them.
    virtual bool ProtectionOnlyBusesLeftOut() const { return false; }
    CCfgObject* GetNameCfgObject() override { return m_items.size() > 1 ? m_items[1] : nullptr; }

    virtual int IsA() { return 0; }
    virtual long GetFeName(unsigned fe, std::string& name);
    virtual long GetFeName(std::string& name);
    virtual long GetChildFeCount(unsigned fe, unsigned& count);
    virtual long GetChildFeNumber(unsigned fe, unsigned index, unsigned& number);
    virtual long GetFeSlotname(unsigned fe, std::string& name);
    virtual long GetFeType(std::string& type);
    virtual long GetFeType(unsigned fe, std::string& type);
    virtual long Genitals(CQelFePosition*& record, unsigned& remaining, int* count,
                          const std::atomic<bool>* goOn);
    virtual long CwzGenitals(CQelFePosition*& records, int recordCount, int* count);
    virtual long Verify(CQelFePosition* record);
    virtual long VerifyChild(unsigned slot, int type) { return 0; }
    virtual long ReadFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int skipControl);
    virtual long ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    virtual long MakeIncompatibilityCheckToNodeUnit(COvraCore*, BYTE*, CQelProgressInfo&, unsigned,
                                                    std::string&) {
        return 0;
    }
    virtual long SendToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                            int skipControl, int childrenFirst);
    virtual long FreshCCOAttributes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                    unsigned textId);
    virtual bool NeedFreshCCOAttributes();
    virtual void SetCCOAttributesStatus(int status);
    virtual bool IsFeVisible() { return true; }
    virtual long CreateSbs() { return 0; }
    virtual bool GetCfgBackUpSupportFlag() { return m_feNumber != 0; }
    virtual bool GetCfgBackUpServerSupportFlag() { return GetCfgBackUpSupportFlag(); }
    virtual bool GetSWDLContinueSupport() { return false; }
    virtual void GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) { a = b = c = static_cast<unsigned>(-1); }
    virtual bool GetForcedIndication(unsigned& colour) { return false; }
    virtual long QueryEffectiveSWDLFenkChannelNumber(COvraCore*, int kind, int& channel) {
        channel = 9998;
        return 0;
    }
    virtual bool QueryFeSupportSWDLFenkChannels() { return false; }
    virtual void AddChild(CQelFe* child);
    virtual void DeleteChildren();
    virtual void DeleteSbs(SbList* list = nullptr);
    virtual int CountParents();
    virtual CQelFe* ChildBirth(int type);
    virtual bool IsMyChild(const CQelFePosition* record);
    virtual long SaveCfgItemsIntoFile(CQelFile& file);
    virtual long ReadCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                      int skipControl);
    virtual long SendCfgItemsToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                    int modifiedOnly, int skipControl);

    // Type texts
    static int TranslateTypeString(const char* name);
    static int TranslateTypeString(std::string& canonical, const char* name);
    static int TranslateFEMTypeString(const char* name);
    static int TranslateFEMTypeString(std::string& canonical, const char* name);
    static const char* TypeText(int type);
    // The process-wide unit factory that ChildBirth uses (families install theirs).
    static void SetUnitFactory(UnitFactory factory);
    static UnitFactory GetUnitFactory();

    // Identification and lookup
    unsigned GetFeNumber() const { return m_feNumber; }
    void SetFeNumber(unsigned fe) { m_feNumber = fe; }
    unsigned GetSlotNumber() const { return m_slot; }
    CQelFe* GetParentFe() const { return m_parent; }
    SbList& GetSbList() { return m_sbs; }
    const FeList& GetChildren() const { return m_children; }
    unsigned GetFaultStatus() const { return m_faultStatus; }
    void SetFaultStatus(unsigned status) { m_faultStatus = status; }
    std::string GetPosKey() const;
    CQelFe* FindFe(unsigned fe);
    CQelFe* FindFe(const char* key);
    CQelFe* FindFe(BYTE slotByte);
    CQelFe* FindFeFromSlotName(const char* name);
    long GetFeSlotname(std::string& name);
    long GetFeSlotByte(BYTE& slotByte);
    long TranslateSlotToSlotname(std::string& name, const std::string& key);
    // Null for an index past the end.
    CQelFe* FindChildFe(unsigned index) const;
    CQelFe* GetChild(unsigned n) const;
    CQelSb* FindSb(unsigned sb) const;
    CQelSb* FindSbFrom(std::size_t& pos, unsigned sb) const;
    CQelSb* FindSb(std::size_t& pos, unsigned sb) const;
    CCfgObject* SeekCfgObject(unsigned itemId, unsigned sb, unsigned fault);
    long ReReadCfgItem(CCfgObject** found, COvraCore* link, BYTE* buffer, unsigned fe, unsigned itemId,
                       unsigned sb, unsigned fault);
    long ReReadCfgItem(COvraCore* link, BYTE* buffer, unsigned fe, unsigned itemId, unsigned sb,
                       unsigned fault) {
        return ReReadCfgItem(nullptr, link, buffer, fe, itemId, sb, fault);
    }
    // A refresh of the model from the node: an item holding an edit the node has not got keeps
    // its value and its unsent mark (a fresh model has none, so it reads everything).
    long RefreshCfgItem(CCfgObject** found, COvraCore* link, BYTE* buffer, unsigned fe, unsigned itemId,
                        unsigned sb, unsigned fault);
    int GetLedColour();
    int GetCountOfMeasurementAttrs() const;
    void CountFes(int& count) const;
    long RemoveSb(unsigned sb);
    static long MakeInstallDateAndTime(std::string& date, std::string& time);
    // The unit's configuration-backup context, made on first use and deleted with the unit;
    // null when it cannot be made.
    CQelFeCBContext* GetCBContext();
    bool IsCfgBackUpSupported() { return GetCfgBackUpSupportFlag(); }
    bool IsCfgBackUpServerSupported() { return GetCfgBackUpServerSupportFlag(); }

    // Building and pruning
    void SetFixedPositions(int own, int parent) {
        m_ownIndex = own;
        m_parentIndex = parent;
    }
    bool CheckPosition(int own) const { return m_ownIndex == own; }
    int GetOwnIndex() const { return m_ownIndex; }
    static CQelFe* FindParent(const FeList& units, int index);
    // Numbers the units of a new file from 1 in pre-order.
    static void SortFileFeNumbers(FeList& units);
    int CompareFe(CQelFe* unit, CQelFePosition* records, int recordCount = 20);
    void ParseHwStructure(FeList& units, CQelFePosition* records, int recordCount = 20);
    void RemoveOldItems(CQelFePosition* records, CQelFePosition* stored, int recordCount = 20);

    // Software download over Fenk channels
    long QuerySWDLFenkChannelNumber(COvraCore* link, int kind, int& channel);
    long SelectSWDLFenkChannel(COvraCore* link, int kind, int& useChannel, int& requestedChannel,
                               std::string& errorText);

protected:
    CQelFe* RemoveChild(CQelFe* child);
    // The network element of this tree, or null.
    class CQelNe* GetNe();

    unsigned m_slot = 0;
    unsigned m_feNumber = 0;
    CQelFe* m_parent = nullptr;
    // Written by the status poller and the alarm reads, read by the picture's paint.
    std::atomic<unsigned> m_faultStatus{0};
    FeList m_children;
    SbList m_sbs;
    int m_ownIndex = 0;
    int m_parentIndex = 0;

private:
    // Deletes out of line, so that units need not see the context's class.
    struct CBContextDeleter {
        void operator()(CQelFeCBContext* context) const;
    };
    std::unique_ptr<CQelFeCBContext, CBContextDeleter> m_cbContext;
};

// A unit's slot byte; 0 without the unit or a slot.
inline BYTE QelSlotByte(CQelFe* fe) {
    BYTE slot = 0;
    if (fe) fe->GetFeSlotByte(slot);
    return slot;
}
