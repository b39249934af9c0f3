// The performance core's view of the program's node model.
#pragma once
#include <functional>
#include <string>

#include "NodeModel/Notifier.h"
#include "NodeModel/ProgressInfo.h"
#include "alarms-performance/core/PmCore.h"
#include "alarms-performance/core/PmTexts.h"

class CQel;
class COvraCore;

class CQelPmModel : public PmNodeModel {
public:
    // link: the connection the far sub-blocks' names are read over (none: they are not read).
    explicit CQelPmModel(CQel& model, std::function<COvraCore*()> link = {}) : m_model(model), m_link(std::move(link)) {}
    base::Result NearUnits(std::vector<int>& units) override;
    void FarUnits(std::vector<int>& units) override;
    std::uint32_t UnitType(int unit) override;
    base::Result QueryPMReset(int unit, bool& byUnitCommand) override;
    base::Result ReadFarSbName(int unit, int sb) override;

private:
    CQel& m_model;
    std::function<COvraCore*()> m_link;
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
