/*
 * Builds small units, sub-blocks and faults that let the model tests run without real equipment.
 * ScopedTestFamily registers the factories; the model then creates TestNe and TestUnit objects
 * through them, and their overrides add items and sub-blocks and translate slot names. Tests steer
 * these classes through static members, which are shared by the whole process. They must be set
 * before the step that reads them, and the destructor of ScopedTestFamily puts them back for the
 * next test.
 */
#include "qel/TestFamily.h"

#include <cstring>
#include <mutex>

#include "CfgItems/CfgDefinitions.h"
#include "NodeModel/QelItems.h"

namespace qeltest {

// These starting values must agree with those the destructor of ScopedTestFamily restores, or the
// first test would run under other settings than the later ones.
bool TestUnit::s_withSbs = true;
int TestUnit::s_effectiveChannel = 9998;
CQelNe::Records TestNe::s_wizardRecords;
bool TestNe::s_withOpModes = false;
bool TestNe::s_oneModeItem = false;
std::vector<QelDefPCode> TestNe::s_pcodes;

void AddTestStrings() {
    static std::once_flag once;
    // Each ScopedTestFamily calls this function, but the string table outlives them, so the
    // definitions are added a single time per process.
    std::call_once(once, [] {
        CfgAddStrings({{kSbDef, "|1|2M interface 1||0"}, {kFaultDef, "|12|LOS|Loss of signal|major|3"},
                       {kOpSbDef, "|72|Operation mode||0"}});
    });
}

TestFault::TestFault(CQelSb* parent, unsigned def, bool withItem) : CQelFault(parent, def) {
    if (withItem) AddCfgItem(QelMakeItem(10034, this));  // 1033 "k:6,6,1,%d,%d,1"
}

TestSb::TestSb(CQelVg* parent, unsigned def, bool withItems, bool withFault) : CQelSb(parent, def, false) {
    if (withItems) {
        AddCfgItem(QelMakeItem(10003, this));  // 1002 "k:4,3,%d"
        AddCfgItem(QelMakeItem(10004, this));  // 1003 "k:4,4,%d,0"
    }
    if (withFault) AddFault(new TestFault(this, kFaultDef, true));
}

long TestUnit::CreateCfgItems() {
    AddCfgItem(QelMakeItem(kDefType, this));
    AddCfgItem(QelMakeItem(kDefName, this));
    return 0;
}

long TestUnit::CreateSbs() {
    // Among the units of this family just type 1 carries a sub-block. It comes with a fault and
    // that fault's item, so a search for item 1033 under sub-block 1, fault 12 has something to
    // find.
    if (s_withSbs && m_type == 1) m_sbs.push_back(new TestSb(this, kSbDef, true, true));
    return 0;
}

long TestUnit::ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) {
    version.clear();
    std::string parts[2];
    const char* cmds[2] = {"k:4,20,4", "k:4,20,5"};
    for (int i = 0; i < 2; ++i) {
        // len takes the buffer size in and is used afterwards as the bound of the answer, so it is
        // set anew for each command. The caller's buffer must hold 4096 bytes.
        int len = 4096;
        const long r = link->SendMenuCommand(
            static_cast<int>(m_feNumber), reinterpret_cast<const BYTE*>(cmds[i]),
            static_cast<int>(std::strlen(cmds[i])), buffer, &len, 0, -1, -1, -1, -1, nullptr, std::string());
        // Three positive codes count as failures too, so a test for r < 0 alone is not enough. The
        // version stays empty in that case because it was cleared on entry.
        if (r < 0 || r == 0x03012402 || r == 0x03012403 || r == 0x03012404) return QEL_E_UNIT_COMMAND;
        parts[i].assign(reinterpret_cast<char*>(buffer), strnlen(reinterpret_cast<char*>(buffer), len));
    }
    version = parts[0] + " " + parts[1];
    return 0;
}

long TestNe::CreateCfgItems() {
    const unsigned guids[] = {1000, 1001, 1005, 1006, 1007, 1018, 1023, 1264,
                              1017, 1022, 1021, 1026, 1260, 1261, 1263};
    for (unsigned g : guids) AddCfgItem(QelMakeItem(QelDefinitionOfGuid(g), this));
    // These indexes are positions in the guid list above, for example 7 for guid 1264. Inserting
    // or moving one of the first eight guids means changing them as well.
    m_idxNodeType = 0;
    m_idxNodeName = 1;
    m_idxSiteName = 2;
    m_idxGroupName = 3;
    m_idxLocation = 4;
    m_idxFenkBusAddress = 5;
    m_idxFenkLMPAddress = 6;
    m_idxCommPort = 7;
    return 0;
}

long TestNe::TransSlotToSlotname(const std::string& key, std::string& name) {
    switch (key.size()) {
        case 0:
            name.clear();
            break;
        case 1:
            name = "IU" + key;
            break;
        case 2:
            name = "IU" + key.substr(0, 1) + "-S" + key.substr(1, 1);
            break;
        default:
            // A third digit selects the "-OU" ending but is not shown itself, so keys that differ
            // just there get the same name.
            name = "IU" + key.substr(0, 1) + "-S" + key.substr(1, 1) + "-OU";
            break;
    }
    return 0;
}

// Packs the key into one byte: "131" gives 0x10 | 3 | 0x08 = 0x1B. The slot digit has to stay
// below 8, since bit 0x08 marks the third level.
long TestNe::TransSlotToSlotByte(const std::string& key, BYTE& slotByte) {
    slotByte = 0;
    if (!key.empty()) slotByte = static_cast<BYTE>((key[0] - '0') << 4);
    if (key.size() > 1) slotByte = static_cast<BYTE>(slotByte | (key[1] - '0'));
    if (key.size() > 2) slotByte = static_cast<BYTE>(slotByte | 0x08);
    return 0;
}

long TestNe::TransSlotByteToSlotname(BYTE slotByte, std::string& name) {
    std::string key;
    if (slotByte >> 4) key += static_cast<char>('0' + (slotByte >> 4));
    if (slotByte & 0x07) key += static_cast<char>('0' + (slotByte & 0x07));
    // The byte does not hold the third digit, so it is written as 1: 0x1B becomes "131" again.
    if (slotByte & 0x08) key += '1';
    return TransSlotToSlotname(key, name);
}

long TestNe::CompatiblityCheckOfUnitVersions(std::string& report) {
    CVersionDB db;
    long r = 0;
    for (auto& rec : m_present) {
        int list = 0;
        switch (rec.GetFeType()) {
            case 1:
                list = 18;
                break;
            case 2:
            case 3:
                list = 17;
                break;
            case 4:
                list = 20;
                break;
            case 11:
                list = 19;
                break;
            default:
                // This acts on the loop, not on the switch: a record whose type has no version
                // list is skipped and adds nothing to the report.
                continue;
        }
        if (!db.IsCompatibleSW(list, rec.m_version)) {
            report += rec.GetPosKey() + " " + rec.m_version + " -> " +
                      db.GetLastVersion(list, rec.m_version) + "\r\n";
            // The loop goes on after a mismatch, so the report names every incompatible record and
            // the result remains the warning.
            r = QEL_W_UNIT_VERSIONS_INCOMPATIBLE;
        }
    }
    return r;
}

long TestNe::CreateSbs() {
    if (!s_withOpModes) return 0;
    auto* sb = new CQelSb(this, kOpSbDef, true);
    sb->AddCfgItem(QelMakeItem(10043, sb));  // 1042 "k:6,5,%d,200,2,0"
    sb->AddCfgItem(QelMakeItem(20306, sb));  // 1440, the future mode
    m_sbs.push_back(sb);
    return 0;
}

long TestNe::QueryOperatingModeCo(CCfgObject*& item) {
    item = SeekCfgObject(1042, 72, CFG_NO_PARAM);
    return 0;
}

long TestNe::QueryOperatingModeFutCo(CCfgObject*& item) {
    item = SeekCfgObject(s_oneModeItem ? 1042 : 1440, 72, CFG_NO_PARAM);
    return 0;
}

long TestNe::RunNewFileWizard(Records& records) {
    // An empty list plays the part of a user who cancels the wizard; records is then left as it
    // was.
    if (s_wizardRecords.empty()) return QEL_E_WIZARD_CANCELLED;
    records = s_wizardRecords;
    return 0;
}

ScopedTestFamily::ScopedTestFamily() {
    AddTestStrings();
    CQelFe::SetUnitFactory([](int type) -> CQelFe* { return new TestUnit(type); });
    m_root = std::make_unique<CQel>();
    m_root->SetNeFactory([](const std::string&, CQel* root) -> CQelNe* { return new TestNe(root); });
}

ScopedTestFamily::~ScopedTestFamily() {
    // The tree goes first, while the factory and the settings it was built with are still in
    // place.
    m_root.reset();
    CQelFe::SetUnitFactory(nullptr);
    TestUnit::s_withSbs = true;
    TestUnit::s_effectiveChannel = 9998;
    TestNe::s_wizardRecords.clear();
    TestNe::s_withOpModes = false;
    TestNe::s_oneModeItem = false;
    TestNe::s_pcodes.clear();
}

CQelFePosition Record(int type, const std::string& key, int fe, int status, const std::string& version) {
    CQelFePosition r;
    // Turns digits into position bytes, "131" into 1, 3, 1. Characters after the eighth are
    // dropped, and unused places keep what the constructor gave them.
    for (std::size_t i = 0; i < key.size() && i < 8; ++i)
        r.m_position[i] = static_cast<std::uint8_t>(key[i] - '0');
    r.m_feNumber = static_cast<std::uint8_t>(fe);
    r.m_status = static_cast<std::uint8_t>(status);
    r.SetTypeName(qeltype::NameOfType(type));
    r.m_version = version;
    return r;
}

}  // namespace qeltest
