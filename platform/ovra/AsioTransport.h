// TCP and serial transports on Asio, each with its own I/O thread.
#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "base/Result.h"
#include "ovra/Transport.h"

namespace ovra {

// Connects to host:port; null and *result set on failure. goOn (may be null): the wait for the
// connect also ends, with kCancelledBeforeSend, within a few milliseconds of it reading false.
// closing (may be null): likewise, with kNotConnected, once it reads true (the link is being closed).
std::unique_ptr<Transport> openTcp(const std::string& host, unsigned short port, int timeoutMs,
                                   base::Result* result, const std::atomic<bool>* goOn = nullptr,
                                   const std::atomic<bool>* closing = nullptr);

// Opens a serial device (8N1, no flow control) at speed. why (may be null): the system's reason when
// it cannot.
std::unique_ptr<Transport> openSerial(const std::string& device, int speed, base::Result* result,
                                      std::string* why = nullptr);

// Why a device cannot serve as a serial port (cannot be opened, or is no terminal line), empty when it
// can. A machine without the hardware still has its /dev/ttyS devices.
std::string serialPortProblem(const std::string& device);

}  // namespace ovra
