/*
 * Turns the banks of the core into lines of text cells for printing and export. Build starts from
 * an empty list and writes a heading block for each bank, then one line per connection with both
 * end points as text. It reads connections through the core's current bank, so it switches that
 * bank as it goes and puts the earlier one back at the end.
 */
#include "cross-connections/core/CcoPrintLines.h"

#include "cross-connections/core/CcoCore.h"

// Each line is allocated on its own, so the returned reference stays valid while further lines are
// added, until DeleteLines.
CFrmPFLine& CCcoPF::NewLine() {
    m_lines.push_back(std::make_unique<CFrmPFLine>());
    return *m_lines.back();
}

long CCcoPF::GetLine(int index, CFrmPFLine& line) const {
    if (index < 0 || index >= GetLineCount()) return CCO_E_LINE_INDEX;
    line = *m_lines[static_cast<std::size_t>(index)];
    return 0;
}

std::string CCcoPF::EndPointText(const CCCOCore& core, int port, int channel) {
    if (port != 0) {
        std::string label;
        core.GetPortLabel(port, label, 0);
        return label + ": " + "CP" + ":" + std::to_string(channel + 1);
    }
    int group = 0;
    core.GetInterfaceGroup(channel, group);
    std::string name;
    core.GetPortName(0, name, group);
    // Channels are numbered within their group, starting at 5: channel 6 in group 1 gives 6 - 4 +
    // 5 = 7.
    return std::string("2M Interface") + ": " + name + " " + "CP" + ":" + std::to_string(channel - 4 * group + 5);
}

long CCcoPF::Build(CCCOCore& core, bool hasModel) {
    DeleteLines();
    NewLine();
    NewLine().AddCell("Cross-connections", 0);
    // Connected, the window's changes are not the node's until they are sent: the page says so.
    if (core.IsModified() && core.ConnectionStateIsConnected())
        NewLine().AddCell("Changes not sent: the node does not hold these cross-connections as printed here.",
                          0);
    NewLine();
    // Kept for the last statement, since the loop changes the core's current bank.
    BYTE remembered = 0;
    core.GetCurrentBankId(remembered);
    std::vector<BYTE> ids;
    if (core.GetBankIds(ids) >= 0 && !ids.empty()) {
        // Lies outside the bank ids 0..3, so if no active id is filled in, the banks print as
        // inactive.
        BYTE active = 0xFF;
        core.GetActiveBankId(active);
        for (BYTE id : ids) {
            std::string name;
            core.GetBankName(id, name);
            NewLine();
            NewLine();
            NewLine();
            // The bank may be null, hence the tests below. Whether the name is missing is read
            // from the start of the reason text, so the wording passed to SetNotRead must keep
            // beginning with "its name".
            const CCCBank* bank = core.FenkModel().FindBank(id);
            // A name the node did not give is not an empty name.
            const bool nameNotRead = bank && bank->IsNotRead() && bank->NotReadReason().rfind("its name", 0) == 0;
            NewLine().AddCell("Bank label :" + (nameNotRead ? std::string("Not read") : name), 0);
            NewLine().AddCell(std::string("Bank status :") + (id == active ? "Active" : "Inactive"), 0);
            NewLine().AddCell("Bank number :" + std::to_string(id + 1), 0);
            // The connections a bank not read shows are not all the node holds: the page says so.
            if (bank && bank->IsNotRead())
                NewLine().AddCell("Not read from the node: " + bank->NotReadReason(), 0);
            NewLine().AddCell("Connections", 0);
            NewLine();
            CFrmPFLine& heads = NewLine();
            heads.AddCell("Connection name", 0);
            heads.AddCell("Start point", 4000);
            heads.AddCell("End point", 8000);
            NewLine().AddCell(std::string(74, '-'), 0);
            // GetUIConnections takes no bank id, so the bank must be made current before the call.
            core.SetCurrentBank(id);
            if (!hasModel) continue;
            std::vector<CCCUIConnection> list;
            core.GetUIConnections(list);
            for (const auto& c : list) {
                CFrmPFLine& line = NewLine();
                line.AddCell(c.name, 0);
                line.AddCell(EndPointText(core, c.start.GetPort(), c.start.GetChannel()), 4000);
                line.AddCell(EndPointText(core, c.end.GetPort(), c.end.GetChannel()), 8000);
            }
        }
    }
    // Build's result is that of this restoring call; results of the calls inside the loop are not
    // passed on.
    return core.SetCurrentBank(remembered);
}
