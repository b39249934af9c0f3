// The program's application object: owns the long-lived cores, the settings, the templates and the main
// frame.
#pragma once
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Result.h"
#include "base/SettingsStore.h"
#include "shell/app/CoreSeams.h"
#include "shell/app/KestrixCmdLineInfo.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/Tim.h"
#include "shell/frame/ApwDocTemplate.h"
#include "ui/Commands.h"

class COvraCore;
class CapwFrameWnd;
namespace fw {
class HelpSystem;
class RecentFileList;
}  // namespace fw

namespace tesk {
// Where the recent-file list lives ("File1".."File4").
inline const char* kRecentFileListKey = "Software\\Dravo Quandel Networks\\Vantor Manager\\Recent File List";

// A use of the fault core: the core stays alive (and unclosed) while any lease holds it, even when the
// application drops it meanwhile.
using FaultCoreLease = std::shared_ptr<ShellCore>;
}  // namespace tesk

class CTeskApp : public fw::CommandTarget {
public:
    CTeskApp();
    virtual ~CTeskApp();
    CTeskApp(const CTeskApp&) = delete;
    CTeskApp& operator=(const CTeskApp&) = delete;

    // Start-up; args as main() got them. store: where the settings live (the process store when null).
    virtual bool InitInstance(const std::vector<std::string>& args, base::SettingsStore* store = nullptr);
    virtual int ExitInstance();
    // The process ends at once, without unwinding (the display is gone, or a run's work did not end
    // as the program closed): closes the link and saves the settings and the recent-file list without
    // touching a window.
    void CloseBeforeAbruptEnd();

    CapwDocTemplate* GetTemplate(int kind) const;
    const std::vector<CapwDocTemplate*>& GetTemplateList() const { return m_templateOrder; }

    base::Result CreateCommCore();
    base::Result CreateModel();
    base::Result CreateReportCore();
    base::Result CreateFaultCore();
    void DeleteFaultCore();
    base::Result CreatePMCore();
    void DeletePMCore();
    base::Result CreateTimerService();
    void DeleteTimerService();
    base::Result CreateCcoCore();
    void DeleteCcoCore();
    base::Result CreateSecurityCore();
    void DeleteSecurityCore();

    CQelNe* GetNodePtr() const;
    // For the UI thread, which may meet a worker replacing the element: held, it stays alive.
    std::shared_ptr<CQelNe> GetNode() const;
    void SetConnectionState(int state, const std::string& path = {});
    void SetLinkState(int state);

    // Recent-file entry: handed to the main frame by a posted "TeskOpenMRUFile".
    bool OpenDocumentFile(const std::string& path);
    void CloseEquipmentWindowHook();
    void OnAppAbout();

    // Before the main window closes: with ask false no document is asked to save.
    void SetSaveQuery(bool ask);
    CapwDocument* GetRefusingDocument() const;

    int GetConnectionState() const { return m_nConnectionState; }
    int GetLinkState() const { return m_nLinkState; }
    const std::string& GetNodeFilePath() const { return m_strNodeFilePath; }
    const std::string& GetRecentFilePath() const { return m_strRecentFilePath; }
    CRegistryInfo* GetRegistryInfo() const { return m_pRegistryInfo.get(); }
    COvraCore* GetCommCore() const { return m_pCommCore.get(); }
    tesk::ModelCore* GetModelCore() const { return m_pModel.get(); }
    CQel* GetModel() const;
    tesk::ShellCore* GetReportCore() const { return m_pReportCore.get(); }
    tesk::ShellCore* GetPMCore() const { return m_pPMCore.get(); }
    tesk::ShellCore* GetCcoCore() const { return m_pCcoCore.get(); }
    tesk::ShellCore* GetSecurityCore() const { return m_pSecurityCore.get(); }
    CTim* GetTimerService() const { return m_pTimerService.get(); }
    // Loaded at start-up, saved at exit; whoever opens or saves a node file adds its path.
    fw::RecentFileList* GetRecentFileList() const { return m_pRecentFiles.get(); }
    // Where the settings live (null before InitInstance).
    base::SettingsStore* GetSettingsStore() const { return m_pStore; }
    // Takes a use of the fault core (null while not connected).
    tesk::FaultCoreLease GetFaultCore() const;
    CapwFrameWnd* GetMainFrame() const { return m_pMainFrame; }
    const CKestrixCmdLineInfo& GetCmdLineInfo() const { return m_cmdInfo; }
    bool IsSplashFinished() const { return m_bSplashFinished; }
    void SetSplashFinished(bool done) { m_bSplashFinished = done; }

private:
    void AddTemplate(int kind, unsigned resourceId);
    void CloseWindows();
    std::unique_ptr<tesk::ShellCore> MakeCore(tesk::CoreKind kind);

    std::array<std::unique_ptr<CapwDocTemplate>, 19> m_templates;  // by kind; 6, 7, 18 stay empty
    std::vector<CapwDocTemplate*> m_templateOrder;
    std::unique_ptr<COvraCore> m_pCommCore;
    mutable std::mutex m_faultLock;  // guards the fault-core pointer itself
    tesk::FaultCoreLease m_pFaultCore;
    std::unique_ptr<tesk::ShellCore> m_pReportCore;
    std::unique_ptr<tesk::ModelCore> m_pModel;
    std::unique_ptr<tesk::ShellCore> m_pPMCore;
    std::unique_ptr<CTim> m_pTimerService;
    std::unique_ptr<tesk::ShellCore> m_pCcoCore;
    std::unique_ptr<tesk::ShellCore> m_pSecurityCore;
    std::unique_ptr<CRegistryInfo> m_pRegistryInfo;
    std::unique_ptr<fw::RecentFileList> m_pRecentFiles;
    std::unique_ptr<fw::HelpSystem> m_pHelp;  // the Help buttons' window
    base::SettingsStore* m_pStore = nullptr;
    int m_nConnectionState = 0;
    int m_nLinkState = 0;
    std::string m_strNodeFilePath;
    std::string m_strRecentFilePath;
    CKestrixCmdLineInfo m_cmdInfo;
    CapwFrameWnd* m_pMainFrame = nullptr;
    bool m_bSplashFinished = false;
};

// The application object of the process (the last one constructed).
CTeskApp* AfxGetTeskApp();

std::string GetProgramVersionString();
std::string GetProductVersionString();
