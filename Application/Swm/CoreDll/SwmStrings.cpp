/*
 * Looks up display texts and node command templates by id, and fills in printf-style templates.
 * The table is built on first use and shared from then on.
 */
#include "SwmStrings.h"

#include <cstdarg>
#include <cstdio>

#include "base/StringTable.h"

namespace swm {

namespace {

const base::StringTable& table() {
    // Ids 144 to 147 and 148 to 154 must stay consecutive and in this order: CSwmSwUnit adds the
    // status or activity value to the first id of each run.
    static const base::StringTable t{
        {144, "Valid"},
        {145, "Invalid"},
        {146, "Empty"},
        {147, "Locked"},
        {148, "Active"},
        {149, "Active-pending"},
        {150, "Inactive"},
        {151, "Running Task"},
        {152, "Waiting"},
        {153, "Running Task/Waiting"},
        {154, "Ended Task"},
        {155, "%d/%m/%Y %H:%M:%S"},
        {156, "m:11,1,2,1,%ld"},
        {157, "m:11,1,4,1,%ld,%s"},
        {158, "m:11,1,200,2,%ld,%d,%ld"},
        {159, "m:11,1,200,3"},
        {160, "m:11,1,3,%ld"},
        {161, "m:11,2"},
        {162, "m:11,1,2,2,%ld"},
        {163, "m:11,1,5,%ld"},
        {165, "k:11,1,200,1"},
    };
    return t;
}

}  // namespace

const std::string& text(std::uint32_t id) {
    return table().get(id);
}

std::string format(const char* fmt, ...) {
    // Node commands are at most 259 characters once formatted.
    char buf[260];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

}  // namespace swm
