// Rules of the main frame's tool commands that need no window.
#pragma once
#include <string>

namespace tesk {
// The message string of an alarm-configuration status; 0 for a status that shows nothing.
unsigned AlarmConfigMessage(int status);
// Whether an outdoor unit of this type number can monitor its RX level, given the two capabilities of
// its software (73 for the first radio family, 76 for the second).
bool SupportsRxLevelMonitoring(int typeNumber, bool capability73, bool capability76);
// Whether the commissioning wizard may run on a connected node of this operating mode and indoor units.
bool CanCommissionConnected(unsigned operatingMode, int indoorUnits);
// The program's own help pages: the user manual and the alarm help, below the program's folder.
std::string UserManualPath();
std::string AlarmHelpPath();
}  // namespace tesk
