/*
 * Runs file transfers to and from a node in the background and reports their course through a
 * callback. A caller registers a subsystem, registers a transfer under its handle and then
 * activates it, which starts a thread on Transfer::run(). That thread finds the node's address,
 * moves the data through the TFTP client and reports the end. The calls share one registry under
 * one mutex; callbacks run with that mutex free, so a callback can call back into this API. Killed
 * and finished transfers wait in a second list until their threads are joined.
 */
#include "tftp/TftpApi.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "ovra/OvraCore.h"
#include "ovra/Waypoint.h"
#include "tftp/Client.h"

namespace {

// One registered transfer. Its thread works on a plain pointer to it, so a shared_ptr must stay in
// the registry or a local list until that thread is joined.
struct Transfer {
    std::int32_t id = -1, handle = -1;
    bool upload = true;
    std::string name, path;
    std::int16_t unit = 0;
    TftpCallback callback = nullptr;
    void* context = nullptr;
    bool resume = false;
    // Read on the transfer's thread when run() starts, so it must still be valid then, not just at
    // registration.
    COvraCore* link = nullptr;

    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    bool activated = false;
    std::thread thread;
    // Recursive because a callback may kill its own transfer: the kill then locks this mutex again
    // on the same thread.
    std::recursive_mutex callbackMutex;
    bool ended = false;  // event 1 or the finishing event 6 went out
    std::string failure;  // why the transfer failed, for event 1

    // Calls the callback unless the transfer has ended; an ending event ends it.
    void deliver(std::uint16_t event, std::intptr_t* data, bool ending) {
        // Held during the callback, so a kill from another thread waits for a running callback to
        // return.
        std::lock_guard<std::recursive_mutex> g(callbackMutex);
        if (ended) return;
        // Set before the callback runs: if the callback kills this transfer, the kill's own event
        // 1 is dropped by the test above.
        if (ending) ended = true;
        if (callback) callback(context, id, event, data);
    }
    void run();
    // Event 1 with the failure text why (words[1]); words[0] 1 when the node refused the request.
    void fail(std::string why, bool refused = false) {
        // Kept in the member because the event carries a bare pointer to the text, which must
        // outlive this function's argument.
        failure = std::move(why);
        std::intptr_t w[2] = {refused ? 1 : 0, reinterpret_cast<std::intptr_t>(failure.c_str())};
        deliver(kTftpEventFailed, w, true);
    }
};

// The user's words for a failed transfer with peer: what did not answer, or what went wrong.
std::string describeFailure(const tftp::Endpoint& peer, const std::string& error) {
    const std::string who = "the node's file transfer (TFTP at " + peer.address().to_string() + ", UDP port " +
                            std::to_string(peer.port()) + ")";
    // An empty error text counts as silence, so the user never reads "failed:" with nothing after
    // it.
    if (error.find("did not answer") != std::string::npos || error.empty()) return who + " did not answer";
    return who + " failed: " + error;
}

struct Registry {
    std::mutex mutex;
    std::int32_t nextHandle = 1;
    std::int32_t nextId = 1;
    std::map<std::int32_t, std::string> subsystems;
    std::map<std::int32_t, std::shared_ptr<Transfer>> transfers;
    std::list<std::shared_ptr<Transfer>> ended;  // killed or finished, threads still to join
    std::map<std::string, tftp::PeerLocator> peers;
    std::atomic<int> continueOnError{0};
    std::atomic<std::size_t> blockSize{1428};
    // The largest size_t, which in practice means no limit.
    std::atomic<std::size_t> transferLimit{static_cast<std::size_t>(-1)};

    // Sets the stop flags of all transfers before the first join, so that the threads wind down
    // side by side and not one after another.
    ~Registry() {
        for (auto& [id, t] : transfers) t->stop = true;
        for (auto& t : ended) t->stop = true;
        for (auto& [id, t] : transfers)
            if (t->thread.joinable()) t->thread.join();
        for (auto& t : ended)
            if (t->thread.joinable()) t->thread.join();
    }
};

Registry& reg() {
    static Registry r;
    return r;
}

// Joins threads that are done; with all, every thread in list (but never the caller's own).
void joinAll(std::list<std::shared_ptr<Transfer>>& list, bool all) {
    for (auto it = list.begin(); it != list.end();) {
        auto& t = *it;
        // A callback may end up here on its own transfer's thread. A thread cannot join itself, so
        // that entry stays in the list for a later call.
        const bool self = t->thread.joinable() && t->thread.get_id() == std::this_thread::get_id();
        if (!self && (all || t->finished || !t->thread.joinable())) {
            if (t->thread.joinable()) t->thread.join();
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

// Moves finished transfers out of the registry and joins the ended ones that are done.
void reap() {
    // Entries are picked under the mutex but joined after it is released, so other callers are not
    // held up by a join.
    std::list<std::shared_ptr<Transfer>> done;
    {
        std::lock_guard<std::mutex> g(reg().mutex);
        for (auto it = reg().transfers.begin(); it != reg().transfers.end();) {
            if (it->second->finished) {
                reg().ended.push_back(it->second);
                it = reg().transfers.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = reg().ended.begin(); it != reg().ended.end();) {
            // A transfer killed before activation never sets finished, but it has no thread either
            // and can go at once.
            if ((*it)->finished || !(*it)->thread.joinable()) {
                done.push_back(*it);
                it = reg().ended.erase(it);
            } else {
                ++it;
            }
        }
    }
    joinAll(done, false);
    if (!done.empty()) {
        std::lock_guard<std::mutex> g(reg().mutex);
        reg().ended.splice(reg().ended.end(), done);
    }
}

// Where the node behind link serves its files: a registered locator, else the node's own host and
// TCP port number over UDP (a name of the nodes file first becomes the address it stands for).
// False with why set when there is no such address.
bool locatePeer(COvraCore* link, tftp::Endpoint& out, std::string& why) {
    if (!link) {
        why = "no file transfer (TFTP) address is known: the node is not connected";
        return false;
    }
    // The node's address without the link's options (",TIME=400" and the like).
    std::string waypoint = link->GetWaypoint();
    // "node7:2000,TIME=400" becomes "node7:2000"; without a comma find() gives npos and the whole
    // text stays.
    waypoint = waypoint.substr(0, waypoint.find(','));
    tftp::PeerLocator locator;
    {
        std::lock_guard<std::mutex> g(reg().mutex);
        // The locator is copied and called after the lock is released, so it may itself use
        // functions that take the registry mutex.
        if (auto it = reg().peers.find(waypoint); it != reg().peers.end()) locator = it->second;
    }
    std::string host;
    std::uint16_t port = 0;
    if (locator) {
        if (!locator(host, port)) {
            why = "the node " + waypoint + " has no file transfer (TFTP) side";
            return false;
        }
    } else {
        const auto entry = ovra::lookUpNode(waypoint);
        // With no entry in the nodes file the waypoint itself must parse as host and port;
        // "node7:2000" then means UDP port 2000 on node7.
        const auto hp = ovra::parseHostPort(entry.value_or(waypoint));
        if (!hp) {
            why = "no file transfer (TFTP) address is known for the node's link " + waypoint;
            return false;
        }
        host = hp->host;
        port = hp->port;
    }
    if (!tftp::resolve(host, port, out)) {
        why = "the node's file transfer (TFTP) address " + host + " cannot be resolved";
        return false;
    }
    return true;
}

// Loads the whole file into memory. An empty file gives empty data and true.
bool readFile(const std::string& path, tftp::Bytes& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

// The body of the transfer's thread. Each path through it tries to deliver one ending event and
// then sets finished; deliver() drops that event if a kill came first.
void Transfer::run() {
    std::intptr_t words[2] = {0, 0};
    tftp::Endpoint peer;
    std::string why;
    if (!locatePeer(link, peer, why)) {
        fail(why);
        finished = true;
        return;
    }
    // Block size and the continue flag are read here, so a change reaches only transfers that
    // start running later. With 4 normal retries the flag gives a download 8 extra ones.
    tftp::ClientOptions o;
    o.blockSize = reg().blockSize;
    o.resume = resume;
    // "Continue after errors" keeps a download going; a read from the node gives up as usual.
    o.extraRetries = !upload && reg().continueOnError ? 2 * tftp::timing().retries : 0;
    o.stop = &stop;
    o.total = [this](std::uint64_t n) {
        std::intptr_t w[2] = {static_cast<std::intptr_t>(n), 0};
        deliver(kTftpEventPackets, w, false);
    };
    // The count goes out as it is; a finished transfer is told apart by -1 in the same word.
    o.progress = [this](std::uint64_t k) {
        std::intptr_t w[2] = {static_cast<std::intptr_t>(k), 0};
        deliver(kTftpEventProgress, w, false);
    };
    const std::string remote = tftp::remoteFileName(unit, name);
    tftp::ClientResult r;
    if (upload) {
        tftp::Bytes data;
        r = tftp::get(peer, remote, data, o);
        if (r.ok) {
            std::error_code ec;
            // Process id and transfer id in the name keep two programs, or two transfers of the
            // same file, from writing over each other.
            const auto file = std::filesystem::temp_directory_path(ec) /
                              ("vm-tftp-" + std::to_string(::getpid()) + "-" + std::to_string(id) + "-" + name);
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
            out.close();
            // Tested after close(), because buffered data may reach the disk only then and a full
            // disk would show up late.
            if (out) {
                path = file.string();
                words[0] = -1;
                words[1] = reinterpret_cast<std::intptr_t>(path.c_str());
                deliver(kTftpEventProgress, words, true);
            } else {
                fail("the received file could not be stored on this computer");
            }
            // The file lives only as long as the ending callback: a receiver that wants to keep
            // the data must copy or move it before returning.
            std::filesystem::remove(file, ec);
        } else if (!stop) {
            fail(describeFailure(peer, r.error), r.refused);
        } else {
            // A stopped transfer is no failure to explain, so no text is sent. After a kill,
            // whichever thread delivers first wins and the other event is dropped.
            deliver(kTftpEventFailed, words, true);
        }
    } else {
        tftp::Bytes data;
        if (!readFile(path, data)) {
            fail("the file " + path + " could not be read");
        } else {
            r = tftp::put(peer, remote, data, o);
            words[0] = -1;
            if (r.ok) deliver(kTftpEventProgress, words, true);
            else if (!stop) fail(describeFailure(peer, r.error), r.refused);
            else deliver(kTftpEventFailed, words, true);
        }
    }
    // Last of all, after the final callback: reap() takes this flag to mean that a join will
    // hardly wait.
    finished = true;
}

// Gives the transfer an id and stores it, still idle. It reaps first, so that finished transfers
// do not count against the limit.
std::int32_t add(std::shared_ptr<Transfer> t) {
    reap();
    std::lock_guard<std::mutex> g(reg().mutex);
    // The limit covers all subsystems together: at a limit of 2 with two transfers stored, a third
    // gets -1.
    if (!reg().subsystems.count(t->handle) || reg().transfers.size() >= reg().transferLimit) return -1;
    if (reg().nextId <= 0) reg().nextId = 1;
    t->id = reg().nextId++;
    reg().transfers[t->id] = t;
    return t->id;
}

}  // namespace

// Handles count up from 1. Names need not be unique, and a null name is stored as empty text.
std::int32_t TFTPRegisterSubsystem(const char* name) {
    std::lock_guard<std::mutex> g(reg().mutex);
    const std::int32_t h = reg().nextHandle++;
    reg().subsystems[h] = name ? name : "";
    return h;
}

std::int32_t TFTPUnregisterSubsystem(std::int32_t handle) {
    // Done first, while the handle still exists: it ends the subsystem's transfers and waits for
    // their threads.
    TFTPKillAllTransaction(handle);
    std::lock_guard<std::mutex> g(reg().mutex);
    return reg().subsystems.erase(handle) ? 0 : -1;
}

std::int32_t TFTPRegisterUpload(std::int32_t handle, const char* fileName, std::int16_t unit, TftpCallback callback,
                                void* context, COvraCore* link, CQel*) {
    if (!fileName || !*fileName) return -1;
    auto t = std::make_shared<Transfer>();
    t->handle = handle;
    t->upload = true;
    t->name = fileName;
    t->unit = unit;
    t->callback = callback;
    t->context = context;
    t->link = link;
    return add(std::move(t));
}

// The image is not opened here. A missing file shows up after activation, as event 1 from run().
std::int32_t TFTPRegisterDownload(std::int32_t handle, const char* transferName, const char* imagePath,
                                  std::int16_t unit, TftpCallback callback, void* context, int resume,
                                  COvraCore* link, CQel*) {
    if (!transferName || !*transferName || !imagePath) return -1;
    auto t = std::make_shared<Transfer>();
    t->handle = handle;
    t->upload = false;
    t->name = transferName;
    t->path = imagePath;
    t->unit = unit;
    t->callback = callback;
    t->context = context;
    t->resume = resume != 0;
    t->link = link;
    return add(std::move(t));
}

std::int32_t TFTPActivateTransaction(std::int32_t id) {
    std::lock_guard<std::mutex> g(reg().mutex);
    const auto it = reg().transfers.find(id);
    if (it == reg().transfers.end() || it->second->activated) return -1;
    Transfer* t = it->second.get();
    t->activated = true;
    // Started with the registry mutex held. A callback that kills this transfer must take that
    // mutex first, so t->thread is assigned before joinAll() looks at it.
    t->thread = std::thread([t] { t->run(); });
    return 0;
}

// Does not wait for the transfer's thread to end, only for a callback that is running on another
// thread.
std::int32_t TFTPKillTransaction(std::int32_t id) {
    std::shared_ptr<Transfer> t;
    {
        std::lock_guard<std::mutex> g(reg().mutex);
        const auto it = reg().transfers.find(id);
        if (it == reg().transfers.end()) return -1;
        t = it->second;
        reg().transfers.erase(it);
        // The list keeps the object alive while its thread may still be using it.
        reg().ended.push_back(t);
    }
    // From here on the registry mutex is free. Locking callbackMutex while holding it could
    // deadlock with a callback that calls this API.
    t->stop = true;
    std::intptr_t words[2] = {0, 0};
    if (t->activated) t->deliver(kTftpEventFailed, words, true);
    {
        // No callback after the kill, even from a transfer thread that is about to report.
        std::lock_guard<std::recursive_mutex> g(t->callbackMutex);
        t->ended = true;
    }
    reap();
    return 0;
}

// Unlike a single kill, this also waits for the threads of the handle's transfers, except the one
// it is called on.
std::int32_t TFTPKillAllTransaction(std::int32_t handle) {
    // Ids are collected first, because each kill locks the mutex again and erases from the map
    // being walked.
    std::vector<std::int32_t> ids;
    {
        std::lock_guard<std::mutex> g(reg().mutex);
        for (const auto& [id, t] : reg().transfers)
            if (t->handle == handle) ids.push_back(id);
    }
    for (auto id : ids) TFTPKillTransaction(id);
    // Includes transfers killed earlier whose threads are still running.
    std::list<std::shared_ptr<Transfer>> mine;
    {
        std::lock_guard<std::mutex> g(reg().mutex);
        for (auto it = reg().ended.begin(); it != reg().ended.end();) {
            if ((*it)->handle == handle) {
                mine.push_back(*it);
                it = reg().ended.erase(it);
            } else {
                ++it;
            }
        }
    }
    joinAll(mine, true);
    // What is left is the caller's own thread; it goes back so that a later call can join it.
    if (!mine.empty()) {
        std::lock_guard<std::mutex> g(reg().mutex);
        reg().ended.splice(reg().ended.end(), mine);
    }
    return 0;
}

void TFTPSetContinueOnErrorFlag(int flag) {
    reg().continueOnError = flag ? 1 : 0;
}

namespace tftp {

// The key must be the waypoint without its options, since locatePeer() cuts them off before the
// lookup. A second locator for the same key replaces the first.
void registerPeer(const std::string& waypoint, PeerLocator locator) {
    std::lock_guard<std::mutex> g(reg().mutex);
    reg().peers[waypoint] = std::move(locator);
}

// A transfer that has already copied the locator may still call it after this returns.
void unregisterPeer(const std::string& waypoint) {
    std::lock_guard<std::mutex> g(reg().mutex);
    reg().peers.erase(waypoint);
}

// Unit 2 and "boot.bin" give "2/boot.bin".
std::string remoteFileName(int unit, const std::string& name) {
    return std::to_string(unit) + "/" + name;
}

void setBlockSize(std::size_t size) {
    reg().blockSize = size;
}

// Checked only at registration: lowering it ends no transfer that is already stored.
void setTransferLimit(std::size_t limit) {
    reg().transferLimit = limit;
}

}  // namespace tftp
