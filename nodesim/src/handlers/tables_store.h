// The node's management tables (routes, traps, NTP, OSPF, VLAN, remapping), the auxiliary
// cross-connections, fault-code layouts and the unit backup store, kept as text values of the node
// so that tests can seed and check them: one row a line, fields separated by ';'.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim::tables {

using Bytes = std::vector<std::uint8_t>;
using Get = std::function<std::optional<std::string>(const std::string&)>;
using Set = std::function<void(const std::string&, const std::string&)>;

// Value keys and their row forms (addresses dotted):
//   "sim:routes"      index;destination;mask;nextHop
//   "sim:dynroutes"   destination;nextHop;mask;metric;interface
//   "sim:traps"       index;community;protocol;address;port;owner;status
//   "sim:ntp"         index;preferred;address;status
//   "sim:neighbours"  index;routerId;address;state
//   "sim:vlinks"      index;destination;area
//   "sim:ospf"        A;index;areaId;type   and   R;areaIndex;rangeIndex;address;mask;advertise
//   "sim:vlan:<unit>" index;vlanId;eth1;eth2;tv1;tv2
//   "sim:remap:<unit>" the eight queue numbers
//   "sim:auxpi"       slot;ioKind;bit(0..7)
//   "sim:auxfs:1" (fast), "sim:auxfs:2" (slow)  slot;lineKind;iu;bfiKind
//   "sim:faults:<unit>:<sb>"  fault codes separated by blanks; no value: the sub-block has none
//   "sim:cb:storing:<unit>", "sim:cb:restoring:<unit>"  1 on, 2 off
//   "sim:cb:ids:<unit>"  the storage-id text the unit answers
//   "sim:cb:log"      the store and restore commands received ("store <unit>", "restore <unit>")
//   "sim:raw:<command>"  hexadecimal bytes answered instead of the table (odd answers)
//   "sim:repeat-pages"   any value: every page of a paged read is the first one
// Rows per page of the paged reads.
constexpr int kDynamicRoutesPerPage = 16;
constexpr int kNeighboursPerPage = 8;

// Answers a table command; nothing when the command is not one of them.
std::optional<Bytes> handleTableCommand(const Bytes& command, int unit, const Get& get, const Set& set);
// Answers an auxiliary cross-connection, fault-layout or backup command; nothing when not one of them.
std::optional<Bytes> handleAuxCommand(const Bytes& command, int unit, const Get& get, const Set& set);

// Row text helpers shared by the two handler files.
std::vector<std::vector<std::string>> readRows(const Get& get, const std::string& key);
void writeRows(const Get& get, const Set& set, const std::string& key,
               const std::vector<std::vector<std::string>>& rows);
std::uint32_t dotted(const std::string& text);
std::string dottedText(std::uint32_t v);
long num(const std::string& text);
// Numbers of a command's tail "a,b,c" (decimal or 0x hexadecimal); nothing when one is unreadable.
std::optional<std::vector<long long>> numbers(const std::string& tail);
// The tail of a text command after prefix; nothing when the command does not start with prefix.
std::optional<std::string> tailOf(const std::string& text, const char* prefix);
void put16(Bytes& b, std::uint16_t v);
void put32(Bytes& b, std::uint32_t v);
inline Bytes done() {
    return Bytes{'\r'};
}
inline Bytes refuse() {
    return Bytes{'?', '\r'};
}
inline Bytes functionalError() {
    return Bytes{'#', '\r'};
}

}  // namespace sim::tables
