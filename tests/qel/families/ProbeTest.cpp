/*
 * Prints, for three simulated nodes, the connect and read-all results and each command that
 * failed; a failed read shows only in the output, since the one assertion is that a model exists.
 */
#include <gtest/gtest.h>

#include <iostream>

#include "qel/families/FamilyWorld.h"

TEST(FamilyProbe, Unanswered) {
    for (const char* profile : {"pelta_single", "pelta_protected", "tresk_single"}) {
        familytest::World w(profile);
        familytest::KnownVersions(w.link.node());
        CQelProgressInfo sink(prgs_info_refresh);
        sink.SetOption(0);
        CQelReadAllFromNodeProgressActor dummy(nullptr, nullptr);
        std::cout << profile << " connect " << std::hex << w.Connect(sink) << std::dec << "\n";
        // A failure here ends the whole test, so the remaining profiles are not probed.
        ASSERT_NE(w.ne(), nullptr);
        CQelReadAllFromNodeProgressActor readAll(w.root.get(), &w.link.core());
        CQelProgressInfo s2(prgs_info_refresh);
        s2.SetOption(0);
        s2.AttachActor(&readAll);
        // Since C++17 the operands of << run left to right, so the refresh is finished before the
        // failures are counted.
        std::cout << "readall " << std::hex << readAll.ActRefresh(s2) << std::dec << " failures "
                  << s2.GetCountOfFailedItems() << "\n";
        for (const auto& f : readAll.GetFailureList()) {
            std::string c;
            f->GetCommand(c);
            std::cout << "  fe " << f->GetFeNumber() << " " << c << "\n";
        }
    }
}
