// The performance core as the application owns it while connected: the core over the application's
// model, link and timer service, with the model's change notice wired to it. The application deletes
// it before its model, so the notice can leave the model it listens to.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "shell/app/CoreSeams.h"
// Qt's "slots" keyword would swallow the core's member names.
#pragma push_macro("slots")
#undef slots
#include "alarms-performance/core/PmCore.h"
#pragma pop_macro("slots")

class CTeskApp;
class QWidget;

class CPmShellCore : public tesk::ShellCore {
public:
    explicit CPmShellCore(CTeskApp& app);
    ~CPmShellCore() override;
    void Close() override;

    CPMCore& Core() { return *m_core; }
    // Timers other than the application's service (tests drive them by hand); null: the service.
    void SetTimers(FmtTimers* timers);

private:
    class Env;
    std::unique_ptr<Env> m_env;
    std::unique_ptr<CPMCore> m_core;
};

namespace tesk {
// The application's performance core; null while not connected.
CPMCore* AppPmCore();
// The performance core a shell core holds; null for any other.
CPMCore* PmCoreOf(ShellCore* core);
// Builds (or, refresh set, brings up to date) the performance database behind the progress window,
// which offers Cancel. True when the caller may go on with what the node answered; false after a
// Cancel, a node that did not answer, or a build that got no unit, each failure said to the user.
bool RunPmDatabase(CPMCore& core, bool refresh, QWidget* parent);
// Says what a read of counters, measurements or statistics did not get (what: "The counters"):
// nothing (why, from the node or the link), or the items named: those the node gave no value for
// (unread), which show "Not readable", and those a Cancel left unasked (notRead), which show "Not
// read". Silent for a good read and a Cancel that took nothing.
void TellPmRead(long result, const std::string& what, const std::vector<std::string>& unread,
                const std::vector<std::string>& notRead = {});
// Fills the performance core's factory unless another part did.
void installPmCore();
}  // namespace tesk
