// CCfgCtrl: ties one dialog control to one configuration item and moves the value between them.
//
// A binder is a plain object, usually a member of its page. The page builds its controls and
// registers them by id (fw::ControlHost::addControl); the binder's first data exchange takes over
// the control with the given id ("subclassing" it: the binder filters its keys and fills it).
// The binder borrows its item and never deletes it.
#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "CfgItems/CfgObject.h"
#include "ui/DataExchange.h"

class CQel;

// Program string-table ids the binders show.
constexpr unsigned IDS_CFGCTRL_OUT_OF_RANGE = 112;
constexpr unsigned IDS_CFGCTRL_TOO_SHORT = 114;
// Help context of the binders' message boxes.
constexpr unsigned CFGCTRL_HELP_CONTEXT = 0xF012;

// The program hands its string table to the binders; without it the built-in texts are used.
using CfgCtrlStringLoader = std::function<std::string(unsigned id)>;
void CfgCtrlSetStringLoader(CfgCtrlStringLoader loader);
std::string CfgCtrlLoadString(unsigned id);
// Shows a program string as an OK box with the binders' help context.
void CfgCtrlMessage(unsigned id, QWidget* parent);
// The same box with a text of its own.
void CfgCtrlMessageText(const std::string& text, QWidget* parent);
// The name a user reads beside a control (its form label, or the label it is the buddy of) without
// the mnemonic and the closing colon; empty when it has none.
std::string CfgCtrlFieldName(const QWidget* control);
// "<field>: enter an address of four numbers from 0 to 255." (without a field name: "Enter ...").
std::string CfgCtrlAddressMessage(const QWidget* control);
void CfgCtrlMessage(const std::string& text, QWidget* parent);

class CCfgCtrl {
public:
    CCfgCtrl() = default;
    // A copy is bound to the same item; the control (and its mark) stays with the binder that took it.
    CCfgCtrl(const CCfgCtrl& other) : m_pCfgObject(other.m_pCfgObject) {}
    CCfgCtrl& operator=(const CCfgCtrl& other) {
        m_pCfgObject = other.m_pCfgObject;
        return *this;
    }
    virtual ~CCfgCtrl();

    // Every binder accepts any item; the exchange ignores an item of a kind it can't show.
    virtual void VerifyClass(CCfgObject* item) = 0;
    // Binds to the first item with that GUID in the unit (sb and fault -1: the unit itself).
    virtual long AttachObject(CQel* model, unsigned unit, unsigned guid, unsigned sb, unsigned fault);
    // Binds only when nothing is bound yet.
    virtual void AttachObject(CCfgObject* item);
    // Binds item on a load when unbound. Binders move the value after calling this.
    virtual bool DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item);
    virtual bool SaveCtrlData() = 0;
    virtual bool IsDirty() = 0;

    CCfgObject* GetCfgObject() const { return m_pCfgObject; }

    // True while the value the control shows is not on the node: its item holds an edit the node has
    // not got (stored by a page, refused or unanswered by the node, made in a node file), or the user
    // changed the control against its item.
    bool IsUnsent();
    // Marks the control (bold, with a line in its tip) while IsUnsent, or with the time of the read its
    // value is from (CfgItemStaleNote) while its latest read got none. The binder does it whenever its
    // control changes; after a read, a send or an undo the page asks it again (CfgCtrlShowUnsentMarks).
    void ShowUnsentMark();
    // The item holds no value from the node (its read failed, or a read that stopped at a silent
    // node never reached it) and no one gave it one, and the control still shows so: a save stores
    // nothing from it, and it is no edit.
    bool ShowsNotRead();

protected:
    // After each load: notRead shows the control empty, with the not-read text where it has room for
    // one, instead of a value the item only holds by default; false takes that text away again.
    // False when the control has no way to show it.
    virtual bool ShowNotReadValue(bool notRead) {
        (void)notRead;
        return false;
    }
    // The control still holds what ShowNotReadValue left in it.
    virtual bool HoldsNotReadValue() { return false; }
    // The control holds a value other than its item's. Numbers compare as values, so "+7" over 7 is
    // no edit.
    virtual bool HoldsUnsentEdit() { return IsDirty(); }
    // The control the binder took over: watched for changes, and the one that carries the mark.
    void TakeControl(QWidget* control);
    // Put at the top of a data exchange: the mark follows what the exchange left in the control and
    // the item, a load that changed nothing visible included.
    // A load of an item whose value is not known shows the control not read.
    struct MarkAfter {
        CCfgCtrl& binder;
        const fw::DataExchange* dx = nullptr;
        ~MarkAfter() {
            if (dx && !dx->saving()) binder.m_showsNotRead = binder.ShowNotReadValue(binder.ValueNotRead());
            binder.ShowUnsentMark();
        }
    };
    // The item's value was never read nor set (CCfgObject::IsValueUnknown) and holds no edit.
    bool ValueNotRead() const;
    // True when the control's text differs from the item's GetValueAsString.
    bool IsDirty(QWidget* control);
    // The control registered under id in the exchange's host, when it is a T.
    template <class T>
    static T* FindControl(fw::DataExchange& dx, unsigned id) {
        return dx.host().template control<T>(static_cast<int>(id));
    }
    // Ends a save with failure: message id, the focus on the control.
    static void FailExchange(fw::DataExchange& dx, unsigned id, unsigned messageId, QWidget* control);
    static void FailExchange(fw::DataExchange& dx, unsigned id, const std::string& message, QWidget* control);

    CCfgObject* m_pCfgObject = nullptr;

    // The control can show its item not read (ShowNotReadValue).
    bool m_showsNotRead = false;

private:
    QPointer<QWidget> m_marked;
    QPointer<QObject> m_watch;
};

// Text a control shows (edits, combo boxes, buttons; the window title of anything else).
std::string CfgCtrlWindowText(const QWidget* control);

// Sets the mark of every bound control under root anew from its binder: after a read, a send or an
// undo changed the items behind controls that did not change themselves.
void CfgCtrlShowUnsentMarks(QWidget* root);

// What a control whose item was not read shows in place of a value.
extern const char* const kCfgCtrlNotReadText;

// The item holds no value from the node and no edit: a list or a table that shows it shows
// kCfgCtrlNotReadText, never the value the item holds by default.
bool CfgItemNotRead(const CCfgObject* item);

// "Last read <time>" while the item shows the node's value from an earlier read because its latest read
// got none (CCfgObject::HoldsStaleNodeValue); empty otherwise.
std::string CfgItemStaleNote(const CCfgObject* item);
// Why the value is from that read: the node refused the latest one, gave no answer (or none that gave a
// value), or the read stopped before it reached the item.
std::string CfgItemStaleWhy(const CCfgObject* item);
// Marks a control a window fills from item itself (no binder) as the binders mark theirs: italic, with
// the note and why of CfgItemStaleNote while item keeps the node's value from an earlier read; unmarked
// otherwise (a read that answered, an edit, a confirmed send).
void CfgCtrlShowItemStale(QWidget* control, const CCfgObject* item);
// What a list row shows of item: its CCfgObject::ShownValue, and after a value kept from an earlier read
// the note of that read in brackets.
std::string CfgItemRowText(CCfgObject& item);
