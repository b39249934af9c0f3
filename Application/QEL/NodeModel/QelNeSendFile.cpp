// Sending a model loaded from a node file to a connected node, in stages.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CfgItems/CfgIntInt.h"
#include "CfgItems/CfgList.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelItems.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "ovra/OvraCore.h"

namespace {

int baudOfCode(long code) {
    static const int kBauds[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return (code >= 1 && code <= 11) ? kBauds[code - 1] : 9600;
}

const char kRule[] = "===========================================\r\n";

// An item the send writes (marked, no test control) whose value is a choice the node gave that this
// program's list does not know, with the numbers the send addresses it by.
struct OwnChoice {
    CCfgObject* item;
    unsigned fe, sb, fault;
};

bool HoldsNodesOwnChoice(const CCfgObject& item) {
    if (const auto* list = dynamic_cast<const CCfgList*>(&item))
        return list->GetSelectedItemGUID() == -1 && list->GetNodesOwnAttr();
    if (const auto* selector = dynamic_cast<const CCfgIntInt*>(&item))
        return selector->GetSelectedItemGUID() == -1 && selector->GetNodesOwnAttr();
    return false;
}

void CollectOwnChoices(CQelFe& unit, std::vector<OwnChoice>& out) {
    auto take = [&](CQelVg::CfgList& items, unsigned sb, unsigned fault) {
        for (CCfgObject* item : items)
            if (item->IsModified() && !item->IsFenkControl() && HoldsNodesOwnChoice(*item))
                out.push_back({item, unit.GetFeNumber(), sb, fault});
    };
    take(unit.GetCfgListPtr(), CFG_NO_PARAM, CFG_NO_PARAM);
    for (CQelSb* sb : unit.GetSbList()) {
        take(sb->GetCfgListPtr(), sb->GetSbNumber(), CFG_NO_PARAM);
        for (CQelFault* f : sb->GetFaultListPtr()) take(f->GetCfgListPtr(), sb->GetSbNumber(), f->GetFaultCode());
    }
    for (CQelFe* child : unit.GetChildren()) CollectOwnChoices(*child, out);
}

// Why an item holding a value this program does not know was not sent.
std::string NotSentReason(const std::string& value, const std::string& why) {
    return "not sent: the file holds a value this program does not know (" + value + ")" + why;
}

// Reads the node's communication port, the one the link ends on, into the model. The send stops at a
// read that failed, before any write; a refusal is listed with the node's reason, silence is the
// link's to tell.
long ReadLinkPort(CCfgObject& port, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    const long r =
        port.ReadOnceFromNode(link, QelChars(buffer), CQelNe::kWorkBufferSize, 0, CFG_NO_PARAM, CFG_NO_PARAM);
    if (r < 0 && !QelRefusalText(r).empty() && progress.GetActor())
        progress.GetActor()->SafeAddToFailureListAsReadError(&port, r, 0, CFG_NO_PARAM, CFG_NO_PARAM);
    return r;
}

}  // namespace

long CQelNe::CompareBaudRates(COvraCore* link, BYTE* buffer, std::string& report, bool& speedOk,
                              CQelProgressInfo& progress) {
    const int speed = link ? link->GetActualBaudRate() : -1;
    if (speed < 0) return CompareNetworkPortSpeed(link, buffer, report, speedOk, progress);
    speedOk = false;
    report += std::string("COMMUNICATION SPEED COMPARISON\r\n") + kRule;
    progress.SetActionString("Comparing baud rates...", 1);
    long port = 0;
    if (CCfgObject* portItem = FindCfgItem(1264)) {
        // The file's port need not be the one the line runs on: without the node's, the send could
        // write a speed onto the line unchecked.
        if (const long r = ReadLinkPort(*portItem, link, buffer, progress); r < 0) return r;
        port = QelItemNumber(portItem);
    }
    const bool fenkLabel = port == 0 || port == 2;
    CCfgObject* baud = FindCfgItem(port == 0 ? 1017 : 1022);
    char line[96];
    std::snprintf(line, sizeof line, "\r\nConnection speed to the node: %d\r\n", speed);
    report += line;
    // A file without the port's speed has none to compare: its send leaves the node's speed alone.
    if (!baud || baud->HoldsNoNodeValue()) {
        report += fenkLabel ? "Fenk port speed in file: not in the file\r\n\r\n"
                            : "LMP port speed in file: not in the file\r\n\r\n";
        progress.SetPgPosition(1);
        return 0;
    }
    const int fileSpeed = baudOfCode(QelItemNumber(baud));
    speedOk = speed == fileSpeed;
    std::snprintf(line, sizeof line,
                  fenkLabel ? "Fenk port speed in file: %d\r\n" : "LMP port speed in file: %d\r\n",
                  fileSpeed);
    report += line;
    progress.SetPgPosition(1);
    if (speedOk) {
        report += "\r\nSpeed OK!\r\n\r\n";
        return 0;
    }
    report += "\r\nSpeed different!\r\n\r\n";
    return port == 0 ? QEL_S_SPEED_DIFFERS_FENK : QEL_S_SPEED_DIFFERS_LMP;
}

long CQelNe::CompareNetworkPortSpeed(COvraCore* link, BYTE* buffer, std::string& report, bool& speedOk,
                                     CQelProgressInfo& progress) {
    // A network link has no speed of its own, yet it may end on the node's Fenk port or LMP (through a
    // terminal server): the file's speed for that port would cut the link. The node's port is read into
    // the model, so that the send's port writes follow the port the link is on.
    CCfgObject* portItem = FindCfgItem(1264);
    if (!link || !portItem) return 0;
    // Without the node's port the file's speed for the port the link ends on would go unchecked.
    if (const long r = ReadLinkPort(*portItem, link, buffer, progress); r < 0) return r;
    const long port = QelItemNumber(portItem);
    // Over the node's Ethernet the serial ports do not carry the link.
    if (port != 0 && port != 1) return 0;
    const unsigned guid = port == 0 ? 1017 : 1022;
    CCfgObject* fileBaud = FindCfgItem(guid);
    if (!fileBaud || fileBaud->HoldsNoNodeValue()) return 0;
    std::unique_ptr<CCfgObject> nodeBaud(QelMakeItem(QelDefinitionOfGuid(guid), this));
    if (!nodeBaud) return QEL_E_OUTOFMEMORY;
    speedOk = false;
    report += std::string("COMMUNICATION SPEED COMPARISON\r\n") + kRule;
    progress.SetActionString("Comparing baud rates...", 1);
    const char* label = port == 0 ? "Fenk port" : "LMP port";
    const long read =
        nodeBaud->ReadOnceFromNode(link, QelChars(buffer), kWorkBufferSize, 0, CFG_NO_PARAM, CFG_NO_PARAM);
    const int fileSpeed = baudOfCode(QelItemNumber(fileBaud));
    char line[128];
    std::snprintf(line, sizeof line, "\r\nConnection to the node: network link over its %s\r\n", label);
    report += line;
    if (read < 0 && QelRefusalText(read).empty()) return read;
    if (read < 0) {
        // The port's speed not known: the file's would change it unseen. The node's reason goes with it.
        report += std::string(label) + " speed of the node: not read (refused by the node: " + QelRefusalText(read) +
                  ")\r\n";
        std::snprintf(line, sizeof line, "%s speed in file: %d\r\n", label, fileSpeed);
        report += line;
        progress.SetPgPosition(1);
        report += "\r\nSpeed not known!\r\n\r\n";
        return port == 0 ? QEL_S_SPEED_DIFFERS_FENK : QEL_S_SPEED_DIFFERS_LMP;
    }
    const int nodeSpeed = baudOfCode(QelItemNumber(nodeBaud.get()));
    std::snprintf(line, sizeof line, "%s speed of the node: %d\r\n%s speed in file: %d\r\n", label, nodeSpeed,
                  label, fileSpeed);
    report += line;
    progress.SetPgPosition(1);
    speedOk = nodeSpeed == fileSpeed;
    if (speedOk) {
        report += "\r\nSpeed OK!\r\n\r\n";
        return 0;
    }
    report += "\r\nSpeed different!\r\n\r\n";
    return port == 0 ? QEL_S_SPEED_DIFFERS_FENK : QEL_S_SPEED_DIFFERS_LMP;
}

long CQelNe::GetNodeProtectionWithoutModel(COvraCore* link, BYTE* buffer, int& protection) {
    std::unique_ptr<CCfgObject> item(QelMakeItem(QelDefinitionOfGuid(1261), this));
    if (!item) return QEL_E_OUTOFMEMORY;
    const long r =
        item->ReadOnceFromNode(link, QelChars(buffer), kWorkBufferSize, 0, CFG_NO_PARAM, CFG_NO_PARAM);
    if (r < 0 && !item->ReturnsAlwaysError()) return r;
    const long v = QelItemNumber(item.get());
    // An answer that is neither on nor off is no answer: taking it for "off" could later
    // switch the node's protection off.
    if (v != 1 && v != 2) return QEL_E_INVALID_DATA;
    protection = static_cast<int>(v);
    return 0;
}

long CQelNe::SetNodeProtectionWithoutModel(COvraCore* link, BYTE* buffer, const std::string& password,
                                           int protection, CQelProgressInfo* progress) {
    long r = WriteTempItem(QelDefinitionOfGuid(1260), password, link, buffer, CFG_NO_PARAM, progress);
    if (r < 0) return r;
    return WriteTempItem(QelDefinitionOfGuid(1261), std::to_string(protection), link, buffer, CFG_NO_PARAM,
                         progress);
}

long CQelNe::SetModelNodeProtection(const std::string& password, int protection) {
    if (CCfgObject* i = FindCfgItem(1263)) i->SetValueFromString(password);
    if (CCfgObject* i = FindCfgItem(1260)) i->SetValueFromString(password);
    if (CCfgObject* i = FindCfgItem(1261)) QelSetItemText(i, std::to_string(protection));
    return 0;
}

long CQelNe::CompareEQStructure(bool& identical, const CQelFePosition* nodeRecords, int nodeCount,
                                CQelProgressInfo& progress, std::string& report) {
    identical = false;
    if (m_present.empty() || !nodeRecords || nodeCount <= 0) return QEL_E_FAIL;
    report +=
        std::string("EQUIPMENT STRUCTURE COMPARISON\r\n") + kRule +
        "\r\nThe found units in the target NE:\r\n------------------------------------------------\r\n\r\n"
        "Slot\t\tType\r\n=====\t\t======\r\n";
    for (int i = 0; i < nodeCount; ++i) {
        std::string slot;
        TransSlotToSlotname(nodeRecords[i].GetPosKey(), slot);
        report += slot + "\t\t" + nodeRecords[i].GetTypeName() + "\r\n";
    }
    if (static_cast<int>(m_present.size()) == nodeCount) {
        identical = true;
        for (int i = 0; i < nodeCount && identical; ++i) {
            char a[9] = {}, b[9] = {};
            std::memcpy(a, m_present[i].m_position, 8);
            std::memcpy(b, nodeRecords[i].m_position, 8);
            identical = m_present[i].GetTypeName() == nodeRecords[i].GetTypeName() && std::strcmp(a, b) == 0;
            progress.SetPgPosition(i + 1);
        }
    }
    report +=
        identical
            ? "\r\nEquipment structure of the network element is identical to the current managed file.\r\n"
            : "\r\nEquipment structure of the network element is NOT identical to the current managed "
              "file.\r\n";
    return 0;
}

bool CQelNe::CompareOperationModes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, long* readResult) {
    CCfgObject* item = nullptr;
    QueryOperatingModeCo(item);
    // A file without a mode has none to compare, nor to give the node.
    if (!item || item->HoldsNoNodeValue()) return false;
    const long model = QelItemNumber(item);
    item->Save();
    const long r = item->ReadOnceFromNode(link, QelChars(buffer), kWorkBufferSize, 0, 72, CFG_NO_PARAM);
    if (readResult) *readResult = item->ReturnsAlwaysError() ? 0 : r;
    const long node = QelItemNumber(item);
    item->Restore();
    if ((model == 1 || model == 9) && (node == 1 || node == 9)) return false;
    return model != node;
}

long CQelNe::EqualizeOpModes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    m_nextModeBefore = -1;
    if (!CompareOperationModes(link, buffer, progress)) return 0;
    CCfgObject* current = nullptr;
    CCfgObject* future = nullptr;
    QueryOperatingModeCo(current);
    QueryOperatingModeFutCo(future);
    if (!current || !future) return 0;
    // Taken first: on a node without a next mode of its own the two are one item, which the read fills.
    const long fileMode = QelItemNumber(current);
    future->Save();
    // The node takes the new mode only with a restart: what it would take without one is put back
    // when the restart is not made.
    long r = future->ReadOnceFromNode(link, QelChars(buffer), kWorkBufferSize, 0, 72, CFG_NO_PARAM);
    if (r < 0 && !future->ReturnsAlwaysError()) {
        if (progress.GetActor()) progress.GetActor()->SafeAddToFailureListAsReadError(future, r, 0, 72, CFG_NO_PARAM);
        future->Restore();
        return r;
    }
    const long before = QelItemNumber(future);
    QelSetItemText(future, std::to_string(fileMode));
    future->SetAsModified();
    r = future->WriteIntoNode(link, QelChars(buffer), kWorkBufferSize, 0, 72, CFG_NO_PARAM);
    if (r < 0 && progress.GetActor()) progress.GetActor()->SafeAddToFailureListAsSendError(future, r, 0, 72, CFG_NO_PARAM);
    future->Restore();
    // A refused write changed nothing; an unanswered one may have been taken.
    if (r < 0 && !QelRefusalText(r).empty()) return r;
    m_nextModeBefore = before;
    return 0;
}

long CQelNe::PutBackNextOpMode(COvraCore* link, CQelProgressInfo& progress) {
    const long before = std::exchange(m_nextModeBefore, -1);
    CCfgObject* future = nullptr;
    QueryOperatingModeFutCo(future);
    if (before < 0 || !future) return 0;
    std::vector<BYTE> work(kWorkBufferSize, 0);
    progress.SetActionString("Putting back the node's protection mode...", 1);
    future->Save();
    QelSetItemText(future, std::to_string(before));
    future->SetAsModified();
    const long r = future->WriteIntoNode(link, QelChars(work.data()), kWorkBufferSize, 0, 72, CFG_NO_PARAM);
    if (r < 0 && progress.GetActor()) progress.GetActor()->SafeAddToFailureListAsSendError(future, r, 0, 72, CFG_NO_PARAM);
    future->Restore();
    progress.SetPgPosition(1);
    return r;
}

void CQelNe::SetPortProperties() {
    SetPortProperties(true);
    SetPortProperties(false);
}

void CQelNe::SetPortProperties(bool fenkPort) {
    const unsigned base = fenkPort ? 1017 : 1022;
    CCfgObject* baud = FindCfgItem(base);
    CCfgObject* address = FindCfgItem(base + 1);
    CCfgObject* group = FindCfgItem(base + 2);
    CCfgObject* packet = FindCfgItem(base + 3);
    if (fenkPort) {
        if (baud) baud->SetPropertyBit_SetFenkPBaudRate();
        if (group) group->SetPropertyBit_CutFenkP();
        if (address) address->SetPropertyBit_SetFenkPAddress();
        if (packet) packet->SetPropertyBit_CutFenkP();
    } else {
        if (baud) baud->SetPropertyBit_SetLMPBaudRate();
        if (group) group->SetPropertyBit_CutLMP();
        if (address) address->SetPropertyBit_SetLMPAddress();
        if (packet) packet->SetPropertyBit_CutLMP();
    }
}

void CQelNe::ClearPortProperties() {
    ClearPortProperties(true);
    ClearPortProperties(false);
}

void CQelNe::ClearPortProperties(bool fenkPort) {
    // Removes exactly what SetPortProperties added, so no stale link option stays on an item.
    const unsigned base = fenkPort ? 1017 : 1022;
    const std::uint32_t bits =
        fenkPort ? (CFG_PROP_SET_FENKP_BAUD | CFG_PROP_CUT_FENKP | CFG_PROP_SET_FENKP_ADDRESS)
                 : (CFG_PROP_SET_LMP_BAUD | CFG_PROP_CUT_LMP | CFG_PROP_SET_LMP_ADDRESS);
    for (unsigned id = base; id < base + 4; ++id)
        if (CCfgObject* i = FindCfgItem(id)) i->SetPropertyBits(i->GetPropertyBits() & ~bits);
}

void CQelNe::RemoveProtectionParmsFromCfgDwl() {
    for (unsigned id : {1260u, 1261u, 1263u})
        if (CCfgObject* i = FindCfgItem(id)) CfgItemMarks::ClearAll(*i);
}

void CQelNe::WalkCfgLists(const std::function<void(const std::string&, const CfgList&, CQelSb*)>& visit) {
    auto walk = [&](auto& self, CQelFe* unit) -> void {
        std::string slot;
        if (unit == this)
            slot = "NE";
        else
            unit->GetFeSlotname(slot);
        visit(slot, unit->GetCfgListPtr(), nullptr);
        for (CQelSb* sb : unit->GetSbList()) {
            visit(slot, sb->GetCfgListPtr(), sb);
            for (CQelFault* f : sb->GetFaultListPtr()) visit(slot, f->GetCfgListPtr(), sb);
        }
        for (CQelFe* child : unit->GetChildren()) self(self, child);
    };
    walk(walk, this);
}

void CQelNe::ForgetKeptSecrets() {
    WalkCfgLists([](const std::string&, const CfgList& items, CQelSb*) {
        for (CCfgObject* item : items) item->ForgetKeptSecrets();
    });
}

void CQelNe::ReportKeptSecrets(std::string& report, bool reachedOnly) {
    std::vector<std::string> lines;
    WalkCfgLists([&](const std::string& where, const CfgList& items, CQelSb* sb) {
        std::vector<std::string> kept;
        for (const CCfgObject* item : items) item->ListKeptSecrets(kept, reachedOnly);
        // Sub-blocks of one kind hold items of one name: the sub-block tells them apart.
        std::string block;
        if (sb) sb->GetInitialTypeName(block);
        if (!block.empty()) block += ": ";
        for (const auto& k : kept) lines.push_back(where + "\t" + block + k + "\r\n");
    });
    if (lines.empty()) return;
    report += std::string("\r\nSECRETS LEFT AS THEY ARE ON THE NODE\r\n") + kRule +
              "The file carries no secrets; these were not sent:\r\n\r\n";
    for (const auto& l : lines) report += l;
}

long CQelNe::MapModelFromEQStructure(const std::string& text, CQelProgressInfo& progress) {
    progress.SetActionString(text, static_cast<int>(m_present.size()));
    int pos = 0;
    for (const auto& rec : m_present) {
        if (CQelFe* unit = FindFe(rec.GetPosKey().c_str()); unit && unit != this)
            unit->SetFeNumber(rec.m_feNumber);
        progress.SetPgPosition(++pos);
    }
    return 0;
}

long CQelNe::SetFileModePortConfirmation(COvraCore* link, BYTE* buffer, int lmp, int fenk,
                                         CQelProgressInfo& progress, std::array<long, 2>* written) {
    long r = 0;
    const std::pair<unsigned, int> writes[] = {{1021, fenk}, {1026, lmp}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& [id, value] = writes[i];
        if (written) (*written)[i] = 0;
        CCfgObject* item = FindCfgItem(id);
        if (!item || value == 2) continue;
        QelSetItemText(item, std::to_string(value));
        r = item->WriteIntoNode(link, QelChars(buffer), kWorkBufferSize, 0, CFG_NO_PARAM, CFG_NO_PARAM);
        if (written) (*written)[i] = r;
        if (r < 0 && progress.GetActor())
            progress.GetActor()->AddToFailureListAsSendError(item, r, 0, -1, -1);
    }
    return r;
}

long CQelNe::TakeNodePortConfirmations(COvraCore* link, BYTE* buffer, int& lmp, int& fenk,
                                       CQelProgressInfo& progress) {
    const std::pair<unsigned, int*> ports[] = {{1021, &fenk}, {1026, &lmp}};
    for (const auto& [id, value] : ports) {
        if (*value != kConfirmationNotInFile) continue;
        *value = 2;
        CCfgObject* item = FindCfgItem(id);
        if (!item) continue;
        std::unique_ptr<CCfgObject> node(QelMakeItem(QelDefinitionOfGuid(id), this));
        long r = node ? node->ReadOnceFromNode(link, QelChars(buffer), kWorkBufferSize, 0, CFG_NO_PARAM, CFG_NO_PARAM)
                      : QEL_E_OUTOFMEMORY;
        const long held = r >= 0 ? QelItemNumber(node.get()) : -1;
        if (held == 1 || held == 2) {
            *value = static_cast<int>(held);
            continue;
        }
        if (r >= 0) r = QEL_E_INVALID_DATA;
        if (progress.GetActor()) progress.GetActor()->AddToFailureListAsReadError(item, r, 0, -1, -1);
        return r;
    }
    return 0;
}

long CQelNe::SetFileModeNodeProtection(COvraCore* link, BYTE* buffer, std::string& password,
                                       const std::string& newPassword, int newProtection,
                                       CQelProgressInfo& progress) {
    CCfgObject* protectionItem = FindCfgItem(1261);
    const int current = protectionItem ? static_cast<int>(QelItemNumber(protectionItem)) : 2;
    // Anything but on or off keeps the node's protection.
    if (newProtection != 1 && newProtection != 2) newProtection = current;
    const bool same = newProtection == current;
    CCfgObject* change = FindCfgItem(1263);
    if (newPassword != password && !newPassword.empty() && change) {
        long r = 0;
        CCfgObject* privilege = FindCfgItem(1260);
        if (!password.empty() && privilege) {
            privilege->SetValueFromString(password);
            r = privilege->WriteIntoNode(link, QelChars(buffer), kWorkBufferSize, 0, CFG_NO_PARAM,
                                         CFG_NO_PARAM);
            if (r < 0 && progress.GetActor())
                progress.GetActor()->SafeAddToFailureListAsSendError(privilege, r, 0, -1, -1);
        }
        if (r >= 0) {
            change->SetValueFromString(newPassword);
            r = change->WriteIntoNode(link, QelChars(buffer), kWorkBufferSize, 0, CFG_NO_PARAM, CFG_NO_PARAM);
            if (r < 0 && progress.GetActor())
                progress.GetActor()->SafeAddToFailureListAsSendError(change, r, 0, -1, -1);
        }
        if (r < 0) return r;
        password = newPassword;
        if (privilege) privilege->SetValueFromString(password);
        if (same) return r;
        return SetNodeProtectionWithoutModel(link, buffer, password, newProtection, &progress);
    }
    if (same) return 0;
    // A refusal is the user's to see, with the item the node refused.
    return SetNodeProtectionWithoutModel(link, buffer, password, newProtection, &progress);
}

long CQelNe::SendNodeModelToNode(COvraCore* link, CQelProgressInfo& progress, std::string& report, int& stage,
                                 CQelFePosition*& nodeRecords, int& nodeCount, CQelFe*& failingUnit,
                                 std::string& password, std::string& newPassword, int newProtection,
                                 int lmpConfirmation, int fenkConfirmation) {
    std::vector<BYTE> work;
    try {
        work.assign(kWorkBufferSize, 0);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    BYTE* buffer = work.data();
    m_sendFileReachedWrites = false;
    // What an earlier send left of the banks is not this one's to tell.
    if (m_storage) m_storage->ForgetSendFailure();
    // The node's records live in this object between the calls of one send.
    auto freeRecords = [&] {
        m_nodeRecords.clear();
        nodeRecords = nullptr;
        nodeCount = 0;
    };
    // The speed check reads the node's communication port into the model, and the send's port writes
    // follow it; but it is the node's, not the file's: the file's own (or none) comes back after.
    struct KeepFilePort {
        CCfgObject* item;
        ~KeepFilePort() {
            if (item) item->Restore();
        }
    };
    CCfgObject* filePort = FindCfgItem(1264);
    if (filePort) filePort->Save();
    const KeepFilePort keepPort{filePort};
    bool speedOk = false;
    long r = CompareBaudRates(link, buffer, report, speedOk, progress);
    if (r != 0) return r;

    int protection = 2;
    // Without the node's real protection a later restore could switch protection off. A refusal or an
    // answer that is neither on nor off is named; silence is the link's to tell.
    if ((r = GetNodeProtectionWithoutModel(link, buffer, protection)) < 0) {
        if (CCfgObject* item = FindCfgItem(1261);
            item && progress.GetActor() && (!QelRefusalText(r).empty() || r == QEL_E_INVALID_DATA))
            progress.GetActor()->SafeAddToFailureListAsReadError(item, r, 0, CFG_NO_PARAM, CFG_NO_PARAM);
        return r;
    }
    // Switching protection on takes the node's password too: asked for before anything is sent.
    const bool switchesOn = protection == 2 && newProtection == 1;
    if ((protection != 2 || switchesOn) && password.empty()) return QEL_S_PRIVILEGE_NEEDED;
    if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    // The model holds the node's protection during the send; the file's own setting comes back after,
    // so a later send still knows what the file asks.
    struct KeepFileProtection {
        CCfgObject* item;
        std::string value;
        bool unknown;  // a file without the setting keeps none: the node's is no value of the file
        ~KeepFileProtection() {
            if (!item) return;
            QelSetItemText(item, value);
            if (unknown) item->SetValueUnknown(true);
        }
    };
    CCfgObject* fileProtection = FindCfgItem(1261);
    const KeepFileProtection keep{fileProtection,
                                  fileProtection ? std::to_string(QelItemNumber(fileProtection)) : std::string(),
                                  fileProtection && fileProtection->IsValueUnknown()};
    SetModelNodeProtection(password, protection);

    auto restore = [&](long code) {
        freeRecords();
        SetNodeProtectionWithoutModel(link, buffer, password, protection);
        return code;
    };
    if (!(stage & 0x01)) {
        freeRecords();
        progress.SetActionString("Reading equipment structure...", 1);
        CQelReleaseInfo info;
        Records absent;
        r = ReadEQStructureFromNodeEx(link, buffer, progress, m_nodeRecords, absent, info);
        progress.SetPgPosition(1);
        if (r < 0) return restore(r);
        if (!progress.GetContinueFlag()) return restore(QEL_E_CANCELLED);
        nodeRecords = m_nodeRecords.data();
        nodeCount = static_cast<int>(m_nodeRecords.size());
        stage |= 0x01;
    }
    if (!(stage & 0x02)) {
        progress.SetActionString("Comparing equipment structures...", 1);
        bool identical = false;
        r = CompareEQStructure(identical, m_nodeRecords.data(), static_cast<int>(m_nodeRecords.size()),
                               progress, report);
        progress.SetPgPosition(1);
        if (r < 0) return restore(r);
        if (!identical) return restore(QEL_E_EQ_STRUCTURE_DIFFERS);
        if (!progress.GetContinueFlag()) return restore(QEL_E_CANCELLED);
        stage |= 0x02;
    }
    if (!(stage & 0x04)) {
        bool tunnel = false;
        if ((r = CheckFenkTunneling(tunnel, link, buffer, progress)) < 0) return r;
        if (tunnel && link) link->SetFenkTunnelingMode(true);
        stage |= 0x04;
    }
    if (!(stage & 0x08)) {
        progress.SetActionString("Checking hardware compatibility...", 1);
        for (auto& rec : m_nodeRecords) {
            CQelFe* unit = FindFe(rec.GetPosKey().c_str());
            if (!unit) continue;
            r = unit->MakeIncompatibilityCheckToNodeUnit(link, buffer, progress, rec.m_feNumber, report);
            if (r == QEL_E_UNIT_CHECK_FAILED) {
                failingUnit = unit;
                SetNodeProtectionWithoutModel(link, buffer, password, protection);
                return QEL_E_HW_INCOMPATIBLE;
            }
            if (!progress.GetContinueFlag()) {
                SetNodeProtectionWithoutModel(link, buffer, password, protection);
                return QEL_E_CANCELLED;
            }
            if (r < 0) {
                failingUnit = unit;
                SetNodeProtectionWithoutModel(link, buffer, password, protection);
                return r;
            }
        }
        progress.SetPgPosition(1);
        stage |= 0x08;
    }
    if (!(stage & 0x10)) {
        progress.SetActionString("Comparing protection modes...", 1);
        long read = 0;
        const bool differ = CompareOperationModes(link, buffer, progress, &read);
        // Without the node's mode the file's could overwrite it unasked: nothing is sent.
        if (read < 0) {
            if (progress.GetActor()) {
                CCfgObject* mode = nullptr;
                QueryOperatingModeCo(mode);
                progress.GetActor()->AddToFailureListAsReadError(mode, read, 0, 72, CFG_NO_PARAM);
            }
            SetNodeProtectionWithoutModel(link, buffer, password, protection);
            return read;
        }
        stage |= 0x10;
        if (differ) return QEL_S_OPMODES_DIFFER;
    }
    if (!(stage & 0x20)) {
        if (CompareOperationModes(link, buffer, progress)) {
            RefreshMasterSlaveAttributes(link, buffer, progress);
            // A refused mode leaves the node as it was: no restart would bring the file's.
            if ((r = EqualizeOpModes(link, buffer, progress)) < 0) {
                SetNodeProtectionWithoutModel(link, buffer, password, protection);
                return r;
            }
            stage |= 0x20;
            return QEL_S_OPMODES_EQUALIZED;
        }
        stage |= 0x20;
    }
    // A confirmation the file holds as a node's own number is no choice this program can write: the
    // node keeps its own, read and put back like one the file does not hold, and the file's is named.
    struct OwnConfirmation {
        std::size_t port;  // 0 Fenk port, 1 LMP, as SetFileModePortConfirmation reports them
        CCfgObject* item;
        int fileValue;
    };
    std::vector<OwnConfirmation> ownConfirmations;
    int* const confirmations[] = {&fenkConfirmation, &lmpConfirmation};
    for (std::size_t port = 0; port < 2; ++port) {
        int& value = *confirmations[port];
        if (value == 1 || value == 2 || value == kConfirmationNotInFile) continue;
        if (CCfgObject* item = FindCfgItem(port == 0 ? 1021 : 1026)) ownConfirmations.push_back({port, item, value});
        value = kConfirmationNotInFile;
    }
    const int fileLmp = lmpConfirmation, fileFenk = fenkConfirmation;
    if ((r = TakeNodePortConfirmations(link, buffer, lmpConfirmation, fenkConfirmation, progress)) < 0) {
        SetNodeProtectionWithoutModel(link, buffer, password, protection);
        return r;
    }
    // The cross-connections' own reads (the node's banks) come before the first write too.
    if (m_storage && (r = m_storage->CheckBeforeNodeWrite(link, *progress.GetContinueFlagPtr())) < 0) {
        SetNodeProtectionWithoutModel(link, buffer, password, protection);
        return r;
    }
    m_sendFileReachedWrites = true;
    SetPortProperties();
    RemoveProtectionParmsFromCfgDwl();

    Records fileRecords = std::move(m_present);
    m_present = m_nodeRecords;
    MapModelFromEQStructure("Mapping node model...", progress);
    // A choice the file holds as the node's own is the number that node gave: the user asked for the
    // file's settings, so a list writes it as it came. A speed the link runs on, which the program
    // could not follow, and a selector, which has no command without a leaf, are named instead.
    std::vector<OwnChoice> own, unwritten;
    CollectOwnChoices(*this, own);
    for (const OwnChoice& o : own) {
        auto* list = dynamic_cast<CCfgList*>(o.item);
        if (list && !list->SetsLMPBaud() && !list->SetsFenkPBaud())
            list->SetWritesNodesOwn(true);
        else
            unwritten.push_back(o);
    }
    // The walk writes the ports' confirmations Off (the caller turns them so): one the walk wrote
    // gets the file's On back when the walk stops part-way.
    CCfgObject* const confirmationItems[] = {FindCfgItem(1021), FindCfgItem(1026)};
    std::uint64_t sendsBefore[2] = {};
    for (std::size_t port = 0; port < 2; ++port)
        if (confirmationItems[port]) sendsBefore[port] = confirmationItems[port]->BeginRead().sends;
    // A send cut short names only the secrets its walk reached, never an earlier send's.
    ForgetKeptSecrets();
    r = SendToNode(link, buffer, progress, 1, 1);
    for (const OwnChoice& o : own)
        if (auto* list = dynamic_cast<CCfgList*>(o.item)) list->SetWritesNodesOwn(false);
    if (!progress.GetContinueFlag()) r = QEL_E_CANCELLED;
    if (CQelProgressActor* actor = progress.GetActor(); actor && r != QEL_E_CANCELLED) {
        for (const OwnChoice& o : unwritten) {
            std::string name, value;
            o.item->GetNameString(name);
            o.item->PrintValue(value);
            const bool speed = dynamic_cast<CCfgList*>(o.item) != nullptr;
            actor->AddToFailureList(name, "", QEL_E_INVALID_DATA, o.fe, o.sb, o.fault,
                                    NotSentReason(value, speed ? ", a port speed the link could not follow"
                                                               : ", so it cannot be written"));
        }
    }
    auto mapBack = [&](const char* text) {
        ClearPortProperties();
        m_present = std::move(fileRecords);
        MapModelFromEQStructure(text, progress);
        freeRecords();
    };
    // Which confirmation the node holds now, for each the file held as a node's own number.
    auto nameOwnConfirmations = [&](const std::array<long, 2>& putBack) {
        CQelProgressActor* actor = progress.GetActor();
        if (!actor || r == QEL_E_CANCELLED) return;
        for (const OwnConfirmation& o : ownConfirmations) {
            const int nodes = *confirmations[o.port];
            std::string name, own;
            o.item->GetNameString(name);
            if (const auto* list = dynamic_cast<const CCfgList*>(o.item); !list || !list->TranslateFenkAttrToString(nodes, own))
                own = std::to_string(nodes);
            const std::string held = putBack[o.port] < 0
                                         ? "; the send turns it Off for its walk and could not put back the node's own (" +
                                               own + ")"
                                         : "; the node keeps its own: " + own;
            actor->AddToFailureList(name, "", QEL_E_INVALID_DATA, GetFeNumber(), CFG_NO_PARAM, CFG_NO_PARAM,
                                    NotSentReason("Unknown (" + std::to_string(o.fileValue) + ")", held));
        }
    };
    std::array<long, 2> putBack{};
    if (r < 0) {
        // The confirmations switched off for the send are put back: the node's own, or the file's On
        // where the walk wrote it Off.
        auto back = [&](std::size_t port, int file, int nodes) {
            if (file == kConfirmationNotInFile) return nodes;
            const CCfgObject* item = confirmationItems[port];
            return file == 1 && item && item->BeginRead().sends != sendsBefore[port] ? 1 : 2;
        };
        {
            // What the send switched goes back also after the user's Cancel.
            ovra::CleanupScope cleanup;
            SetFileModePortConfirmation(link, buffer, back(1, fileLmp, lmpConfirmation),
                                        back(0, fileFenk, fenkConfirmation), progress, &putBack);
        }
        nameOwnConfirmations(putBack);
        mapBack("Mapping back the node model...");
        SetNodeProtectionWithoutModel(link, buffer, password, protection);
        return r;
    }
    const long confirmation =
        SetFileModePortConfirmation(link, buffer, lmpConfirmation, fenkConfirmation, progress, &putBack);
    nameOwnConfirmations(putBack);
    const long protectionResult =
        SetFileModeNodeProtection(link, buffer, password, newPassword, newProtection, progress);
    mapBack("Mapping back the node model...");
    ReportKeptSecrets(report);
    // A failed confirmation or protection write is a failed send, not a quiet success.
    if (confirmation < 0) return confirmation;
    if (protectionResult < 0) return protectionResult;
    return r;
}
