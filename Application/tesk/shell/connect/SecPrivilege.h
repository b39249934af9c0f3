// Node access rights: the link's privilege callbacks, the password prompt and the security dialogs.
#pragma once
#include <QPointer>
#include <array>
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/Wipe.h"
#include "ovra/OvraCore.h"
#include "shell/app/CoreSeams.h"
#include "shell/progress/PrgsCfgActor.h"
#include "ui/Dialog.h"
#include "ui/UiCalls.h"

class CQel;
class CCfgString;
class CCfgList;
class CCfgObject;

// A password kept for a while: its characters are overwritten before its memory goes back, on every
// road that drops it (forgotten, replaced, refused).
class KeptPassword {
public:
    KeptPassword() = default;
    KeptPassword(const KeptPassword&) = delete;
    KeptPassword& operator=(const KeptPassword&) = delete;
    ~KeptPassword() { Wipe(); }
    KeptPassword& operator=(const std::string& text) {
        Wipe();
        m_text = text;
        return *this;
    }
    const std::string& Text() const { return m_text; }

private:
    void Wipe() { base::wipe(m_text); }
    std::string m_text;
};

class CSecPrivilegeCore : public tesk::ShellCore, public COvraPrivilegeInterface {
public:
    CSecPrivilegeCore(CQel* model, COvraCore* link, bool promptEnabled);
    ~CSecPrivilegeCore() override;

    base::Result IsNodeProtectionOn(int* on) override;
    base::Result GetPassword(CString& password) override;
    // The near node's password is the model's item; a far node's is kept here, for this connection only.
    base::Result GetPasswordOf(int farHop, CString& password) override;
    base::Result GetPasswordRecord(BYTE** record, const CString& password) override;
    // Shows the prompt on the UI thread; the calling (link) thread waits for the answer.
    base::Result AskPassword(CString& password, int attempt) override;
    base::Result AskPasswordOf(int farHop, CString& password, int attempt) override;
    bool IsPromptEnabled() override { return m_bPromptEnabled && m_nSuspended == 0; }
    void SetPromptMode(int farEndPrompt) override { m_nFarEndPrompt = farEndPrompt; }
    // A password the node refused is no longer that node's, and the next prompt says so.
    void PasswordAnswered(const CString& password, int farHop, bool accepted) override;
    // The near node left a password unanswered: the status bar says its rights are not confirmed.
    void PasswordUnanswered(int farHop) override;

    // The connection ended: cached items, the far nodes' passwords and the refusal state are forgotten.
    void OnNothingOpen() override;
    // The far nodes' passwords are forgotten (their rights were cancelled).
    void ForgetFarPasswords();
    // The equipment window is open (prompts are then never refused for the attempt count).
    void SetNodeWindow(bool open) { m_bNodeWindow = open; }
    bool ArePromptsRefused() const { return m_bPromptsRefused; }
    // While the user's own password goes to the node, a refusal must not ask for another one.
    void SuspendPrompts(bool on) { m_nSuspended += on ? 1 : -1; }

    CCfgString* PasswordItem();
    CCfgList* ProtectionItem();

    static constexpr int kPromptLimit = 3;

private:
    CQel* m_pModel;
    std::array<BYTE, 128> m_record{};
    bool m_bPromptEnabled;
    std::atomic<bool> m_bNodeWindow{false};
    std::atomic<bool> m_bPromptsRefused{false};
    std::atomic<int> m_nFarEndPrompt{0};
    std::atomic<bool> m_bClosing{false};
    std::atomic<int> m_nSuspended{0};
    std::mutex m_promptMutex;  // one prompt at a time
    std::mutex m_farMutex;     // guards m_farPasswords (the link's threads and the UI thread)
    std::map<int, KeptPassword> m_farPasswords;  // by hop
    QPointer<QObject> m_pUi;   // lives on the UI thread; prompts are shown through it
    std::unique_ptr<fw::UiCalls> m_pUiCalls;  // the link's prompts, to m_pUi's thread
};

// The prompt the link's request for rights shows: the password goes into the model's item.
class CSecPrivPasswordOvraDlg : public fw::Dialog {
public:
    CSecPrivPasswordOvraDlg(CQel* model, bool farEnd, QWidget* parent = nullptr);
    std::string GetTypedPassword() const { return m_strPassword; }
    bool IsCloseRequested() const { return m_bClose; }

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    CQel* m_pModel;
    bool m_bFarEnd;
    std::string m_strPassword;
    bool m_bClose = false;
};

// Node Security Settings: protection on or off and the rights timeout.
class CSecPrivSettingsDlg : public fw::Dialog {
public:
    CSecPrivSettingsDlg(CQel* model, COvraCore* link, bool connected, QWidget* parent = nullptr);

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    CQel* m_pModel;
    COvraCore* m_pLink;
    bool m_bConnected;
    CCfgList* m_pProtection = nullptr;
    CCfgObject* m_pTimeout = nullptr;
    // The node did not give the item: its control shows it not read until the user sets it.
    bool m_bProtectionNotRead = false;
    bool m_bTimeoutNotRead = false;
    CPrgsCfgActor m_actor;
};

class CapwFrameWnd;

namespace tesk {
// Makes the application's privilege core a CSecPrivilegeCore attached to the link, and hooks the
// security commands into the main frame.
void installNodeSecurity();
// The status bar's access-rights pane: whether the connected node's rights are active (this
// program holds an accepted password); empty when no node is connected.
enum class AccessRightsDoubt {
    None,
    CancelFailed,        // a Cancel Access Rights that did not end on the node: rights may still be active
    PasswordUnanswered,  // the node did not answer the password: rights are not confirmed either way
};
void UpdateAccessRightsPane(CapwFrameWnd& frame, AccessRightsDoubt doubt = AccessRightsDoubt::None);
}  // namespace tesk
