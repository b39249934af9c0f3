// The user's side of node access rights: giving the password, changing it, cancelling the rights.
#pragma once
#include "shell/progress/PrgsCfgActor.h"
#include "ui/Dialog.h"

class COvraCore;
class CQel;
class CCfgObject;
class QLineEdit;

// Presents a password by writing the password item; stays open while the node refuses it.
class CSecPasswordDlg : public fw::Dialog {
public:
    // For a node-file send: item is the caller's free-standing password item; always sends.
    CSecPasswordDlg(CCfgObject* item, COvraCore* link, QWidget* parent = nullptr);
    // The node did not answer the last password sent: it may or may not have taken it.
    bool PasswordUnanswered() const { return m_bUnanswered; }

protected:
    void onOK() override;

    CCfgObject* m_pItem;
    bool m_bConnected = true;
    bool m_bUnanswered = false;
    CPrgsCfgActor m_actor;
};

// "Activate access rights": the model's password item; offline the password only goes into the model.
class CSecPrivPasswordDlg : public CSecPasswordDlg {
public:
    CSecPrivPasswordDlg(CQel* model, COvraCore* link, bool connected, QWidget* parent = nullptr);
};

class CSecPrivChngPasswordDlg : public fw::Dialog {
public:
    CSecPrivChngPasswordDlg(CQel* model, COvraCore* link, bool connected, QWidget* parent = nullptr);

protected:
    void onOK() override;

private:
    // Says what is wrong with the field and selects it; what was typed stays.
    void Refuse(int field, const std::string& text);

    CCfgObject* m_pOld;
    CCfgObject* m_pNew;
    bool m_bConnected;
    CPrgsCfgActor m_oldOnly;
    CPrgsCfgActor m_both;
};

namespace tesk {
// Writes "Cancel Privileges" to the node and to every far node, then forgets the password; the
// link's result (0 offline).
long CancelAccessRights(CQel* model, COvraCore* link, bool connected, QWidget* parent);
// An item of the network element's own unit (the privilege items), null when absent.
CCfgObject* SecurityItem(CQel* model, unsigned id);
// The privilege item that holds the user's password.
constexpr unsigned kPasswordItem = 1260;
// A masked password edit of at most 7 characters, registered under id.
QLineEdit* AddPasswordEdit(fw::Dialog& dlg, int id);
// Reads or sends the items of a security dialog; a failure other than a cancel is listed.
long RunSecurityItems(CPrgsCfgActor& actor, bool send, QWidget* parent);
}  // namespace tesk
