// Numeric command ids, their handlers and update handlers, and the route a command takes
// (view, document, frame, main frame, application).
#pragma once
#include <QPoint>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;
class QAction;

namespace fw {

// Said when a command was not run because the node's model stayed busy past the wait's bound.
inline constexpr const char* kBusyRefusalText =
    "The command was not carried out: the program is busy with another operation on the node. "
    "Try again when it has ended.";

// What an update handler may change about a command while a menu opens or on idle.
class CommandUi {
public:
    explicit CommandUi(int id) : m_id(id) {}
    int id() const { return m_id; }
    void enable(bool on = true) { m_enabled = on; }
    void setCheck(int state = 1) { m_check = state; }  // 0 clear, 1 checked
    void setRadio(bool on = true) { m_check = on ? 1 : 0; }
    void setText(const std::string& t) { m_text = t; }
    bool enabled() const { return m_enabled; }
    std::optional<int> check() const { return m_check; }
    const std::optional<std::string>& text() const { return m_text; }

private:
    int m_id;
    bool m_enabled = true;
    std::optional<int> m_check;
    std::optional<std::string> m_text;
};

// A window, document or application that handles commands. Handlers are set in the constructor,
// like a message map.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;

    void onCommand(int id, std::function<void()> f);
    void onCommandRange(int first, int last, std::function<void(int id)> f);
    void onUpdate(int id, std::function<void(CommandUi&)> f);
    void onUpdateRange(int first, int last, std::function<void(CommandUi&)> f);

    bool hasCommand(int id) const;
    bool hasUpdate(int id) const;
    // False when this target has no handler for id.
    bool runCommand(int id);
    // Runs the update handler inside a base::NoWaitScope; a check that would wait for a lock
    // gives the command's last state instead.
    bool runUpdate(CommandUi& ui);

private:
    struct Range {
        int first, last;
        std::function<void(int)> f;
    };
    struct UpdateRange {
        int first, last;
        std::function<void(CommandUi&)> f;
    };
    std::map<int, std::function<void()>> m_commands;
    std::vector<Range> m_commandRanges;
    std::map<int, std::function<void(CommandUi&)>> m_updates;
    std::vector<UpdateRange> m_updateRanges;
    std::map<int, CommandUi> m_lastUi;  // each command's last checked state
};

// An ordered chain of targets; the first with a handler takes the command.
class CommandRoute {
public:
    CommandRoute() = default;
    explicit CommandRoute(std::vector<CommandTarget*> chain) : m_chain(std::move(chain)) {}
    void add(CommandTarget* t) {
        if (t) m_chain.push_back(t);
    }
    // True when some target handled it.
    bool execute(int id) const;
    // The first update handler on the route decides; without one, a command with a handler is
    // enabled and one without is disabled.
    CommandUi query(int id) const;
    const std::vector<CommandTarget*>& chain() const { return m_chain; }

private:
    std::vector<CommandTarget*> m_chain;
};

// A menu built from command ids. Id 0 is a separator; an item with children is a popup.
struct MenuItem {
    int id = 0;
    std::string text;  // "&Open...\tCtrl+O"; the part after the tab becomes the shortcut
    std::vector<MenuItem> children;

    static MenuItem separator() { return MenuItem{}; }
    static MenuItem command(int id, std::string text) { return MenuItem{id, std::move(text), {}}; }
    static MenuItem popup(std::string text, std::vector<MenuItem> children) {
        return MenuItem{0, std::move(text), std::move(children)};
    }
    bool isSeparator() const { return id == 0 && children.empty(); }
};

// Builds a menu whose actions carry their command id (QAction::data) and run `route()` when chosen;
// each time the menu opens, its items are updated through the same route.
using RouteProvider = std::function<CommandRoute()>;
QMenu* buildMenu(const std::vector<MenuItem>& items, const RouteProvider& route, QWidget* parent,
                 const QString& title = {});
void buildMenuBar(QMenuBar* bar, const std::vector<MenuItem>& popups, const RouteProvider& route);
// A toolbar of command buttons (0 = separator); texts come from `texts` when given.
void buildToolBar(QToolBar* bar, const std::vector<int>& ids, const std::map<int, std::string>& texts,
                  const RouteProvider& route);

// Applies the route's answers to every action with a command id under the menu or toolbar.
void updateActions(const QList<QAction*>& actions, const CommandRoute& route);

// Shows a popup built from items at a screen position through interaction(); returns the chosen
// command id (0 for none) after updating the items through the route. Nothing is executed.
int trackPopupMenu(const std::vector<MenuItem>& items, const CommandRoute& route, QPoint globalPos,
                   QWidget* parent = nullptr);

}  // namespace fw
