// The transaction kinds: selection operations, compatibility reads, copy, download and refresh.
#pragma once
#include <atomic>
#include <string>

#include "SwmTransaction.h"

class CSwmTransActivation : public CSwmTransaction {
public:
    long Execute() override;
};
class CSwmTransInactivation : public CSwmTransaction {
public:
    long Execute() override;
};
class CSwmTransChngUL : public CSwmTransaction {
public:
    explicit CSwmTransChngUL(std::string label) : m_label(std::move(label)) {}
    long Execute() override;
    // A label that can't change the command it goes into: no CR, LF or comma, at most 79 characters.
    static bool IsLabelAllowed(const std::string& label);

private:
    std::string m_label;
};
class CSwmTransErase : public CSwmTransaction {
public:
    long Execute() override;
};
class CSwmTransValidation : public CSwmTransaction {
public:
    long Execute() override;
};
class CSwmTransFEReset : public CSwmTransaction {
public:
    long Execute() override;
};
class CSwmTransSWSWCompatibility : public CSwmTransaction {
public:
    long Execute() override;
};
class CSwmTransHWSWCompatibility : public CSwmTransaction {
public:
    long Execute() override;
};
class CSwmTransHWHWCompatibility : public CSwmTransaction {
public:
    long Execute() override;
};

// Re-reads the destination's record after a copy or download: true when it was read and is Valid;
// otherwise why says what the node gave instead.
bool SwmReReadDestination(CSwmTransaction& t, CSwmSwUnit& dest, bool wrapAbove999, std::string* why = nullptr);

class CSwmTransCopy : public CSwmTransaction {
public:
    long Execute() override;
    long OnStopped() override;
    // Overall limit of the progress polling (ms of the process clock).
    static constexpr long kPollLimitMs = 60L * 60 * 1000;

private:
    short m_srcUnit = -1;
    long m_srcId = 0;
    short m_dstUnit = -1;
    long m_dstId = 0;
    // Sends the abort to the source unit: false when the node did not take it, with why.
    bool SendAbort(std::string& why);

    bool m_ordered = false;  // the copy command may have reached the node: a stop must abort it there
    bool m_copyEnded = false;  // the node said its copy is over: a stop has nothing to abort
};

class CSwmTransDownload : public CSwmTransaction {
public:
    CSwmTransDownload(std::string path, bool resume) : m_path(std::move(path)), m_resumeRequested(resume) {}
    long Execute() override;
    void Stop() override;
    bool CheckUnitReady(short unit);
    bool IsResumeAllowed(short unit);
    // The transfer failed: reason is the transfer's own text (may be null).
    void ReportTransferFailed(const char* reason);

    std::atomic<long> m_tftpId{-1};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_failed{false};
    std::atomic<long> m_packets{0};

private:
    std::string m_path;
    short m_destUnit = -1;
    long m_destId = 0;
    int m_channel = -1;
    bool m_resumeRequested = false;
    long m_readyResult = 0;  // the unit-ready check's answer
    bool m_imageUnread = false;  // the unit-ready check could not read the image's header
};

class CSwmTransRefresh : public CSwmTransaction {
public:
    long Execute() override;
    void Stop() override;

    std::atomic<long> m_tftpId{-1};
    std::atomic<short> m_currentUnit{-1};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_failed{false};
    // The node refused the unit's list (its transfer side answered): the other units are still read.
    std::atomic<bool> m_refused{false};
};
