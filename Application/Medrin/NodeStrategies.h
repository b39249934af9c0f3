// The two node families of the wizard: what each reads of the node, how it names its slots, and
// which items and tests it makes.
#pragma once
#include <cstdint>
#include <string>

#include "HardwareModel.h"
#include "TestFactoryStrategy.h"

namespace medrin {

class CContainerTestCase;

// The software product code of a VAMO unit that can run the wizard's VAMO tests.
inline constexpr const char* kVamoSoftwareCode = "VMO100001";
// Whether a unit's identity allows the VAMO tests: that code at version "D" or later.
bool IsVamoTestable(const CFe* unit);

// What both families share: the equipment structure, the hardware state and the identification.
class CFamilyStrategy : public CTestFactoryStrategy {
public:
    void ReadEquipment(const std::string& nodeType, NodeClient& client) override;
    virtual void ParseEquipmentStructure(const std::string& nodeType, const std::uint8_t* block,
                                         std::size_t length);
    virtual std::string GetSlotName(const std::string& position) const = 0;
    // Up to seven position digits, ended by a zero byte.
    static std::string DigitsToText(const std::uint8_t* record);

    virtual CHardwareModel& Model() = 0;
    // "1: OU1A and OU1B"; a module's hop also names the module ("2 of SLOT1: OU2").
    std::string DescribeHop(int hop, int owner) override;
    std::vector<std::string> GetUnread() override { return Model().GetUnread(); }
    bool IsHopStateRead(int hop, int owner) override {
        const CHop* h = Model().FindHop(hop, owner);
        return !h || h->IsStateRead();
    }

protected:
    virtual bool IsSecondFamily() const { return false; }
    // Connection mode, the override, the protection mode (first family) and the radios.
    void ReadHardwareState();
    // False when a flag could not be read from the node; *why then says what failed.
    bool ReadOuHopStatus(const std::string& ou, bool& interfaceFlag, bool& radioFlag, std::string* why = nullptr);
    // A hop whose radios' state was not read may or may not carry traffic: its Tarvex test, which
    // needs an operating hop, is not offered, and the selection says why.
    static void WithholdForUnreadState(CTestCase& test, const CHop& hop);
    std::unique_ptr<CContainerTestCase> CreateIdentContainer();
    virtual std::unique_ptr<CTestCase> MakeIdentReader(const CFe& unit) = 0;
};

class CVantorTestFactoryStrategy : public CFamilyStrategy {
public:
    explicit CVantorTestFactoryStrategy(std::string waypoint);
    ~CVantorTestFactoryStrategy() override;

    void CreateTests(std::vector<std::unique_ptr<CTestCase>>& tests) override;
    void CreateContainers(std::vector<std::unique_ptr<CTestCase>>& containers) override;
    bool IsNodeProtectionOn() override;
    std::vector<int> GetHopList(int owner) override { return m_model.GetHopList(owner); }
    bool IsHopOperating(int hop, int owner) override;
    bool IsHopProtected(int hop, int) override { return m_model.IsHopProtected(hop, 0); }
    std::vector<int> GetHopOwners() override { return {0}; }
    std::string GetSlotName(const std::string& position) const override;
    CHardwareModel& Model() override { return m_model; }
    // The loopback test of an OU, or none when the hop's mode has none.
    std::unique_ptr<CTestCase> CreateLoopbackTest(const std::string& ou);

protected:
    std::unique_ptr<CTestCase> MakeIdentReader(const CFe& unit) override;

private:
    CHardwareModel m_model;
};

class CVamoTestFactoryStrategy : public CFamilyStrategy {
public:
    explicit CVamoTestFactoryStrategy(std::string waypoint);
    ~CVamoTestFactoryStrategy() override;

    void CreateTests(std::vector<std::unique_ptr<CTestCase>>& tests) override;
    void CreateContainers(std::vector<std::unique_ptr<CTestCase>>& containers) override;
    bool IsNodeProtectionOn() override { return false; }
    std::vector<int> GetHopList(int owner) override { return m_model.GetHopList(owner); }
    bool IsHopOperating(int hop, int owner) override;
    bool IsHopProtected(int hop, int owner) override { return m_model.IsHopProtected(hop, owner); }
    std::vector<int> GetHopOwners() override { return m_model.GetVamoList(); }
    std::string GetSlotName(const std::string& position) const override;
    CHardwareModel& Model() override { return m_model; }
    std::unique_ptr<CTestCase> CreateLoopbackTest(const std::string& ou, int owner);

protected:
    bool IsSecondFamily() const override { return true; }
    std::unique_ptr<CTestCase> MakeIdentReader(const CFe& unit) override;

private:
    CVamoHardwareModel m_model;
};

// Registers both families under their node type texts.
void RegisterNodeFamilies();

}  // namespace medrin
