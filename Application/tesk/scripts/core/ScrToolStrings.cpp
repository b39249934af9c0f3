/*
 * Keeps the script tool's captions, messages, file filters and script fragments in one table and
 * hands them out by number. Str passes on the table's own text, while StrN goes through Str,
 * copies the text and writes a number into the copy, so a filled-in title never changes what the
 * next caller reads. The table is built at the first lookup and shared by all later ones.
 */
#include "ScrToolStrings.h"

#include "base/StringTable.h"

namespace scrtool {

namespace {
const base::StringTable& table() {
    // Built once, on the first call, which C++ guards against two threads arriving together; it
    // then lives until the program ends. Not all entries are plain messages: 3189 is script source
    // whose labels and line ends belong to the script's syntax. Its tests for illegalcmd,
    // missingrights and funcerror stand ahead of anyerror and done, so the first that holds
    // chooses the label, and each branch ends in goto end to keep it from running into the next
    // one.
    static const base::StringTable t = {
        {3131, "The debugging of the script has been finished."},
        {3132, "Script Tool"},
        {3133, "Script Tool (Debug)"},
        {3134, "The compilation of the script has finished with an error."},
        {3135, "Ln 000, Col 000"},
        {3136, "Ln %d, Col %d"},
        {3137, "Ln %d"},
        {3138, "This script is empty. It does not contain any script operations."},
        {3139, "The linking of the script has finished with an error."},
        {3141, "Script Tool (Paused)"},
        {3142, "Script Tool (Run)"},
        {3143, "The script has been stopped."},
        {3144, "The script has finished running."},
        {3145, "The script has been compiled. No errors were found."},
        {3146, "The script has been stopped at line %d.\r\n"},
        {3147, "Script has finished running at line %d.\r\n"},
        {3148, "Compiling..."},
        {3149, "Running...\r\n"},
        {3150, "The current step in the script has been stopped."},
        {3151, "Script Tool (Debug:Running)"},
        {3152, "The defined Functional Entity number is invalid. It can not be used as a command destination."},
        {3158, "Script has been paused at line %d.\r\n"},
        {3160, "The script has been stopped."},
        {3162, "The script is running again..."},
        {3163, "The specified Functional Entity has to be in the range (0 - 255)."},
        {3164, "The specified 'position numbers' refer to a missing Functional Entity."},
        {3165, "The level of position numbering is to large. It has to be below 8."},
        {3166, "Invalid Functional Entity definition."},
        {3167, "Invalid command definition."},
        {3168, "NE-command sending..."},
        {3169, "The running of the script has been interrupted."},
        {3170, "The current step in the script has been interrupted."},
        {3171, "The script has been aborted at line %d.\r\n"},
        {3172, "There was an error during resume. Running of the script can not be resumed."},
        {3173, "Script Tool%d"},
        {3174, "Script Tool %d(Debug)"},
        {3175, "Script Tool%d (Paused)"},
        {3176, "Script Tool%d (Run)"},
        {3177, "Script Tool %d(Debug:Running)"},
        {3178, "The specified name refers to a missing Functional Entity."},
        {3180, "St&op Debug"},
        {3181, "&Debug"},
        {3182, "*.spt"},
        {3183, "Script import"},
        {3184, "Script files"},
        {3185, "All files"},
        {3186, "Script export"},
        {3187, "&Pause"},
        {3188, "Resu&me"},
        {3189,
         "if(illegalcmd) ic\r\nif(missingrights) mr\r\nif(funcerror) fer\r\nif(anyerror) ae\r\nif(done) dn\r\n"
         "goto end\r\nic:\r\n//<\"ILLEGALCOMMAND\"\r\ngoto end\r\nmr:\r\n//<\"MISSINGRIGHTS\"\r\ngoto end\r\n"
         "fer:\r\n//<\"FUNCTIONERROR\"\r\ngoto end\r\nae:\r\n//<\"ANYERROR\"\r\ngoto end\r\ndn:\r\n"
         "//<\"DONE\"\r\ngoto end\r\nend:\r\n"},
        {3190, "Sending of the network element command can not be completed."},
        {3192,
         "Vantor Manager Script Tool Export File V1.00\r\n"
         "Copyright (c) Dravo Quandel Networks. All rights reserved.\r\n\r\n\r\n"},
        {3193, "Do you want the log pane content to be saved?"},
        {3194, "There is not enough memory to import this file!"},
        {3195, "There is not enough memory or disk space to finish the export succesfully!"},
        {3197, "Do you want to send the command to the network element?\nTo send press OK otherwise CANCEL."},
        {3198, "Select log file "},
        {3199, "Log files"},
        {3200, "*.log"},
        {3201, "The file size parameter is not a valid number."},
        {3202, "The file size parameter is out of the valid range. It must be in range [%d - %d KB]."},
        {3204, "The log file is not accessible. Specify a new file or disable the log option."},
        {3205, "The log file is not accessible or it has an invalid name. Enter a correct name."},
        {3206, "NE"},
        {3207, "The specified 'FE' number refers to a missing Functional Entity."},
        {3208,
         "//Main menu branch:\r\n// 1\tFault display\r\n// 2\tPerformance\r\n// 3\tConfiguration\r\n"
         "// 4\tLoopbacks\r\n// 5\tForced controls\r\n// 6\tMeasurements\r\n// 7\tIdentification\r\n"
         "// 8\tSoftware\r\n// 9\tSecurity\r\n// 10\tTests\r\n// 11\tMiscellaneous\r\n"},
        {3130, "The specified log file (%s) is already being used.\n\nDo you want to use instead file %s?"},
    };
    return t;
}
}  // namespace

// The caller gets a reference to shared text, not a copy of its own; a text that is to be changed
// must be copied first, as StrN does.
const std::string& Str(std::uint32_t id) {
    return table().get(id);
}

// Suits the texts with a single %d, such as the numbered titles and the "at line %d" messages.
// Texts 3136 and 3202 hold two and 3130 holds %s, so they need another way of filling: StrN(3136,
// 5) would give "Ln 5, Col %d".
std::string StrN(std::uint32_t id, int n) {
    std::string out = Str(id);
    const std::size_t at = out.find("%d");
    // The 2 is the length of "%d". With id 3176 and n = 2 the mark is found at index 11 of "Script
    // Tool%d (Run)" and the result is "Script Tool2 (Run)". A text without the mark comes back
    // unchanged.
    if (at != std::string::npos) out.replace(at, 2, std::to_string(n));
    return out;
}

}  // namespace scrtool
