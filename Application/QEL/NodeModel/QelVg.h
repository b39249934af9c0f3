// Base of every model object: owns the object's configuration items.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"

class COvraCore;
class CQelFile;
class CQelProgressInfo;
class CQelReleaseInfo;

using BYTE = std::uint8_t;

// A work buffer as the items' node reads and writes take it.
inline char* QelChars(BYTE* buffer) {
    return reinterpret_cast<char*>(buffer);
}

enum actionOnCfgItems { acoi_check_modified = 0, acoi_clear_modified = 1, acoi_save = 2, acoi_restore = 3 };

class CQelVg : public CCfgParent {
public:
    using CfgList = std::vector<CCfgObject*>;

    CQelVg() = default;
    ~CQelVg() override;
    CQelVg(const CQelVg&) = delete;
    CQelVg& operator=(const CQelVg&) = delete;

    virtual long GetVgName(std::string& name) = 0;
    virtual long GetReleaseInfo(CQelReleaseInfo*& info) = 0;
    virtual CQelVg* GetParentVg() = 0;
    virtual long CreateCfgItems() = 0;
    virtual long SaveIntoFile(CQelFile&) { return 0; }
    virtual long ReadFromNode(COvraCore*, BYTE*, CQelProgressInfo&) { return 0; }
    virtual long SendToNode(COvraCore*, BYTE*, CQelProgressInfo&, int) { return 0; }
    virtual bool ActOnCfgItems(int action);
    virtual long AdjustToNewProtectionEQ(int) { return 0; }

    virtual CCfgObject* GetNameCfgObject() { return nullptr; }
    CfgList& GetCfgListPtr() { return m_items; }
    CCfgObject* FindCfgItem(unsigned id) const;
    bool DELETE_CFGITEM(unsigned id);
    // Deletes every item of list (the own list when null) and empties it.
    void DeleteCfgItems(CfgList* list = nullptr);
    void CopyCfgItems(CfgList& to) const { CopyPtrList(m_items, to); }
    static void CopyPtrList(const CfgList& from, CfgList& to);
    // The topmost object: the network element.
    CQelVg* GetNodePtr();
    // Takes ownership; null is ignored.
    void AddCfgItem(CCfgObject* item);

    // CCfgParent: items reach their network element through this object.
    CQelVg* GetCfgVg() override { return this; }
    long GetCfgCommPort(int& port) override;

protected:
    CfgList m_items;
    int m_swdlChannel[2] = {-1, -1};
};
