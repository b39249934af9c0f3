// The transfer API the software core calls: subsystems, registered uploads (node to PC) and
// downloads (PC to node), activation, kill, and a callback per transfer on the library's threads.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class COvraCore;
class CQel;

// Events: 1 failed (or killed; data[1] then holds a const char* saying why, or 0; data[0] is 1 when the node
// refused the request, its transfer side answering, else 0); 2 data[0] = packet count; 6 data[0] >= 0 packets done, -1 finished
// (an upload's data[1] then holds a const char* to the received file, valid during the call).
// Data words are pointer-sized so that they can carry the path.
using TftpCallback = std::int32_t (*)(void* context, std::int32_t id, std::uint16_t event, std::intptr_t* data);

constexpr std::uint16_t kTftpEventFailed = 1;
constexpr std::uint16_t kTftpEventPackets = 2;
constexpr std::uint16_t kTftpEventProgress = 6;

std::int32_t TFTPRegisterSubsystem(const char* name);
std::int32_t TFTPUnregisterSubsystem(std::int32_t handle);
// The unit's file fileName comes from the node behind link. Idle until activated; negative on failure.
std::int32_t TFTPRegisterUpload(std::int32_t handle, const char* fileName, std::int16_t unit, TftpCallback callback,
                                void* context, COvraCore* link, CQel* model);
// imagePath goes to the unit under transferName; resume 1 asks the unit to keep what it holds of
// an earlier, broken download of the same name.
std::int32_t TFTPRegisterDownload(std::int32_t handle, const char* transferName, const char* imagePath,
                                  std::int16_t unit, TftpCallback callback, void* context, int resume,
                                  COvraCore* link, CQel* model);
// 0 when started; negative for an unknown or already started transfer.
std::int32_t TFTPActivateTransaction(std::int32_t id);
// Ends the transfer. A started one gets its event 1 here unless it has already ended; after the
// call its callback is not called again. Negative for an unknown id.
std::int32_t TFTPKillTransaction(std::int32_t id);
std::int32_t TFTPKillAllTransaction(std::int32_t handle);
// With the flag set, transfers repeat a lost packet three times as often before they give up.
void TFTPSetContinueOnErrorFlag(int flag);

namespace tftp {

// Where the node behind a link (by its address text) serves its units' files: host and UDP port.
// Without an entry the node's host:port (a name of the nodes file stands for its host:port) means
// the same port number over UDP.
using PeerLocator = std::function<bool(std::string& host, std::uint16_t& port)>;
void registerPeer(const std::string& waypoint, PeerLocator locator);
void unregisterPeer(const std::string& waypoint);
// The node's file name of a unit's file: "<unit>/<name>".
std::string remoteFileName(int unit, const std::string& name);
// The block size transfers ask for (default 1428).
void setBlockSize(std::size_t size);
// How many transfers may be registered at once (finished and killed ones do not count); a
// registration beyond them fails. Unlimited unless set.
void setTransferLimit(std::size_t limit);

}  // namespace tftp
