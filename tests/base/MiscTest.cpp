/*
 * Checks five small base helpers: message numbers registered by name, the in-memory settings
 * store, printf-style formatting, CRC-32 and result codes. The tests are independent of one
 * another, and each builds its own inputs.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Crc32.h"
#include "base/Format.h"
#include "base/MessageTarget.h"
#include "base/Result.h"
#include "base/SettingsStore.h"

TEST(RegisterMessage, SameNameSameNumberAcrossThreads) {
    std::vector<base::MessageId> ids(8);
    std::vector<std::thread> threads;
    // The vector has its full size beforehand and each thread writes only its own element, so no
    // lock is needed. The index is captured by value because the loop goes on changing it.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&ids, i] { ids[i] = base::registerMessage("PrgrsWrngNotification"); });
    for (auto& t : threads) t.join();
    for (auto id : ids) EXPECT_EQ(id, ids[0]);
    EXPECT_GE(ids[0], 0xC000u);
    EXPECT_NE(base::registerMessage("EqwRefreshment"), ids[0]);
    EXPECT_EQ(base::registerMessage("EqwRefreshment"), base::registerMessage("EqwRefreshment"));
}

TEST(Settings, RoundTripInBothScopesWithDefaults) {
    base::MemorySettingsStore s;
    const std::string key = base::kSettingsKey;
    EXPECT_EQ(s.getDword(base::Scope::CurrentUser, key, "Channel number", 9), 9u);
    s.writeDword(base::Scope::CurrentUser, key, "Channel number", 12);
    s.writeString(base::Scope::Machine, key, "Log", "on");
    EXPECT_EQ(s.getDword(base::Scope::CurrentUser, key, "Channel number", 9), 12u);
    EXPECT_EQ(s.getString(base::Scope::Machine, key, "Log", ""), "on");
    // Scopes are separate.
    EXPECT_FALSE(s.readString(base::Scope::CurrentUser, key, "Log").has_value());
    // A value rewritten with another type is one value.
    s.writeString(base::Scope::CurrentUser, key, "Channel number", "x");
    EXPECT_FALSE(s.readDword(base::Scope::CurrentUser, key, "Channel number").has_value());
    // The first remove takes the value although it now holds a string; the second finds nothing
    // left.
    EXPECT_TRUE(s.remove(base::Scope::CurrentUser, key, "Channel number"));
    EXPECT_FALSE(s.remove(base::Scope::CurrentUser, key, "Channel number"));
}

TEST(Format, PrintfStyle) {
    EXPECT_EQ(base::format("k:%d,%d,%s", 11, 100, "x"), "k:11,100,x");
    EXPECT_EQ(base::format("%s", ""), "");
    // Long enough to show that the result is not cut: 5000 letters and the exclamation mark make
    // 5001.
    const std::string big(5000, 'a');
    EXPECT_EQ(base::format("%s!", big.c_str()).size(), 5001u);
    EXPECT_EQ(base::formatTemplate(std::string("k:4,%d").c_str(), 3), "k:4,3");
}

TEST(Crc32, KnownAnswerAndChaining) {
    const char* s = "123456789";
    EXPECT_EQ(base::crc32(s, 9), 0xCBF43926u);
    // The CRC of the first 4 bytes is the start value for the other 5, so data may arrive in
    // pieces.
    const std::uint32_t part = base::crc32(s, 4);
    EXPECT_EQ(base::crc32(s + 4, 5, part), 0xCBF43926u);
    EXPECT_EQ(base::crc32(s, 0), 0u);
}

TEST(Result, Signs) {
    // The top bit decides: 0x83011804 has it set and fails, 0x03012402 does not and succeeds.
    EXPECT_TRUE(base::failed(base::fromBits(0x83011804u)));
    EXPECT_TRUE(base::succeeded(base::fromBits(0x03012402u)));
    EXPECT_TRUE(base::succeeded(0));
}
