// TFTP packets (RRQ, WRQ, DATA, ACK, ERROR and the option acknowledgement) to and from bytes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tftp {

using Bytes = std::vector<std::uint8_t>;

enum class Op : std::uint16_t { Rrq = 1, Wrq = 2, Data = 3, Ack = 4, Error = 5, Oack = 6 };

// Error codes a peer sends.
enum ErrorCode : std::uint16_t {
    kErrUndefined = 0,
    kErrNotFound = 1,
    kErrAccess = 2,
    kErrDiskFull = 3,
    kErrIllegalOp = 4,
    kErrUnknownTid = 5,
    kErrExists = 6,
    kErrNoUser = 7,
    kErrOptions = 8,
};

constexpr std::size_t kDefaultBlockSize = 512;
constexpr std::size_t kMinBlockSize = 8;
constexpr std::size_t kMaxBlockSize = 65464;

using Options = std::vector<std::pair<std::string, std::string>>;

struct Packet {
    Op op = Op::Error;
    std::string fileName;  // requests
    std::string mode;      // requests: "octet" or "netascii"
    Options options;       // requests and OACK; names in lower case
    std::uint16_t block = 0;  // DATA and ACK
    Bytes data;               // DATA
    std::uint16_t errorCode = 0;
    std::string errorText;

    // The value of an option by name (any case), if given.
    std::optional<std::string> option(const std::string& name) const;
};

Bytes encodeRequest(Op op, const std::string& fileName, const Options& options, const std::string& mode = "octet");
Bytes encodeData(std::uint16_t block, const std::uint8_t* data, std::size_t n);
Bytes encodeAck(std::uint16_t block);
Bytes encodeError(std::uint16_t code, const std::string& text);
Bytes encodeOack(const Options& options);

// Null for anything that is no well-formed packet (unknown opcode, missing terminator, odd option list).
std::optional<Packet> decode(const std::uint8_t* bytes, std::size_t n);

// A decimal option value in [lo, hi], else nothing.
std::optional<std::uint64_t> numberOption(const std::string& text, std::uint64_t lo, std::uint64_t hi);

}  // namespace tftp
