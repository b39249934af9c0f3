// Any script text compiles or fails with a recorded error; what compiles runs to an end within the
// step budget (no node attached, so commands end the run; waits pass on a fake clock).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ScrScripter.h"
#include "base/FakeClock.h"

namespace {

class Host : public base::MessageTarget {
public:
    explicit Host(CScrScripter& s) : m_scripter(s) {}
    bool post(base::MessageId id, std::uintptr_t, std::intptr_t) override {
        if (id == base::registerMessage("ScripterT0FuncCall")) {
            m_scripter.ScrLogWMProcessed();
            return true;
        }
        std::lock_guard<std::mutex> g(m_mutex);
        ++m_notices;
        m_cv.notify_all();
        return true;
    }
    void waitNotice(int n) {
        std::unique_lock<std::mutex> lk(m_mutex);
        m_cv.wait(lk, [&] { return m_notices >= n; });
    }
    int notices() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_notices;
    }

private:
    CScrScripter& m_scripter;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_notices = 0;
};

struct Rig {
    Rig() : clock(true), scope(clock), host(std::make_shared<Host>(scripter)) {
        scripter.SetCmdNMsgParams(host, base::registerMessage("ScripterNotification"));
        scripter.SetLogMessagingParams(host, base::registerMessage("ScripterT0FuncCall"));
        scripter.Engine().SetStepBudget(20000);
    }
    base::FakeClock clock;
    base::ScopedClock scope;
    CScrScripter scripter;
    std::shared_ptr<Host> host;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return 0;  // the host hands over C strings
    CScrScripter& s = rig.scripter;
    s.AttachScript(text.c_str());
    s.AddALineInfoToLineRegister(0, static_cast<int>(size));
    const long r = s.CompileScript();
    int line = 0;
    std::string message;
    if (r != 0) {
        if (s.GetLastError(line, message) == 0) __builtin_trap();  // a failure always leaves its error
        return 0;
    }
    if (s.GotoFirstOpCode(line) != 0) return 0;
    const int before = rig.host->notices();
    if (s.Run(1) != SCR_S_RUN_STARTED) __builtin_trap();
    rig.host->waitNotice(before + 1);
    return 0;
}
