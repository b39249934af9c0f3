// Node commands from a script, and what a script makes of the node's answer.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "ScrScriptEngine.h"
#include "ScrStrings.h"
#include "ScrTokens.h"
#include "base/Wipe.h"
#include "ovra/LogMask.h"
#include "ovra/OvraCore.h"
#include "ovra/OvraResults.h"

namespace {

// Bytes above 127 are neither printable nor white space here.
bool isPrintable(std::uint8_t c) {
    return c >= 0x20 && c < 0x7F;
}
// CR and LF are left out on purpose: AnswerToPendingText turns them into line ends before it asks
// this.
bool isSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

}  // namespace

// Pops what the parser pushed for the command, sends it, and leaves status, answer and answer
// length in members for OpStatus, CommandReport and ConvertAnswer. False means a run-time error
// was raised; true also covers a run that ends as stopped.
bool CScrScriptEngine::SendMenuCommand(int textIndex, bool kCommand) {
    ScrLong unit = 0;
    ScrLong report = 0;
    // The parser pushes the report flag first and the unit second, so the unit comes off first.
    m_stack.PopLong(unit);
    m_stack.PopLong(report);
    std::string text;
    if (m_program) m_program->GetCommandText(textIndex, text);
    std::string command = (kCommand ? "k:" : "m:") + text;
    // A secret written as "!" is asked for as the line runs: no script, pane or file holds it. The
    // typed value lives here until the command has gone.
    struct WipeAtEnd {
        std::string& s;
        ~WipeAtEnd() { base::wipe(s); }
    } wipeCommand{command};
    std::size_t secretAt = 0;
    // Only a secret that is exactly "!" up to the end of the command is asked for; any other text
    // there is sent as written.
    if (ovra::secretWriteOffset(command, &secretAt) && command.compare(secretAt, std::string::npos, "!") == 0) {
        // Masked before the typed value goes in, so neither the question nor the log line below
        // can contain it.
        const std::string masked = ovra::maskCommandText(command);
        std::string value;
        WipeAtEnd wipeValue{value};
        if (!AskSecret(masked, value) || StopSeen()) {
            // Nothing went to the node: the run ends as stopped, and says why.
            m_lineSent = false;
            m_answerLength = 0;
            if (!m_terminate)
                PostLogLine("//The command " + masked + " was not sent: no value was given for its secret.", 0);
            // Returning true with m_stop set ends the run as a stop; false would stand for a
            // run-time error, and none was raised here.
            m_stop = 1;
            return true;
        }
        // From here on the command itself holds the secret. Everything logged below must go
        // through maskCommandText, and wipeCommand clears the string on each way out.
        command.replace(secretAt, std::string::npos, value);
    }
    // The log pane and its file show no password, community or key, as the communication log.
    m_secretAnswer = ovra::isSecretRead(command);
    if (report != 0) PostLogLine("//Cmd:  Fe(" + std::to_string(unit) + ")  " + ovra::maskCommandText(command), 0);
    // The pointer is loaded once, so the null test and the call below use the same link.
    COvraCore* link = m_link.load();
    if (!link) {
        m_answerLength = 0;
        RunTimeError(15, -1);
        return false;
    }
    // Carries the room in m_answer into the call and the length of the answer out of it, so it
    // must be set again before each send.
    m_answerLength = kAnswerSize;
    COvraFenkCSError error;
    m_status = link->NPHSendMenuCommand(static_cast<std::int16_t>(unit),
                                        reinterpret_cast<const BYTE*>(command.data()),
                                        static_cast<int>(command.size()), m_answer.data(), &m_answerLength,
                                        kCommand ? 1 : 0, -1, -1, -1, -1, &error);
    // A length outside the buffer counts as no answer, so later readers never index past m_answer.
    if (m_answerLength < 0 || m_answerLength > kAnswerSize) m_answerLength = 0;
    DropDoneMark();
    // Asked before SendFailed, so that a command cancelled by a stop ends the run quietly instead
    // of raising error 16.
    if (CommandStopped(command)) return true;
    if (SendFailed()) {
        m_answerLength = 0;
        SendFailure(error);
        return false;
    }
    return true;
}

// Decides in both send methods whether error 16 is raised; NotCarriedOut widens it for the
// script's own test.
bool CScrScriptEngine::SendFailed() const {
    return m_status < 0;
}

bool CScrScriptEngine::NotCarriedOut() const {
    // A busy node answered but did not take the command: "anyerror" holds as for a failed send.
    return SendFailed() || m_status == ovra::kNodeBusy;
}

// A timeout passes an empty reason to error 16; any other failure passes the text the link put
// into the error object.
void CScrScriptEngine::SendFailure(const COvraFenkCSError& error) {
    // "No response" only where the node gave none; otherwise what the link got instead.
    const std::string why = m_status == ovra::kTimeout ? std::string() : std::string(error.GetErrorText());
    RunTimeError(16, why, -1);
}

// Both conditions are needed: a cancelled status with no stop seen goes on to the ordinary failure
// test of the caller.
bool CScrScriptEngine::CommandStopped(const std::string& command) {
    if (!ovra::wasCancelled(m_status) || !StopSeen()) return false;
    // The run ends as stopped, not as failed: the node may still carry the command out.
    m_answerLength = 0;
    PostLogLine("//The command " + ovra::maskCommandText(command) + " was stopped while it waited for the node's answer.",
                0);
    return true;
}

// Must run after the length is checked and before CommandReport, which logs the "done" word only
// for length 0. An answer of just CR goes from length 1 to 0, while "A" CR keeps its length of 2.
void CScrScriptEngine::DropDoneMark() {
    // "Done" is the bare CR itself: it carries no answer text.
    if (m_status == kScrStatusDone && m_answerLength == 1 && m_answer[0] == '\r') m_answerLength = 0;
}

// Works as SendMenuCommand does, but with raw bytes. The parser gives index -1 for a command
// without bytes; list then stays null and the link gets a null pointer with length 0.
bool CScrScriptEngine::SendDatalinkCommand(int listIndex) {
    ScrLong unit = 0;
    ScrLong report = 0;
    m_stack.PopLong(unit);
    m_stack.PopLong(report);
    std::vector<std::uint8_t> bytes;
    const CScrDataCommands* list = (listIndex >= 0 && m_program) ? m_program->GetByteList(listIndex) : nullptr;
    if (list) bytes = list->Bytes();
    // This text serves the log and the stop message only; the node gets the bytes themselves.
    // Bytes 1 and 255 read "b:1,255".
    std::string command = "b:";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) command += ',';
        command += std::to_string(bytes[i]);
    }
    // Cleared here because the flag may still be set from an earlier menu command, and this answer
    // would then be masked.
    m_secretAnswer = false;
    if (report != 0) PostLogLine("//Cmd:  Fe(" + std::to_string(unit) + ")  " + command, 0);
    COvraCore* link = m_link.load();
    if (!link) {
        m_answerLength = 0;
        RunTimeError(15, -1);
        return false;
    }
    m_answerLength = kAnswerSize;
    COvraFenkCSError error;
    m_status = link->NPHSendDatalinkCmd(static_cast<std::int16_t>(unit), bytes.empty() ? nullptr : bytes.data(),
                                        static_cast<int>(bytes.size()), m_answer.data(), &m_answerLength, &error);
    if (m_answerLength < 0 || m_answerLength > kAnswerSize) m_answerLength = 0;
    DropDoneMark();
    if (CommandStopped(command)) return true;
    if (SendFailed()) {
        m_answerLength = 0;
        // An empty data-link command only probes the link: its failure is kept as status alone.
        if (!list) return true;
        SendFailure(error);
        return false;
    }
    return true;
}

// Logs the outcome of the last send from the members it left behind: a status word, the answer, or
// both. With hex the answer is shown as a dump, otherwise as text by way of m_pending.
void CScrScriptEngine::CommandReport(bool hex) {
    auto answerPart = [&] {
        if (m_answerLength < 0) {
            RunTimeError(17, -1);
            return;
        }
        if (hex) {
            PostLogLine(m_secretAnswer ? std::string("****") : HexDump(), 0);
        } else {
            AnswerToPendingText();
            OpPostLog();
        }
    };
    const ScrOwnerTexts& words = ScrStatusWords();
    switch (m_status) {
        case kScrStatusIllegal:
        case kScrStatusRights:
        case kScrStatusFunctional:
            // The status word is posted first; a text answer then replaces it in m_pending, so the
            // two appear as separate log entries.
            m_pending = m_status == kScrStatusIllegal ? words.illegal
                        : m_status == kScrStatusRights ? words.rights
                                                       : words.functional;
            PostLogLine(m_pending, 0);
            if (m_answerLength != 0) answerPart();
            break;
        case kScrStatusDone:
            if (m_answerLength == 0)
                PostLogLine(words.done, 0);
            else
                answerPart();
            break;
        case kScrStatusUnknown:
            PostLogLine(words.unknown, 0);
            // For an unknown status only a hex report adds the answer; a text report stops at the
            // status word.
            if (hex && m_answerLength != 0) answerPart();
            break;
        case ovra::kNodeBusy:
            PostLogLine("NODE BUSY", 0);
            break;
        // Failed sends land here too. Their length was set to 0, so nothing is added to what the
        // error itself reported.
        default:
            if (m_answerLength != 0) answerPart();
            break;
    }
}

// Rebuilds m_pending from the answer, with uniform line ends and without bytes that are neither
// printable nor white space. A secret answer becomes "****" whatever its length.
void CScrScriptEngine::AnswerToPendingText() {
    m_pending.clear();
    if (m_secretAnswer) {
        m_pending = "****";
        return;
    }
    const int n = std::min(m_answerLength, kAnswerSize);
    for (int i = 0; i < n; ++i) {
        const std::uint8_t c = m_answer[static_cast<std::size_t>(i)];
        if (c == '\r' || c == '\n') {
            // LF CR, CR LF, CR and LF each make one line end.
            if (i + 1 < n) {
                const std::uint8_t d = m_answer[static_cast<std::size_t>(i + 1)];
                // Only a differing partner is swallowed. In CR LF LF the first two bytes make one
                // line end and the last LF a second one, so blank lines survive.
                if ((d == '\r' || d == '\n') && d != c) ++i;
            }
            m_pending += "\r\n";
        } else if (isPrintable(c) || isSpace(c)) {
            m_pending += static_cast<char>(c);
        }
    }
}

// Each row holds a four-digit offset, up to 16 bytes in hex and the same bytes as characters, with
// '.' for those not printable. No answer gives an empty string. The caller must mask secrets, as
// this method does not look at m_secretAnswer.
std::string CScrScriptEngine::HexDump() const {
    static const char* digits = "0123456789abcdef";
    std::string out;
    std::string chars;
    const int n = std::min(m_answerLength, kAnswerSize);
    for (int i = 0; i < n; ++i) {
        if (i % 16 == 0) {
            char offset[16];
            std::snprintf(offset, sizeof offset, "%04x", static_cast<unsigned>(i & 0xFFFF));
            out += offset;
            out += "  ";
        }
        const std::uint8_t c = m_answer[static_cast<std::size_t>(i)];
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
        chars += isPrintable(c) ? static_cast<char>(c) : '.';
        // A full row is closed here, and a line end is added only if more bytes follow, so the
        // dump never ends in an empty line.
        if (i % 16 == 15) {
            out += ' ';
            out += chars;
            chars.clear();
            if (i + 1 < n) out += "\r\n";
        }
    }
    // Pads a short last row so its characters line up with the rows above: with 18 bytes the last
    // row has 2, so 14 * 3 = 42 blanks are added.
    if (n % 16 != 0) {
        out.append(static_cast<std::size_t>(16 - n % 16) * 3, ' ');
        out += ' ';
        out += chars;
    }
    return out;
}

// Runs the push and marks the new value as secret if the answer was.
template <class Push>
void CScrScriptEngine::PushSecretOrPlain(Push push) {
    // The count shows whether the push succeeded. On a full stack nothing is added, and marking
    // the top would then hit an older value.
    const int before = m_stack.GetCount();
    push();
    // What the answer to a secret's read gives is that secret: no log shows it.
    if (m_secretAnswer && m_stack.GetCount() > before) m_stack.MarkTopSecret();
}

// Turns the last answer into one stack value: code 13 gives the text, 12 a float, 10 and 11 a
// whole number. Other codes push nothing.
void CScrScriptEngine::ConvertAnswer(int code) {
    const int n = std::min(m_answerLength, kAnswerSize);
    if (code == 13) {
        std::string s;
        // The text ends at the first zero byte. An empty answer gives an empty string here,
        // whereas the numeric codes raise error 17.
        for (int i = 0; i < n && m_answer[static_cast<std::size_t>(i)] != 0; ++i)
            s += static_cast<char>(m_answer[static_cast<std::size_t>(i)]);
        PushSecretOrPlain([&] { PushString(std::move(s)); });
        return;
    }
    if (code < 10 || code > 12) return;
    if (n < 1) {
        RunTimeError(17, -1);
        return;
    }
    auto at = [&](int i) { return m_answer[static_cast<std::size_t>(i)]; };
    int i = 0;
    // Skips ahead to the first digit, point, or sign directly before a digit. In "Temp: -12.5 C"
    // that is the '-'; an answer without any such place raises error 18.
    for (; i < n; ++i) {
        const std::uint8_t c = at(i);
        if (ScrIsDigit(c) || c == '.') break;
        if ((c == '+' || c == '-') && i + 1 < n && ScrIsDigit(at(i + 1))) break;
    }
    if (i >= n) {
        RunTimeError(18, -1);
        return;
    }
    std::string text(1, static_cast<char>(at(i)));
    bool point = at(i) == '.';
    bool digits = ScrIsDigit(at(i));
    bool invalid = false;
    // Collects the number up to the first character that cannot belong to it. "-12.5 C" stops at
    // the blank, which strtod ignores, giving -12.5. A letter or a second point makes the number
    // invalid, and is kept in the text so the message shows it: "12C" is reported as "12C".
    for (++i; i < n; ++i) {
        const std::uint8_t c = at(i);
        if (text.size() >= static_cast<std::size_t>(kTokenSize)) break;  // the token holds 4095 characters
        if (ScrIsDigit(c)) {
            text += static_cast<char>(c);
            digits = true;
        } else if (c == '.' && !point) {
            text += '.';
            point = true;
        } else if (ScrIsLetter(c) || c == '.') {
            text += static_cast<char>(c);
            invalid = true;
            break;
        } else {
            text += static_cast<char>(c);
            break;
        }
    }
    // A point alone is no number: "OK." starts a token at its point and ends in error 19.
    if (!digits) invalid = true;
    double value = 0.0;
    if (!invalid) {
        char* end = nullptr;
        value = std::strtod(text.c_str(), &end);
        // The finite test catches digit strings too large for a double, which strtod returns as
        // infinity.
        if (end == text.c_str() || !std::isfinite(value)) invalid = true;
    }
    if (invalid) {
        char message[kTokenSize + 128];
        std::snprintf(message, sizeof message,
                      "invalid number has been found : (%s) in the network elements answer buffer",
                      m_secretAnswer ? "****" : text.c_str());
        RunTimeError(19, message, -1);
        return;
    }
    PushSecretOrPlain([&] {
        if (code == 12) {
            PushFloat(static_cast<float>(value));
        } else {
            // Cuts toward zero, so -12.5 becomes -12, and limits the value while it is still a
            // double: converting one outside the range of ScrLong is undefined.
            const double t = std::trunc(value);
            const double lo = static_cast<double>(kScrLongMin);
            const double hi = static_cast<double>(kScrLongMax);
            PushLong(static_cast<ScrLong>(t < lo ? lo : (t > hi ? hi : t)));
        }
    });
}
