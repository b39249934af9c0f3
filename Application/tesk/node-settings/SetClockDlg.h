// The node's real-time clock: reading and setting it, and the dialog that shows and sets it.
#pragma once
#include <QDate>
#include <QTime>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/Dialog.h"

class COvraCore;
class QTimer;

// The clock of the connected node (unit 0) in node time: milliseconds since 1970-01-01 00:00 of the
// node's wall clock, which has no time zone.
class CNESClock {
public:
    virtual ~CNESClock() = default;
    explicit CNESClock(COvraCore* link) : m_pLink(link) {}
    // The link's result; a reply too short to hold the whole time fails (QEL_E_FAIL), time unchanged.
    long ReadClock(std::uint64_t& time);
    long WriteClock(std::uint64_t time);
    // "k:11,50,30,0": its 12 bytes, no terminator.
    static std::vector<std::uint8_t> ReadRequest();
    // The time in bytes 4-11 of a read reply; false unless the reply holds all eight.
    static bool ParseReadReply(const std::uint8_t* reply, int length, std::uint64_t& time);
    // "k:11,50,30,1", 0x00, '1', length 8, the time big-endian, CR.
    static std::vector<std::uint8_t> WriteRequest(std::uint64_t time);

private:
    COvraCore* m_pLink;
};

namespace tesk {
// The node time of a wall-clock date and time: counted as if it were UTC, whatever the computer's
// time zone and daylight saving.
std::uint64_t WallClockToNodeTime(const QDate& date, const QTime& time);
}  // namespace tesk

class CSetClock : public fw::Dialog {
public:
    static constexpr int kDialogId = 211;
    static constexpr int kDate = 214, kTime = 215, kCurrent = 362, kHelpButton = 216;

    explicit CSetClock(QWidget* parent = nullptr);
    bool onInitDialog() override;
    void onOK() override;

    // One second on: both pickers follow the computer's clock until the user edits one.
    void OnTick();
    void OnPickerChanged();
    bool IsRunning() const;
    bool IsReadable() const { return m_bReadable; }
    QDate PickedDate() const;
    QTime PickedTime() const;

private:
    // Runs the clock command under the progress window, off the user-interface thread.
    // read: the window says it reads the clock; else that it sets it.
    long RunOnNode(const std::function<long(CNESClock&)>& work, bool read);

    QTimer* m_pTimer;
    bool m_bReadable = true;
};

namespace tesk {
// Runs the dialog from the main window's command.
void OpenSetClockDialog();
// Said when a clock write failed (its result): the node's refusal with its reason, or that it did not answer.
std::string ClockNotSetText(long result);
// The same for the clock read as the dialog opens.
std::string ClockNotReadText(long result);
}  // namespace tesk
