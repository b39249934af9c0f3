// The "Factory Report" page of a first-family outdoor unit: the read-only report text the unit keeps.
#pragma once
#include <string>

#include "node-settings/BinderPage.h"

class CKAPUFactoryRep : public CBinderPage {
public:
    static constexpr int kReport = 120;
    CKAPUFactoryRep(unsigned unit, const std::string& unused, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    void exchange(fw::DataExchange& dx) override;

private:
    unsigned m_nUnit;
};
