// The nodes and ports files as the user writes them: the input split at its first NUL into the
// nodes file and the ports file, read for the connect prompt and looked up name by name and port
// by port, and each found address read as host:port or as a serial waypoint.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ovra/Waypoint.h"

namespace {

void write(const std::string& path, const char* data, std::size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = [] {
        char folder[] = "/tmp/fuzz-config-XXXXXX";
        if (!::mkdtemp(folder)) std::abort();
        ::setenv("XDG_CONFIG_HOME", folder, 1);
        const std::string d = ovra::configDir();
        if (std::system(("mkdir -p '" + d + "'").c_str()) != 0) std::abort();
        return d;
    }();
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t split = 0;
    while (split < size && text[split] != '\0') ++split;
    write(dir + "/nodes", text, split);
    write(dir + "/ports", split < size ? text + split + 1 : text, split < size ? size - split - 1 : 0);

    for (const std::string& name : ovra::nodeNames()) {
        if (name.empty() || name[0] == '#') __builtin_trap();
        if (const auto address = ovra::lookUpNode(name)) {
            if (address->empty()) __builtin_trap();
            ovra::parseHostPort(*address);
            ovra::parseWaypoint(*address);
        }
    }
    for (const std::string& entry : ovra::portEntries())
        if (entry.find(' ') == std::string::npos) __builtin_trap();
    for (int port = 0; port <= 256; port += 17) ovra::portDevice(port);
    return 0;
}
