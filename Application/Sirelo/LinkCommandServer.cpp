// The routed-connection component over the program's node link.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "SarnInterface.h"
#include "ovra/OvraCore.h"

namespace sirelo {

namespace {

// First byte of a reply that is already in item form; Send also puts it in front of the text it
// wraps.
constexpr std::uint8_t kItemFlag = 0x02;

// The ID of "WP=FE,ID=<n>,..."; -1 when it has none.
int routedUnit(const std::string& routing) {
    // The number ends at the first non-digit, so "WP=FE,ID=12,X" gives 12.
    const std::size_t id = routing.find("ID=");
    if (id == std::string::npos) return -1;
    char* end = nullptr;
    const long v = std::strtol(routing.c_str() + id + 3, &end, 10);
    // An unmoved end pointer means no number followed "ID="; values outside 0 to 255 are refused
    // too.
    if (end == routing.c_str() + id + 3 || v < 0 || v > 255) return -1;
    return static_cast<int>(v);
}

// Sends commands over one of two links: the lent one if it is already open, otherwise one of its
// own. m_link points at the link in use and is null while closed, so Open must succeed before
// Send. Failures are kept in m_error, which Open and Send clear at the start, so LastError tells
// about the latest of these calls.
class LinkCommandServer final : public NodeCommandServer {
public:
    explicit LinkCommandServer(COvraCore* lent) : m_lent(lent) {}

    bool Open(const std::string& access) override {
        m_error.ClearError();
        // The program's own open link serves every caller in turn; a second one to the node would
        // compete with it for the line.
        if (m_lent && m_lent->GetAction() == 1) {
            m_link = m_lent;
            return true;
        }
        // The own link object is made on first need and kept for later Opens.
        if (!m_own) m_own = std::make_unique<COvraCore>();
        CString address = access;
        const base::Result r = access.rfind("WP=", 0) == 0 ? m_own->OpenT(address, &m_error)
                                                           : m_own->ConnectToNode(address, &m_error);
        // LastError reports "OK" for an empty text, so a failure without one must be given some.
        if (base::failed(r) && m_error.GetErrorText().empty()) m_error.SetError(ovra::kMajorLink, 0, 0, "Open failed");
        m_link = base::succeeded(r) ? m_own.get() : nullptr;
        return m_link != nullptr;
    }

    bool Close() override {
        // Only the own link is closed; the lent one stays open for its other users.
        if (m_link && m_link == m_own.get()) m_own->CloseT();
        m_link = nullptr;
        return true;
    }

    bool Send(const std::string& routing, const std::string& command, std::string& reply) override {
        m_error.ClearError();
        if (!m_link) {
            m_error.SetError(ovra::kMajorLink, 0, 0, "Not connected");
            return false;
        }
        const int unit = routedUnit(routing);
        if (unit < 0) {
            m_error.SetError(ovra::kMajorAddress, 0, 0, "Bad routing " + routing);
            return false;
        }
        // The link frames each command itself: the terminator stays here.
        std::string text = command;
        // Removes a single trailing carriage return.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::vector<BYTE> answer(8192);
        // Goes in as the buffer's capacity and is read afterwards as the number of bytes answered.
        int length = static_cast<int>(answer.size());
        const base::Result r =
            m_link->SendMenuCommand(unit, reinterpret_cast<const BYTE*>(text.data()), static_cast<int>(text.size()),
                                   answer.data(), &length, 0, 0, 0, 0, 0, &m_error, CString());
        if (base::failed(r)) {
            if (m_error.GetErrorText().empty()) m_error.SetError(ovra::kMajorLink, 0, 0, "No answer from the node");
            return false;
        }
        reply.assign(reinterpret_cast<const char*>(answer.data()), static_cast<std::size_t>(length));
        // Success without data becomes the "\r" status; an empty answer with another non-failing
        // result stays empty.
        if (reply.empty() && r == ovra::kDone) reply = "\r";
        // Status answers and item answers pass as they are; a text answer becomes one text item.
        const bool status = reply.size() == 1 && (reply[0] == '\r' || reply[0] == '!' || reply[0] == '?' ||
                                                  reply[0] == '#');
        if (!reply.empty() && !status && static_cast<std::uint8_t>(reply[0]) != kItemFlag) {
            // The length field below has two bytes, so the text is capped at what they can
            // express.
            const std::size_t n = std::min<std::size_t>(reply.size(), 0xFFFF);
            std::string item;
            item += static_cast<char>(kItemFlag);
            item += '0';
            // High byte first: a 300-byte text gets 0x01 0x2C, and the whole item is 304 bytes
            // long.
            item += static_cast<char>(n >> 8);
            item += static_cast<char>(n & 0xFF);
            item.append(reply, 0, n);
            reply = item;
        }
        return true;
    }

    bool LastError(std::string& text) override {
        text = m_error.GetErrorText().empty() ? std::string("OK") : m_error.GetErrorText();
        return true;
    }

private:
    // Not owned and may be null; when set, it must outlive this object.
    COvraCore* m_lent;
    std::unique_ptr<COvraCore> m_own;
    // Points at m_lent or into m_own, and never owns.
    COvraCore* m_link = nullptr;
    COvraFenkCSError m_error;
};

}  // namespace

std::unique_ptr<NodeCommandServer> MakeLinkCommandServer(COvraCore* lent) {
    return std::make_unique<LinkCommandServer>(lent);
}

}  // namespace sirelo
