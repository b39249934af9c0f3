// The hop status of one indoor-outdoor bus interface, polled with "k:7,200,1,<sb>".
#pragma once
#include <atomic>
#include <cstdint>

class COvraCore;
class CQelProgressInfo;
class CQelSb;

class CQelTarvexStatus {
public:
    // Scans the sub-block's bus: the command goes to its parent unit; buffer holds 4096 bytes.
    long ScanStatus(CQelSb& sb, bool& changed, COvraCore* link, CQelProgressInfo& progress,
                    std::uint8_t* buffer);
    // Takes a hop status reply of received bytes apart: connection, in use, RX lock, RX AIS,
    // LED and AFMM, each out of range replaced by its "unknown" value. 0, or the failure.
    static long DecodeReply(const std::uint8_t* reply, int received, int status[6]);

    int RxLock() const { return m_rxLock; }
    int RxAIS() const { return m_rxAIS; }
    int AFMM() const { return m_afmm; }
    int InUse() const { return m_inUse; }
    int Connection() const { return m_connection; }
    int LED() const { return m_led; }
    // The last scan got no status from the node: the values are not the node's now. False before
    // any scan, so a model never scanned reads as before.
    bool ReadFailed() const { return m_readFailed; }

private:
    // The poller writes these during a scan while a window may draw them.
    std::atomic<int> m_rxLock{9};
    std::atomic<int> m_rxAIS{9};
    std::atomic<int> m_afmm{9};
    std::atomic<int> m_inUse{9};
    std::atomic<int> m_connection{9};
    std::atomic<int> m_led{5};
    std::atomic<bool> m_readFailed{false};
};

// What the network element's scan needs of a tarvex sub-block of any family.
class CQelTarvexSbIF {
public:
    virtual ~CQelTarvexSbIF() = default;
    virtual long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress,
                            std::uint8_t* buffer) = 0;
    virtual const CQelTarvexStatus& TarvexStatus() const = 0;

    long QScTarvexRxLock(int& v) const { return v = TarvexStatus().RxLock(), 0; }
    long QScTarvexInUse(int& v) const { return v = TarvexStatus().InUse(), 0; }
    long QScTarvexConnection(int& v) const { return v = TarvexStatus().Connection(), 0; }
    long QScTarvexLED(int& v) const { return v = TarvexStatus().LED(), 0; }
    long QScTarvexRxAIS(int& v) const { return v = TarvexStatus().RxAIS(), 0; }
    long QScTarvexAFMM(int& v) const { return v = TarvexStatus().AFMM(), 0; }
};
