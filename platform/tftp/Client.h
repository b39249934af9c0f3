// The client side of a transfer: read a file from a server (RRQ) or write one to it (WRQ), asking
// for the block size, transfer size and time-out options, and for "resume" when writing.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "tftp/Channel.h"

namespace tftp {

struct ClientOptions {
    std::size_t blockSize = 1428;  // asked for; 0 asks no options (plain RFC 1350)
    // Writing: ask the server to keep what it holds of an earlier, broken write of this file.
    bool resume = false;
    // Extra repeats of a packet after a time-out (the continue-on-error setting).
    int extraRetries = 0;
    const std::atomic<bool>* stop = nullptr;
    std::function<void(std::uint64_t)> total;     // packets expected, once known
    std::function<void(std::uint64_t)> progress;  // packets done so far
};

struct ClientResult {
    bool ok = false;
    bool stopped = false;
    std::string error;
    bool refused = false;  // the server answered the request with an error (it did not fall silent)
    std::size_t blockSize = 0;   // as agreed
    std::uint64_t firstBlock = 1;  // writing: where the transfer began (above 1 when resumed)
};

ClientResult get(const Endpoint& server, const std::string& remoteName, Bytes& out, const ClientOptions& o);
ClientResult put(const Endpoint& server, const std::string& remoteName, const Bytes& data, const ClientOptions& o);

}  // namespace tftp
