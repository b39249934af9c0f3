// CCfgFloatLike: a fixed-point node parameter held as an integer times a scale.
#pragma once
#include "CfgItems/CfgObject.h"

// Value and limits are integers that share one scale, so they can be compared directly without
// rounding. With a scale of 100, 1.25 is held as 125.
class CCfgFloatLike : public CCfgObject {
public:
    // The scale must suit the definition's decimals; CfgCreateItemAs gets it from CfgScaleOf for
    // the same definition.
    CCfgFloatLike(unsigned int definitionId, long scale, CCfgParent* parent);
    CCfgFloatLike(int hopId, unsigned int definitionId, long scale, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgFloatLike"; }

    std::string& GetValueAsString(std::string& out) override;
    int SetValueFromString(const std::string& text) override;
    std::string& PrintValue(std::string& out) override;
    void Save() override;
    void Restore() override;
    // A read the far end cannot be wrapped for is not sent.
    bool StrictReadWrap() const override { return true; }
    long TakeReadAnswer(long result, const char* buffer, int answerLength, const COvraFenkCSError& error) override;
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override;
    long GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                 unsigned int p2) override;
    // The node answers in the scaled integer form.
    virtual int SetValueFromKCommand(const std::string& text);

    // Returns a plain float, not a reference to the item.
    float operator=(float value);
    operator float() const;
    // The raw scaled integer; the conversion to float is the way to the real number.
    long GetValue() const { return m_lValue; }
    float GetMin() const;
    float GetMax() const;
    // Stored as given, in scaled form and without comparing it with the maximum, whereas GetMin
    // returns a float.
    void SetMin(long v) { m_lMin = v; }
    void SetMax(long v) { m_lMax = v; }
    void GetUnit(std::string& out) const { out = m_strUnit; }
    long GetScale() const { return m_lScale; }

protected:
    void ParsePrivatePart(const std::string& definition, unsigned int firstField) override;

    long m_lValue = 0;
    long m_lMin = 0;
    long m_lMax = 0;
    std::string m_strUnit;
    long m_lScale = 1;
    // Only the value has a saved copy here; limits, unit and scale have none.
    long m_lSavedValue = 0;
};
