/*
 * Turns address texts into link settings and looks nodes and serial ports up in two small text
 * files of the configuration folder. Both parsers pass their numbers through one range-checked
 * conversion and give nothing on the first bad one. The files are read again on each call, so an
 * edit counts from the next lookup, and a missing file acts like an empty one.
 */
#include "ovra/Waypoint.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace ovra {

namespace {

// The whole text must be the number: "9600" passes, "9600x" stops at the x and gives nothing, as
// do an empty text and a value outside lo..hi.
std::optional<long> toNumber(const std::string& s, long lo, long hi) {
    if (s.empty() || s.size() > 12) return std::nullopt;
    char* end = nullptr;
    // strtol sets errno only on overflow and never clears it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || end == s.c_str() || *end != '\0' || v < lo || v > hi) return std::nullopt;
    return v;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Finds key in a "key value" file; lines starting with '#' are comments.
std::optional<std::string> lookUp(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string k, v;
        fields >> k;
        // The value is the rest of the line, so it may hold spaces inside; trim drops those around
        // it.
        std::getline(fields, v);
        v = trim(v);
        // The first entry with a value wins; a key that stands alone is passed over and the search
        // goes on.
        if (k == key && !v.empty()) return v;
    }
    return std::nullopt;
}

// The first two words of each line of a "key value" file that is no comment.
template <typename F>
void forEachEntry(const std::string& file, F&& f) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, second;
        if (!(words >> first) || first[0] == '#') continue;
        words >> second;
        // For a line of one word, second is empty here; the callback decides whether that entry
        // counts.
        f(first, second);
    }
}

}  // namespace

std::optional<Waypoint> parseWaypoint(const std::string& text) {
    Waypoint wp;
    bool isCom = false;
    std::istringstream in(text);
    std::string field;
    while (std::getline(in, field, ',')) {
        field = trim(field);
        // Empty fields are skipped, so a trailing or doubled comma does no harm, while a field
        // without '=' rejects the whole text.
        if (field.empty()) continue;
        const auto eq = field.find('=');
        if (eq == std::string::npos) return std::nullopt;
        const std::string key = field.substr(0, eq);
        const std::string value = field.substr(eq + 1);
        std::optional<long> n;
        if (key == "WP") {
            // Only "COM" matters; a later group such as WP=NEFENK leaves the flag set, and its
            // TIME, RETRY and ADDR go into the same record.
            if (value == "COM") isCom = true;
            continue;
        } else if (key == "PORT") {
            if (!(n = toNumber(value, 1, 255))) return std::nullopt;
            wp.port = static_cast<int>(*n);
        } else if (key == "SPEED") {
            if (!(n = toNumber(value, 50, 4000000))) return std::nullopt;
            wp.speed = static_cast<int>(*n);
        } else if (key == "TIME") {
            if (!(n = toNumber(value, 1, 600000))) return std::nullopt;
            wp.timeMs = static_cast<int>(*n);
        } else if (key == "RETRY") {
            if (!(n = toNumber(value, 0, 100))) return std::nullopt;
            wp.retries = static_cast<int>(*n);
        } else if (key == "ADDR") {
            if (!(n = toNumber(value, 0, 65535))) return std::nullopt;
            wp.address = static_cast<int>(*n);
        }
        // Other keys (ID, PR, ...) belong to other groups and change nothing here.
    }
    // The COM group and a PORT are required; the other fields keep their defaults, so a text
    // without SPEED gives speed 0.
    if (!isCom || wp.port < 0) return std::nullopt;
    return wp;
}

std::optional<HostPort> parseHostPort(const std::string& text) {
    // Splits at the last colon because an IPv6 host has colons of its own: "[::1]:23" gives host
    // "::1" and port 23 once the brackets are off.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const auto port = toNumber(text.substr(colon + 1), 1, 65535);
    if (!port) return std::nullopt;
    return HostPort{host, static_cast<unsigned short>(*port)};
}

std::string configDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/vantor-manager";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.config/vantor-manager";
}

std::optional<std::string> lookUpNode(const std::string& name) {
    return lookUp(configDir() + "/nodes", name);
}

std::string portDevice(int port) {
    if (auto dev = lookUp(configDir() + "/ports", std::to_string(port))) return *dev;
    // Linux numbers its serial devices from 0, so port 1 without an entry becomes /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::vector<std::string> nodeNames() {
    std::vector<std::string> names;
    std::set<std::string> seen;
    forEachEntry(configDir() + "/nodes", [&](const std::string& name, const std::string&) {
        if (seen.insert(name).second) names.push_back(name);
    });
    return names;
}

std::vector<std::string> portEntries() {
    std::vector<std::string> ports;
    forEachEntry(configDir() + "/ports", [&](const std::string& number, const std::string& device) {
        if (!device.empty()) ports.push_back(number + " " + device);
    });
    return ports;
}

}  // namespace ovra
