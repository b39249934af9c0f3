/*
 * Checks the rules behind the AUX settings without any dialog: how the Input and Output choice is
 * written to the configuration items, how fault states map to attribute values, which severities
 * may be chosen, and that a key is taken only once. In the direction test, the modified mark
 * decides what is sent to the node.
 */
#include <gtest/gtest.h>

#include "CfgItems/CfgList.h"
#include "cross-connections/core/AuxSettingsLogic.h"

using namespace auxsettings;

TEST(AuxIoDirection, InputKeepsTheStateFromBeingSentOutputSendsItOnlyWhenSet) {
    CCfgList direction(20357, 20360, nullptr, true);
    CCfgList state(20358, 20361, nullptr, true);
    direction.SetFenkAttr(2);
    // Cleared so that the modified mark checked below can come only from ApplyDirection.
    CfgItemMarks::ClearEdit(direction);
    state.SetAsModified();
    EXPECT_FALSE(ApplyDirection(false, true, &direction, &state));
    EXPECT_EQ(direction.GetFenkAttr(), 1);
    EXPECT_TRUE(direction.IsModified());
    EXPECT_FALSE(state.IsModified());
    CfgItemMarks::ClearEdit(direction);
    EXPECT_TRUE(ApplyDirection(true, false, &direction, &state));
    EXPECT_EQ(direction.GetFenkAttr(), 2);
    EXPECT_TRUE(direction.IsModified());
    EXPECT_FALSE(state.IsModified());  // the node keeps its own state
    state.SetAsModified();
    EXPECT_TRUE(ApplyDirection(true, false, &direction, &state));
    EXPECT_TRUE(state.IsModified());  // the user's state goes out
    // Both or neither checked count as Input.
    EXPECT_FALSE(ApplyDirection(true, true, &direction, &state));
    EXPECT_EQ(direction.GetFenkAttr(), 1);
    EXPECT_FALSE(state.IsModified());
    // Missing items change nothing but the answer.
    EXPECT_TRUE(ApplyDirection(true, false, nullptr, nullptr));
}

TEST(AuxFaultStatus, RadiosMapToAttributes) {
    const struct {
        FaultStatus radio;
        int attribute;
    } cases[] = {{FaultStatus::Normal, 0}, {FaultStatus::ForcedOn, 2}, {FaultStatus::ForcedOff, 1}};
    // Checked in both directions, so that reading an attribute back gives the radio that wrote it.
    for (const auto& c : cases) {
        EXPECT_EQ(PermanentStateAttribute(c.radio), c.attribute);
        EXPECT_EQ(RadioOfPermanentState(c.attribute), c.radio);
    }
    EXPECT_EQ(RadioOfPermanentState(-1), FaultStatus::None);
    EXPECT_EQ(RadioOfPermanentState(7), FaultStatus::None);
}

TEST(AuxFaultSeverity, WarningIsRefusedAndFixed) {
    for (int d : {1, 2, 3}) EXPECT_TRUE(SeverityChoiceAllowed(d));
    EXPECT_FALSE(SeverityChoiceAllowed(4));
    EXPECT_FALSE(SeverityChoiceAllowed(0));
    EXPECT_TRUE(SeverityEditable(3));
    EXPECT_FALSE(SeverityEditable(4));
}

TEST(AuxReadOnce, EachKeyOnce) {
    ReadOnce<FaultKey> faults;
    EXPECT_TRUE(faults.Take({0x11, 1, 7}));
    EXPECT_FALSE(faults.Take({0x11, 1, 7}));
    EXPECT_TRUE(faults.Take({0x11, 2, 7}));
    // Still true for the first key: neither its refused second Take nor the Take of another key
    // undid it.
    EXPECT_TRUE(faults.Done({0x11, 1, 7}));
}
