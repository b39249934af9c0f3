/*
 * Carries values one way per object: m_save decides whether each call fills a control from its
 * variable or stores the control's value back. A store reads through the host, validates where
 * there is a limit, and writes the variable last, so a refused value leaves it unchanged. The
 * shared m_failed flag turns the later exchange calls into no-ops, which keeps the focus on the
 * first failing control; variables stored before it keep their new values.
 */
#include "ui/DataExchange.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QString>
#include <cstdio>

#include "ui/Edits.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace fw {

std::string msgEnterInteger() {
    return "Please enter an integer.";
}
std::string msgEnterNumber() {
    return "Please enter a number.";
}
std::string msgIntegerRange(std::int64_t min, std::int64_t max) {
    return "Please enter an integer between " + std::to_string(min) + " and " + std::to_string(max) + ".";
}
std::string msgNumberRange(double min, double max) {
    char buf[96];
    // %g keeps six significant digits, so a limit of 1234567 reads 1.23457e+06 in the message.
    std::snprintf(buf, sizeof buf, "Please enter a number between %g and %g.", min, max);
    return buf;
}
std::string msgMaxChars(int n) {
    return "Please enter no more than " + std::to_string(n) + " characters.";
}

// A second failure is dropped, so one exchange shows one message.
void DataExchange::fail(int id, const std::string& message) {
    if (m_failed) return;
    interaction().message(message, kOk | kIconExclamation);
    failQuietly(id);
}

void DataExchange::failQuietly(int id) {
    m_failed = true;
    m_host.gotoItem(id);
}

void DataExchange::text(int id, std::string& v, int maxChars) {
    if (m_failed) return;
    if (!m_save) {
        // The limit is set before the text, so a QLineEdit cuts a longer value at once.
        // MultiLineEdit limits typing and pasting, not setPlainText, so a longer value shows whole
        // there.
        if (maxChars >= 0) {
            if (auto* e = m_host.control<QLineEdit>(id)) e->setMaxLength(maxChars > 0 ? maxChars : 32767);
            if (auto* m = m_host.control<MultiLineEdit>(id)) m->setMaxLength(maxChars);
        }
        m_host.setItemText(id, v);
        return;
    }
    std::string t = m_host.itemText(id);
    if (maxChars >= 0 && t.size() > static_cast<std::size_t>(maxChars)) {
        fail(id, msgMaxChars(maxChars));
        return;
    }
    v = std::move(t);
}

// Returns false after reporting the failure itself. Empty text and values beyond 64 bits count as
// not an integer.
bool DataExchange::readInt(int id, std::int64_t& out) {
    const QString t = toQ(m_host.itemText(id)).trimmed();
    bool ok = false;
    const qlonglong value = t.toLongLong(&ok);
    if (!ok) {
        fail(id, msgEnterInteger());
        return false;
    }
    out = value;
    return true;
}

void DataExchange::number(int id, std::int64_t& v, std::int64_t min, std::int64_t max) {
    if (m_failed) return;
    if (!m_save) {
        m_host.setItemText(id, std::to_string(v));
        return;
    }
    std::int64_t x = 0;
    // A negative number for an unsigned value gets the range message, which says what is allowed.
    if (!readInt(id, x)) return;
    if (x < min || x > max) {
        fail(id, msgIntegerRange(min, max));
        return;
    }
    v = x;
}

void DataExchange::number(int id, int& v, int min, int max) {
    std::int64_t x = v;
    number(id, x, min, max);
    // Copied back only after a successful store; x has then passed a range that fits int, so the
    // cast loses nothing.
    if (m_save && !m_failed) v = static_cast<int>(x);
}

void DataExchange::number(int id, unsigned& v, unsigned min, unsigned max) {
    // Going through a signed 64-bit value keeps "-1" as -1, which falls below min, instead of
    // wrapping to a large unsigned number.
    std::int64_t x = v;
    number(id, x, min, max);
    if (m_save && !m_failed) v = static_cast<unsigned>(x);
}

void DataExchange::number(int id, double& v, double min, double max) {
    if (m_failed) return;
    if (!m_save) {
        // Fifteen significant digits show 0.1 as "0.1", without the binary rounding tail that more
        // digits would bring out.
        m_host.setItemText(id, fromQ(QString::number(v, 'g', 15)));
        return;
    }
    bool ok = false;
    const double x = toQ(m_host.itemText(id)).trimmed().toDouble(&ok);
    if (!ok) {
        fail(id, msgEnterNumber());
        return;
    }
    if (x < min || x > max) {
        fail(id, msgNumberRange(min, max));
        return;
    }
    v = x;
}

void DataExchange::check(int id, int& v) {
    if (m_failed) return;
    if (m_save)
        v = m_host.buttonState(id);
    else
        m_host.checkButton(id, v);
}

void DataExchange::radio(int firstId, int lastId, int& v) {
    if (m_failed) return;
    if (m_save) {
        const int checked = m_host.checkedRadioButton(firstId, lastId);
        // With ids 20 to 22 and 21 checked, v becomes 1. Since 0 stands for none checked, a
        // group's ids must not include 0.
        v = checked ? checked - firstId : -1;
    } else {
        m_host.checkRadioButton(firstId, lastId, v >= 0 ? firstId + v : 0);
    }
}

// An id that is neither a combo box nor a list widget leaves v untouched in both directions.
// Filling with -1 clears the selection.
void DataExchange::index(int id, int& v) {
    if (m_failed) return;
    QWidget* w = m_host.control(id);
    if (auto* c = dynamic_cast<QComboBox*>(w)) {
        if (m_save)
            v = c->currentIndex();
        else
            c->setCurrentIndex(v);
    } else if (auto* l = dynamic_cast<QListWidget*>(w)) {
        if (m_save)
            v = l->currentRow();
        else
            l->setCurrentRow(v);
    }
}

}  // namespace fw
