#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QDialog>
#include <QTimer>
#include <chrono>
#include <thread>

#include "support/qt/ModalGuard.h"

namespace {

// Runs a modal dialog that closes itself after `openMs`.
int runModal(int openMs) {
    QDialog d;
    QTimer::singleShot(openMs, &d, [&d] { d.done(QDialog::Accepted); });
    return d.exec();
}

// A long table runs many short modal windows: together they outlast the limit, and the guard must
// not take that for a hang.
TEST(ModalGuard, ManyShortModalRunsTogetherPastTheLimitAreNoHang) {
    fw::test::ModalGuard guard(300);
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(900)) {
        EXPECT_EQ(runModal(40), QDialog::Accepted);
        ++runs;
    }
    EXPECT_GE(runs, 3);
    EXPECT_FALSE(guard.fired());
}

TEST(ModalGuard, OneModalWindowOpenPastTheLimitIsClosedAndFailsTheTest) {
    fw::test::ModalGuard guard(200);
    int result = -1;
    EXPECT_NONFATAL_FAILURE(
        {
            QDialog d;  // never closes by itself
            result = d.exec();
        },
        "a modal window was still open");
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(guard.fired());
}

}  // namespace
