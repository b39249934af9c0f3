// The units' software banks: release names, states and times, the operations on them, a copy
// between banks that runs while it is polled, and the TFTP side that lists and fills them.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nodesim/src/State.h"

namespace tftp {
class Server;
}

namespace sim {

// Values as the node's 140-byte software-list record carries them.
enum SwStatus : std::uint32_t { SwValid = 0, SwInvalid = 1, SwEmpty = 2, SwLocked = 3 };
enum SwActivity : std::uint32_t { SwActive = 0, SwActivePending = 1, SwInactive = 2 };

struct SwBank {
    std::uint32_t id = 0;
    std::uint32_t status = SwEmpty;
    std::uint32_t activity = SwInactive;
    std::string programId, version, label;
    std::string release;  // the name "k:11,1,200,10,1,<id>" answers; empty when the bank holds none
    std::int64_t downloadMs = -1, activationMs = -1;  // -1: no time
    Bytes image;                                      // what a download or copy left there
};

// "k:11,1,200,1" of a unit: a copy it sends or a download it takes.
struct SwPacketState {
    std::uint32_t state = 1;     // 1 idle, 2 copying
    std::uint32_t progress = 0;  // packets done; 0 when nothing runs
    std::uint32_t packetSize = 1024;
    std::uint32_t total = 0;  // bytes
};

struct SwCopy {
    bool running = false;
    Bytes data;
    SwBank source;
    SimNode* destNode = nullptr;
    int destUnit = 0;
    std::uint32_t destId = 0;
};

class SwStore {
public:
    std::mutex mutex;
    bool seeded = false;
    std::map<int, std::vector<SwBank>> banks;  // by unit number
    std::map<int, SwPacketState> packets;
    std::map<int, SwCopy> copies;  // by source unit
    // Bytes of a broken download kept for a resume, by "<unit>/<bank id>".
    std::map<std::string, Bytes> held;

    // Packets each poll of a running copy moves on.
    std::uint32_t copyStride = 1;

    // A download that has taken holdAt bytes waits there (holding set) until holdAt is 0 again; 0
    // holds nothing. Lets a test act while a transfer is surely under way.
    std::uint64_t holdAt = 0;
    bool holding = false;
    std::condition_variable holdChanged;
    // Clears the hold and wakes the held transfer.
    void releaseHold();

    SwBank* bank(int unit, std::uint32_t id);
    // The unit's records, big-endian, in bank order.
    Bytes records(int unit);

    // What the node's TFTP side was asked: every datagram on its port (answered or not), and the reads
    // of each unit's bank list by unit.
    std::atomic<int> transferDatagrams{0};
    std::map<int, int> listReads;

    std::unique_ptr<class SwTftpFiles> files;  // the server's handler: it outlives the server
    std::unique_ptr<tftp::Server> server;
    ~SwStore();
};

// The node's software store, its banks seeded from the installed units on first use.
std::shared_ptr<SwStore> swStore(SimNode& node);
// The UDP port of the node's TFTP side (started on first use); 0 when it can't listen. A nonzero
// port asks for that port (the side moves there when it listens elsewhere).
std::uint16_t swTftpPort(const std::shared_ptr<SimNode>& node, std::uint16_t port = 0);

// One record as the node sends it.
Bytes swRecord(const SwBank& b);

namespace handlers {
std::optional<Reply> softwareBanks(SimNode& node, SimNode::State& st, const Command& c);
}

}  // namespace sim
