#include "shell/app/ShellStrings.h"

namespace tesk {

// The table is built on the first call and lives until the program ends, so the reference may be
// kept.
const base::StringTable& shellStrings() {
    // Ids are not strictly in order (5518 stands after 5762), so search the whole list before
    // adding one. Some texts stand under two ids, as "Script Tool" does under 102 and 3132, and a
    // change of wording has to be made in both. Long messages are joined from adjacent literals,
    // so the space at the end of a piece is part of the sentence. Entry 61501 holds a %s that
    // LoadStr returns unfilled, and 63449 to 63451 consist only of spaces, whose number is their
    // content.
    static const base::StringTable table = {
        {100, "Equipment View"},
        {102, "Script Tool"},
        {103, "Software Management"},
        {111, "Ovra Logging Window"},
        {128, "Vantor Manager"},
        {138, "Connecting to the network element..."},
        {150, "Reading attributes from the network element..."},
        {158, "Do you want to send the modifications to the network element?"},
        {159, "Do you want to read information from the network element?"},
        {160, "Do you want to disconnect from the network element?"},
        {161, "Do you want to exit Vantor Manager?"},
        {164,
         "Vantor Manager could not read the hardware configuration of the network element.\nIf the network "
         "element has just been switched on, wait a moment and try again."},
        {181, "The selected node is not supported by the Vantor Manager and can not be managed with it."},
        {182,
         "The selected node contains a unit which is not supported by Vantor Manager. Vantor Manager is not "
         "compatible with this version of the hardware. Check the version of Vantor Manager."},
        {183,
         "Vantor Manager has run out of memory. Close any other applications and unnecessary documents in "
         "your system and try again."},
        {193, "Refreshing names from the node..."},
        {198,
         "Vantor Manager could not read the equipment structure of the network element. \nIf the network "
         "element has just been switched on, wait a moment and try again."},
        {199,
         "Vantor Manager could not read the software version information from the network element.\nIf the "
         "network element has just been switched on, wait a moment and try again.\nIf this problem "
         "continues then one of the outdoor units may not be responding to commands.\nReset the indoor unit "
         "and try again."},
        {200, "Refreshing configuration attributes..."},
        {266, "Connection to node is lost. Refresh to attempt reconnection."},
        {1553, "Refreshing the network element equipment structure data..."},
        {1554, "Scanning the network element equipment structure..."},
        {2800, "Alarm History"},
        {2801, "Current Alarms"},
        {3132, "Script Tool"},
        {5002, "Report View"},
        {5003, "Paper size is too small"},
        {5008, "Print error"},
        {5020,
         "There is no appropriate connection to the network element. Check the cable and any connection device."},
        {5022, "Report view export"},
        {5516, "Measurements"},
        {5517, "Counters"},
        {5716, "Creating measurement database."},
        {5760, "Refreshing"},
        {5761, "Reading measurement data."},
        {5762, "Reading counters data."},
        {5518, "Statistics"},
        {6300, "Cross-connections"},
        {8023, "Sending..."},
        {8313, "Forced Controls"},
        {8314, "Internal Tests"},
        {8315, "Loopbacks"},
        {8316, "Measurement Interface"},
        {57344, "Vantor Manager"},
        {57345, "Ready"},
        {60448, "Copyright (C)"},
        {60449, "Dravo Quandel Networks."},
        {60450, "All rights reserved."},
        {60451, "Dravo Quandel Networks"},
        {61448, "4.12"},
        {61450, "Nodefile"},
        {61492, "Do you want to disconnect from the network element and exit Vantor Manager?"},
        {61493, "Do you want to exit Vantor Manager and loose all the changes?"},
        {61501, "VM_%s"},
        {63449, " "},
        {63450, "      "},
        {63451, "                         "},
    };
    return table;
}

// A missing id gives an empty string and no error, so a mistyped number shows up as blank text on
// the screen.
std::string LoadStr(std::uint32_t id) {
    return shellStrings().get(id);
}

}  // namespace tesk
