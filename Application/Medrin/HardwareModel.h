// The wizard's model of the connected node as far as the test cases need it: the units of the
// equipment structure, the radio hops with their outdoor units, the protection and connection state,
// and the node-command clients through which tests talk to the node, with a retry policy on top.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NodeClient.h"

namespace medrin {

// The carrier's part of a bus name ("IUA:Tarvex 3"): the indoor unit for the buses of its Tarvex plug-in
// (slots 3A and 3B, buses 3 and 4), as the program names them; otherwise the owning unit's slot.
std::string BusCarrierName(const std::string& indoorUnit, const std::string& owningUnit);

// What the identification readers learnt about a unit.
class CProductId {
public:
    CProductId(std::string hwCode, std::string hwVersion, std::string serial)
        : m_hwCode(std::move(hwCode)), m_hwVersion(std::move(hwVersion)), m_serial(std::move(serial)) {}
    virtual ~CProductId() = default;
    const std::string& GetHwCode() const { return m_hwCode; }
    const std::string& GetHwVersion() const { return m_hwVersion; }
    const std::string& GetSerialNumber() const { return m_serial; }

private:
    std::string m_hwCode, m_hwVersion, m_serial;
};

class CSoftwareId : public CProductId {
public:
    CSoftwareId(std::string hwCode, std::string hwVersion, std::string serial, std::string swCode,
                std::string swVersion)
        : CProductId(std::move(hwCode), std::move(hwVersion), std::move(serial)),
          m_swCode(std::move(swCode)),
          m_swVersion(std::move(swVersion)) {}
    const std::string& GetSwCode() const { return m_swCode; }
    const std::string& GetSwVersion() const { return m_swVersion; }

private:
    std::string m_swCode, m_swVersion;
};

// One unit of the equipment structure.
class CFe {
public:
    CFe(int feNumber, std::string typeName, std::string slotName, std::string position = {})
        : m_type(std::move(typeName)),
          m_fe(feNumber),
          m_slot(std::move(slotName)),
          m_position(std::move(position)) {}
    const std::string& GetTypeName() const { return m_type; }
    int GetFeNumber() const { return m_fe; }
    const std::string& GetSlotName() const { return m_slot; }
    const std::string& GetPosition() const { return m_position; }
    bool IsPresent() const { return m_present; }
    void SetPresent(bool on) { m_present = on; }
    bool IsInstalled() const { return m_installed; }
    void SetInstalled(bool on) { m_installed = on; }
    const CProductId* GetProductId() const { return m_id.get(); }
    void SetProductId(const std::string& hwCode, const std::string& hwVersion, const std::string& serial) {
        m_id = std::make_unique<CProductId>(hwCode, hwVersion, serial);
    }
    void SetSoftwareId(const std::string& hwCode, const std::string& hwVersion, const std::string& serial,
                       const std::string& swCode, const std::string& swVersion) {
        m_id = std::make_unique<CSoftwareId>(hwCode, hwVersion, serial, swCode, swVersion);
    }
    // Why the identity's reading failed; empty when it was read whole. Its "N/A" texts are no values.
    const std::string& GetIdUnreadReason() const { return m_idUnread; }
    void SetIdUnreadReason(std::string reason) { m_idUnread = std::move(reason); }
    // The software identity when the node gave all of it: an "N/A" is no version to compare.
    const CSoftwareId* GetReadSoftwareId() const {
        return m_idUnread.empty() ? dynamic_cast<const CSoftwareId*>(m_id.get()) : nullptr;
    }

private:
    std::string m_type;
    int m_fe;
    std::string m_slot;
    std::string m_position;
    bool m_present = false;
    bool m_installed = true;
    std::unique_ptr<CProductId> m_id;
    std::string m_idUnread;
};

// One radio hop and the outdoor units that serve it.
class CHop {
public:
    struct CRadio {
        std::string ouSlotName;
        bool interfaceFlag = false;
        bool radioFlag = false;
        // Both flags were read from the node.
        bool stateRead = true;
        // Why they were not.
        std::string unreadReason;
    };
    CHop(int hop, int owner) : m_hop(hop), m_owner(owner) {}
    int GetHopNumber() const { return m_hop; }
    int GetOwner() const { return m_owner; }
    void AddRadio(const std::string& ou, bool interfaceFlag, bool radioFlag) {
        m_radios.push_back({ou, interfaceFlag, radioFlag});
    }
    const std::vector<CRadio>& GetRadios() const { return m_radios; }
    // Some radio carries the interface and some radio (the same or another) is up, or a radio's state
    // was not read: such a hop may carry traffic.
    bool IsOperating() const;
    // Every radio's state was read from the node.
    bool IsStateRead() const;
    void MarkStateUnread(const std::string& ou, const std::string& reason) {
        for (CRadio& r : m_radios)
            if (r.ouSlotName == ou) {
                r.stateRead = false;
                r.unreadReason = reason;
            }
    }
    // "the operating state of OU2A was not read (why)", one clause per radio; empty when all were read.
    std::string StateUnreadText() const;
    std::vector<std::string> GetRadioNames() const;
    void SetFarEndType(const std::string& type) {
        m_farEndType = type;
        m_farEndMode = 0;
    }
    const std::string& GetFarEndType() const { return m_farEndType; }
    int GetFarEndMode() const { return m_farEndMode; }
    void SetFarEndMode(int mode) { m_farEndMode = mode; }

private:
    int m_hop;
    int m_owner;
    std::vector<CRadio> m_radios;
    std::string m_farEndType;
    int m_farEndMode = 0;
};

class CHardwareModel {
public:
    CHardwareModel() = default;
    virtual ~CHardwareModel();
    CHardwareModel(const CHardwareModel&) = delete;
    CHardwareModel& operator=(const CHardwareModel&) = delete;

    // Keeps the waypoint and opens the model's own client to it.
    void SetWaypoint(const std::string& waypoint);
    const std::string& GetWaypoint() const { return m_waypoint; }

    // What the preparation's reads could not get from the node, one line each, for the user.
    void NoteUnread(const std::string& line) { m_unread.push_back(line); }
    const std::vector<std::string>& GetUnread() const { return m_unread; }
    void ClearUnread() { m_unread.clear(); }

    // A test's client: commands go through the newest one until it is closed again.
    void OpenClient();
    void CloseClient();
    // The newest client; CTaskException when none is open.
    NodeClient& GetClient() { return current(); }

    // Sends to unit on hop; on a CTaskException tries again up to retries times, pauseMs apart
    // (on the process clock), and raises the last failure.
    std::string SendCommandAsString(int unit, int hop, const std::string& command, int retries = 1,
                                    int pauseMs = 2000);
    // The same, the answer read as a whole number; an answer that is none raises CTaskException.
    int SendCommandAsInt(int unit, int hop, const std::string& command, int retries = 1, int pauseMs = 2000);

    // Units, in the order added (the node itself first).
    virtual void AddFe(std::unique_ptr<CFe> fe);
    CFe* FindFe(int feNumber) const;
    CFe* FindFeBySlotName(const std::string& slotName) const;
    CFe* GetFeAt(int index) const;
    int GetFeCount() const { return static_cast<int>(m_units.size()); }

    // Files an OU as a radio of the hop it serves.
    virtual bool AddRadio(const std::string& ou, bool interfaceFlag, bool radioFlag, int owner);
    virtual CHop* FindHop(int hop, int owner) const;
    virtual std::vector<int> GetHopList(int owner) const;
    // Whether the hop is known; *operating tells whether it carries traffic.
    virtual bool IsHopOperating(int hop, bool* operating, int owner) const;
    virtual std::vector<std::string> GetOuNames(int hop, bool presentOnly, int owner) const;
    virtual int GetHopNumber(const std::string& ou) const;
    // The bus number of the OU; the names of its indoor unit and of the unit carrying its bus.
    virtual int GetTvNumberForOUSlotName(const std::string& ou, std::string& indoorUnit,
                                         std::string& owningUnit) const;
    virtual int GetOuUnitNumber(const std::string& ou) const;
    virtual int GetProtectionMode(int hop, int owner) const;
    virtual void SetProtectionMode(int mode, int hop, int owner);
    virtual bool IsHopProtected(int hop, int owner) const;

    int GetConnectionMode() const { return m_connectionMode; }
    void SetConnectionMode(int mode) { m_connectionMode = mode; }

    // The far-end type and protection mode of every operating hop.
    void ReadFarEnds();

protected:
    std::vector<std::string> presentOnly(std::vector<std::string> names) const;
    std::vector<std::unique_ptr<CFe>> m_units;
    std::vector<std::unique_ptr<CHop>> m_hops;
    int m_protectionMode = 0;
    int m_connectionMode = -1;

private:
    NodeClient& current();

    std::string m_waypoint;
    std::vector<std::string> m_unread;
    std::mutex m_lock;
    std::vector<std::unique_ptr<NodeClient>> m_clients;  // the last one is current
};

// The second family: radios hang behind VAMO units, and hops are told apart by their owner.
class CVamoHardwareModel : public CHardwareModel {
public:
    struct CVamo {
        int feNumber;
        int operationMode;
    };
    void AddFe(std::unique_ptr<CFe> fe) override;
    bool AddRadio(const std::string& ou, bool interfaceFlag, bool radioFlag, int owner) override;
    CHop* FindHop(int hop, int owner) const override;
    std::vector<int> GetHopList(int owner) const override;
    bool IsHopOperating(int hop, bool* operating, int owner) const override;
    std::vector<std::string> GetOuNames(int hop, bool presentOnly, int owner) const override;
    int GetHopNumber(const std::string& ou) const override;
    int GetTvNumberForOUSlotName(const std::string& ou, std::string& indoorUnit,
                                 std::string& owningUnit) const override;
    int GetOuUnitNumber(const std::string&) const override { return 0; }
    int GetProtectionMode(int hop, int owner) const override;
    void SetProtectionMode(int mode, int hop, int owner) override;
    bool IsHopProtected(int hop, int owner) const override;

    void AddVamo(const CFe& unit);
    std::vector<int> GetVamoList() const;

private:
    const CVamo* vamo(int fe) const;
    std::vector<CVamo> m_vamos;
};

}  // namespace medrin
