// CCfgUInt: an unsigned 32-bit node parameter with range and unit.
#pragma once
#include "CfgItems/CfgObject.h"

// Holds one number with its inclusive bounds and unit text, and overrides the base item's hooks
// for text conversion, node commands, and save and restore. The range check only reports: the
// getters hand out the value whether or not it lies within the bounds, so a caller that cares has
// to ask first.
class CCfgUInt : public CCfgObject {
public:
    CCfgUInt(unsigned int definitionId, CCfgParent* parent);
    CCfgUInt(int hopId, unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgUInt"; }

    std::string& GetValueAsString(std::string& out) override;
    // "%lu"; false and the value unchanged when no number was read.
    int SetValueFromString(const std::string& text) override;
    std::string& PrintValue(std::string& out) override;
    void Save() override;
    void Restore() override;
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override;
    long GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                 unsigned int p2) override;

    unsigned long operator=(unsigned long value);
    operator unsigned long() const { return m_ulValue; }
    unsigned long GetValue() const { return m_ulValue; }
    unsigned long GetMin() const { return m_ulMin; }
    unsigned long GetMax() const { return m_ulMax; }
    // The cast wraps modulo 2^32: a bound passed as -1 is stored as 4294967295, not as a negative
    // limit.
    void SetMin(long v) { m_ulMin = static_cast<std::uint32_t>(v); }
    void SetMax(long v) { m_ulMax = static_cast<std::uint32_t>(v); }
    void GetUnit(std::string& out) const { out = m_strUnit; }
    std::string GetValueAsIPAddress() const;
    // Both ends count as in range. While the bounds keep their defaults of 0 and 0, only the value
    // 0 passes.
    bool IsInRange() const { return m_ulValue >= m_ulMin && m_ulValue <= m_ulMax; }

protected:
    void ParsePrivatePart(const std::string& definition, unsigned int firstField) override;

    unsigned long m_ulValue = 0;
    unsigned long m_ulMin = 0;
    unsigned long m_ulMax = 0;
    std::string m_strUnit;
    unsigned long m_ulSavedValue = 0;
};
