/*
 * Holds the script library's texts in one table and regroups five of them as status words. Both
 * objects are function-local statics, built once on the first call and returned by reference. The
 * first call of ScrStatusWords therefore also builds the table if nothing has used it yet.
 */
#include "ScrStrings.h"

const base::StringTable& ScrStringTable() {
    // Keys from 3501 are 3500 plus the error number, which CScrScripter counts on when it fills
    // its array, so a text can't move to another key.
    static const base::StringTable table{
        {3501, " not enough memory available"},
        {3502, " syntax error - no script instruction found"},
        {3503, " missing line information"},
        {3504, " no script has been defined"},
        {3505, " syntax error - invalid number found"},
        {3506, " syntax error - wrong token found"},
        {3507, " invalid 'FE' number found"},
        {3508, " syntax error - unexpected end of script"},
        {3509, " number has to be in the range (0 - 255)"},
        {3510, " 'FE'number has to be in the range (0 - 255)"},
        {3511, " syntax error - duplicate label definition"},
        {3512, " 'position numbers' refer to a missing 'FE'"},
        {3513, " the level of position numbering has to be less than 8"},
        {3514, ""},
        {3515, "no connection to the node"},
        {3516, "No response"},
        {3517, "Network elements answer buffer is empty"},
        {3518, "no number in the network elements answer"},
        {3519, "invalid number has been found : (%s) in the network elements answer buffer"},
        {3520, "(internal error) no number found in run-time data stack"},
        {3521, " name refers to a missing 'FE'"},
        {3600, "ILLEGAL COMMAND"},
        {3601, "MISSING RIGHTS"},
        {3602, "FUNCTIONAL ERROR"},
        {3603, "UNKNOWN ERROR"},
        {3604, "DONE"},
    };
    return table;
}

const ScrOwnerTexts& ScrStatusWords() {
    // The order follows the fields of ScrOwnerTexts and not the keys: done comes first although
    // its key, 3604, is the highest.
    static const ScrOwnerTexts words{ScrStringTable().get(3604), ScrStringTable().get(3600),
                                     ScrStringTable().get(3601), ScrStringTable().get(3602),
                                     ScrStringTable().get(3603)};
    return words;
}
