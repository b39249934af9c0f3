// The intrusive cable test of one Tarvex bus: the indoor side's PRBSF generator sends a pattern, the
// outdoor unit loops it back, and the bit error rate is read every 5 seconds for the testing time.
// Everything the test changes on the node is restored in clean-up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "TestCase.h"

namespace medrin {

class CVantorTvTestCase : public CTestCase {
public:
    // CTaskException "Could not get BFI for <OU>" when the slot has no BFI in the current mode.
    CVantorTvTestCase(CHardwareModel* model, const std::string& ouSlotName, bool protectedHop);
    // The second family: the VAMO module does the indoor side's work and the loop.
    CVantorTvTestCase(CHardwareModel* model, const std::string& ouSlotName, int moduleFe);
    void SetTestingTime(int seconds) override;
    // The test interrupts traffic on its hop.
    bool IsIntrusive() const { return true; }
    double ReadBitErrorRate(int unit, int hop);
    int GetReadingCount() const { return m_readings; }

protected:
    void Prepare(const ProgressSink* sink) override;
    void ReadConfiguration(const ProgressSink* sink) override;
    void SetUp(const ProgressSink* sink) override;
    std::string Run(const ProgressSink* sink) override;
    void CleanUp(const ProgressSink* sink) override;
    std::string MeasureBitErrors(const ProgressSink* sink);

private:
    void Text(const ProgressSink* sink, int unit, const std::string& command, int retries = 1);
    int Number(const ProgressSink* sink, int unit, const std::string& command);
    void Tick(const ProgressSink* sink);

    void Init(CHardwareModel* model, const std::string& ou);
    std::string Bridge(const char* tail, int value) const;
    std::string Sweep(int which) const;

    bool m_protected;
    bool m_second = false;
    int m_indoorFe = -1, m_ouFe = -1, m_owningFe = -1;
    std::string m_ouSlot;
    int m_bus = 0;
    std::string m_owningSlot;
    std::string m_busName;  // "IUA:Tarvex 3"
    int m_savedTimeout = -1, m_savedGating = 5, m_savedBridge = 0;
    int m_bfi = 0;
    bool m_loopSet = false;
    std::string m_step;
    int m_readings = 0;
    int m_testTimeout = 0;
    std::int64_t m_startMs = 0;
};

class CVamoTvTestCase : public CVantorTvTestCase {
public:
    CVamoTvTestCase(CHardwareModel* model, const std::string& ou, int moduleFe)
        : CVantorTvTestCase(model, ou, moduleFe) {}
};

// The names of the intrusive tests among these that would interrupt an operating hop.
std::vector<std::string> IntrusiveOnOperatingHops(const std::vector<CTestCase*>& tests);

class CVantorSingleTvTestCase : public CVantorTvTestCase {
public:
    CVantorSingleTvTestCase(CHardwareModel* model, const std::string& ou) : CVantorTvTestCase(model, ou, false) {}
};

class CVantorProtectedTvTestCase : public CVantorTvTestCase {
public:
    CVantorProtectedTvTestCase(CHardwareModel* model, const std::string& ou) : CVantorTvTestCase(model, ou, true) {}
};

}  // namespace medrin
