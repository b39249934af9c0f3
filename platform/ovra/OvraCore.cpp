#include "ovra/OvraCore.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "ovra/AsioTransport.h"
#include "ovra/Frame.h"
#include "ovra/LogMask.h"
#include "ovra/Transport.h"
#include "ovra/Waypoint.h"

namespace {

constexpr int kRemoteTimeMs = 5000;
constexpr int kRemoteRetries = 1;
constexpr int kConnectTimeMs = 5000;
constexpr std::size_t kLogQueueLimit = 2000;
constexpr int kMaxPasswordPrompts = 3;
constexpr std::uint8_t kNoChannel = 0xFF;
constexpr int kUseNoChannel = -2;
constexpr std::size_t kPasswordRecordSize = 128;
// A read phase keeps at most this many answer bytes; later answers are simply not kept.
constexpr std::size_t kPhaseCacheBytes = 4u << 20;

// A cancellable wait looks at its flag this often, whatever the clock.
constexpr base::Millis kCancelSlice{10};

thread_local const std::atomic<bool>* t_goOn = nullptr;
thread_local int t_waitLimitMs = 0;
thread_local bool t_sendOnce = false;
thread_local ovra::StopOnSilenceScope* t_stopOnSilence = nullptr;
// Inside a CleanupScope: the flag of the scope it was opened in. Its Cancel shortens the clean-up's
// waits instead of ending them.
thread_local const std::atomic<bool>* t_cleanupOf = nullptr;

bool cancelledFlag(const std::atomic<bool>* goOn) {
    return goOn && !goOn->load();
}

enum class LinkKind { None, Remote, Serial };

struct Opened {
    base::Result result = base::kOk;
    std::unique_ptr<ovra::Transport> transport;
    LinkKind kind = LinkKind::None;
    int timeMs = kRemoteTimeMs;
    int retries = kRemoteRetries;
    int speed = -1;
    std::string why;  // the system's reason a device did not open
};

// "name-or-host:port[,TIME=ms][,RETRY=n]"
bool splitRemoteOptions(const std::string& address, std::string* target, int* timeMs, int* retries) {
    const auto comma = address.find(',');
    *target = address.substr(0, comma);
    if (comma == std::string::npos) return true;
    std::istringstream in(address.substr(comma + 1));
    std::string field;
    while (std::getline(in, field, ',')) {
        const auto eq = field.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = field.substr(0, eq);
        const std::string value = field.substr(eq + 1);
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0') return false;
        if (key == "TIME" && n >= 1 && n <= 600000) {
            *timeMs = static_cast<int>(n);
        } else if (key == "RETRY" && n >= 0 && n <= 100) {
            *retries = static_cast<int>(n);
        } else {
            return false;
        }
    }
    return true;
}

Opened openAddress(const std::string& address, const std::atomic<bool>* closing) {
    Opened o;
    if (address.rfind("WP=", 0) == 0) {
        const auto wp = ovra::parseWaypoint(address);
        if (!wp || wp->speed <= 0) {
            o.result = ovra::kBadAddress;
            return o;
        }
        o.kind = LinkKind::Serial;
        o.timeMs = wp->timeMs;
        o.retries = wp->retries;
        o.speed = wp->speed;
        const std::string device = ovra::portDevice(wp->port);
        if (device.rfind("sim:", 0) == 0) {
            auto factory = ovra::findInProcessNode(device.substr(4));
            if (!factory) {
                o.result = ovra::kUnknownNode;
                return o;
            }
            o.transport = factory(wp->speed);
            if (!o.transport) o.result = ovra::kConnectFailed;
            return o;
        }
        o.transport = ovra::openSerial(device, wp->speed, &o.result, &o.why);
        return o;
    }
    std::string target;
    o.kind = LinkKind::Remote;
    if (!splitRemoteOptions(address, &target, &o.timeMs, &o.retries) || target.empty()) {
        o.result = ovra::kBadAddress;
        return o;
    }
    if (auto factory = ovra::findInProcessNode(target)) {
        o.transport = factory(0);
        if (!o.transport) o.result = ovra::kConnectFailed;
        return o;
    }
    std::string hostPort = target;
    if (auto entry = ovra::lookUpNode(target)) hostPort = *entry;
    const auto hp = ovra::parseHostPort(hostPort);
    if (!hp) {
        o.result = ovra::kUnknownNode;
        return o;
    }
    // The thread's Cancel ends the connect's wait too: a host that no longer takes connections would
    // hold a re-open for the whole connect time.
    o.transport = ovra::openTcp(hp->host, hp->port, kConnectTimeMs, &o.result, t_goOn, closing);
    return o;
}

void setError(COvraFenkCSError* e, int major, int minor, base::Result r, const std::string& text) {
    if (e) e->SetError(major, minor, r, text);
}

}  // namespace

struct COvraCore::Impl {
    COvraCore& owner;

    // The link: one command in flight; every caller queues here.
    std::mutex link;
    std::unique_ptr<ovra::Transport> transport;
    LinkKind kind = LinkKind::None;
    bool lost = false;
    std::string waypoint;
    int timeMs = kRemoteTimeMs;
    int retries = kRemoteRetries;
    int speed = -1;
    std::uint16_t nextId = 0;
    // What other threads may ask while a command is in flight.
    mutable std::mutex infoMutex;
    std::string infoWaypoint;
    int infoSpeed = -1;
    ovra::Transport* active = nullptr;  // the open transport, so CloseT can wake a waiting command
    // Set while CloseT waits for the link: a connect under way ends instead of holding the close.
    std::atomic<bool> closing{false};

    std::atomic<int> channel{0};
    std::atomic<bool> tunnelling{false};
    std::atomic<int> state{0};
    std::atomic<int> fileLog{0};
    std::atomic<bool> closeFlag{false};
    std::atomic<bool> lostFlag{false};
    std::atomic<int> silentCommands{0};
    // As silentCommands, for the connected node's own commands only (a far node's go unanswered while
    // the near node is fine), and per sending thread.
    std::atomic<int> nearSilentCommands{0};
    mutable std::mutex nearMutex;
    // Keyed by threadSerial(), never by std::thread::id: a new worker may get a finished one's id, and
    // with it that thread's silence.
    std::map<std::uint64_t, int> nearSilentByThread;
    // Hops whose far node left its last command unanswered (guarded by nearMutex).
    std::set<int> farHopsSilent;
    // A silent command's whole wait on the open link: its time for each send, repeats included.
    std::atomic<int> giveUpMs{kRemoteTimeMs * (kRemoteRetries + 1)};

    std::mutex privilegeMutex;
    COvraPrivilegeInterface* privilege = nullptr;
    bool privilegeRefused = false;

    ovra::NodeChooser chooser;

    // The read phase: its thread, depth and the answers its reads got, keyed by kind, unit,
    // channel and command bytes (the send options don't change what a read answers). Reads by
    // other threads neither use nor fill it.
    std::mutex phaseMutex;
    std::thread::id phaseOwner;
    int phaseDepth = 0;
    std::map<std::string, ovra::Answer> phaseAnswers;
    std::size_t phaseBytes = 0;

    bool beginPhase() {
        std::lock_guard<std::mutex> g(phaseMutex);
        if (phaseDepth > 0 && phaseOwner != std::this_thread::get_id()) return false;
        phaseOwner = std::this_thread::get_id();
        ++phaseDepth;
        return true;
    }

    void endPhase() {
        std::lock_guard<std::mutex> g(phaseMutex);
        if (phaseDepth == 0 || phaseOwner != std::this_thread::get_id()) return;
        if (--phaseDepth == 0) {
            phaseOwner = {};
            phaseAnswers.clear();
            phaseBytes = 0;
        }
    }

    void forgetAnswers() {
        std::lock_guard<std::mutex> g(phaseMutex);
        phaseAnswers.clear();
        phaseBytes = 0;
    }

    // The cache key of a read by this thread inside its phase; empty when the read is not cached.
    std::string phaseKey(ovra::RequestKind reqKind, int unit, std::uint8_t ch, int options, const BYTE* command,
                         int length) {
        std::lock_guard<std::mutex> g(phaseMutex);
        if (phaseDepth == 0 || phaseOwner != std::this_thread::get_id()) return {};
        // The options go to the node and may change its answer's form (K: framed data).
        std::string key = std::to_string(static_cast<int>(reqKind)) + ',' + std::to_string(unit) + ',' +
                          std::to_string(ch) + ',' + std::to_string(options) + ':';
        key.append(reinterpret_cast<const char*>(command), static_cast<std::size_t>(length));
        return key;
    }

    bool cachedAnswer(const std::string& key, ovra::Answer* a) {
        std::lock_guard<std::mutex> g(phaseMutex);
        const auto it = phaseAnswers.find(key);
        if (it == phaseAnswers.end()) return false;
        *a = it->second;
        return true;
    }

    // Keeps what the node will answer again: not busy, not a refusal for missing rights.
    void keepAnswer(const std::string& key, const ovra::Answer& a) {
        if (a.status != ovra::AnswerStatus::Answer || (!a.payload.empty() && a.payload[0] == '!')) return;
        std::lock_guard<std::mutex> g(phaseMutex);
        if (phaseDepth == 0 || phaseBytes + a.payload.size() + key.size() > kPhaseCacheBytes) return;
        if (phaseAnswers.emplace(key, a).second) phaseBytes += a.payload.size() + key.size();
    }

    // Log delivery: the sink synchronously, the window one text at a time.
    std::mutex logMutex;
    std::condition_variable logCv;
    ovra::LogSink* sink = nullptr;
    base::MessageTarget* window = nullptr;
    std::deque<std::string> logQueue;
    std::string logCurrent;
    bool awaitingAck = false;
    bool stopping = false;
    std::thread logThread;

    explicit Impl(COvraCore& o) : owner(o) {
        logThread = std::thread([this] { deliverLog(); });
    }

    ~Impl() {
        {
            std::lock_guard<std::mutex> g(logMutex);
            stopping = true;
        }
        logCv.notify_all();
        logThread.join();
    }

    void log(const std::string& text) {
        std::lock_guard<std::mutex> g(logMutex);
        if (sink) sink->logged(text);
        if (!window) return;
        if (logQueue.size() >= kLogQueueLimit) logQueue.pop_front();
        logQueue.push_back(text);
        logCv.notify_all();
    }

    void deliverLog() {
        static const base::MessageId msg = base::registerMessage("OvraSendLogMsgToLogWindow");
        std::unique_lock<std::mutex> lk(logMutex);
        for (;;) {
            logCv.wait(lk, [this] { return stopping || (window && !awaitingAck && !logQueue.empty()); });
            if (stopping) return;
            logCurrent = std::move(logQueue.front());
            logQueue.pop_front();
            awaitingAck = true;
            // The text stays put until MsgLogged: logCurrent changes only after the ack.
            if (!window->post(msg, 0, reinterpret_cast<std::intptr_t>(logCurrent.c_str())))
                awaitingAck = false;
        }
    }

    // Opens address under the link lock (held by the caller). why (may be null): the system's reason
    // a device did not open.
    base::Result openLocked(const std::string& address, std::string* why = nullptr) {
        closeLocked();
        forgetAnswers();
        Opened o = openAddress(address, &closing);
        if (why) *why = o.why;
        if (o.result < 0) return o.result;
        transport = std::move(o.transport);
        {
            std::lock_guard<std::mutex> g(infoMutex);
            active = transport.get();
        }
        kind = o.kind;
        timeMs = o.timeMs;
        retries = o.retries;
        giveUpMs = o.timeMs * (o.retries + 1);
        speed = o.kind == LinkKind::Serial ? o.speed : -1;
        waypoint = address;
        lost = false;
        lostFlag = false;
        silentCommands = 0;
        forgetNearSilence();
        state = 1;
        closeFlag = false;
        owner.m_lStatus = 0;
        {
            // A new session: a prompt refused on the last one does not carry over.
            std::lock_guard<std::mutex> g(privilegeMutex);
            privilegeRefused = false;
        }
        setInfo(waypoint, speed);
        return base::kOk;
    }

    void setInfo(const std::string& wp, int baud) {
        std::lock_guard<std::mutex> g(infoMutex);
        infoWaypoint = wp;
        infoSpeed = baud;
    }

    void forgetActive() {
        std::lock_guard<std::mutex> g(infoMutex);
        active = nullptr;
    }

    void closeLocked() {
        forgetActive();
        forgetAnswers();
        if (transport) transport->close();
        transport.reset();
        kind = LinkKind::None;
        lost = false;
        lostFlag = false;
        state = 0;
        setInfo(waypoint, -1);
    }

    void markLost() {
        forgetActive();
        forgetAnswers();
        if (transport) transport->close();
        transport.reset();
        lost = true;
        lostFlag = true;
        state = 0;
        setInfo(waypoint, -1);
    }

    // One request and its answer, with time-out and retries; the link lock is held.
    base::Result exchangeLocked(ovra::RequestKind reqKind, int unit, const BYTE* command, int length,
                                int options, std::uint8_t chan, ovra::Answer* answer, std::string* why) {
        if (!transport) {
            *why = lost ? "the link is lost" : "not connected";
            return lost ? ovra::kLinkLost : ovra::kNotConnected;
        }
        ovra::Request req;
        req.kind = reqKind;
        req.id = ++nextId;
        req.unit = unit;
        req.options = static_cast<std::uint8_t>(options < 0 || options > 255 ? 0 : options);
        req.channel = chan;
        req.payload.assign(command, command + length);
        const ovra::Bytes frame = ovra::encodeRequest(req, transport->checksummed());
        const std::atomic<bool>* goOn = t_goOn;
        const std::atomic<bool>* cleanupOf = t_cleanupOf;
        const bool sliced = goOn || cleanupOf;
        const int limit = t_waitLimitMs;
        // A command sent once waits as long as its repeats would have.
        const int ownMs = t_sendOnce ? timeMs * (retries + 1) : timeMs;
        const int waitMs = limit > 0 ? std::min(ownMs, limit) : ownMs;
        const int repeats = limit > 0 || t_sendOnce ? 0 : retries;
        bool partialOrBad = false;
        for (int attempt = 0; attempt <= repeats; ++attempt) {
            // A clean-up after a Cancel is tried once.
            if (attempt > 0 && cancelledFlag(cleanupOf)) break;
            if (attempt > 0) log("  (repeat " + std::to_string(attempt) + ")\r\n");
            transport->discardInput();
            ovra::AnswerDecoder decoder(transport->checksummed());
            if (transport->write(frame) < 0) {
                markLost();
                *why = "the link is lost";
                return ovra::kLinkLost;
            }
            const base::TimePoint written = base::clock().now();
            const base::TimePoint deadline = written + base::Millis(waitMs);
            partialOrBad = false;
            for (;;) {
                ovra::Bytes in;
                base::TimePoint end = deadline;
                if (cancelledFlag(cleanupOf))
                    end = std::min(end, written + base::Millis(ovra::CleanupScope::kWaitAfterCancelMs));
                // A cancellable wait goes in short slices: the system clock's wait sees the flag
                // only when it wakes.
                const base::TimePoint until = sliced ? std::min(end, base::clock().now() + kCancelSlice) : end;
                const base::Result r = transport->read(in, until, goOn);
                if (r == ovra::kLinkLost) {
                    markLost();
                    *why = "the link is lost";
                    return ovra::kLinkLost;
                }
                if (r < 0) {
                    if (cancelledFlag(goOn)) {
                        *why = "cancelled";
                        return ovra::kCancelled;
                    }
                    if (sliced && base::clock().now() < end) continue;
                    partialOrBad = decoder.buffered() > 0;
                    break;
                }
                decoder.feed(in.data(), in.size());
                ovra::Answer a;
                ovra::DecodeState s;
                bool bad = false;
                while ((s = decoder.next(&a, why)) == ovra::DecodeState::Frame) {
                    // An answer to an earlier request came late: skip it.
                    if (a.id != req.id) continue;
                    *answer = std::move(a);
                    return base::kOk;
                }
                if (s == ovra::DecodeState::Bad) bad = true;
                if (bad) {
                    partialOrBad = true;
                    break;
                }
            }
        }
        if (partialOrBad) {
            if (why->empty()) *why = "the answer frame is incomplete";
            return ovra::kBadAnswer;
        }
        // A brief try says how long it waited: the log then shows what a silence cost.
        if (limit > 0) log("  (a brief try of " + std::to_string(waitMs) + " ms)\r\n");
        *why = "no answer in time";
        return ovra::kTimeout;
    }

    // Presents a password; *given holds the node's answer. A failure to reach the node (silence, a lost
    // link, a cancel) is the result, with the error object filled as for any command.
    base::Result presentPassword(COvraPrivilegeInterface* p, const std::string& password,
                                 const std::string& farPrefix, ovra::Answer* given, COvraFenkCSError* error) {
        BYTE* record = nullptr;
        if (p->GetPasswordRecord(&record, password) < 0 || !record) return base::kBadArgument;
        // The record lives in the program's 128-byte buffer: never read past it.
        const std::size_t n = ::strnlen(reinterpret_cast<const char*>(record), kPasswordRecordSize);
        std::string cmd = farPrefix + std::string(reinterpret_cast<const char*>(record), n);
        const int unit = farPrefix.empty() ? 0 : 126;
        // Presented twice, a password does no harm: it is repeated like a read, also for a command sent once.
        const bool once = std::exchange(t_sendOnce, false);
        const base::Result r = roundTrip(ovra::RequestKind::Menu, unit, reinterpret_cast<const BYTE*>(cmd.data()),
                                         static_cast<int>(cmd.size()), 0, kNoChannel, given, error);
        t_sendOnce = once;
        return r;
    }

    static std::uint64_t threadSerial() {
        static std::atomic<std::uint64_t> next{0};
        thread_local const std::uint64_t serial = ++next;
        return serial;
    }
    void noteNearSilence() {
        std::lock_guard<std::mutex> g(nearMutex);
        ++nearSilentCommands;
        ++nearSilentByThread[threadSerial()];
    }
    void forgetNearSilenceOfThisThread() {
        std::lock_guard<std::mutex> g(nearMutex);
        nearSilentCommands = 0;
        nearSilentByThread.erase(threadSerial());
    }
    void forgetNearSilence() {
        std::lock_guard<std::mutex> g(nearMutex);
        nearSilentCommands = 0;
        nearSilentByThread.clear();
        farHopsSilent.clear();
    }
    // The hop a far node's command goes over ("k:20,1,<hop>,..." or "k:20,2,<hop>,..." at unit 126), else 0.
    static int farHopOf(int unit, const BYTE* command, int length) {
        if (unit != 126 || length < 8) return 0;
        const std::string s(reinterpret_cast<const char*>(command), static_cast<std::size_t>(length));
        if (s.rfind("k:20,1,", 0) != 0 && s.rfind("k:20,2,", 0) != 0) return 0;
        const auto end = s.find(',', 7);
        if (end == std::string::npos || end == 7 || end - 7 > 4) return 0;
        const std::string digits = s.substr(7, end - 7);
        return digits.find_first_not_of("0123456789") == std::string::npos ? std::stoi(digits) : 0;
    }
    void noteFarAnswer(int hop, bool answered) {
        if (hop <= 0) return;
        std::lock_guard<std::mutex> g(nearMutex);
        if (answered)
            farHopsSilent.erase(hop);
        else
            farHopsSilent.insert(hop);
    }
    int nearSilenceOfThisThread() const {
        std::lock_guard<std::mutex> g(nearMutex);
        const auto it = nearSilentByThread.find(threadSerial());
        return it == nearSilentByThread.end() ? 0 : it->second;
    }

    // The far-end prefix of a wrapped command ("k:20,1,hop,0,") so rights go to that node, and its hop
    // (-1 with no prefix: the near node).
    static std::string farPrefixOf(int unit, const BYTE* command, int length, int* hop = nullptr) {
        int ignored = -1;
        if (!hop) hop = &ignored;
        *hop = -1;
        if (unit != 126) return {};
        const std::string s(reinterpret_cast<const char*>(command), static_cast<std::size_t>(length));
        if (s.rfind("k:20,1,", 0) != 0) return {};
        const auto hopEnd = s.find(',', 7);
        if (hopEnd == std::string::npos || hopEnd == 7 || hopEnd - 7 > 4) return {};
        const std::string digits = s.substr(7, hopEnd - 7);
        if (digits.find_first_not_of("0123456789") != std::string::npos) return {};
        *hop = std::stoi(digits);
        return s.substr(0, hopEnd + 1) + "0,";
    }

    // Unit 126's "k:20,2,<hop>,...": answered by the far node behind the hop.
    static bool asksFarNode(int unit, const BYTE* command, int length) {
        static constexpr char kHead[] = "k:20,2,";
        return unit == 126 && length > static_cast<int>(sizeof kHead - 1) &&
               std::memcmp(command, kHead, sizeof kHead - 1) == 0;
    }

    // Takes the link for one command. Inside a CancelScope the wait for another thread's command
    // (a keep-alive on a silent node) ends too when the scope is cancelled: false then. A scope
    // cancelled already gets no link even when it is free, so a runner that goes on after its
    // Cancel sends nothing more to the node.
    static bool lockLink(std::unique_lock<std::mutex>& lk) {
        const std::atomic<bool>* goOn = t_goOn;
        if (t_cleanupOf) return lockLinkForCleanup(lk, t_cleanupOf, goOn);
        if (!goOn) {
            lk.lock();
            return true;
        }
        if (!goOn->load()) return false;
        // Short real-time turns: a fake clock in tests cannot stall them.
        while (!lk.try_lock()) {
            if (!goOn->load()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The Cancel may have come while the link was taken.
        if (!goOn->load()) {
            lk.unlock();
            return false;
        }
        return true;
    }

    // A clean-up waits for another thread's command until that ends, or for a short while once the
    // Cancel of the scope it was opened in has come; a clean-up cancelled itself (stop) gets no link.
    static bool lockLinkForCleanup(std::unique_lock<std::mutex>& lk, const std::atomic<bool>* cleanupOf,
                                   const std::atomic<bool>* stop) {
        if (cancelledFlag(stop)) return false;
        std::chrono::steady_clock::time_point giveUp{};
        while (!lk.try_lock()) {
            if (cancelledFlag(stop)) return false;
            if (!cleanupOf->load()) {
                const auto now = std::chrono::steady_clock::now();
                if (giveUp == std::chrono::steady_clock::time_point{})
                    giveUp = now + std::chrono::milliseconds(ovra::CleanupScope::kWaitAfterCancelMs);
                else if (now >= giveUp)
                    return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (cancelledFlag(stop)) {
            lk.unlock();
            return false;
        }
        return true;
    }

    // read: the command changes nothing on the node (see ReadMenuCommand); any other command
    // empties the read phase's answers.
    base::Result send(ovra::RequestKind reqKind, int unit, const BYTE* command, int length, BYTE* answer,
                      int* answerLength, int options, int chan, COvraFenkCSError* error, bool read = false) {
        if (!answerLength || !answer || *answerLength < 1 || !command || length < 0 ||
            static_cast<std::size_t>(length) > ovra::kMaxPayload) {
            if (answerLength && answer && *answerLength >= 1) answer[0] = 0;
            if (answerLength) *answerLength = 0;
            setError(error, ovra::kMajorAddress, 0, base::kBadArgument, "bad arguments for a node command");
            return base::kBadArgument;
        }
        // Callers may pass one buffer for command and answer: keep the command before clearing it.
        const std::vector<BYTE> cmdCopy(command, command + length);
        command = cmdCopy.data();
        const int capacity = *answerLength;
        *answerLength = 0;
        answer[0] = 0;
        // -1: the link's channel; -2: none (plain management commands).
        const std::uint8_t ch = chan == kUseNoChannel ? kNoChannel
                                : chan < 0            ? static_cast<std::uint8_t>(channel.load())
                                                      : static_cast<std::uint8_t>(chan > 254 ? 254 : chan);

        std::unique_lock<std::mutex> lk(link, std::defer_lock);
        if (!lockLink(lk)) {
            setError(error, ovra::kMajorLink, 0, ovra::kCancelledBeforeSend, "cancelled, not sent");
            return ovra::kCancelledBeforeSend;
        }
        ovra::Answer a;
        const std::string key = read ? phaseKey(reqKind, unit, ch, options, command, length) : std::string();
        if (!key.empty() && cachedAnswer(key, &a)) return finish(a, answer, answerLength, capacity, error);
        if (!read) forgetAnswers();
        base::Result r = roundTrip(reqKind, unit, command, length, options, ch, &a, error);
        if (r < 0) return r;

        if (a.status == ovra::AnswerStatus::Answer && !a.payload.empty() && a.payload[0] == '!' &&
            reqKind == ovra::RequestKind::Menu) {
            r = askForRights(reqKind, unit, command, length, options, ch, &a, error);
            if (r < 0) return r;
        }
        if (!key.empty()) keepAnswer(key, a);
        return finish(a, answer, answerLength, capacity, error);
    }

    base::Result roundTrip(ovra::RequestKind reqKind, int unit, const BYTE* command, int length, int options,
                           std::uint8_t ch, ovra::Answer* a, COvraFenkCSError* error) {
        log(ovra::logCommand(unit, command, static_cast<std::size_t>(length)));
        std::string why;
        ovra::StopOnSilenceScope* quiet = ovra::StopOnSilenceScope::Stopping();
        if (quiet && quiet->Silent()) {
            log("< (not sent: the node did not answer an earlier command)\r\n");
            setError(error, ovra::kMajorTimeout, 0, ovra::kTimeout, "no answer in time");
            return ovra::kTimeout;
        }
        const base::Result r = exchangeLocked(reqKind, unit, command, length, options, ch, a, &why);
        if (r == ovra::kTimeout)
            ++silentCommands;
        else if (r >= 0)
            silentCommands = 0;
        // A command wrapped for a far node, or a far node's status or names ("k:20,2,<hop>,..."), may go
        // unanswered while the near node is fine (the hop is down); any answer came through the near node.
        const bool near = farPrefixOf(unit, command, length).empty() && !asksFarNode(unit, command, length);
        if (r == ovra::kTimeout && near) noteNearSilence();
        else if (r >= 0) forgetNearSilenceOfThisThread();
        if (!near && (r == ovra::kTimeout || r >= 0)) noteFarAnswer(farHopOf(unit, command, length), r >= 0);
        // A command sent once is checked by the caller's next command (a read of what it changed): that
        // one tells whether the node went silent, as the repeat would have.
        if (r == ovra::kTimeout && near && t_stopOnSilence && !t_sendOnce)
            t_stopOnSilence->NoteSilence();
        else if (r >= 0 && t_stopOnSilence) t_stopOnSilence->NoteAnswer();
        if (t_sendOnce && (r == ovra::kTimeout || r == ovra::kBadAnswer)) {
            log("< (" + why + "; sent once, the answer is lost)\r\n");
            setError(error, r == ovra::kTimeout ? ovra::kMajorTimeout : ovra::kMajorAnswer, 0,
                     ovra::kAnswerLost, "the answer was lost");
            return ovra::kAnswerLost;
        }
        if (r < 0) {
            log("< (" + why + ")\r\n");
            setError(error,
                     r == ovra::kTimeout     ? ovra::kMajorTimeout
                     : r == ovra::kBadAnswer ? ovra::kMajorAnswer
                                             : ovra::kMajorLink,
                     0, r, why);
            return r;
        }
        switch (a->status) {
            case ovra::AnswerStatus::Answer:
                log(ovra::logAnswer(command, static_cast<std::size_t>(length), a->payload.data(),
                                    a->payload.size()));
                return base::kOk;
            case ovra::AnswerStatus::Busy:
                log("< (busy)\r\n");
                setError(error, ovra::kMajorBusBusy, 0, ovra::kNodeBusy, "the node is busy");
                return base::kOk;
            case ovra::AnswerStatus::ChannelNotSupported:
                log("< (channel not supported)\r\n");
                setError(error, ovra::kMajorBusBusy, ovra::kMinorChannelNotSupported, ovra::kUnknownError,
                         "the channel is not supported");
                return ovra::kUnknownError;
            case ovra::AnswerStatus::AcceptedReset:
                // Taken; the unit resets instead of answering. Callers count it as accepted.
                log("< (accepted, the unit resets)\r\n");
                setError(error, ovra::kMajorBusBusy, ovra::kMinorAcceptedUnitReset, ovra::kUnknownError,
                         "accepted; the unit resets");
                return ovra::kUnknownError;
            case ovra::AnswerStatus::AcceptedLinkDown:
                log("< (accepted, the link goes down)\r\n");
                markLost();
                setError(error, ovra::kMajorBusBusy, ovra::kMinorAcceptedLinkLost, ovra::kLinkLost,
                         "accepted; the link went down");
                return ovra::kLinkLost;
        }
        return ovra::kUnknownError;
    }

    // The node refused for missing rights: present the session's password or ask for one,
    // then repeat the command. *a keeps the last answer.
    base::Result askForRights(ovra::RequestKind reqKind, int unit, const BYTE* command, int length,
                              int options, std::uint8_t ch, ovra::Answer* a, COvraFenkCSError* error) {
        // The interface is called without our locks: a prompt may wait for the UI thread,
        // which may meanwhile reset the handler.
        COvraPrivilegeInterface* p = nullptr;
        {
            std::lock_guard<std::mutex> g(privilegeMutex);
            if (privilegeRefused) return base::kOk;
            p = privilege;
        }
        if (!p) return base::kOk;
        // Each node has its own password: one typed or kept for one node is never presented to another.
        int hop = -1;
        const std::string farPrefix = farPrefixOf(unit, command, length, &hop);
        bool triedStored = false;
        int prompts = 0;
        for (;;) {
            if (!transport) return ovra::kLinkLost;
            std::string password;
            bool have = false;
            if (!triedStored) {
                triedStored = true;
                have = p->GetPasswordOf(hop, password) >= 0 && !password.empty();
            }
            if (!have) {
                // A cancelled command asks the user nothing; its refusal stands.
                if (cancelledFlag(t_goOn)) return base::kOk;
                if (prompts >= kMaxPasswordPrompts || !p->IsPromptEnabled()) return base::kOk;
                const base::Result asked = p->AskPasswordOf(hop, password, ++prompts);
                // A prompt the cancel ended is no refusal of the user's: later commands may ask.
                if (asked != ovra::RESULT_PRIVILEGE_RETRY && cancelledFlag(t_goOn)) return base::kOk;
                if (asked != ovra::RESULT_PRIVILEGE_RETRY) {
                    if (asked == ovra::RESULT_PRIVILEGE_CLOSE) {
                        closeFlag = true;
                        owner.m_lStatus = 1;
                    }
                    std::lock_guard<std::mutex> g(privilegeMutex);
                    privilegeRefused = true;
                    return base::kOk;
                }
            }
            ovra::Answer given;
            const base::Result presented = presentPassword(p, password, farPrefix, &given, error);
            // Only the node's '!' says the password was wrong. Silence, a busy node or a refusal for
            // another cause is the command's failure, with the node's reason: no prompt calls it wrong.
            if (presented == base::kBadArgument) continue;
            if (presented < 0) {
                p->PasswordUnanswered(hop);
                return presented;
            }
            const bool busy = given.status == ovra::AnswerStatus::Busy;
            const char first = given.payload.empty() ? '\r' : static_cast<char>(given.payload[0]);
            if (!busy && first == '!') {
                p->PasswordAnswered(password, hop, false);
                continue;
            }
            if (busy || first == '?' || first == '#') {
                *a = std::move(given);
                return base::kOk;
            }
            p->PasswordAnswered(password, hop, true);
            const base::Result r = roundTrip(reqKind, unit, command, length, options, ch, a, error);
            if (r < 0) return r;
            if (a->status != ovra::AnswerStatus::Answer || a->payload.empty() || a->payload[0] != '!') {
                return base::kOk;
            }
        }
    }

    static base::Result finish(const ovra::Answer& a, BYTE* answer, int* answerLength, int capacity,
                               COvraFenkCSError* error) {
        if (a.status == ovra::AnswerStatus::Busy) return ovra::kNodeBusy;
        // One byte always stays free for the terminating zero.
        if (a.payload.size() > static_cast<std::size_t>(capacity - 1)) {
            setError(error, ovra::kMajorAnswer, 0, ovra::kAnswerTooLong,
                     "the answer (" + std::to_string(a.payload.size()) + " bytes) does not fit the buffer");
            return ovra::kAnswerTooLong;
        }
        if (!a.payload.empty()) std::memcpy(answer, a.payload.data(), a.payload.size());
        answer[a.payload.size()] = 0;
        *answerLength = static_cast<int>(a.payload.size());
        if (a.payload.empty()) return base::kOk;
        switch (a.payload[0]) {
            case '?':
                setError(error, ovra::kMajorRefused, '?', ovra::kIllegalCommand, "illegal command");
                return ovra::kIllegalCommand;
            case '!':
                setError(error, ovra::kMajorRefused, '!', ovra::kMissingRights, "missing rights");
                return ovra::kMissingRights;
            case '#':
                setError(error, ovra::kMajorRefused, '#', ovra::kFunctionalError, "functional error");
                return ovra::kFunctionalError;
            default:
                break;
        }
        if (a.payload.size() == 1 && a.payload[0] == '\r') return ovra::kDone;
        return base::kOk;
    }
};

COvraCore::COvraCore() : m_impl(std::make_unique<Impl>(*this)) {}

COvraCore::~COvraCore() {
    std::lock_guard<std::mutex> lk(m_impl->link);
    m_impl->closeLocked();
}

base::Result COvraCore::StartSyncronization() {
    return base::kOk;
}
base::Result COvraCore::InitializeT() {
    return base::kOk;
}

base::Result COvraCore::SetChannelNumber(int channel) {
    if (channel < 0 || channel > 9) return base::kBadArgument;
    m_impl->channel = channel;
    return base::kOk;
}

int COvraCore::GetChannelNumber() const {
    return m_impl->channel;
}

base::Result COvraCore::ConnectToNode(CString& address, COvraFenkCSError* error) {
    int v1 = 0, v2 = 0;
    return ConnectToNode(address, v1, v2, error);
}

base::Result COvraCore::ConnectToNode(CString& address, int& value1, int& value2, COvraFenkCSError* error) {
    value1 = 0;
    value2 = 0;
    if (address.empty()) {
        ovra::NodeChooser chooser;
        {
            std::lock_guard<std::mutex> g(m_impl->privilegeMutex);
            chooser = m_impl->chooser;
        }
        std::string chosen;
        if (!chooser || !chooser(chosen, value1, value2) || chosen.empty())
            return ovra::RESULT_CONNECT_NO_READ;
        address = chosen;
    }
    if (address.rfind("WP=", 0) == 0) {
        setError(error, ovra::kMajorAddress, 0, ovra::kBadAddress, "a serial waypoint needs a local link");
        return ovra::kBadAddress;
    }
    std::lock_guard<std::mutex> lk(m_impl->link);
    const base::Result r = m_impl->openLocked(address);
    if (r < 0) setError(error, ovra::kMajorLink, 0, r, "cannot connect to " + address);
    m_impl->log(r < 0 ? "(connect " + address + " failed)\r\n" : "(connected to " + address + ")\r\n");
    return r;
}

base::Result COvraCore::OpenT(CString& address, COvraFenkCSError* error) {
    if (!ovra::parseWaypoint(address)) {
        setError(error, ovra::kMajorAddress, 0, ovra::kBadAddress, "unreadable waypoint");
        return ovra::kBadAddress;
    }
    std::lock_guard<std::mutex> lk(m_impl->link);
    std::string why;
    const base::Result r = m_impl->openLocked(address, &why);
    if (r < 0) setError(error, ovra::kMajorLink, 0, r, "cannot open the serial link" + (why.empty() ? "" : ": " + why));
    return r;
}

base::Result COvraCore::TestConT(CString& address, int, CString&, BYTE*) {
    if (!ovra::parseWaypoint(address)) return ovra::kBadAddress;
    // A speed scan the user cancelled closes nothing and asks nothing.
    std::unique_lock<std::mutex> lk(m_impl->link, std::defer_lock);
    if (!Impl::lockLink(lk)) return ovra::kCancelledBeforeSend;
    base::Result r = m_impl->openLocked(address);
    if (r < 0) return r;
    static const char probe[] = "m:4,1";
    ovra::Answer a;
    std::string why;
    m_impl->log(ovra::logCommand(0, reinterpret_cast<const BYTE*>(probe), 5));
    r = m_impl->exchangeLocked(ovra::RequestKind::Menu, 0, reinterpret_cast<const BYTE*>(probe), 5, 0,
                               kNoChannel, &a, &why);
    m_impl->log(r < 0 ? "< (" + why + ")\r\n" : "< (answered)\r\n");
    m_impl->closeLocked();
    return r < 0 ? r : base::kOk;
}

base::Result COvraCore::CloseT() {
    m_impl->closing = true;
    {
        // A command in flight ends at once (link lost) instead of holding the caller.
        std::lock_guard<std::mutex> g(m_impl->infoMutex);
        if (m_impl->active) m_impl->active->close();
    }
    std::lock_guard<std::mutex> lk(m_impl->link);
    m_impl->closeLocked();
    m_impl->closing = false;
    return base::kOk;
}

base::Result COvraCore::ReopenConnection(int, int) {
    // A Cancel ends the wait for another thread's command on a silent node, as for any command.
    std::unique_lock<std::mutex> lk(m_impl->link, std::defer_lock);
    if (!Impl::lockLink(lk)) return ovra::kCancelledBeforeSend;
    if (m_impl->waypoint.empty()) return ovra::kNotConnected;
    const std::string wp = m_impl->waypoint;
    return m_impl->openLocked(wp);
}

base::Result COvraCore::ReopenIfLost() {
    if (!m_impl->lostFlag) return base::kOk;
    std::unique_lock<std::mutex> lk(m_impl->link, std::defer_lock);
    if (!Impl::lockLink(lk)) return ovra::kCancelledBeforeSend;
    // Another thread may have opened it meanwhile.
    if (!m_impl->lost) return base::kOk;
    if (m_impl->waypoint.empty()) return ovra::kNotConnected;
    const std::string wp = m_impl->waypoint;
    const base::Result r = m_impl->openLocked(wp);
    if (r < 0) {
        // Still down: every command and walk goes on telling the link lost, not a closed link.
        m_impl->markLost();
        m_impl->log(ovra::wasCancelled(r) ? "(reopen cancelled)\r\n" : "(reopen failed)\r\n");
        return r;
    }
    m_impl->log("(reopened " + wp + ")\r\n");
    return base::kOk;
}

base::Result COvraCore::ReOpenAndCheckConnection() {
    std::unique_lock<std::mutex> lk(m_impl->link, std::defer_lock);
    if (!Impl::lockLink(lk)) {
        m_impl->log("(reopen cancelled)\r\n");
        return ovra::kCancelledBeforeSend;
    }
    if (m_impl->waypoint.empty()) return ovra::kNotConnected;
    const std::string wp = m_impl->waypoint;
    base::Result r = m_impl->openLocked(wp);
    if (r < 0) return r;
    static const char probe[] = "m:4,1";
    ovra::Answer a;
    // The probe is a node command like any other: it shows in the log, with its failure.
    r = m_impl->roundTrip(ovra::RequestKind::Menu, 0, reinterpret_cast<const BYTE*>(probe), 5, 0, kNoChannel, &a,
                          nullptr);
    m_impl->log(ovra::wasCancelled(r) ? "(reopen cancelled)\r\n"
                : r < 0                  ? "(reopen failed)\r\n"
                                         : "(reopened " + wp + ")\r\n");
    return r < 0 ? r : base::kOk;
}

base::Result COvraCore::SetFenkTunnelingMode(bool on) {
    m_impl->tunnelling = on;
    return base::kOk;
}

base::Result COvraCore::SendMenuCommand(int unit, const BYTE* command, int length, BYTE* answer,
                                        int* answerLength, int options, int, int, int, int,
                                        COvraFenkCSError* error, CString) {
    return m_impl->send(ovra::RequestKind::Menu, unit, command, length, answer, answerLength, options,
                        kUseNoChannel, error);
}

base::Result COvraCore::ReadMenuCommand(int unit, const BYTE* command, int length, BYTE* answer,
                                        int* answerLength, int options, COvraFenkCSError* error) {
    return m_impl->send(ovra::RequestKind::Menu, unit, command, length, answer, answerLength, options,
                        kUseNoChannel, error, true);
}

bool COvraCore::BeginReadPhase() {
    return m_impl->beginPhase();
}

void COvraCore::EndReadPhase() {
    m_impl->endPhase();
}

ovra::ReadPhase::ReadPhase(COvraCore* link) : m_link(link && link->BeginReadPhase() ? link : nullptr) {}

ovra::ReadPhase::~ReadPhase() {
    if (m_link) m_link->EndReadPhase();
}

base::Result COvraCore::NPHSendMenuCommand(int unit, const BYTE* command, int length, BYTE* answer,
                                           int* answerLength, int kFlag, int, int, int, int channel,
                                           COvraFenkCSError* error) {
    return m_impl->send(ovra::RequestKind::Menu, unit, command, length, answer, answerLength, kFlag, channel,
                        error);
}

base::Result COvraCore::SendDatalinkCmd(int address, const BYTE* command, int length, BYTE* answer,
                                        int* answerLength, COvraFenkCSError* error) {
    return m_impl->send(ovra::RequestKind::Datalink, address, command, length, answer, answerLength, 0,
                        kUseNoChannel, error);
}

base::Result COvraCore::ReadDatalinkCmd(int address, const BYTE* command, int length, BYTE* answer,
                                        int* answerLength, COvraFenkCSError* error) {
    return m_impl->send(ovra::RequestKind::Datalink, address, command, length, answer, answerLength, 0,
                        kUseNoChannel, error, true);
}

base::Result COvraCore::NPHSendDatalinkCmd(int unit, const BYTE* command, int length, BYTE* answer,
                                           int* answerLength, COvraFenkCSError* error) {
    return m_impl->send(ovra::RequestKind::Datalink, unit, command, length, answer, answerLength, 0, -1,
                        error);
}

bool COvraCore::IsLinkLost() const {
    return m_impl->lostFlag;
}

int COvraCore::GetConsecutiveTimeouts() const {
    return m_impl->silentCommands;
}

int COvraCore::GetNearNodeTimeouts() const {
    return m_impl->nearSilentCommands;
}

bool COvraCore::IsFarHopSilent(int hop) const {
    std::lock_guard<std::mutex> g(m_impl->nearMutex);
    return m_impl->farHopsSilent.count(hop) != 0;
}

int COvraCore::GetThreadNearNodeTimeouts() const {
    return m_impl->nearSilenceOfThisThread();
}

int COvraCore::GetGiveUpMs() const {
    return m_impl->giveUpMs;
}

ovra::CancelScope::CancelScope(const std::atomic<bool>* goOn) : m_outer(t_goOn), m_outerCleanupOf(t_cleanupOf) {
    t_goOn = goOn;
    t_cleanupOf = nullptr;
}

bool ovra::CancelScope::Cancelled() {
    return t_goOn && !t_goOn->load();
}

ovra::CancelScope::~CancelScope() {
    t_goOn = m_outer;
    t_cleanupOf = m_outerCleanupOf;
}

ovra::CleanupScope::CleanupScope() : m_outer(t_goOn), m_outerCleanupOf(t_cleanupOf) {
    // Nested in another clean-up, the first scope's flag still counts.
    if (t_goOn) t_cleanupOf = t_goOn;
    t_goOn = nullptr;
}

ovra::CleanupScope::CleanupScope(const std::atomic<bool>* stop) : CleanupScope() {
    t_goOn = stop;
}

ovra::CleanupScope::~CleanupScope() {
    t_goOn = m_outer;
    t_cleanupOf = m_outerCleanupOf;
}

ovra::WaitLimitScope::WaitLimitScope(int ms) : m_outer(t_waitLimitMs) {
    t_waitLimitMs = ms > 0 ? ms : 0;
}

ovra::WaitLimitScope::~WaitLimitScope() {
    t_waitLimitMs = m_outer;
}

ovra::SendOnceScope::SendOnceScope() : m_outer(t_sendOnce) {
    t_sendOnce = true;
}

ovra::SendOnceScope::~SendOnceScope() {
    t_sendOnce = m_outer;
}

int ovra::WaitLimitScope::Current() {
    return t_waitLimitMs;
}

ovra::StopOnSilenceScope::StopOnSilenceScope(bool stop) : m_outer(t_stopOnSilence), m_stop(stop) {
    t_stopOnSilence = this;
}

ovra::StopOnSilenceScope::~StopOnSilenceScope() {
    t_stopOnSilence = m_outer;
}

ovra::StopOnSilenceScope* ovra::StopOnSilenceScope::Stopping() {
    StopOnSilenceScope* s = t_stopOnSilence;
    while (s && !s->m_stop) s = s->m_outer;
    return s;
}

void ovra::StopOnSilenceScope::NoteSilence() {
    // The innermost stopping scope counts for the stop; those around it keep their own count.
    m_silent = true;
    bool stopNoted = m_stop;
    for (StopOnSilenceScope* s = m_outer; s; s = s->m_outer) {
        if (s->m_stop && stopNoted) continue;
        s->m_silent = true;
        stopNoted = stopNoted || s->m_stop;
    }
}

void ovra::StopOnSilenceScope::NoteAnswer() {
    for (StopOnSilenceScope* s = this; s; s = s->m_outer)
        if (!s->m_stop) s->m_silent = false;
}

bool ovra::StopOnSilenceScope::FoundSilence() {
    StopOnSilenceScope* s = Stopping();
    return s && s->Silent();
}

CString COvraCore::GetWaypoint() const {
    std::lock_guard<std::mutex> g(m_impl->infoMutex);
    return m_impl->infoWaypoint;
}

int COvraCore::GetActualBaudRate() const {
    std::lock_guard<std::mutex> g(m_impl->infoMutex);
    return m_impl->infoSpeed;
}

bool COvraCore::GetCloseConnectionFlag() const {
    return m_impl->closeFlag;
}
int COvraCore::GetAction() const {
    return m_impl->state;
}
void COvraCore::SetState(int state) {
    m_impl->state = state;
}
void COvraCore::TurnOnFileLogFlag() {
    m_impl->fileLog = 1;
}
void COvraCore::TurnOffFileLogFlag() {
    m_impl->fileLog = 0;
}
int COvraCore::GetFileLogFlag() const {
    return m_impl->fileLog;
}

base::Result COvraCore::AttachLogWindow(base::MessageTarget* window) {
    {
        std::lock_guard<std::mutex> g(m_impl->logMutex);
        m_impl->window = window;
        m_impl->awaitingAck = false;
        m_impl->logQueue.clear();
    }
    m_impl->logCv.notify_all();
    return base::kOk;
}

base::Result COvraCore::DetachLogWindow() {
    return AttachLogWindow(nullptr);
}

base::Result COvraCore::LOG(const CString& text) {
    m_impl->log(text);
    return base::kOk;
}

base::Result COvraCore::MsgLogged() {
    {
        std::lock_guard<std::mutex> g(m_impl->logMutex);
        m_impl->awaitingAck = false;
    }
    m_impl->logCv.notify_all();
    return base::kOk;
}

void COvraCore::setLogSink(ovra::LogSink* sink) {
    std::lock_guard<std::mutex> g(m_impl->logMutex);
    m_impl->sink = sink;
}

base::Result COvraCore::AttachPrivilegeInterface(COvraPrivilegeInterface* privilege) {
    std::lock_guard<std::mutex> g(m_impl->privilegeMutex);
    m_impl->privilege = privilege;
    m_impl->privilegeRefused = false;
    return base::kOk;
}

base::Result COvraCore::ResetPrivilegeFaultHandler() {
    std::lock_guard<std::mutex> g(m_impl->privilegeMutex);
    m_impl->privilegeRefused = false;
    m_impl->closeFlag = false;
    m_lStatus = 0;
    return base::kOk;
}

void COvraCore::setNodeChooser(ovra::NodeChooser chooser) {
    std::lock_guard<std::mutex> g(m_impl->privilegeMutex);
    m_impl->chooser = std::move(chooser);
}
