// Expands node command templates written as printf formats, without trusting their conversions.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// One argument of a command template: a number or a text.
struct CfgArg {
    CfgArg(int v) : isText(false), number(v) {}
    CfgArg(unsigned v) : isText(false), number(v) {}
    CfgArg(long v) : isText(false), number(v) {}
    CfgArg(unsigned long v) : isText(false), number(static_cast<long long>(v)) {}
    CfgArg(long long v) : isText(false), number(v) {}
    CfgArg(std::string_view v) : isText(true), text(v) {}
    CfgArg(const std::string& v) : isText(true), text(v) {}
    CfgArg(const char* v) : isText(true), text(v) {}

    bool isText;
    long long number = 0;
    std::string_view text;
};

// Templates come from the definition table, so their conversions are data: each conversion
// ("%d", "%u", "%lu", "%lx", "%x", "%s", with flags, width and precision) takes the next
// argument; numbers are formatted as 32-bit values the way the node's firmware counts them
// ("%d" signed, the others unsigned), a text argument is printed as text whatever the
// conversion, and a number given to "%s" is printed in decimal. A conversion with no
// argument left stays as written, "%%" gives "%".
std::string CfgFormatTemplate(std::string_view tmpl, std::initializer_list<CfgArg> args);
void CfgFormatTemplateInto(std::string& out, std::string_view tmpl, const CfgArg* args, std::size_t count);

// The number of conversions in a template ("%%" not counted).
int CfgCountConversions(std::string_view tmpl);
