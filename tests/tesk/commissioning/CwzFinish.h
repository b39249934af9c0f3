// Ends a connected commissioning run from the hop monitor: its Next leads to the installation-details
// page, whose Finish ends the wizard.
#pragma once
#include <gtest/gtest.h>

#include "ui/PropertySheet.h"

namespace cwztest {

inline void finishFromMonitor(fw::PropertySheet& s) {
    ASSERT_NE(s.activePage(), nullptr);
    ASSERT_EQ(s.activePage()->dialogId(), 539);
    ASSERT_TRUE(s.pressButton(fw::IdWizNext));
    ASSERT_EQ(s.activePage()->dialogId(), 519);
    EXPECT_EQ(s.wizardButtons() & unsigned(fw::kWizFinish), unsigned(fw::kWizFinish));
    s.pressButton(fw::IdWizFinish);
}

}  // namespace cwztest
