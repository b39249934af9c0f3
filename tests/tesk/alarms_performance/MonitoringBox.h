// The side bar's "Monitoring on" box of a window whose monitoring runs: clicked twice, it switches
// monitoring off and on again, and shows each time what the window does.
#pragma once
#include <gtest/gtest.h>

#include <QCheckBox>
#include <functional>

namespace tesktest {

inline void ExpectMonitoringBoxSwitches(QCheckBox* box, const std::function<bool()>& monitoring) {
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(monitoring());
    EXPECT_TRUE(box->isChecked());
    for (bool on : {false, true}) {
        box->click();
        EXPECT_EQ(monitoring(), on);
        EXPECT_EQ(box->isChecked(), on);
    }
}

}  // namespace tesktest
