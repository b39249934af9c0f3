/*
 * Holds a compiled script as opcodes addressed by index, with numbered tables of texts and byte
 * lists beside them, and turns label names into opcode addresses. Definitions and references of a
 * label may arrive in either order, since both collect under its lower-cased name; Link then
 * writes each address into the referring opcodes. CheckAllDefined belongs before Link, because it
 * names the unresolved label while Link only returns false.
 */
#include "ScrPrgModule.h"

#include <algorithm>
#include <cctype>

std::string ScrToLower(std::string s) {
    // tolower is undefined for negative values other than EOF, which bytes above 127 become where
    // char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool CScrDataCommands::Add(std::uint8_t b) {
    try {
        m_bytes.push_back(b);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CScrDataCommands::Get(int i, std::uint8_t& b) const {
    if (i < 0 || i >= GetSize()) return false;
    b = m_bytes[static_cast<std::size_t>(i)];
    return true;
}

int CScrPrgModule::AddOpCode(std::unique_ptr<CScrOpCode> op) {
    m_opcodes.push_back(std::move(op));
    return GetOpCodeCount() - 1;
}

CScrOpCode* CScrPrgModule::GetOpCode(int i) const {
    if (i < 0 || i >= GetOpCodeCount()) return nullptr;
    return m_opcodes[static_cast<std::size_t>(i)].get();
}

// Scans from the front, so when a line has several opcodes the lowest index wins.
int CScrPrgModule::FindFirstOpCodeAtLine(int line) const {
    for (int i = 0; i < GetOpCodeCount(); ++i)
        if (m_opcodes[static_cast<std::size_t>(i)]->GetLine() == line) return i;
    return -1;
}

int CScrPrgModule::AddLogText(std::string text) {
    m_logTexts.push_back(std::move(text));
    return static_cast<int>(m_logTexts.size()) - 1;
}

bool CScrPrgModule::GetLogText(int i, std::string& text) const {
    if (i < 0 || i >= static_cast<int>(m_logTexts.size())) return false;
    text = m_logTexts[static_cast<std::size_t>(i)];
    return true;
}

int CScrPrgModule::AddCommandText(std::string text) {
    m_commandTexts.push_back(std::move(text));
    return static_cast<int>(m_commandTexts.size()) - 1;
}

bool CScrPrgModule::GetCommandText(int i, std::string& text) const {
    if (i < 0 || i >= static_cast<int>(m_commandTexts.size())) return false;
    text = m_commandTexts[static_cast<std::size_t>(i)];
    return true;
}

int CScrPrgModule::AddByteList(std::unique_ptr<CScrDataCommands> list) {
    m_byteLists.push_back(std::move(list));
    return GetByteListCount() - 1;
}

CScrDataCommands* CScrPrgModule::GetByteList(int i) const {
    if (i < 0 || i >= GetByteListCount()) return nullptr;
    return m_byteLists[static_cast<std::size_t>(i)].get();
}

// Pointers handed out by GetOpCode and GetByteList die here. Text numbering carries on: with three
// log texts held, the next AddLogText returns 3.
void CScrPrgModule::Clear() {
    m_byteLists.clear();
    m_opcodes.clear();
}

bool CScrLinkList::AddReference(int index) {
    try {
        m_refs.push_back(index);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CScrLinkList::GetFirstReference(int& index) const {
    if (m_refs.empty()) return false;
    index = m_refs.front();
    return true;
}

int CScrLinkList::GetReference(int i) const {
    if (i < 0 || i >= GetReferenceCount()) return -1;
    return m_refs[static_cast<std::size_t>(i)];
}

bool CScrLinker::IsDefined(const std::string& name) const {
    auto it = m_labels.find(ScrToLower(name));
    // A label that was only referenced is in the map too, with definition -1, so finding the name
    // is not enough.
    return it != m_labels.end() && it->second->GetDefinition() != -1;
}

void CScrLinker::Define(const std::string& name, int index) {
    const std::string key = ScrToLower(name);
    auto it = m_labels.find(key);
    if (it != m_labels.end())
        it->second->SetDefinition(index);
    else
        m_labels.emplace(key, std::make_unique<CScrLinkList>(key, index));
}

bool CScrLinker::AddReference(const std::string& name, int index) {
    const std::string key = ScrToLower(name);
    auto it = m_labels.find(key);
    if (it == m_labels.end()) it = m_labels.emplace(key, std::make_unique<CScrLinkList>(key, -1)).first;
    return it->second->AddReference(index);
}

// The map is sorted by name, so the label reported is the first alphabetically, not the first in
// the source; index is its earliest recorded reference.
bool CScrLinker::CheckAllDefined(std::string& name, int& index) const {
    for (const auto& [key, list] : m_labels) {
        if (list->GetDefinition() != -1) continue;
        name = key;
        index = -1;
        list->GetFirstReference(index);
        return false;
    }
    return true;
}

// With a label defined at 7 and referenced from 2 and 5, opcodes 2 and 5 get the int operand 7. An
// undefined label ends the loop at once, with the labels sorted before it already patched.
bool CScrLinker::Link(CScrPrgModule& program) const {
    for (const auto& [key, list] : m_labels) {
        if (list->GetDefinition() == -1) return false;
        for (int i = 0; i < list->GetReferenceCount(); ++i)
            if (CScrOpCode* op = program.GetOpCode(list->GetReference(i))) op->SetInt(list->GetDefinition());
    }
    return true;
}

bool CScrPositionNumbers::Add(std::uint8_t level) {
    try {
        m_levels.push_back(level);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CScrPositionNumbers::Get(int i, std::uint8_t& level) const {
    if (i < 0 || i >= GetSize()) return false;
    level = m_levels[static_cast<std::size_t>(i)];
    return true;
}

std::string CScrPositionNumbers::Format() const {
    std::string s;
    for (std::size_t i = 0; i < m_levels.size(); ++i) {
        if (i) s += ',';
        // to_string writes the level as a number, so 1, 2 and 10 give 1,2,10; appending the byte
        // itself would add a raw character.
        s += std::to_string(m_levels[i]);
    }
    return s;
}
