// Binary rows of the node's management tables and their codecs; every decoder checks the length it is given.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cfgtables {

// Dotted address text <-> 32-bit address, first octet most significant.
std::uint32_t IPTextToDWORD(const std::string& text);
std::string DWORDToIPText(std::uint32_t address);

// Blanks (space, tab, CR, LF) removed at both ends.
std::string trim(const std::string& text);
// atoi that never reads past the text and saturates instead of overflowing.
long atolText(const std::string& text);
inline int atoiText(const std::string& text) {
    return static_cast<int>(atolText(text));
}

// Table answers carry a 4-byte block header and one terminating byte.
constexpr std::size_t kBlockHeader = 4;

// The data of a table answer: the answer less its terminating byte; nothing for an empty answer.
std::optional<std::size_t> tableDataLength(std::size_t answerLength);

}  // namespace cfgtables

// Static route row: 19 bytes on the wire (own 4-byte header, flag, index, destination, mask, next hop).
struct ipFenkRouteEntry {
    static constexpr std::size_t kSize = 19;
    std::array<std::uint8_t, 4> header{};
    std::uint8_t flag = 0;
    std::uint16_t index = 0xFFFF;
    std::uint32_t destination = 0;
    std::uint32_t mask = 0;
    std::uint32_t nextHop = 0;

    static ipFenkRouteEntry decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
};

// Dynamic route row: 19 bytes (header, destination, next hop, mask, metric, interface).
struct ipFenkDynamicRouteEntry {
    static constexpr std::size_t kSize = 19;
    std::array<std::uint8_t, 4> header{};
    std::uint32_t destination = 0;
    std::uint32_t nextHop = 0;
    std::uint32_t mask = 0;
    std::uint16_t metric = 0;
    std::uint8_t interfaceNumber = 0;

    static ipFenkDynamicRouteEntry decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
};

// Trap destination row, kept as the 282 bytes the node sends and receives (numbers big-endian).
struct fmFenkTrapDestEntry {
    static constexpr std::size_t kSize = 282;
    static constexpr std::size_t kTextField = 128;
    std::array<std::uint8_t, kSize> bytes{};

    fmFenkTrapDestEntry();  // a fresh row: frame bytes, protocol 1, everything else 0

    std::int32_t index() const;
    void setIndex(std::int32_t v);
    std::string community() const;
    void setCommunity(const std::string& text);
    std::int32_t protocol() const;
    void setProtocol(std::int32_t v);
    std::uint32_t address() const;
    void setAddress(std::uint32_t v);
    std::uint16_t port() const;
    void setPort(std::uint16_t v);
    std::string owner() const;
    void setOwner(const std::string& text);
    std::int32_t status() const;
    void setStatus(std::int32_t v);

    // "INDEX:.. COMMUNITY:.. PROTOCOL:.. IP:.. PORT:.. OWNER:.. STATUS:.."; the community is left out
    // unless asked for, so that it never reaches files or reports.
    std::string rowText(bool withCommunity = false) const;
    bool operator==(const fmFenkTrapDestEntry& o) const { return bytes == o.bytes; }
};

// NTP server row: 24 bytes; bytes 20-23 hold the slot number, which is ours, not the node's.
struct FenkNtpServerEntry {
    static constexpr std::size_t kSize = 24;
    static constexpr std::size_t kNodeBytes = 20;
    static constexpr std::int32_t kStatusDelete = 6;
    std::array<std::uint8_t, kNodeBytes> bytes{};
    std::int32_t slot = 0;
    // The row's own number in its item, never shared with another row of the item, whatever the
    // row's source (node, node file or dialog); 0 for a row no item holds. Never sent.
    std::int32_t id = 0;
    // A server of the node the user deleted: its status as the node held it. Such a row is a deletion
    // on this node only, never a row of the configuration. Never sent.
    std::optional<std::int32_t> statusBeforeDelete;

    FenkNtpServerEntry();  // an empty row with the header 00 31 01 15

    std::int32_t index() const;
    void setIndex(std::int32_t v);
    std::uint8_t preferred() const { return bytes[8]; }
    void setPreferred(std::uint8_t v) { bytes[8] = v; }
    std::uint32_t address() const;
    void setAddress(std::uint32_t v);
    std::int32_t status() const;
    void setStatus(std::int32_t v);

    std::string rowText() const;      // "INDEX:%d PREFERRED:%s ADDRESS:%s STATUS:%d"
    std::string commandText() const;  // "%d,%d,0x%08x,%d,%d"
};

// OSPF neighbour: 14 bytes (index, router id, address, state).
struct ipFenkRouterStatus {
    static constexpr std::size_t kSize = 14;
    std::uint16_t index = 0;
    std::uint32_t routerId = 0;
    std::uint32_t address = 0;
    std::uint32_t state = 0;

    static ipFenkRouterStatus decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
};

// OSPF virtual link: 11 bytes (index, destination, area, last byte).
struct VirtualLinkEntry {
    static constexpr std::size_t kSize = 11;
    std::uint16_t index = 0xFFFF;
    std::uint32_t destination = 0;
    std::uint32_t area = 0;
    std::uint8_t last = 0;

    static VirtualLinkEntry decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
    std::string rowText() const;      // "%s %s"
    std::string commandText() const;  // "%d,%d"
};

// VLAN row: 8 bytes, the two 16-bit fields least significant byte first.
struct ipFenkVLANEntry {
    static constexpr std::size_t kSize = 8;
    std::uint16_t index = 0;
    std::uint16_t vlanId = 0;
    std::uint8_t eth1 = 0;
    std::uint8_t eth2 = 0;
    std::uint8_t tv1 = 0;
    std::uint8_t tv2 = 0;

    static ipFenkVLANEntry decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
    std::string rowText() const;  // "{VLAN id: %d index: %d Eth1: %d Eth2: %d Tv1: %d Tv2: %d}"
    // Reads a row text; nothing unless all six numbers are there.
    static std::optional<ipFenkVLANEntry> fromText(const std::string& text);
    bool operator==(const ipFenkVLANEntry&) const = default;
};

extern const char* const VLANTagModeNames[4];

// Priority remapping: the queue of each of the eight priority values.
struct CoSMappingStruct {
    std::array<std::uint8_t, 8> map{0, 0, 1, 1, 2, 2, 3, 3};
};

struct CoSValue {
    std::int32_t index = 0;
    std::uint8_t value = 0;
};

namespace cfgtables {

// Whole-row decoders over table data (block header included, terminating byte excluded).
// Rows of 19 bytes carry their own header: a remainder shorter than a row is ignored.
std::vector<ipFenkRouteEntry> decodeRoutes(const std::uint8_t* data, std::size_t length);
std::vector<ipFenkDynamicRouteEntry> decodeDynamicRoutes(const std::uint8_t* data, std::size_t length);
// Header then whole records; nothing when the records do not fit exactly.
std::optional<std::vector<ipFenkRouterStatus>> decodeNeighbours(const std::uint8_t* data, std::size_t length);
std::optional<std::vector<VirtualLinkEntry>> decodeVirtualLinks(const std::uint8_t* data, std::size_t length);
std::optional<std::vector<ipFenkVLANEntry>> decodeVlans(const std::uint8_t* data, std::size_t length);
// Index list of the trap and NTP tables: 32-bit big-endian indexes after the header.
std::vector<std::int32_t> decodeIndexList(const std::uint8_t* data, std::size_t length);
// Priority mapping: header and eight bytes, exactly.
std::optional<CoSMappingStruct> decodeMapping(const std::uint8_t* data, std::size_t length);

// Binary write block of a row: 0x00 '1', 16-bit big-endian length, then the payload.
std::vector<std::uint8_t> frameBlock(const std::uint8_t* payload, std::size_t length);

}  // namespace cfgtables
