/*
 * Ties the performance core to the connected application and gives the rest of the program its
 * calls for building the database and telling how a read ended. The core asks its Env for model,
 * link and timers, and Env takes them from the application. CPmShellCore makes Env first, then the
 * core over it, then the change notice over the core, and takes them down in the opposite order.
 * RunPmDatabase runs a build behind the progress window and turns its result code into a message
 * and a yes or no. installPmCore puts the class behind the shell's core factory.
 */
#include "alarms-performance/PmShellCore.h"

#include <mutex>
#include <string>
#include <vector>

#include "alarms-performance/AppFmtServices.h"
#include "alarms-performance/FmtAlarmWindows.h"
#include "alarms-performance/PmMeasWindows.h"
#include "alarms-performance/core/FmtResults.h"
#include "alarms-performance/core/PmResults.h"
#include "alarms-performance/core/PmTexts.h"
#include "alarms-performance/core/PmQelModel.h"
#include "ovra/OvraResults.h"
#include "shell/app/ShellSeams.h"
#include "shell/progress/Prgs.h"
#include "ui/Interaction.h"
#include "shell/app/TeskApp.h"

// The application's model, link and timer service, asked anew at every use. Model adapters are kept
// for the core's life: a read on another thread may still hold the previous one.
class CPmShellCore::Env : public PmCoreEnv {
public:
    explicit Env(CTeskApp& app) : m_services(app), m_app(app) {}

    PmNodeModel* Model() override {
        CQel* model = m_app.GetModel();
        if (!model) return nullptr;
        std::lock_guard<std::mutex> g(m_mutex);
        // One adapter serves as long as the application's model pointer stays the same; another
        // model gets an adapter of its own, added behind the earlier ones.
        if (!m_model || m_modelFor != model) {
            // The adapter gets a function instead of a link pointer, so each call of it yields the
            // application's link of that moment, also after a reconnection.
            m_models.push_back(std::make_unique<CQelPmModel>(*model, [this] { return m_app.GetCommCore(); }));
            // The vector holds owning pointers, so its growth does not move an adapter and the
            // addresses handed out before stay valid.
            m_model = m_models.back().get();
            m_modelFor = model;
        }
        return m_model;
    }
    FmtLink* Link() override { return m_services.Link(); }
    FmtTimers* Timers() override { return m_services.Timers(); }

    CAppFmtServices m_services;
    std::unique_ptr<CEQChangeNotificationIF> m_notice;

private:
    CTeskApp& m_app;
    // Guards the three members below, since Model() may be called from a reader thread as well.
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CQelPmModel>> m_models;
    CQelPmModel* m_model = nullptr;
    CQel* m_modelFor = nullptr;
};

CPmShellCore::CPmShellCore(CTeskApp& app)
    : m_env(std::make_unique<Env>(app)), m_core(std::make_unique<CPMCore>(*m_env)) {
    // The notice refers to *m_core, so it can be made only after the initialisers have built the
    // core.
    m_env->m_notice = std::make_unique<CEQChangeNotificationIF>(*m_core, app.GetModel());
}

CPmShellCore::~CPmShellCore() {
    // Close drops the notice, which refers to the core, and the core then goes while the Env it
    // was built over still exists.
    Close();
    m_core.reset();
}

// Runs a second time from the destructor when the application closed the core itself, hence the
// tests for null.
void CPmShellCore::Close() {
    if (m_core) m_core->StopMonitoring();
    if (m_env) m_env->m_notice.reset();
}

void CPmShellCore::SetTimers(FmtTimers* timers) {
    m_env->m_services.SetTimers(timers);
}

CPMCore* tesk::PmCoreOf(ShellCore* core) {
    // A dynamic_cast of null gives null, so a missing core and a core of another class end the
    // same way.
    auto* shell = dynamic_cast<CPmShellCore*>(core);
    return shell ? &shell->Core() : nullptr;
}

CPMCore* tesk::AppPmCore() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? PmCoreOf(app->GetPMCore()) : nullptr;
}

namespace {

// Each unit the build left out, with the node's reason.
std::string PmLeftOutUnits(const CPMCore& core) {
    const std::vector<CPMCore::LeftOut> left = core.GetLeftOutUnits();
    if (left.empty()) return "";
    CQelPmLabels labels = tesk::PmMeasLabels();
    std::string text = " The node did not give the measurements of:";
    for (const CPMCore::LeftOut& l : left) {
        std::string name = PmUnitTitle(labels, l.unit);
        // Without a title from the labels the number has to do: unit 7 that never answered is
        // listed as "Unit 7 (no answer)".
        if (name.empty()) name = "Unit " + std::to_string(l.unit);
        const std::string refusal = fmt::RefusalText(l.why);
        text += "\n" + name + " (" + (refusal.empty() ? std::string("no answer") : "the node answered: " + refusal) + ")";
    }
    return text;
}

}  // namespace

bool tesk::RunPmDatabase(CPMCore& core, bool refresh, QWidget* parent) {
    enum : int { kStrCreatingDb = 5716, kStrRefreshing = 5760 };
    CPMDbProgressActor actor(core);
    if (refresh) actor.SetRefreshMode();
    CPrgs prgs(refresh ? kStrRefreshing : kStrCreatingDb, false, parent);
    prgs.SetActor(&actor);
    const long r = prgs.Send();
    // Tested ahead of the general success below, so that a read in part gets its message and the
    // caller may still go on.
    if (r == pm::kReadInPart) {
        // What the node gave is kept; the units it left out keep what was read of them before.
        fw::interaction().message(std::string(refresh ? "The measurement database was brought up to date in part."
                                                      : "The measurement database was created in part.") +
                                      PmLeftOutUnits(core) +
                                      (refresh ? "\nTheir measurements and your choices of them are kept from the "
                                                 "earlier read; they are read again next time."
                                               : "\nThey are read again at the next refresh."),
                                  fw::kIconExclamation);
        return true;
    }
    if (r >= 0) return true;
    if (r == RESULT_CANCELLED) {
        TellReadCancelled(refresh ? "The measurement database was not brought up to date"
                                  : "The measurement database was not created",
                          parent);
        return false;
    }
    // The build gave up on a silent node or a lost link: nothing it has stands for the node.
    if (r == ovra::kTimeout || r == ovra::kLinkLost) {
        fw::interaction().message(std::string("The node does not answer. The measurement database could not be ") +
                                      (refresh ? "brought up to date." : "created."),
                                  fw::kIconError);
        return false;
    }
    // What is left here is a failure other than a Cancel, a silent node or a lost link, so the
    // reasons of the units left out are added.
    fw::interaction().message(std::string("The measurement database could not be ") +
                                  (refresh ? "brought up to date." : "created.") + PmLeftOutUnits(core),
                              fw::kIconError);
    // Units that answered can be chosen from; with none there is nothing to choose.
    std::vector<int> units;
    // True if the core knows at least one unit, even though the build as a whole failed.
    core.GetUnits(units);
    return !units.empty();
}

void tesk::TellPmRead(long result, const std::string& what, const std::vector<std::string>& unread,
                      const std::vector<std::string>& notRead) {
    // A Cancel that kept part of the values must come in as the result of a partial read, or it
    // ends here without a word.
    if (result == 0 || result == RESULT_CANCELLED) return;
    if (result < 0) {
        // The node's refusal is named as in the list of values it did not give.
        const std::string refusal = fmt::RefusalText(result);
        const std::string text =
            what + " could not be read" + (refusal.empty() ? "." : " (the node answered: " + refusal + ").");
        // TellNodeSilent has the first say; the plain message is shown only when it returns false,
        // so the user gets one message and not two.
        if (!TellNodeSilent(result, text)) fw::interaction().message(text, fw::kIconError);
        return;
    }
    if (unread.empty() && notRead.empty()) return;
    // A long list names its first items and counts the rest.
    auto list = [](const std::vector<std::string>& items) {
        // With 14 items the first 12 are named and "and 2 more" follows; with exactly 12 there is
        // no such line.
        constexpr std::size_t kNamed = 12;
        std::string out;
        for (std::size_t i = 0; i < items.size() && i < kNamed; ++i) out += "\n" + items[i];
        if (items.size() > kNamed) out += "\nand " + std::to_string(items.size() - kNamed) + " more";
        return out;
    };
    std::string text = what + " were read in part.";
    if (!unread.empty()) text += " The node gave no value for:" + list(unread) + "\nThese show \"Not readable\".";
    // The second paragraph starts on a new line only when the first one was written; otherwise it
    // follows the opening sentence after a space.
    if (!notRead.empty())
        text += std::string(unread.empty() ? " " : "\n") + "The read was cancelled before these were read:" +
                list(notRead) + "\nThese show \"Not read\".";
    fw::interaction().message(text, fw::kIconExclamation);
}

void tesk::installPmCore() {
    CoreFactory& factory = shellSeams().cores[static_cast<std::size_t>(CoreKind::Performance)];
    // The first part to fill the factory keeps it, so the order in which the parts are installed
    // decides which core is built.
    if (factory) return;
    factory = [](CTeskApp& a) -> std::unique_ptr<ShellCore> { return std::make_unique<CPmShellCore>(a); };
}
