/*
 * Supplies the texts that the node operations show in questions and failure messages, looked up by
 * number. A request goes first to the table held here and, when the number is not in it, on to the
 * progress strings, so callers need not know which table holds a text. The table is constant once
 * built, and lookups hand out strings of their own, so no caller can alter what another one reads.
 */
#include "shell/ops/OpsStrings.h"

#include "base/StringTable.h"
#include "shell/progress/PrgsStrings.h"

namespace {

// Reached only through OpsStr, which adds the fallback. The reference stays valid after the call
// because the table is a static local, not a temporary.
const base::StringTable& opsStrings() {
    // Built on the first call and reused afterwards, so a lookup made during another file's static
    // initialisation still finds it filled. Texts are stored raw: 142 and 144 keep their two %s
    // places, which whoever asks for them has to fill in, in that order. Some numbers are chosen
    // by the caller's state: Send All with a node file open asks 255 when the node has outdoor
    // units and 256 when it has none, so both must stay present.
    static const base::StringTable table = {
        {110, "Do you want to open the appropriate setting page to correct this problem."},
        {118,
         "Vantor Manager could not open the connection using the serial port parameters of Manager Options. "
         "Do you want to connect with Connection Tool?\n\nWarning! There are several settings that can cut the "
         "management connection permanently. Consider carefully before proceeding!"},
        {126,
         "New node software has been activated. Vantor Manager should refresh the node information now. To do "
         "this all windows must be closed. If you chose No, then any new features in the software will be "
         "unavailable until the next connection to this node.\n\nDo you want Vantor Manager to refresh now?"},
        {142, "%s Settings - %s"},
        {144, "%s Settings - %s"},
        {167,
         "The hardware configuration of the network element and the node file are not the same. The node file "
         "data can not be sent to the network element."},
        {176, "Password for network element privileges is not correct."},
        {177, "Send has been cancelled."},
        {197,
         "The network element configuration has been changed. To refresh the view it is necessary to close "
         "some of Vantor Managers windows."},
        {204, "Sending hardware reset and refreshing..."},
        {248,
         "The protection mode in the file and the node are different. To continue the download the protection "
         "mode of the node must be the same as that in the file. Do you change this setting and reset the node "
         "now?"},
        {255,
         "Using a file to configure the node may interrupt traffic on any operating hops. Do you want to update "
         "the node configuration from this file?"},
        {256,
         "Sending these settings to the node may interrupt traffic on any operating hops. Do you want to "
         "continue with sending these settings?"},
        {269,
         "The alarm modification was cancelled. This will leave the network element alarm configuration in an "
         "unknown state.\n\nComplete the alarm update again or restore the network element to the original "
         "configuration."},
        {270, "Could not open the connection to the network element. Check the cable and connection settings."},
        {271, "Could not configure the Windows COM component."},
        {272,
         "The network element is password protected and no access rights to modify the alarm "
         "configuration.\n\nActivate access rights and retry the alarm configuration update."},
        {274,
         "Communication problems occurred while modifying the alarm configuration. This will leave the network "
         "element alarm configuration in an unknown state.\n\nComplete the alarm update again or restore the "
         "network element to the original configuration."},
        {1553, "Refreshing the network element equipment structure data..."},
        {1558,
         "There is no change in the network element equipment structure. Refreshing the view is not required."},
        {1559,
         "There are changes in the network element.\nRefreshing the Manager view requires closing all "
         "windows.\nDo you want to continue?"},
        {2802,
         "Could not open the Alarm Help information. Either the help file does not exist or there is no "
         "information for this alarm."},
        {5718, "Are you sure you want to reset all performance counters\n in the network element?"},
        {5725, "Could not reset the performance counters."},
        {5727, "All performance counters were reset successfully"},
        {61451,
         "The network element is set to 2IU protection, but there is only one indoor unit present. Either the "
         "second indoor unit is missing or is not in 2IU protection mode. The Commissioning Wizard cannot "
         "continue in this situation.\n\nTo set both units to 2IU mode, turn off the power to the second indoor "
         "unit and then turn it back on. It will then restart in 2IU protection mode.\n\nOnce this is done "
         "reconnect with Vantor Manager and run the Commissioning Wizard again.\n\nIf you want to change the "
         "protection node to another protection equipment type use the Network Element Settings dialog box "
         "instead."},
        {61487, "Select the outdoor unit to use for the automatic fading margin measurement."},
        {61488, "Select the outdoor unit for RX-level monitoring."},
        {61489,
         "Could not open the user manual. Either the user manual does not exist or it is not possible to open "
         "the file."},
        {61490,
         "This will clear the alarm history from each supported unit in the network element.\n\nDo you want to "
         "continue?"},
        {61491,
         "Some units do not support alarms history clearing.\nTherefore history data is not completelly "
         "cleared."},
    };
    return table;
}

}  // namespace

namespace tesk {
// Returns a string by value, so callers can join more text to it: a failed serial link puts its
// reason and a blank line before text 118 in one question.
std::string OpsStr(std::uint32_t id) {
    // This table wins when both hold the same number, so adding an entry here hides a progress
    // string of that number from callers of OpsStr.
    if (opsStrings().contains(id)) return opsStrings().get(id);
    // Text 183, for example, shown when a buffer cannot be allocated, has no entry above: contains
    // answers false and the number is passed on unchanged to the progress strings.
    return PrgsStr(id);
}
}  // namespace tesk
