// The fault core's store: current alarms, history events and the fault-code text cache.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alarms-performance/core/FmtRows.h"
#include "base/Result.h"

class CFMTDravoFenkCommand;
class CQel;
class CQelFem;
class COvraCore;

// The far-end manager of the model's network element; null without either.
CQelFem* FmtFemOf(CQel* model);

struct CFMTAlarmObj : FmtAlarmNames {
    std::uint64_t time = 0;
    std::uint32_t seconds = 0;
    std::uint8_t farEnd = 0;
    int hop = 0;
    int needsText = 1;
};

struct CAlarmTextObj {
    std::string text;
    long faultCode = 0;
};

// What name resolution asks of the node model; the program answers from its model.
class FmtNames {
public:
    virtual ~FmtNames() = default;
    virtual base::Result UnitLongTypeName(unsigned unit, std::string& name) = 0;
    virtual base::Result SubBlockName(unsigned unit, unsigned subBlock, std::string& name) = 0;
    // Far units: the name of the unit (unit 0 the far node's type name); false when unknown.
    virtual base::Result FarUnitName(int hop, int unit, std::string& name) = 0;
    virtual base::Result FarSubBlockName(int hop, int unit, unsigned subBlock, std::string& name) = 0;
};

// FmtNames over the node model and its far-end manager.
class FmtModelNames : public FmtNames {
public:
    FmtModelNames(CQel* model, COvraCore* link) : m_model(model), m_link(link) {}
    base::Result UnitLongTypeName(unsigned unit, std::string& name) override;
    base::Result SubBlockName(unsigned unit, unsigned subBlock, std::string& name) override;
    base::Result FarUnitName(int hop, int unit, std::string& name) override;
    base::Result FarSubBlockName(int hop, int unit, unsigned subBlock, std::string& name) override;

private:
    CQel* m_model;
    COvraCore* m_link;
};

class CFMTAlarmDB {
public:
    virtual ~CFMTAlarmDB() = default;

    base::Result SetCommand(CFMTDravoFenkCommand* command);
    base::Result AddAlarm(int list, int unit, const std::uint8_t* record, int hop);
    // Whether the history list holds this unit's record (the same event read again).
    bool HasHistory(int unit, const std::uint8_t* record) const;
    base::Result ClearList(int list);
    void ClearTextCache() { m_texts.clear(); }
    std::size_t GetCurrentCount() const { return m_current.size(); }
    std::size_t GetHistoryCount() const { return m_history.size(); }
    base::Result CopyCurrent(CFMTAlarmObjUI& row, std::size_t index) const;
    base::Result CopyHistory(CFMTAlarmObjUI& row, std::size_t index) const;
    base::Result SetSecondsCurrent();
    base::Result SetSecondsHistory();
    base::Result GetFaultCodeText(int hop, int unit, int subBlock, long faultCode, std::string& text);
    base::Result ResolveNames(int list, FmtNames& names);

    const std::vector<CFMTAlarmObj>& Current() const { return m_current; }
    const std::vector<CFMTAlarmObj>& History() const { return m_history; }
    std::size_t TextCacheSize() const { return m_texts.size(); }

private:
    std::vector<CFMTAlarmObj> m_current;
    std::vector<CFMTAlarmObj> m_history;
    std::vector<CAlarmTextObj> m_texts;
    CFMTDravoFenkCommand* m_command = nullptr;
};
