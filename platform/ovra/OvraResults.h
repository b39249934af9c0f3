// Result codes and error-record codes of the node link.
#pragma once
#include "base/Result.h"

namespace ovra {

using base::fromBits;

// The node answered.
constexpr base::Result kDone = fromBits(0x03012401u);             // a bare CR: done, no data
constexpr base::Result kIllegalCommand = fromBits(0x03012402u);   // '?'
constexpr base::Result kMissingRights = fromBits(0x03012403u);    // '!'
constexpr base::Result kFunctionalError = fromBits(0x03012404u);  // '#'
constexpr base::Result kNodeBusy = fromBits(0x03012409u);
// The node answered and would not carry the command out ('?', '!', '#').
constexpr bool isRefusal(long r) { return r == kIllegalCommand || r == kMissingRights || r == kFunctionalError; }

// Nothing usable came back.
constexpr base::Result kLinkLost = fromBits(0x83011804u);
constexpr base::Result kTimeout = fromBits(0x83011805u);
constexpr base::Result kAnswerTooLong = fromBits(0x83011806u);
constexpr base::Result kBadAnswer = fromBits(0x83011807u);  // a frame that fails its checks
constexpr base::Result kNotConnected = fromBits(0x83011808u);
constexpr base::Result kBadAddress = fromBits(0x83011809u);  // unreadable address text
constexpr base::Result kUnknownNode = fromBits(0x8301180Au);
constexpr base::Result kConnectFailed = fromBits(0x8301180Bu);
constexpr base::Result kUnknownError = fromBits(0x83012405u);
// A command sent once (ovra::SendOnceScope) whose answer did not come whole: it may have been carried out.
constexpr base::Result kAnswerLost = fromBits(0x8301180Eu);
// The user's Cancel, told apart by whether the command went out: kCancelled ended the wait for the
// answer of a command the node got (it may have carried it out); kCancelledBeforeSend came before the
// command was written (the scope was cancelled already, or ended the wait for the link), so the node
// got nothing.
constexpr base::Result kCancelled = fromBits(0x8301180Cu);
constexpr base::Result kCancelledBeforeSend = fromBits(0x8301180Du);
constexpr bool wasCancelled(base::Result r) { return r == kCancelled || r == kCancelledBeforeSend; }

// Connect results the program tells apart.
constexpr base::Result RESULT_CONNECT_OK_ALT = fromBits(0x83011001u);
constexpr base::Result RESULT_CONNECT_NO_READ = fromBits(0x03012001u);
// Answers of COvraPrivilegeInterface::AskPassword.
constexpr base::Result RESULT_PRIVILEGE_CLOSE = fromBits(0x03013001u);
constexpr base::Result RESULT_PRIVILEGE_RETRY = fromBits(0x03013002u);

// Error record: word 1 major, word 2 minor.
constexpr int kMajorBusBusy = 60;             // the management bus was busy: retry
constexpr int kMinorChannelNotSupported = 9;  // with 60: the channel is not supported
constexpr int kMinorAcceptedLinkLost = 10;    // with 60: accepted, then the link went down
constexpr int kMinorAcceptedUnitReset = 8;    // with 60: accepted, the unit resets
constexpr int kMajorLink = 1;                 // link lost, not connected, unknown node
constexpr int kMajorTimeout = 2;
constexpr int kMajorAnswer = 3;   // too long or malformed
constexpr int kMajorRefused = 4;  // minor: '?', '!' or '#'
constexpr int kMajorAddress = 5;

}  // namespace ovra
