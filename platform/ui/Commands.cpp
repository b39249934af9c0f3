/*
 * Connects numeric command ids to handlers and shows their state in Qt menus and toolbars. Targets
 * keep handlers by single id or id range; a CommandRoute asks its targets in order, first for an
 * update handler that says whether the command is enabled, then for the command handler. Actions
 * carry their id as data and fetch a route when triggered, as menus do when they open, so the
 * answer follows the current chain. A busy lock surfaces as a WouldBlock exception, which becomes
 * a message for commands and a remembered state for updates.
 */
#include "ui/Commands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QToolBar>

#include "base/NoWait.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace fw {

// A second handler for the same id replaces the first, whereas for overlapping ranges the one
// added first wins.
void CommandTarget::onCommand(int id, std::function<void()> f) {
    m_commands[id] = std::move(f);
}
void CommandTarget::onCommandRange(int first, int last, std::function<void(int)> f) {
    m_commandRanges.push_back({first, last, std::move(f)});
}
void CommandTarget::onUpdate(int id, std::function<void(CommandUi&)> f) {
    m_updates[id] = std::move(f);
}
void CommandTarget::onUpdateRange(int first, int last, std::function<void(CommandUi&)> f) {
    m_updateRanges.push_back({first, last, std::move(f)});
}

// Must accept the same ids as runCommand(), because the route picks a target by this answer. Both
// ends of a range belong to it.
bool CommandTarget::hasCommand(int id) const {
    if (m_commands.count(id)) return true;
    for (const auto& r : m_commandRanges)
        if (id >= r.first && id <= r.last) return true;
    return false;
}

bool CommandTarget::hasUpdate(int id) const {
    if (m_updates.count(id)) return true;
    for (const auto& r : m_updateRanges)
        if (id >= r.first && id <= r.last) return true;
    return false;
}

namespace {

// The nesting depth of event loops on the calling thread, 0 when none runs.
int qtLoopLevel() {
    return static_cast<int>(QThread::currentThread()->loopLevel());
}

// A command whose lock stays taken past its bound was not run: the user is told so.
void runRefusable(const std::function<void()>& f) {
    // Set before the scope is opened, so that the probe is in place while the command runs.
    base::RefusableScope::SetLoopLevelProbe(&qtLoopLevel);
    try {
        const base::RefusableScope refusable;
        f();
    } catch (const base::WouldBlock&) {
        interaction().message(kBusyRefusalText, kIconExclamation);
    }
}

}  // namespace

// A single-id handler goes before any range. True means that a handler was found, even if the
// command was refused as busy, so the route does not try another target.
bool CommandTarget::runCommand(int id) {
    if (auto it = m_commands.find(id); it != m_commands.end()) {
        auto f = it->second;  // the handler may change the map
        runRefusable(f);
        return true;
    }
    for (const auto& r : m_commandRanges) {
        if (id >= r.first && id <= r.last) {
            // Copied for the same reason as above: adding a range may move the vector's elements.
            auto f = r.f;
            runRefusable([&f, id] { f(id); });
            return true;
        }
    }
    return false;
}

bool CommandTarget::runUpdate(CommandUi& ui) {
    // The exact id wins; otherwise the first matching range does, as later ones are skipped once f
    // is set.
    const std::function<void(CommandUi&)>* f = nullptr;
    if (auto it = m_updates.find(ui.id()); it != m_updates.end()) f = &it->second;
    for (const auto& r : m_updateRanges)
        if (!f && ui.id() >= r.first && ui.id() <= r.last) f = &r.f;
    if (!f) return false;
    // A check never waits for a lock held across node input/output: while one is taken, the
    // command keeps its last state (disabled before its first check).
    try {
        const base::NoWaitScope noWait;
        (*f)(ui);
        // Stored only when the handler ran to its end, so a check that was broken off leaves the
        // older state in place.
        m_lastUi.insert_or_assign(ui.id(), ui);
    } catch (const base::WouldBlock&) {
        const auto last = m_lastUi.find(ui.id());
        if (last != m_lastUi.end()) {
            ui = last->second;
        } else {
            // Starts afresh, because the handler may have changed ui before it was interrupted.
            ui = CommandUi(ui.id());
            ui.enable(false);
        }
    }
    return true;
}

// The target that enables a command need not be the one that runs it. An enabled command without a
// command handler still ends in false.
bool CommandRoute::execute(int id) const {
    // Refuse a command whose update handler disables it (a stale toolbar or an accelerator).
    if (!query(id).enabled()) return false;
    for (CommandTarget* t : m_chain)
        if (t->hasCommand(id)) return t->runCommand(id);
    return false;
}

CommandUi CommandRoute::query(int id) const {
    CommandUi ui(id);
    for (CommandTarget* t : m_chain)
        if (t->runUpdate(ui)) return ui;
    bool handled = false;
    for (CommandTarget* t : m_chain)
        if (t->hasCommand(id)) handled = true;
    ui.enable(handled);
    return ui;
}

namespace {

// "&Open...\tCtrl+O" gives the text "&Open..." and the shortcut Ctrl+O. The provider is copied
// into the action, so it must stay callable as long as the action lives.
QAction* makeAction(const MenuItem& item, const RouteProvider& route, QObject* parent) {
    std::string text = item.text;
    std::string keys;
    if (auto tab = text.find('\t'); tab != std::string::npos) {
        keys = text.substr(tab + 1);
        text = text.substr(0, tab);
    }
    auto* a = new QAction(toQ(text), parent);
    a->setData(item.id);
    if (!keys.empty()) a->setShortcut(QKeySequence(toQ(keys)));
    const int id = item.id;
    QObject::connect(a, &QAction::triggered, a, [route, id] {
        if (route) route().execute(id);
    });
    return a;
}

void fillMenu(QMenu* menu, const std::vector<MenuItem>& items, const RouteProvider& route) {
    for (const MenuItem& item : items) {
        if (item.isSeparator()) {
            menu->addSeparator();
        } else if (!item.children.empty()) {
            QMenu* sub = menu->addMenu(toQ(item.text));
            fillMenu(sub, item.children, route);
        } else {
            menu->addAction(makeAction(item, route, menu));
        }
    }
    // Refreshes this level only. Submenus get their own connection through the recursion and are
    // updated when they open themselves.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, route] {
        if (route) updateActions(menu->actions(), route());
    });
}

}  // namespace

void updateActions(const QList<QAction*>& actions, const CommandRoute& route) {
    for (QAction* a : actions) {
        const int id = a->data().toInt();
        // An action without data also reads as id 0 and is left alone.
        if (a->isSeparator() || a->menu() || id == 0) continue;
        const CommandUi ui = route.query(id);
        a->setEnabled(ui.enabled());
        // No value means that the command has no check state; 0 means checkable but clear.
        if (ui.check()) {
            // Comes first, since only a checkable action can be shown as checked.
            a->setCheckable(true);
            a->setChecked(*ui.check() != 0);
        } else if (a->isCheckable()) {
            a->setChecked(false);
        }
        // Without a text from the handler the action keeps the one it has, including one set by an
        // earlier update.
        if (ui.text()) a->setText(toQ(*ui.text()));
    }
}

QMenu* buildMenu(const std::vector<MenuItem>& items, const RouteProvider& route, QWidget* parent,
                 const QString& title) {
    auto* menu = new QMenu(title, parent);
    fillMenu(menu, items, route);
    return menu;
}

void buildMenuBar(QMenuBar* bar, const std::vector<MenuItem>& popups, const RouteProvider& route) {
    for (const MenuItem& p : popups) {
        // An entry without children becomes a button in the bar. No menu opens for it, so its
        // state changes only when updateActions() is called on the bar's actions.
        if (p.children.empty()) {
            bar->addAction(makeAction(p, route, bar));
            continue;
        }
        QMenu* m = bar->addMenu(toQ(p.text));
        fillMenu(m, p.children, route);
    }
}

// The buttons are not updated here; the caller has to run updateActions() on them.
void buildToolBar(QToolBar* bar, const std::vector<int>& ids, const std::map<int, std::string>& texts,
                  const RouteProvider& route) {
    for (int id : ids) {
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        auto it = texts.find(id);
        // An id without a text shows its number, so 120 appears as "120".
        MenuItem item = MenuItem::command(id, it != texts.end() ? it->second : std::to_string(id));
        bar->addAction(makeAction(item, route, bar));
    }
}

int trackPopupMenu(const std::vector<MenuItem>& items, const CommandRoute& route, QPoint globalPos,
                   QWidget* parent) {
    // The chosen id is returned, not run: the caller decides.
    QMenu menu(parent);
    // A std::function, because the lambda has to call itself for submenus.
    std::function<void(QMenu*, const std::vector<MenuItem>&)> fill = [&](QMenu* m,
                                                                         const std::vector<MenuItem>& list) {
        for (const MenuItem& item : list) {
            if (item.isSeparator()) {
                m->addSeparator();
            } else if (!item.children.empty()) {
                fill(m->addMenu(toQ(item.text)), item.children);
            } else {
                // Built without makeAction(), whose actions would execute the command when chosen.
                // The shortcut part of the text is dropped.
                QAction* a = m->addAction(toQ(item.text.substr(0, item.text.find('\t'))));
                a->setData(item.id);
            }
        }
        // Updated once while filling, for submenus too, because nothing here is connected to a
        // menu's opening.
        updateActions(m->actions(), route);
    };
    fill(&menu, items);
    return interaction().trackPopup(menu, globalPos);
}

}  // namespace fw
