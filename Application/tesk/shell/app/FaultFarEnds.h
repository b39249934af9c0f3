// What the side bars of the alarm windows ask of the fault core about far ends.
#pragma once
#include <mutex>
#include <string>

namespace tesk {

// Far ends the alarm windows offer: the far nodes behind hops 1 to 4, far end i behind hop i + 1.
constexpr int kFarEndCount = 4;

// Implemented by the fault core beside ShellCore. Every caller holds FarEndLock() around its calls:
// it is the lock the core's own timer-side writer takes, so a list read never meets a half-made change.
class FaultFarEndIF {
public:
    virtual ~FaultFarEndIF() = default;
    virtual std::mutex& FarEndLock() = 0;
    virtual bool IsFarEndManagementOn() = 0;
    virtual bool IsFarEndPresent(int farEnd) = 0;
    // Why a far end the node has was not read when the far ends were built (a negative result, its
    // alarms cannot be read; what failed in why); 0 when it was read or there is none.
    virtual long FarEndNotRead(int /*farEnd*/, std::string& /*why*/) { return 0; }
    virtual bool IsFarEndSelected(int farEnd) = 0;
    virtual void SetFarEndSelected(int farEnd, bool selected) = 0;
};

// Implemented by the fault core: the equipment view's status poller has it read the units' fault
// status into the model, on the poller's own thread.
class FaultStatusIF {
public:
    virtual ~FaultStatusIF() = default;
    virtual void ReadFaultStatus() = 0;
};

}  // namespace tesk
