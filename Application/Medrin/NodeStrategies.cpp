/*
 * Builds the wizard's picture of a node and turns it into identification items and tests for two
 * node families. ReadEquipment fills the model with the node and its units; CreateContainers then
 * calls ReadHardwareState for the connection mode, protection mode and radios, and makes the items
 * shown first. CreateTests asks the node for none of these modes or radios itself, so it relies on
 * CreateContainers having run before it on the same strategy. The shared steps live in
 * CFamilyStrategy and branch on IsSecondFamily, while each derived class supplies its own model,
 * slot names, identity readers and loopback rules.
 */
#include "NodeStrategies.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HdlcTest.h"
#include "IdentReader.h"
#include "TvLoopbackTest.h"
#include "TvPreAnalysis.h"
#include "MedrinStrings.h"
#include "SiteInfo.h"
#include "TaskException.h"
#include "base/SettingsStore.h"

namespace medrin {

namespace {

// Spelled exactly as CVantorTestFactoryStrategy::GetSlotName returns them. A name changed in one
// place alone would drop that radio from both ReadHardwareState and CreateContainers.
const char* const kFirstFamilyOus[] = {"OU1A", "OU2A", "OU3A", "OU4A", "OU1B", "OU2B", "OU3B", "OU4B"};

bool isFirstFamilyOu(const std::string& slot) {
    for (const char* ou : kFirstFamilyOus)
        if (slot == ou) return true;
    return false;
}

// The payload of a binary answer: status byte, item type '1', big-endian length, the bytes.
std::string byteBlock(const std::string& answer) {
    // Checking for four bytes first also keeps the subtraction in the length check below from
    // wrapping round.
    if (answer.size() < 4 || answer[1] != '1')
        throw CTaskException("The equipment structure answer holds no data.");
    // The casts to unsigned keep a byte of 0x80 or more from turning negative where char is
    // signed. Length bytes 0x01 and 0x2C give 1 * 256 + 44 = 300.
    const std::size_t n = (static_cast<std::uint8_t>(answer[2]) << 8) | static_cast<std::uint8_t>(answer[3]);
    // A length beyond the bytes received is refused, as substr would quietly return the shorter
    // rest. Bytes after the stated length are ignored.
    if (n > answer.size() - 4) throw CTaskException("The equipment structure answer is cut short.");
    return answer.substr(4, n);
}

std::string withNumber(const std::string& format, int n) {
    // Room for 63 characters and the end mark; snprintf cuts a longer result. The format may take
    // one int and no other argument, since n is all that is passed.
    char buf[64];
    std::snprintf(buf, sizeof buf, format.c_str(), n);
    return buf;
}

}  // namespace

// False for a null unit and for one without a read software identity. CreateLoopbackTest therefore
// looks at GetIdUnreadReason separately, to tell software that was not read from software that is
// too old.
bool IsVamoTestable(const CFe* unit) {
    const CSoftwareId* id = unit ? unit->GetReadSoftwareId() : nullptr;
    return id && id->GetSwCode() == kVamoSoftwareCode && id->GetSwVersion() >= "D";
}

std::string CFamilyStrategy::DigitsToText(const std::uint8_t* record) {
    std::string out;
    // The record stores digits as numbers, not characters: 1, 3, 1, 0 gives "131". The limit of
    // seven comes first, so an eighth byte is never read when no zero ends the digits.
    for (int i = 0; i < 7 && record[i] != 0; ++i) out += static_cast<char>('0' + record[i]);
    return out;
}

void CFamilyStrategy::ReadEquipment(const std::string& nodeType, NodeClient& client) {
    std::string type = nodeType;
    // The node's own answer replaces the type passed in, so the type kept in the model can differ
    // from the text the strategy was registered under.
    if (type != "Vantor 19") type = client.SendCommand(0, 0, Str(1024));
    const std::string block = byteBlock(client.SendCommand(0, 0, Str(1018)));
    // A structure cut inside a record names only some units: the wizard would offer the node without
    // its hops as if it had none.
    if (EquipmentRecordsOf(block.size()).size == 0)
        throw CTaskException("The node's equipment structure was cut short (" + std::to_string(block.size()) +
                             " bytes, not whole records of 25 or 21).");
    // Reached with whole records only. The model is still untouched when one of the checks above
    // throws.
    ParseEquipmentStructure(type, reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
}

// Adds the node itself as unit 0, then one unit for each record. The node goes in ahead of the
// units because other methods take its type from GetFeAt(0).
void CFamilyStrategy::ParseEquipmentStructure(const std::string& nodeType, const std::uint8_t* block,
                                              std::size_t length) {
    auto node = std::make_unique<CFe>(0, nodeType, "NE", IsSecondFamily() ? "0" : "");
    node->SetPresent(true);
    Model().AddFe(std::move(node));
    const EquipmentRecords rec = EquipmentRecordsOf(length);
    if (rec.size == 0) return;
    // The step relies on length being a multiple of the record size, which EquipmentRecordsOf has
    // established; a partial last record would be read past its end. A payload of 50 bytes gives
    // two records, at 0 and 25.
    for (std::size_t at = 0; at < length; at += rec.size) {
        const std::uint8_t* r = block + at;
        // One byte more than is copied, and zeroed, so a type text that fills all 15 bytes still
        // ends.
        char name[16] = {};
        std::memcpy(name, r + rec.type, 15);
        std::string position;
        // Bounded by the record's own digit count, since short records hold a shorter position.
        // Digits 1, 2 become "12", which GetSlotName turns into "SLOT2A" in the first family and
        // "SLOT1-VAMO:OU2" in the second.
        for (std::size_t i = 0; i < rec.digits && r[i] != 0; ++i) position += static_cast<char>('0' + r[i]);
        auto fe = std::make_unique<CFe>(r[rec.fe], TrimRight(name), GetSlotName(position),
                                        IsSecondFamily() ? position : std::string());
        // The two bits are independent: a flag byte of 3 means present and installed, 1 means
        // installed but not present.
        fe->SetPresent((r[rec.flags] & 0x02) != 0);
        fe->SetInstalled((r[rec.flags] & 0x01) != 0);
        Model().AddFe(std::move(fe));
    }
}

// Queries the modes first, then gathers the radios as names with their owner, and only then asks
// for each radio's state. A failed mode query ends the method with its exception; a failed radio
// query only marks that radio's hop as unread.
void CFamilyStrategy::ReadHardwareState() {
    CHardwareModel& model = Model();
    const int connection = model.SendCommandAsInt(0, 0, Str(1032), 1, 2000);
    // Answers outside 0 to 2 are stored as -1, which matches no mode that the loopback tests look
    // for.
    model.SetConnectionMode(connection >= 0 && connection <= 2 ? connection : -1);
    // A read only: the key is not made when it is missing.
    const auto full = base::settings().readDword(base::Scope::CurrentUser, base::kSettingsKey, "FEM full support");
    // Comes after the node's answer so that the setting wins. Mode 1 makes CreateLoopbackTest
    // offer tests even on an operating hop.
    if (full && *full != 0) model.SetConnectionMode(1);
    if (!IsSecondFamily()) {
        const int mode = model.SendCommandAsInt(0, 0, Str(1033), 1, 2000);
        // Any answer outside 1 to 3 is stored as 0, for which CreateLoopbackTest makes no test.
        model.SetProtectionMode(mode >= 1 && mode <= 3 ? mode : 0, 0, 0);
    }
    std::vector<std::pair<std::string, int>> radios;
    for (int i = 0; i < model.GetFeCount(); ++i) {
        const CFe* fe = model.GetFeAt(i);
        if (!IsSecondFamily()) {
            if (isFirstFamilyOu(fe->GetSlotName())) radios.emplace_back(fe->GetSlotName(), 0);
            continue;
        }
        // Positions below 11 are modules, not radios: "2" is a module, "12" is radio 2 in slot 1.
        if (fe->GetPosition().empty() || std::atoi(fe->GetPosition().c_str()) < 11) continue;
        std::string vamoName, owning;
        model.GetTvNumberForOUSlotName(fe->GetSlotName(), vamoName, owning);
        const CFe* vamo = model.FindFeBySlotName(vamoName);
        if (!vamo) continue;
        // The cast holds because the one strategy that answers true to IsSecondFamily is also the
        // one whose Model() is a CVamoHardwareModel. A new family that returns true needs such a
        // model too.
        const auto list = static_cast<CVamoHardwareModel&>(model).GetVamoList();
        // A radio counts only when the module carrying it is in the model's list of modules; its
        // number then becomes the owner of the radio's hop.
        if (std::find(list.begin(), list.end(), vamo->GetFeNumber()) == list.end()) continue;
        radios.emplace_back(fe->GetSlotName(), vamo->GetFeNumber());
    }
    for (const auto& [ou, owner] : radios) {
        bool interfaceFlag = false, radioFlag = false;
        const CFe* fe = model.FindFeBySlotName(ou);
        std::string why;
        // An absent unit is not asked: the short circuit leaves both flags false and counts the
        // state as read, so it gives no reason to mark the hop unread.
        const bool read = !fe || !fe->IsPresent() || ReadOuHopStatus(ou, interfaceFlag, radioFlag, &why);
        model.AddRadio(ou, interfaceFlag, radioFlag, owner);
        // A state the node did not give is not "down": the hop may carry traffic.
        if (!read)
            if (CHop* hop = model.FindHop(model.GetHopNumber(ou), owner)) hop->MarkStateUnread(ou, why);
    }
    if (!IsSecondFamily()) model.ReadFarEnds();
}

// Puts two separate questions: the carrying unit gives interfaceFlag, the radio unit gives
// radioFlag. Each has its own try block, so a failure of the first still lets the second be asked,
// and the result is true only when neither failed.
bool CFamilyStrategy::ReadOuHopStatus(const std::string& ou, bool& interfaceFlag, bool& radioFlag,
                                      std::string* why) {
    auto fail = [why](const CTaskException& e) {
        // Keeps the first failure; a later one does not overwrite it.
        if (why && why->empty()) *why = e.what();
    };
    CHardwareModel& model = Model();
    std::string indoor, owning;
    // One lookup gives both the bus number that goes into the command and, in indoor, the slot of
    // the unit that must receive it.
    const int bus = model.GetTvNumberForOUSlotName(ou, indoor, owning);
    const CFe* carrier = model.FindFeBySlotName(indoor);
    const CFe* unit = model.FindFeBySlotName(ou);
    interfaceFlag = false;
    bool read = true;
    try {
        if (!carrier) throw CTaskException("No unit carries " + ou + ".");
        const std::string answer = model.GetClient().SendCommand(
            carrier->GetFeNumber(), 0, withNumber(Str(IsSecondFamily() ? 1069 : 1040), bus));
        // Bytes 6 and 7 are compared as raw values, not as the character '1'. The flag needs byte
        // 6 equal to 1 and byte 7 different from 1.
        interfaceFlag = answer.size() > 7 && answer[6] == 1 && answer[7] != 1;
    } catch (const CTaskException& e) {
        fail(e);
        read = false;
    }
    try {
        // Without a unit radioFlag is not written, nor is it when the query fails, so the caller
        // has to set it beforehand, as ReadHardwareState does.
        if (!unit) return read;
        // The two radio types answer in opposite senses: here a nonzero answer sets the flag, for
        // "PolviVantor" zero does. The throw for other types is caught just below and becomes the
        // reason in why.
        if (unit->GetTypeName() == "ZentriVantor")
            radioFlag = model.SendCommandAsInt(unit->GetFeNumber(), 0, Str(1042), 1, 2000) != 0;
        else if (unit->GetTypeName() == "PolviVantor")
            radioFlag = model.SendCommandAsInt(unit->GetFeNumber(), 0, Str(1041), 1, 2000) == 0;
        else
            throw CTaskException("Could not test OU hop status because of illegal FeType");
    } catch (const CTaskException& e) {
        fail(e);
        read = false;
    }
    return read;
}

void CFamilyStrategy::WithholdForUnreadState(CTestCase& test, const CHop& hop) {
    test.SetUnavailable(true);
    test.SetSelected(false);
    // Cutting two characters keeps the colon: on hop 2, "NA: x" becomes "Radio hop 2: x".
    std::string name = test.GetName();
    // A test with no bus left to watch has no bus to name: the hop names it.
    if (name.rfind("NA:", 0) == 0) name = "Radio hop " + std::to_string(hop.GetHopNumber()) + name.substr(2);
    test.AddNotOffered(name + " not offered: " + hop.StateUnreadText());
}

std::string CFamilyStrategy::DescribeHop(int hop, int owner) {
    CHardwareModel& model = Model();
    std::string text = std::to_string(hop);
    if (IsSecondFamily()) {
        if (const CFe* module = model.FindFe(owner)) text += " of " + module->GetSlotName();
    }
    const std::vector<std::string> radios = model.GetOuNames(hop, false, owner);
    for (std::size_t i = 0; i < radios.size(); ++i) {
        // A module's radio is named within the module: "SLOT1-VAMO:OU2" is its OU2.
        const std::size_t colon = radios[i].rfind(':');
        const std::string name = colon == std::string::npos ? radios[i] : radios[i].substr(colon + 1);
        // The first test comes first so that a lone radio gets ": " and not " and ". Three radios
        // read "1: OU1A, OU1B and OU2A".
        text += (i == 0 ? ": " : i + 1 == radios.size() ? " and " : ", ") + name;
    }
    return text;
}

std::unique_ptr<CContainerTestCase> CFamilyStrategy::CreateIdentContainer() {
    CHardwareModel& model = Model();
    // Null for an empty model; both CreateContainers methods then leave the item out.
    if (model.GetFeCount() == 0) return nullptr;
    auto container = std::make_unique<CContainerTestCase>(&model, false);
    container->SetReportOrder(2);
    container->SetName(Str(6085));
    container->SetDescription(Str(6086), false);
    container->SetSelected(true);
    container->SetDiagnostic(false);
    for (int i = 0; i < model.GetFeCount(); ++i) {
        const CFe* fe = model.GetFeAt(i);
        std::unique_ptr<CTestCase> reader = MakeIdentReader(*fe);
        if (!reader) continue;
        // Each MakeIdentReader must return a CIdentReader or a class derived from it, or nothing,
        // for this cast to hold. Returning nothing leaves the unit out of the container.
        auto* r = static_cast<CIdentReader*>(reader.get());
        r->SetSlotName(fe->GetSlotName());
        r->SetSelected(true);
        if (!IsSecondFamily() && fe->GetTypeName() == "ORVU 19" && model.GetFeAt(0)->GetTypeName() == "Vantor NUBO")
            r->SetTypeLabel("NUBO");
        container->AddTest(std::move(reader));
    }
    return container;
}

// First family.

CVantorTestFactoryStrategy::CVantorTestFactoryStrategy(std::string waypoint) {
    m_model.SetWaypoint(waypoint);
}

CVantorTestFactoryStrategy::~CVantorTestFactoryStrategy() {
    m_model.CloseClient();
}

std::string CVantorTestFactoryStrategy::GetSlotName(const std::string& position) const {
    static const std::pair<const char*, const char*> kSlots[] = {
        {"1", "IUA"},      {"2", "IUB"},      {"11", "SLOT1A"}, {"21", "SLOT1B"}, {"12", "SLOT2A"},
        {"22", "SLOT2B"},  {"13", "SLOT3A"},  {"23", "SLOT3B"}, {"131", "OU3A"},  {"231", "OU3B"},
        {"132", "OU4A"},   {"232", "OU4B"},   {"14", "SLOT4A"}, {"24", "SLOT4B"}, {"15", "SLOT5A"},
        {"25", "SLOT5B"},  {"16", "OU1A"},    {"26", "OU1B"},   {"17", "OU2A"},   {"27", "OU2B"},
    };
    for (const auto& [p, slot] : kSlots)
        if (position == p) return slot;
    // Units at unlisted positions all get this name. As it is not in kFirstFamilyOus, they get
    // neither a radio nor a pre-analysis.
    return "unknown";
}

bool CVantorTestFactoryStrategy::IsNodeProtectionOn() {
    int answer = 0;
    try {
        answer = m_model.SendCommandAsInt(0, 0, Str(1044), 1, 2000);
    } catch (const CTaskException& e) {
        throw CTaskException(std::string("Node protection status could not be read: ") + e.what());
    }
    if (answer == 1) return true;
    if (answer == 2) return false;
    // Thrown outside the try block, so it does not get the prefix given to failed queries. An
    // unexpected answer is never taken as protection off.
    throw CTaskException("Node protection status could not be read because of invalid reply.");
}

bool CVantorTestFactoryStrategy::IsHopOperating(int hop, int) {
    bool operating = false;
    m_model.IsHopOperating(hop, &operating, 0);
    return operating;
}

std::unique_ptr<CTestCase> CVantorTestFactoryStrategy::MakeIdentReader(const CFe& unit) {
    // Tested before the type, so an absent unit is listed whatever its type, even one that the
    // node type below would leave out.
    if (!unit.IsPresent()) return std::make_unique<CIdentReader>(&m_model);
    const std::string& t = unit.GetTypeName();
    const std::string& node = m_model.GetFeAt(0)->GetTypeName();
    if (t == "Vantor 19" || t == "Vantor TRESK" || t == "Vantor NUBO" || t == "4x2M" || t == "AUX")
        return std::make_unique<CVantorProductIdentReader>(&m_model);
    // On a "Vantor NUBO" node these present units get no reader and so do not appear in the
    // identification.
    if (t == "16x2M" || t == "DAV" || t == "TV")
        return node == "Vantor NUBO" ? nullptr : std::make_unique<CVantorProductIdentReader>(&m_model);
    if (t == "ORVU 19" || t == "TORM" || t == "ZentriVantor" || t == "PolviVantor")
        return std::make_unique<CVantorSoftwareIdentReader>(&m_model);
    return nullptr;
}

void CVantorTestFactoryStrategy::CreateContainers(std::vector<std::unique_ptr<CTestCase>>& containers) {
    // Possible although this type is not registered for the family, because ReadEquipment may have
    // stored the type the node itself reported. Nothing is read or offered then.
    if (m_model.GetFeCount() > 0 && m_model.GetFeAt(0)->GetTypeName() == "Vantor TRESK") return;
    // Has to precede the items and, later, CreateTests, which work on the state it stores in the
    // model.
    ReadHardwareState();
    auto site = std::make_unique<CSiteInfo>(&m_model);
    site->SetSelected(true);
    site->SetDiagnostic(false);
    containers.push_back(std::move(site));
    if (auto ident = CreateIdentContainer()) containers.push_back(std::move(ident));
    for (int i = 0; i < m_model.GetFeCount(); ++i) {
        const std::string& slot = m_model.GetFeAt(i)->GetSlotName();
        if (isFirstFamilyOu(slot)) containers.push_back(std::make_unique<CVantorTvPreAnalysis>(&m_model, slot));
    }
}

std::unique_ptr<CTestCase> CVantorTestFactoryStrategy::CreateLoopbackTest(const std::string& ou) {
    const int hop = m_model.GetHopNumber(ou);
    const bool operating = IsHopOperating(hop, 0);
    const int mode = m_model.GetProtectionMode(hop, 0);
    std::unique_ptr<CTestCase> test;
    try {
        // Mode 1 gets the single test, modes 2 and 3 the protected one. Any other value, such as
        // the 0 stored for an invalid answer, leaves test null.
        if (mode == 1)
            test = std::make_unique<CVantorSingleTvTestCase>(&m_model, ou);
        else if (mode == 2 || mode == 3)
            test = std::make_unique<CVantorProtectedTvTestCase>(&m_model, ou);
    } catch (const CTaskException&) {
        return nullptr;  // no BFI for the slot in this mode
    }
    if (!test) return nullptr;
    const CFe* unit = m_model.FindFeBySlotName(ou);
    // The order of these cases decides the outcome: an absent unit is never offered, connection
    // mode 1 then overrides both unread and operating states, and an unread state is handled
    // before the operating flag. A flag that was not read stays false, so the last case would
    // otherwise select a test on a hop that may carry traffic.
    if (!unit || !unit->IsPresent()) {
        test->SetUnavailable(true);
        test->SetDescription(Str(6033), true);
        test->SetSelected(false);
    } else if (m_model.GetConnectionMode() == 1) {
        // Offered on an operating hop too, unselected; the progress page asks before it runs there.
        test->SetSelected(!operating);
    } else if (const CHop* h = m_model.FindHop(hop, 0); h && !h->IsStateRead()) {
        // Not known to be operating: the selection says which state was not read.
        WithholdForUnreadState(*test, *h);
    } else if (operating) {
        test->SetUnavailable(true);
        test->SetDescription(Str(6032), true);
        test->SetSelected(false);
    } else {
        test->SetSelected(true);
    }
    return test;
}

void CVantorTestFactoryStrategy::CreateTests(std::vector<std::unique_ptr<CTestCase>>& tests) {
    if (m_model.GetFeCount() > 0 && m_model.GetFeAt(0)->GetTypeName() == "Vantor TRESK") return;
    for (int hop : m_model.GetHopList(0)) {
        if (IsHopOperating(hop, 0)) {
            auto test = std::make_unique<CVantorHDLCTestCase>(&m_model, hop);
            // The test can already be unavailable once constructed. The unread check follows this
            // line because it must have the last word on the selection.
            test->SetSelected(!test->IsUnavailable());
            if (const CHop* h = m_model.FindHop(hop, 0); h && !h->IsStateRead()) WithholdForUnreadState(*test, *h);
            tests.push_back(std::move(test));
        }
        for (const std::string& ou : m_model.GetOuNames(hop, true, 0))
            if (auto loop = CreateLoopbackTest(ou)) tests.push_back(std::move(loop));
    }
}

// Second family.

CVamoTestFactoryStrategy::CVamoTestFactoryStrategy(std::string waypoint) {
    m_model.SetWaypoint(waypoint);
}

CVamoTestFactoryStrategy::~CVamoTestFactoryStrategy() {
    m_model.CloseClient();
}

std::string CVamoTestFactoryStrategy::GetSlotName(const std::string& position) const {
    // The first digit is the module's slot and the last one the radio: "12" gives
    // "SLOT1-VAMO:OU2", "2" gives "SLOT2". A value of 11 or more has at least two characters, so
    // both substr calls stay in range. DescribeHop cuts the name at the colon.
    if (std::atoi(position.c_str()) >= 11)
        return "SLOT" + position.substr(0, 1) + "-VAMO:OU" + position.substr(position.size() - 1);
    return "SLOT" + position;
}

bool CVamoTestFactoryStrategy::IsHopOperating(int hop, int owner) {
    bool operating = false;
    m_model.IsHopOperating(hop, &operating, owner);
    return operating;
}

std::unique_ptr<CTestCase> CVamoTestFactoryStrategy::MakeIdentReader(const CFe& unit) {
    // Unlike the first family, a unit must also be installed to be asked for its identity. No unit
    // yields null here, so each one is listed.
    if (!unit.IsPresent() || !unit.IsInstalled()) return std::make_unique<CIdentReader>(&m_model);
    if (unit.GetFeNumber() == 0) return std::make_unique<CVantorProductIdentReader>(&m_model);
    return std::make_unique<CVantorSoftwareIdentReader>(&m_model);
}

void CVamoTestFactoryStrategy::CreateContainers(std::vector<std::unique_ptr<CTestCase>>& containers) {
    ReadHardwareState();
    auto site = std::make_unique<CSiteInfo>(&m_model);
    site->SetSelected(true);
    site->SetDiagnostic(false);
    containers.push_back(std::move(site));
    if (auto ident = CreateIdentContainer()) containers.push_back(std::move(ident));
    for (int owner : m_model.GetVamoList())
        for (int hop : m_model.GetHopList(owner))
            for (const std::string& ou : m_model.GetOuNames(hop, false, owner))
                containers.push_back(std::make_unique<CVamoTvPreAnalysis>(&m_model, ou));
}

std::unique_ptr<CTestCase> CVamoTestFactoryStrategy::CreateLoopbackTest(const std::string& ou, int owner) {
    const int hop = m_model.GetHopNumber(ou);
    const bool operating = IsHopOperating(hop, owner);
    // Older module software has no loopback; nor has a module that is not in mode 1.
    const CFe* module = m_model.FindFe(owner);
    // True only with a module at hand, which is why the unread branch below may use the pointer
    // without a check of its own.
    const bool unread = module && !module->GetIdUnreadReason().empty();
    // An unread identity skips the software check but not the mode check: in a mode other than 1
    // there is no test, not even an unavailable one with a reason.
    if ((!unread && !IsVamoTestable(module)) || m_model.GetProtectionMode(hop, owner) != 1) return nullptr;
    auto test = std::make_unique<CVamoTvTestCase>(&m_model, ou, owner);
    if (unread) {
        // Whether its software has the loop is not known: the selection says why it is not offered.
        test->SetUnavailable(true);
        test->SetSelected(false);
        test->AddNotOffered(test->GetName() + " not offered: the software of " + module->GetSlotName() +
                            " was not read (" + module->GetIdUnreadReason() + ")");
        return test;
    }
    const CFe* unit = m_model.FindFeBySlotName(ou);
    // Same order of cases as in the first family, with one more condition: the radio must be
    // installed as well as present.
    if (!unit || !unit->IsPresent() || !unit->IsInstalled()) {
        test->SetUnavailable(true);
        test->SetDescription(Str(6033), true);
        test->SetSelected(false);
    } else if (m_model.GetConnectionMode() == 1) {
        test->SetSelected(!operating);
    } else if (const CHop* h = m_model.FindHop(hop, owner); h && !h->IsStateRead()) {
        WithholdForUnreadState(*test, *h);
    } else if (operating) {
        test->SetUnavailable(true);
        test->SetDescription(Str(6032), true);
        test->SetSelected(false);
    } else {
        test->SetSelected(true);
    }
    return test;
}

void CVamoTestFactoryStrategy::CreateTests(std::vector<std::unique_ptr<CTestCase>>& tests) {
    // Hop numbers are looked up together with their owner, so the same number under two modules is
    // handled as two hops.
    for (int owner : m_model.GetVamoList()) {
        for (int hop : m_model.GetHopList(owner)) {
            if (IsHopOperating(hop, owner)) {
                auto test = std::make_unique<CVamoHDLCTestCase>(&m_model, hop, owner);
                test->SetSelected(!test->IsUnavailable());
                if (const CHop* h = m_model.FindHop(hop, owner); h && !h->IsStateRead())
                    WithholdForUnreadState(*test, *h);
                tests.push_back(std::move(test));
            }
            for (const std::string& ou : m_model.GetOuNames(hop, true, owner))
                if (auto loop = CreateLoopbackTest(ou, owner)) tests.push_back(std::move(loop));
        }
    }
}

// Must run before a strategy is looked up by one of these texts. Each call of a registered
// function makes a new strategy with its own model, so two nodes share no state through it.
void RegisterNodeFamilies() {
    for (const char* type : {"Vantor 19", "Vantor NUBO"})
        RegisterNodeStrategy(type, [](const std::string& waypoint) {
            return std::make_unique<CVantorTestFactoryStrategy>(waypoint);
        });
    for (const char* type : {"Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"})
        RegisterNodeStrategy(type, [](const std::string& waypoint) {
            return std::make_unique<CVamoTestFactoryStrategy>(waypoint);
        });
}

}  // namespace medrin
