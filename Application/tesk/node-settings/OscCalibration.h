// The oscillator calibration wizard: the start page picks an indoor unit and puts it into
// calibration mode; the calibrate page steps the calibration value, sends each new value at once,
// and at the end stores it in the unit or cancels the calibration.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ui/PropertySheet.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

class OscillatorCalibrationCalibratePage;

class OscillatorCalibrationStartPage : public fw::PropertyPage {
public:
    static constexpr int kUnits = 331;
    explicit OscillatorCalibrationStartPage(int = 0);

    void SetCalibratePage(OscillatorCalibrationCalibratePage* page) { m_pCalibrate = page; }
    bool onSetActive() override;
    int onWizardNext() override;
    // Leaving the wizard after a start whose answer never came cancels the calibration; a cancel that
    // leaves the unit maybe in calibration asks before the wizard goes.
    bool onQueryCancel() override;
    void onCancel() override;
    QComboBox* Units() const { return m_pUnits; }
    // The unit whose start got no answer (0: none): it may be in calibration mode.
    unsigned MaybeInCalibration() const { return m_nMaybeOn; }

private:
    // Sends the calibration cancel to the unit whose start went unanswered; false while it still
    // may be in calibration mode.
    bool CancelUnconfirmedStart();
    QComboBox* m_pUnits;
    unsigned m_nMaybeOn = 0;
    unsigned m_nIua = 0;
    unsigned m_nIub = 0;
    OscillatorCalibrationCalibratePage* m_pCalibrate = nullptr;
};

class OscillatorCalibrationCalibratePage : public fw::PropertyPage {
public:
    static constexpr int kValue = 439;
    static constexpr int kOriginal = 440;
    static constexpr int kSpin = 471;
    static constexpr int kSet = 324;
    // Steps beyond this from the unit's value ask first.
    static constexpr int kQuietSteps = 10;

    explicit OscillatorCalibrationCalibratePage(int = 0);

    void SetUnit(unsigned unit) { m_nUnit = unit; }
    unsigned Unit() const { return m_nUnit; }
    // The value the unit last reported or took; -1 while not known.
    int CurrentValue() const { return m_current.value_or(-1); }
    bool onSetActive() override;
    bool onWizardFinish() override;
    // Leaving the wizard cancels the calibration; a cancel that leaves the unit maybe in calibration
    // asks before the wizard goes.
    bool onQueryCancel() override;
    void onCancel() override;

    // Reads the unit's status and shows it; false when it could not be read.
    bool ReadStatus();
    void OnSetValue();
    // An arrow click: the next value goes out at once.
    void OnDeltaposSpin(int delta);

private:
    bool SendValue(int value);
    // The value as the unit's own, or empty while not known.
    void ShowCurrent();
    unsigned m_nUnit = 0;
    // Unknown until the unit reports it: a step is never taken from a value the unit did not give.
    std::optional<int> m_current;
    bool m_bShown = false;
};

namespace tesk {
// Builds and runs the wizard (connected only); the equipment view's automatic refresh rests meanwhile.
void RunOscillatorCalibration(QWidget* parent);
// Sends one calibration command text to unit on the progress worker: the node's result, the answer.
long SendCalibrationCommand(unsigned unit, unsigned definitionId, int value, std::vector<unsigned char>& answer);
// A failed command that may still have reached the node (its answer never came).
bool CalibrationMayHaveStarted(long r);
// What a cancel that may leave the unit in calibration mode does after telling so: Tell only, Stay
// (the caller keeps the wizard), or AskToStay (the user chooses to leave the wizard or keep it).
enum class CalibrationLeave { Tell, Stay, AskToStay };
// Sends the calibration cancel to unit and tells the user anything but the node taking it; true when
// the wizard may go on (the unit is out of calibration, or the user chose to leave it so).
bool CancelCalibration(QWidget* parent, unsigned unit, CalibrationLeave leave);
}  // namespace tesk
