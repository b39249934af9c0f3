// Edit controls the pages use: a line edit with a keystroke filter, a number edit with spin
// buttons whose steps the owner may refuse, and an IP address edit of four fields.
#pragma once
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace fw {

// A line edit that takes only the characters its filter accepts: typed, pasted or dropped.
// Text limit, password and read-only are QLineEdit's own (setMaxLength, setEchoMode, setReadOnly).
class FilterEdit : public QLineEdit {
public:
    explicit FilterEdit(QWidget* parent = nullptr);
    // null accepts every character.
    void setCharFilter(std::function<bool(char c)> accept);
    // Digits only (the number-style edit).
    void setDigitsOnly();
    bool accepts(const QString& text) const;

private:
    std::function<bool(char)> m_accept;
};

// A multi-line edit with a text limit (typed and pasted text beyond it is refused).
class MultiLineEdit : public QPlainTextEdit {
public:
    explicit MultiLineEdit(QWidget* parent = nullptr);
    void setMaxLength(int n);  // <= 0: no limit
    int maxLength() const { return m_max; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int m_max = 0;
};

// A number edit with spin buttons. Ranges are 32-bit; a 16-bit control is the same with a 16-bit
// range. The owner may refuse a step (it sees the position and the step before it happens).
class NumberSpin : public QSpinBox {
public:
    explicit NumberSpin(QWidget* parent = nullptr);
    // min may exceed max: the buttons then count downwards, as the original control does.
    void setSpinRange(int min, int max);
    int position() const { return value(); }
    void setPosition(int pos) { setValue(pos); }
    // Return false to refuse the step.
    void onDeltaPos(std::function<bool(int pos, int delta)> f) { m_delta = std::move(f); }
    void stepBy(int steps) override;

protected:
    // A downward range turns the buttons round, and with them which end stops which button.
    StepEnabled stepEnabled() const override;

private:
    std::function<bool(int, int)> m_delta;
    bool m_inverted = false;
};

// An IP address in four fields of 0..255.
class IpAddressEdit : public QWidget {
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);
    // Host order, a.b.c.d -> 0xAABBCCDD. Returns the number of fields that are not blank.
    int address(std::uint32_t& out) const;
    void setAddress(std::uint32_t a);
    bool isBlank() const;
    void clearAddress();
    void setFieldRange(int field, int low, int high);
    void setReadOnly(bool on);
    QLineEdit* field(int i) const { return m_fields.at(static_cast<std::size_t>(i)); }
    // "a.b.c.d", empty when blank.
    std::string text() const;

protected:
    // A point typed in a field moves on to the next one, as the dotted form is typed.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::array<QLineEdit*, 4> m_fields{};
    std::array<std::pair<int, int>, 4> m_ranges{};
};

}  // namespace fw
