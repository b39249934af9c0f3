/*
 * Builds a model from a simulated node and lets a script take over that node's answers afterwards.
 * The constructor registers an in-process node whose transport is wrapped, connects to it and
 * refreshes the model while no script is set, so the simulated node itself answers. World::run
 * then sets the process-wide script pointer, and from there each request written is answered from
 * the fuzz input until the pointer is cleared. The model is kept between inputs, so what one run
 * changes in it is there for the next.
 */
#include "support/FuzzNode.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "NodeModel/NodeActors.h"
#include "families/Families.h"
#include "nodesim/src/InProcess.h"
#include "ovra/Frame.h"
#include "ovra/OvraResults.h"

namespace fuzznode {

namespace {

// Shared by the transports of all worlds; null means the simulated node answers. It doesn't own
// the script, which lives on the stack of World::run and must be unset before that returns.
std::atomic<Script*> g_script{nullptr};

// The simulated node's transport, except that a script, while set, answers every request.
class ScriptedTransport final : public ovra::Transport {
public:
    explicit ScriptedTransport(std::unique_ptr<ovra::Transport> node) : m_node(std::move(node)) {}

    base::Result write(const ovra::Bytes& bytes) override {
        Script* script = g_script.load();
        if (!script) return m_node->write(bytes);
        // The decoder lives for one write only, so a request has to arrive whole within a single
        // write to be answered.
        ovra::RequestDecoder requests(checksummed());
        requests.feed(bytes.data(), bytes.size());
        ovra::Request r;
        while (requests.next(&r) == ovra::DecodeState::Frame) {
            ovra::Answer a;
            // The answer carries the request's own id, and the frame uses the same checksum
            // setting as the wrapped transport.
            a.id = r.id;
            a.payload = script->next();
            const ovra::Bytes frame = ovra::encodeAnswer(a, checksummed());
            m_pending.insert(m_pending.end(), frame.begin(), frame.end());
        }
        return base::kOk;
    }

    base::Result read(ovra::Bytes& in, base::TimePoint deadline, const std::atomic<bool>* goOn) override {
        // Queued answers go out first and all together, appended to what the caller already holds
        // in its buffer.
        if (!m_pending.empty()) {
            in.insert(in.end(), m_pending.begin(), m_pending.end());
            m_pending.clear();
            return base::kOk;
        }
        // A scripted request is always answered at once; nothing else is waited for.
        if (g_script.load()) return ovra::kTimeout;
        return m_node->read(in, deadline, goOn);
    }

    void discardInput() override {
        m_pending.clear();
        m_node->discardInput();
    }
    bool checksummed() const override { return m_node->checksummed(); }
    void close() override { m_node->close(); }

private:
    std::unique_ptr<ovra::Transport> m_node;
    ovra::Bytes m_pending;
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz world: %s\n", what.c_str());
    std::abort();
}

}  // namespace

void World::setScript(Script* script) {
    g_script.store(script);
}

World& World::get(const std::string& profile) {
    static std::map<std::string, std::unique_ptr<World>> worlds;
    auto& w = worlds[profile];
    if (!w) w.reset(new World(profile));
    return *w;
}

World::World(const std::string& profile) {
    std::string error;
    m_node = sim::SimNode::fromProfile(profile, &error);
    if (!m_node) fail("profile " + profile + ": " + error);
    m_name = "fuzz-" + profile;
    // The lambda holds its own shared pointer instead of this, so the registered node stays alive
    // for as long as the registration does.
    auto node = m_node;
    ovra::registerInProcessNode(m_name, [node](int speed) -> std::unique_ptr<ovra::Transport> {
        return std::make_unique<ScriptedTransport>(sim::makeInProcessTransport(node, speed));
    });
    m_link = std::make_unique<COvraCore>();
    CString address = m_name;
    if (m_link->ConnectToNode(address, nullptr) < 0) fail("cannot connect to " + m_name);
    m_root = std::make_unique<CQel>();
    QelInstallNodeFamilies(*m_root);
    CQelConnectProgressActor actor(m_root.get(), m_link.get(), "", -1, 0, true);
    CQelProgressInfo progress(prgs_info_refresh);
    progress.AttachActor(&actor);
    const long r = actor.ActRefresh(progress);
    progress.AttachActor(nullptr);
    // Stopping here means ne(), which dereferences the node pointer unchecked, has a node in every
    // world that get() returns.
    if (r < 0 || !m_root->GetNodePtr()) fail("reading " + profile + " failed: " + std::to_string(r));
}

std::vector<CQelFe*> World::units() {
    std::vector<CQelFe*> out;
    // A stack walk that lists parents before their children. Children are pushed in reverse so the
    // first is popped first: a root with A (child A1) and B gives root, A, A1, B. The root is
    // always included, so the list is never empty and callers may take an index modulo its size.
    std::vector<CQelFe*> todo{&ne()};
    while (!todo.empty()) {
        CQelFe* u = todo.back();
        todo.pop_back();
        out.push_back(u);
        const auto& children = u->GetChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) todo.push_back(*it);
    }
    return out;
}

}  // namespace fuzznode
