// A model read from a simulated node once, whose later answers a fuzz input takes over.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "nodesim/src/SimNode.h"
#include "ovra/OvraCore.h"
#include "support/Script.h"

namespace fuzznode {

// One connected model per profile and process: connecting and reading it costs far more than a
// fuzz run, so it is done once and every input runs against the same model.
class World {
public:
    // Connects to profile's node and reads the whole node into the model (aborts on failure).
    static World& get(const std::string& profile);

    CQel& root() { return *m_root; }
    CQelNe& ne() { return *m_root->GetNodePtr(); }
    COvraCore& link() { return *m_link; }
    sim::SimNode& node() { return *m_node; }
    BYTE* buffer() { return m_buffer.data(); }

    // Every unit of the near node, in tree order.
    std::vector<CQelFe*> units();

    // Runs f(progress) with the node's answers taken from data; a fresh progress each time, so
    // failure lists don't pile up over a fuzz run.
    template <typename F>
    void run(const std::uint8_t* data, std::size_t size, F&& f) {
        Script script(data, size);
        setScript(&script);
        CQelProgressActor actor;
        CQelProgressInfo progress(prgs_info_refresh);
        progress.AttachActor(&actor);
        f(progress);
        progress.AttachActor(nullptr);
        setScript(nullptr);
    }

private:
    explicit World(const std::string& profile);
    static void setScript(Script* script);

    std::string m_name;
    std::shared_ptr<sim::SimNode> m_node;
    std::unique_ptr<COvraCore> m_link;
    std::unique_ptr<CQel> m_root;
    std::vector<BYTE> m_buffer = std::vector<BYTE>(8192);
};

}  // namespace fuzznode
