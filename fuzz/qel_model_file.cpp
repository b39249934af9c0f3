// Node-file bodies: whatever a damaged or hostile file holds must be refused, never trusted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "NodeModel/Qel.h"
#include "NodeModel/QelFile.h"
#include "NodeModel/QelItems.h"

namespace {

// Answers with whatever type number it was built with, so one class serves every unit type the
// loaded file names.
class FuzzUnit : public CQelFe {
public:
    explicit FuzzUnit(int type) : m_type(type) {}
    int IsA() override { return m_type; }
    long CreateCfgItems() override {
        AddCfgItem(QelMakeItem(10046, this));
        AddCfgItem(QelMakeItem(10002, this));
        return 0;
    }

private:
    int m_type;
};

class FuzzNe : public CQelNe {
public:
    explicit FuzzNe(CQel* root) : CQelNe(root) {}
    long CreateCfgItems() override {
        AddCfgItem(QelMakeItem(10002, this));
        return 0;
    }
    long TransSlotToSlotname(const std::string& key, std::string& name) override {
        name = key;
        return 0;
    }
    long TransSlotToSlotByte(const std::string& key, BYTE& b) override {
        // The slot byte is only the key's length cut to 8 bits: a key of 3 characters gives 3, one
        // of 256 gives 0.
        b = static_cast<BYTE>(key.size());
        return 0;
    }
    long TransSlotByteToSlotname(BYTE, std::string& name) override {
        name.clear();
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The unit factory is set on the class, not on root, so the static initialiser sets it once
    // per process.
    static bool once = [] {
        CQelFe::SetUnitFactory([](int type) -> CQelFe* { return new FuzzUnit(type); });
        return true;
    }();
    (void)once;
    CQel root;
    // Root is new for each input, so its factory must be set again before the load.
    root.SetNeFactory([](const std::string&, CQel* r) -> CQelNe* { return new FuzzNe(r); });
    CQelMemFile file(std::vector<std::uint8_t>(data, data + size));
    // The low bit of the size picks the version, which leaves every input byte to the file body: 5
    // bytes load as 01.20.000, 4 bytes as 01.09.000.
    root.LoadNetworkElement("Vantor 19", file, (size & 1) ? "01.20.000" : "01.09.000");
    return 0;
}
