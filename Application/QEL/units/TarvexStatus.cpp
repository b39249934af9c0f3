/*
 * Polls the hop status of one sub-block over the menu link and keeps the last good values for
 * readers. ScanStatus sends the command, has DecodeReply check and split the answer, and then
 * stores the six values one after another. A refused command or malformed reply raises
 * m_readFailed and leaves the older values in place, so readers must look at that flag too.
 */
#include "units/TarvexStatus.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "CfgItems/QelResults.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelSb.h"
#include "ovra/OvraCore.h"
#include "units/UnitResults.h"

namespace {
constexpr int kBuffer = 4096;
const char kCommandName[] = "Hop status command";

int keep(int v, std::initializer_list<int> allowed) {
    for (int a : allowed)
        if (v == a) return v;
    return 9;
}
}  // namespace

long CQelTarvexStatus::ScanStatus(CQelSb& sb, bool& changed, COvraCore* link, CQelProgressInfo& progress,
                                  std::uint8_t* buffer) {
    CQelProgressActor* actor = progress.GetActor();
    auto* unit = dynamic_cast<CQelFe*>(sb.GetParentVg());
    if (!unit) return QEL_E_SB_NO_UNIT;
    if (!buffer || !link) return QEL_E_FAIL;
    char command[32];
    // Sub-block 3 gives "k:7,200,1,3". Even a ten-digit number fits the 32 bytes.
    std::snprintf(command, sizeof command, "k:7,200,1,%u", sb.GetSbNumber());
    const int length = static_cast<int>(std::strlen(command));
    std::memset(buffer, 0, static_cast<std::size_t>(length) + 1);
    std::memcpy(buffer, command, static_cast<std::size_t>(length));
    const unsigned fe = unit->GetFeNumber();
    auto record = [&](long code) {
        if (actor) actor->AddToFailureList(kCommandName, command, code, fe, sb.GetSbNumber(), CFG_NO_PARAM);
    };
    int received = kBuffer;
    // The same buffer carries the command out and the reply back, so failure records use the
    // separate copy in command.
    const long r = link->SendMenuCommand(static_cast<int>(fe), buffer, length, buffer, &received, 1, -1, -1,
                                         -1, -1, nullptr, "");
    // A refusal keeps its own code, so the failure and the scan's result say the node's reason.
    if (r < 0 || !QelRefusalText(r).empty()) {
        record(r);
        m_readFailed = true;
        return QelRefusalText(r).empty() ? QEL_E_HOP_STATUS_COMMAND : QelRefusalResult(r);
    }
    int status[6];
    const long decoded = DecodeReply(buffer, received, status);
    if (decoded < 0) {
        // The record gets the general code, while the caller gets the one from DecodeReply, which
        // may be QEL_E_NODE_ANSWER.
        record(QEL_E_HOP_STATUS_COMMAND);
        m_readFailed = true;
        return decoded;
    }
    m_readFailed = false;
    // The names bind by position and must follow the order in which DecodeReply fills the array.
    const auto [connection, inUse, rxLock, rxAIS, led, afmm] = status;
    // changed is only ever set, never cleared, so one flag can collect the result of several
    // scans. The comparison must come before the new values are stored.
    if (connection != m_connection || inUse != m_inUse || rxLock != m_rxLock || rxAIS != m_rxAIS ||
        led != m_led || afmm != m_afmm)
        changed = true;
    m_connection = connection;
    m_inUse = inUse;
    m_rxLock = rxLock;
    m_rxAIS = rxAIS;
    m_led = led;
    m_afmm = afmm;
    return r;
}

long CQelTarvexStatus::DecodeReply(const std::uint8_t* reply, int received, int status[6]) {
    if (received == 1) return QEL_E_NODE_ANSWER;
    // The data starts at byte 4: all n bytes of it must have arrived, so stale buffer bytes
    // are never taken as status.
    const int n = received >= 4 ? (reply[2] << 8) | reply[3] : -1;
    // A length of 6 needs at least 10 bytes received. Extra bytes after the data are accepted.
    if (received < 4 || received > kBuffer || reply[1] != '1' || (n != 5 && n != 6) || received < 4 + n)
        return QEL_E_HOP_STATUS_COMMAND;
    const auto* d = reinterpret_cast<const std::int8_t*>(reply + 4);
    status[0] = keep(d[0], {0, 1, 2, 9});
    status[1] = keep(d[1], {0, 1, 9});
    status[2] = keep(d[2], {0, 1, 2, 9});
    status[3] = keep(d[3], {0, 1, 9});
    // Here 5 is the fallback, not 9: both 0 and 7 become 5.
    status[4] = (d[4] >= 1 && d[4] <= 5) ? d[4] : 5;
    // The five-byte form of the answer lacks this value, so it reads as unknown.
    status[5] = n == 6 ? keep(d[5], {0, 1, 9}) : 9;
    return 0;
}
