// A Pelta-like model for the auxiliary contexts: indoor units A and B with AUX units in slot 1,
// a node type, an operating mode and an active indoor unit that tests set.
#pragma once
#include <string>
#include <vector>

#include "NodeModel/Qel.h"
#include "qel/TestFamily.h"

namespace auxtest {

class AuxNe : public qeltest::TestNe {
public:
    explicit AuxNe(CQel* root) : qeltest::TestNe(root) {}
    long GetNodeType(std::string& out) override {
        out = nodeType;
        return 0;
    }
    long QueryOperatingMode(unsigned& m) override {
        m = mode;
        return 0;
    }
    long QueryActiveIUSlotByte(BYTE& slot) override {
        slot = activeIU;
        return activeIU ? 0 : QEL_E_FAIL;
    }

    std::string nodeType = "Vantor 19";
    unsigned mode = 0;
    BYTE activeIU = 0;
};

// Units: IU A (fe 1, 0x10), AUX (fe 2, 0x11), IU B (fe 3, 0x20), AUX (fe 4, 0x21), radio (fe 5, 0x16).
class AuxWorld {
public:
    explicit AuxWorld(std::vector<CQelFePosition> records = defaultRecords()) {
        m_family.root().SetNeFactory(
            [](const std::string&, CQel* root) -> CQelNe* { return new AuxNe(root); });
        EXPECT_GE(m_family.root().CreateFileFromWizard(QelNodePelta, records.data(),
                                                       static_cast<unsigned>(records.size()), 0),
                  0);
        ne = dynamic_cast<AuxNe*>(m_family.root().GetNodePtr());
        EXPECT_NE(ne, nullptr);
        if (ne) ne->SelectVersion("OVU190002 B1");
    }
    static std::vector<CQelFePosition> defaultRecords() {
        return {qeltest::Record(1, "1", 1), qeltest::Record(9, "11", 2), qeltest::Record(2, "16", 5),
                qeltest::Record(1, "2", 3), qeltest::Record(9, "21", 4)};
    }
    CQel& root() { return m_family.root(); }

    AuxNe* ne = nullptr;

private:
    qeltest::ScopedTestFamily m_family;
};

}  // namespace auxtest
