// The main frame's node operations and tools, hooked into its menus.
#pragma once

namespace tesk {
// Send All, Send Install All, Network Settings, oscillator calibration, the Refresh and Send fallbacks
// and the re-read after activated software.
void installNodeOperations();
// Options, help, the hop measurement tools, the modal tools of the alarm and diagnostic libraries,
// commissioning and the alarm and performance commands of the main frame.
void installFrameTools();
}  // namespace tesk
