#include "CfgItems/QelFemUtil.h"

#include <cstring>

#include "CfgItems/QelResults.h"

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
    if (bufferSize < length + p + 1) return QEL_E_INVALIDARG;
    // The command is taken by its length; memmove keeps the overlapping move sound.
    std::memmove(command + p, command, static_cast<std::size_t>(length));
    std::memcpy(command, prefix.data(), static_cast<std::size_t>(p));
    command[p + length] = 0;
    unit = GetFeFEM();
    length += p;
    return 0;
}
