/*
 * Builds log lines for node commands and their answers, putting a mask where a secret would show.
 * A command is first stripped of its far-end prefixes, then compared field by field with tables of
 * secret writes and reads. For a write, the match yields the offset where the value starts, and
 * the text is cut there; for a read, the command decides whether the answer is masked. The tables
 * are the only knowledge of what is secret, so a new secret command needs an entry in them.
 */
#include "ovra/LogMask.h"

#include <cstdio>
#include <vector>

namespace ovra {

namespace {

constexpr const char* kMask = "****";

// Secret writes: the value follows the last field of the pattern. '*' matches one field.
const std::vector<std::vector<std::string>>& secretWrites() {
    // Each entry ends just before the value, because the masking offset is counted from the
    // pattern's last field.
    static const std::vector<std::vector<std::string>> p = {
        {"m:10", "1"},                                      // session password
        {"m:10", "4", "3"},                                 // new password
        {"k:6", "2", "200", "3", "4", "1"},                 // 2k password
        {"k:6", "2", "200", "2", "2", "1", "1"},            // read-only community
        {"k:6", "2", "200", "2", "2", "2", "1"},            // read-write community
        {"m:6", "2", "200", "6", "2", "*", "3", "2", "1"},  // OSPF authentication data
    };
    return p;
}

// Secret writes whose value is binary and follows the prefix without a comma: a trap destination
// row carries its community.
const std::vector<std::string>& secretBinaryWrites() {
    // No comma at the end: the first byte after the prefix already belongs to the value.
    static const std::vector<std::string> p = {"k:6,2,200,2,1,1,1,1"};
    return p;
}

// These mirror the writes with 0 in place of the final 1; the trap row read has its row number
// after that 0.
const std::vector<std::vector<std::string>>& secretReads() {
    static const std::vector<std::vector<std::string>> p = {
        {"k:6", "2", "200", "2", "1", "1", "1", "0", "*"},  // one trap destination row
        {"k:6", "2", "200", "2", "2", "1", "0"},
        {"k:6", "2", "200", "2", "2", "2", "0"},
        {"m:6", "2", "200", "6", "2", "*", "3", "2", "0"},
    };
    return p;
}

// Drops far-end prefixes "k:20,1,<hop>,<unit>," (they may nest).
std::size_t innerStart(const std::string& s) {
    // For "k:20,1,3,0,m:10,1,abc" the head ends at 7, the hop at 9 and the unit at 11, so 11 is
    // returned. A prefix that lacks one of its commas is not skipped.
    std::size_t at = 0;
    for (;;) {
        if (s.compare(at, 7, "k:20,1,") != 0) return at;
        std::size_t p = at + 7;
        for (int field = 0; field < 2; ++field) {
            const std::size_t comma = s.find(',', p);
            if (comma == std::string::npos) return at;
            p = comma + 1;
        }
        at = p;
    }
}

// Returns at most maxFields fields and ignores the rest. Each entry in ends is the position in s
// of the comma after that field, or the size of s for the last one, so it stays valid as an offset
// into the whole command.
std::vector<std::string> split(const std::string& s, std::size_t from, std::size_t maxFields,
                               std::vector<std::size_t>* ends) {
    std::vector<std::string> fields;
    std::size_t p = from;
    while (fields.size() < maxFields) {
        const std::size_t comma = s.find(',', p);
        if (comma == std::string::npos) {
            fields.push_back(s.substr(p));
            ends->push_back(s.size());
            break;
        }
        fields.push_back(s.substr(p, comma - p));
        ends->push_back(comma);
        p = comma + 1;
    }
    return fields;
}

bool matches(const std::vector<std::string>& fields, const std::vector<std::string>& pattern) {
    // Extra fields are allowed here; callers that need an exact count compare the sizes
    // themselves.
    if (fields.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != "*" && pattern[i] != fields[i]) return false;
    }
    return true;
}

void appendPrintable(std::string& out, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = p[i];
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            // The longest output, such as "<0D>", takes five bytes with its terminating zero.
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        }
    }
}

}  // namespace

// *offset is set only when the result is true, and it counts from the start of command, far-end
// prefixes included.
bool secretWriteOffset(const std::string& command, std::size_t* offset) {
    const std::size_t start = innerStart(command);
    for (const auto& pattern : secretWrites()) {
        std::vector<std::size_t> ends;
        const auto fields = split(command, start, pattern.size() + 1, &ends);
        // The pattern's fields, then a value (which may itself hold commas).
        if (fields.size() == pattern.size() + 1 && matches(fields, pattern)) {
            *offset = ends[pattern.size() - 1] + 1;
            return true;
        }
    }
    for (const auto& prefix : secretBinaryWrites()) {
        // At least one byte must follow the prefix, otherwise there is no value to mask.
        if (command.size() > start + prefix.size() && command.compare(start, prefix.size(), prefix) == 0) {
            *offset = start + prefix.size();
            return true;
        }
    }
    return false;
}

bool isSecretRead(const std::string& command) {
    const std::size_t start = innerStart(command);
    for (const auto& pattern : secretReads()) {
        std::vector<std::size_t> ends;
        // One field more than the pattern is asked for, so that a longer command shows up as a
        // different count and does not match.
        const auto fields = split(command, start, pattern.size() + 1, &ends);
        if (fields.size() == pattern.size() && matches(fields, pattern)) return true;
    }
    return false;
}

std::string maskCommandText(const std::string& command, const char* mask) {
    std::size_t offset = 0;
    if (!secretWriteOffset(command, &offset)) return command;
    return command.substr(0, offset) + mask;
}

std::string logCommand(int unit, const std::uint8_t* command, std::size_t length) {
    std::string out = "> [" + std::to_string(unit) + "] ";
    // Built with an explicit length, so zero bytes in a binary value don't cut the text short, and
    // offsets in it are also offsets into command.
    const std::string text(reinterpret_cast<const char*>(command), length);
    std::size_t offset = 0;
    if (secretWriteOffset(text, &offset)) {
        // Nothing from the offset on is printed, so the log doesn't show the value's length
        // either.
        appendPrintable(out, command, offset);
        out += kMask;
    } else {
        appendPrintable(out, command, length);
    }
    out += "\r\n";
    return out;
}

std::string logAnswer(const std::uint8_t* command, std::size_t commandLength, const std::uint8_t* answer,
                      std::size_t length) {
    std::string out = "< ";
    const std::string text(reinterpret_cast<const char*>(command), commandLength);
    const bool refusal = length > 0 && (answer[0] == '?' || answer[0] == '!' || answer[0] == '#');
    if (isSecretRead(text) && length > 0 && !refusal) {
        out += kMask;
    } else {
        appendPrintable(out, answer, length);
    }
    out += "\r\n";
    return out;
}

}  // namespace ovra
