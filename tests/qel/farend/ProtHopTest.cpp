// The protected hop: two single hops made from one hop record, and its pair answers.
#include <gtest/gtest.h>

#include "farend/QelFarFe.h"
#include "farend/QelFarHop.h"
#include "NodeModel/ProgressInfo.h"

namespace {

// A far unit whose status scan answers what the test says.
class ScanningFe : public CQelFarFe {
public:
    explicit ScanningFe(long result) : CQelFarFe(1), m_result(result) {}
    long ScanStatus(bool& changed, COvraCore*, CQelProgressInfo&, BYTE*) override {
        // The change is reported even when the result is an error, so the scan test can require
        // that a failing radio does not hide it.
        changed = true;
        return m_result;
    }

private:
    long m_result;
};

// The slots hold values that differ from each other, so a half that copied the wrong slot is
// noticed. The small pointer numbers are compared and never followed, apart from farA and farB,
// which are real objects.
hop_info_item ProtectedRecord(CQelFarFe* farA, CQelFarFe* farB) {
    hop_info_item r;
    r.present = true;
    r.isProtected = true;
    r.nearRadio[0] = reinterpret_cast<CQelFe*>(0x10);  // borrowed, never touched
    r.nearRadio[1] = reinterpret_cast<CQelFe*>(0x20);
    r.farRadioRecord[0] = 3;
    r.farRadioRecord[1] = 5;
    r.farRadio[0] = farA;
    r.farRadio[1] = farB;
    r.farIURecord[0] = 0;
    r.farIURecord[1] = 1;
    r.farIU[0] = reinterpret_cast<CQelFarFe*>(0x30);
    r.farPluginRecord[2] = 4;
    r.farPlugin[2] = reinterpret_cast<CQelFarFe*>(0x40);
    r.radioUnitType = 4;
    r.farProtection = 3;
    return r;
}

TEST(ProtectedHop, HalvesKeepOnlyTheirOwnRadioPair) {
    const hop_info_item r = ProtectedRecord(new ScanningFe(0), new ScanningFe(0));
    CQelFarProtHopLumo hop(1, &r);
    ASSERT_NE(hop.GetSingleHop(0), nullptr);
    ASSERT_NE(hop.GetSingleHop(1), nullptr);
    // Half A is the record with the second radio pair and the protection mark taken out; plug-in 2
    // stays with it.
    const hop_info_item& a = hop.GetSingleHop(0)->GetItem();
    EXPECT_FALSE(a.isProtected);
    EXPECT_EQ(a.nearRadio[0], r.nearRadio[0]);
    EXPECT_EQ(a.nearRadio[1], nullptr);
    EXPECT_EQ(a.farRadioRecord[1], -1);
    EXPECT_EQ(a.farRadio[0], r.farRadio[0]);
    EXPECT_EQ(a.farRadio[1], nullptr);
    EXPECT_EQ(a.farPlugin[2], r.farPlugin[2]);
    // In half B the second pair moves to the front: record 5 goes from slot 1 to slot 0, and slot
    // 1 becomes empty (-1 and null). The IU entries keep their slots, while the plug-ins and the
    // far protection are cleared, so these belong to half A alone.
    const hop_info_item& b = hop.GetSingleHop(1)->GetItem();
    EXPECT_FALSE(b.present);
    EXPECT_FALSE(b.isProtected);
    EXPECT_EQ(b.nearRadio[0], r.nearRadio[1]);
    EXPECT_EQ(b.nearRadio[1], nullptr);
    EXPECT_EQ(b.farRadioRecord[0], 5);
    EXPECT_EQ(b.farRadioRecord[1], -1);
    EXPECT_EQ(b.farRadio[0], r.farRadio[1]);
    EXPECT_EQ(b.farRadio[1], nullptr);
    EXPECT_EQ(b.farIURecord[1], 1);
    EXPECT_EQ(b.farIU[0], r.farIU[0]);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b.farPluginRecord[i], -1);
        EXPECT_EQ(b.farPlugin[i], nullptr);
    }
    EXPECT_EQ(b.farProtection, QelProtNone);
    // The hop as a whole still counts as protected although neither of its halves does.
    EXPECT_TRUE(hop.IsProtectedHop());
}

TEST(ProtectedHop, PrimaryHopTakesOnlyAnExistingHalf) {
    const hop_info_item r = ProtectedRecord(new ScanningFe(0), new ScanningFe(0));
    CQelFarProtHopLumo hop(1, &r);
    EXPECT_EQ(hop.SetPrimaryHop(CQelFarProtHop::HopB), CQelFarProtHop::HopB);
    // The values -1 and 2 lie just outside the two halves and must leave the choice as it is. They
    // are tried while B is primary, so a fallback to A would be seen.
    EXPECT_EQ(hop.SetPrimaryHop(static_cast<CQelFarProtHop::hop_refs>(-1)), CQelFarProtHop::HopB);
    EXPECT_EQ(hop.SetPrimaryHop(static_cast<CQelFarProtHop::hop_refs>(2)), CQelFarProtHop::HopB);
    EXPECT_EQ(hop.SetPrimaryHop(CQelFarProtHop::HopA), CQelFarProtHop::HopA);
}

TEST(ProtectedHop, ScanFailureOfEitherRadioIsReported) {
    struct Case {
        long a, b, expected;
    };
    // Each radio fails alone, then both do, then neither. When both fail, radio B's result is the
    // one returned, as the third row shows.
    for (const Case c : {Case{QEL_E_FAIL, 0, QEL_E_FAIL}, Case{0, QEL_E_OUTOFMEMORY, QEL_E_OUTOFMEMORY},
                         Case{QEL_E_FAIL, QEL_E_OUTOFMEMORY, QEL_E_OUTOFMEMORY}, Case{0, 0, 0}}) {
        const hop_info_item r = ProtectedRecord(new ScanningFe(c.a), new ScanningFe(c.b));
        CQelFarProtHopLumo hop(1, &r);
        CQelProgressInfo sink;
        bool changed = false;
        BYTE buffer[16];
        EXPECT_EQ(hop.ScanStatus(changed, nullptr, sink, buffer), c.expected) << c.a << " " << c.b;
        // The changed flag must come through in all four cases, including those where the scan
        // returns an error.
        EXPECT_TRUE(changed);
    }
}

}  // namespace
