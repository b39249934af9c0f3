// The enumerated and command-only items: CCfgList, CCfgIntInt, CCfgVoid.
#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>
#include <utility>

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgIntInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgParse.h"
#include "CfgItems/CfgVoid.h"

namespace {

// Text form of an item with no selection. GetValueAsString writes it and SetValueFromString
// compares with it exactly, without trimming or ignoring case, so a changed spelling would no
// longer read back.
const char kNotDefined[] = "not defined";

// Blank text gives an empty string. The casts matter because isspace is undefined for negative
// values, which a plain char above 127 can become.
std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Sizes are compared first because the loop indexes b by the length of a.
bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Reads up to max numbers as "%d %ld %ld" would; the count read.
int scanNumbers(const std::string& text, long* out, int max) {
    const char* p = text.c_str();
    int n = 0;
    // The loop moves p past blanks, one sign and the digits to reach the next number. "2 10 -1"
    // with max 3 stores 2, 10 and -1 and returns 3. Slots beyond the returned count keep what the
    // caller put in them, so callers can preset defaults.
    for (; n < max; ++n) {
        bool ok = false;
        const long v = CfgParseLong(p, &ok);
        if (!ok) break;
        out[n] = v;
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (*p == '+' || *p == '-') ++p;
        while (*p >= '0' && *p <= '9') ++p;
    }
    return n;
}

// A GUID field that reads as 0 means the entry has no GUID of its own, and its attribute then
// serves as one.
int guidOf(const std::string& field, int attribute) {
    const int g = static_cast<int>(CfgParseLong(field));
    return g == 0 ? attribute : g;
}

}  // namespace

// The first character of the text is the separator, so each string can choose its own. Empty
// fields are kept because callers find fields by position: ";a;1;;b" gives "a", "1", "" and "b". A
// separator at the very end adds one last empty field.
std::vector<std::string> CfgSplitTuples(const std::string& text) {
    std::vector<std::string> fields;
    if (text.empty()) return fields;
    const char sep = text[0];
    std::size_t start = 1;
    for (;;) {
        const std::size_t next = text.find(sep, start);
        if (next == std::string::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, next - start));
        start = next + 1;
    }
    return fields;
}

// ---- CCfgList

CCfgList::CCfgList(unsigned int definitionId, unsigned int listStringId, CCfgParent* parent, bool selectFirst)
    : CCfgObject(definitionId, parent) {
    // The definition is parsed before the list string. A selection it sets must already be in
    // place when ParseListString tests for -1, or the first entry would take its place.
    ParseCfgObjectString(definitionId);
    ParseListString(listStringId, selectFirst);
}

CCfgList::CCfgList(int hopId, unsigned int definitionId, unsigned int listStringId, CCfgParent* parent,
                   bool selectFirst)
    : CCfgList(definitionId, listStringId, parent, selectFirst) {
    SetFarEnd(hopId);
}

CCfgList::~CCfgList() {
    CleanUpList();
}

// The list owns its entries through raw pointers, so a pointer obtained from GetListItemAt is
// dangling after this call. Clearing the vector keeps a second call from deleting the entries
// again.
void CCfgList::CleanUpList() {
    for (CCfgListItem* i : m_items) delete i;
    m_items.clear();
}

// Zero counts as no default and leaves the selection as it was, so a definition can't preselect
// GUID 0 this way.
void CCfgList::ParsePrivatePart(const std::string& def, unsigned int f) {
    const int selected = GetDefStringFieldInt(def, f);
    if (selected != 0) m_nSelectedGUID = selected;
}

void CCfgList::ParseListString(unsigned int listStringId, bool selectFirst) {
    if (listStringId == 0) return;
    std::string text;
    if (!CfgLoadString(listStringId, text)) return;
    const std::vector<std::string> f = CfgSplitTuples(text);
    // Each entry takes three fields: name, attribute and GUID. The bound asks only for name and
    // attribute, so the last entry may lack its GUID. ";Off;2;0;On;1;5" gives Off with attribute 2
    // and GUID 2, and On with attribute 1 and GUID 5.
    for (std::size_t i = 0; i + 1 < f.size(); i += 3) {
        // An entry named "!" ends the list, whatever fields follow it.
        if (f[i] == "!") break;
        const int attribute = static_cast<int>(CfgParseLong(f[i + 1]));
        const int guid = guidOf(i + 2 < f.size() ? f[i + 2] : std::string(), attribute);
        // This takes effect only while nothing is selected, so a default from the definition wins
        // over the first entry.
        if (m_nSelectedGUID == -1 && selectFirst) m_nSelectedGUID = guid;
        m_items.push_back(new CCfgListItem(f[i], guid, static_cast<unsigned int>(attribute)));
    }
}

// The result still belongs to the list; an index outside it gives null.
const CCfgListItem* CCfgList::GetListItemAt(int index) const {
    if (index < 0 || index >= GetListItemCount()) return nullptr;
    return m_items[static_cast<std::size_t>(index)];
}

// Unlike GetListItemAt, a bad index throws here, before name and guid are touched. The return
// value tells whether the entry is the selected one, not whether the call succeeded.
bool CCfgList::GetListItem(int index, std::string& name, int& guid) const {
    const CCfgListItem* item = GetListItemAt(index);
    if (!item) throw std::invalid_argument("list entry index out of range");
    name = item->GetName();
    guid = item->GetItemGUID();
    return guid == m_nSelectedGUID;
}

// -1 stands both for no selection and for a selected GUID that no entry has. With duplicate GUIDs
// the first entry counts here, while TranslateItemGUIDToFenkAttr takes the last.
int CCfgList::GetFenkAttr() const {
    if (m_nSelectedGUID == -1) return -1;
    for (const CCfgListItem* i : m_items)
        if (i->GetItemGUID() == m_nSelectedGUID) return i->GetFenkAttribute();
    return -1;
}

// Selects the first entry with this attribute. When none has it, the selection, the node's own
// attribute and the edited state all stay as they were.
bool CCfgList::SetFenkAttr(int attribute) {
    const auto hold = LockValue();
    for (const CCfgListItem* i : m_items) {
        if (i->GetFenkAttribute() != attribute) continue;
        // Must run before the selection is overwritten, since it compares old with new. Choosing
        // the current entry again is no edit, unless the value was unknown or the node's own
        // attribute stood in for a selection.
        if (i->GetItemGUID() != m_nSelectedGUID || m_bValueUnknown || m_nodesOwnAttr) SetEdited();
        m_nSelectedGUID = i->GetItemGUID();
        m_nodesOwnAttr.reset();
        return true;
    }
    return false;
}

// Searching from the back makes the last of several entries with the same GUID win. The attribute
// is left untouched when nothing matches.
bool CCfgList::TranslateItemGUIDToFenkAttr(int& attribute, int guid) const {
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if ((*it)->GetItemGUID() == guid) {
            attribute = (*it)->GetFenkAttribute();
            return true;
        }
    }
    return false;
}

bool CCfgList::TranslateFenkAttrToString(int attribute, std::string& name) const {
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if ((*it)->GetFenkAttribute() == attribute) {
            name = (*it)->GetName();
            return true;
        }
    }
    // On failure the name is still filled with the first entry's, so a caller must look at the
    // return value to know whether the attribute was found. An empty list leaves the name
    // unchanged.
    if (!m_items.empty()) name = m_items.front()->GetName();
    return false;
}

namespace {
const char kUnknownPrefix[] = "Unknown (";

// "Unknown (<n>)": the form a node's own attribute is shown and kept in.
std::string unknownText(int attribute) {
    return kUnknownPrefix + std::to_string(attribute) + ")";
}

// Reverses unknownText, giving no value for text of another form so that the caller can go on to
// other readings.
std::optional<int> parseUnknownText(const std::string& text) {
    const std::string t = trimmed(text);
    // The prefix test also guards back(), which must not be called on an empty string.
    if (t.rfind(kUnknownPrefix, 0) != 0 || t.back() != ')') return std::nullopt;
    bool ok = false;
    // sizeof counts the closing null, so one is taken off to get the 9 characters of the prefix.
    // "Unknown (7)" leaves "7)", from which 7 is read.
    const long n = CfgParseLong(t.substr(sizeof kUnknownPrefix - 1), &ok);
    if (!ok) return std::nullopt;
    return static_cast<int>(n);
}
}  // namespace

// Writes the selected GUID, not its attribute, because SetValueFromString looks numbers up by
// GUID. The node's own attribute goes out in its "Unknown" form, which keeps it from being taken
// for a GUID on the way back.
std::string& CCfgList::GetValueAsString(std::string& out) {
    if (m_nSelectedGUID == -1 && m_nodesOwnAttr) {
        out = unknownText(*m_nodesOwnAttr);
        return out;
    }
    out = m_nSelectedGUID == -1 ? std::string(kNotDefined) : std::to_string(m_nSelectedGUID);
    return out;
}

long CCfgList::TakeReadAnswer(long result, const char* buffer, int answerLength, const COvraFenkCSError& error) {
    // The flag tells SetValueFromString that its text comes from the node. During that time a
    // number without an entry is kept as the node's own attribute instead of being searched for in
    // the entry names.
    m_bTakingAnswer = true;
    const long r = CCfgObject::TakeReadAnswer(result, buffer, answerLength, error);
    m_bTakingAnswer = false;
    return r;
}

int CCfgList::SetValueFromString(const std::string& text) {
    // A selection set from text is a value: a send writes it.
    const int set = [&]() -> int {
        // The lambda brings all the returns below to one place, where the unknown mark is cleared.
        // The node's own attribute is dropped before the text is examined, so it is gone even when
        // the text is refused.
        m_nodesOwnAttr.reset();
        if (text == kNotDefined) {
            m_nSelectedGUID = -1;
            return 1;
        }
        // Tried before the plain number and the names, so a kept attribute comes back as an
        // attribute and never selects an entry.
        if (const std::optional<int> own = parseUnknownText(text)) {
            m_nSelectedGUID = -1;
            m_nodesOwnAttr = own;
            return 1;
        }
        m_nSelectedGUID = 0;
        bool ok = false;
        const long number = CfgParseLong(text, &ok);
        if (ok) {
            m_nSelectedGUID = static_cast<int>(number);
            for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
                if ((*it)->GetItemGUID() == m_nSelectedGUID) return 1;
            m_nSelectedGUID = -1;
            // The node answers an attribute: one no entry has is still the node's, never an entry whose
            // name holds the number.
            if (m_bTakingAnswer) {
                m_nodesOwnAttr = static_cast<int>(number);
                return 1;
            }
            // For text not from the node, a number may also mean an entry whose name holds it: 12
            // selects "Slot 12". Only the digits from the first one on are compared, so a sign
            // before them is ignored and later numbers in the name don't count.
            for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
                const std::string name = trimmed((*it)->GetName());
                const std::size_t digit = name.find_first_of("0123456789");
                if (digit == std::string::npos) continue;
                if (CfgParseLong(name.substr(digit)) == number) {
                    m_nSelectedGUID = (*it)->GetItemGUID();
                    return 1;
                }
            }
            // Selecting a number that is in no entry would make a value the list can't show or send.
            return 0;
        }
        const std::string t = trimmed(text);
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
            // Both sides are trimmed and case is ignored, so " auto " selects an entry named
            // "Auto".
            if (equalNoCase(trimmed((*it)->GetName()), t)) {
                m_nSelectedGUID = (*it)->GetItemGUID();
                return 1;
            }
        }
        return 0;
    }();
    // "not defined" is accepted but supplies no value, so an item that was unknown stays unknown
    // after it.
    if (set && (m_nSelectedGUID != -1 || m_nodesOwnAttr)) m_bValueUnknown = false;
    return set;
}

// Gives the entry's name for display, where GetValueAsString gives its GUID. The result is empty
// when nothing is selected or when no entry has the selected GUID.
std::string& CCfgList::PrintValue(std::string& out) {
    out.clear();
    if (m_nSelectedGUID == -1 && m_nodesOwnAttr) {
        out = unknownText(*m_nodesOwnAttr);
        return out;
    }
    for (const CCfgListItem* i : m_items) {
        if (i->GetItemGUID() == m_nSelectedGUID) {
            out = i->GetName();
            break;
        }
    }
    return out;
}

// Selection and own attribute are saved as a pair, because either of them can be the item's value.
void CCfgList::Save() {
    m_nSavedSelectedGUID = m_nSelectedGUID;
    m_savedNodesOwnAttr = m_nodesOwnAttr;
    CCfgObject::Save();
}

void CCfgList::Restore() {
    // Without an earlier Save the saved copies hold no state to return to, so the current value is
    // kept.
    if (!m_bSaved) return;
    m_nSelectedGUID = m_nSavedSelectedGUID;
    m_nodesOwnAttr = m_savedNodesOwnAttr;
    CCfgObject::Restore();
}

long CCfgList::WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                                 unsigned int p2) {
    // An item without a write command has nothing to send, and that counts as success.
    if (m_strWriteCmd.empty()) return 0;
    // Attribute and own value are fetched in one call, since the checks below make sense only for
    // two values of the same state.
    const auto [attribute, nodesOwn] =
        ValueToSend([this] { return std::pair<int, std::optional<int>>(GetFenkAttr(), m_nodesOwnAttr); });
    // The node's own value is the node's already: nothing to write, unless a file's send carries it.
    if (attribute == -1 && nodesOwn && !m_bWritesNodesOwn) return 0;
    // With neither a selection nor an own value the write fails instead of sending -1. An own
    // value of 9 gets past both checks only when m_bWritesNodesOwn is set, and then 9 is sent.
    if (attribute == -1 && !nodesOwn) return QEL_E_FAIL;
    const CfgArg v(attribute == -1 ? *nodesOwn : attribute);
    return SendWrite(link, buffer, size, unit, p1, p2, &v, true);
}

long CCfgList::GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                       unsigned int p2) {
    if (m_strWriteCmd.empty()) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    // This compares with the command before expansion. The buffer size is also passed on to
    // ExpandCommand, as the inserted values can change the length.
    if (!buffer || size < static_cast<int>(m_strWriteCmd.size())) return QEL_E_FAIL;
    int attribute = GetFenkAttr();
    if (attribute == -1 && m_nodesOwnAttr && m_bWritesNodesOwn) attribute = *m_nodesOwnAttr;
    // An own attribute that isn't to be written fails here, whereas WriteOnceIntoNode returns 0
    // for it. The caller asked for command text and there is none to give.
    if (attribute == -1) return QEL_E_FAIL;
    const CfgArg v(attribute);
    int length = 0;
    return ExpandCommand(m_strWriteCmd, buffer, size, unit, p1, p2, &v, true, length);
}

// ---- CCfgIntInt

CCfgIntInt::CCfgIntInt(unsigned int definitionId, unsigned int leafStringId, CCfgParent* parent,
                       bool selectFirst)
    : CCfgObject(definitionId, parent) {
    ParseCfgObjectString(definitionId);
    ParseSubBranchString(leafStringId, selectFirst);
}

CCfgIntInt::CCfgIntInt(int hopId, unsigned int definitionId, unsigned int leafStringId, CCfgParent* parent,
                       bool selectFirst)
    : CCfgIntInt(definitionId, leafStringId, parent, selectFirst) {
    SetFarEnd(hopId);
}

CCfgIntInt::~CCfgIntInt() {
    CleanUpSubBranch();
}

// The leaves are owned here, so pointers from GetLeafAt and SelectedLeaf end with this call.
void CCfgIntInt::CleanUpSubBranch() {
    for (CCfgLeafItem* l : m_leaves) delete l;
    m_leaves.clear();
}

// This class takes nothing from the private fields of the definition; the initial selection comes
// from the leaf string.
void CCfgIntInt::ParsePrivatePart(const std::string&, unsigned int) {}

void CCfgIntInt::ParseSubBranchString(unsigned int leafStringId, bool selectFirst) {
    if (leafStringId == 0) return;
    std::string text;
    if (!CfgLoadString(leafStringId, text)) return;
    const std::vector<std::string> f = CfgSplitTuples(text);
    // Each leaf takes five fields: name, attribute, GUID, set command and parameter count. Only
    // the first two are required; a missing command stays empty and a missing count is 0.
    // ";Loop;3;0;LP %d;1" gives GUID 3 and a command with one parameter.
    for (std::size_t i = 0; i + 1 < f.size(); i += 5) {
        if (f[i] == "!") break;
        const int attribute = static_cast<int>(CfgParseLong(f[i + 1]));
        const int guid = guidOf(i + 2 < f.size() ? f[i + 2] : std::string(), attribute);
        const std::string command = i + 3 < f.size() ? f[i + 3] : std::string();
        const long count = i + 4 < f.size() ? CfgParseLong(f[i + 4]) : 0;
        if (m_nSelectedGUID == -1 && selectFirst) m_nSelectedGUID = guid;
        m_leaves.push_back(new CCfgLeafItem(f[i], guid, static_cast<unsigned int>(attribute), command,
                                            static_cast<unsigned int>(count)));
    }
}

const CCfgLeafItem* CCfgIntInt::GetLeafAt(int index) const {
    if (index < 0 || index >= GetLeavesCount()) return nullptr;
    return m_leaves[static_cast<std::size_t>(index)];
}

// Throws on a bad index, where GetLeafAt returns null. The result tells whether this leaf is the
// selected one.
bool CCfgIntInt::GetLeaf(int index, std::string& name, int& guid, int& attribute) const {
    const CCfgLeafItem* leaf = GetLeafAt(index);
    if (!leaf) throw std::invalid_argument("leaf index out of range");
    name = leaf->GetName();
    guid = leaf->GetItemGUID();
    attribute = leaf->GetFenkAttribute();
    return guid == m_nSelectedGUID;
}

// Null covers both no selection and a GUID without a leaf, so callers needn't tell the two apart.
const CCfgLeafItem* CCfgIntInt::SelectedLeaf() const {
    if (m_nSelectedGUID == -1) return nullptr;
    for (const CCfgLeafItem* l : m_leaves)
        if (l->GetItemGUID() == m_nSelectedGUID) return l;
    return nullptr;
}

void CCfgIntInt::SetValue1(long v) {
    const auto hold = LockValue();
    // Compared before the new value is stored. While the value is unknown, setting the same number
    // is an edit too, since the stored one didn't come from the node.
    if (v != m_lValue1 || m_bValueUnknown) SetEdited();
    m_lValue1 = v;
}

void CCfgIntInt::SetValue2(long v) {
    const auto hold = LockValue();
    if (v != m_lValue2 || m_bValueUnknown) SetEdited();
    m_lValue2 = v;
}

int CCfgIntInt::GetFenkAttr() const {
    const CCfgLeafItem* l = SelectedLeaf();
    return l ? l->GetFenkAttribute() : -1;
}

bool CCfgIntInt::SetFenkAttr(int attribute) {
    const auto hold = LockValue();
    for (const CCfgLeafItem* l : m_leaves) {
        if (l->GetFenkAttribute() != attribute) continue;
        // The two numbers play no part in this test; they have their own setters, and changing the
        // leaf leaves them as they are.
        if (l->GetItemGUID() != m_nSelectedGUID || m_bValueUnknown || m_nodesOwnAttr) SetEdited();
        m_nSelectedGUID = l->GetItemGUID();
        m_nodesOwnAttr.reset();
        return true;
    }
    return false;
}

// Counts percent signs, not conversions, so "%d %d" gives 2 and so does "%%".
int CCfgIntInt::GetNeededParams(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '%'));
}

void CCfgIntInt::GetFenkWriteCmd(std::string& out, int p1) const {
    const CCfgLeafItem* l = SelectedLeaf();
    // Leaves out untouched when there is no command. Callers pass an empty string and take an
    // empty result to mean nothing to write.
    if (!l || l->GetFenkSetCommand().empty()) return;
    const std::string& cmd = l->GetFenkSetCommand();
    const int count = l->GetParameterNumber();
    // Callers cast an unsigned p1 to int, so a value with all bits set arrives as -1 and means
    // that no leading parameter is wanted.
    const bool withP1 = p1 != -1;
    if (count == 0 && !withP1) {
        out = cmd;
        return;
    }
    const int v1 = static_cast<int>(m_lValue1), v2 = static_cast<int>(m_lValue2);
    // A single parameter is the second value, not the first, and p1 goes in front when present.
    // With p1 3 and values 1 and 4, a count of 1 passes 3 and 4, and a count of 2 passes 3, 1 and
    // 4.
    if (count == 1)
        out = withP1 ? CfgFormatTemplate(cmd, {p1, v2}) : CfgFormatTemplate(cmd, {v2});
    else if (count == 2)
        out = withP1 ? CfgFormatTemplate(cmd, {p1, v1, v2}) : CfgFormatTemplate(cmd, {v1, v2});
    else
        out = withP1 ? CfgFormatTemplate(cmd, {p1}) : CfgFormatTemplate(cmd, {});
}

std::string& CCfgIntInt::GetValueAsString(std::string& out) {
    if (m_nSelectedGUID == -1 && !m_nodesOwnAttr) {
        out = kNotDefined;
        return out;
    }
    // The node's own choice in the node's form, so that a node file gives it back as it came.
    const int attribute = m_nodesOwnAttr ? *m_nodesOwnAttr : GetFenkAttr();
    // The leaf's attribute comes first, not its GUID, because SetValueFromString matches by
    // attribute. Attribute 3 with values -1 and 7 gives "3 -1 7".
    out = std::to_string(attribute) + " " + std::to_string(m_lValue1) + " " + std::to_string(m_lValue2);
    return out;
}

int CCfgIntInt::SetValueFromString(const std::string& text) {
    // A selection set from text is a value: a send writes it.
    const int set = [&]() -> int {
        m_nSelectedGUID = -1;
        m_nodesOwnAttr.reset();
        // Returns before the two numbers are reset, so "not defined" clears the choice but keeps
        // them.
        if (text == kNotDefined) return 1;
        m_lValue1 = m_lValue2 = -1;
        long v[3] = {0, -1, -1};
        // Numbers missing from the text leave their value at -1: "3 5" chooses attribute 3 with
        // first value 5 and second value -1.
        const int n = scanNumbers(text, v, 3);
        if (n >= 2) m_lValue1 = v[1];
        if (n >= 3) m_lValue2 = v[2];
        // No choice in the text: none is taken for it (not even "None").
        if (n < 1) return 0;
        for (auto it = m_leaves.rbegin(); it != m_leaves.rend(); ++it) {
            if ((*it)->GetFenkAttribute() == static_cast<int>(v[0])) {
                m_nSelectedGUID = (*it)->GetItemGUID();
                return 1;
            }
        }
        // A choice no leaf offers is still the node's: kept as it came, never replaced by a leaf.
        m_nodesOwnAttr = static_cast<int>(v[0]);
        return 1;
    }();
    if (set && (m_nSelectedGUID != -1 || m_nodesOwnAttr)) m_bValueUnknown = false;
    return set;
}

long CCfgIntInt::TakeReadAnswer(long result, const char* buffer, int answerLength, const COvraFenkCSError& error) {
    // The base class goes first, so the test below sees the choice this answer left behind. A
    // negative result passes through without touching the unknown mark here.
    const long r = CCfgObject::TakeReadAnswer(result, buffer, answerLength, error);
    // An answer that names no choice gave no value: not read, never a choice of the program's.
    if (r >= 0 && m_nSelectedGUID == -1 && !m_nodesOwnAttr) m_bValueUnknown = true;
    return r;
}

std::string& CCfgIntInt::PrintValue(std::string& out) {
    out.clear();
    // A negative value means not set and is shown as a dash. A two-parameter leaf "Loop" with 2
    // and -1 prints "Loop(FE:2,SB:-)".
    auto shown = [](long v) { return v < 0 ? std::string("-") : std::to_string(v); };
    const CCfgLeafItem* l = SelectedLeaf();
    if (!l) {
        if (m_nodesOwnAttr) {
            out = "Unknown (" + std::to_string(*m_nodesOwnAttr);
            // The numbers are added only when at least one is set: choice 9 with -1 and 4 prints
            // "Unknown (9 - 4)", and without either number "Unknown (9)".
            if (m_lValue1 >= 0 || m_lValue2 >= 0) out += " " + shown(m_lValue1) + " " + shown(m_lValue2);
            out += ")";
        }
        return out;
    }
    out = l->GetName();
    if (l->GetParameterNumber() == 2)
        out += "(FE:" + shown(m_lValue1) + ",SB:" + shown(m_lValue2) + ")";
    else if (l->GetParameterNumber() == 1)
        out += "(SB:" + shown(m_lValue2) + ")";
    return out;
}

// The numbers are saved along with the choice, since a command is built from all of them.
void CCfgIntInt::Save() {
    m_nSavedSelectedGUID = m_nSelectedGUID;
    m_lSavedValue1 = m_lValue1;
    m_lSavedValue2 = m_lValue2;
    m_savedNodesOwnAttr = m_nodesOwnAttr;
    CCfgObject::Save();
}

void CCfgIntInt::Restore() {
    if (!m_bSaved) return;
    m_nSelectedGUID = m_nSavedSelectedGUID;
    m_lValue1 = m_lSavedValue1;
    m_lValue2 = m_lSavedValue2;
    m_nodesOwnAttr = m_savedNodesOwnAttr;
    CCfgObject::Restore();
}

long CCfgIntInt::WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit,
                                   unsigned int p1, unsigned int) {
    // The whole command is built inside the callback, so leaf and numbers are read in one go and
    // only finished text is used afterwards.
    const std::string cmd = ValueToSend([&] {
        std::string c;
        GetFenkWriteCmd(c, static_cast<int>(p1));
        return c;
    });
    // Tested before the link and buffer, so a choice without a command succeeds even when there is
    // no link.
    if (cmd.empty()) return 0;
    if (!link || !buffer || size <= 0) return QEL_E_FAIL;
    try {
        int length = 0;
        const long r = PlaceCommand(cmd, buffer, size, unit, length);
        // A command that couldn't be placed is never sent. The length set by PlaceCommand is what
        // SendPlacedWrite needs to send the text in the buffer.
        if (r < 0) return r;
        return SendPlacedWrite(link, buffer, size, unit, length, true);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
}

long CCfgIntInt::GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                         unsigned int) {
    std::string cmd;
    GetFenkWriteCmd(cmd, static_cast<int>(p1));
    // Nothing to write gives an empty string and success; a null or zero-sized buffer is accepted
    // in this case.
    if (cmd.empty()) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    int length = 0;
    return PlaceCommand(cmd, buffer, size, unit, length);
}

// ---- CCfgVoid

CCfgVoid::CCfgVoid(unsigned int definitionId, CCfgParent* parent) : CCfgObject(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

CCfgVoid::CCfgVoid(int hopId, unsigned int definitionId, CCfgParent* parent)
    : CCfgVoid(definitionId, parent) {
    SetFarEnd(hopId);
}

long CCfgVoid::WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                                 unsigned int p2) {
    // The item holds no value, so the command goes out with a null argument.
    return SendWrite(link, buffer, size, unit, p1, p2, nullptr, false);
}

long CCfgVoid::GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                       unsigned int p2) {
    // Checked before the buffer, so an item without a write command succeeds with a null buffer as
    // well.
    if (m_strWriteCmd.empty()) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    if (!buffer || size < static_cast<int>(m_strWriteCmd.size())) return QEL_E_FAIL;
    int length = 0;
    return ExpandCommand(m_strWriteCmd, buffer, size, unit, p1, p2, nullptr, true, length);
}
