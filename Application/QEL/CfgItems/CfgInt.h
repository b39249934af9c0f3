// CCfgInt: a signed 32-bit node parameter with range and unit.
#pragma once
#include "CfgItems/CfgObject.h"

// Text and assignment store a value without looking at the range; only WriteOnceIntoNode turns an
// out-of-range value away, so IsInRange can be false on a live item. The long is handled as 32
// bits: parsing saturates to that width and sending casts to int.
class CCfgInt : public CCfgObject {
public:
    CCfgInt(unsigned int definitionId, CCfgParent* parent);
    CCfgInt(int hopId, unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgInt"; }

    std::string& GetValueAsString(std::string& out) override;
    // Decimal as atol reads it; false (value unchanged) when no number starts the text.
    int SetValueFromString(const std::string& text) override;
    std::string& PrintValue(std::string& out) override;
    void Save() override;
    void Restore() override;
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override;
    long GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                 unsigned int p2) override;

    long operator=(long value);
    operator long() const { return m_lValue; }
    long GetValue() const { return m_lValue; }
    long GetMin() const { return m_lMin; }
    long GetMax() const { return m_lMax; }
    void SetMin(long v) { m_lMin = v; }
    void SetMax(long v) { m_lMax = v; }
    void GetUnit(std::string& out) const { out = m_strUnit; }
    bool IsInRange() const { return m_lValue >= m_lMin && m_lValue <= m_lMax; }

protected:
    void ParsePrivatePart(const std::string& definition, unsigned int firstField) override;

    long m_lValue = 0;
    long m_lMin = 0;
    // Inclusive like the minimum. A definition whose field is 0, empty or absent ends up with
    // 65500 here, set in ParsePrivatePart.
    long m_lMax = 0;
    std::string m_strUnit;
    // Meaningful only after Save; Restore asks IsSaved before it copies this back.
    long m_lSavedValue = 0;
};
