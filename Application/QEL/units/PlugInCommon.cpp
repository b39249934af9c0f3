/*
 * Builds the configuration items and sub-blocks of plug-in units from definition numbers, and
 * registers the strings belonging to those definitions. Item helpers report a failed add as
 * QEL_E_OUTOFMEMORY and leave the items already added with their owner. New sub-blocks stay in a
 * unique_ptr until the unit's list holds the raw pointer, so a failure on the way deletes them.
 * The identification and sub-block walks both register the strings first, and that work is done
 * once per process.
 */
#include "units/PlugInCommon.h"

#include <memory>
#include <mutex>
#include <new>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/tables/TableItemFactory.h"
#include "units/UnitCommon.h"

namespace qelunits {

// The numbers fill the struct by position: here type is 10071, name 10072, productCode 10075,
// serial 10077 and notes 10083. A swapped pair would still compile and would give items the wrong
// definition.
const PlugInEntries k4x2MEntries = {10071, 10072, 10075, 10076, 10077, 10080, 10081, 10082, 10083};
// The name number 10219 lies below the type number 10240, so an entry can't be derived from
// another by a fixed offset.
const PlugInEntries k16x2MEntries = {10240, 10219, 10222, 10223, 10224, 10227, 10228, 10229, 10230};
const PlugInEntries kDavEntries = {20229, 20230, 20233, 20234, 20235, 20238, 20239, 20240, 20241};
const PlugInEntries kTvEntries = {10263, 10264, 10265, 10266, 10267, 10270, 10271, 10272, 10273};
const PlugInEntries kAuxEntries = {20321, 20322, 20325, 20326, 20327, 20330, 20331, 20332, 20333};

bool ParentInList(CQelFe& unit, unsigned listId) {
    CQelFe* parent = unit.GetParentFe();
    return parent && InList(parent, listId);
}

namespace {
CCfgString* AddString(CQelVg& owner, unsigned definition) {
    // The cast gives null when nothing was made and also when the item made is not a CCfgString,
    // so callers handle both cases with one null check.
    return dynamic_cast<CCfgString*>(Add(owner, definition, CfgItemKind::String));
}
}  // namespace

CCfgObject* AddText(CQelVg& owner, unsigned definition, const std::string& value) {
    CCfgString* item = AddString(owner, definition);
    if (item) *item = value;
    return item;
}

// Both texts come from a single call, so the two items describe the same moment. If the time item
// can't be made, the date item stays in the owner.
long AddInstallDateAndTime(CQelVg& owner, unsigned dateDefinition, unsigned timeDefinition) {
    std::string date, time;
    CQelFe::MakeInstallDateAndTime(date, time);
    if (!AddText(owner, dateDefinition, date) || !AddText(owner, timeDefinition, time))
        return QEL_E_OUTOFMEMORY;
    return 0;
}

// The order of the adds is the order of the items, so a new one has to be placed with care. The
// unit's type text fills both the type and the name item, while product code, version, serial,
// person and notes start without a value set here.
long CreatePlugInIdentification(CQelFe& unit, const PlugInEntries& e,
                                std::initializer_list<unsigned> afterSerial) {
    RegisterRadioAndPlugInStrings();
    CCfgString* type = AddString(unit, e.type);
    if (!type) return QEL_E_OUTOFMEMORY;
    std::string text;
    // This result is kept because it is also the return value on success. It may be above 0, so
    // callers must test for negative rather than for nonzero.
    const long r = unit.GetFeType(unit.GetFeNumber(), text);
    if (r < 0) return r;
    *type = text;
    if (!AddText(unit, e.name, text)) return QEL_E_OUTOFMEMORY;
    for (unsigned def : {e.productCode, e.productVersion, e.serial})
        if (!AddString(unit, def)) return QEL_E_OUTOFMEMORY;
    for (unsigned def : afterSerial)
        if (!AddString(unit, def)) return QEL_E_OUTOFMEMORY;
    if (AddInstallDateAndTime(unit, e.date, e.time) < 0) return QEL_E_OUTOFMEMORY;
    if (!AddString(unit, e.person) || !AddString(unit, e.notes)) return QEL_E_OUTOFMEMORY;
    return r;
}

long AddFaultSettingItems(CQelVg& owner) {
    CCfgList* filter = AddList(owner, 20564, 20565);
    if (!filter) return QEL_E_OUTOFMEMORY;
    filter->SetSelectedItemGUID(2);
    if (!AddString(owner, 20604) || !AddString(owner, 20605)) return QEL_E_OUTOFMEMORY;
    return 0;
}

// Returns the identification's result even when the fault settings were added too, so the caller
// still sees what the type lookup said. A unit without a parent gets no fault settings and still
// succeeds.
long CreatePlugInItems(CQelFe& unit, const PlugInEntries& e) {
    const long r = CreatePlugInIdentification(unit, e);
    if (r < 0) return r;
    if (ParentInList(unit, 83)) {
        const long f = AddFaultSettingItems(unit);
        if (f < 0) return f;
    }
    return r;
}

long AddSbIdentification(CQelSb& sb, unsigned typeDefinition, unsigned nameDefinition) {
    if (!AddTypeItem(sb, typeDefinition) || !AddNameItem(sb, nameDefinition)) return QEL_E_OUTOFMEMORY;
    return 0;
}

// A factory that throws bad_alloc and one that returns null end in the same code. Faults are
// created only after the items succeeded, and the result of the last step that ran is returned.
long MakeSb(const std::function<CQelSb*()>& make, std::unique_ptr<CQelSb>& sb) {
    try {
        sb.reset(make());
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    if (!sb) return QEL_E_OUTOFMEMORY;
    long r = sb->CreateCfgItems();
    if (r >= 0) r = sb->CreateFaults();
    if (r < 0) sb.reset();
    return r;
}

// Walks the whole list instead of stopping at the first greater number. With 1, 3, 3, 7 and a new
// 3, the place ends up behind the second 3, so equal numbers keep their order of arrival. If no
// number is small enough, the place stays at the front. sb must not be empty.
void InsertSbInOrder(CQelFe::SbList& list, std::unique_ptr<CQelSb>& sb) {
    auto at = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->GetSbNumber() <= sb->GetSbNumber()) at = it + 1;
    // Ownership is given up only after the insert: if the list can't grow and throws, sb still
    // owns the sub-block.
    list.insert(at, sb.get());
    sb.release();
}

// Appends in the order of entries, without sorting by sub-block number. Sub-blocks appended before
// a failure stay in the unit's list.
long CreateSbsFrom(CQelFe& unit, const std::vector<unsigned>& entries,
                   const std::function<CQelSb*(unsigned entry)>& make) {
    RegisterRadioAndPlugInStrings();
    for (unsigned entry : entries) {
        std::unique_ptr<CQelSb> sb;
        const long r = MakeSb([&] { return make(entry); }, sb);
        if (r < 0) return r;
        try {
            // If push_back throws, sb still owns the sub-block and deletes it on return. Releasing
            // it earlier would leak it.
            unit.GetSbList().push_back(sb.get());
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        sb.release();
    }
    return 0;
}

long ReadProductVersion(COvraCore* link, BYTE* buffer, unsigned fe, unsigned definition,
                        std::string& version) {
    std::unique_ptr<CCfgString> item;
    try {
        item = std::make_unique<CCfgString>(definition, nullptr);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    // The buffer must hold kBufferSize bytes, since that size is announced to the read. The item
    // lives only for this call, and version is written only once the read has succeeded.
    const long r = item->ReadOnceFromNode(link, reinterpret_cast<char*>(buffer), kBufferSize, fe,
                                          CFG_NO_PARAM, CFG_NO_PARAM);
    if (r < 0) return r;
    item->GetValueAsString(version);
    return r;
}

void RegisterRadioAndPlugInStrings() {
    static std::once_flag once;
    // Threads that arrive during the first run wait until it is finished, so none goes on with
    // half of the strings registered.
    std::call_once(once, [] {
        struct Def {
            unsigned id;
            unsigned sb;
            const char* name;
        };
        // Definition ids must be unique, but sub-block numbers repeat between families: 15100 and
        // 15105 are both sub-block 0, "Driver".
        static const Def defs[] = {
            // 4x2M and 16x2M
            {15100, 0, "Driver"},
            {15122, 100, "FM Setup"},
            {15123, 101, "FM event history"},
            {15124, 102, "Identifications"},
            {15105, 0, "Driver"},
            {15125, 100, "FM Setup"},
            {15126, 101, "FM event history"},
            {15127, 102, "Identifications"},
            // DAV
            {15226, 100, "FM Setup"},
            {15227, 101, "FM event history"},
            {15228, 102, "Identifications"},
            // TV
            {15128, 3, "Tarvex 3"},
            {15129, 4, "Tarvex 4"},
            {15130, 11, "Power supply"},
            {15131, 100, "FM setup"},
            {15132, 101, "FM event history"},
            {15133, 102, "Identifications"},
            // AUX
            {15247, 1, "Fast"},
            {15248, 2, "Slow"},
            {15249, 3, "I/O1"},
            {15250, 4, "I/O2"},
            {15251, 5, "I/O3"},
            {15252, 6, "I/O4"},
            {15255, 100, "FM Setup"},
            {15256, 101, "FM event history"},
            {15257, 102, "Identifications"},
            // TORM
            {20477, 1, "eth1"},
            {20478, 2, "eth2"},
            {20479, 3, "Switch"},
            {20480, 4, "SIO1"},
            {20481, 5, "SIO2"},
            {20498, 10, "eth1 RFC2863"},
            {20499, 11, "eth1 RMON"},
            {20500, 20, "eth2 RFC2863"},
            {20501, 21, "eth2 RMON"},
            {20502, 40, "SIO1 RFC2863"},
            {20503, 41, "SIO1 RMON"},
            {20504, 50, "SIO2 RFC2863"},
            {20505, 51, "SIO2 RMON"},
            {20482, 100, "FM Setup"},
            {20483, 101, "FM Event history"},
            {20484, 102, "Identifications"},
            {20485, 104, "HW Setup"},
            // first radio family
            {15220, 1, "Radio Interface"},
            {15254, 71, "SW setup"},
            {15222, 100, "FM Setup"},
            {15223, 101, "FM event history"},
            {15221, 102, "Identifications"},
            {15224, 103, "Real time clock"},
            {15225, 104, "HW Setup"},
            // second radio family
            {15240, 1, "Radio Interface"},
            {15253, 71, "SW setup"},
            {15235, 100, "FM Setup"},
            {15236, 101, "FM event history"},
            {15239, 102, "Identifications"},
            {15237, 103, "Real time clock"},
            {15238, 104, "HW Setup"},
        };
        for (const Def& d : defs) {
            // The row {15122, 100, "FM Setup"} becomes "|100|FM Setup||0". The string is a named
            // variable so that the pointer passed on stays valid during the call.
            const std::string text = "|" + std::to_string(d.sb) + "|" + d.name + "||0";
            CfgAddStrings({{d.id, text.c_str()}});
        }
        // For i = 0 the text "|1|2M interface 1||0" goes to 15101 and 15106, and for i = 15 only
        // 15121 is filled. The limit of 4 matters: 15101 + 4 would be 15105, which the table above
        // already uses for a driver.
        for (unsigned i = 0; i < 16; ++i) {
            const std::string n = std::to_string(i + 1);
            const std::string text = "|" + n + "|2M interface " + n + "||0";
            if (i < 4) CfgAddStrings({{15101 + i, text.c_str()}});
            CfgAddStrings({{15106 + i, text.c_str()}});
        }
        CfgAddStrings({{10167, ",Off,0,,ALCQ,1,,!"}});
        // The Ethernet plug-in's class-of-service tables are made by definition.
        CfgRegisterTableItems();
    });
}

}  // namespace qelunits
