// Moves values between controls and variables in both directions. Storing validates: the first
// failure shows the standard message, puts the focus on the control and stops the exchange.
#pragma once
#include <cstdint>
#include <string>

#include "ui/ControlHost.h"

namespace fw {

class DataExchange {
public:
    DataExchange(ControlHost& host, bool save) : m_host(host), m_save(save) {}

    bool saving() const { return m_save; }
    bool failed() const { return m_failed; }
    ControlHost& host() { return m_host; }

    // Text; maxChars >= 0 limits the edit on fill and refuses longer texts on store.
    void text(int id, std::string& v, int maxChars = -1);
    // Whole numbers with a range (the range is checked on store only).
    void number(int id, std::int64_t& v, std::int64_t min, std::int64_t max);
    void number(int id, int& v, int min, int max);
    void number(int id, unsigned& v, unsigned min, unsigned max);
    void number(int id, double& v, double min, double max);
    // Check box: 0, 1 or 2.
    void check(int id, int& v);
    // Radio group of consecutive ids: the index of the checked one, -1 when none.
    void radio(int firstId, int lastId, int& v);
    // Combo or list box: the selected index, -1 when none.
    void index(int id, int& v);

    // For a page's own check: shows the message (exclamation), focuses the control, fails.
    void fail(int id, const std::string& message);
    // Fails without a message (the caller has already said why).
    void failQuietly(int id);

private:
    bool readInt(int id, std::int64_t& out);

    ControlHost& m_host;
    bool m_save;
    bool m_failed = false;
};

// The standard texts, kept in one place.
std::string msgEnterInteger();
std::string msgEnterNumber();
std::string msgIntegerRange(std::int64_t min, std::int64_t max);
std::string msgNumberRange(double min, double max);
std::string msgMaxChars(int n);

}  // namespace fw
