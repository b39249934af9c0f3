// The script engine's run-time stack of longs, floats and strings.
#pragma once
#include <string>
#include <vector>

#include "ScrPrgModule.h"

class CScrStackData {
public:
    enum Type { Long = 0, Float = 1, String = 2 };
    int type = Long;
    ScrLong lValue = 0;
    float fValue = 0.0f;
    std::string sValue;
    bool secret = false;  // made from a secret the node gave: a log shows it masked

    ScrLong AsLong() const;
    float AsFloat() const;
};

class CScrADS {
public:
    bool PushLong(ScrLong v);
    bool PushFloat(float v);
    bool PushString(std::string v);
    bool IsLong() const { return !m_entries.empty() && m_entries.back().type == CScrStackData::Long; }
    bool IsFloat() const { return !m_entries.empty() && m_entries.back().type == CScrStackData::Float; }
    bool IsString() const { return !m_entries.empty() && m_entries.back().type == CScrStackData::String; }
    const CScrStackData* Top() const { return m_entries.empty() ? nullptr : &m_entries.back(); }
    void MarkTopSecret() {
        if (!m_entries.empty()) m_entries.back().secret = true;
    }
    bool PopLong(ScrLong& v);
    bool PopFloat(float& v);
    // A number entry leaves v as it is.
    bool PopString(std::string& v);
    void Clear() { m_entries.clear(); }
    int GetCount() const { return static_cast<int>(m_entries.size()); }

private:
    bool push(CScrStackData d);
    std::vector<CScrStackData> m_entries;
};
