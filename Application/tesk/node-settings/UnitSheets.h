// The settings sheets of the units, of the node and the node-wide sheets (factory defaults,
// configuration backup, network settings), and the main-window commands that open them.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"

class CCfgPropertyPage;
class CCfgPropertySheet;
class CProtectionEQChecker;
class QWidget;
namespace fw {
class PropertySheet;
}

namespace tesk {
// The runner and item list the pages of one sheet share, on the application's model.
struct SheetRoad {
    SheetRoad();
    CPrgs runner;
    CPrgsCfgActor actor;
};

// Thrown by a page builder whose read of the node failed or was cancelled, once the user was told:
// the sheet does not open.
struct SheetNotOpened {};

// The pages of a unit's settings sheet (unit 0: the node's), in their order, made for runner and
// actor; the sheet, when given, is handed to the pages that share its value.
std::vector<std::unique_ptr<CCfgPropertyPage>> BuildUnitSettingsPages(unsigned unit, const std::string& type,
                                                                      CPrgs* runner, CPrgsCfgActor* actor,
                                                                      CCfgPropertySheet* sheet);
// The protection checker of the node's settings sheet while it is open (the operation-mode page
// sets its reset request), else null.
CProtectionEQChecker* CurrentNeChecker();
// Opens a unit's (or the node's) settings sheet modally; after OK on the node's sheet the reset or
// protection re-sense follows.
void OpenUnitSettingsSheet(unsigned unit, const std::string& type);
// The network settings sheet: IP interfaces, then with feature 53 static routes and proxy ARP, with
// feature 75 the dynamic routes, with feature 70 the OSPF pages.
void OpenNetworkSettingsSheet();
// Sizes the sheet so every tab shows and centres it on its owner, whole on the screen.
void FitSheetOnOwner(fw::PropertySheet& sheet, QWidget* owner);
// Fills the launcher's settings seam and adds the node-wide commands to the main window.
void installUnitSettingsSheets();
}  // namespace tesk
