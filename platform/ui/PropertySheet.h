// Property sheets and wizards with the page protocol the settings pages and wizards rely on:
// activation and deactivation, OK (apply, then OK, on every created page in order), Cancel,
// sibling queries, pages added and removed while the sheet runs, wizard buttons set by the pages.
#pragma once
#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/Commands.h"
#include "ui/ControlHost.h"
#include "ui/DataExchange.h"
#include "ui/Messages.h"
#include "ui/Timers.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;

namespace fw {

class PropertySheet;

// Buttons of a sheet, with the framework's ids.
enum SheetButtonId : int {
    IdApplyNow = 0x3021,
    IdWizBack = 0x3023,
    IdWizNext = 0x3024,
    IdWizFinish = 0x3025,
};

// Wizard button flags.
enum WizardButtons : unsigned {
    kWizBack = 1,
    kWizNext = 2,
    kWizFinish = 4,
    kWizDisabledFinish = 8,
};

// onWizardNext/onWizardBack: 0 moves on, kStay keeps the page, any other value is the dialog id of
// the page to go to.
constexpr int kStay = -1;

class PropertyPage : public QWidget, public ControlHost, public CommandTarget {
public:
    explicit PropertyPage(int dialogId, const std::string& title = {});
    ~PropertyPage() override;

    int dialogId() const { return m_dialogId; }
    void setTitle(const std::string& title);
    const std::string& title() const { return m_title; }

    PropertySheet* sheet() const { return m_sheet; }
    // The page has been shown at least once since it was added (its controls were initialised).
    bool isCreated() const { return m_created; }

    bool updateData(bool save = true);
    // Enables the Apply button of the sheet.
    void setModified(bool on = true);
    bool isModified() const { return m_modified; }
    // Asks every created page of the sheet; the first non-zero answer stops and is returned.
    std::intptr_t querySiblings(std::uintptr_t wParam, std::intptr_t lParam);

    MessagePort& messages();
    TimerPort& timers();

    // The protocol. Base behaviour as the framework's.
    virtual void exchange(DataExchange& dx) {}
    virtual bool onInitDialog();  // first activation: fills the controls
    virtual bool onSetActive();   // false refuses (a wizard skips the page)
    // Around an activation by the sheet: before onSetActive, and after it accepted.
    virtual void onBeforeSetActive() {}
    virtual void onAfterSetActive() {}
    virtual bool onKillActive();  // false keeps the page (validation failed)
    virtual bool onApply();       // OK and Apply; base: onOK(), true
    virtual void onOK() {}
    virtual void onCancel() {}
    virtual bool onQueryCancel() { return true; }
    virtual int onWizardBack() { return 0; }
    virtual int onWizardNext() { return 0; }
    virtual bool onWizardFinish() { return true; }  // false keeps the wizard open
    virtual std::intptr_t onQuerySiblings(std::uintptr_t wParam, std::intptr_t lParam) { return 0; }
    virtual void onHelp();
    virtual void onTimer(unsigned id) {}

private:
    friend class PropertySheet;
    int m_dialogId;
    std::string m_title;
    QPointer<PropertySheet> m_sheet;
    bool m_created = false;
    bool m_firstSetActive = true;
    bool m_modified = false;
    MessagePort* m_messages = nullptr;
    TimerPort* m_timers = nullptr;
};

class PropertySheet : public QDialog, public CommandTarget {
public:
    explicit PropertySheet(const std::string& title = {}, QWidget* parent = nullptr);
    ~PropertySheet() override;

    void setTitle(const std::string& title);
    void setWizardMode(bool on = true);
    bool isWizard() const { return m_wizard; }
    void setApplyButton(bool shown);  // shown by default, enabled while a page is modified
    void setHelpButton(bool shown);
    // The topic Help opens on every page; 0 (the default): the active page's own.
    void setHelpContext(unsigned context) { m_helpContext = context; }
    // A wizard shows the active page's title as its heading (the sheet's title when the page has none).
    QString heading() const;
    // Whether the sheet, too big for its screen, scrolls its tabs and pages.
    bool scrollsPages() const { return m_scroll != nullptr; }

    // Pages are borrowed: the caller keeps them and deletes them after the sheet has returned.
    void addPage(PropertyPage* page);
    void removePage(PropertyPage* page);
    void removePage(int index);
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    PropertyPage* page(int index) const;
    int pageIndex(const PropertyPage* page) const;
    int pageIndexById(int dialogId) const;
    PropertyPage* activePage() const { return page(m_active); }
    int activeIndex() const { return m_active; }
    // Before the sheet runs: the page it starts on. While it runs: deactivates the current page
    // (which may refuse) and activates this one.
    bool setActivePage(int index);
    bool setActivePage(PropertyPage* page);

    void setWizardButtons(unsigned flags);
    // The same, queued: takes effect once the current event has been handled.
    void postWizardButtons(unsigned flags);
    unsigned wizardButtons() const { return m_wizardButtons; }

    std::intptr_t querySiblings(std::uintptr_t wParam, std::intptr_t lParam);

    // Modal run: IdOk, IdCancel or IdWizFinish.
    int doModal();
    // Non-blocking run (tests and tool windows); the same protocol.
    void showModeless();
    bool isRunning() const { return m_running; }
    int result() const { return m_result; }
    void endDialog(int result);

    // Presses a button as the user would: IdOk, IdCancel, IdApplyNow, IdWizBack, IdWizNext,
    // IdWizFinish, IdHelp. Disabled or hidden buttons do nothing; false then.
    bool pressButton(int id);
    QPushButton* button(int id) const;

    MessagePort& messages();
    TimerPort& timers();

    // Esc and the close box cancel; Enter presses the default button.
    void reject() override;
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    friend class PropertyPage;
    void start();
    bool activate(int index, int direction, bool killCurrent);
    bool applyAll();
    void doOk();
    void doCancel();
    void doApply();
    void doBack();
    void doNext();
    void doFinish();
    void refreshButtons();
    void refreshHeading();
    void fitActivePage();
    void scrollPagesWithin(const QSize& room);
    void syncTabs();
    void onTabChanged(int index);

    std::vector<PropertyPage*> m_pages;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;  // holds the pages once they scroll
    QTabBar* m_tabs = nullptr;
    QLabel* m_heading = nullptr;
    unsigned m_helpContext = 0;
    bool m_wizard = false;
    bool m_applyShown = true;
    bool m_helpShown = false;
    bool m_running = false;
    bool m_syncing = false;
    int m_active = -1;
    int m_startPage = 0;
    int m_result = 0;
    unsigned m_wizardButtons = kWizBack | kWizNext;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_help = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    MessagePort* m_messages = nullptr;
    TimerPort* m_timers = nullptr;
};

}  // namespace fw
