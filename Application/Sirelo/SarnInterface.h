// CSarnInterface: sends node text commands over a routed connection of its own, decodes the node's
// answers (raw or typed) and reports every failure as a CTaskException, with the status kept here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class COvraCore;

namespace sirelo {

enum SarnStatus {
    SARN_OK = 1,
    SARN_GENERAL_FAILURE = -10,
    SARN_EXTENDED_ERROR = -11,
    SARN_WRONG_FORMAT = -12,
    SARN_FUNCTIONAL_ERROR = -13,
    SARN_ILLEGAL_COMMAND = -14,
    SARN_MISSING_RIGHTS = -15,
    SARN_EMPTY_RESPONSE = -16,
    SARN_DATABASE_FAILURE = -17,
    SARN_OPEN_FAILURE = -18,
    SARN_INTERFACE_FAILURE = -19,
    SARN_OPERATION_FAILURE = -20,
};

// "Sarn - OK", "Sarn - Missing rights", ...; "Sarn - Undefined status" for any other value.
std::string SarnStatusText(int status);

// A node-command failure; the message is what the user is shown.
class CTaskException : public std::exception {
public:
    explicit CTaskException(std::string message);
    // -1 gives "Exception string empty", any other id its text of the library's table.
    explicit CTaskException(int stringId);

    void GetText(std::string& text) const { text = m_message; }
    // Copies the message cut to size - 1 characters, always terminated inside buffer.
    bool GetErrorMessage(char* buffer, unsigned size, unsigned* helpContext = nullptr) const;
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// The routed-connection component the client drives: open, close, send, last error.
class NodeCommandServer {
public:
    virtual ~NodeCommandServer() = default;
    virtual bool Open(const std::string& access) = 0;
    virtual bool Close() = 0;
    // routing: "WP=FE,ID=3,CH=0,..."; command: the bytes as sent (terminator included).
    virtual bool Send(const std::string& routing, const std::string& command, std::string& reply) = 0;
    virtual bool LastError(std::string& text) = 0;
};

// Turns the program's waypoint into the access string one attempt at a time; empty on failure.
using AccessStringFetch = std::function<std::string(const std::string& waypoint)>;

// The client's command buffer: commands (with terminator and far-end prefix) longer than this are
// refused.
constexpr std::size_t kSarnBufferSize = 4096;

// Typed answer: items of flag byte, type byte, 16-bit big-endian length and payload. Appends the
// decoded text to text; false on a failed item with status set (-10, -11, -12, or the status byte's).
bool DecodeTypedAnswer(const std::uint8_t* answer, std::size_t length, std::string& text, int& status);
// First byte of an answer: CR -> -16 (success), '!' -15, '#' -13, '?' -14 (failures).
bool CheckStatusByte(const std::uint8_t* answer, std::size_t length, int& status);

class CSarnInterface {
public:
    // Over the program's node link (the waypoint names the node as the link's address text).
    CSarnInterface();
    // Over another component (tests); fetch defaults to the link's own address rules.
    explicit CSarnInterface(std::unique_ptr<NodeCommandServer> server, AccessStringFetch fetch = {});
    ~CSarnInterface();
    CSarnInterface(const CSarnInterface&) = delete;
    CSarnInterface& operator=(const CSarnInterface&) = delete;

    // "WP=..." is an access string; anything else a waypoint.
    void SetWaypoint(const std::string& text);
    void SetWaypointString(const std::string& waypoint) { m_waypoint = waypoint; }
    void SetAccessString(const std::string& access) { m_access = access; }
    const std::string& GetAccessString() const { return m_access; }

    void SetChannel(int v) { m_channel = v; }
    int GetChannel() const { return m_channel; }
    void SetIpd(int v) { m_ipd = v; }
    int GetIpd() const { return m_ipd; }
    void SetTime(int v) { m_time = v; }
    int GetTime() const { return m_time; }
    void SetRetry(int v) { m_retry = v; }
    int GetRetry() const { return m_retry; }

    void Open();
    bool Close();
    bool IsOpen() const { return m_open; }

    // One command to FE (hop 0) or to FE behind hop; the answer decoded (typed) or as the node sent
    // it (raw). commandLength -1: the whole text.
    std::string SendCommand(int fe, int hop, const std::string& command, bool typed, int commandLength = -1);

    // "WP=FE,ID=<fe or 126>,CH=<ch or 0>[,IPD=][,TIME=][,RETRY=]".
    std::string Routing(int fe, int hop) const;
    // The bytes sent for command (CR for "m:", "M:", "k:" commands; far-end prefix when hop != 0).
    std::string CommandBytes(int fe, int hop, const std::string& command, int commandLength = -1) const;

    // One item header of a raw answer: skips the first byte, checks the type and the length; returns
    // the payload length with pos at the payload.
    static int ReadAnswerItem(char type, const std::uint8_t* answer, int length, int& pos);

    void GetLastErrorText(std::string& text);
    int GetStatusText(std::string& text) const;
    int GetStatus() const { return m_status; }
    void SetStatus(int status) { m_status = status; }
    void ResetStatus() { m_status = SARN_OK; }

private:
    bool FetchAccessString(std::string& access);
    [[noreturn]] void ThrowLastError();

    std::unique_ptr<NodeCommandServer> m_server;
    AccessStringFetch m_fetch;
    int m_status = SARN_OK;
    std::string m_waypoint;
    std::string m_access;
    int m_channel = -1;
    int m_ipd = -1;
    int m_time = -1;
    int m_retry = -1;
    bool m_open = false;
};

// The component over the program's node link: sends each command to the routing string's ID (126: the
// far end, the command already wrapped). It uses lent while that link is open (and never closes it),
// else a link of its own to the access string's node.
std::unique_ptr<NodeCommandServer> MakeLinkCommandServer(COvraCore* lent = nullptr);

}  // namespace sirelo
