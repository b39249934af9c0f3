// The program's cross-connection core: made at start-up, its node-file block registered with the model.
#pragma once

class CTeskApp;
class CCCOCore;

namespace tesk {

// Fills the cross-connection core seam (call before start-up).
void installCrossConnections();
// The application's core, or null without one. The unit pages check bus capacity and use changes with it.
CCCOCore* CcoCoreOf(const CTeskApp& app);

}  // namespace tesk
