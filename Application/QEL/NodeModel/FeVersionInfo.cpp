/*
 * Runs the progress-reporting read with a local progress object that is discarded afterwards.
 */
#include "NodeModel/FeVersionInfo.h"

#include "NodeModel/ProgressInfo.h"

long CQelFeVersionInfoEx::ReadVersionFromNode(COvraCore* link, std::uint8_t* buffer, std::string& version) {
    CQelProgressInfo progress;
    return ReadVersionFromNode(link, buffer, progress, version);
}
