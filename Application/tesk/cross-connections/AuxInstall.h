// The AUX channel pages: the AUX and PPP sheet, the fault settings sheet and the AUX unit's fast and
// slow channel pages, hooked into the main frame, the IP interface page and the unit sheets.
#pragma once

namespace tesk {
void installAuxChannelPages();
// The fault settings sheet: alarm settings (connected), PI-bit cross-connections and I/O lines (with
// AUX units), run modally.
void RunFaultSettingsSheet();
}  // namespace tesk
