/*
 * Sends an item's read command to a unit, checks the layout of binary answers and hands failures
 * to a progress sink. SendReadCommand fills a reply and its length, the same pair that both answer
 * checks take and test before they read any data. The functions keep no state between calls.
 */
#include "units/RadioCommon.h"

#include <cstring>
#include <vector>

#include "NodeModel/ProgressInfo.h"
#include "base/BigEndian.h"
#include "ovra/OvraCore.h"
#include "units/UnitCommon.h"

namespace qelunits {

// The length is cleared first, so every early return leaves it at 0 and no old answer can be taken
// for a new one.
long SendReadCommand(COvraCore* link, CCfgObject& item, unsigned unit, BYTE* reply, int& replyLength) {
    replyLength = 0;
    if (!link || !reply) return QEL_E_FAIL;
    std::vector<char> command(kBufferSize, 0);
    const long e = item.GetExpandedFenkReadCmd(command.data(), kBufferSize, unit, CFG_NO_PARAM, CFG_NO_PARAM);
    if (e < 0) return e;
    // A far-end item goes to the far-end manager unit.
    const unsigned address = item.IsFarEndCommand() ? 126u : unit;
    // Goes in as the room in the reply buffer and comes back as the number of bytes received.
    replyLength = kBufferSize;
    long r = link->ReadMenuCommand(static_cast<int>(address), reinterpret_cast<const BYTE*>(command.data()),
                                   static_cast<int>(std::strlen(command.data())), reply, &replyLength, 1,
                                   nullptr);
    if (replyLength < 0 || replyLength > kBufferSize) replyLength = 0;
    // A refusal ('?', '!', '#', busy) is a failure like a lost link.
    CCfgObject::CFG_FENKCOMMAND_FAILED(r);
    return r;
}

// The smallest frame is 5 bytes: four of header and the closing one. With length bytes 0 and 6,
// exactly 11 bytes must have arrived.
int FrameDataLength(const BYTE* reply, int replyLength, int minData) {
    if (!reply || replyLength < 5 || reply[1] != '1') return -1;
    const int n = (reply[2] << 8) | reply[3];
    // Exactly header, data and closing byte: no stale bytes beyond, nothing missing.
    if (n < minData || 4 + n + 1 != replyLength) return -1;
    return n;
}

// The values start at byte 6, after the header, the length and one word. Two channels need a
// length of at least 8 and so at least 10 bytes, which just covers the last value at bytes 8 and
// 9.
bool DecodeNoiseReply(const BYTE* reply, int replyLength, int channels, float* noiseDb) {
    if (!reply || replyLength < 4 || reply[1] != '3' || channels < 0) return false;
    const int d = base::be16(reply + 2);
    // The length covers the words before and after the values; none may lie past the answer.
    if (d > replyLength - 2 || d / 2 < channels + 2) return false;
    for (int k = 0; k < channels; ++k) {
        // The cast restores the sign: 0xFF00 becomes -256 and so -1.0 dB, where an unsigned
        // reading would give 255.
        const auto raw = static_cast<std::int16_t>(base::be16(reply + 6 + 2 * k));
        noiseDb[k] = static_cast<float>(raw) * 0.00390625f;
    }
    return true;
}

void RecordRead(CQelProgressInfo* progress, CCfgObject* item, long code, unsigned fe, unsigned sb) {
    CQelProgressActor* actor = progress ? progress->GetActor() : nullptr;
    if (actor && item) actor->SafeAddToFailureListAsReadError(item, code, fe, sb, CFG_NO_PARAM);
}

void RecordSend(CQelProgressInfo* progress, CCfgObject* item, long code, unsigned fe, unsigned sb) {
    CQelProgressActor* actor = progress ? progress->GetActor() : nullptr;
    if (actor && item) actor->SafeAddToFailureListAsSendError(item, code, fe, sb, CFG_NO_PARAM);
}

void RecordCommand(CQelProgressInfo* progress, const std::string& name, const std::string& command, long code,
                   unsigned fe) {
    CQelProgressActor* actor = progress ? progress->GetActor() : nullptr;
    if (actor) actor->AddToFailureList(name, command, code, fe, CFG_NO_PARAM, CFG_NO_PARAM);
}

}  // namespace qelunits
