// A table of windows opened against a simulated node that refuses reads or falls silent: what the
// node never gave shows as not read, is never saved as a value, and a send changes on the node only
// what the user changed. The pieces every row uses: the node's stored state, the distinct commands of
// an opening, what the window's controls show, and what a saved node file holds.
#pragma once
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "CfgItems/CfgString.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelFemIF.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "base/Clock.h"
#include "base/DateTimeText.h"
#include "nodesim/src/SimNode.h"

namespace tesktest::notread {

// Every value the node and its far nodes store, keyed "hop/fe/read key" (hop 0: the near node).
using NodeState = std::map<std::string, std::string>;

// How long a control of the contrary state holds from the start of an opening: beyond any opening's
// run of the fake clock.
constexpr std::int64_t kControlHeldMs = 24LL * 3600 * 1000;

inline NodeState Snapshot(sim::SimNode& near) {
    NodeState out;
    auto add = [&out](sim::SimNode& n, int hop) {
        for (const auto& [key, value] : n.allValues())
            out[std::to_string(hop) + "/" + std::to_string(key.first) + "/" + key.second] = value;
    };
    add(near, 0);
    for (int hop = 1; hop <= 4; ++hop)
        if (sim::SimNode* far = near.farNode(hop)) add(*far, hop);
    return out;
}

// The keys whose value differs between two states (added, changed or gone). A key added with its
// item's factory value is none: the node held that value, and a read of it only kept it.
inline std::set<std::string> Changed(const NodeState& before, const NodeState& after) {
    std::set<std::string> out;
    for (const auto& [k, v] : after) {
        const auto b = before.find(k);
        if (b == before.end()) {
            const auto second = k.find('/', k.find('/') + 1);
            if (second != std::string::npos && sim::SimNode::factoryValue(k.substr(second + 1)) == v) continue;
        }
        if (b == before.end() || b->second != v) out.insert(k);
    }
    for (const auto& [k, v] : before)
        if (!after.count(k)) out.insert(k);
    return out;
}

// Changed, without what the simulated node echoes: a unit that held no value of its own answers the
// node's, so a write of that same value to the unit adds a key equal to the node's and is no change.
inline std::set<std::string> ChangedBeyondEcho(const NodeState& before, const NodeState& after) {
    std::set<std::string> out = Changed(before, after);
    std::erase_if(out, [&](const std::string& key) {
        const auto a = key.find('/'), b = key.find('/', a + 1);
        const auto own = after.find(key);
        const auto node = before.find(key.substr(0, a) + "/0/" + key.substr(b + 1));
        return !before.count(key) && own != after.end() && node != before.end() && node->second == own->second;
    });
    return out;
}

// The distinct texts of a list, in the order first seen.
inline std::vector<std::string> Distinct(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& t : texts)
        if (seen.insert(t).second) out.push_back(t);
    return out;
}

// The commands split into at most n groups, the i-th command into group i mod n: refusing each group
// in turn refuses every command once in a few openings.
inline std::vector<std::vector<std::string>> Groups(const std::vector<std::string>& commands, std::size_t n) {
    n = std::max<std::size_t>(1, std::min(n, commands.size()));
    std::vector<std::vector<std::string>> out(n);
    for (std::size_t i = 0; i < commands.size(); ++i) out[i % n].push_back(commands[i]);
    return out;
}

inline bool SaysNotRead(const QString& text) {
    return text.contains(QStringLiteral("not read"), Qt::CaseInsensitive) ||
           text.contains(QStringLiteral("unknown"), Qt::CaseInsensitive);
}

// A moment on the wall clock and on the process clock, which a fake clock runs ahead of the wall clock.
struct Moment {
    std::time_t wall = std::time(nullptr);
    std::int64_t ms = base::nowMs();
};

// The marks a window filled after since may show for a value kept from a read made between the
// process-clock moments fromMs and toMs: "Last read <time>" for each second it can be, as the window
// dates the read from the clocks as they stood when it filled.
inline std::set<std::string> ReadTimeNotes(std::int64_t fromMs, std::int64_t toMs, const Moment& since) {
    std::set<std::string> notes;
    const std::time_t last = std::time(nullptr) - (since.ms - toMs) / 1000 + 1;
    for (std::time_t t = since.wall - (base::nowMs() - fromMs) / 1000 - 1; t <= last; ++t)
        notes.insert("Last read " + base::localDateTimeText(t));
    return notes;
}

// What one control shows, and whether it shows that its value was not read.
struct Shown {
    std::string text;
    bool notRead = false;
};
using Screen = std::map<std::string, Shown>;

inline std::string TableText(QWidget* w) {
    std::string out;
    if (auto* t = qobject_cast<QTreeWidget*>(w)) {
        for (QTreeWidgetItemIterator it(t); *it; ++it)
            for (int c = 0; c < t->columnCount(); ++c) out += (*it)->text(c).toStdString() + "|";
    } else if (auto* t = qobject_cast<QTableWidget*>(w)) {
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (QTableWidgetItem* i = t->item(r, c)) out += i->text().toStdString() + "|";
    } else if (auto* t = qobject_cast<QListWidget*>(w)) {
        for (int r = 0; r < t->count(); ++r) out += t->item(r)->text().toStdString() + "|";
    }
    return out;
}

// The value controls of one window page, keyed "<page>:<class>#<ordinal>".
inline void Capture(QWidget* page, const std::string& pageKey, Screen& out) {
    std::map<std::string, int> ordinal;
    bool pageSaysNotRead = false;
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->isVisible() && SaysNotRead(l->text())) pageSaysNotRead = true;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        Shown s;
        std::string kind;
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            kind = "edit";
            s.text = e->text().toStdString();
            s.notRead = (e->text().isEmpty() && SaysNotRead(e->placeholderText())) || SaysNotRead(e->text());
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            kind = "combo";
            s.text = c->currentIndex() < 0 ? std::string() : c->currentText().toStdString();
            s.notRead = c->currentIndex() < 0 || SaysNotRead(c->currentText());
        } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
            kind = "check";
            s.text = b->checkState() == Qt::Checked ? "on" : b->checkState() == Qt::Unchecked ? "off" : "";
            s.notRead = b->checkState() == Qt::PartiallyChecked;
        } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
            kind = "radio";
            s.text = r->isChecked() ? "on" : "off";
            // A group with no button chosen shows no value.
            bool any = false;
            for (QRadioButton* o : r->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                any = any || o->isChecked();
            s.notRead = !any;
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            kind = "label";
            s.text = l->text().toStdString();
            s.notRead = SaysNotRead(l->text()) || l->text().isEmpty();
        } else if (qobject_cast<QTreeWidget*>(w) || qobject_cast<QTableWidget*>(w) || qobject_cast<QListWidget*>(w)) {
            kind = "table";
            s.text = TableText(w);
            s.notRead = pageSaysNotRead || SaysNotRead(QString::fromStdString(s.text)) || SaysNotRead(w->toolTip());
        } else {
            continue;
        }
        // A disabled control offers nothing to change; an empty one shows no value.
        if (!w->isEnabled() && s.text.empty()) s.notRead = true;
        out[pageKey + ":" + kind + "#" + std::to_string(ordinal[kind]++)] = s;
    }
}

// The controls that show something other than the node's value (the opening without faults) and do
// not show it as not read: a value the node never gave, shown as the node's.
inline std::vector<std::string> MadeUp(const Screen& baseline, const Screen& now, const std::set<std::string>& skip) {
    std::vector<std::string> out;
    for (const auto& [key, shown] : now) {
        const auto b = baseline.find(key);
        if (b == baseline.end() || skip.count(key) || shown.notRead || shown.text == b->second.text) continue;
        out.push_back(key + " shows \"" + shown.text + "\" (the node's: \"" + b->second.text + "\")");
    }
    return out;
}

// One item of a model: its value, or none when it is not known.
struct Held {
    bool known = false;
    std::string value;
    bool marked = false;  // an edit the node has not got
    bool stale = false;   // the node's value from an earlier read, the latest read got none
};
using ModelItems = std::map<std::string, Held>;

// Every item of a unit and the units below it, keyed by prefix, unit, sub-block, fault and item id.
inline void AddItems(CQelFe& top, const std::string& prefix, ModelItems& out) {
    auto add = [&out, &prefix](const std::string& where, CQelVg::CfgList& items) {
        for (CCfgObject* item : items) {
            // The computer's clock when the model was built: no value of the node's.
            if (item->GetName().rfind("Installation", 0) == 0) continue;
            Held h;
            h.known = !item->IsValueUnknown();
            if (h.known) item->GetValueAsString(h.value);
            h.marked = item->IsModified();
            h.stale = item->HoldsStaleNodeValue();
            out[prefix + where + "/" + std::to_string(item->GetGUID()) + " " + item->GetName()] = h;
        }
    };
    auto walk = [&](auto& self, CQelFe* unit) -> void {
        const std::string fe = std::to_string(unit->GetFeNumber());
        add(fe, unit->GetCfgListPtr());
        int s = 0;
        for (CQelSb* sb : unit->GetSbList()) {
            const std::string where = fe + "." + std::to_string(s++);
            add(where, sb->GetCfgListPtr());
            int f = 0;
            for (CQelFault* fault : sb->GetFaultListPtr()) add(where + "." + std::to_string(f++), fault->GetCfgListPtr());
        }
        for (CQelFe* child : unit->GetChildren()) self(self, child);
    };
    walk(walk, &top);
}

// Every item of the node model, keyed by unit, sub-block, fault and item id.
inline ModelItems Items(CQelNe& ne) {
    ModelItems out;
    AddItems(ne, "", out);
    return out;
}

// The node model's items and its far nodes', these keyed after their far node first.
inline ModelItems ItemsWithFarNodes(CQelNe& ne) {
    ModelItems out = Items(ne);
    for (const CQelFemIF::FarNodeUnitList& far : ne.GetFEM().FarNodeUnits())
        for (CQelFe* unit : far.units) AddItems(*unit, far.name + ": ", out);
    return out;
}

// Items a node file holds as values that differ from the file saved after the opening without
// faults: a value the node never gave, saved as one.
inline std::vector<std::string> SavedMadeUp(const ModelItems& baseline, const ModelItems& now) {
    std::vector<std::string> out;
    for (const auto& [key, held] : now) {
        const auto b = baseline.find(key);
        if (b == baseline.end() || !held.known || !b->second.known || held.value == b->second.value) continue;
        out.push_back(key + " saved as \"" + held.value + "\" (the node's: \"" + b->second.value + "\")");
    }
    return out;
}

// A node whose every two-way switch differs from what the model starts with: a write
// of a built-in starting value or of a list's first choice then changes the node, and the table sees
// it. Made through the program's own send on a first connect (what the node refuses stays as it
// was), with the management tables filled where the node holds none; then kept as a state that
// each opening's fresh node starts from.
inline int TurnContrary(CQelNe& ne) {
    int turned = 0;
    auto turn = [&turned](CQelVg::CfgList& items) {
        for (CCfgObject* item : items) {
            if (item->IsValueUnknown() || item->GetWriteTemplate().empty() || item->IsSecretValue()) continue;
            // The node's write protection stays as the row's profile has it.
            if (item->GetWriteTemplate().rfind("m:10,", 0) == 0 || item->GetWriteTemplate().rfind("k:10,", 0) == 0) continue;
            if (auto* list = dynamic_cast<CCfgList*>(item)) {
                if (list->GetListItemCount() != 2 || list->GetSelectedItemGUID() < 0) continue;
                const CCfgListItem* other = list->GetListItemAt(0)->GetItemGUID() == list->GetSelectedItemGUID()
                                                ? list->GetListItemAt(1)
                                                : list->GetListItemAt(0);
                list->SetSelectedItemGUID(other->GetItemGUID());
            } else {
                continue;
            }
            item->SetEdited();
            ++turned;
        }
    };
    auto walk = [&](auto& self, CQelFe* unit) -> void {
        turn(unit->GetCfgListPtr());
        for (CQelSb* sb : unit->GetSbList()) turn(sb->GetCfgListPtr());
        for (CQelFe* child : unit->GetChildren()) self(self, child);
    };
    walk(walk, &ne);
    return turned;
}

// Two rows in each management table the node keeps empty, a CoS remapping per unit, and names of the
// node's own where it holds the program's starting text.
inline void FillTables(sim::SimNode& node) {
    for (const auto& [key, name] : {std::pair<const char*, const char*>{"k:4,6,0", "Hill 12 North"},
                                    {"k:4,7,0", "Mast B"},
                                    {"k:4,8,0", "Field office"},
                                    {"k:4,22,0", "Checked in spring"}})
        if (!node.value(key)) node.setValue(key, name);
    const std::pair<const char*, const char*> tables[] = {
        {"sim:routes", "3;10.20.0.0;255.255.0.0;10.0.0.7\n8;10.30.1.0;255.255.255.0;10.0.0.9\n"},
        {"sim:traps", "2;northside;2;10.0.5.5;1162;contrary;1\n6;southside;1;10.0.5.6;162;contrary;1\n"},
        {"sim:ntp", "1;1;10.0.0.1;1\n5;0;10.0.0.5;1\n"},
        {"sim:vlinks", "2;10.9.9.2;0.0.0.3\n4;10.9.9.4;0.0.0.3\n"},
    };
    for (const auto& [key, rows] : tables)
        if (!node.value(key)) node.setValue(key, rows);
    // A CoS remapping of each unit's own, none of them the program's built-in queues.
    for (const sim::Unit& u : node.units())
        if (const std::string key = "sim:remap:" + std::to_string(u.feNumber); !node.value(key))
            node.setValue(key, "3 3 2 2 1 1 0 0");
}

// The loops and forced controls of a state last for ever: the fake clock of a row's many openings
// would pass their time-out, and the node would end them by itself, which is no write of the program.
inline void KeepControls(NodeState& state) {
    for (auto& [key, value] : state)
        if (key.find("/sim:until:") != std::string::npos) value = "999999999999";
}

// Puts a state taken with Snapshot on a fresh node of the same profile. A loop or forced control the
// node held then holds through the opening: its end is a time of the fake clock, which runs on
// across openings (and faster the slower the machine), so the node would end it on its own midway.
inline void Apply(sim::SimNode& near, const NodeState& state) {
    static const std::string kUntil = "sim:until:";
    for (const auto& [key, value] : state) {
        const auto a = key.find('/'), b = key.find('/', a + 1);
        const int hop = std::stoi(key.substr(0, a)), fe = std::stoi(key.substr(a + 1, b - a - 1));
        sim::SimNode* node = hop == 0 ? &near : near.farNode(hop);
        const std::string readKey = key.substr(b + 1);
        const bool timed = readKey.rfind(kUntil, 0) == 0;
        if (node) node->setValue(readKey, timed ? std::to_string(base::nowMs() + kControlHeldMs) : value, fe);
    }
}

}  // namespace tesktest::notread
