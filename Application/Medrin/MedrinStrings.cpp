/*
 * Supplies the wizard's texts and node commands from one table keyed by number, fills their
 * placeholders and makes foreign text fit for the XML report. Str looks an entry up, and Fill or
 * FillInt puts one value into it without escaping. Some entries carry markup of their own, so a
 * value from a node has to go through Escape before it is filled in, not the finished text
 * afterwards. Escape relies on xmlCharacter to tell real UTF-8 from 8-bit node text.
 */
#include "MedrinStrings.h"

#include <cstdint>

#include "base/StringTable.h"

namespace medrin {

namespace {

// Built on the first call, and the language guarantees that only one thread builds it. The entries
// do not stand in id order, so search the whole list before adding a number. Ids in the 6000s are
// texts for people, those in the 1000s are commands for the node.
const base::StringTable& table() {
    static const base::StringTable t{
        {6002, "SW product code: "},
        {6003, "SW product version: "},
        {6004, "HW product code: "},
        {6005, "HW product version: "},
        {6006, "Serial number: "},
        {6008, "Aborting..."},
        {6009, "Reading identifications"},
        {6010, "%s"},
        {6011, "<strong>Test clean up failed:</strong> The network element was not restored to the original "
               "configuration:\n%s"},
        {6012, "<strong>Test setup failed:</strong> %s"},
        {6030, "Test passed"},
        {6031, "Test failed"},
        {6036, "Warning"},
        {6040, "Diagnostic Wizard cannot operate when network element password protection is on.\n\n"
               "Disable Node Security Settings and try again."},
        {6041, "Test was not completed. Cancelled by user."},
        {6042, "Warning, problems occurred during testing"},
        {6043, "An error has occurred in refreshing equipment structure. The error is:\n%s\n\n"
               "Check the connection and try again."},
        {6045, "No supported tests available for current configuration or equipment type."},
        {6046, "No test cases have been selected.\nSelect at least one test from the list."},
        {6048, "%s: Reading SW code"},
        {6049, "%s: Reading SW version"},
        {6050, "%s: Reading HW code"},
        {6051, "%s: Reading HW version"},
        {6052, "%s: Reading serial number"},
        {6053, "Unit is missing."},
        {6032, "Test cannot be performed remotely when the radio hop is operating."},
        {6033, "Unit was installed but is currently missing.\nTest cannot be performed."},
        {6085, "HW/SW configuration"},
        {6086, "Unit identifications and product details."},
        {6019, "%s:\nCleaning up ..."},
        {6022, "Checking cable for errors..."},
        {6092, "Refresh after %u seconds"},
        {6106, "Reading alarms"},
        {6124, "Tests the Tarvex cable monitoring error counters for %d minute(s) to detect a faulty cable."},
        {6125, "Errors detected in the Tarvex %s cable. The Tarvex cable or connector is faulty.<p />Workaround:<p />"
               "Check that the cable is constructed correctly and that there is no water leaking into the cable or "
               "connectors."},
        {6126, "There were no faults detected in the cable.<p />This means that for the duration of the test there "
               "were no bit errors detected. It is possible that there are still faults with the cable that may not "
               "be apparent in the current conditions.<p />Workaround:<p />a) If problems are random in nature, try "
               "extending the testing time.<p />b) Use Tarvex loopback test (intrusive) for better fault detection "
               "accuracy."},
        {6127, "Unable to read error counters. Based on alarm(s) %s there are faults in the Tarvex cable.<p />"
               "Workaround:<p />Check that the Tarvex cable is constructed correctly and there is no water leaking "
               "into the cable or connectors."},
        {6128, "Signal quality measurement in the Tarvex %s cable indicates faulty cable.<p />Workaround:<p />Use "
               "Tarvex loopback test (intrusive)"},
        {6107, "Reading site name"},
        {6108, "Reading node type"},
        {6109, "Reading site location"},
        {6110, "General information"},
        {6111, "Reading site information"},
        {6112, "Site name: "},
        {6113, "Node type: "},
        {6114, "Site location: "},
        {6115, "Equipment name: "},
        {6116, "Group name: "},
        {6117, "Reading group name"},
        {6118, "Reading equipment name"},
        {6119, "<strong>Test case preparation failed:</strong> %s"},
        {1018, "k:6,2,1,1"},
        {1019, "m:4,20,4"},
        {1020, "m:4,20,5"},
        {1021, "m:4,20,1"},
        {1022, "m:4,20,2"},
        {1023, "m:4,20,3"},
        {1024, "m:4,1"},
        {1032, "k:11,4"},
        {1033, "k:6,5,72,200,2,99"},
        {1040, "k:7,200,1,%d"},
        {1041, "k:5,200,3,0"},
        {1042, "k:6,5,1,100,2,1,0"},
        {1044, "k:10,4,2,0"},
        {1069, "k:7,200,7,%d"},
        {1034, "m:4,8,0"},
        {1056, "m:4,6,0"},
        {1057, "m:4,7,0"},
        {1058, "m:4,2,0"},
    };
    return t;
}

}  // namespace

const std::string& Str(std::uint32_t id) {
    return table().get(id);
}

// Replaces the first %s only and does not scan the value, so a %s inside the value stays as it is.
// With "%s: Reading SW code" and "FE1" the place is 0, and the result is "FE1: Reading SW code". A
// format without %s comes back unchanged and the value is dropped.
std::string Fill(const std::string& format, const std::string& value) {
    const std::size_t at = format.find("%s");
    if (at == std::string::npos) return format;
    return format.substr(0, at) + value + format.substr(at + 2);
}

// Works like Fill, for the first %d: "k:7,200,1,%d" with 3 becomes "k:7,200,1,3".
std::string FillInt(const std::string& format, long long value) {
    const std::size_t at = format.find("%d");
    if (at == std::string::npos) return format;
    return format.substr(0, at) + std::to_string(value) + format.substr(at + 2);
}

namespace {

// The length of a well-formed UTF-8 character at text[i] that XML may hold; 0 when there is none.
std::size_t xmlCharacter(const std::string& text, std::size_t i) {
    // Plain char may be signed, and a byte such as 0xC3 would then be negative and miss the range
    // tests below.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    // The lead byte gives the length, and the mask keeps its payload bits. 0xC0 and 0xC1 could
    // only start overlong forms, 0xF5 and above would pass U+10FFFF, and 0x80 to 0xBF are
    // continuation bytes, so these all end in the return of 0. ASCII does too, which is why Escape
    // calls this for bytes from 0x80 only.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A character cut off at the end of the text is rejected here, before the loop could read past
    // the end.
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 =
        // 0xE9.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Two bytes need no test, since a
    // lead byte of at least 0xC2 already gives 0x80 or more.
    const bool shortest = (n == 3 && cp >= 0x800) || (n == 4 && cp >= 0x10000) || n == 2;
    // Surrogates, U+FFFE and U+FFFF are not allowed in XML. The upper limit still matters for lead
    // byte 0xF4: F4 90 80 80 decodes to 0x110000.
    const bool allowed = (cp < 0xD800 || cp > 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
    return shortest && allowed ? n : 0;
}

}  // namespace

// Apply it exactly once: a second pass would escape the ampersands of the first, and the reader
// would see the entities.
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // The header has no increment because a step can take one to four bytes; each path through the
    // body advances i itself.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // The program's own UTF-8 stays; any other byte is a node's 8-bit text, taken as Latin-1,
            // so the report stays well-formed whatever a node answers.
            if (const std::size_t n = xmlCharacter(text, i)) {
                out.append(text, i, n);
                i += n;
            } else {
                // Latin-1 codes equal the Unicode ones, so two bytes are enough: a lone E9 becomes
                // C3 A9. Only this one byte is used up, and the bytes after it are judged afresh.
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
                ++i;
            }
            // i has already moved on, so the increment at the end of the loop must be skipped.
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // XML holds no control character but tab and the line ends.
                out += c < 0x20 && c != '\t' && c != '\n' && c != '\r' ? '?' : static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

}  // namespace medrin
