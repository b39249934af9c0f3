// The radio sheets (the pages of a first- or second-family radio's settings sheet) and the hop
// settings sheet, and the hooks that put them behind Settings of a radio or a hop.
#pragma once
#include <memory>
#include <string>
#include <vector>

class CCfgPropertyPage;
class CPrgs;
class CPrgsCfgActor;
class QWidget;

namespace radiohop {
using PageList = std::vector<std::unique_ptr<CCfgPropertyPage>>;
// First family: the radio page (single, hot standby or diversity pair) and the performance pages.
// When the protection method or the node's status cannot be read (or the user cancels that read), the
// user is told and tesk::SheetNotOpened is thrown: no page is chosen on a guess.
PageList BuildZentriRadioPages(unsigned unit, const std::string& type, CPrgs* runner, CPrgsCfgActor* actor);
// Second family: the performance page when the unit's software has it.
PageList BuildPolviRadioPages(unsigned unit, const std::string& type, CPrgs* runner, CPrgsCfgActor* actor);
// The hop pages of a hop item (1024 + hop) in the order the sheet shows them; empty when the hop
// gets no settings sheet, or (once the user was told) when the protection method cannot be read.
PageList BuildHopSettingsPages(int hopItem, CPrgs* runner, CPrgsCfgActor* actor);
// The first-family radio page alone in its own sheet, for a node file whose radio the node refuses;
// true when the user sent it with OK.
bool OpenRadioCorrectionSheet(unsigned unit, const std::string& title, QWidget* parent);
// Opens the hop's settings sheet modally (connected only).
void OpenHopSettingsSheet(int hopItem);
}  // namespace radiohop

namespace tesk {
void installRadioHopSettings();
}
