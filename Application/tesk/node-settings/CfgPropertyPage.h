// CCfgPropertyPage: the base of every settings page. Binds controls to configuration items, reads them
// when first shown while connected, and on OK the last page of the sheet sends all modified items once.
#pragma once
#include <QVariant>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "ui/PropertySheet.h"

class CCfgObject;

// One shared-setting group: the items, one per unit, that must carry the same value (borrowed).
using CCfgSharedGroup = std::vector<CCfgObject*>;

class CCfgPropertyPage : public fw::PropertyPage {
public:
    // Ids of the controls a page shows when its shared settings differ.
    static constexpr int kConflictIcon = 607;
    static constexpr int kConflictText = 608;
    static constexpr int kConflictButton = 609;
    // Sibling queries: count the unfinished pages, clear every page's finished flag.
    static constexpr std::uintptr_t kQueryCountUnfinished = 1;
    static constexpr std::uintptr_t kQueryClearDone = 2;
    // The sheet's items went to the node (lParam 1) or did not (0): each page hears it.
    static constexpr std::uintptr_t kQuerySheetSent = 3;
    // A send of the sheet's items that leaves the sheet open (SendChanges) ended: each page hears it.
    static constexpr std::uintptr_t kQueryItemsSent = 4;
    // Before kQuerySheetSent: the user stopped the sheet's send on OK, by No to the send question
    // (lParam 1) or by the progress window's Cancel (0).
    static constexpr std::uintptr_t kQuerySheetStopped = 5;

    CCfgPropertyPage(int dialogId, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    ~CCfgPropertyPage() override;

    void SetPageTitle(const std::string& title);
    const std::string& GetPageTitle() const { return m_strTitle; }
    virtual void SetPicture(int pictureId, int frameId);
    int GetPictureId() const { return m_nPictureId; }
    void ShowDlgItem(int id, bool show);

    // SendChanges' result when the user answered No to the send question: nothing went to the node.
    static constexpr long kSendDeclined = QEL_RESULT(0x81019003u);
    // The send question, when the sheet holds something to send and the program asks it; false when
    // the user said No: the sheet's items go back to their undo point.
    bool AgreeToSend();
    // Sends the sheet's modified items, last added first. asked: AgreeToSend was answered already.
    // kSendDeclined after a No, RESULT_CANCELLED after Cancel, else the run's result (0 offline).
    long SendChanges(bool asked = false);
    bool RefreshPageItems();
    // Trims both texts in place; shows the message of the first rule broken.
    static bool ValidateDateTime(std::string& date, std::string& time);

    virtual void SaveToModel() {}
    // After the sheet's send on OK: taken is true when the node took every item (or, offline, the
    // model keeps them); false when the user declined the send or the node refused or failed.
    virtual void OnSheetSent(bool taken) { (void)taken; }
    // The user stopped the sheet's send on OK: declined, the No to the send question (nothing went out);
    // otherwise a Cancel of its progress window. OnSheetSent follows.
    virtual void OnSheetSendStopped(bool declined) { (void)declined; }
    // Shows anew the controls the page fills from its items itself, not through a binder (a text
    // beside a value, limits from a range item, a hidden list's choice as text): what each item holds
    // now, with its mark. The base calls it, on a page that was shown, after every send of the sheet
    // and after every read of the page's items but its first; a page fills them the same way when shown.
    // afterRead: the page's items were read, and what goes with them may be asked of the node too; after
    // a send nothing more is asked.
    virtual void ShowOwnFilledValues(bool afterRead) { (void)afterRead; }
    virtual std::string GetSummaryText() { return {}; }

    // Shared-setting groups; the page owns the groups, the items belong to the model.
    void AddSharedGroup(std::unique_ptr<CCfgSharedGroup> group);
    CCfgSharedGroup* AddSharedGroup();
    int AddToGroup(CCfgSharedGroup* group, CCfgObject* item);
    int AddSharedObject(CCfgSharedGroup* group, unsigned itemId, unsigned unit, unsigned sb);
    int RemoveSharedGroups(unsigned itemId);
    bool AreSharedSettingsConsistent();
    static bool IsGroupConsistent(const CCfgSharedGroup& group);
    virtual void CheckSharedSettings();
    void OnSettingsConflict();
    std::size_t GetSharedGroupCount() const { return m_groups.size(); }

    CPrgsCfgActor& GetPageActor() { return m_pageActor; }
    CPrgs& GetPageRunner() { return m_pageRunner; }
    CPrgsCfgActor* GetSheetActor() const { return m_pSheetActor; }
    CPrgs* GetSheetRunner() const { return m_pSheetRunner; }
    bool IsFilled() const { return m_bFilled; }
    bool IsActivated() const { return m_bActivated; }
    bool IsDone() const { return m_bDone; }
    void SetDone(bool done) { m_bDone = done; }
    bool IsRefresh() const { return m_bRefresh; }
    // The last activation's read got nothing from the node: the user cancelled it, or the node did
    // not answer. The page's own further reads are left out then.
    bool IsReadCutShort() const { return m_bReadCutShort; }

    // The protocol.
    bool onSetActive() override;
    void onBeforeSetActive() override;
    void onAfterSetActive() override;
    bool onKillActive() override { return true; }
    bool onApply() override;
    void onOK() override;
    void onCancel() override;
    std::intptr_t onQuerySiblings(std::uintptr_t wParam, std::intptr_t lParam) override;

protected:
    // Registers an item in the page's read list and in the sheet's send list, status cleared so it
    // is read anew; the item or null when the model lacks it.
    CCfgObject* RegisterItem(unsigned unit, unsigned itemId, int sb = -1, int fault = -1);
    void RegisterItem(CCfgObject* item, unsigned unit, int sb = -1, int fault = -1);
    // Back to a page the sheet shows, every finished flag cleared: the OK sequence starts over.
    void Reactivate();

private:
    void ShowFailures(CPrgsCfgActor& actor);
    // The items of asked the read left unread and that held no value from the node before.
    void MarkNotRead(const std::vector<CCfgObject*>& asked);
    // listed: another page of the sheet listed the item before.
    void ForgetRead(CCfgObject& item, bool listed);
    // The marks of every page the sheet made, after a send of the sheet's items.
    void ShowSheetMarks();

    // What a control shows, as far as a user can set it (text, choice, check state, number).
    struct ControlState {
        int kind = 0;
        QVariant value;
        bool operator==(const ControlState& o) const { return kind == o.kind && value == o.value; }
    };
    // kind 0: a control the user sets nothing in (labels, lists, plain buttons).
    static ControlState Capture(const QWidget* control);
    static void Apply(QWidget* control, const ControlState& state);
    std::map<int, ControlState> CaptureControls() const;

    std::string m_strTitle;
    CPrgs m_pageRunner;
    CPrgsCfgActor m_pageActor;
    CPrgs* m_pSheetRunner;
    CPrgsCfgActor* m_pSheetActor;
    bool m_bFilled = false;
    bool m_bActivated = false;
    bool m_bDone = false;
    bool m_bRefresh = true;
    bool m_bReadCutShort = false;
    // The last activation read the page's items again.
    bool m_bReRead = false;
    std::vector<std::unique_ptr<CCfgSharedGroup>> m_groups;
    // The items that held a value read from the node when the sheet listed them.
    std::set<const CCfgObject*> m_readBefore;
    int m_nPictureId = 0;
    int m_nPictureFrame = 0;
    // The controls as the last activation left them, and what the user set since, by control id:
    // a later activation that fills the page again puts the user's choices back.
    std::map<int, ControlState> m_shown;
    std::map<int, ControlState> m_chosen;
};
