// How the table items talk to the node: command templates from the definition table and single
// commands with an answer buffer of their own.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ovra/OvraCore.h"

namespace cfgtables {

constexpr int kAnswerSize = 4096;
// Paged reads stop here: a node that always answers a full page must not keep the read going.
constexpr int kPageCap = 256;

// Write (field 2) or read (field 3) template of a definition; empty when there is none.
std::string commandTemplate(unsigned int definitionId, bool write);

// One command to unit, options as given, with a fresh 4096-byte answer buffer. answer receives
// the bytes the node sent (its terminating byte included). Returns the link result as it came.
long sendCommand(COvraCore* link, unsigned int unit, const std::vector<std::uint8_t>& command, int options,
                 COvraFenkCSError* error, std::vector<std::uint8_t>* answer = nullptr);
long sendText(COvraCore* link, unsigned int unit, const std::string& command, int options,
              COvraFenkCSError* error, std::vector<std::uint8_t>* answer = nullptr);
// A read (a table, a page, a row): as sendText; a read phase may answer it from its cache.
long readText(COvraCore* link, unsigned int unit, const std::string& command, int options,
              COvraFenkCSError* error, std::vector<std::uint8_t>* answer);

// Link result mapped to an item result; true when it is a failure.
bool commandFailed(long& result);
// The node refused a command as a functional error: for a repeat of a command whose answer was lost,
// what it asked for may be done already.
bool refusedAsFunctional(long result);
// A failure mapped by commandFailed that says the node surely did not carry the command out: refused
// as illegal, for rights or as busy, or never sent. A functional refusal may answer a repeat of a
// command done already.
bool notCarriedOut(long mapped);

// An add the node would carry out again if the link repeated it (a row of a table the node numbers
// itself): sent once. When its answer is lost, held() reads the node's list and says whether the node
// holds what the add asked for (nothing: the list could not be read). Held: done (kDone). Not held: the
// add did not reach the node and goes out once more. Otherwise a failure, and *error says what is known.
long sendOnceJudged(const std::function<long()>& send, const std::function<std::optional<bool>()>& held,
                    COvraFenkCSError* error);
// A failed send whose command the node may still have carried out: its answer lost, its wait cancelled,
// the link lost on the way. Its row must be looked for on the node before it is sent again.
bool mayHaveBeenDone(long result);

// The index list of a row-by-row table (traps, NTP servers): the read template of definitionId.
// A refusal or an answer without a terminator is a failure and leaves indexes empty.
long readIndexList(COvraCore* link, unsigned int definitionId, COvraFenkCSError& error,
                   std::vector<std::int32_t>& indexes);

// Keeps the last failure of a run of single commands.
struct WriteOutcome {
    long result = 0;
    void note(long mapped) {
        if (mapped < 0) result = mapped;
    }
};

}  // namespace cfgtables
