// The performance core's view of the program's node model.
#pragma once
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
