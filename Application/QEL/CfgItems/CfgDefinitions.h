// The item definition table: definition, list and leaf strings found by id.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The class under which the model library creates a definition.
enum class CfgItemKind : std::uint8_t {
    None,  // not created under a class of its own: the creator picks one
    Int,
    UInt,
    IP,
    FloatLike,
    String,
    HexString,
    MultiLineString,
    ProtocolString,
    ReleaseName,
    AuthenticationData,
    List,
    IntInt,
    Void,
    RoutingTable,
    DynamicRoutingTable,
    OSPFArea,
    NeighbourStateTable,
    RemappingTable,
    VirtualLinkTable,
    VLANTable,
};

const char* CfgItemKindClassName(CfgItemKind kind);

struct CfgDefinitionEntry {
    std::uint32_t id;
    CfgItemKind kind;
    CfgItemKind kind2;       // a second class for a definition created under two
    std::uint32_t lists[3];  // list or leaf strings the creators pass (0: none)
    const char* text;        // as stored; secret defaults are cut out
};

struct CfgListStringEntry {
    std::uint32_t id;
    const char* text;
};

struct CfgSecretDefault {
    std::uint32_t id;
    const char* valueName;  // settings value under the program's key
};

// Every definition of the table in id order.
const CfgDefinitionEntry* CfgDefinitions(std::size_t& count);
// Every list and leaf string in id order.
const CfgListStringEntry* CfgListStrings(std::size_t& count);
const CfgDefinitionEntry* CfgFindDefinition(std::uint32_t id);

// Loads a string of the model library's string table (definition, list, leaf or one added
// with CfgAddStrings); false when there is none. A definition whose default is a secret gets
// that default from the settings store.
bool CfgLoadString(std::uint32_t id, std::string& out);
// Adds strings of other parts of the model (sub-block and unit strings). Call at start-up.
void CfgAddStrings(std::initializer_list<std::pair<std::uint32_t, const char*>> entries);

// Built-in secret defaults, read from settings (the program's key, current user) with the
// node's factory values as defaults.
std::string CfgSecretDefaultValue(std::uint32_t definitionId);
bool CfgIsSecretDefinition(std::uint32_t definitionId);
// GUIDs of items that hold passwords, community strings or keys.
bool CfgIsSecretGUID(unsigned int guid);
