// The performance core's view of the program's node model.
#pragma once
#include "NodeModel/Notifier.h"
#include "NodeModel/ProgressInfo.h"
#include "alarms-performance/core/PmCore.h"
#include "alarms-performance/core/PmTexts.h"

class CQel;
class COvraCore;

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

// Unit and supervision-block names for the target labels, from the model; link may be null.
class CQelPmLabels : public PmLabelSource {
public:
    CQelPmLabels(CQel* model, COvraCore* link) : m_model(model), m_link(link) {}
    base::Result UnitLongTypeName(int unit, std::string& name) override;
    base::Result SbName(int unit, int sb, std::string& name) override;
    bool HasNode() override;
    bool HasFarNode(int hop) override;
    void FarSbName(int hop, int unit, int sb, std::string& name) override;
    bool FarUnit(int hop, int unit, std::string& typeName, std::string& vgName) override;
    std::string NearRadioSlot(int hop) override;
    std::string FarSlotName(int hop, int unit) override;
    int OperatingMode() override;

private:
    CQel* m_model;
    COvraCore* m_link;
};
