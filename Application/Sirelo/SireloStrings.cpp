/*
 * Keeps the alarm configuration's texts and node commands in one table, looked up by id.
 */
#include "SireloStrings.h"

#include "base/StringTable.h"

namespace sirelo {

namespace {

const base::StringTable& table() {
    // Built on the first call and kept to the end of the program, so references handed out stay
    // valid. AlarmCommand fills in SB and ID by name; CommandBytes fills the two %d of 26016 with
    // hop and then FE, so their number and order must stay.
    static const base::StringTable t{
        {25002, "m:4,1"},
        {25004, "m:4,2,0"},
        {25005, "k:6,2,1,1"},
        {25006, "k:6,6,1,SB,ID,3,1,0"},
        {25007, "k:6,6,1,SB,ID,3,1,1"},
        {25008, "Configuring alarms..."},
        {25009, "m:6,6,1,SB,ID,6,0"},
        {25010, "Warning"},
        {25011, "m:4,20,4"},
        {25012, "m:4,20,5"},
        {26001, "Sarn - Operation failure"},
        {26002, "Sarn - Interface failure"},
        {26003, "Sarn - Open failure"},
        {26004, "Sarn - Database failure"},
        {26005, "Sarn - Empty response string"},
        {26006, "Sarn - Missing rights"},
        {26007, "Sarn - Illegal command"},
        {26008, "Sarn - Functional error"},
        {26009, "Sarn - Wrong format answer"},
        {26010, "Sarn - General failure"},
        {26011, "Sarn - OK"},
        {26012, "Sarn - Undefined status"},
        {26013, "Response buffer empty."},
        {26015, "Incorrect response format."},
        {26016, "k:20,1,%d,%d,"},
        {26017, "Sarn - Extended error"},
    };
    return t;
}

}  // namespace

const std::string& SireloString(unsigned id) {
    return table().get(id);
}

}  // namespace sirelo
