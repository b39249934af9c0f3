// Node files as the program opens them: the 1250-byte header (creator, node type, format version,
// the texts the open dialog shows) and then the body, read into a model with both node families.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "NodeModel/Qel.h"
#include "NodeModel/QelFile.h"
#include "families/Families.h"
#include "shell/files/NodeFile.h"
#include "ui/Interaction.h"

namespace {

// Answers yes to the question about an older file format, so its body is read too.
class YesInteraction final : public fw::Interaction {
public:
    int messageBox(const fw::MessageRequest&) override { return fw::IdYes; }
    std::optional<std::string> fileDialog(const fw::FileRequest&) override { return std::nullopt; }
    int trackPopup(QMenu&, QPoint) override { return 0; }
    void beginWaitCursor() override {}
    void endWaitCursor() override {}
    void beep(fw::Beep) override {}
};

// ReadBody is the node file's own step after the header; reached here without a path on disk.
class FuzzNodeFile : public CFioFileNode {
public:
    using CFioFileNode::CFioFileNode;
    using CFioFileNode::ReadBody;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static YesInteraction yes;
    static bool once = [] {
        fw::setInteraction(&yes);
        return true;
    }();
    (void)once;
    CQel root;
    QelInstallNodeFamilies(root);
    FuzzNodeFile nodeFile(&root);
    CQelMemFile file(std::vector<std::uint8_t>(data, data + size));
    if (!nodeFile.ReadHeader(file)) return 0;
    std::string text;
    nodeFile.Header().Describe(text);
    nodeFile.Header().GetFileKind();
    if (!nodeFile.Header().IsOwnFile()) return 0;
    nodeFile.ReadBody(file, "fuzz.nod");
    return 0;
}
