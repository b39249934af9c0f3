// The performance core's view of the program's node model.
#pragma once
#include "NodeModel/Notifier.h"
#include "NodeModel/ProgressInfo.h"
#include "alarms-performance/core/PmCore.h"

class CQel;

class CQelPmModel : public PmNodeModel {
public:
    explicit CQelPmModel(CQel& model) : m_model(model) {}
    base::Result NearUnits(std::vector<int>& units) override;
    void FarUnits(std::vector<int>& units) override;
    std::uint32_t UnitType(int unit) override;
    base::Result QueryPMReset(int unit, bool& byUnitCommand) override;

private:
    CQel& m_model;
};

// Raises the core's changed flag whenever the model's unit tree was rebuilt.
class CEQChangeNotificationIF : public CQelNotificationIF {
public:
    CEQChangeNotificationIF(CPMCore& core, CQel* model);
    ~CEQChangeNotificationIF() override;
    CEQChangeNotificationIF(const CEQChangeNotificationIF&) = delete;
    CEQChangeNotificationIF& operator=(const CEQChangeNotificationIF&) = delete;
    void QelNotifyNodeModelChanged() override { m_core.OnEquipmentChanged(); }

private:
    CPMCore& m_core;
    CQel* m_model;
};

// Builds or refreshes the core's database under the progress runner.
class CPMDbProgressActor : public CQelProgressActor {
public:
    explicit CPMDbProgressActor(CPMCore& core) : m_core(core) {}
    void SetRefreshMode() { m_refresh = true; }
    long ActSend(CQelProgressInfo& progress) override;
    bool IsSendNeeded() override { return true; }
    bool IsRefreshNeeded() override { return false; }

private:
    CPMCore& m_core;
    bool m_refresh = false;
};
