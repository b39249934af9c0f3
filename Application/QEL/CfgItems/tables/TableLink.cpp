/*
 * Carries commands between the table items and the node link, and interprets what comes back. Text
 * and byte commands meet in exchange, which supplies the answer buffer and returns the link's own
 * result. Callers then pass that result through commandFailed to get an item result; some helpers
 * here expect the value before that mapping and others the value after it. The end of the code
 * turns failed reads into words for the user.
 */
#include "CfgItems/tables/TableLink.h"

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/RowsReadState.h"
#include "CfgItems/tables/TableRows.h"

namespace cfgtables {

// An unknown definition gives an empty template, which exchange refuses without sending if it is
// passed on as it is.
std::string commandTemplate(unsigned int definitionId, bool write) {
    std::string def;
    if (!CfgLoadString(definitionId, def)) return {};
    return GetDefStringField(def, write ? 2 : 3);
}

namespace {

long exchange(COvraCore* link, unsigned int unit, const std::vector<std::uint8_t>& command, int options,
              COvraFenkCSError* error, std::vector<std::uint8_t>* answer, bool read) {
    // Cleared first, so a failed call can't leave an earlier answer behind.
    if (answer) answer->clear();
    if (!link || command.empty()) return QEL_E_FAIL;
    std::vector<std::uint8_t> buffer(kAnswerSize, 0);
    // Passed to the link by address: the buffer's capacity going in, the answer's length coming
    // out.
    int length = kAnswerSize;
    const long r =
        read ? link->ReadMenuCommand(static_cast<int>(unit), command.data(), static_cast<int>(command.size()),
                                     buffer.data(), &length, options, error)
             : link->SendMenuCommand(static_cast<int>(unit), command.data(), static_cast<int>(command.size()),
                                     buffer.data(), &length, options, -1, -1, -1, -1, error, CString());
    // A length outside 1..4096 is not copied, which keeps the copy inside the buffer; the answer
    // is then empty although r may report success.
    if (answer && r >= 0 && length > 0 && length <= kAnswerSize)
        answer->assign(buffer.begin(), buffer.begin() + length);
    return r;
}

}  // namespace

long sendCommand(COvraCore* link, unsigned int unit, const std::vector<std::uint8_t>& command, int options,
                 COvraFenkCSError* error, std::vector<std::uint8_t>* answer) {
    return exchange(link, unit, command, options, error, answer, false);
}

long sendText(COvraCore* link, unsigned int unit, const std::string& command, int options,
              COvraFenkCSError* error, std::vector<std::uint8_t>* answer) {
    return sendCommand(link, unit, std::vector<std::uint8_t>(command.begin(), command.end()), options, error,
                       answer);
}

long readText(COvraCore* link, unsigned int unit, const std::string& command, int options,
              COvraFenkCSError* error, std::vector<std::uint8_t>* answer) {
    return exchange(link, unit, std::vector<std::uint8_t>(command.begin(), command.end()), options, error, answer,
                    true);
}

bool commandFailed(long& result) {
    return CCfgObject::CFG_FENKCOMMAND_FAILED(result) != 0;
}

// Takes the link's own result. The mapping works on a local copy, so the caller's value stays
// unmapped.
bool refusedAsFunctional(long result) {
    return commandFailed(result) && result == QEL_E_CFG_FUNCTIONAL_ERROR;
}

// Expects a result already mapped by commandFailed, unlike mayHaveBeenDone, which compares the
// link's own codes.
bool notCarriedOut(long mapped) {
    return mapped == QEL_E_CFG_ILLEGAL_COMMAND || mapped == QEL_E_CFG_MISSING_RIGHTS ||
           mapped == QEL_E_CFG_NODE_BUSY || mapped == QEL_E_CFG_COMMAND_NOT_SENT;
}

long sendOnceJudged(const std::function<long()>& send, const std::function<std::optional<bool>()>& held,
                    COvraFenkCSError* error) {
    // Two rounds at most. If the first answer is lost and held() says no, the add is sent again;
    // if the second is lost and held() again says no, the result is kTimeout. send must return the
    // link's unmapped result, or a lost answer would not be recognised.
    for (int round = 0; round < 2; ++round) {
        long r = 0;
        {
            // The scope ends before held() runs, so the send-once rule covers the add and not the
            // reading of the list.
            ovra::SendOnceScope once;
            r = send();
        }
        if (r != ovra::kAnswerLost) return r;
        const std::optional<bool> there = held();
        // Without the list nobody knows whether the add arrived, and sending it again could create
        // a second row.
        if (!there) {
            if (error)
                error->SetError(
                    ovra::kMajorTimeout, 0, ovra::kAnswerLost,
                    "the answer was lost and the node's list could not be read: the node may hold it");
            return ovra::kAnswerLost;
        }
        if (*there) return ovra::kDone;
    }
    if (error)
        error->SetError(ovra::kMajorTimeout, 0, ovra::kTimeout,
                        "the answer was lost twice and the node's list does not hold it");
    return ovra::kTimeout;
}

// Compares the link's own codes, so call it before commandFailed rewrites the result.
bool mayHaveBeenDone(long result) {
    return result == ovra::kAnswerLost || result == ovra::kCancelled || result == ovra::kLinkLost;
}

long readIndexList(COvraCore* link, unsigned int definitionId, COvraFenkCSError& error,
                   std::vector<std::int32_t>& indexes) {
    indexes.clear();
    std::vector<std::uint8_t> answer;
    long r = readText(link, 0, commandTemplate(definitionId, false), 1, &error, &answer);
    if (commandFailed(r)) return r;
    const auto data = tableDataLength(answer.size());
    if (!data) return QEL_E_INVALID_DATA;
    // Reached only with a valid table length, so on the failure paths indexes keeps the empty
    // state set at the start.
    indexes = decodeIndexList(answer.data(), *data);
    error.ClearError();
    return 0;
}

}  // namespace cfgtables

namespace cfgtables {

// Expects mapped results; a code without a case of its own reads as no answer.
std::string RowsReadState::FailureText(long result) {
    switch (result) {
        case QEL_E_CFG_ILLEGAL_COMMAND: return "the node refused the read (illegal command)";
        case QEL_E_CFG_MISSING_RIGHTS: return "the node refused the read (missing rights)";
        case QEL_E_CFG_FUNCTIONAL_ERROR: return "the node refused the read (functional error)";
        case QEL_E_CFG_NODE_BUSY: return "the node was busy";
        case QEL_E_INVALID_DATA: return "the node's answer was no list";
        case QEL_E_CANCELLED:
        case QEL_E_CFG_COMMAND_NOT_SENT: return "the read was cancelled";
        default: return "the node did not answer";
    }
}

long RowsReadState::FailureOf(long result, const COvraFenkCSError* error) {
    // Only the general command failure is looked up in the link's record. If that shows a cancel,
    // FailureText says the read was cancelled instead of blaming the node; without a record the
    // result passes through unchanged.
    if (result == QEL_E_CFG_COMMAND_FAILED && error && error->GetWord(3) == ovra::kCancelled) return QEL_E_CANCELLED;
    return result;
}

}  // namespace cfgtables
