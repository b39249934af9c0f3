#include <benchmark/benchmark.h>

#include <string>

#include "NodeModel/Qel.h"
#include "NodeModel/QelFile.h"
#include "NodeModel/QelItems.h"

namespace {

class BenchUnit : public CQelFe {
public:
    explicit BenchUnit(int type) : m_type(type) {}
    // The type comes from the factory call, so one class serves for both unit types used below.
    int IsA() override { return m_type; }
    long CreateCfgItems() override {
        for (unsigned def : {10046u, 10002u, 10006u, 10007u, 10008u, 10019u, 10024u}) AddCfgItem(QelMakeItem(def, this));
        return 0;
    }

private:
    int m_type;
};

class BenchNe : public CQelNe {
public:
    explicit BenchNe(CQel* root) : CQelNe(root) {}
    long CreateCfgItems() override {
        for (unsigned def : {10001u, 10002u, 10006u, 10007u, 10008u}) AddCfgItem(QelMakeItem(def, this));
        return 0;
    }
    long TransSlotToSlotname(const std::string& key, std::string& name) override {
        name = "S" + key;
        return 0;
    }
    long TransSlotToSlotByte(const std::string& key, BYTE& b) override {
        // Puts the first digit of the key into the upper four bits: "3" gives 0x30. Later
        // characters are ignored, and an empty key gives 0.
        b = static_cast<BYTE>(key.empty() ? 0 : (key[0] - '0') << 4);
        return 0;
    }
    long TransSlotByteToSlotname(BYTE, std::string& name) override {
        name.clear();
        return 0;
    }
};

// The database every page constructs where it needs an answer.
void BM_VersionDbConstructAndLookup(benchmark::State& state) {
    // The database is built inside the loop, so construction is part of the figure, unlike in
    // BM_VersionDbIsCompatible.
    for (auto _ : state) {
        CVersionDB db;
        benchmark::DoNotOptimize(db.GetCompatibilityStatusOfText(61, "ZVR300102 E1"));
    }
}
BENCHMARK(BM_VersionDbConstructAndLookup);

void BM_VersionDbIsCompatible(benchmark::State& state) {
    CVersionDB db;
    for (auto _ : state) benchmark::DoNotOptimize(db.IsCompatibleSW(17, "ZVR300103 G2"));
}
BENCHMARK(BM_VersionDbIsCompatible);

// Save and load of a model of 20 units.
void BM_NodeFileSaveLoad(benchmark::State& state) {
    CQelFe::SetUnitFactory([](int type) -> CQelFe* { return new BenchUnit(type); });
    CQel root;
    root.SetNeFactory([](const std::string&, CQel* r) -> CQelNe* { return new BenchNe(r); });
    root.CreateNewNetworkElement("Vantor 19");
    CQelNe& ne = *root.GetNodePtr();
    std::vector<CQelFePosition> recs;
    for (int i = 0; i < 20; ++i) {
        // Five groups of four: i = 0 gives type 1 at {1, 0, 0}, i = 5 gives type 7 at {2, 1, 0},
        // and i = 19 gives type 7 at {5, 3, 0}.
        const std::uint8_t pos[3] = {static_cast<std::uint8_t>(i / 4 + 1),
                                     static_cast<std::uint8_t>(i % 4 ? i % 4 : 0), 0};
        recs.emplace_back(i % 4 ? 7 : 1, pos, static_cast<std::uint8_t>(i + 1));
    }
    ne.SetupEqStructure(recs.data(), 20);
    CQelFePosition* r = ne.GetEQStructurePtr();
    unsigned left = 20;
    ne.Genitals(r, left, nullptr, nullptr);
    ne.CreateCfgItems();
    ne.ReleaseInfo().CreateNewFile(&ne, -1);
    // Saved once outside the loop, only to learn the file size for the byte rate.
    CQelMemFile file;
    ne.SaveIntoFile(file);
    for (auto _ : state) {
        CQelMemFile out;
        root.GetNodePtr()->SaveIntoFile(out);  // the load below replaces the element
        CQelMemFile in(out.Bytes());
        benchmark::DoNotOptimize(root.LoadNetworkElement("Vantor 19", in, "01.20.000"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Bytes().size()));
    // The factory is set on the class, not on root, so it would outlive this benchmark.
    CQelFe::SetUnitFactory(nullptr);
}
BENCHMARK(BM_NodeFileSaveLoad);

}  // namespace
