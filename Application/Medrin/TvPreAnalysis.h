// The read-only diagnosis of one Tarvex bus (the cable between an indoor-side interface and an
// outdoor unit): status, settings, voltages, lock state and eye closure; the first fault found is
// the verdict, with a workaround for the report.
#pragma once
#include "TestCase.h"

namespace medrin {

class CVantorTvPreAnalysis : public CTestCase {
public:
    CVantorTvPreAnalysis(CHardwareModel* model, const std::string& ouSlotName);
    std::string WriteTestBody(const std::string& body) override;

protected:
    std::string Run(const ProgressSink* sink) override;
    void Prepare(const ProgressSink* sink) override;
    // Switches monitoring access off again when a run left it on.
    void CleanUp(const ProgressSink* sink) override;
    // The checks and the run shared by both families.
    std::string RunChecks(const ProgressSink* sink);

    virtual bool CheckEyeClosure(std::string& body);
    virtual bool ReadTarvexStatus(std::string& body);
    virtual bool CheckVoltages(std::string& body);
    bool CheckBusVoltage(std::string& body);
    bool CheckOuPower(std::string& body);
    virtual double ReadVoltage(const std::string& command);
    double ReadSupplyVoltage();
    double ReadTarvexVoltage();
    bool CheckInstalled(std::string& body);
    bool CheckInUse(std::string& body);
    bool CheckLockState(std::string& body);
    bool CheckOuSignalQuality();
    virtual std::string BusStatusCommand() const;
    virtual std::string BusVoltageCommand() const;
    virtual std::string EyeClosureCommand() const;

    void Step(const std::string& text);
    void Advance(int by = 1);
    bool Fail(std::string& body, const std::string& name, const std::string& text);
    std::string Label(const char* format) const;

    int m_indoorFe = -1, m_ouFe = -1, m_owningFe = -1;
    std::string m_ouSlot;
    int m_bus = 0;
    std::string m_owningSlot;
    std::string m_busCarrier;  // the carrier as bus names give it: "IUA" for slot 3A
    std::string m_caption;
    const ProgressSink* m_sink = nullptr;
    int m_lockState = 0;
    int m_lockIndication = 0;
    // The switch-off of monitoring access failed: it may still be on.
    bool m_monitoringLeft = false;
};

// The second family: a radio interface module carries the bus; older module software is skipped.
class CVamoTvPreAnalysis : public CVantorTvPreAnalysis {
public:
    using CVantorTvPreAnalysis::CVantorTvPreAnalysis;

protected:
    std::string Run(const ProgressSink* sink) override;
    bool CheckVoltages(std::string& body) override;
    double ReadVoltage(const std::string& command) override;
    std::string BusStatusCommand() const override;
    std::string BusVoltageCommand() const override;
    std::string EyeClosureCommand() const override;
};

}  // namespace medrin
