/*
 * Answers questions about unit alarms and warning suppression from XML tables compiled in as text.
 * Each public query that takes a mode parses that mode's table afresh, collects the unit elements
 * and picks those whose type attribute equals the requested one, so no state is shared between
 * calls. The node pointers the helpers pass around belong to the parsed document and are valid
 * only while the query's local XmlDocument lives; results are copied out before it goes. A table
 * that does not parse acts like one with no units.
 */
#include "AlarmTables.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "SarnInterface.h"

namespace sirelo {

namespace {

// The string copy is made before xmlFree because libxml2 hands the buffer over to the caller.
std::string nodeText(xmlNode* n) {
    xmlChar* c = xmlNodeGetContent(n);
    std::string s = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return s;
}

// Keeps a missing attribute (nullopt) apart from one that is present but empty; GetWarningPolicy
// relies on the difference.
std::optional<std::string> attribute(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!v) return std::nullopt;
    std::string s = reinterpret_cast<const char*>(v);
    xmlFree(v);
    return s;
}

bool named(xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// Every "unit" element of the document, in document order.
std::vector<xmlNode*> unitElements(xmlDoc* doc) {
    std::vector<xmlNode*> out;
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root) return out;
    // Depth-first, as a query for all "unit" elements would find them.
    std::vector<xmlNode*> stack{root};
    while (!stack.empty()) {
        xmlNode* n = stack.back();
        stack.pop_back();
        if (named(n, "unit")) out.push_back(n);
        std::vector<xmlNode*> kids;
        for (xmlNode* c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) kids.push_back(c);
        // Children go on in reverse so that the first is popped first: for children A, B the stack
        // receives B, then A, and A's whole subtree is visited before B. This gives document
        // order.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

bool equalsNoCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Appends one entry per alarmSb child, so an alarm with two sub-blocks yields two entries sharing
// id, name and state, and one with none yields nothing.
void parseAlarmElement(xmlNode* alarm, std::vector<AlarmEntry>& out) {
    int id = -1;
    std::string name;
    std::optional<std::string> state;
    for (xmlNode* c = alarm->children; c; c = c->next) {
        if (named(c, "alarmId"))
            id = std::atoi(nodeText(c).c_str());
        else if (named(c, "alarmName"))
            name = nodeText(c);
        else if (named(c, "state"))
            state = nodeText(c);
    }
    // Only the text "off", in any letter case, switches an alarm off; a missing state or other
    // text leaves it on.
    const bool on = !(state && equalsNoCase(*state, "off"));
    // A second pass, so that id, name and state are complete even when an alarmSb precedes them.
    for (xmlNode* c = alarm->children; c; c = c->next)
        if (named(c, "alarmSb")) out.push_back(AlarmEntry{std::atoi(nodeText(c).c_str()), id, name, on});
}

}  // namespace

void XmlDocFree::operator()(_xmlDoc* doc) const {
    if (doc) xmlFreeDoc(doc);
}

XmlDocument LoadAlarmTable(int mode) {
    const char* text = mode == 0 ? kAlarmTableNormal : mode == 1 ? kAlarmTableSuppressed : nullptr;
    if (!text) throw CTaskException("Alarm configuration selection not found");
    // Parser messages are silenced, so a null document is the only sign of a parse failure.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    return XmlDocument(xmlReadMemory(text, static_cast<int>(std::strlen(text)), nullptr, nullptr, options));
}

std::vector<AlarmEntry> GetUnitAlarms(int mode, const std::string& unitType) {
    const XmlDocument doc = LoadAlarmTable(mode);
    xmlNode* found = nullptr;
    // No break here: if several units share the type, the last one supplies the alarms.
    for (xmlNode* u : unitElements(doc.get()))
        if (attribute(u, "type") == unitType) found = u;
    std::vector<AlarmEntry> entries;
    if (!found) return entries;
    for (xmlNode* c = found->children; c; c = c->next)
        if (named(c, "alarm")) parseAlarmElement(c, entries);
    return entries;
}

WarningPolicy GetWarningPolicy(int mode, const std::string& unitType) {
    const XmlDocument doc = LoadAlarmTable(mode);
    // ProductList stands both for an unknown unit type and for an attribute text matching none of
    // the cases below.
    WarningPolicy policy = WarningPolicy::ProductList;
    for (xmlNode* u : unitElements(doc.get())) {
        const auto type = attribute(u, "type");
        const auto sw = attribute(u, "suppressWarnings");
        if (!type || !sw || *type != unitType) continue;
        if (*sw == "ALL")
            policy = WarningPolicy::All;
        else if (*sw == "PARENT")
            policy = WarningPolicy::Parent;
        else if (sw->empty())
            policy = WarningPolicy::None;
    }
    return policy;
}

bool IsWarningOffAllowed(const std::string& unitType, const std::string& productCode, const std::string& version,
                         int mode) {
    const XmlDocument doc = LoadAlarmTable(mode);
    for (xmlNode* u : unitElements(doc.get())) {
        const auto type = attribute(u, "type");
        const auto sw = attribute(u, "suppressWarnings");
        // One matching unit is enough, unlike the last-wins rule of the other two queries.
        if (type && sw && *type == unitType && MatchProductRevision(*sw, productCode, version)) return true;
    }
    return false;
}

bool MatchProductRevision(const std::string& list, const std::string& productCode, const std::string& version) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string entry = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The code may stand anywhere in the entry. An entry whose revision is too high does not
        // end the search, as a later one may still match.
        if (entry.find(productCode) != std::string::npos) {
            if (version.find("**") != std::string::npos) return true;
            const std::size_t bar = entry.find('_');
            const std::string revision = bar == std::string::npos ? entry : entry.substr(bar + 1);
            // Plain string order: for "P30110.01_B1" the revision is "B1", so version "B2" passes
            // and "A9" does not.
            if (version >= revision) return true;
        }
        if (comma == std::string::npos) return false;
        start = comma + 1;
    }
}

}  // namespace sirelo
