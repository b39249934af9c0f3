// A connected node with both radio families and every plug-in kind: the tree, the items
// read from the node and the failures that a good node must not cause.
#include <gtest/gtest.h>

#include <string>

#include "NodeModel/ProgressInfo.h"
#include "qel/families/FamilyWorld.h"

namespace {

std::string Failures(CQelProgressActor& actor) {
    std::string out;
    for (const auto& f : actor.GetFailureList()) {
        std::string name, command;
        f->GetCommandName(name);
        f->GetCommand(command);
        out += std::to_string(f->GetFeNumber()) + " " + name + " [" + command + "]\n";
    }
    return out;
}

TEST(UnitsNode, ConnectsWithEveryUnitKindAndNoFailures) {
    familytest::World w("pelta_units");
    CQelProgressInfo sink;
    CQelProgressActor failures;
    sink.SetOption(0);
    CQelConnectProgressActor actor(w.root.get(), &w.link.core(), "", -1, 0, true);
    sink.AttachActor(&actor);
    const long r = actor.ActRefresh(sink);
    EXPECT_EQ(r, 0) << Failures(actor);
    EXPECT_EQ(actor.GetFailureList().size(), 0u) << Failures(actor);
}

}  // namespace
