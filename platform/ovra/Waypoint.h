// Address texts of links: serial waypoints, node names and host:port, and where they lead.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace ovra {

// "WP=COM,PORT=1,SPEED=9600,TIME=2000,RETRY=3,WP=NEFENK,ADDR=5,...": groups start at "WP=";
// a later TIME or RETRY overrides an earlier one (the node group's values rule).
struct Waypoint {
    int port = -1;
    int speed = 0;
    int timeMs = 2000;
    int retries = 3;
    int address = -1;
};

// Nothing when the text is not a serial waypoint or a number in it is unreadable or out of
// range (port 1..255, speed 50..4000000, time 1..600000 ms, retries 0..100).
std::optional<Waypoint> parseWaypoint(const std::string& text);

struct HostPort {
    std::string host;
    unsigned short port = 0;
};

// "host:port" with a port 1..65535; nothing otherwise.
std::optional<HostPort> parseHostPort(const std::string& text);

// The folder of the program's configuration: $XDG_CONFIG_HOME/vantor-manager, else
// ~/.config/vantor-manager.
std::string configDir();

// Looks a node name up in <configDir>/nodes ("name host:port" per line, '#' comments).
std::optional<std::string> lookUpNode(const std::string& name);

// The names of the nodes file, each once, in file order.
std::vector<std::string> nodeNames();

// The device of serial port n from <configDir>/ports ("n device" per line), else
// /dev/ttyS(n-1). A device "sim:<name>" is an in-process node.
std::string portDevice(int port);

// The entries of the ports file as "n device", in file order.
std::vector<std::string> portEntries();

}  // namespace ovra
