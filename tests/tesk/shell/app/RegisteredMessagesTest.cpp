/*
 * Checks that registered message names and their numbers match one to one, that registering a name
 * again gives the number it already has, and that the shared string tables keep their texts at
 * fixed indexes.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/app/RegisteredMessages.h"

namespace {

TEST(RegisteredMessages, EveryNameHasItsOwnNumberAndRegisteringAgainAgrees) {
    std::set<base::MessageId> ids;
    std::set<std::string> names;
    for (const auto& n : tesk::registeredNames()) {
        EXPECT_EQ(*n.id, base::registerMessage(n.name)) << n.name;
        // A name listed twice adds its number once, so both sets count names; two names sharing
        // one number would leave ids smaller.
        if (names.insert(n.name).second) ids.insert(*n.id);
    }
    EXPECT_EQ(ids.size(), names.size());
    EXPECT_EQ(names.size(), 20u);
}

TEST(RegisteredMessages, TwoRegistrationsOfOneNameAreOneNumber) {
    EXPECT_EQ(tesk::msgOvraLogWndCreatedView, tesk::msgOvraLogWndCreatedForm);
    EXPECT_EQ(tesk::msgRefreshCcoUiHandler, tesk::msgRefreshCcoUiSender);
    EXPECT_NE(tesk::msgOpenMRUFile, tesk::msgStatusBarConUpdate);
}

TEST(SharedStrings, Texts) {
    EXPECT_STREQ(tesk::g_vlanTaggingNames[0], "invalid");
    EXPECT_STREQ(tesk::g_vlanTaggingNames[3], "tagged");
    EXPECT_STREQ(tesk::g_swTaskStates[0], "pending... ");
    EXPECT_STREQ(tesk::g_swTaskStates[4], "stopped by the user");
    EXPECT_STREQ(tesk::g_swTaskOperations[1], "download");
    EXPECT_STREQ(tesk::g_emptyString, "");
}

}  // namespace
