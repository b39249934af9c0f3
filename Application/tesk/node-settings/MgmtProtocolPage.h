// The 2K management protocol page of the network settings sheet (unit 0): port, session timeout and
// count, user name, and a password change given as the old password and the new one twice.
#pragma once
#include <memory>
#include <string>

#include "node-settings/BinderPage.h"

class CCfgString;

namespace tesk {
// What the three password fields ask for: the text the node gets ("old,new"), whether it is sent,
// and whether the new password and its confirmation disagree.
struct PasswordRequest {
    std::string hidden;
    bool request = false;
    bool mismatch = false;
};
PasswordRequest ReadPasswordFields(const std::string& oldPassword, const std::string& newPassword,
                                   const std::string& confirmation);
}  // namespace tesk

class Orvue2kSettings : public CBinderPage {
public:
    static constexpr int kPortSpin = 430, kTimeoutSpin = 431, kSessionsSpin = 432;
    static constexpr int kPort = 422, kTimeout = 423, kSessions = 427, kUser = 424, kOld = 425, kNew = 426,
                         kConfirm = 428, kHidden = 429;

    Orvue2kSettings(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    ~Orvue2kSettings() override;
    bool onInitDialog() override;
    bool onSetActive() override;
    void exchange(fw::DataExchange& dx) override;
    bool onApply() override;
    void onOK() override;
    void OnPasswordChanged();

    bool PasswordRequested() const { return m_bRequest; }
    bool PasswordMismatch() const { return m_bMismatch; }
    CCfgString* PasswordItem() const { return m_pPassword.get(); }

private:
    std::unique_ptr<CCfgString> m_pPassword;
    std::string m_old, m_new, m_user, m_confirm;
    bool m_bOffline = false;
    bool m_bRequest = false;
    bool m_bMismatch = false;
};
