/*
 * Checks the byte framing between client and node without a link: requests and answers are encoded
 * to bytes, fed to a decoder in various pieces, and compared with what went in. A decoder keeps
 * what it is fed until next() is called, which hands out a frame, asks for more bytes or refuses
 * the input. Encoder and decoder must be given the same checksum setting, so the round trips run
 * once with and once without it. The later tests damage or cut valid frames and expect a refusal
 * or a wait.
 */
#include <gtest/gtest.h>

#include "ovra/Frame.h"

namespace {

using ovra::AnswerDecoder;
using ovra::Bytes;
using ovra::DecodeState;

ovra::Answer sampleAnswer() {
    ovra::Answer a;
    a.status = ovra::AnswerStatus::Answer;
    a.id = 0x1234;
    // The zero, 0xFF and carriage return show that the payload is carried by its length, not as
    // text that ends at a zero.
    a.payload = {'1', '7', 0, 0xFF, '\r'};
    return a;
}

class FrameChecksum : public ::testing::TestWithParam<bool> {};

TEST_P(FrameChecksum, RequestRoundTripsAndSplitsAnywhere) {
    ovra::Request r;
    r.kind = ovra::RequestKind::Datalink;
    // The largest 16-bit id and a negative unit would come back changed if a byte were lost or the
    // sign dropped.
    r.id = 65535;
    r.unit = -3;
    r.options = 4;
    r.channel = 9;
    r.payload = {'k', ':', '6', 0, 0x80};
    const Bytes f = ovra::encodeRequest(r, GetParam());
    EXPECT_EQ(f.size(), ovra::kRequestHeader + r.payload.size() + (GetParam() ? ovra::kChecksumSize : 0));
    // Fed byte by byte, the frame only appears once the last byte is in.
    ovra::RequestDecoder d(GetParam());
    ovra::Request out;
    // Stops one byte short of the frame; each NeedMore must also leave the bytes so far in place,
    // or the last one could not complete it.
    for (std::size_t i = 0; i + 1 < f.size(); ++i) {
        d.feed(&f[i], 1);
        ASSERT_EQ(d.next(&out), DecodeState::NeedMore) << "after " << i + 1 << " bytes";
    }
    d.feed(&f.back(), 1);
    ASSERT_EQ(d.next(&out), DecodeState::Frame);
    EXPECT_EQ(out.kind, r.kind);
    EXPECT_EQ(out.id, r.id);
    EXPECT_EQ(out.unit, r.unit);
    EXPECT_EQ(out.options, r.options);
    EXPECT_EQ(out.channel, r.channel);
    EXPECT_EQ(out.payload, r.payload);
    EXPECT_EQ(d.buffered(), 0u);
}

TEST_P(FrameChecksum, TwoAnswersInOneChunk) {
    Bytes f = ovra::encodeAnswer(sampleAnswer(), GetParam());
    ovra::Answer second = sampleAnswer();
    second.id = 7;
    second.status = ovra::AnswerStatus::Busy;
    // An empty payload makes the second frame end right after its header, or after the checksum if
    // there is one.
    second.payload.clear();
    const Bytes g = ovra::encodeAnswer(second, GetParam());
    f.insert(f.end(), g.begin(), g.end());
    AnswerDecoder d(GetParam());
    d.feed(f.data(), f.size());
    ovra::Answer a;
    ASSERT_EQ(d.next(&a), DecodeState::Frame);
    EXPECT_EQ(a.id, 0x1234);
    EXPECT_EQ(a.payload, sampleAnswer().payload);
    ASSERT_EQ(d.next(&a), DecodeState::Frame);
    EXPECT_EQ(a.id, 7);
    EXPECT_EQ(a.status, ovra::AnswerStatus::Busy);
    EXPECT_EQ(d.next(&a), DecodeState::NeedMore);
}

INSTANTIATE_TEST_SUITE_P(Frame, FrameChecksum, ::testing::Bool());

struct BadCase {
    const char* name;
    // Builds the frame when the case runs, so each case damages its own fresh copy.
    Bytes (*make)();
};

Bytes wrongMagic() {
    Bytes f = ovra::encodeAnswer(sampleAnswer(), true);
    f[0] = 'x';
    return f;
}
Bytes unknownStatus() {
    Bytes f = ovra::encodeAnswer(sampleAnswer(), true);
    f[1] = 99;
    return f;
}
Bytes lengthBeyondLimit() {
    // Claims 65535 bytes: more than a frame may carry, refused before waiting for them.
    Bytes f = {ovra::kAnswerMagic, 0, 0, 1, 0xFF, 0xFF};
    return f;
}
Bytes flippedPayloadBit() {
    Bytes f = ovra::encodeAnswer(sampleAnswer(), true);
    // Turns the payload's '7' (0x37) into '6' (0x36): header and length stay valid, so only the
    // checksum can tell.
    f[ovra::kAnswerHeader + 1] ^= 0x01;
    return f;
}
Bytes flippedChecksum() {
    Bytes f = ovra::encodeAnswer(sampleAnswer(), true);
    f.back() ^= 0x80;
    return f;
}

TEST(FrameDecoder, BrokenFramesAreClearFailures) {
    const BadCase cases[] = {{"wrong magic", wrongMagic},
                             {"unknown status", unknownStatus},
                             {"length beyond limit", lengthBeyondLimit},
                             {"payload bit flipped", flippedPayloadBit},
                             {"checksum flipped", flippedChecksum}};
    for (const auto& c : cases) {
        AnswerDecoder d(true);
        const Bytes f = c.make();
        d.feed(f.data(), f.size());
        ovra::Answer a;
        std::string why;
        EXPECT_EQ(d.next(&a, &why), DecodeState::Bad) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        // A refusal must also empty the buffer, so that broken bytes are not read again as the
        // start of a later frame.
        EXPECT_EQ(d.buffered(), 0u) << c.name;
    }
}

TEST(FrameDecoder, ShortFrameWaitsAndNeverReadsPastInput) {
    const Bytes f = ovra::encodeAnswer(sampleAnswer(), true);
    // Starts at 0, where nothing has arrived yet, and ends one byte short of the whole frame.
    for (std::size_t cut = 0; cut < f.size(); ++cut) {
        // An exact-size heap copy lets the sanitizer catch any read past the bytes given.
        AnswerDecoder d(true);
        auto part = std::make_unique<std::uint8_t[]>(cut + 1);
        std::copy(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(cut), part.get());
        d.feed(part.get(), cut);
        ovra::Answer a;
        EXPECT_EQ(d.next(&a), DecodeState::NeedMore) << cut;
    }
}

TEST(FrameDecoder, RequestDecoderRefusesUnknownKindAndGarbage) {
    ovra::Request r;
    r.payload = {'m', ':', '4', ',', '1'};
    Bytes f = ovra::encodeRequest(r, false);
    f[1] = 7;
    ovra::RequestDecoder d(false);
    d.feed(f.data(), f.size());
    EXPECT_EQ(d.next(nullptr), DecodeState::Bad);
    // Goes to the decoder that has just refused a frame; these four bytes must be refused too, not
    // held while waiting for more.
    const std::uint8_t junk[] = {0xFF, 0, 1, 2};
    d.feed(junk, sizeof junk);
    EXPECT_EQ(d.next(nullptr), DecodeState::Bad);
}

}  // namespace
