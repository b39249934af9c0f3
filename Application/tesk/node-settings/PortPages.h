// The node's two management ports: the Fenk (bus) port and the local management port. Baud rate,
// group address, address and whether the node wants a confirmation after a change. A changed item
// carries the property bit that tells the item writer how the program's own link is affected, and
// with confirmation on, the port's confirmation command is written right after it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "node-settings/BinderPage.h"

class CCfgVoid;
class QWidget;

namespace tesk::ports {
struct PortSpec {
    int dialog;
    const char* title;
    unsigned baudItem, groupItem, addressItem, confirmItem;
    int baudCtrl, groupCtrl, addressCtrl, confirmCtrl;
    unsigned confirmDefinition;
    std::uint32_t baudBit, groupBit, addressBit, clearedWithoutConfirmation;
    const char* confirmText;
};
extern const PortSpec kFenkPort;
extern const PortSpec kLmpPort;

// The item's property bits after OK: the change bit added when the item changed; without
// confirmation the port-cutting bits are cleared first.
std::uint32_t BitsAfterOk(std::uint32_t bits, std::uint32_t changeBit, std::uint32_t cleared, bool modified,
                          bool confirmation);
// An edit's number: its leading decimal digits (none: 0).
long LeadingNumber(const std::string& text);
// The port page alone in a sheet of its own, when a node file's port settings differ from the node's:
// the Fenk port for code 0x02100403, else the LMP. True after OK, the page's items then carry an undo
// point.
bool OpenPortSettingsSheet(long code, QWidget* parent);
}  // namespace tesk::ports

class CNESPortPage : public CBinderPage {
public:
    CNESPortPage(const tesk::ports::PortSpec& spec, unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    ~CNESPortPage() override;

    bool onInitDialog() override;
    bool onApply() override;
    void onOK() override;

    const tesk::ports::PortSpec& Spec() const { return m_spec; }
    // The confirmation command that follows baud rate (0), group address (1) or address (2).
    CCfgVoid* ConfirmationCommand(int i) const { return m_confirm[static_cast<std::size_t>(i)].get(); }

private:
    const tesk::ports::PortSpec& m_spec;
    std::array<std::unique_ptr<CCfgVoid>, 3> m_confirm;
};

// "Fenk Port".
class CNESPage6 : public CNESPortPage {
public:
    CNESPage6(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
        : CNESPortPage(tesk::ports::kFenkPort, unit, sheetRunner, sheetActor) {}
};

// "Local Management Port (LMP)".
class CNESPage7 : public CNESPortPage {
public:
    CNESPage7(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
        : CNESPortPage(tesk::ports::kLmpPort, unit, sheetRunner, sheetActor) {}
};
