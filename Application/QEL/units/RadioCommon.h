// Node I/O shared by the two radio families: a temporary item's read command sent as is,
// the checks on binary answers, and failure records that tolerate a missing sink.
#pragma once
#include <string>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelVg.h"

class CQelProgressInfo;

namespace qelunits {

// The level text of a radio that has no reading.
constexpr char kNA[] = "N/A";

// Keeps a level text; changed is set when it differs from the kept one.
inline void SetLevel(std::string& kept, const std::string& level, bool& changed) {
    if (kept != level) changed = true;
    kept = level;
}

// Sends the expanded read command of item for unit; the answer lands in reply (4096 bytes),
// its length in replyLength. A refusal of the node is a failure (the item result codes).
long SendReadCommand(COvraCore* link, CCfgObject& item, unsigned unit, BYTE* reply, int& replyLength);

// A binary answer "first byte, status, big-endian length, data, closing byte" whose data all
// arrived and holds at least minData bytes; the data length, or -1 when malformed.
int FrameDataLength(const BYTE* reply, int replyLength, int minData);

// The noise values of a noise-measurement answer (0x02, '3', big-endian length, a word, one
// signed 1/256 dB word per channel, a word, ...) in dB; false when it is malformed.
bool DecodeNoiseReply(const BYTE* reply, int replyLength, int channels, float* noiseDb);

// Failure records of the sink's actor; nothing without a sink or actor.
void RecordRead(CQelProgressInfo* progress, CCfgObject* item, long code, unsigned fe,
                unsigned sb = CFG_NO_PARAM);
void RecordSend(CQelProgressInfo* progress, CCfgObject* item, long code, unsigned fe,
                unsigned sb = CFG_NO_PARAM);
void RecordCommand(CQelProgressInfo* progress, const std::string& name, const std::string& command, long code,
                   unsigned fe);

// The read failed for real: a failure that the item doesn't excuse.
inline bool Failed(long r, const CCfgObject& item) {
    return r < 0 && !item.ReturnsAlwaysError();
}

}  // namespace qelunits
