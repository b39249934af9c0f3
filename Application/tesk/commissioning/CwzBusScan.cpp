#include "commissioning/CwzBusScan.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <cstdio>
#include <functional>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "commissioning/CwzRules.h"
#include "commissioning/CwzSheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/ProtectionPage.h"
#include "ovra/OvraCore.h"
#include "shell/app/TeskApp.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/Prgs.h"
#include "ui/Interaction.h"

using tesk::cfgPageEnvironment;
using tesk::cwz::CwzBusRecord;
using tesk::cwz::CwzBusTable;

// ---- the bus table ---------------------------------------------------------------------------------

void CwzBusTable::Clear() {
    for (auto& r : m_rec) r = CwzBusRecord{};
    m_count = 0;
}

void CwzBusTable::Add(const std::string& label, const std::string& unitSlot, int unit, const char* bus,
                      const char* ouSlot, int number, unsigned bit) {
    // Further buses of a node with more than four are left out.
    if (m_count >= kMax) return;
    CwzBusRecord& r = m_rec[m_count++];
    r.label = label + " - " + bus;
    r.unitSlot = unitSlot;
    r.ouSlot = ouSlot;
    static const std::pair<const char*, const char*> keys[] = {
        {"OU1A", "16"}, {"OU2A", "17"}, {"OU3A", "131"}, {"OU4A", "132"}, {"OU1B", "26"},
        {"OU2B", "27"}, {"OU3B", "231"}, {"OU4B", "232"}, {"OU1", "16"},  {"OU2", "17"}};
    for (const auto& [slot, key] : keys)
        if (r.ouSlot == slot) r.posKey = key;
    r.unit = unit;
    r.listed = true;
    r.bus = number;
    r.present = false;
    r.bit = bit;
}

void CwzBusTable::ApplyUnit(int unit, const std::string& type, const std::string& slot, bool hasFourthBus) {
    if (type == "ORVU 19" || type == "TV" || type == "TRESK") {
        if (slot == "SLOT3A") {
            Add("IUA", slot, unit, "Tarvex 3", "OU3A", 3, 0x04);
            if (hasFourthBus) Add("IUA", slot, unit, "Tarvex 4", "OU4A", 4, 0x08);
        } else if (slot == "SLOT3B") {
            // IU B's plug-in buses have bits of their own, as its indoor-unit buses do.
            Add("IUB", slot, unit, "Tarvex 3", "OU3B", 3, 0x40);
            if (hasFourthBus) Add("IUB", slot, unit, "Tarvex 4", "OU4B", 4, 0x80);
        } else if (slot == "IUA") {
            Add("IUA", slot, unit, "Tarvex 1", "OU1A", 1, 0x01);
            Add("IUA", slot, unit, "Tarvex 2", "OU2A", 2, 0x02);
        } else if (slot == "IUB") {
            Add("IUB", slot, unit, "Tarvex 1", "OU1B", 1, 0x10);
            Add("IUB", slot, unit, "Tarvex 2", "OU2B", 2, 0x20);
        } else if (slot == "IU") {
            Add("IU", slot, unit, "Tarvex 1", "OU1", 1, 0x01);
            Add("IU", slot, unit, "Tarvex 2", "OU2", 2, 0x02);
        }
    }
    static const char* const ouSlots[] = {"OU1A", "OU2A", "OU3A", "OU4A", "OU1B", "OU2B", "OU3B", "OU4B", "OU1", "OU2"};
    for (const char* s : ouSlots) {
        if (slot != s) continue;
        for (int i = 0; i < m_count; ++i)
            if (m_rec[i].ouSlot == slot) m_rec[i].present = true;
    }
}

unsigned CwzBusTable::FoundBits(unsigned searched, const std::function<bool(const std::string&)>& listed) const {
    unsigned found = 0;
    for (int i = 0; i < m_count; ++i)
        if ((searched & m_rec[i].bit) && listed && listed(m_rec[i].posKey)) found |= m_rec[i].bit;
    return found;
}

// ---- the page --------------------------------------------------------------------------------------

namespace {

CQelNe* Node() {
    CQel* model = cfgPageEnvironment().Model();
    return model ? model->GetNodePtr() : nullptr;
}

class CwzWorkActor : public CQelProgressActor {
public:
    CwzWorkActor(const std::function<long(CQelProgressInfo&)>& work, const char* action)
        : m_work(work), m_action(action) {}
    long ActSend(CQelProgressInfo& progress) override {
        CQelProgressActor::ActSend(progress);
        progress.SetActionString(m_action);
        return m_work(progress);
    }

private:
    const std::function<long(CQelProgressInfo&)>& m_work;
    const char* m_action;
};

constexpr char kReadingStructure[] = "Reading equipment structure...";
constexpr char kReadingStatus[] = "Reading the status of the units...";

std::string StatusNotReadText(const std::string& failures) {
    return "Some of the status of the node's units was not read" +
           (failures.empty() ? std::string(".") : ":" + failures) +
           "\n\nAn outdoor unit whose hop status was not read may be operating: its settings are offered "
           "for change only when you tick its Modify box.";
}

// A bus's "OU power supply" item, and its entry On.
constexpr unsigned kOuPowerSupply = 20222;
constexpr unsigned kOffOnList = 20207;
constexpr int kPowerOn = 1;
constexpr int kPowerOff = 2;

// The node's bus numbers (bits 1, 2, 4, 8) of the records' own bits.
unsigned NodeBusMask(unsigned bits) { return (bits | (bits >> 4)) & 0x0F; }

}  // namespace

CCwzPage015::CCwzPage015(CCwzPropertySheet& sheet)
    : CCfgPropertyPage(538, sheet.Runner(), sheet.Actor()), m_wizard(sheet) {
    setTitle("Commissioning Wizard");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("To check for connected outdoor units, select the Tarvexes below and press the "
                                           "Start button. The power for each Tarvex will be switched on during the "
                                           "scanning process."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* grid = new QGridLayout;
    const char* const labels[4] = {"Tarvex &1", "Tarvex &2", "Plug-in 3 Tarvex &3", "Plug-in 3 Tarvex &4"};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(labels[i]), this);
        addControl(kBoxes[i], box);
        auto* status = new QLineEdit(this);
        status->setReadOnly(true);
        addControl(kStatus[i], status);
        grid->addWidget(box, i, 0);
        grid->addWidget(status, i, 1);
        QObject::connect(box, &QCheckBox::clicked, this, [this, i] { OnBoxClicked(i); });
    }
    layout->addLayout(grid);
    auto* row = new QHBoxLayout;
    auto* start = new QPushButton(QStringLiteral("&Start"), this);
    addControl(kStart, start);
    row->addWidget(start);
    auto* animation = new QProgressBar(this);
    animation->setRange(0, 0);  // runs without end while shown
    animation->setTextVisible(false);
    animation->hide();
    addControl(kAnimation, animation);
    row->addWidget(animation, 1);
    layout->addLayout(row);
    auto* unknown = new QLabel(QString::fromUtf8(kFourthBusUnknown), this);
    unknown->setWordWrap(true);
    unknown->hide();
    addControl(kFourthBusNote, unknown);
    layout->addWidget(unknown);
    layout->addStretch();
    SetPicture(544, 1100);
    QObject::connect(start, &QPushButton::clicked, this, [this] { OnStart(); });
    startTimer = [this](unsigned id, int period) { return timers().setTimer(id, period); };
}

CCwzPage015::~CCwzPage015() = default;

long CCwzPage015::RunOnWorker(const std::function<long(CQelProgressInfo&)>& work, bool read,
                              const char* action, QWidget* parent, std::string* failures) {
    // Every wait on the node has its Cancel.
    CPrgs runner(static_cast<int>(read ? kCaptionRefreshing : kCaptionSending), false, parent ? parent : this);
    CwzWorkActor actor(work, action);
    runner.SetActor(&actor);
    const long r = runner.Send();
    if (failures) {
        failures->clear();
        for (const auto& f : actor.GetFailureList()) {
            std::string name, reason;
            f->GetCommandName(name);
            f->GetFenkError(reason);
            if (reason.empty()) reason = QelFailureText(f->GetErrorCode());
            *failures += "\n" + name + (reason.empty() ? std::string() : ": " + reason);
        }
    }
    return r;
}

bool CCwzPage015::ReadNode() {
    if (m_nodeRead) return true;
    auto& env = cfgPageEnvironment();
    COvraCore* link = env.Link();
    if (!Node() || !link) return true;
    // Its reads build the model anew, and the quiet Install All asks nothing: an edit the node has not
    // got would lose its unsent mark unseen. Asked once, before anything is read.
    if (!m_unsentAgreed) {
        if (!CEqvView::AgreeToLoseUnsent("The commissioning wizard did not read the node")) return false;
        m_unsentAgreed = true;
    }
    // The scan rebuilds the units the node windows show: a window its own question kept open stops it.
    if (!env.CloseNodeWindows()) {
        fw::interaction().message("A window was kept open: the node's buses were not scanned again.",
                                  fw::kOk | fw::kIconExclamation, 0, this);
        return false;
    }
    // The node's units as they are now, before anything is powered. Without them the pages that
    // follow would be made for a node nobody heard: the wizard goes no further.
    const long structure = RunOnWorker(
        [link](CQelProgressInfo&) {
            CQelNe* ne = Node();
            std::uint32_t found = 0;
            return ne ? ne->BuildNewEQStructure(link, found, 15) : 0;
        },
        true, kReadingStructure);
    env.UpdateEquipmentView();
    if (structure == RESULT_CANCELLED) {
        TellReadCancelled("The node's units were not read, so the wizard cannot go on", this);
        return false;
    }
    if (structure < 0) {
        // A refusal is said with the unit and the node's reason, not as a node out of reach.
        const std::string refused = CEqvView::RebuildRefusal(structure);
        fw::interaction().message(refused.empty()
                                      ? "The node does not answer: its units could not be read, so the wizard "
                                        "cannot go on. Check the connection and press Next again."
                                      : "The node's units could not be read, so the wizard cannot go on: " + refused +
                                            "\n\nPress Next to read them again.",
                                  fw::kOk | fw::kIconError, 0, this);
        return false;
    }
    // The rebuild took the node's units: what it did not get of them is said, and the cores follow
    // them, as after a Refresh.
    CEqvView::TakeRebuild(this, &m_toldGaps);
    CTeskApp* app = AfxGetTeskApp();
    // A Cancel there ends the Next: the install was said and asked about, and the page stays for
    // another Next.
    if (app && app->GetMainFrame() && !app->GetMainFrame()->SendInstallAll(true, false, &m_toldGaps)) {
        env.UpdateEquipmentView();
        return false;
    }
    std::string failures;
    const long status = RunOnWorker(
        [link](CQelProgressInfo& progress) {
            CQelNe* ne = Node();
            bool changed = false;
            return ne ? ne->ScanStatus(changed, link, progress, nullptr) : 0;
        },
        true, kReadingStatus, nullptr, &failures);
    env.UpdateEquipmentView();
    if (status == RESULT_CANCELLED) {
        TellReadCancelled("The status of the node's units was not read, so the wizard cannot go on", this);
        return false;
    }
    // The pages go on with what was read; a hop whose status is missing is guarded as operating.
    if (status < 0 || !failures.empty())
        fw::interaction().message(StatusNotReadText(failures), fw::kOk | fw::kIconExclamation, 0, this);
    // The pages that follow were made for the model as it was before this reading.
    m_wizard.RenewPagesAfter(this);
    m_nodeRead = true;
    return true;
}

void CCwzPage015::ReadBuses() {
    m_buses.Clear();
    m_fourthBusUnknown = false;
    CQelNe* ne = Node();
    if (!ne) return;
    // A plug-in carries its fourth Tarvex only with the protection that uses it: without the node's
    // protection the model leaves that bus out, and the page says why.
    std::function<void(unsigned)> visit = [&](unsigned parent) {
        unsigned count = 0;
        if (ne->GetChildFeCount(parent, count) < 0) return;
        for (unsigned i = 0; i < count; ++i) {
            unsigned child = 0;
            if (ne->GetChildFeNumber(parent, i, child) < 0 || child == 0) continue;
            std::string slot, type;
            ne->GetFeSlotname(child, slot);
            ne->GetFeType(child, type);
            CQelFe* unit = ne->FindFe(child);
            if (unit && unit->ProtectionOnlyBusesLeftOut()) m_fourthBusUnknown = true;
            m_buses.ApplyUnit(static_cast<int>(child), type, slot, ne->FindSb(child, 4) != nullptr);
            visit(child);
        }
    };
    visit(0);
}

void CCwzPage015::ShowBusStatus(int index, int kind) {
    static const char* const texts[] = {"", "Searching...", "Unit not found", "Outdoor unit found",
                                        "Power refused by the node", "No answer from the node",
                                        "Search cancelled", "Read refused by the node", "Power state not read"};
    if (kind == 3) m_unitFound = true;
    if (kind >= 0 && kind <= 8) setItemText(kStatus[index], texts[kind]);
}

void CCwzPage015::EnableSheetButtons(bool on) {
    if (!sheet()) return;
    for (int id : {int(fw::IdWizBack), int(fw::IdWizNext), int(fw::IdCancel)})
        if (QPushButton* b = sheet()->button(id)) b->setEnabled(on);
}

bool CCwzPage015::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizBack | fw::kWizNext);
    ReadBuses();
    for (int i = 0; i < CwzBusTable::kMax; ++i) {
        const CwzBusRecord& r = m_buses[i];
        showItem(kBoxes[i], r.listed);
        showItem(kStatus[i], r.listed);
        if (!r.listed) continue;
        setItemText(kBoxes[i], r.label);
        enableItem(kBoxes[i], !r.present);
        if (r.present) ShowBusStatus(i, 3);
    }
    showItem(kFourthBusNote, m_fourthBusUnknown);
    bool any = false;
    for (int i = 0; i < 4; ++i) any |= (m_ticked[i] = buttonState(kBoxes[i]) == 1 && m_buses[i].listed);
    enableItem(kStart, any);
    return CCfgPropertyPage::onSetActive();
}

void CCwzPage015::OnBoxClicked(int index) {
    m_ticked[index] = buttonState(kBoxes[index]) == 1;
    bool any = false;
    for (bool t : m_ticked) any |= t;
    enableItem(kStart, any);
}

long CCwzPage015::SetBusPower(int index, bool on, std::string& reason, QWidget* parent, PowerOn* how,
                              bool readFirst) {
    reason.clear();
    PowerOn local;
    PowerOn& state = how ? *how : local;
    state = PowerOn{};
    const int mode = m_wizard.Mode();
    if (mode == 4 || mode == 6 || index < 0 || index >= m_buses.Count()) return 0;
    COvraCore* link = cfgPageEnvironment().Link();
    if (!link) return 0;
    const CwzBusRecord r = m_buses[index];
    long failure = -1;
    // The node had the bus powered by its own setting before the page switched anything.
    bool wasOn = false;
    const long result = RunOnWorker(
        [link, r, on, readFirst, &reason, &failure, &wasOn, &state](CQelProgressInfo&) -> long {
            auto send = [&](const char* format) {
                char command[64];
                std::snprintf(command, sizeof command, format, r.bus);
                std::array<BYTE, 4096> answer{};
                int length = 4095;
                COvraFenkCSError error;
                const long result = static_cast<long>(
                    link->SendMenuCommand(r.unit, reinterpret_cast<const BYTE*>(command),
                                          static_cast<int>(std::string(command).size()), answer.data(),
                                          &length, 1, -1, -1, -1, -1, &error, CString()));
                reason = tesk::cwz::RefusalReason(result, error.GetErrorText());
                if (!reason.empty()) failure = result;
                return reason.empty();
            };
            if (!on) return send("m:6,5,%d,200,2,2") ? 0 : failure;
            if (readFirst) {
                // A bus the node powers already is left as it is, so leaving the page leaves it on. Only
                // a bus the node said is off is switched, and switched off again: a power state not read
                // is never taken as off.
                CCfgList supply(kOuPowerSupply, kOffOnList, nullptr, false);
                std::array<char, 4096> buffer{};
                const long read = supply.ReadOnceFromNode(link, buffer.data(), static_cast<int>(buffer.size()),
                                                          static_cast<unsigned>(r.unit),
                                                          static_cast<unsigned>(r.bus), CFG_NO_PARAM);
                if (read >= 0 && supply.GetFenkAttr() == kPowerOn) {
                    wasOn = true;
                    return 0;
                }
                if (read < 0 || supply.GetFenkAttr() != kPowerOff) {
                    state.notRead = true;
                    reason = read < 0 ? QelFailureText(read) : "the node gave no power state";
                    if (reason.empty()) reason = "the node did not answer";
                    return read < 0 ? read : -1;
                }
            }
            state.sent = true;
            // A bus that did not power on is not switched to its operation mode.
            if (!send("m:6,5,%d,200,2,1")) return failure;
            return send("m:6,5,%d,200,1,2") ? 0 : failure;
        },
        false, "Switching the bus power...", parent);
    if (result == RESULT_CANCELLED) reason = "cancelled";
    // A power-on whose answer is lost may have been taken: the bus counts as powered by the page, when
    // the node said it was off.
    if (on && readFirst && state.sent && !wasOn) m_poweredOn[index] = true;
    if (!on && reason.empty()) m_poweredOn[index] = false;
    return result;
}

void CCwzPage015::PowerOff(const std::function<bool(int)>& which, QWidget* parent) {
    // A refusal leaves the bus powered; a switch unanswered or cancelled may have been taken or not.
    std::string refused, unknown;
    for (int i = 0; i < m_buses.Count(); ++i) {
        if (!which(i)) continue;
        std::string reason;
        const long r = SetBusPower(i, false, reason, parent);
        if (reason.empty()) continue;
        (tesk::cwz::IsNodeRefusal(r) ? refused : unknown) += "\n" + m_buses[i].label + ": " + reason;
        // One Cancel ends the switching: the buses still to switch stay as they are, and are named.
        if (r == RESULT_CANCELLED) {
            for (int j = i + 1; j < m_buses.Count(); ++j)
                if (which(j)) unknown += "\n" + m_buses[j].label + ": not switched off";
            break;
        }
    }
    QWidget* to = parent ? parent : this;
    if (!refused.empty())
        fw::interaction().message("The node refused to switch off the power of these Tarvexes; they stay powered:" +
                                      refused,
                                  fw::kOk | fw::kIconError, 0, to);
    if (!unknown.empty())
        fw::interaction().message("Whether the power of these Tarvexes was switched off is not known; they may "
                                  "stay powered:" + unknown,
                                  fw::kOk | fw::kIconError, 0, to);
}

void CCwzPage015::PowerOffEmptyBuses(QWidget* parent) {
    if (m_scanning) EndScan(false);
    PowerOff([this](int i) { return m_poweredOn[i] && m_buses[i].listed && !m_buses[i].present; }, parent);
}

CCwzPage015::ScanStep CCwzPage015::CheckScan() {
    COvraCore* link = cfgPageEnvironment().Link();
    if (!link || !Node()) return ScanStep::Stopped;
    if (!m_scanning) {
        for (int i = 0; i < m_buses.Count(); ++i) ShowBusStatus(i, m_buses[i].present ? 3 : 0);
        return ScanStep::Stopped;
    }
    unsigned mask = 0;
    for (int i = 0; i < m_buses.Count(); ++i)
        if (m_searched[i]) mask |= m_buses[i].bit;
    const long read = RunOnWorker(
        [link, mask](CQelProgressInfo&) {
            CQelNe* ne = Node();
            std::uint32_t found = 0;
            return ne ? ne->BuildNewEQStructure(link, found, NodeBusMask(mask)) : 0;
        },
        true, kReadingStructure);
    cfgPageEnvironment().UpdateEquipmentView();
    if (read < 0) {
        // What a read that did not end says nothing of the buses: the scan ends, said as it ended.
        EndScan(false);
        const bool cancelled = read == RESULT_CANCELLED;
        const std::string refused = CEqvView::RebuildRefusal(read);
        for (int i = 0; i < m_buses.Count(); ++i)
            if (m_searched[i]) ShowBusStatus(i, cancelled ? 6 : !refused.empty() ? 7 : 5);
        if (!refused.empty())
            fw::interaction().message("Whether outdoor units are on the Tarvexes is not known: " + refused +
                                          "\n\nPress Start to scan again.",
                                      fw::kOk | fw::kIconError, 0, this);
        else if (!cancelled)
            fw::interaction().message(
                "The node did not answer while its Tarvexes were scanned, so whether outdoor units are on them "
                "is not known. Check the connection and press Start again.",
                fw::kOk | fw::kIconError, 0, this);
        return ScanStep::Stopped;
    }
    m_scanRebuilt = true;
    CEqvView::TellRebuildGaps(this, &m_toldGaps);
    // Found is judged by the position of each searched bus in the structure just read, so a unit
    // on one indoor unit never marks the same bus of the other.
    CQelNe* ne = Node();
    const unsigned found = m_buses.FoundBits(mask, [ne](const std::string& key) {
        bool there = false;
        return ne && ne->LookupEQStruct(there, key) >= 0 && there;
    });
    bool all = true;
    for (int i = 0; i < m_buses.Count(); ++i) {
        if (!m_searched[i]) continue;
        if (found & m_buses[i].bit) {
            ShowBusStatus(i, 3);
            m_searched[i] = false;
            m_buses[i].present = true;
            m_foundDuringScan = true;
        } else {
            all = false;
            ShowBusStatus(i, 1);
        }
    }
    return all ? ScanStep::AllFound : ScanStep::Searching;
}

void CCwzPage015::EndScan(bool markMissing) {
    if (auto* a = control<QWidget>(kAnimation)) a->hide();
    m_scanning = false;
    setItemText(kStart, "&Start");
    for (int i = 0; i < m_buses.Count(); ++i) {
        if (m_buses[i].present) continue;
        enableItem(kBoxes[i], true);
        if (markMissing && m_ticked[i] && !m_powerRefused[i]) ShowBusStatus(i, 2);
    }
    if (timers().isRunning(kTimer) && !timers().killTimer(kTimer))
        fw::interaction().message("Timer not found!", fw::kOk | fw::kIconError, 0, this);
    EnableSheetButtons(true);
}

void CCwzPage015::OnStart() {
    if (m_scanning) {
        // Cancel: the statuses stay as last shown.
        if (timers().isRunning(kTimer) && !timers().killTimer(kTimer))
            fw::interaction().message("Timer not found!", fw::kOk | fw::kIconError, 0, this);
        EndScan(false);
        CheckScan();
        return;
    }
    for (int i = 0; i < 4; ++i) {
        m_searched[i] = m_ticked[i] && m_buses[i].listed && !m_buses[i].present;
        m_powerRefused[i] = false;
    }
    // A bus the node would not power, or whose power-on got no answer, is not searched: its unit
    // could not answer. One without answer may be powered all the same: leaving the page switches it off
    // when the node had said it was off.
    std::string refused, unknown, notRead;
    bool any = false, unknownKept = false;
    std::vector<int> unread;
    // One bus switched on; false when a Cancel ended the start (said), and nothing is searched.
    auto powerOn = [&](int i, bool readFirst) {
        std::string reason;
        PowerOn how;
        const long r = SetBusPower(i, true, reason, nullptr, &how, readFirst);
        if (r == RESULT_CANCELLED) {
            for (int j = 0; j < m_buses.Count(); ++j) m_searched[j] = false;
            const std::string power = m_poweredOn[i] ? "Whether its power is on is not known: it is switched off "
                                                       "when you leave this page."
                                      : how.sent ? "Whether its power is on is not known: it is left as it is "
                                                   "when you leave this page."
                                                 : "Its power was not switched.";
            fw::interaction().message("Switching on the power of " + m_buses[i].label +
                                          " was cancelled, so no outdoor unit is searched for. " + power,
                                      fw::kOk | fw::kIconExclamation, 0, this);
            return false;
        }
        if (reason.empty()) {
            any = true;
            return true;
        }
        m_searched[i] = false;
        m_powerRefused[i] = true;
        if (how.notRead) {
            unread.push_back(i);
            notRead += "\n" + m_buses[i].label + ": " + reason;
            ShowBusStatus(i, 8);
            return true;
        }
        const bool refusal = tesk::cwz::IsNodeRefusal(r);
        ShowBusStatus(i, refusal ? 4 : 5);
        (refusal ? refused : unknown) += "\n" + m_buses[i].label + ": " + reason;
        unknownKept |= !refusal && !m_poweredOn[i];
        return true;
    };
    for (int i = 0; i < m_buses.Count(); ++i)
        if (m_searched[i] && !powerOn(i, true)) return;
    // Switching off afterwards a power the node may have had on would move the node on a guess: the
    // user decides, and a bus switched on so stays on.
    if (!unread.empty()) {
        const int answer = fw::interaction().message(
            "The node did not give the power state of these Tarvexes:" + notRead +
                "\n\nSwitch their power on to search for their outdoor units? Their power then stays on when "
                "you leave this page, since it may have been on before. No leaves them as they are, not searched.",
            fw::kYesNo | fw::kIconQuestion | fw::kDefButton2, 0, this);
        if (answer == fw::IdYes) {
            for (int i : unread) {
                m_searched[i] = true;
                m_powerRefused[i] = false;
                ShowBusStatus(i, 0);
                if (!powerOn(i, false)) return;
            }
        }
    }
    if (!refused.empty())
        fw::interaction().message("The node refused to switch on the power of these Tarvexes, so their outdoor "
                                  "units cannot be searched for:" + refused,
                                  fw::kOk | fw::kIconError, 0, this);
    if (!unknown.empty())
        fw::interaction().message("The node did not answer when the power of these Tarvexes was switched on, so "
                                  "their outdoor units are not searched for:" + unknown +
                                      (unknownKept ? "\n\nWhether their power is on is not known: it is switched "
                                                     "off when you leave this page only where the node had said "
                                                     "it was off."
                                                   : "\n\nWhether their power is on is not known: it is switched "
                                                     "off when you leave this page."),
                                  fw::kOk | fw::kIconError, 0, this);
    if (!any) return;
    if (auto* a = control<QWidget>(kAnimation)) a->show();
    m_scanning = true;
    setItemText(kStart, "&Cancel");
    m_countdown = kCountdown;
    EnableSheetButtons(false);
    if (!startTimer || startTimer(kTimer, 5000) == 0) {
        fw::interaction().message("There is no way to create the timer.", fw::kOk | fw::kIconError, 0, this);
        // Without its timer the scan would never end: back to idle, the buttons usable again.
        EndScan(false);
        return;
    }
    for (int i = 0; i < 4; ++i) enableItem(kBoxes[i], false);
    CheckScan();
}

void CCwzPage015::onTimer(unsigned id) {
    if (id != kTimer || !m_scanning) return;
    const ScanStep step = CheckScan();
    if (step == ScanStep::Stopped) return;
    --m_countdown;
    if (step == ScanStep::Searching && m_countdown >= 0) return;
    EndScan(true);
}

int CCwzPage015::onWizardNext() {
    if (m_scanning) return fw::kStay;
    // Only the buses this page powered for its scan go off: a bus the node keeps powered by its own
    // setting, and one the user did not scan, stay as the node has them.
    PowerOffEmptyBuses(this);
    auto& env = cfgPageEnvironment();
    if (m_foundDuringScan) {
        env.UpdateEquipmentView();
        if (m_unitFound) {
            CTeskApp* app = AfxGetTeskApp();
            // A Cancel there ends the Next; the page stays, with what it found, for another Next.
            if (app && app->GetMainFrame() && !app->GetMainFrame()->SendInstallAll(true, true, &m_toldGaps)) {
                env.UpdateEquipmentView();
                return fw::kStay;
            }
            long status = 0;
            std::string failures;
            if (COvraCore* link = env.Link())
                status = RunOnWorker(
                    [link](CQelProgressInfo& progress) {
                        CQelNe* ne = Node();
                        bool changed = false;
                        return ne ? ne->ScanStatus(changed, link, progress, nullptr) : 0;
                    },
                    true, kReadingStatus, nullptr, &failures);
            env.UpdateEquipmentView();
            if (status == RESULT_CANCELLED) {
                TellReadCancelled("The status of the units was not read", this);
            } else if (status < 0 || !failures.empty()) {
                fw::interaction().message(StatusNotReadText(failures), fw::kOk | fw::kIconError, 0, this);
            }
        }
        m_wizard.RenewPagesAfter(this);
    }
    FollowScanRebuilds();
    m_foundDuringScan = m_unitFound = false;
    return 0;
}

int CCwzPage015::onWizardBack() {
    if (m_scanning) return fw::kStay;
    PowerOffEmptyBuses(this);
    FollowScanRebuilds();
    return 0;
}

void CCwzPage015::FollowScanRebuilds() {
    if (!m_scanRebuilt) return;
    m_scanRebuilt = false;
    CEqvView::RenewCoresAfterRebuild();
}
