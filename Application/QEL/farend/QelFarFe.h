// Far functional entities: every unit of a far node (the far node included), the
// identification mix-ins, the far indoor-unit and plug-in bases and the far sub-block.
#pragma once
#include <string>

#include "NodeModel/QelFe.h"
#include "NodeModel/QelSb.h"

class CCfgList;
class CCfgString;
class CQelFarNode;

class CQelFarFe : public CQelFe {
public:
    explicit CQelFarFe(int hop = -1);
    ~CQelFarFe() override;

    using CQelFe::GetFeName;
    using CQelFe::GetFeSlotByte;
    using CQelFe::GetFeSlotname;
    using CQelFe::ReadMandatoryCfgItemsFromNode;

    // CQelFe
    long GetVgName(std::string& name) override;
    long GetReleaseInfo(CQelReleaseInfo*&) override { return 0; }
    long CreateCfgItems() override { return 0; }
    int IsA() override { return 0; }
    long GetFeName(std::string& name) override;
    long CreateSbs() override { return 0; }
    long ReadMandatoryCfgItemsFromNode(COvraCore*, BYTE*, CQelProgressInfo&) override { return 0; }
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) override;

    // The unit's name item (item 1) and its type text (item 0); QEL_E_FAIL when missing.
    virtual long GetFeName(CCfgString*& item);
    virtual long GetFeTypeName(std::string& type);
    virtual long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
        return 0;
    }
    virtual long ReadVersionFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                     std::string& version) {
        version.clear();
        return 0;
    }

    int GetHopId() const { return m_hop; }
    void SetHopId(int hop) { m_hop = hop; }
    unsigned char GetFeSlotByte() const { return m_farSlot; }
    void SetFeSlotByte(unsigned char slot) { m_farSlot = slot; }
    CQelFarFe* GetParentFarFe() const;
    void SetParentFe(CQelFarFe* parent) { m_parent = parent; }
    // The far node of this unit: its parent, or itself when it has none.
    CQelFarNode* GetFarNode();

    // The raw status 0..3 the fault core reports; GetAlarmStatus gives its LED colour
    // (99 until a status came).
    void SetAlarmStatus(int status) { m_faultStatus = static_cast<unsigned>(status); }
    int GetAlarmStatus();
    // The slot name in the far node's slot scheme; empty without a far node.
    long GetFeSlotname(std::string& name);

protected:
    long GetNameCfgItem(unsigned id, CCfgString*& item);
    long GetListCfgItem(unsigned id, CCfgList*& item);
    // Makes the item of definitionId (the table's class, or kind) as a far-end item of this
    // unit's hop and appends it; null on allocation failure.
    CCfgObject* AddFarItem(unsigned definitionId, int kind = 0);
    // The version of far unit fe: software product code, a blank, software product version.
    long ReadFarVersion(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, unsigned fe,
                        std::string& version);

    int m_hop;
    unsigned char m_farSlot = 0;
};

// Identification item ids of far indoor units, plug-in units and radios.
class CQelFarIdentificationIF1 {
public:
    enum {
        PCode,
        PVersion,
        SerialNumber,
        SWPCode,
        SWPVersion,
        InstallDate,
        InstallTime,
        InstallPerson,
        UserNotes,
        MACAddress,
        Count
    };
    CQelFarIdentificationIF1() {
        for (int& id : m_ids) id = -1;
    }
    virtual ~CQelFarIdentificationIF1() = default;
    CQelFarIdentificationIF1& operator=(const CQelFarIdentificationIF1&) = default;
    CQelFarIdentificationIF1* GetIdentificationIF() { return this; }

    long GetPCodeCfgItem(CCfgString*& item) { return Get(PCode, item); }
    long GetPVersionCfgItem(CCfgString*& item) { return Get(PVersion, item); }
    long GetSerialNumberCfgItem(CCfgString*& item) { return Get(SerialNumber, item); }
    long GetSWPCodeCfgItem(CCfgString*& item) { return Get(SWPCode, item); }
    long GetSWPVersionCfgItem(CCfgString*& item) { return Get(SWPVersion, item); }
    long GetInstallDateCfgItem(CCfgString*& item) { return Get(InstallDate, item); }
    long GetInstallTimeCfgItem(CCfgString*& item) { return Get(InstallTime, item); }
    long GetInstallPersonNameCfgItem(CCfgString*& item) { return Get(InstallPerson, item); }
    long GetUserNotesCfgItem(CCfgString*& item) { return Get(UserNotes, item); }
    long GetMACAddressCfgItem(CCfgString*& item) { return Get(MACAddress, item); }

protected:
    void AttachToIdentIF(CQelFarFe* owner) { m_owner = owner; }
    long Get(int which, CCfgString*& item);

    int m_ids[Count];
    CQelFarFe* m_owner = nullptr;
};

// Identification item ids of far nodes.
class CQelFarIdentificationIF2 {
public:
    enum {
        NodeName,
        NodeType,
        GroupName,
        SiteName,
        Location,
        ProductCode,
        ProductVersion,
        SerialNumber,
        FamilyType,
        Count
    };
    CQelFarIdentificationIF2() {
        for (int& id : m_ids) id = -1;
    }
    virtual ~CQelFarIdentificationIF2() = default;
    CQelFarIdentificationIF2& operator=(const CQelFarIdentificationIF2&) = default;
    CQelFarIdentificationIF2* GetIdentificationIF() { return this; }

    long GetNodeNameCfgItem(CCfgString*& item) { return Get(NodeName, item); }
    long GetNodeTypeCfgItem(CCfgString*& item) { return Get(NodeType, item); }
    long GetNodeGroupNameCfgItem(CCfgString*& item) { return Get(GroupName, item); }
    long GetNodeSiteNameCfgItem(CCfgString*& item) { return Get(SiteName, item); }
    long GetNodeLocationCfgItem(CCfgString*& item) { return Get(Location, item); }
    long GetNodeProductCodeCfgItem(CCfgString*& item) { return Get(ProductCode, item); }
    long GetNodeProductVersionCfgItem(CCfgString*& item) { return Get(ProductVersion, item); }
    long GetNodeProductSerNumCfgItem(CCfgString*& item) { return Get(SerialNumber, item); }
    long GetNodeFamilyTypeCfgItem(CCfgString*& item) { return Get(FamilyType, item); }

protected:
    void AttachToIdentIF(CQelFarFe* owner) { m_owner = owner; }
    long Get(int which, CCfgString*& item);

    int m_ids[Count];
    CQelFarFe* m_owner = nullptr;
};

class CQelFarIdentificationIFHelper {
public:
    // The unit's text item with that numeric id; QEL_E_FAIL when none (an id of -1 never matches).
    static long GetNameCfgItem(CQelFarFe* unit, unsigned id, CCfgString*& item);

private:
    CQelFarIdentificationIFHelper() = default;
};

class CQelFarIndoorUnit : public CQelFarFe, public CQelFarIdentificationIF1 {
public:
    explicit CQelFarIndoorUnit(int hop = -1) : CQelFarFe(hop) { AttachToIdentIF(this); }
    using CQelFarIdentificationIF1::GetIdentificationIF;
    // The 48 channel sub-blocks 16..63.
    long CreateSbs() override;
};

class CQelFarPluginUnit : public CQelFarFe, public CQelFarIdentificationIF1 {
public:
    explicit CQelFarPluginUnit(int hop = -1) : CQelFarFe(hop) { AttachToIdentIF(this); }
    using CQelFarIdentificationIF1::GetIdentificationIF;
    long CreateSbs() override { return 0; }
};

// A sub-block of a far unit. Its items are far-end items of the unit's hop, so a read or a
// write (a loopback) reaches the far unit and never the near unit with the same number.
class CQelFarSb : public CQelSb {
public:
    CQelFarSb(CQelFarFe* parent, unsigned definitionId, bool identification)
        : CQelSb(parent, definitionId, identification) {}
    long CreateCfgItems() override;
};
