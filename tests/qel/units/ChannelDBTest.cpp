// The second radio family's channel database, noise measurement and channel spacing, run
// as the settings dialogs run them: through their progress actors, on a fake clock.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "qel/families/FamilyWorld.h"
#include "qel/units/UnitsWorld.h"
#include "units/ChannelDB.h"
#include "units/LumoFe.h"

namespace {

using unitstest::Sent;

constexpr int kRadioFe = 10;  // "17" in pelta_units

// Clears the continue flag once an action text starts with trigger, as Cancel in the
// progress window does.
class PrefixCancellingSink : public CQelProgressInfo {
public:
    explicit PrefixCancellingSink(std::string trigger) : m_trigger(std::move(trigger)) {}
    // Both forms of SetActionString are overridden, so the trigger is seen whichever one the
    // running code calls. The base class gets the text first and the flag is cleared after that.
    void SetActionString(const std::string& text, int max) override {
        CQelProgressInfo::SetActionString(text, max);
        check(text);
    }
    void SetActionString(const std::string& text) override {
        CQelProgressInfo::SetActionString(text);
        check(text);
    }

private:
    void check(const std::string& text) {
        // A prefix test, so texts that go on with a changing part, such as a remaining time, match
        // too. The flag is never set again here.
        if (text.rfind(m_trigger, 0) == 0) SetContinueFlag(false);
    }
    std::string m_trigger;
};

TEST(LumoGuardChannels, Rule) {
    struct Case {
        int mode;
        int count;
        int channel;
        bool guard;
        long result;
    };
    // Mode 1 with 20 channels has one guard channel at each end (0 and 19); mode 2 with 40 has two
    // (0, 1, 38 and 39). A mode with the other count has none. Channels 41 and -1 are errors and
    // are not reported as guard channels.
    const Case cases[] = {
        {1, 20, 0, true, 0},
        {1, 20, 19, true, 0},
        {1, 20, 1, false, 0},
        {1, 20, 18, false, 0},
        {2, 40, 0, true, 0},
        {2, 40, 1, true, 0},
        {2, 40, 38, true, 0},
        {2, 40, 39, true, 0},
        {2, 40, 2, false, 0},
        {1, 40, 0, false, 0},
        {2, 20, 19, false, 0},
        {1, 20, 41, false, QEL_E_LUMO_CHANNEL_COUNT},
        {1, 20, -1, false, QEL_E_LUMO_CHANNEL_COUNT},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so the function has to write it, also
        // when it returns an error.
        bool guard = !c.guard;
        EXPECT_EQ(CQelLumoFe::IsGuardChannel(guard, c.mode, c.count, c.channel), c.result)
            << c.mode << "/" << c.channel;
        EXPECT_EQ(guard, c.guard) << c.mode << "/" << c.count << "/" << c.channel;
    }
}

class ChannelNode : public testing::Test {
protected:
    // A failed assertion in SetUp keeps the test body from running, so the tests can use radio
    // without checking it.
    void SetUp() override {
        CQelProgressInfo sink;
        ASSERT_EQ(w.Connect(sink, false), 0);
        radio = dynamic_cast<CQelLumoFe*>(w.ne()->FindFe(static_cast<unsigned>(kRadioFe)));
        ASSERT_NE(radio, nullptr);
        node().clearReceived();
    }
    sim::SimNode& node() { return w.link.node(); }
    void Set(const std::string& key, const std::string& value) { node().setValue(key, value, kRadioFe); }
    // Reads the channels as the dialog does. The count is returned and the result code is left in
    // last, so a test that expects a failure has to look there.
    int ReadChannels() {
        CQelLumoCreateChannelDataProgressActor actor(radio, &w.link.core());
        CQelProgressInfo sink;
        sink.AttachActor(&actor);
        last = actor.ActRefresh(sink);
        sink.AttachActor(nullptr);
        return actor.GetNumberOfChannels();
    }
    // The same clock that the waits under test use, so differences between two calls measure those
    // waits.
    std::int64_t Now() { return base::nowMs(); }

    familytest::World w{"pelta_units"};
    CQelLumoFe* radio = nullptr;
    long last = 0;
};

TEST_F(ChannelNode, DatabaseFromTheNode) {
    Set("k:6,200,11,0,3", "0");  // channel 3 is off: excluded
    Set("k:6,200,11,2,4", "1");  // channel 4 disabled at the factory
    EXPECT_EQ(ReadChannels(), 20);
    EXPECT_GE(last, 0);
    struct Case {
        int index;
        long frequency;
        bool excluded;
        bool factory;
        bool guard;
    };
    // The node numbers channels from 1 and the model from 0: channels 3 and 4 set above are
    // indexes 2 and 3. The frequencies rise by 100 per channel from 57000, so index 19 has 57000 +
    // 1900 = 58900.
    const Case cases[] = {{0, 57000, false, false, true},
                          {2, 57200, true, false, false},
                          {3, 57300, false, true, false},
                          {19, 58900, false, false, true}};
    for (const Case& c : cases) {
        long mhz = 0;
        bool excluded = false, factory = false, guard = false;
        EXPECT_EQ(radio->GetChannelFrequency(nullptr, mhz, c.index), 0);
        radio->GetChannelXFlag(excluded, c.index);
        radio->GetChannelFactoryDisabledFlag(factory, c.index);
        radio->GetGuardChannelFlag(guard, c.index);
        EXPECT_EQ(mhz, c.frequency) << c.index;
        EXPECT_EQ(excluded, c.excluded) << c.index;
        EXPECT_EQ(factory, c.factory) << c.index;
        EXPECT_EQ(guard, c.guard) << c.index;
    }
    float noise = 0;
    // With 20 channels, index 20 is the first one outside. The noise is still set to 100 on this
    // error, whereas GetChannelFrequency leaves its output alone, as the 7 below shows.
    EXPECT_EQ(radio->GetChannelNoiseLevel(noise, 20), QEL_E_LUMO_CHANNEL_INDEX);
    EXPECT_FLOAT_EQ(noise, 100.0f);
    long mhz = 7;
    EXPECT_EQ(radio->GetChannelFrequency(nullptr, mhz, -1), QEL_E_LUMO_CHANNEL_INDEX);
    EXPECT_EQ(mhz, 7);
    EXPECT_EQ(radio->ExcludeChannel(true, 20), QEL_E_LUMO_CHANNEL_INDEX);
}

TEST_F(ChannelNode, BadCountsAndStatesFromTheNode) {
    ASSERT_EQ(ReadChannels(), 20);
    // 41 channels are more than the limit. The read fails before it touches the database, so the
    // 20 channels from the earlier read remain.
    Set("k:6,200,14", "41");
    ReadChannels();
    EXPECT_EQ(last, QEL_E_LUMO_CHANNEL_COUNT);
    EXPECT_EQ(radio->GetChannelCount(), 20);
    Set("k:6,200,14", "20");
    // A channel state must be 0 or 1; 2 is refused with its own code.
    Set("k:6,200,11,0,5", "2");
    ReadChannels();
    EXPECT_EQ(last, QEL_E_LUMO_CHANNEL_STATE);
    // Puts the state right again, so the next failure can come from the frequency read alone.
    Set("k:6,200,11,0,5", "1");
    node().injectFault("k:6,200,3,7", sim::Fault::RefuseIllegal);
    CQelLumoCreateChannelDataProgressActor actor(radio, &w.link.core());
    CQelProgressInfo sink;
    sink.AttachActor(&actor);
    EXPECT_EQ(actor.ActRefresh(sink), QEL_E_LUMO_NODE);
    // The failure line names unit 10, channel 7 and the step that failed.
    EXPECT_EQ(unitstest::FailureLines(actor), (std::vector<std::string>{"10 7 Channel frequency"}));
    sink.AttachActor(nullptr);
}

TEST_F(ChannelNode, ExclusionsAreSentForEveryChannel) {
    ASSERT_EQ(ReadChannels(), 20);
    // Index 1 in the model is channel 2 on the node, which is why channel 2 reads "0" below and
    // channel 3 still "1".
    EXPECT_EQ(radio->ExcludeChannel(true, 1), 0);
    node().clearReceived();
    CQelLumoSendChannelStatesProgressActor actor(radio, &w.link.core());
    EXPECT_TRUE(actor.IsSendNeeded());
    EXPECT_FALSE(actor.IsRefreshNeeded());
    CQelProgressInfo sink;
    EXPECT_GE(actor.ActSend(sink), 0);
    // One exclusion was changed, yet the states of all 20 channels are sent, and the progress
    // position ends at 20.
    EXPECT_EQ(Sent(node(), "k:6,200,11,1,").size(), 20u);
    EXPECT_EQ(node().value("k:6,200,11,0,2", kRadioFe), "0");
    EXPECT_EQ(node().value("k:6,200,11,0,3", kRadioFe), "1");
    EXPECT_EQ(sink.GetPgPosition(), 20);
}

TEST_F(ChannelNode, NoiseMeasurementRun) {
    ASSERT_EQ(ReadChannels(), 20);
    // The raw value is in steps of 1/256: -2560 / 256 = -10.0, which is read back for index 0
    // below.
    Set("k:11,200,6", "-2560");
    const auto start = Now();
    CQelLumoMeasureChannelNoisesProgressActor actor(radio, &w.link.core());
    CQelProgressInfo sink;
    EXPECT_EQ(actor.ActSend(sink), 0);
    // The run waits out the 3000 ms that the radio asks for, shown as three progress steps, and
    // then reads the noise once. The upper limit catches a second wait.
    EXPECT_GE(Now() - start, 3000);
    EXPECT_LT(Now() - start, 5000);
    EXPECT_EQ(sink.GetPgMax(), 3);
    EXPECT_EQ(sink.GetPgPosition(), 3);
    EXPECT_EQ(Sent(node(), "k:11,200,6").size(), 1u);
    float noise = 0;
    radio->GetChannelNoiseLevel(noise, 0);
    EXPECT_FLOAT_EQ(noise, -10.0f);
    radio->GetChannelNoiseLevel(noise, 2);
    EXPECT_FLOAT_EQ(noise, -78.0f);
}

TEST_F(ChannelNode, NoiseMeasurementSteps) {
    int remaining = -1;
    // Runs before the channels have been read on purpose: without a channel database even a valid
    // step is refused.
    EXPECT_EQ(radio->MeasureChannelNoiseLevels(&w.link.core(), 1, &remaining, nullptr),
              QEL_E_LUMO_NO_CHANNELS);
    ASSERT_EQ(ReadChannels(), 20);
    EXPECT_EQ(radio->MeasureChannelNoiseLevels(&w.link.core(), 4, &remaining, nullptr),
              QEL_E_LUMO_NOISE_STEP);
    // A caller may start without asking for the time.
    EXPECT_EQ(radio->MeasureChannelNoiseLevels(&w.link.core(), 1, nullptr, nullptr), 0);
    // Step 1 starts the measurement, step 2 asks for the time left and step 3 reads the levels.
    // The noise command must not be sent before step 3; step 4 above does not exist.
    EXPECT_EQ(radio->MeasureChannelNoiseLevels(&w.link.core(), 2, &remaining, nullptr), 0);
    EXPECT_EQ(remaining, 3000);
    EXPECT_TRUE(Sent(node(), "k:11,200,6").empty());
    EXPECT_EQ(radio->MeasureChannelNoiseLevels(&w.link.core(), 3, nullptr, nullptr), 0);
    EXPECT_EQ(Sent(node(), "k:11,200,6").size(), 1u);
}

TEST_F(ChannelNode, MalformedNoiseRepliesAreNotRetried) {
    ASSERT_EQ(ReadChannels(), 20);
    // 20 channels need a data length of at least 44 bytes.
    const std::string tail(2 * 44, '0');
    struct Case {
        const char* name;
        std::string reply;
    };
    // In a good reply the second byte is 33, the character '3'. The first row has 31 there with a
    // fitting length of 2C (44). The third row says 2A (42), too little for 20 channels, and the
    // fourth says 60 (96), more than the reply holds.
    const Case cases[] = {
        {"second_byte_not_3", "hex:0231002C" + tail + "03"},
        {"shorter_than_a_header", "hex:0233"},
        {"length_too_small_for_the_channels", "hex:0233002A" + tail + "03"},
        {"length_beyond_the_reply", "hex:02330060" + tail + "03"},
    };
    for (const Case& c : cases) {
        Set("k:11,200,6", c.reply);
        node().clearReceived();
        EXPECT_EQ(radio->MeasureChannelNoiseLevels(&w.link.core(), 3, nullptr, nullptr),
                  QEL_E_LUMO_NOISE_REPLY)
            << c.name;
        // A malformed reply is still an answer, so it is asked for once and not repeated, unlike
        // the refused reads in the next test.
        EXPECT_EQ(Sent(node(), "k:11,200,6").size(), 1u) << c.name;
    }
}

TEST_F(ChannelNode, FailedNoiseReadsAreRetriedFiveTimes) {
    ASSERT_EQ(ReadChannels(), 20);
    node().injectFault("k:11,200,6", sim::Fault::RefuseFunctional);
    const auto start = Now();
    CQelProgressInfo sink;
    CQelProgressActor actor;
    sink.AttachActor(&actor);
    EXPECT_EQ(radio->MeasureChannelNoiseLevels(&w.link.core(), 3, nullptr, &sink), QEL_E_LUMO_NODE);
    EXPECT_EQ(Sent(node(), "k:11,200,6").size(), 5u);
    // Five tries take at least 25000 ms on the fake clock, or 5000 ms for each.
    EXPECT_GE(Now() - start, 25000);
    EXPECT_EQ(sink.GetPgString(), "Error reading noise measurement values. Waiting and retrying.");
    // Five failed tries give one failure entry. Its channel is -1 because the noise read covers
    // all channels at once.
    EXPECT_EQ(unitstest::FailureLines(actor), (std::vector<std::string>{"10 -1 Noise measurement"}));
    sink.AttachActor(nullptr);
}

// A radio that stopped answering ends the noise read's retries and the channel-state send once the
// link gives it up, with one failure that says so, instead of waiting out every command's time-out.
TEST_F(ChannelNode, ASilentRadioEndsTheNoiseRetriesAndTheChannelSendAtTheLinksGiveUp) {
    ASSERT_EQ(ReadChannels(), 20);
    struct Case {
        const char* name;
        const char* silenced;
        // Lets the single noise read and the send over all channels go through the same checks.
        std::function<long(CQelProgressInfo&)> run;
    };
    const Case cases[] = {
        {"noise", "k:11,200,6",
         [&](CQelProgressInfo& sink) {
             return radio->MeasureChannelNoiseLevels(&w.link.core(), 3, nullptr, &sink);
         }},
        {"states", "k:6,200,11,1,",
         [&](CQelProgressInfo& sink) { return radio->SendChannelExclInclStates(&w.link.core(), &sink); }},
    };
    for (const Case& c : cases) {
        // Removes the previous case's fault, so that one command alone is silent in each pass.
        node().clearFaults();
        node().injectFault(c.silenced, sim::Fault::Silence);
        node().clearReceived();
        CQelProgressInfo sink;
        CQelProgressActor actor;
        sink.AttachActor(&actor);
        EXPECT_EQ(c.run(sink), QEL_E_NODE_SILENT) << c.name;
        // A set, so a command that is sent again without an answer counts once: the limit is
        // checked against the number of different commands.
        std::set<std::string> asked;
        for (const std::string& t : Sent(node(), c.silenced)) asked.insert(t);
        EXPECT_LE(asked.size(), static_cast<std::size_t>(CQelProgressInfo::kSilentLimit)) << c.name;
        bool said = false;
        for (const auto& f : actor.GetFailureList()) {
            std::string reason;
            f->GetFenkError(reason);
            said = said || reason.find("the node does not answer") != std::string::npos;
        }
        EXPECT_TRUE(said) << c.name;
        sink.AttachActor(nullptr);
    }
}

// The measurement and its retries block the worker: a cancel must end them promptly.
TEST_F(ChannelNode, NoiseMeasurementStopsOnCancel) {
    ASSERT_EQ(ReadChannels(), 20);
    // Makes an uncancelled measurement take far longer than the 1000 ms allowed below.
    Set("k:11,200,7", "60000");
    {
        // Cancelled during the measuring wait: the run ends early and the noise levels are not
        // read.
        const auto start = Now();
        CQelLumoMeasureChannelNoisesProgressActor actor(radio, &w.link.core());
        PrefixCancellingSink sink("Measuring noise levels");
        EXPECT_EQ(actor.ActSend(sink), QEL_E_CANCELLED);
        EXPECT_LT(Now() - start, 1000);
        EXPECT_TRUE(Sent(node(), "k:11,200,6").empty());
    }
    {
        const auto start = Now();
        CQelProgressInfo sink;
        // The flag is already cleared before the call, so not even the first wait may run to its
        // end.
        sink.SetContinueFlag(false);
        EXPECT_EQ(radio->MeasureChannelNoiseLevels(&w.link.core(), 0, nullptr, &sink), QEL_E_CANCELLED);
        EXPECT_LT(Now() - start, 1000);
        EXPECT_TRUE(Sent(node(), "k:11,200,6").empty());
    }
    {
        // Cancelled while waiting for a retry: the one refused read has been sent, and the other
        // four must not follow.
        node().injectFault("k:11,200,6", sim::Fault::RefuseFunctional);
        const auto start = Now();
        PrefixCancellingSink sink("Error reading noise");
        EXPECT_EQ(radio->MeasureChannelNoiseLevels(&w.link.core(), 3, nullptr, &sink), QEL_E_CANCELLED);
        EXPECT_LT(Now() - start, 1000);
        EXPECT_EQ(Sent(node(), "k:11,200,6").size(), 1u);
    }
}

TEST_F(ChannelNode, ChannelSpacingResetsWaitsAndDropsTheChannels) {
    struct Case {
        const char* name;
        int spacing;  // 0: not changed by the user
        int channels;
        std::vector<int> guards;
    };
    const Case cases[] = {{"unchanged", 0, 20, {0, 19}}, {"to_50_mhz", 2, 40, {0, 1, 38, 39}}};
    // The cases run one after the other on the same radio, so the second starts from the 20
    // channels that the first one left.
    for (const Case& c : cases) {
        ASSERT_GT(ReadChannels(), 0);
        // Spacing 0 leaves the item alone. The run must then send no spacing but still reset the
        // radio, as the two command counts below check.
        if (c.spacing) unitstest::List(radio, 1552)->SetFenkAttr(c.spacing);
        node().clearReceived();
        const auto start = Now();
        CQelLumoSetChannelSpacingProgressActor actor(radio, &w.link.core());
        CQelProgressInfo sink;
        EXPECT_GE(actor.ActSend(sink), 0) << c.name;
        // The wait after the reset is 45 seconds, counted from 0, which is why the last position
        // shown is 44.
        EXPECT_GE(Now() - start, 45000) << c.name;
        EXPECT_LT(Now() - start, 47000) << c.name;
        EXPECT_EQ(Sent(node(), "m:11,2").size(), 1u) << c.name;
        EXPECT_EQ(Sent(node(), "k:11,200,20,3,").size(), c.spacing ? 1u : 0u) << c.name;
        EXPECT_EQ(sink.GetPgPosition(), 44) << c.name;  // the last second shown
        // The old channels no longer fit once the spacing has changed, so they are dropped and
        // have to be read again before use.
        EXPECT_EQ(radio->GetChannelCount(), 0) << c.name;
        // The radio is back: the channels are read again under the new spacing.
        EXPECT_EQ(ReadChannels(), c.channels) << c.name;
        std::vector<int> guards;
        for (int i = 0; i < c.channels; ++i) {
            bool guard = false;
            radio->GetGuardChannelFlag(guard, i);
            if (guard) guards.push_back(i);
        }
        EXPECT_EQ(guards, c.guards) << c.name;
    }
}

TEST_F(ChannelNode, ResetWaitStopsOnCancel) {
    ASSERT_EQ(ReadChannels(), 20);
    const auto start = Now();
    PrefixCancellingSink sink("Waiting after a hardware reset");
    EXPECT_EQ(radio->ChangeChannelSpacing(&w.link.core(), &sink), QEL_E_CANCELLED);
    EXPECT_LT(Now() - start, 1000);
    // The channels are gone although the wait was cancelled: a cancel ends the waiting but does
    // not undo the reset.
    EXPECT_EQ(radio->GetChannelCount(), 0);
    // The radio is still restarting: it doesn't answer yet.
    int count = 0;
    // Reading the channels too early fails with a node error, so a caller that cancels the wait
    // has to try again later.
    EXPECT_EQ(radio->CreateChannelData(&w.link.core(), count, nullptr), QEL_E_LUMO_NODE);
}

}  // namespace
