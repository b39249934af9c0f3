/*
 * Shows a set of pages either as a tabbed sheet with OK, Cancel and Apply or as a wizard with
 * Back, Next and Finish. Buttons, Enter and Escape go through pressButton to one of the do...
 * methods, which ask the pages through their virtual hooks; a change of page ends in activate.
 * Hooks may add or remove pages or close the sheet, so m_active, page positions and m_running are
 * checked again after calling them. Tabs, heading and buttons are derived from the sheet's fields
 * by syncTabs and refreshButtons, which must run after those fields change. The sheet does not own
 * its pages: page and sheet may be destroyed in either order.
 */
#include "ui/PropertySheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/Dialog.h"
#include "ui/Help.h"
#include "ui/Interaction.h"
#include "ui/Placement.h"
#include "ui/Text.h"

namespace fw {

// ---- PropertyPage ----

PropertyPage::PropertyPage(int dialogId, const std::string& title) : m_dialogId(dialogId), m_title(title) {}

PropertyPage::~PropertyPage() {
    // Takes the page out while it is still a whole widget, so the sheet keeps no pointer to it.
    if (m_sheet) m_sheet->removePage(this);
}

void PropertyPage::setTitle(const std::string& title) {
    m_title = title;
    if (m_sheet) m_sheet->syncTabs();
}

// One exchange function serves both directions: false fills the controls from the stored values,
// true reads them back. The result is false when the exchange failed.
bool PropertyPage::updateData(bool save) {
    DataExchange dx(*this, save);
    exchange(dx);
    return !dx.failed();
}

void PropertyPage::setModified(bool on) {
    m_modified = on;
    // Apply is enabled while at least one page is modified, so the buttons follow at once.
    if (m_sheet) m_sheet->refreshButtons();
}

std::intptr_t PropertyPage::querySiblings(std::uintptr_t wParam, std::intptr_t lParam) {
    return m_sheet ? m_sheet->querySiblings(wParam, lParam) : 0;
}

MessagePort& PropertyPage::messages() {
    // Created on first use, so a page that never asks for it does without one.
    if (!m_messages) m_messages = new MessagePort(this);
    return *m_messages;
}

TimerPort& PropertyPage::timers() {
    if (!m_timers) m_timers = new TimerPort(this, [this](unsigned id) { onTimer(id); });
    return *m_timers;
}

bool PropertyPage::onInitDialog() {
    updateData(false);
    return true;
}

bool PropertyPage::onSetActive() {
    // The first activation was filled by onInitDialog; later ones show the stored values again.
    if (m_firstSetActive)
        m_firstSetActive = false;
    else
        updateData(false);
    return true;
}

bool PropertyPage::onKillActive() {
    // A failed exchange returns false, which keeps the user on this page and also stops Apply, OK,
    // Next and Back.
    return updateData(true);
}

bool PropertyPage::onApply() {
    onOK();
    return true;
}

void PropertyPage::onHelp() {
    showHelp(helpTopicOfDialog(m_dialogId));
}

// ---- PropertySheet ----

PropertySheet::PropertySheet(const std::string& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(toQ(title));
    m_tabs = new QTabBar(this);
    m_tabs->setExpanding(false);
    m_stack = new QStackedWidget(this);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("heading"));
    QFont bold = m_heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_heading->setFont(bold);
    auto makeButton = [this](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        // Keeps Qt from making the focused button the default; refreshButtons alone decides which
        // one that is.
        b->setAutoDefault(false);
        // Clicks take the same way as presses from code, so both meet the same checks in
        // pressButton.
        connect(b, &QPushButton::clicked, this, [this, id] { pressButton(id); });
        return b;
    };
    m_back = makeButton(IdWizBack, "< &Back");
    m_next = makeButton(IdWizNext, "&Next >");
    m_finish = makeButton(IdWizFinish, "Finish");
    m_ok = makeButton(IdOk, "OK");
    m_cancel = makeButton(IdCancel, "Cancel");
    m_apply = makeButton(IdApplyNow, "&Apply");
    m_help = makeButton(IdHelp, "Help");
    // F1 anywhere in the sheet does what its Help button does; without one, it opens the sheet's topic
    // when the help has a page for it.
    addHelpKey(*this, [this] {
        if (m_help->isVisible()) {
            if (m_help->isEnabled()) m_help->click();
            return true;
        }
        return m_helpContext && showHelpIfPage(m_helpContext);
    });
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : {m_back, m_next, m_finish, m_ok, m_cancel, m_apply, m_help}) row->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addWidget(m_tabs);
    v->addWidget(m_heading);
    v->addWidget(m_stack, 1);
    v->addLayout(row);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) { onTabChanged(i); });
    refreshButtons();
}

PropertySheet::~PropertySheet() {
    // Pages belong to whoever built the sheet: hand them back instead of deleting them.
    for (PropertyPage* p : m_pages) {
        // Cleared so that the page's own destructor does not call into a sheet that is gone.
        // Dropping the parent then keeps Qt from deleting the page along with the stack.
        p->m_sheet = nullptr;
        p->setParent(nullptr);
    }
    m_pages.clear();
}

void PropertySheet::setTitle(const std::string& title) {
    setWindowTitle(toQ(title));
    refreshHeading();
}

void PropertySheet::setWizardMode(bool on) {
    m_wizard = on;
    refreshButtons();
}

void PropertySheet::setApplyButton(bool shown) {
    m_applyShown = shown;
    refreshButtons();
}

void PropertySheet::setHelpButton(bool shown) {
    m_helpShown = shown;
    refreshButtons();
}

// Null and a page already in this sheet are ignored, and a page held by another sheet is taken out
// of that one first. Nothing is activated here; the cleared flags make onInitDialog run when the
// page is first activated.
void PropertySheet::addPage(PropertyPage* page) {
    if (!page || pageIndex(page) >= 0) return;
    if (page->m_sheet) page->m_sheet->removePage(page);
    page->m_sheet = this;
    page->m_created = false;
    page->m_firstSetActive = true;
    m_pages.push_back(page);
    m_stack->addWidget(page);
    syncTabs();
}

void PropertySheet::removePage(PropertyPage* page) {
    removePage(pageIndex(page));
}

void PropertySheet::removePage(int index) {
    if (index < 0 || index >= pageCount()) return;
    PropertyPage* p = m_pages[static_cast<std::size_t>(index)];
    const bool wasActive = index == m_active;
    m_pages.erase(m_pages.begin() + index);
    m_stack->removeWidget(p);
    p->m_sheet = nullptr;
    p->m_created = false;
    p->setParent(nullptr);
    // Keeps m_active on the same page after the shift: with page 2 active, removing page 0 makes
    // it page 1.
    if (m_active > index) --m_active;
    if (wasActive) {
        // Set before activate, so that no index points at the removed page. The page that moved
        // into its place follows, or the new last one: removing page 3 of 0 to 3 activates page 2.
        m_active = -1;
        // The neighbour takes over without asking the removed page.
        if (m_running && !m_pages.empty()) activate(index < pageCount() ? index : pageCount() - 1, 1, false);
    }
    syncTabs();
    refreshButtons();
}

PropertyPage* PropertySheet::page(int index) const {
    if (index < 0 || index >= pageCount()) return nullptr;
    return m_pages[static_cast<std::size_t>(index)];
}

// Compares pointers without following them, so the other methods also use it to ask whether a page
// is still in the sheet after a hook has run.
int PropertySheet::pageIndex(const PropertyPage* page) const {
    for (int i = 0; i < pageCount(); ++i)
        if (m_pages[static_cast<std::size_t>(i)] == page) return i;
    return -1;
}

int PropertySheet::pageIndexById(int dialogId) const {
    for (int i = 0; i < pageCount(); ++i)
        if (m_pages[static_cast<std::size_t>(i)]->dialogId() == dialogId) return i;
    return -1;
}

bool PropertySheet::setActivePage(int index) {
    if (index < 0 || index >= pageCount()) return false;
    // Before the sheet runs, the index is only remembered for start, and no page is asked.
    if (!m_running) {
        m_startPage = index;
        return true;
    }
    if (index == m_active) return true;
    // The direction tells activate which way to go on when a wizard page refuses.
    return activate(index, index < m_active ? -1 : 1, true);
}

bool PropertySheet::setActivePage(PropertyPage* page) {
    return setActivePage(pageIndex(page));
}

void PropertySheet::setWizardButtons(unsigned flags) {
    m_wizardButtons = flags;
    refreshButtons();
}

void PropertySheet::postWizardButtons(unsigned flags) {
    // The sheet owns the timer's context object: nothing runs once the sheet is gone.
    QTimer::singleShot(0, this, [this, flags] { setWizardButtons(flags); });
}

std::intptr_t PropertySheet::querySiblings(std::uintptr_t wParam, std::intptr_t lParam) {
    const std::vector<PropertyPage*> pages = m_pages;  // a page may add or remove pages
    for (PropertyPage* p : pages) {
        // A page removed by an earlier answer is skipped by its pointer alone, so it may even have
        // been deleted. Pages not yet initialised are not asked, and the first answer other than
        // zero ends the round.
        if (pageIndex(p) < 0 || !p->m_created) continue;
        if (std::intptr_t r = p->onQuerySiblings(wParam, lParam)) return r;
    }
    return 0;
}

void PropertySheet::start() {
    // Set before the first activation, so that calls made by a page's hooks already act on a
    // running sheet.
    m_running = true;
    m_result = 0;
    m_active = -1;
    // A new run creates its pages again.
    for (PropertyPage* p : m_pages) {
        p->m_created = false;
        p->m_firstSetActive = true;
    }
    if (m_pages.empty()) return;
    // Pages may have been removed since the start page was chosen; an index past the end falls
    // back to the first page.
    const int first = m_startPage < pageCount() ? m_startPage : 0;
    if (!activate(first, 1, false) && m_active < 0) {
        // Nothing would take the focus: show the start page anyway.
        m_active = first;
        m_stack->setCurrentIndex(first);
        syncTabs();
    }
}

int PropertySheet::doModal() {
    start();
    // A page may have closed the sheet while it was being activated; exec would then wait for an
    // end that has already come.
    if (!m_running) return m_result;
    const int r = exec();
    // Still running means the dialog was closed without endDialog, so the result is taken from
    // exec, with Qt's rejection turned into IdCancel.
    if (m_running) {
        m_running = false;
        m_result = r == QDialog::Rejected ? IdCancel : r;
    }
    return m_result;
}

void PropertySheet::showModeless() {
    start();
    if (m_running) show();
}

void PropertySheet::endDialog(int result) {
    // Cleared before done, so that further button presses are ignored and doModal keeps the result
    // stored here.
    m_running = false;
    m_result = result;
    done(result);
}

// Makes a page active, or returns false with the old one still in place. The page being left is
// asked only with killCurrent; doNext and doBack pass false because they have already asked it.
bool PropertySheet::activate(int index, int direction, bool killCurrent) {
    if (killCurrent && m_active >= 0 && m_active != index) {
        if (!activePage()->onKillActive()) return false;
    }
    // A page that refuses activation is skipped in the direction of travel (wizards); in a plain
    // sheet the current page stays.
    for (int i = index; i >= 0 && i < pageCount(); i += direction) {
        PropertyPage* p = page(i);
        if (!p->m_created) {
            // Marked before the call, so that an activation from inside onInitDialog does not
            // initialise the page twice.
            p->m_created = true;
            p->onInitDialog();
        }
        if (pageIndex(p) < 0) return false;  // removed itself
        const int previous = m_active;
        // Set before the hooks, so that activePage already names the new page while they run; a
        // refusal puts the old index back. The position is looked up because onInitDialog may have
        // moved the page.
        m_active = pageIndex(p);
        p->onBeforeSetActive();
        if (p->onSetActive()) {
            m_active = pageIndex(p);
            if (m_active < 0) {
                m_active = previous;
                return false;
            }
            p->onAfterSetActive();
            // The visible page changes only after the new one has accepted, so a refusal does not
            // flicker.
            m_stack->setCurrentWidget(p);
            syncTabs();
            refreshButtons();
            // Comes last, since the buttons and heading just shown or hidden count towards the
            // size needed.
            fitActivePage();
            return true;
        }
        m_active = previous;
        if (!m_wizard) break;
    }
    refreshButtons();
    return false;
}

// The active page stores its data first, then the initialised pages apply in order. A refusal
// stops the round, but pages before it have already applied, and the modified marks stay set.
bool PropertySheet::applyAll() {
    PropertyPage* active = activePage();
    if (active && !active->onKillActive()) return false;
    const std::vector<PropertyPage*> pages = m_pages;
    for (PropertyPage* p : pages) {
        if (pageIndex(p) < 0 || !p->m_created) continue;
        if (!p->onApply()) {
            // The sheet stays open on the page that refused.
            if (pageIndex(p) >= 0 && activePage() != p) activate(pageIndex(p), 1, false);
            return false;
        }
    }
    for (PropertyPage* p : m_pages) p->m_modified = false;
    refreshButtons();
    return true;
}

void PropertySheet::doOk() {
    // Checked again because a page may have closed the sheet itself while applying.
    if (applyAll() && m_running) endDialog(IdOk);
}

void PropertySheet::doApply() {
    applyAll();
}

void PropertySheet::doCancel() {
    // Only the active page can veto; once it agrees, the initialised pages are merely told.
    if (PropertyPage* p = activePage(); p && !p->onQueryCancel()) return;
    const std::vector<PropertyPage*> pages = m_pages;
    for (PropertyPage* p : pages)
        if (pageIndex(p) >= 0 && p->m_created) p->onCancel();
    if (m_running) endDialog(IdCancel);
}

void PropertySheet::doNext() {
    PropertyPage* p = activePage();
    if (!p || !p->onKillActive()) return;
    // The hook picks the target: kStay remains here, 0 means the following page, and other values
    // are the dialog id of a page. With ids 10, 20 and 30, returning 30 from the first page skips
    // the second.
    const int r = p->onWizardNext();
    if (r == kStay) return;
    // Looked up after the hook, which may have added or removed pages before this one.
    const int from = pageIndex(p) >= 0 ? pageIndex(p) : m_active;
    const int target = r == 0 ? from + 1 : pageIndexById(r);
    // An unknown id gives -1, and Next on the last page gives a position past the end; both leave
    // the wizard where it is.
    if (target < 0 || target >= pageCount()) return;
    activate(target, target < from ? -1 : 1, false);
}

void PropertySheet::doBack() {
    PropertyPage* p = activePage();
    // Going back stores and checks the page as well, so a failed exchange holds the user here just
    // as it does for Next.
    if (!p || !p->onKillActive()) return;
    const int r = p->onWizardBack();
    if (r == kStay) return;
    const int from = pageIndex(p) >= 0 ? pageIndex(p) : m_active;
    const int target = r == 0 ? from - 1 : pageIndexById(r);
    if (target < 0 || target >= pageCount()) return;
    activate(target, target > from ? 1 : -1, false);
}

void PropertySheet::doFinish() {
    PropertyPage* p = activePage();
    // Only the active page is asked, and neither onKillActive nor onApply is called from here; a
    // page with data to store at this point has to do it in onWizardFinish.
    if (p && !p->onWizardFinish()) return;
    if (m_running) endDialog(IdWizFinish);
}

QPushButton* PropertySheet::button(int id) const {
    switch (id) {
        case IdOk:
            return m_ok;
        case IdCancel:
            return m_cancel;
        case IdApplyNow:
            return m_apply;
        case IdHelp:
            return m_help;
        case IdWizBack:
            return m_back;
        case IdWizNext:
            return m_next;
        case IdWizFinish:
            return m_finish;
        default:
            return nullptr;
    }
}

bool PropertySheet::pressButton(int id) {
    QPushButton* b = button(id);
    // isHidden looks at the button's own state, so a press also works while the sheet is not on
    // screen; isVisible would refuse it then.
    if (!b || !m_running || b->isHidden() || !b->isEnabled()) return false;
    switch (id) {
        case IdOk:
            doOk();
            break;
        case IdCancel:
            doCancel();
            break;
        case IdApplyNow:
            doApply();
            break;
        case IdWizBack:
            doBack();
            break;
        case IdWizNext:
            doNext();
            break;
        case IdWizFinish:
            doFinish();
            break;
        case IdHelp:
            // A topic set for the whole sheet goes before the active page's own help.
            if (m_helpContext)
                showHelp(m_helpContext);
            else if (PropertyPage* p = activePage())
                p->onHelp();
            break;
        default:
            return false;
    }
    // True means the press was passed on, not that the page agreed to it.
    return true;
}

QString PropertySheet::heading() const {
    const PropertyPage* p = activePage();
    // The window title stands in when no page is active or the active one has no title.
    return p && !p->title().empty() ? toQ(p->title()) : windowTitle();
}

void PropertySheet::refreshHeading() {
    m_heading->setVisible(m_wizard);
    m_heading->setText(heading());
}

// Moves the page stack into a scroll area at the same place in the layout. It is called at most
// once per sheet, since fitActivePage tests m_scroll first, and the sheet keeps scrolling from
// then on.
void PropertySheet::scrollPagesWithin(const QSize& room) {
    m_tabs->setUsesScrollButtons(true);
    auto* v = static_cast<QVBoxLayout*>(layout());
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // Read before the stack is taken out, as its position is unknown afterwards.
    const int at = v->indexOf(m_stack);
    v->removeWidget(m_stack);
    m_scroll->setWidget(m_stack);
    v->insertWidget(at, m_scroll, 1);
    // The tab bar asks for less now that it scrolls: the sheet's minimum follows before it shrinks.
    m_tabs->updateGeometry();
    v->invalidate();
    v->activate();
    resize(room.expandedTo(minimumSizeHint()));
}

void PropertySheet::fitActivePage() {
    // Pages come and go while a wizard runs: the sheet grows to show the new one whole, as far as its
    // screen has room; a sheet bigger than that scrolls its tabs and pages, so that its buttons and
    // every page stay on the screen.
    if (!layout()) return;
    // Brings the layout up to date with the widgets just shown or hidden, so that the size hints
    // below are current.
    layout()->activate();
    QSize need = sizeHint().expandedTo(minimumSizeHint());
    // What the pages ask for themselves, not what their scroll area offers.
    if (m_scroll) need += (m_stack->sizeHint() - m_scroll->sizeHint()).expandedTo(QSize(0, 0));
    const QWidget* owner = ownerWindowOf(parentWidget(), this);
    const QScreen* screen = owner ? owner->screen() : this->screen();
    // Room for the title bar and borders the window manager adds.
    const QSize room = screen ? (screen->availableGeometry().size() - QSize(16, 48)).expandedTo(QSize(320, 240))
                              : need;
    if (!m_scroll && (need.width() > room.width() || need.height() > room.height())) {
        scrollPagesWithin(size().expandedTo(need).boundedTo(room));
        return;
    }
    need = need.boundedTo(room);
    // Only ever grows, so a size chosen by the user or needed by an earlier page is kept.
    if (need.width() > width() || need.height() > height()) resize(size().expandedTo(need));
}

void PropertySheet::showEvent(QShowEvent* e) {
    // Runs first because QDialog may position the window itself; the placement below then has the
    // last word.
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, such as a restore after minimising; the
    // sheet then stays where the user put it.
    if (e->spontaneous()) return;
    placeOnOwner(this, ownerWindowOf(parentWidget(), this));
    // Moving the window sets this mark; clearing it keeps the placement from counting as a fixed
    // position at the next show.
    setAttribute(Qt::WA_Moved, false);
}

void PropertySheet::refreshButtons() {
    refreshHeading();
    m_tabs->setVisible(!m_wizard);
    m_ok->setVisible(!m_wizard);
    m_apply->setVisible(!m_wizard && m_applyShown);
    m_help->setVisible(m_helpShown);
    m_back->setVisible(m_wizard);
    // Finish takes the place of Next: either flag shows it, but only kWizFinish enables it, so
    // kWizDisabledFinish gives a greyed button.
    const bool finishShown = (m_wizardButtons & (kWizFinish | kWizDisabledFinish)) != 0;
    m_next->setVisible(m_wizard && !finishShown);
    m_finish->setVisible(m_wizard && finishShown);
    m_back->setEnabled((m_wizardButtons & kWizBack) != 0);
    m_next->setEnabled((m_wizardButtons & kWizNext) != 0);
    m_finish->setEnabled((m_wizardButtons & kWizFinish) != 0);
    bool modified = false;
    for (PropertyPage* p : m_pages) modified = modified || p->m_modified;
    m_apply->setEnabled(modified);
    if (m_wizard) {
        (finishShown ? m_finish : m_next)->setDefault(true);
    } else {
        m_ok->setDefault(true);
    }
}

void PropertySheet::syncTabs() {
    // Adding, removing or selecting tabs makes the tab bar report a change; the flag lets
    // onTabChanged tell these from the user's clicks.
    m_syncing = true;
    while (m_tabs->count() > pageCount()) m_tabs->removeTab(m_tabs->count() - 1);
    for (int i = 0; i < pageCount(); ++i) {
        PropertyPage* p = page(i);
        const QString t = toQ(p->title());
        if (i < m_tabs->count())
            m_tabs->setTabText(i, t);
        else
            m_tabs->addTab(t);
    }
    // Without an active page the tab bar keeps its own choice.
    if (m_active >= 0) m_tabs->setCurrentIndex(m_active);
    m_syncing = false;
}

void PropertySheet::onTabChanged(int index) {
    if (m_syncing || index == m_active) return;
    // The user clicked a tab: put it back and go through the page protocol.
    const int wanted = index;
    // If the current page then refuses to be left, the bar already shows the right tab; if the
    // change succeeds, activate moves it.
    syncTabs();
    if (m_running) setActivePage(wanted);
}

MessagePort& PropertySheet::messages() {
    if (!m_messages) m_messages = new MessagePort(this);
    return *m_messages;
}

TimerPort& PropertySheet::timers() {
    if (!m_timers) m_timers = new TimerPort(this);
    return *m_timers;
}

void PropertySheet::reject() {
    // QDialog calls this for Escape and for closing the window, so both ask the active page as the
    // button does. endDialog uses done, so this is not entered again.
    pressButton(IdCancel);
}

// In a wizard Enter means Finish on a page that shows it and Next on the others; a disabled button
// does nothing.
void PropertySheet::accept() {
    if (m_wizard)
        pressButton(m_finish->isVisible() ? IdWizFinish : IdWizNext);
    else
        pressButton(IdOk);
}

void PropertySheet::keyPressEvent(QKeyEvent* e) {
    // Caught before QDialog, which would look for a default button to click itself; Enter thus
    // follows accept wherever the focus is, unless the focused control used the key.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        accept();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace fw
