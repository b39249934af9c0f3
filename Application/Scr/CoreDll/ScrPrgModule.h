// The compiled script: opcodes, their texts and byte lists, and the label linker.
#pragma once
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Opcode numbers of the script machine.
enum ScrOp : int {
    SCR_OP_LABEL = 0,
    SCR_OP_CMDREPORT = 1,
    SCR_OP_GETBUFFER = 2,
    SCR_OP_POSTLOG = 3,
    SCR_OP_LOGTEXT = 4,
    SCR_OP_PUSHFLOAT = 5,
    SCR_OP_PUSHLONG = 6,
    SCR_OP_GETTIMER = 7,
    SCR_OP_PUSHSTRING = 8,
    SCR_OP_COMPARE = 9,
    SCR_OP_LOGVALUE = 10,
    SCR_OP_GOTO = 11,
    SCR_OP_JUMPZERO = 12,
    SCR_OP_JUMPNOTZERO = 13,
    SCR_OP_WAIT = 14,
    SCR_OP_STATUS = 15,
    SCR_OP_CONVERT = 16,
    SCR_OP_MENUCMD = 17,
    SCR_OP_DATALINKCMD = 18,
    SCR_OP_KCMD = 19,
    SCR_OP_TIMER = 20,
    SCR_OP_LOGTIMER = 21,
    SCR_OP_EXIT = 22,
    SCR_OP_SETFE = 23,
    SCR_OP_PUSHFE = 24,
    SCR_OP_HEXREPORT = 25,
    SCR_OP_ERRORCHECKING = 26,
    SCR_OP_LAST = 26
};

// The script language's "long": 32 bits, as node command values are.
// Values stay within 32 bits, as the node's numbers do; the type differs from int for overloads.
using ScrLong = long;
constexpr ScrLong kScrLongMin = INT32_MIN;
constexpr ScrLong kScrLongMax = INT32_MAX;

// One instruction with its source line and one operand.
class CScrOpCode {
public:
    CScrOpCode(int line, int opcode, int operand) : m_line(line), m_opcode(opcode), m_int(operand) {}
    CScrOpCode(int line, int opcode, float operand) : m_line(line), m_opcode(opcode), m_float(operand) {}
    CScrOpCode(int line, int opcode, ScrLong operand) : m_line(line), m_opcode(opcode), m_long(operand) {}
    CScrOpCode(int line, int opcode, std::string operand)
        : m_line(line), m_opcode(opcode), m_string(std::move(operand)) {}

    int GetLine() const { return m_line; }
    int GetOpCode() const { return m_opcode; }
    int GetInt() const { return m_int; }
    ScrLong GetLong() const { return m_long; }
    float GetFloat() const { return m_float; }
    const std::string& GetString() const { return m_string; }
    void SetInt(int v) { m_int = v; }
    void SetLong(ScrLong v) { m_long = v; }
    void SetFloat(float v) { m_float = v; }
    void SetString(std::string v) { m_string = std::move(v); }

private:
    int m_line;
    int m_opcode;
    int m_int = 0;
    ScrLong m_long = 0;
    float m_float = 0.0f;
    std::string m_string;
};

// The bytes of one data-link command.
class CScrDataCommands {
public:
    bool Add(std::uint8_t b);
    int GetSize() const { return static_cast<int>(m_bytes.size()); }
    bool Get(int i, std::uint8_t& b) const;
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// A compiled program; an opcode's index in it is its address.
class CScrPrgModule {
public:
    int AddOpCode(std::unique_ptr<CScrOpCode> op);
    CScrOpCode* GetOpCode(int i) const;
    int GetOpCodeCount() const { return static_cast<int>(m_opcodes.size()); }
    int FindFirstOpCodeAtLine(int line) const;

    int AddLogText(std::string text);
    bool GetLogText(int i, std::string& text) const;
    int AddCommandText(std::string text);
    bool GetCommandText(int i, std::string& text) const;
    int AddByteList(std::unique_ptr<CScrDataCommands> list);
    CScrDataCommands* GetByteList(int i) const;
    int GetByteListCount() const { return static_cast<int>(m_byteLists.size()); }

    // Drops opcodes and byte lists; texts stay until the program goes (opcodes name them by index).
    void Clear();

private:
    std::vector<std::unique_ptr<CScrOpCode>> m_opcodes;
    std::vector<std::string> m_logTexts;
    std::vector<std::unique_ptr<CScrDataCommands>> m_byteLists;
    std::vector<std::string> m_commandTexts;
};

// One label: where it is defined and which opcodes jump to it.
class CScrLinkList {
public:
    CScrLinkList(std::string name, int definition) : m_name(std::move(name)), m_definition(definition) {}
    bool AddReference(int index);
    bool GetFirstReference(int& index) const;
    int GetReference(int i) const;
    int GetReferenceCount() const { return static_cast<int>(m_refs.size()); }
    void SetDefinition(int index) { m_definition = index; }
    int GetDefinition() const { return m_definition; }
    const std::string& GetName() const { return m_name; }

private:
    std::vector<int> m_refs;
    std::string m_name;
    int m_definition;
};

// Labels by lower-case name; patches jumps once every label is known.
class CScrLinker {
public:
    bool IsDefined(const std::string& name) const;
    void Define(const std::string& name, int index);
    bool AddReference(const std::string& name, int index);
    bool CheckAllDefined(std::string& name, int& index) const;
    bool Link(CScrPrgModule& program) const;
    void RemoveAll() { m_labels.clear(); }
    int GetCount() const { return static_cast<int>(m_labels.size()); }

private:
    std::map<std::string, std::unique_ptr<CScrLinkList>> m_labels;
};

// The levels of a unit position list, for lookup and error texts.
class CScrPositionNumbers {
public:
    bool Add(std::uint8_t level);
    int GetSize() const { return static_cast<int>(m_levels.size()); }
    bool Get(int i, std::uint8_t& level) const;
    std::string Format() const;

private:
    std::vector<std::uint8_t> m_levels;
};

std::string ScrToLower(std::string s);
