// The settings read at start-up: the user's INI file as QSettings reads it, and any value a store
// can hand back; what the options allow must hold afterwards, whatever the file said.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

#include "base/SettingsStore.h"
#include "shell/app/RegistryInfo.h"
#include "ui/QtSettingsStore.h"

namespace {

// Every value asked for comes from the input: a tag byte (even: missing), then four bytes for a
// number or a length byte and that many characters for a text.
class InputStore final : public base::SettingsStore {
public:
    InputStore(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::optional<std::string> readString(base::Scope, const std::string&, const std::string&) override {
        if (!present()) return std::nullopt;
        std::size_t n = m_at < m_size ? m_data[m_at++] : 0;
        if (n > m_size - m_at) n = m_size - m_at;
        std::string v(reinterpret_cast<const char*>(m_data + m_at), n);
        m_at += n;
        return v;
    }
    std::optional<std::uint32_t> readDword(base::Scope, const std::string&, const std::string&) override {
        if (!present()) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4 && m_at < m_size; ++i) v = (v << 8) | m_data[m_at++];
        return v;
    }
    bool writeString(base::Scope, const std::string&, const std::string&, const std::string&) override {
        return true;
    }
    bool writeDword(base::Scope, const std::string&, const std::string&, std::uint32_t) override { return true; }
    bool remove(base::Scope, const std::string&, const std::string&) override { return true; }

private:
    bool present() { return m_at < m_size && (m_data[m_at++] & 1); }
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

bool within(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

void check(const CRegistryInfo& r) {
    if (!within(r.m_nSerialPort, 1, 255) || !within(r.m_nEqViewRefresh, 10, 3600) ||
        !within(r.m_nMeasurementsRefresh, 10, 3600) || !within(r.m_nLoopsRefresh, 10, 3600) ||
        !within(r.m_nForcedControlsRefresh, 10, 3600) || !within(r.m_nAlarmsRefreshRate, 10, 3600) ||
        !within(r.m_nMonitoringTimeFrame, 1, 168) || !within(r.m_nScriptLogLines, 100, 10000) ||
        !within(r.m_nChannelNumber, 0, 9) || !within(r.m_nSwdlPacketSize, 32, 950))
        __builtin_trap();
}

std::string scratchFile(const char* what) {
    return "/tmp/fuzz_tesk_settings." + std::to_string(::getpid()) + "." + what + ".ini";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    CRegistryInfo info;
    if (data[0] & 1) {
        InputStore store(data + 1, size - 1);
        info.Load(store);
    } else {
        static const std::string user = scratchFile("user"), machine = scratchFile("machine");
        std::FILE* f = std::fopen(user.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
        fw::QtSettingsStore store(QString::fromStdString(user), QString::fromStdString(machine), true);
        info.Load(store);
    }
    check(info);
    base::MemorySettingsStore saved;
    info.Save(saved);
    return 0;
}
