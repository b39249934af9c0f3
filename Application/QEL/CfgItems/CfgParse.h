// Number and address parsing with the rules the node's texts and node files were written for.
#pragma once
#include <cstdint>
#include <string>

// atol of a 32-bit platform: white space, sign, digits up to the first other character;
// *ok false when no digit starts the text. Saturates at the 32-bit range.
long CfgParseLong(const std::string& text, bool* ok = nullptr);
// "%lu" of a 32-bit platform (a minus wraps); saturates at 0xFFFFFFFF.
unsigned long CfgParseULong(const std::string& text, bool* ok = nullptr);
// "%f" times scale, rounded to single precision, truncated toward zero (0 when unreadable).
long CfgScaleReal(const std::string& text, long scale, bool* ok = nullptr);

// Dotted address to a 32-bit address, first part most significant: the text is cut at its
// first three dots, each part trimmed and read as a decimal; a text without dots gives the
// number it starts with. A part outside 0..255 would spill into its neighbour: *ok is then
// false (and 0 returned).
std::uint32_t IPTextToDWORD(const std::string& text, bool* ok = nullptr);
// "%d.%d.%d.%d", most significant byte first.
std::string DWORDToIPText(std::uint32_t address);
