/*
 * Keeps the engine's run-time values as a stack of tagged entries, where the type field picks the
 * one value that counts. Each typed push builds an entry and hands it to push, which turns
 * exhausted memory into false. Each pop fails on an empty stack and otherwise removes the top
 * entry; the number pops convert it through AsLong or AsFloat.
 */
#include "ScrStack.h"

#include <cmath>
#include <limits>
#include <new>

ScrLong CScrStackData::AsLong() const {
    switch (type) {
        case Long:
            return lValue;
        case Float: {
            // Truncate towards zero; values beyond the long's range saturate instead of overflowing.
            const double t = std::trunc(static_cast<double>(fValue));
            // NaN has to go first: it fails both range tests below, and casting it to an integer
            // is undefined. A value of -2.9 passes them and becomes -2.
            if (std::isnan(t)) return 0;
            if (t >= static_cast<double>(kScrLongMax))
                return kScrLongMax;
            if (t <= static_cast<double>(kScrLongMin))
                return kScrLongMin;
            return static_cast<ScrLong>(t);
        }
        default:
            return 0;  // a string has no number: it counts as zero
    }
}

float CScrStackData::AsFloat() const {
    switch (type) {
        case Long:
            return static_cast<float>(lValue);
        case Float:
            return fValue;
        default:
            return 0.0f;
    }
}

bool CScrADS::push(CScrStackData d) {
    try {
        m_entries.push_back(std::move(d));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CScrADS::PushLong(ScrLong v) {
    CScrStackData d;
    d.type = CScrStackData::Long;
    d.lValue = v;
    return push(std::move(d));
}

bool CScrADS::PushFloat(float v) {
    CScrStackData d;
    d.type = CScrStackData::Float;
    d.fValue = v;
    return push(std::move(d));
}

bool CScrADS::PushString(std::string v) {
    CScrStackData d;
    d.type = CScrStackData::String;
    d.sValue = std::move(v);
    return push(std::move(d));
}

bool CScrADS::PopLong(ScrLong& v) {
    if (m_entries.empty()) return false;
    v = m_entries.back().AsLong();
    m_entries.pop_back();
    return true;
}

bool CScrADS::PopFloat(float& v) {
    if (m_entries.empty()) return false;
    v = m_entries.back().AsFloat();
    m_entries.pop_back();
    return true;
}

bool CScrADS::PopString(std::string& v) {
    if (m_entries.empty()) return false;
    // The pop succeeds even for a number, so a caller that needs a string has to test IsString
    // first.
    if (m_entries.back().type == CScrStackData::String) v = m_entries.back().sValue;
    m_entries.pop_back();
    return true;
}
