// The node as the alarm configuration sees it: units, types, product codes and alarm switching,
// behind one interface per node family.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SarnInterface.h"

namespace sirelo {

struct NodeUnit {
    int fe = -1;
    std::string slotName;
};

// The node answered a switch with '?' or '#': it did not take it.
constexpr int kAlarmSwitchRefused = -30;

// One record of the equipment structure answer "k:6,2,1,1"; nodes of structure releases below 3.00
// answer short records, with a four-byte position.
constexpr std::size_t kUnitListRecordSize = 25;
constexpr std::size_t kShortUnitListRecordSize = 21;
// The record size a payload of that length is made of; 0 when it is neither (an answer cut short).
std::size_t UnitListRecordSize(std::size_t length);

class NodeInterface {
public:
    explicit NodeInterface(std::string waypoint) : m_waypoint(std::move(waypoint)) {}
    virtual ~NodeInterface() = default;

    // The queries throw CTaskException on a node-command failure.
    virtual void GetUnitList(std::vector<NodeUnit>& units, int hop) = 0;
    virtual void GetEquipmentName(std::string& name, int fe, int hop) = 0;
    // 0 done, kAlarmSwitchRefused when the node refused the switch (illegal command, functional
    // error; LastRefusal says why), -10 missing rights, -20 other.
    virtual int SetAlarmState(int fe, int hop, bool on, int subBlock, int alarmId, bool switchOffWarnings) = 0;
    virtual void GetUnitType(std::string& type, int fe, int hop) = 0;
    virtual void GetProductCode(int fe, int hop, std::string& productCode, std::string& version) = 0;
    // 0, or -1 when the connection can't be opened.
    virtual int Connect() = 0;
    virtual int Disconnect() = 0;

    // FE of the indoor unit a slot hangs under; -1 when it has none or it is not in units.
    virtual int FindParentUnit(const std::vector<NodeUnit>& units, const std::string& unitName,
                               const std::string& nodeType);

    // The node's reason for the last switch it refused.
    const std::string& LastRefusal() const { return m_refusal; }

protected:
    std::string m_waypoint;
    std::string m_refusal;
};

class VantorNodeInterface : public NodeInterface {
public:
    // Throws CTaskException when the client can't be made.
    explicit VantorNodeInterface(std::string waypoint);
    VantorNodeInterface(std::string waypoint, std::unique_ptr<CSarnInterface> client);

    void GetUnitList(std::vector<NodeUnit>& units, int hop) override;
    void GetEquipmentName(std::string& name, int fe, int hop) override;
    int SetAlarmState(int fe, int hop, bool on, int subBlock, int alarmId, bool switchOffWarnings) override;
    void GetUnitType(std::string& type, int fe, int hop) override;
    void GetProductCode(int fe, int hop, std::string& productCode, std::string& version) override;
    int Connect() override;
    int Disconnect() override;

    // Records of 25 (or short ones of 21) bytes; a payload of another size gives none. nodeType is
    // asked once per record.
    static std::vector<NodeUnit> ParseUnitList(const std::uint8_t* payload, std::size_t length,
                                               const std::function<std::string()>& nodeType);
    static std::string SlotNameFromPosition(const std::string& position, const std::string& nodeType);

    CSarnInterface& client() { return *m_client; }

private:
    std::unique_ptr<CSarnInterface> m_client;
};

class NodeInterfaceFactory {
public:
    // "Vantor 19" gives a VantorNodeInterface; any other name none.
    static std::unique_ptr<NodeInterface> CreateNodeInterface(const std::string& nodeType, const std::string& waypoint);
};

// The alarm command text with "SB" and then "ID" replaced by the numbers.
std::string AlarmCommand(unsigned stringId, int subBlock, int alarmId);

}  // namespace sirelo
