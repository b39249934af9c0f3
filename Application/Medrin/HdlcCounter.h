// The HDLC error counters of a Tarvex bus: which command reads a unit's counter (by its software
// product and version), and the bus object that compares the counters between readings.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace medrin {

class CHardwareModel;

// Software product codes of the unit models whose counters the wizard can read.
namespace swproduct {
inline constexpr const char* kA = "OVU190004";  // indoor unit
inline constexpr const char* kC = "SRK700001";  // Tarvex plug-in unit
inline constexpr const char* kD = "ZVR300102";  // outdoor units
inline constexpr const char* kE = "PVR400001";
inline constexpr const char* kF = "OVU190005";  // older indoor units
inline constexpr const char* kG = "OVU190006";
}  // namespace swproduct

class CHdlcCounter {
public:
    // Reads the unit's identity from the model; an unknown product or version is not supported.
    // CTaskException when the operation mode has no counter for the bus.
    CHdlcCounter(CHardwareModel* model, int fe, int bus, int hop);

    // The command for a product, version, operation mode and bus; empty when not supported.
    static std::string SelectCommand(const std::string& code, const std::string& version, int mode, int bus,
                                     bool& memoryRead);
    // "17", "0x11", "021", or "<address> 00A1" (hexadecimal after the first blank).
    static std::uint32_t ParseReading(const std::string& answer);

    bool IsSupported() const { return m_supported; }
    bool IsMemoryRead() const { return m_memory; }
    int GetFeNumber() const { return m_fe; }
    const std::string& GetCommand() const { return m_command; }
    std::uint32_t Read();
    std::uint32_t GetCurrent() const { return m_current; }
    std::uint32_t GetPrevious() const { return m_previous; }
    // The next reading is compared with value again: a rise that could not be judged stays pending.
    void KeepPending(std::uint32_t value) { m_current = value; }

private:
    CHardwareModel* m_model;
    int m_fe, m_hop;
    bool m_supported = false;
    bool m_memory = false;
    std::uint32_t m_current = 0, m_previous = 0;
    std::string m_code, m_version, m_command;
};

// One Tarvex bus of a hop, first family.
class CTarvex {
public:
    // secondFamily: the bus belongs to a VAMO unit (its own status command, no pause between retries).
    CTarvex(const std::string& ou, int hop, CHardwareModel* model, bool secondFamily = false);

    bool IsSupported() const { return m_supported; }
    const std::string& GetName() const { return m_name; }
    int GetBus() const { return m_bus; }
    int GetOuFe() const { return m_ouFe; }
    int GetIndoorFe() const { return m_indoorFe; }
    int GetOwningFe() const { return m_owningFe; }
    const CHdlcCounter* IndoorCounter() const { return m_indoor.get(); }
    const CHdlcCounter* OutdoorCounter() const { return m_outdoor.get(); }
    // Why the indoor counter is not watched although the bus may have one: the indoor unit's software
    // or the bus status was not read when the test was made. Empty: known to be watched or absent.
    const std::string& IndoorCounterUnknown() const { return m_indoorUnknown; }

    // True when the counters could be read (or a read failure proved a broken link); error tells
    // whether a counter rose in a way that only a faulty cable explains.
    // False when the counters could not be read; reason (when given) then says why.
    bool CheckCable(bool& error, std::string* reason = nullptr);
    void ReadInitialCounters();
    // True when read; fault when the signal quality is out of tolerance.
    bool CheckSignalQuality(bool& fault, std::string* reason = nullptr);
    void SetSignalQualityMeasurement(bool on);
    // The (FE, hop) pairs whose monitoring access the test switches.
    std::vector<std::pair<int, int>> GetMonitoredUnits() const;
    // The bus status: interface locked and no alarm; link is status byte 4; unread (when given) gets
    // why the status could not be read.
    bool IsInterfaceUp(int* link = nullptr, std::string* unread = nullptr);

private:
    // The count, or none (why tells the reason) after two failed attempts.
    std::optional<std::uint32_t> ReadRxLockLostCount(std::string& why);
    double GetBERReading(int fe, int meter, int attempts);
    std::string OuProductCode() const;

    CHardwareModel* m_model;
    std::unique_ptr<CHdlcCounter> m_indoor, m_outdoor;
    bool m_supported = false;
    std::string m_name;
    int m_indoorFe = -1, m_ouFe = -1, m_owningFe = -1;
    int m_hop;
    int m_bus = 0;
    // The Rx lock-lost count of the last reading; none before the first one that was read.
    std::optional<std::uint32_t> m_lockLost;
    std::string m_lockUnread;  // why the set-up could not read the count
    std::string m_indoorUnknown;
    bool m_second = false;
};

}  // namespace medrin
