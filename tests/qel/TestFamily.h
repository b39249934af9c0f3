// A small family of units for the model tests: an indoor unit with plug-ins and radios.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NodeModel/Qel.h"

namespace qeltest {

// Unit definitions the tests use: type item, name item.
constexpr unsigned kDefType = 10046;  // 1045 "k:4,1"
constexpr unsigned kDefName = 10002;  // 1001 "k:4,2,0"
// A sub-block string of the tests (added to the string table once).
constexpr unsigned kSbDef = 15990;
constexpr unsigned kFaultDef = 15991;
constexpr unsigned kOpSbDef = 15992;  // sub-block 72, the operation mode
// Test definitions go into one process-wide table: every test id is listed here so none is defined twice.
constexpr unsigned kSb257Def = 15993;  // sub-block 257, a second bank beside sub-block 1

void AddTestStrings();

class TestFault : public CQelFault {
public:
    TestFault(CQelSb* parent, unsigned def, bool withItem);
};

class TestSb : public CQelSb {
public:
    TestSb(CQelVg* parent, unsigned def, bool withItems, bool withFault);
};

class TestUnit : public CQelFe {
public:
    explicit TestUnit(int type) : m_type(type) {}
    int IsA() override { return m_type; }
    long CreateCfgItems() override;
    long CreateSbs() override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) override;
    long QueryEffectiveSWDLFenkChannelNumber(COvraCore*, int, int& channel) override {
        channel = s_effectiveChannel;
        return 0;
    }

    static bool s_withSbs;
    static int s_effectiveChannel;  // 9998: no software-download channel

private:
    int m_type;
};

// Slot names "IU1", "IU1-S2", "IU1-S3-OU"; slot bytes 0x10 * iu + slot, | 0x08 for an outdoor unit.
class TestNe : public CQelNe {
public:
    explicit TestNe(CQel* root) : CQelNe(root) {}
    int IsA() override { return 1; }
    long CreateCfgItems() override;
    bool NeedNodeReleaseInfo() override { return true; }
    long CheckFenkTunneling(bool& tunnel, COvraCore* link, BYTE* buffer,
                            CQelProgressInfo& progress) override {
        return FenkTunneling(tunnel, link, buffer, progress, 1);
    }
    long ReadVersionFromNode(COvraCore*, BYTE*, std::string& version) override {
        version.clear();
        return 0;
    }
    long TransSlotToSlotname(const std::string& key, std::string& name) override;
    long TransSlotToSlotByte(const std::string& key, BYTE& slotByte) override;
    long TransSlotByteToSlotname(BYTE slotByte, std::string& name) override;
    long CompatiblityCheckOfUnitVersions(std::string& report) override;
    CQelAuxCCContextIF* GetAuxCrossConnectionContext() override { return m_aux; }
    long RunNewFileWizard(Records& records) override;
    // Sub-block 72 with the operating-mode items 1042 and 1440, when the test asked for them.
    long CreateSbs() override;
    long QueryOperatingModeCo(CCfgObject*& item) override;
    long QueryOperatingModeFutCo(CCfgObject*& item) override;

    CQelAuxCCContextIF* m_aux = nullptr;
    const QelDefPCode* GetDefPCodePtr() override { return s_pcodes.empty() ? nullptr : s_pcodes.data(); }
    int GetDefPCodeArrayDim() override { return static_cast<int>(s_pcodes.size()); }

    static Records s_wizardRecords;
    static bool s_withOpModes;
    static bool s_oneModeItem;  // no next mode of its own: the current mode's item stands for it
    static std::vector<QelDefPCode> s_pcodes;
};

// Installs the test family's factories for the life of a test.
class ScopedTestFamily {
public:
    ScopedTestFamily();
    ~ScopedTestFamily();
    CQel& root() { return *m_root; }

private:
    std::unique_ptr<CQel> m_root;
};

// A record of the given type at a key ("131"), FE number and flags (installed | present).
CQelFePosition Record(int type, const std::string& key, int fe, int status = 3,
                      const std::string& version = {});

}  // namespace qeltest
