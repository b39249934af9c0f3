// What every plug-in unit family shares: the unit item set, the two identification items of
// each sub-block, the sub-block creation step and the product-version read.
#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "NodeModel/QelFe.h"
#include "NodeModel/QelSb.h"

namespace qelunits {

// Definition entries of the nine identification items of a plug-in unit, in item order.
struct PlugInEntries {
    unsigned type, name, productCode, productVersion, serial, date, time, person, notes;
};
extern const PlugInEntries k4x2MEntries;
extern const PlugInEntries k16x2MEntries;
extern const PlugInEntries kDavEntries;
extern const PlugInEntries kTvEntries;
extern const PlugInEntries kAuxEntries;

// The parent unit's version is in compatibility list listId (false without a parent).
bool ParentInList(CQelFe& unit, unsigned listId);

// The identification items of the unit; afterSerial are created between the serial number
// and the installation date. Returns the type lookup's result (only the type item exists
// when that fails).
long CreatePlugInIdentification(CQelFe& unit, const PlugInEntries& e,
                                std::initializer_list<unsigned> afterSerial = {});
// A text item holding value (marked modified when that changes it).
CCfgObject* AddText(CQelVg& owner, unsigned definition, const std::string& value);
// The installation date and time items with the PC's date and time.
long AddInstallDateAndTime(CQelVg& owner, unsigned dateDefinition, unsigned timeDefinition);
// Filtering ("Off", not marked modified), pre delay and post delay.
long AddFaultSettingItems(CQelVg& owner);
// The whole plug-in unit item set: identification, then the fault settings when the parent
// indoor unit's software is in list 83.
long CreatePlugInItems(CQelFe& unit, const PlugInEntries& e);

// Type item (marked modified when the type text differs) and name item of a sub-block.
long AddSbIdentification(CQelSb& sb, unsigned typeDefinition, unsigned nameDefinition);

// Makes one sub-block with its items and faults; on a negative result sb is left empty.
long MakeSb(const std::function<CQelSb*()>& make, std::unique_ptr<CQelSb>& sb);
// Takes sb into list after the last sub-block whose number is not greater than its own.
void InsertSbInOrder(CQelFe::SbList& list, std::unique_ptr<CQelSb>& sb);

// The common sub-block creation step: make, items, faults, append; a failing sub-block is
// deleted and ends the walk with its result.
long CreateSbsFrom(CQelFe& unit, const std::vector<unsigned>& entries,
                   const std::function<CQelSb*(unsigned entry)>& make);

// Reads the product version with a temporary item of definition; version untouched on failure.
long ReadProductVersion(COvraCore* link, BYTE* buffer, unsigned fe, unsigned definition,
                        std::string& version);

// Sub-block definition strings of the radio and plug-in families and the list strings the
// tables lack (idempotent).
void RegisterRadioAndPlugInStrings();

}  // namespace qelunits
