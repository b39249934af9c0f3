/*
 * Supplies the wording of progress windows, connection templates and password messages by numeric
 * id. A lookup tries the table here first and falls back to the shell's table, so callers need not
 * know which of the two holds an id. Many entries are printf-style templates: the lookup hands
 * them out unformatted, and the caller fills in the numbers, as the countdown in WaitActors.cpp
 * does with the seconds left. The table is constant once built, so the lookups share no state that
 * changes.
 */
#include "shell/progress/PrgsStrings.h"

#include "base/StringTable.h"
#include "shell/app/ShellStrings.h"

namespace tesk {

namespace {
// Keeping the table inside a function means it is built on the first lookup, so code that runs
// during static initialisation can already ask for a text. C++ guarantees that this happens once
// even when several threads make the first call together.
const base::StringTable& table() {
    // The placeholders are a contract with the code that formats each text: their number, order
    // and type must stay as they are when the wording changes. Entry 117 takes port, speed and
    // address, while 216 takes five numbers: port, speed, time, address, time. Entry 1101 takes
    // minutes and then seconds, and its %.2d pads the seconds, so 2 and 5 read 2:05. Entry 214 is
    // a comma-separated list of speeds and not a sentence, so it must not be reworded. Entries are
    // found by id, and their order here follows no numbering.
    static const base::StringTable t = {
        {117, "WP=COM,PORT=%d,SPEED=%d,WP=NEFENK,ADDR=%d,TIME=2000,RETRY=3"},
        {122, "Waiting after a hardware reset (%d seconds remaining)..."},
        {1101, "Recording values for commissioning report (%d:%.2d remaining)"},
        {1103, "Commissioning Report - Recording Values"},
        {1104, "Commissioning Report - Preparing the Measurement"},
        {1105, "Letting the counters settle (%d seconds remaining)..."},
        {1106, "Resetting the performance counters..."},
        {123, "Sending hardware reset..."},
        {260, "Setting hop parameters..."},
        {194, "Reading the radio channels..."},
        {195, "Sending excluded channels..."},
        {196, "Reading radio noise levels..."},
        {61470, "Setting the channel spacing..."},
        {137,
         "Vantor Manager could not communicate with the network element. Check the cable and any connection "
         "device."},
        {162,
         "Vantor Manager could not open the connection to the network element. Check the cable and any "
         "connection settings."},
        {204, "Sending hardware reset and refreshing..."},
        // Captions of the sends' windows: a window looks its caption up here.
        {139, "Sending model to the network element..."},
        {165, "Sending node file to the network element..."},
        {212, "Initializing speed scanning..."},
        {213, "Scanning connection at speed %d baud..."},
        {214, "9600,115200,19200,57600,38400,4800,2400,1200,600,300,110"},
        {215, "Autoscan for connection speed..."},
        {216, "WP=COM,PORT=%d,SPEED=%d,TIME=%d,RETRY=0,WP=NEFENK,ADDR=%d,TIME=%d,RETRY=1"},
        {217, "WP=FE,ID=%d,TIME=%d,RETRY=1,WP=OPT,PR=FENKDL"},
        {220, "Restoring unit configuration..."},
        {221, "Making backup for unit configuration..."},
        {222, "Scaning for backed up configurations..."},
        {226, "Building fault code list..."},
        {231, "Refreshing fault attributes..."},
        {232, "Building PI bit cross-connection list..."},
        {237, "Sending PI bit crossconnections..."},
        {242, "Refreshing I/O line attributes..."},
        {244, "Sending fast\\slow channel cross-connections..."},
        {246, "Building fast/slow channel cross-connection list..."},
        {275, "Switching to Class of Service mode (%d seconds remaining)"},
        {276, "Switching to Classic mode (%d seconds remaining)"},
        {9000, "There is no way to create the timer."},
        {9001, "Sending attributes to the node..."},
        {9002, "Refreshing attributes from the node..."},
        {9003, "Sending..."},
        {9004, "Refreshing..."},
        {9005,
         "Vantor Manager could not read the hardware configuration of the network element. \nIf the network "
         "element has just been switched on, wait a moment and try again."},
        {9006,
         "Vantor Manager could not write modifications to the network element. \nIf the network element has "
         "just been switched on, wait a moment and try again."},
        {9011, "Name"},
        {9012, "Location"},
        {9014, "Empty"},
        {9015,
         "Vantor Manager has run out of memory. Close any other applications and unnecessary documents in "
         "your system and try again."},
        {9017, "Vantor Manager encountered a problem reading configuration data from the network element."},
        {9018, "Vantor Manager encountered a problem sending modifications to the network element."},
        {9020, "Waiting (%d seconds remaining)..."},
        {9021, "The following attributes could not be read:"},
        {9022, "The following attributes could not be sent:"},
        {9025, "Unit name"},
        {9026, "Software version"},
        {9202, "Confirmation of the new password is not correct."},
        {9203, "An empty password is not a valid password. Give a password which is not empty."},
        {9205, "The password was successfully changed."},
        {9206, "Previously used password can not be used again."},
        {9207, "The node has not accepted this password."},
        {9208, "The new password has to be seven characters long."},
        {9209,
         "The old password has been refused by the node. Without giving the correct password you can not "
         "change it."},
        {9210,
         "To continue the management session you must give the appropriate password for the far-end of this "
         "radio hop. Please note that this password may be different than that needed for the node being "
         "managed."},
        {9211,
         "Using node security requires the use of a password.\nAre you sure that you want to activate "
         "security?"},
        {61475, "Waiting after a warm reset (%d seconds remaining)..."},
        {61499, "Waiting after changing capacity (%d seconds remaining)..."},
        {61480, "Sending restore factory defaults and refreshing..."},
        {61482, "Waiting after restoring factory defaults (%d seconds remaining)..."},
    };
    return t;
}
}  // namespace

// An id present in both tables gets the text from this one, so adding an entry here overrides the
// shell's wording for callers of this function only.
std::string PrgsStr(std::uint32_t id) {
    // Presence decides, not content: an entry with an empty text here would still hide the shell's
    // text.
    if (table().contains(id)) return table().get(id);
    return LoadStr(id);
}

}  // namespace tesk
