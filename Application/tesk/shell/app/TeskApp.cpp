/*
 * Builds the program's long-lived parts in dependency order, keeps them in step with the
 * connection, and takes them down again. InitInstance loads the settings first, then creates the
 * link, which brings the model and report cores with it, then the templates and main frame, and
 * last the security, cross-connection and timer services. SetConnectionState creates and drops the
 * fault and performance cores as a node comes and goes. Most cores come from factories in
 * shellSeams(); an empty factory counts as success and leaves that core null, so users must check.
 * ExitInstance closes windows and saves settings, and the destructor frees the rest.
 */
#include "shell/app/TeskApp.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "NodeModel/Qel.h"
#include "base/Format.h"
#include "base/ProgramEnd.h"
#include "ovra/OvraCore.h"
#include "shell/app/AboutDlg.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/ShellStrings.h"
#include "shell/app/SplashWnd.h"
#include "shell/frame/ApwFrameWnd.h"
#include "ui/Help.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"
#include "ui/RecentFiles.h"

namespace {
// Set by the constructor and cleared by the destructor of the object it points to.
CTeskApp* g_app = nullptr;

// The product version the about box shows beside the program version.
constexpr int kProductMajor = 4, kProductMinor = 12, kProductPart = 0;

// One template to register: kind is the index into m_templates and into the window factories,
// resource the id given to the template.
struct TemplateRow {
    int kind;
    unsigned resource;
};
// Registration order at start-up: these before the main frame exists, the rest after it.
constexpr TemplateRow kEarlyTemplates[] = {{15, 8300}, {14, 8300}, {13, 8300}, {12, 8300}, {2, 2229},
                                           {3, 2229},  {4, 3129},  {5, 5001},  {11, 4129}};
// Kind 1 is missing here because its resource depends on the log setting; InitInstance adds it by
// itself.
constexpr TemplateRow kLateTemplates[] = {{8, 5501}, {9, 5502}, {10, 5503}, {16, 6088}, {17, 171}};
// Toolbar pictures come from the desktop's icon theme; a desktop that gives none (or lacks an icon)
// falls back to the Adwaita theme the install script puts on the machine.
void UseIconTheme() {
    // Starts from the paths already set, so they keep their precedence; only icon folders that
    // exist and are not yet listed are appended.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = QDir(data).filePath(QStringLiteral("icons"));
        if (!paths.contains(icons) && QDir(icons).exists()) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

}  // namespace

CTeskApp* AfxGetTeskApp() {
    return g_app;
}

// A missing string is reported to the user, and the empty string is still returned.
std::string GetProgramVersionString() {
    const std::string v = tesk::LoadStr(61448);
    if (v.empty()) fw::interaction().message("Error Loading String: IDS_VANTORMANAGER_VERSION");
    return v;
}

// The three numbers give "4.12.0", which is then put into the text of string 61501.
std::string GetProductVersionString() {
    const std::string v = base::format("%d.%d.%d", kProductMajor, kProductMinor, kProductPart);
    return base::formatTemplate(tesk::LoadStr(61501).c_str(), v.c_str());
}

CTeskApp::CTeskApp() {
    g_app = this;
    // A worker that outlived its cancel at the program's end: the node is let go, the settings kept and
    // the process ends at once, leaving the worker and its caller's data to it.
    base::setEndWithoutWorker([this] {
        // std::_Exit runs no destructors and need not flush C streams, so saving and flushing have
        // to happen before it.
        CloseBeforeAbruptEnd();
        std::fflush(nullptr);
        std::_Exit(1);
    });
    onCommand(57664, [this] { OnAppAbout(); });
}

CTeskApp::~CTeskApp() {
    // The handler holds this object's address, so it is taken out before any member goes.
    base::setEndWithoutWorker({});
    // Windows first: closing a document reports to the main frame.
    CloseWindows();
    // Has to come before the link is freed, because it detaches the privilege interface from it.
    DeleteSecurityCore();
    // The performance core listens to the model: it goes first.
    DeletePMCore();
    m_pModel.reset();
    m_pCommCore.reset();
    DeleteFaultCore();
    m_pReportCore.reset();
    DeleteTimerService();
    DeleteCcoCore();
    m_pRegistryInfo.reset();
    // The order list holds plain pointers into m_templates, so it is emptied before the templates
    // are freed.
    m_templateOrder.clear();
    for (auto& t : m_templates) t.reset();
    // If a later object has taken over the global pointer, it is left alone.
    if (g_app == this) g_app = nullptr;
}

// Register each kind once: a second call for the same kind would free the first template while
// m_templateOrder still points at it. The index is not checked, so kind must lie within the array.
void CTeskApp::AddTemplate(int kind, unsigned resourceId) {
    auto& slot = m_templates[static_cast<std::size_t>(kind)];
    slot = std::make_unique<CapwDocTemplate>(resourceId,
                                             tesk::shellSeams().windows[static_cast<std::size_t>(kind)]);
    m_templateOrder.push_back(slot.get());
}

// Gives false when memory runs out while parsing the arguments, when the main frame can't load, or
// when a requested connection at start fails. In the last case the frame is already shown and
// stays until CloseWindows.
bool CTeskApp::InitInstance(const std::vector<std::string>& args, base::SettingsStore* store) {
    m_pStore = store ? store : &base::settings();
    // Loaded before the link is created, since CreateCommCore reads the channel number from it.
    m_pRegistryInfo = std::make_unique<CRegistryInfo>();
    m_pRegistryInfo->Load(*m_pStore);

    CreateCommCore();  // the program runs even when the link library can't start

    try {
        tesk::parseCommandLine(m_cmdInfo, args);
    } catch (const std::bad_alloc&) {
        fw::interaction().message(tesk::LoadStr(183), fw::kIconError);
        return false;
    }
    CSplashWnd::EnableSplashScreen(m_cmdInfo.m_bShowSplash);
    QCoreApplication::setOrganizationName(QString::fromLatin1(tesk::LoadStr(60451).c_str()));
    fw::setApplicationTitle(tesk::LoadStr(57344));
    m_pRecentFiles = std::make_unique<fw::RecentFileList>(*m_pStore, tesk::kRecentFileListKey, 4);
    m_pRecentFiles->load();
    UseIconTheme();
    // Help buttons and help commands open the program's help pages (a "help" folder beside the program).
    m_pHelp = std::make_unique<fw::HelpSystem>(tesk::help::folder(), tesk::help::topics());
    m_pHelp->install();

    for (const auto& t : kEarlyTemplates) AddTemplate(t.kind, t.resource);

    // The log setting picks a matching pair of resources: 273 for the frame and 272 for template 1
    // with it on, 128 and 129 with it off.
    const bool log = m_pRegistryInfo->m_bOvraLog;
    auto* frame = new CapwFrameWnd(*this);
    m_pMainFrame = frame;
    if (!frame->LoadFrame(log ? 273 : 128)) {
        // Cleared before the delete, so GetMainFrame gives null while the frame is being
        // destroyed.
        m_pMainFrame = nullptr;
        delete frame;
        return false;
    }

    for (const auto& t : kLateTemplates) AddTemplate(t.kind, t.resource);
    AddTemplate(1, log ? 272 : 129);

    // No document is opened at start, whatever the command line named.
    if (m_cmdInfo.m_nShellCommand == CKestrixCmdLineInfo::FileNew)
        m_cmdInfo.m_nShellCommand = CKestrixCmdLineInfo::FileNothing;

    frame->show();

    // These need what CreateCommCore made earlier: the security core is attached to the link, and
    // the cross-connection core is initialised only when there is a model.
    CreateSecurityCore();
    CreateCcoCore();
    CreateTimerService();

    if (m_cmdInfo.m_bConnectAtStart && !frame->ConnectAtStart()) return false;
    return true;
}

// Documents close without asking to save, and before the frame they report to. It runs from
// ExitInstance and again from the destructor, where the frame pointer is already null and the
// delete does nothing.
void CTeskApp::CloseWindows() {
    for (auto* t : m_templateOrder) {
        t->m_bSkipSaveQuery = 1;
        t->CloseAllDocuments();
    }
    delete m_pMainFrame;
    m_pMainFrame = nullptr;
}

int CTeskApp::ExitInstance() {
    // The windows go while the toolkit still runs.
    CloseWindows();
    DeleteSecurityCore();
    DeleteCcoCore();
    DeleteTimerService();
    // Saved after the windows are gone, so a setting changed while they close is kept too.
    if (m_pRegistryInfo && m_pStore) m_pRegistryInfo->Save(*m_pStore);
    if (m_pRecentFiles) m_pRecentFiles->save();
    return 0;
}

// Checks each pointer because the end may come before InitInstance has created them all.
void CTeskApp::CloseBeforeAbruptEnd() {
    // A command in flight on a worker ends with the link. Node files are written beside their
    // target and renamed over it when complete, so one being saved now stays as it was.
    if (m_pCommCore) m_pCommCore->CloseT();
    if (m_pRegistryInfo && m_pStore) m_pRegistryInfo->Save(*m_pStore);
    if (m_pRecentFiles) m_pRecentFiles->save();
}

// Kinds 6 and 7 pass the range check but have no template, so the result can be null inside the
// range as well.
CapwDocTemplate* CTeskApp::GetTemplate(int kind) const {
    if (kind < 1 || kind > 17) return nullptr;
    return m_templates[static_cast<std::size_t>(kind)].get();
}

// Null means either no factory or no memory. Callers look at the factory first to tell the two
// apart.
std::unique_ptr<tesk::ShellCore> CTeskApp::MakeCore(tesk::CoreKind kind) {
    const auto& f = tesk::shellSeams().cores[static_cast<std::size_t>(kind)];
    if (!f) return nullptr;
    try {
        return f(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The model and report cores are created even when the link fails, so files can be worked with
// offline; their results are not passed on. A link whose start returns a failure stays in place,
// so a non-null GetCommCore() does not mean that it works.
base::Result CTeskApp::CreateCommCore() {
    m_pCommCore.reset();
    base::Result r;
    try {
        m_pCommCore = std::make_unique<COvraCore>();
        r = m_pCommCore->StartSyncronization();
        if (base::succeeded(r)) r = m_pCommCore->InitializeT();
    } catch (const std::bad_alloc&) {
        r = base::kOutOfMemory;
    }
    CreateModel();
    CreateReportCore();
    if (base::succeeded(r) && m_pCommCore)
        r = m_pCommCore->SetChannelNumber(m_pRegistryInfo->m_nChannelNumber);
    return r;
}

CQel* CTeskApp::GetModel() const {
    return m_pModel ? m_pModel->GetQel() : nullptr;
}

// A factory that yields something other than a ModelCore is treated like one that yields nothing:
// the object is freed and kOutOfMemory returned.
base::Result CTeskApp::CreateModel() {
    m_pModel.reset();
    if (!tesk::shellSeams().cores[static_cast<std::size_t>(tesk::CoreKind::Model)]) return base::kOk;
    std::unique_ptr<tesk::ShellCore> core = MakeCore(tesk::CoreKind::Model);
    if (auto* model = dynamic_cast<tesk::ModelCore*>(core.get())) {
        // Ownership moves from core to m_pModel; without the release both would free the same
        // object.
        core.release();
        m_pModel.reset(model);
        return base::kOk;
    }
    return base::kOutOfMemory;
}

base::Result CTeskApp::CreateReportCore() {
    m_pReportCore.reset();
    if (!tesk::shellSeams().cores[static_cast<std::size_t>(tesk::CoreKind::Report)]) return base::kOk;
    m_pReportCore = MakeCore(tesk::CoreKind::Report);
    return m_pReportCore ? base::kOk : base::kOutOfMemory;
}

tesk::FaultCoreLease CTeskApp::GetFaultCore() const {
    // The lease is copied under the lock, so the use count is raised before another thread can
    // drop the core.
    std::lock_guard<std::mutex> g(m_faultLock);
    return m_pFaultCore;
}

base::Result CTeskApp::CreateFaultCore() {
    DeleteFaultCore();
    if (!tesk::shellSeams().cores[static_cast<std::size_t>(tesk::CoreKind::Fault)]) return base::kOk;
    std::unique_ptr<tesk::ShellCore> core = MakeCore(tesk::CoreKind::Fault);
    if (!core) return base::kOutOfMemory;
    // The last user closes and frees it, so a core in use is never pulled away.
    tesk::FaultCoreLease lease(core.release(), [](tesk::ShellCore* c) {
        c->Close();
        delete c;
    });
    // Init runs before the core is published, so no other thread gets it half set up. It is
    // published even when Init fails; the result tells the caller.
    const base::Result r = lease->Init();
    std::lock_guard<std::mutex> g(m_faultLock);
    m_pFaultCore = std::move(lease);
    return r;
}

void CTeskApp::DeleteFaultCore() {
    // Lives longer than the locked block. The core closes here only when no other lease is still
    // out.
    tesk::FaultCoreLease old;
    {
        std::lock_guard<std::mutex> g(m_faultLock);
        old = std::move(m_pFaultCore);
        m_pFaultCore.reset();
    }
    // Dropped outside the lock: closing may take a while.
}

// A core whose Init fails stays in place, unlike the cross-connection core, which is dropped.
base::Result CTeskApp::CreatePMCore() {
    DeletePMCore();
    if (!tesk::shellSeams().cores[static_cast<std::size_t>(tesk::CoreKind::Performance)]) return base::kOk;
    m_pPMCore = MakeCore(tesk::CoreKind::Performance);
    if (!m_pPMCore) return base::kOutOfMemory;
    return m_pPMCore->Init();
}

void CTeskApp::DeletePMCore() {
    if (!m_pPMCore) return;
    m_pPMCore->Close();
    m_pPMCore.reset();
}

base::Result CTeskApp::CreateTimerService() {
    DeleteTimerService();
    m_pTimerService = std::make_unique<CTim>();
    m_pTimerService->Start();
    return base::kOk;
}

// CTim's destructor joins its threads, so this waits for a client still in OnTimer and must not be
// called from one.
void CTeskApp::DeleteTimerService() {
    m_pTimerService.reset();
}

base::Result CTeskApp::CreateCcoCore() {
    DeleteCcoCore();
    if (!tesk::shellSeams().cores[static_cast<std::size_t>(tesk::CoreKind::CrossConnection)])
        return base::kOk;
    m_pCcoCore = MakeCore(tesk::CoreKind::CrossConnection);
    if (!m_pCcoCore) return base::kOutOfMemory;
    // Without a model there is nothing to register with, so the core is kept uninitialised and
    // success returned.
    if (!m_pModel) return base::kOk;
    const base::Result r = m_pCcoCore->Init();  // registers its node-file object with the model
    if (base::failed(r)) m_pCcoCore.reset();
    return r;
}

void CTeskApp::DeleteCcoCore() {
    m_pCcoCore.reset();
}

base::Result CTeskApp::CreateSecurityCore() {
    DeleteSecurityCore();
    if (!tesk::shellSeams().cores[static_cast<std::size_t>(tesk::CoreKind::Privilege)]) return base::kOk;
    m_pSecurityCore = MakeCore(tesk::CoreKind::Privilege);
    if (!m_pSecurityCore) return base::kOutOfMemory;
    base::Result r = m_pSecurityCore->Init();
    if (m_pCommCore && tesk::shellSeams().attachPrivilege)
        r = tesk::shellSeams().attachPrivilege(*this, *m_pSecurityCore);
    return r;
}

void CTeskApp::DeleteSecurityCore() {
    // The link is detached first, so it is not left with a pointer to a freed core.
    if (m_pCommCore && m_pSecurityCore) m_pCommCore->AttachPrivilegeInterface(nullptr);
    m_pSecurityCore.reset();
}

CQelNe* CTeskApp::GetNodePtr() const {
    return m_pModel ? m_pModel->GetNodePtr() : nullptr;
}

std::shared_ptr<CQelNe> CTeskApp::GetNode() const {
    return m_pModel ? m_pModel->GetNode() : nullptr;
}

// State 1 takes the file path, 2 creates the fault and performance cores, and 0 clears the path
// and drops both cores. Repeating the current state does nothing, except that 1 after 1 takes the
// new path and refreshes the title.
void CTeskApp::SetConnectionState(int state, const std::string& path) {
    if (state == 1 && m_nConnectionState == 1) {
        m_strNodeFilePath = path;
        if (m_pMainFrame) m_pMainFrame->OnUpdateFrameTitle();
        return;
    }
    if (state == m_nConnectionState) return;
    if (state == 1) m_strNodeFilePath = path;
    // Stored before the work below, so whatever that calls already reads the new state.
    m_nConnectionState = state;
    if (state == 2) {
        if (m_pMainFrame) m_pMainFrame->GetStatusBar().SetConnectionIcon(0);
        CreateFaultCore();
        CreatePMCore();
    } else if (state == 1) {
        if (m_pMainFrame) m_pMainFrame->GetStatusBar().SetConnectionIcon(3);
    } else if (state == 0) {
        if (m_pMainFrame) m_pMainFrame->GetStatusBar().SetConnectionIcon(4);
        m_strNodeFilePath.clear();
        if (m_pSecurityCore) m_pSecurityCore->OnNothingOpen();
        DeletePMCore();
        DeleteFaultCore();
    }
    if (m_pMainFrame) {
        m_pMainFrame->OnUpdateFrameTitle();
        m_pMainFrame->UpdateToolbars();
    }
}

// State 0 is only stored; the status bar changes for it when SetConnectionState(0) follows.
void CTeskApp::SetLinkState(int state) {
    m_nLinkState = state;
    if (!m_pMainFrame) return;
    if (state == 1) {
        m_pMainFrame->GetStatusBar().SetConnectionIcon(0);
        m_pMainFrame->UpdateConnectionStatusText();
    } else if (state == 2) {
        m_pMainFrame->GetStatusBar().SetConnectionIcon(1);
        m_pMainFrame->GetStatusBar().SetConnectionText(tesk::LoadStr(266));
    }
}

bool CTeskApp::OpenDocumentFile(const std::string& path) {
    // The message carries an address and is handled after this returns, so it points at a member,
    // not at the caller's string. True does not mean that the file was opened.
    m_strRecentFilePath = path;
    if (m_pMainFrame)
        m_pMainFrame->GetPort()->post(tesk::msgOpenMRUFile, 0,
                                      reinterpret_cast<std::intptr_t>(&m_strRecentFilePath));
    return true;
}

void CTeskApp::CloseEquipmentWindowHook() {
    if (!m_pMainFrame) return;
    // The node windows and the software window go with the node; the communication log stays.
    m_pMainFrame->CloseAskedNodeWindows();
    if (const auto& close = tesk::shellSeams().closeConnection) {
        close(*m_pMainFrame);
        return;
    }
    // Default closing, used when no closeConnection hook is set: the link closes before the
    // model's element is deleted, and the state change comes last.
    if (m_nLinkState != 0) {
        if (m_pCommCore) m_pCommCore->CloseT();
        SetLinkState(0);
    }
    if (CQel* model = GetModel()) model->DeleteNetworkElement();
    SetConnectionState(0);
}

void CTeskApp::OnAppAbout() {
    CAboutDlg dlg(m_pMainFrame);
    dlg.exec();
}

// Sets the flag on the templates registered so far; one added later is not affected.
void CTeskApp::SetSaveQuery(bool ask) {
    for (auto* t : m_templateOrder) t->m_bSkipSaveQuery = ask ? 0 : 1;
}

// With several refusals, the template registered first wins; null means none refused.
CapwDocument* CTeskApp::GetRefusingDocument() const {
    for (auto* t : m_templateOrder)
        if (t->m_pRefusingDocument) return t->m_pRefusingDocument;
    return nullptr;
}
