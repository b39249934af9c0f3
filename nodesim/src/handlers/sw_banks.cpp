/*
 * Keeps the software banks of a node's units in one store and lets two sides work on them: text
 * commands, through softwareBanks, and TFTP transfers, through SwTftpFiles. A release enters a
 * bank when a TFTP write finishes or when a copy, which advances by state polls, reaches its end.
 * Activation only marks a bank pending; the unit's reset command makes it the active one. Both
 * sides look banks up by unit and id under the store's mutex, and a finished copy lands only after
 * the command has let go of that mutex.
 */
#include "nodesim/src/handlers/sw_banks.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/Clock.h"
#include "tftp/Server.h"

namespace sim {

namespace {

// Most significant byte first: 1024 becomes 00 00 04 00.
void putWord(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// Writes exactly width bytes and keeps the last one zero, so a text of 20 characters in a field of
// 16 is cut to 15. Shorter texts are filled up with zeros.
void putTerminated(Bytes& b, const std::string& t, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) b.push_back(i < t.size() && i + 1 < width ? static_cast<std::uint8_t>(t[i]) : 0);
}

// The high word goes first. A time of -1 converts to all one bits, so "no time" is sent as eight
// 0xFF bytes.
void putTime(Bytes& b, std::int64_t ms) {
    const auto v = static_cast<std::uint64_t>(ms);
    putWord(b, static_cast<std::uint32_t>(v >> 32));
    putWord(b, static_cast<std::uint32_t>(v));
}

// A fixed time for the releases a unit comes with: 1 June 2009, 10:00 UTC.
constexpr std::int64_t kFactoryMs = 1243850400000;

// A clock at zero or below gives the factory time instead, because a negative time in a bank means
// that there is none.
std::int64_t nowMs() {
    const std::int64_t t = base::nowMs();
    return t > 0 ? t : kFactoryMs;
}

// Decimal fields of a command after prefix, split at commas; false when one is not a number.
bool readNumbers(const std::string& text, std::size_t from, std::vector<long>& out, std::size_t count) {
    // The caller has matched a prefix of length from, so from never lies past the end of the text.
    // Reading stops after count fields and what follows is not looked at: "3,9" with count 1 gives
    // 3.
    out.clear();
    std::size_t p = from;
    while (out.size() < count) {
        const std::size_t comma = text.find(',', p);
        const std::string f = text.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
        // Digits only, one to ten of them: signs, blanks and empty fields fail the whole read.
        if (f.empty() || f.size() > 10 || f.find_first_not_of("0123456789") != std::string::npos) return false;
        out.push_back(std::atol(f.c_str()));
        if (comma == std::string::npos) break;
        p = comma + 1;
    }
    return out.size() == count;
}

// The id must survive, since banks are found by it. All else returns to the defaults: empty,
// inactive, no names, no times and no image.
void erase(SwBank& b) {
    const std::uint32_t id = b.id;
    b = SwBank{};
    b.id = id;
}

// The image's program id and release: texts of its header when there is one (the block at 32 holds
// the header's offset from the block), else generic names.
void describeFromImage(SwBank& b) {
    const Bytes& d = b.image;
    // Reads four bytes, high byte first, without a bounds check; the size test below has to come
    // before its first use.
    auto word = [&d](std::size_t at) {
        return static_cast<std::uint32_t>(d[at]) << 24 | static_cast<std::uint32_t>(d[at + 1]) << 16 |
               static_cast<std::uint32_t>(d[at + 2]) << 8 | d[at + 3];
    };
    // Ends at a zero byte, at width or at the end of the image, whichever comes first.
    auto text = [&d](std::size_t at, std::size_t width) {
        std::string t;
        for (std::size_t i = 0; i < width && at + i < d.size() && d[at + i]; ++i) t.push_back(static_cast<char>(d[at + i]));
        return t;
    };
    // Set before the checks, so that an image without a usable header still leaves the bank with
    // names.
    b.programId = "CXP";
    b.version = "R1A";
    // The node names a bank's release after the image's software version.
    b.release = b.version;
    if (d.size() < 44) return;
    // An offset of 12 at byte 32 puts the header at 44, the lowest place accepted.
    const std::int64_t header = 32 + static_cast<std::int32_t>(word(32));
    // With at least 200 bytes left from the header on, both 15-character texts, at 24 and 56, lie
    // inside the image.
    if (header < 44 || static_cast<std::uint64_t>(header) > d.size() || d.size() - static_cast<std::size_t>(header) < 200)
        return;
    const auto h = static_cast<std::size_t>(header);
    b.programId = text(h + 24, 15);
    b.version = text(h + 56, 15);
    b.release = b.version;
}

}  // namespace

// Null for an unknown unit or id. The pointer leads into the unit's vector, so use it only under
// the store's mutex and while the list keeps its size. Looking up with find keeps an unknown unit
// from gaining an empty list.
SwBank* SwStore::bank(int unit, std::uint32_t id) {
    auto it = banks.find(unit);
    if (it == banks.end()) return nullptr;
    for (SwBank& b : it->second)
        if (b.id == id) return &b;
    return nullptr;
}

// Takes no lock itself. A unit without banks gives no bytes.
Bytes SwStore::records(int unit) {
    Bytes out;
    if (auto it = banks.find(unit); it != banks.end())
        for (const SwBank& b : it->second) {
            const Bytes r = swRecord(b);
            out.insert(out.end(), r.begin(), r.end());
        }
    return out;
}

Bytes swRecord(const SwBank& b) {
    Bytes r;
    // Three words (12), texts of 16, 16 and 80 (112) and two times of 8 (16) make 140 bytes.
    r.reserve(140);
    putWord(r, b.id);
    putWord(r, b.status);
    putWord(r, b.activity);
    putTerminated(r, b.programId, 16);
    putTerminated(r, b.version, 16);
    putTerminated(r, b.label, 80);
    putTime(r, b.downloadMs);
    putTime(r, b.activationMs);
    return r;
}

namespace {

Bytes movedBytes(const Bytes& text) {
    const std::string moved = movedText(std::string(text.begin(), text.end()));
    return Bytes(moved.begin(), moved.end());
}

// The records of a unit's banks (only the one at `only`, if given), as another node would give them
// when moved: each text and time moved, valid and invalid (empty and locked) swapped, and each bank
// in the activity of the next, so that one bank stays the active one.
Bytes movedRecords(const std::vector<SwBank>& banks, bool moved, std::optional<std::size_t> only = std::nullopt) {
    Bytes out;
    for (std::size_t i = 0; i < banks.size(); ++i) {
        // Skipped here rather than cut from the list beforehand, because a moved bank needs its
        // neighbour's activity even when it is the only one asked for.
        if (only && *only != i) continue;
        SwBank b = banks[i];
        if (moved) {
            b.status ^= 1u;
            // Taken from the untouched list, not from a copy already moved: active, inactive
            // becomes inactive, active, and the last bank wraps round to the first.
            b.activity = banks[(i + 1) % banks.size()].activity;
            for (std::string* text : {&b.programId, &b.version, &b.label}) *text = movedText(*text);
            // A time of -1 means none and stays so; real times move on by one second.
            for (std::int64_t* ms : {&b.downloadMs, &b.activationMs})
                if (*ms >= 0) *ms += 1000;
        }
        const Bytes r = swRecord(b);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

}  // namespace

// Creates the store on first use and seeds it once. The node's mutex covers the store pointer and
// the unit list, the store's mutex the banks. The node's mutex is recursive, so a thread that
// already holds it can call this.
std::shared_ptr<SwStore> SimNode::softwareStore() {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    auto& store = m_state->software;
    if (!store) store = std::make_shared<SwStore>();
    std::lock_guard<std::mutex> s(store->mutex);
    if (!store->seeded) {
        // Set before the loop and never cleared here, so units that join the node later get no
        // banks from this function.
        store->seeded = true;
        // Every unit has banks 0 and 1: the running release in bank 0, an older one (or nothing) in bank 1.
        for (const Unit& u : m_state->units) {
            // Units skipped here have no entry in banks, which is how the commands and the TFTP
            // side tell that a unit is unknown.
            if (u.feNumber <= 0 || !u.installed || !u.present) continue;
            // A bank's program id is the unit's software product code ("k:4,20,4"), its version the
            // release it holds: the same name the release-name command answers for it.
            const std::string program =
                !u.version.empty() ? u.version.substr(0, u.version.find(' '))
                                   : "CXP " + (u.typeName.empty() ? std::to_string(u.type) : u.typeName);
            const std::string running = !u.releases.empty() ? u.releases[0] : "R2A";
            // One listed release leaves the older one at R1A. A second entry that is listed but
            // empty gives an empty bank 1.
            const std::string older = u.releases.size() > 1 ? u.releases[1] : "R1A";
            std::vector<SwBank> list(2);
            // The values follow the member order of SwBank, so a member added in the middle of
            // that struct shifts them.
            list[0] = {0, SwValid, SwActive, program, running, "", running, kFactoryMs, kFactoryMs, {}};
            // Set apart from the list below, so that bank 1 has its id even when it stays empty.
            list[1].id = 1;
            if (!older.empty())
                list[1] = {1, SwValid, SwInactive, program, older, "", older, kFactoryMs - 86400000, -1, {}};
            store->banks[u.feNumber] = std::move(list);
        }
    }
    return store;
}

std::shared_ptr<SwStore> swStore(SimNode& node) {
    return node.softwareStore();
}

// The TFTP side: "<unit>/SWUnitConf" reads a unit's list, "<unit>/SWDownload<id>" writes a bank;
// units above 1000 are those of the far node behind hop unit / 1000.
class SwTftpFiles : public tftp::ServerHandler {
public:
    // Held weakly because the node owns the store and the store owns this handler; a shared
    // pointer would close a ring and keep all three alive.
    explicit SwTftpFiles(std::weak_ptr<SimNode> node) : m_node(std::move(node)) {}

    bool openRead(const std::string& name, tftp::Bytes& data, std::uint16_t& code, std::string& text) override {
        int unit = 0;
        std::string file;
        auto store = locate(name, unit, file);
        // The node may already be gone; then locate has found no store either and the read ends as
        // not found.
        auto node = m_node.lock();
        const Fault fault = node ? node->fileRead(name) : Fault::None;
        if (!store || (file != "SWUnitConf" && file != "SWUnitConfNE")) return notFound(code, text);
        // The three refusals look the same to the client: TFTP error 2, access violation.
        if (fault == Fault::RefuseIllegal || fault == Fault::RefuseRights || fault == Fault::RefuseFunctional) {
            code = 2;
            text = "access violation";
            return false;
        }
        std::lock_guard<std::mutex> g(store->mutex);
        // Counted before the unit is checked, so reads of an unknown unit count as well. Refused
        // reads have already returned and do not.
        ++store->listReads[unit];
        if (!store->banks.count(unit)) return notFound(code, text);
        // Two banks make 280 bytes, which a short answer cuts to 210. Moving changes copies of the
        // records; the stored banks stay as they are.
        data = movedRecords(store->banks[unit], fault == Fault::Moved);
        // Cut short: the list ends half-way through its last record.
        if (fault == Fault::Short && !data.empty()) data.resize(data.size() - std::min<std::size_t>(data.size(), 70));
        return true;
    }

    bool answers() override {
        auto node = m_node.lock();
        // The counter is atomic, so it goes up without the store's mutex being held here, and it
        // does so before the silence is decided.
        if (node) ++swStore(*node)->transferDatagrams;
        return !node || !node->silentToFiles();
    }

    // A far unit's file travels over its hop: behind a down hop no one answers, as its commands go
    // unanswered.
    bool answersRequest(const std::string& name) override {
        // "3005/SWUnitConf" gives hop 3, so the value "hop.3.down" decides; files of the node's
        // own units give hop 0 and are not held back.
        const int hop = farHopOf(name);
        auto node = m_node.lock();
        return !node || hop == 0 || node->value("hop." + std::to_string(hop) + ".down") != "1";
    }

    std::unique_ptr<tftp::WriteSink> openWrite(const std::string& name, std::uint16_t& code, std::string& text) override {
        int unit = 0;
        std::string file;
        auto store = locate(name, unit, file);
        const std::string prefix = "SWDownload";
        std::vector<long> id;
        // The bank id follows the prefix directly: "SWDownload1" writes bank 1.
        if (!store || file.rfind(prefix, 0) != 0 || !readNumbers(file, prefix.size(), id, 1)) {
            notFound(code, text);
            return nullptr;
        }
        std::lock_guard<std::mutex> g(store->mutex);
        SwBank* b = store->bank(unit, static_cast<std::uint32_t>(id[0]));
        // A running or pending release must not be overwritten; the client gets error 2 and the
        // bank stays as it is.
        if (!b || b->activity == SwActive || b->activity == SwActivePending) {
            code = 2;
            text = "bank in use";
            return nullptr;
        }
        // A bank being written holds no valid release.
        b->status = SwInvalid;
        b->activity = SwInactive;
        // Copied, not moved out: the held bytes stay in the store until finish replaces or drops
        // them.
        Bytes kept;
        const std::string key = std::to_string(unit) + "/" + std::to_string(b->id);
        if (auto it = store->held.find(key); it != store->held.end()) kept = it->second;
        // The sink gets the unit and id rather than the bank's address, and looks the bank up
        // again when the transfer ends.
        return std::make_unique<Sink>(store, unit, b->id, key, std::move(kept));
    }

private:
    // Gathers a download in its own buffer, starting from the bytes kept of a broken one. The bank
    // receives them only in finish, and until then it stays invalid.
    class Sink : public tftp::WriteSink {
    public:
        // The store is held weakly, as it owns the server whose transfers write here.
        Sink(std::weak_ptr<SwStore> store, int unit, std::uint32_t id, std::string key, Bytes kept)
            : m_store(std::move(store)), m_unit(unit), m_id(id), m_key(std::move(key)), m_data(std::move(kept)) {}
        // The number of bytes already there, from which a resumed transfer can go on.
        std::uint64_t held() const override { return m_data.size(); }
        void restart() override { m_data.clear(); }
        bool write(const std::uint8_t* data, std::size_t n) override {
            m_data.insert(m_data.end(), data, data + n);
            if (auto s = m_store.lock()) {
                std::unique_lock<std::mutex> g(s->mutex);
                // Compares the whole length, resumed bytes included, and a holdAt of 0 turns the
                // hold off.
                if (s->holdAt && m_data.size() >= s->holdAt) {
                    s->holding = true;
                    // Tells a waiting test that holding is now set.
                    s->holdChanged.notify_all();
                    // The wait gives up the mutex, so commands and releaseHold can go on
                    // meanwhile. The shared pointer s keeps the store alive until the transfer
                    // wakes.
                    s->holdChanged.wait(g, [&s] { return s->holdAt == 0; });
                    s->holding = false;
                }
            }
            return true;
        }
        // Success puts the bytes into the bank and makes it valid but inactive. Failure stores
        // them under the unit and bank key and leaves the bank invalid, as openWrite set it.
        void finish(bool ok) override {
            auto s = m_store.lock();
            if (!s) return;
            std::lock_guard<std::mutex> g(s->mutex);
            SwBank* b = s->bank(m_unit, m_id);
            if (!b) return;
            if (!ok) {
                // Kept for a download that asks to resume.
                s->held[m_key] = std::move(m_data);
                return;
            }
            // The download is complete, so a later one to this bank starts from nothing.
            s->held.erase(m_key);
            // Must come before describeFromImage, which reads the names out of the bank's image.
            b->image = std::move(m_data);
            describeFromImage(*b);
            b->status = SwValid;
            b->activity = SwInactive;
            b->downloadMs = nowMs();
            // A fresh download has never run, and the label of the former release does not carry
            // over.
            b->activationMs = -1;
            b->label.clear();
        }

    private:
        std::weak_ptr<SwStore> m_store;
        int m_unit;
        std::uint32_t m_id;
        std::string m_key;
        Bytes m_data;
    };

    // Returns false so that openRead can hand the result straight on.
    static bool notFound(std::uint16_t& code, std::string& text) {
        code = 1;
        text = "file not found";
        return false;
    }

    // The hop of a far unit's file ("<hop x 1000 + unit>/..."), 0 for the node's own.
    static int farHopOf(const std::string& name) {
        std::vector<long> n;
        // 1000 and below are the node's own units, and a name that doesn't start with a number
        // counts as its own too. "2003/..." gives hop 2.
        if (!readNumbers(name.substr(0, name.find('/')), 0, n, 1) || n[0] <= 1000) return 0;
        return static_cast<int>(n[0] / 1000);
    }

    std::shared_ptr<SwStore> locate(const std::string& name, int& unit, std::string& file) {
        const std::size_t slash = name.find('/');
        std::vector<long> n;
        if (slash == std::string::npos || !readNumbers(name.substr(0, slash), 0, n, 1)) return nullptr;
        file = name.substr(slash + 1);
        auto node = m_node.lock();
        if (!node) return nullptr;
        SimNode* target = node.get();
        unit = static_cast<int>(n[0]);
        if (const int hop = farHopOf(name)) {
            target = node->farNode(hop);
            // 2003 means unit 3 in the store of the node behind hop 2.
            unit %= 1000;
        }
        return target ? swStore(*target) : nullptr;
    }

    std::weak_ptr<SimNode> m_node;
};

// Clearing holdAt under the mutex keeps the waiting transfer from missing the change; notifying
// after the unlock lets it take the mutex at once.
void SwStore::releaseHold() {
    {
        std::lock_guard<std::mutex> g(mutex);
        holdAt = 0;
    }
    holdChanged.notify_all();
}

SwStore::~SwStore() {
    // Stopped here, while the mutex, the banks and the handler still exist, because running
    // transfers use them.
    if (server) server->stop();
}

std::uint16_t swTftpPort(const std::shared_ptr<SimNode>& node, std::uint16_t port) {
    if (!node) return 0;
    auto store = swStore(*node);
    // Declared before the lock guard, so it is destroyed after it; swapping the two lines would
    // stop the old server with the mutex still held.
    std::unique_ptr<tftp::Server> old;
    std::lock_guard<std::mutex> g(store->mutex);
    // The server refers to this handler, so it must exist first. It is made once and serves again
    // when the server moves to another port.
    if (!store->files) store->files = std::make_unique<SwTftpFiles>(node);
    // A node served on a given port takes its file transfers there (UDP beside its TCP port).
    if (store->server && port != 0 && (!store->server->isOpen() || store->server->port() != port))
        old = std::move(store->server);
    // Listens on the local host only. With port 0 a server that is already there is kept.
    if (!store->server) store->server = std::make_unique<tftp::Server>(*store->files, "127.0.0.1", port);
    // old stops when it goes, after the lock: its transfers take the store's lock themselves.
    return store->server->isOpen() ? store->server->port() : 0;
}

namespace handlers {

namespace {

// A copy ordered by "m:11,1,200,2,<source id>,<hop>,<destination unit>" moves on with each poll;
// at its end the destination bank holds the source's release.
Reply packetState(SwStore& s, int unit, std::vector<std::pair<SimNode*, SwCopy>>& finished) {
    // Creates an idle state with the default packet size on a unit's first poll.
    SwPacketState& p = s.packets[unit];
    auto it = s.copies.find(unit);
    const bool copying = it != s.copies.end() && it->second.running;
    if (copying) {
        // Rounded up: 4097 bytes in packets of 1024 take 5. A packet size of 0 would divide by
        // zero, so it counts as 3 packets.
        const std::uint32_t packets = p.packetSize ? (p.total + p.packetSize - 1) / p.packetSize : 3;
        p.progress = std::min(packets, p.progress + s.copyStride);
        if (p.progress >= packets) {
            // Handed to the caller instead of landing here: the destination may be in this same
            // store, whose mutex is already held.
            finished.emplace_back(it->second.destNode, std::move(it->second));
            s.copies.erase(it);
            p = SwPacketState{1, 0, p.packetSize, 0};
        }
    }
    // A copy, so that the figures of a broken download are shown without changing the unit's own
    // state.
    SwPacketState shown = p;
    if (!copying) {
        // A broken download held for a resume shows how far it came.
        const std::string prefix = std::to_string(unit) + "/";
        // The slash in the prefix keeps unit 1 from matching "12/0". With several downloads held,
        // the last in key order is shown.
        for (const auto& [key, bytes] : s.held)
            if (key.rfind(prefix, 0) == 0 && !bytes.empty()) {
                const std::uint32_t size = p.packetSize ? p.packetSize : 1;
                // Rounded up as well: 1500 bytes at 1024 show as 2 packets.
                shown.progress = static_cast<std::uint32_t>((bytes.size() + size - 1) / size);
                shown.total = static_cast<std::uint32_t>(bytes.size());
            }
    }
    Bytes words;
    putWord(words, 0);
    putWord(words, shown.state);
    putWord(words, shown.progress);
    putWord(words, shown.packetSize);
    putWord(words, shown.total);
    return answerFrame(words);
}

// Locks the destination's store, so the caller must hold no lock on it; the mutex is not
// recursive.
void landCopy(SimNode* node, const SwCopy& c) {
    if (!node) return;
    auto s = swStore(*node);
    std::lock_guard<std::mutex> g(s->mutex);
    SwBank* b = s->bank(c.destUnit, c.destId);
    if (!b) return;
    // The whole source bank is assigned over this one, label and image included, so the
    // destination's own id is saved and put back.
    const std::uint32_t id = b->id;
    *b = c.source;
    b->id = id;
    b->activity = SwInactive;
    b->activationMs = -1;
    b->downloadMs = nowMs();
}

}  // namespace

// Answers the bank commands, or returns no reply so that another handler can take the command.
// Refusals are '?' for a bad argument or unknown unit, '!' for missing rights and '#' for a bank
// whose state doesn't allow the step.
std::optional<Reply> softwareBanks(SimNode& node, SimNode::State& st, const Command& c) {
    const std::string& t = c.text;
    const bool menu = t.rfind("m:11,", 0) == 0, query = t.rfind("k:11,1,", 0) == 0;
    if (!menu && !query) return std::nullopt;
    auto store = swStore(node);
    std::vector<std::pair<SimNode*, SwCopy>> landed;
    std::optional<Reply> reply;
    {
        std::lock_guard<std::mutex> g(store->mutex);
        SwStore& s = *store;
        const bool known = s.banks.count(c.unit) > 0;
        std::vector<long> f;
        if (t == "m:11,2") {
            // A reset starts the pending release; the reset itself is answered further on.
            if (auto it = s.banks.find(c.unit); it != s.banks.end() && !(st.protectionOn() && !st.rights)) {
                // Looked up before any change: without a pending bank the running release has to
                // stay active through the reset.
                const bool pending = std::any_of(it->second.begin(), it->second.end(),
                                                 [](const SwBank& b) { return b.activity == SwActivePending; });
                for (SwBank& b : it->second) {
                    if (pending && b.activity == SwActive) b.activity = SwInactive;
                    if (b.activity == SwActivePending) {
                        b.activity = SwActive;
                        b.activationMs = nowMs();
                    }
                }
            }
            return std::nullopt;
        }
        // The bank list and the banks' release names; a value a test set answers instead.
        if ((t == "k:11,1,1,1" || t.rfind("k:11,1,200,10,1,", 0) == 0) && known && !st.mapOf(t, c.unit)) {
            if (t == "k:11,1,1,1") return ownMove(answerFrame(movedRecords(s.banks[c.unit], c.moved)));
            if (!readNumbers(t, 16, f, 1)) return refuse('?');
            const SwBank* b = s.bank(c.unit, static_cast<std::uint32_t>(f[0]));
            if (!b) return refuse('?');
            const std::string name = b->release.empty() ? "Not Available" : b->release;
            if (!c.binary) return answerText(name);
            Bytes data(name.begin(), name.end());
            if (c.moved) data = movedBytes(data);
            // The zero goes on after the move, so it isn't run through the text change.
            data.push_back(0);  // a zero-ended text inside the frame
            return ownMove(answerFrame(data));
        }
        static const char* const kOwn[] = {"m:11,1,2,", "m:11,1,3,", "m:11,1,4,1,", "m:11,1,5,", "m:11,1,200,2,",
                                           "m:11,1,200,3", "k:11,1,1,2,", "k:11,1,200,0", "k:11,1,200,1"};
        // Entries ending in a comma take arguments; the others are whole commands.
        const bool own = std::any_of(std::begin(kOwn), std::end(kOwn), [&t](const std::string& p) {
            return p.back() == ',' ? t.rfind(p, 0) == 0 : t == p;
        });
        if (!own) return std::nullopt;
        // Checked here, since the branches below use banks[c.unit], which would otherwise create
        // an empty list.
        if (!known) return refuse('?');
        // Only changes need rights; the queries stay open on a protected node.
        if (menu && st.protectionOn() && !st.rights) return refuse('!');
        auto bankOf = [&](long id) { return id < 0 ? nullptr : s.bank(c.unit, static_cast<std::uint32_t>(id)); };

        if (t.rfind("k:11,1,1,2,", 0) == 0) {
            if (!readNumbers(t, 11, f, 1)) return refuse('?');
            const auto& list = s.banks[c.unit];
            // The argument is a position in the list, not a bank id.
            if (static_cast<std::size_t>(f[0]) >= list.size()) return refuse('?');
            return ownMove(answerFrame(movedRecords(list, c.moved, static_cast<std::size_t>(f[0]))));
        }
        if (t == "k:11,1,200,0") {
            Bytes w;
            putWord(w, 0);  // ready for a download
            return answerFrame(w);
        }
        if (t == "k:11,1,200,1") {
            // Stored rather than returned, because a copy that ends with this poll still has to
            // land after the lock is released.
            reply = packetState(s, c.unit, landed);
        } else if (t.rfind("m:11,1,2,", 0) == 0) {
            // Activation makes a valid bank pending until the unit resets; inactivation takes that back.
            if (!readNumbers(t, 9, f, 2) || (f[0] != 1 && f[0] != 2)) return refuse('?');
            SwBank* b = bankOf(f[1]);
            if (!b) return refuse('?');
            if (f[0] == 1) {
                if (b->status != SwValid) return refuse('#');
                // Activating the running bank counts as done and changes nothing. For another
                // bank, an earlier pending mark goes first, so a unit has at most one pending
                // bank.
                if (b->activity != SwActive) {
                    for (SwBank& o : s.banks[c.unit])
                        if (o.activity == SwActivePending) o.activity = SwInactive;
                    b->activity = SwActivePending;
                }
            } else {
                // The running release can only give way to another one through a reset.
                if (b->activity == SwActive) return refuse('#');
                b->activity = SwInactive;
            }
            return done();
        } else if (t.rfind("m:11,1,4,1,", 0) == 0) {
            // Only the first comma splits: "m:11,1,4,1,0,a,b" gives bank 0 the label "a,b".
            const std::size_t comma = t.find(',', 11);
            if (comma == std::string::npos || !readNumbers(t.substr(0, comma), 11, f, 1)) return refuse('?');
            SwBank* b = bankOf(f[0]);
            const std::string label = t.substr(comma + 1);
            // 79 characters and the closing zero fill the record's 80-byte field.
            if (!b || label.size() > 79) return refuse('?');
            if (b->status == SwEmpty) return refuse('#');
            // A single blank clears the label.
            b->label = label == " " ? std::string() : label;
            return done();
        } else if (t.rfind("m:11,1,3,", 0) == 0) {
            if (!readNumbers(t, 9, f, 1)) return refuse('?');
            SwBank* b = bankOf(f[0]);
            if (!b) return refuse('?');
            // The running release can't be erased.
            if (b->activity == SwActive || b->activity == SwActivePending) return refuse('#');
            erase(*b);
            // Bytes of a broken download go with the bank, or the next download would resume from
            // them.
            s.held.erase(std::to_string(c.unit) + "/" + std::to_string(b->id));
            return done();
        } else if (t.rfind("m:11,1,5,", 0) == 0) {
            if (!readNumbers(t, 9, f, 1)) return refuse('?');
            SwBank* b = bankOf(f[0]);
            if (!b) return refuse('?');
            if (b->status == SwEmpty) return refuse('#');
            b->status = SwValid;
            return done();
        } else if (t.rfind("m:11,1,200,2,", 0) == 0) {
            if (!readNumbers(t, 13, f, 3)) return refuse('?');
            SwBank* src = bankOf(f[0]);
            if (!src || src->status != SwValid) return refuse('#');
            SimNode* destNode = f[1] == 0 ? &node : node.farNode(static_cast<int>(f[1]));
            // Indexing creates an idle entry when the unit has no copy, which the failure path
            // below removes again.
            if (!destNode || s.copies[c.unit].running) return refuse('#');
            SwCopy copy;
            copy.running = true;
            // A snapshot: later changes to the source bank don't reach the copy under way.
            copy.source = *src;
            copy.destNode = destNode;
            copy.destUnit = static_cast<int>(f[2]);
            // The destination is the first erased bank of the destination unit (bank 0 included).
            std::optional<std::uint32_t> dest;
            auto firstEmpty = [&](SwStore& in) {
                if (auto it = in.banks.find(copy.destUnit); it != in.banks.end())
                    for (const SwBank& b : it->second)
                        if (b.status == SwEmpty && !dest) dest = b.id;
            };
            auto destStore = destNode == &node ? store : swStore(*destNode);
            // A far node's store has its own mutex to take. The node's own is already locked by
            // this thread and must not be locked twice.
            if (destStore != store) {
                std::lock_guard<std::mutex> d(destStore->mutex);
                firstEmpty(*destStore);
            } else {
                firstEmpty(s);
            }
            if (!dest) {
                s.copies.erase(c.unit);
                return refuse('#');
            }
            copy.destId = *dest;
            SwPacketState& p = s.packets[c.unit];
            p.state = 2;
            p.progress = 0;
            // At least four packets, so that a bank without an image takes a while too: at 1024
            // bytes a packet and one packet a poll it lands on the fourth poll.
            p.total = static_cast<std::uint32_t>(std::max<std::size_t>(src->image.size(), 4 * p.packetSize));
            s.copies[c.unit] = std::move(copy);
            return done();
        } else if (t == "m:11,1,200,3") {
            // Abort: the destination keeps no half copy; it stays erased.
            s.copies.erase(c.unit);
            s.packets[c.unit] = SwPacketState{1, 0, s.packets[c.unit].packetSize, 0};
            return done();
        } else {
            return std::nullopt;
        }
    }
    // The store's lock ended with the block above, so landCopy can take it again when source and
    // destination share a store.
    for (const auto& [dest, copy] : landed) landCopy(dest, copy);
    return reply;
}

}  // namespace handlers

}  // namespace sim
