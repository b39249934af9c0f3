/*
 * Wraps far-unit commands in the caller's own buffer and turns number answers that can't be parsed
 * into failures. The size query and the wrapper build the prefix through one function, so the
 * reported length matches the bytes written.
 */
#include "CfgItems/QelFemUtil.h"

#include <cstring>

#include "CfgItems/CfgObject.h"
#include "CfgItems/QelResults.h"

long CQelFemUtil::ReadNumber(CCfgObject& item, COvraCore* link, char* buffer, int size, unsigned int unit,
                             unsigned int p1) {
    const long r = item.ReadFromNode(link, buffer, size, unit, p1);
    if (r < 0 || item.ReturnsAlwaysError() || !buffer || size <= 0) return r;
    // strnlen keeps the scan inside the buffer when the answer fills it without a terminating
    // zero.
    if (!item.SetValueFromString(std::string(buffer, strnlen(buffer, static_cast<std::size_t>(size))))) {
        item.ResetRead();
        return QEL_E_NODE_ANSWER;
    }
    return r;
}

std::string CQelFemUtil::FormatPrefix(int hop, unsigned int unit) {
    return "k:20,1," + std::to_string(hop) + "," + std::to_string(unit) + ",";
}

int CQelFemUtil::GetSizeOfCmdPrefix(int hop, unsigned int unit) {
    return static_cast<int>(FormatPrefix(hop, unit).size());
}

long CQelFemUtil::Command2FEMCommand(int hop, unsigned int& unit, unsigned char* command, int& length,
                                     int bufferSize) {
    if (!command || length < 0) return QEL_E_INVALIDARG;
    const std::string prefix = FormatPrefix(hop, unit);
    const int p = static_cast<int>(prefix.size());
    // The extra byte is for the closing zero: hop 1, unit 5 give an 11-byte prefix, so a 10-byte
    // command needs 22.
    if (bufferSize < length + p + 1) return QEL_E_INVALIDARG;
    // The command is taken by its length; memmove keeps the overlapping move sound.
    std::memmove(command + p, command, static_cast<std::size_t>(length));
    std::memcpy(command, prefix.data(), static_cast<std::size_t>(p));
    command[p + length] = 0;
    // Overwritten only now, since the prefix needed the far unit's number.
    unit = GetFeFEM();
    length += p;
    return 0;
}
