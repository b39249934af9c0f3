/*
 * Converts rows of the node's management tables between wire bytes, row structs and text. A table
 * answer first loses its terminating byte through tableDataLength, then a decode function checks
 * the length, steps through the buffer and calls the row type's own decode at each row start. In
 * the other direction, encode writes the fields back at the same offsets, and frameBlock puts the
 * block header in front. The trap and NTP rows work differently: they keep the wire bytes
 * themselves, and their accessors read and write fields in place. The row codecs use fixed offsets
 * without a length check, so the caller must supply kSize bytes.
 */
#include "CfgItems/tables/TableRows.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/BigEndian.h"
#include "base/Format.h"

namespace cfgtables {

// Text of nothing but blanks must return early, because b would be npos and no valid start for
// substr. Past that check a non-blank character exists, so the search for the last one cannot
// fail.
std::string trim(const std::string& text) {
    const char* ws = " \t\r\n";
    const auto b = text.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    const auto e = text.find_last_not_of(ws);
    return text.substr(b, e - b + 1);
}

// Skips leading blanks, takes one optional sign and stops at the first character that is not a
// digit, so "12ab" gives 12 and empty text gives 0.
long atolText(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i++] - '0');
        // The limit is one above INT_MAX so that the negative side can still reach INT_MIN:
        // "-99999999999" gives -2147483648, while "99999999999" is cut to 2147483647 further down.
        // Stopping here also keeps v far from overflowing.
        if (v > static_cast<long long>(INT_MAX) + 1) {
            v = static_cast<long long>(INT_MAX) + 1;
            break;
        }
    }
    if (neg) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<long>(v);
}

// Octets missing at the end count as zero: "10.1" gives 0x0A010000.
std::uint32_t IPTextToDWORD(const std::string& text) {
    if (!text.empty() && text[0] == '.') return 0;
    std::uint32_t parts[4] = {0, 0, 0, 0};
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // The fourth part takes all the remaining text, and atoiText stops at its first non-digit,
        // so "1.2.3.4.5" reads as 1.2.3.4.
        const auto dot = i < 3 ? text.find('.', start) : std::string::npos;
        const std::string part =
            text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        parts[i] = static_cast<std::uint32_t>(atoiText(trim(part)));
        if (dot == std::string::npos) {
            // Text without a dot is a plain number, not a first octet: "5" gives 5, which prints
            // as 0.0.0.5.
            if (i == 0) return parts[0];
            break;
        }
        start = dot + 1;
    }
    return (parts[0] << 24) + (parts[1] << 16) + (parts[2] << 8) + parts[3];
}

std::string DWORDToIPText(std::uint32_t a) {
    return base::format("%d.%d.%d.%d", static_cast<int>(a >> 24), static_cast<int>((a >> 16) & 0xFF),
                        static_cast<int>((a >> 8) & 0xFF), static_cast<int>(a & 0xFF));
}

std::optional<std::size_t> tableDataLength(std::size_t answerLength) {
    // Without this check the unsigned subtraction would wrap to a huge length.
    if (answerLength == 0) return std::nullopt;
    return answerLength - 1;
}

namespace {

// Ends at the first zero byte or after n bytes, so a field filled to its last byte needs no
// terminator.
std::string fieldText(const std::uint8_t* p, std::size_t n) {
    std::size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    return trim(std::string(reinterpret_cast<const char*>(p), len));
}

void putField(std::uint8_t* p, std::size_t n, const std::string& text) {
    // Clearing the whole field first keeps the tail of a longer earlier text from surviving behind
    // a shorter one. Text longer than n is cut and then has no terminator, which fieldText allows
    // for.
    std::memset(p, 0, n);
    std::memcpy(p, text.data(), std::min(n, text.size()));
}

// An answer holding just the block header gives an empty list, which is distinct from nullopt for
// a bad length. With 8-byte VLAN rows, 20 bytes give two rows and 21 bytes give nullopt.
template <typename Row>
std::optional<std::vector<Row>> exactRecords(const std::uint8_t* data, std::size_t length) {
    // The header test must come first, since the subtraction after it is unsigned and would wrap
    // for a shorter buffer.
    if (length < kBlockHeader || (length - kBlockHeader) % Row::kSize != 0) return std::nullopt;
    std::vector<Row> rows;
    const std::size_t n = (length - kBlockHeader) / Row::kSize;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) rows.push_back(Row::decode(data + kBlockHeader + i * Row::kSize));
    return rows;
}

// Rows start at data itself, because the 4 header bytes belong to the row here and are not
// skipped. With 19-byte rows, 40 bytes give two rows and the last 2 bytes are ignored. Null data
// gives no rows.
template <typename Row>
std::vector<Row> wholeRows(const std::uint8_t* data, std::size_t length) {
    std::vector<Row> rows;
    const std::size_t n = data ? length / Row::kSize : 0;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) rows.push_back(Row::decode(data + i * Row::kSize));
    return rows;
}

}  // namespace

std::vector<ipFenkRouteEntry> decodeRoutes(const std::uint8_t* data, std::size_t length) {
    return wholeRows<ipFenkRouteEntry>(data, length);
}

std::vector<ipFenkDynamicRouteEntry> decodeDynamicRoutes(const std::uint8_t* data, std::size_t length) {
    return wholeRows<ipFenkDynamicRouteEntry>(data, length);
}

std::optional<std::vector<ipFenkRouterStatus>> decodeNeighbours(const std::uint8_t* data,
                                                                std::size_t length) {
    return exactRecords<ipFenkRouterStatus>(data, length);
}

std::optional<std::vector<VirtualLinkEntry>> decodeVirtualLinks(const std::uint8_t* data,
                                                                std::size_t length) {
    return exactRecords<VirtualLinkEntry>(data, length);
}

std::optional<std::vector<ipFenkVLANEntry>> decodeVlans(const std::uint8_t* data, std::size_t length) {
    return exactRecords<ipFenkVLANEntry>(data, length);
}

std::vector<std::int32_t> decodeIndexList(const std::uint8_t* data, std::size_t length) {
    std::vector<std::int32_t> out;
    if (!data || length < kBlockHeader) return out;
    // The division drops an incomplete last index: 14 bytes give two indexes.
    const std::size_t n = (length - kBlockHeader) / 4;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(static_cast<std::int32_t>(base::be32(data + kBlockHeader + 4 * i)));
    return out;
}

std::optional<CoSMappingStruct> decodeMapping(const std::uint8_t* data, std::size_t length) {
    if (!data || length != kBlockHeader + 8) return std::nullopt;
    CoSMappingStruct m;
    std::memcpy(m.map.data(), data + kBlockHeader, 8);
    return m;
}

// An 8-byte VLAN row becomes 00 31 00 08 followed by its 8 bytes, 12 in all. The length field
// counts the payload alone and has 16 bits, so the payload must stay within 65535 bytes.
std::vector<std::uint8_t> frameBlock(const std::uint8_t* payload, std::size_t length) {
    std::vector<std::uint8_t> out(4 + length);
    // out[0] is already zero, since the vector is created zero-filled.
    out[1] = '1';
    base::putBe16(out.data() + 2, static_cast<std::uint16_t>(length));
    if (length) std::memcpy(out.data() + 4, payload, length);
    return out;
}

}  // namespace cfgtables

using cfgtables::fieldText;
using cfgtables::putField;

// The fields after the flag lie at odd offsets, so they are assembled from bytes and the struct is
// not copied over the buffer. The row's header is kept so that encode can give the same 19 bytes
// back.
ipFenkRouteEntry ipFenkRouteEntry::decode(const std::uint8_t* p) {
    ipFenkRouteEntry r;
    std::memcpy(r.header.data(), p, 4);
    r.flag = p[4];
    r.index = base::be16(p + 5);
    r.destination = base::be32(p + 7);
    r.mask = base::be32(p + 11);
    r.nextHop = base::be32(p + 15);
    return r;
}

void ipFenkRouteEntry::encode(std::uint8_t* p) const {
    std::memcpy(p, header.data(), 4);
    p[4] = flag;
    base::putBe16(p + 5, index);
    base::putBe32(p + 7, destination);
    base::putBe32(p + 11, mask);
    base::putBe32(p + 15, nextHop);
}

// The next hop comes before the mask here, the reverse of the static route row, although both rows
// are 19 bytes long.
ipFenkDynamicRouteEntry ipFenkDynamicRouteEntry::decode(const std::uint8_t* p) {
    ipFenkDynamicRouteEntry r;
    std::memcpy(r.header.data(), p, 4);
    r.destination = base::be32(p + 4);
    r.nextHop = base::be32(p + 8);
    r.mask = base::be32(p + 12);
    r.metric = base::be16(p + 16);
    r.interfaceNumber = p[18];
    return r;
}

void ipFenkDynamicRouteEntry::encode(std::uint8_t* p) const {
    std::memcpy(p, header.data(), 4);
    base::putBe32(p + 4, destination);
    base::putBe32(p + 8, nextHop);
    base::putBe32(p + 12, mask);
    base::putBe16(p + 16, metric);
    p[18] = interfaceNumber;
}

// Trap row offsets.
namespace {
// The text fields take 128 bytes each, at 8-135 and 148-275. Bytes 136, 147 and 276 belong to no
// field and no setter touches them.
constexpr std::size_t kTrapIndex = 4, kTrapCommunity = 8, kTrapProtocol = 137, kTrapAddress = 141,
                      kTrapPort = 145, kTrapOwner = 148, kTrapStatus = 277;
}

fmFenkTrapDestEntry::fmFenkTrapDestEntry() {
    bytes[0] = 0x00;
    bytes[1] = 0x31;
    // This is the length from the index through the status, bytes 4 to 280. It merely happens to
    // equal the offset kTrapStatus.
    base::putBe16(&bytes[2], 277);
    bytes[kSize - 1] = 13;
    // A fresh row speaks protocol 1, written big-endian like every other number of the row.
    setProtocol(1);
}

std::int32_t fmFenkTrapDestEntry::index() const {
    return static_cast<std::int32_t>(base::be32(&bytes[kTrapIndex]));
}
void fmFenkTrapDestEntry::setIndex(std::int32_t v) {
    base::putBe32(&bytes[kTrapIndex], static_cast<std::uint32_t>(v));
}
std::string fmFenkTrapDestEntry::community() const {
    return cfgtables::trim(fieldText(&bytes[kTrapCommunity], kTextField));
}
void fmFenkTrapDestEntry::setCommunity(const std::string& t) {
    putField(&bytes[kTrapCommunity], kTextField, t);
}
std::int32_t fmFenkTrapDestEntry::protocol() const {
    return static_cast<std::int32_t>(base::be32(&bytes[kTrapProtocol]));
}
void fmFenkTrapDestEntry::setProtocol(std::int32_t v) {
    base::putBe32(&bytes[kTrapProtocol], static_cast<std::uint32_t>(v));
}
std::uint32_t fmFenkTrapDestEntry::address() const {
    return base::be32(&bytes[kTrapAddress]);
}
void fmFenkTrapDestEntry::setAddress(std::uint32_t v) {
    base::putBe32(&bytes[kTrapAddress], v);
}
std::uint16_t fmFenkTrapDestEntry::port() const {
    return base::be16(&bytes[kTrapPort]);
}
void fmFenkTrapDestEntry::setPort(std::uint16_t v) {
    base::putBe16(&bytes[kTrapPort], v);
}
std::string fmFenkTrapDestEntry::owner() const {
    return fieldText(&bytes[kTrapOwner], kTextField);
}
void fmFenkTrapDestEntry::setOwner(const std::string& t) {
    putField(&bytes[kTrapOwner], kTextField, t);
}
std::int32_t fmFenkTrapDestEntry::status() const {
    return static_cast<std::int32_t>(base::be32(&bytes[kTrapStatus]));
}
void fmFenkTrapDestEntry::setStatus(std::int32_t v) {
    base::putBe32(&bytes[kTrapStatus], static_cast<std::uint32_t>(v));
}

// Without the community its key stays with an empty value, so the order and number of fields do
// not change. The temporary strings behind the c_str() calls live until the whole return
// expression is done, so they must stay inside it.
std::string fmFenkTrapDestEntry::rowText(bool withCommunity) const {
    return base::format("INDEX:%d COMMUNITY:%s PROTOCOL:%s IP:%s PORT:%s OWNER:%s STATUS:%d", index(),
                        withCommunity ? community().c_str() : "", base::format("%d", protocol()).c_str(),
                        cfgtables::DWORDToIPText(address()).c_str(), base::format("%d", port()).c_str(),
                        owner().c_str(), status());
}

FenkNtpServerEntry::FenkNtpServerEntry() {
    bytes[0] = 0x00;
    bytes[1] = 0x31;
    bytes[2] = 0x01;
    bytes[3] = 0x15;
}

// The preferred flag is a single byte at 8, which puts the address at 9 and the status at 13.
// Bytes 17 to 19 are left as they are.
std::int32_t FenkNtpServerEntry::index() const {
    return static_cast<std::int32_t>(base::be32(&bytes[4]));
}
void FenkNtpServerEntry::setIndex(std::int32_t v) {
    base::putBe32(&bytes[4], static_cast<std::uint32_t>(v));
}
std::uint32_t FenkNtpServerEntry::address() const {
    return base::be32(&bytes[9]);
}
void FenkNtpServerEntry::setAddress(std::uint32_t v) {
    base::putBe32(&bytes[9], v);
}
std::int32_t FenkNtpServerEntry::status() const {
    return static_cast<std::int32_t>(base::be32(&bytes[13]));
}
void FenkNtpServerEntry::setStatus(std::int32_t v) {
    base::putBe32(&bytes[13], static_cast<std::uint32_t>(v));
}

std::string FenkNtpServerEntry::rowText() const {
    return base::format("INDEX:%d PREFERRED:%s ADDRESS:%s STATUS:%d", index(),
                        base::format("%d", preferred()).c_str(), cfgtables::DWORDToIPText(address()).c_str(),
                        status());
}

std::string FenkNtpServerEntry::commandText() const {
    return base::format("%d,%d,0x%08x,%d,%d", slot < 100 ? slot : 0, index(), address(),
                        static_cast<int>(preferred()), status());
}

ipFenkRouterStatus ipFenkRouterStatus::decode(const std::uint8_t* p) {
    ipFenkRouterStatus r;
    r.index = base::be16(p);
    r.routerId = base::be32(p + 2);
    r.address = base::be32(p + 6);
    r.state = base::be32(p + 10);
    return r;
}

void ipFenkRouterStatus::encode(std::uint8_t* p) const {
    base::putBe16(p, index);
    base::putBe32(p + 2, routerId);
    base::putBe32(p + 6, address);
    base::putBe32(p + 10, state);
}

VirtualLinkEntry VirtualLinkEntry::decode(const std::uint8_t* p) {
    VirtualLinkEntry r;
    r.index = base::be16(p);
    r.destination = base::be32(p + 2);
    r.area = base::be32(p + 6);
    r.last = p[10];
    return r;
}

void VirtualLinkEntry::encode(std::uint8_t* p) const {
    base::putBe16(p, index);
    base::putBe32(p + 2, destination);
    base::putBe32(p + 6, area);
    p[10] = last;
}

std::string VirtualLinkEntry::rowText() const {
    return cfgtables::DWORDToIPText(destination) + " " + cfgtables::DWORDToIPText(area);
}

std::string VirtualLinkEntry::commandText() const {
    return base::format("%d,%d", static_cast<std::int32_t>(destination), static_cast<std::int32_t>(area));
}

// The low byte comes first, unlike in the other rows, so the big-endian helpers must not be used
// here: the bytes 2C 01 are 300.
ipFenkVLANEntry ipFenkVLANEntry::decode(const std::uint8_t* p) {
    ipFenkVLANEntry r;
    r.index = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    r.vlanId = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
    r.eth1 = p[4];
    r.eth2 = p[5];
    r.tv1 = p[6];
    r.tv2 = p[7];
    return r;
}

void ipFenkVLANEntry::encode(std::uint8_t* p) const {
    p[0] = static_cast<std::uint8_t>(index);
    p[1] = static_cast<std::uint8_t>(index >> 8);
    p[2] = static_cast<std::uint8_t>(vlanId);
    p[3] = static_cast<std::uint8_t>(vlanId >> 8);
    p[4] = eth1;
    p[5] = eth2;
    p[6] = tv1;
    p[7] = tv2;
}

std::string ipFenkVLANEntry::rowText() const {
    return base::format("{VLAN id: %d index: %d Eth1: %d Eth2: %d Tv1: %d Tv2: %d}", vlanId, index, eth1,
                        eth2, tv1, tv2);
}

// The format must stay in step with rowText, and the braces belong to it, so a caller that has
// split them off must add them again. The closing brace comes after the sixth number and does not
// affect the count.
std::optional<ipFenkVLANEntry> ipFenkVLANEntry::fromText(const std::string& text) {
    int id = 0, idx = 0, e1 = 0, e2 = 0, t1 = 0, t2 = 0;
    if (std::sscanf(text.c_str(), "{VLAN id: %d index: %d Eth1: %d Eth2: %d Tv1: %d Tv2: %d}", &id, &idx, &e1,
                    &e2, &t1, &t2) != 6)
        return std::nullopt;
    ipFenkVLANEntry r;
    r.vlanId = static_cast<std::uint16_t>(id);
    r.index = static_cast<std::uint16_t>(idx);
    r.eth1 = static_cast<std::uint8_t>(e1);
    r.eth2 = static_cast<std::uint8_t>(e2);
    r.tv1 = static_cast<std::uint8_t>(t1);
    r.tv2 = static_cast<std::uint8_t>(t2);
    return r;
}

// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this source file.
const char* const VLANTagModeNames[4] = {"invalid", "none", "untagged", "tagged"};
