/*
 * Draws the switch diagram of the Fenk branching pages and ties the switches to configuration
 * items. The buttons are settled when a page is activated, the diagram is redrawn from their
 * state, and onOK or SaveToModel stores them back into the items. On CNESPage3 three of the drawn
 * switches follow the chosen radio button through m_flags, while the others follow their check
 * boxes. CNeTRESKbbpage chooses its bus switches once, in BindItems, and its drawing, storing and
 * summary all rely on that choice, so binding has to come before them.
 */
#include "node-settings/BranchingPages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <functional>

#include "CfgItems/CfgObject.h"
#include "commissioning/CwzShown.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "node-settings/NodeSettingsEnv.h"
#include "ui/CfgCtrlChoice.h"

using tesk::cfgPageEnvironment;

namespace {
using tesk::branching::DiagramGeometry;

// A frame that paints whatever its owner draws, whenever it repaints.
class DiagramFrame : public QWidget {
public:
    // The draw function runs on every repaint, so whatever it captures has to live as long as the
    // frame. The pages capture themselves and are also the frame's parent, which ties the two
    // lifetimes together.
    DiagramFrame(QWidget* parent, std::function<void(QPainter&, const QRect&)> draw)
        : QWidget(parent), m_draw(std::move(draw)) {
        // The minimum equals the grid BranchingDiagram is laid out on, so at this size one grid
        // unit is one pixel.
        setMinimumSize(300, 184);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_draw(p, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_draw;
};

void Paint(QPainter& p, const DiagramGeometry& g) {
    p.fillRect(g.background, Qt::white);
    p.setPen(QPen(QColor(0x11, 0x11, 0x11), 2, Qt::SolidLine, Qt::RoundCap));
    for (const auto& line : g.lines)
        if (line.size() >= 2) p.drawPolyline(line.data(), static_cast<int>(line.size()));
    // With a round cap, drawPoint leaves a disc as wide as the pen, which is how the contact dots
    // are made.
    p.setPen(QPen(QColor(0x11, 0x11, 0x11), 7, Qt::SolidLine, Qt::RoundCap));
    for (const QPoint& d : g.dots) p.drawPoint(d);
    p.setPen(Qt::black);
    for (const auto& l : g.labels)
        p.drawText(QRect(l.at, QSize(120, 20)), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(l.text));
}

void ClearModified(CCfgObject* item) {
    if (item) item->ForgetEdit();
}

unsigned NodeMode() {
    return tesk::OperatingMode();
}
}  // namespace

namespace tesk::branching {

// The diagram is laid out on a 300 by 184 grid and stretched to the given size, each axis on its
// own. For a width of 600, fx is 0.5 and grid x 45 lands at 90. The margins shrink only the
// background, and right and bottom lie one past the last pixel.
DiagramGeometry BranchingDiagram(const DiagramInput& in, int left, int top, int right, int bottom, int ml, int mt,
                                 int mr, int mb) {
    DiagramGeometry g;
    g.background = QRect(left + ml, top + mt, right - mr - left - ml, bottom - mb - top - mt);
    const int width = right - left, height = bottom - top;
    // Leaving here keeps a zero width or height out of the divisions below; the result then holds
    // the background and nothing to draw on it.
    if (width <= 0 || height <= 0) return g;
    const float fx = 300.0f / static_cast<float>(width);
    const float fy = 184.0f / static_cast<float>(height);
    const auto P = [&](int x, int y) {
        return QPoint(static_cast<int>(static_cast<float>(x) / fx), static_cast<int>(static_cast<float>(y) / fy));
    };
    const auto line = [&](std::initializer_list<std::pair<int, int>> pts) {
        std::vector<QPoint> v;
        for (auto [x, y] : pts) v.push_back(P(x, y));
        g.lines.push_back(std::move(v));
    };
    line({{45, 35}, {30, 50}, {45, 65}, {60, 50}, {45, 35}});
    line({{20, 20}, {45, 20}, {45, 35}});
    line({{45, 65}, {45, 83}});
    line({{60, 50}, {75, 50}});
    line({{125, 35}, {110, 50}, {125, 65}, {140, 50}, {125, 35}});
    line({{110, 50}, {95, 50}});
    line({{125, 65}, {125, 83}});
    line({{140, 50}, {155, 50}});
    line({{205, 35}, {190, 50}, {205, 65}, {220, 50}, {205, 35}});
    line({{205, 35}, {205, 20}, {230, 20}});
    line({{190, 50}, {175, 50}});
    line({{205, 65}, {205, 80}, {230, 80}});
    line({{220, 50}, {230, 50}});
    line({{20, 95}, {33, 95}});
    line({{50, 95}, {110, 95}});
    line({{100, 155}, {150, 155}, {150, 175}, {100, 175}, {100, 155}});
    line({{125, 155}, {125, 141}});
    line({{125, 107}, {125, 124}});
    line({{247, 20}, {260, 20}});
    line({{247, 50}, {260, 50}});
    line({{247, 80}, {260, 80}});
    // Each blade starts at px, py and ends at cx, cy when closed or at ox, oy when open. For the
    // two changeovers the open end is a contact as well: the processor changeover runs from 125,
    // 107 to 125, 83 when closed, and to 110, 95, the end of the Fenk-2 line, when open.
    const struct {
        int state;
        int px, py, cx, cy, ox, oy;
    } switches[] = {{in.fenk1Hub, 75, 50, 95, 50, 92, 40},
                    {in.internalBus, 155, 50, 175, 50, 172, 40},
                    {in.processor, 125, 141, 125, 124, 133, 127},
                    {in.fenk2Changeover, 33, 95, 45, 83, 50, 95},
                    {in.processorChangeover, 125, 107, 125, 83, 110, 95},
                    {in.topBus, 230, 20, 247, 20, 243, 10},
                    {in.middleBus, 230, 50, 247, 50, 243, 40},
                    {in.bottomBus, 230, 80, 247, 80, 243, 70}};
    for (const auto& s : switches) {
        // Any nonzero state counts as closed, including the -1 that topBus carries when there are
        // no bus switches.
        if (s.state != 0)
            line({{s.px, s.py}, {s.cx, s.cy}});
        else
            line({{s.px, s.py}, {s.ox, s.oy}});
    }
    for (auto [x, y] : {std::pair{75, 50}, {45, 83}, {33, 95}, {50, 95}, {110, 95}, {95, 50}, {125, 83}, {155, 50},
                        {175, 50}})
        g.dots.push_back(P(x, y));
    // A topBus of -1 leaves out the contacts of all three buses, not just those of the top one.
    if (in.topBus != -1)
        for (auto [x, y] : {std::pair{230, 20}, {230, 80}, {230, 50}, {247, 20}, {247, 50}, {247, 80}})
            g.dots.push_back(P(x, y));
    for (auto [x, y] : {std::pair{125, 141}, {125, 107}, {125, 124}}) g.dots.push_back(P(x, y));
    g.labels.push_back({P(5, 25), "Fenk-1"});
    g.labels.push_back({P(5, 100), "Fenk-2"});
    g.labels.push_back({P(160, 160), "Processor"});
    const char* const mode1[] = {"TV1&2", "TV3", "TV4"};
    const char* const other[] = {"TV1", "TV2", "TV3"};
    for (int i = 0; i < 3; ++i) g.labels.push_back({P(255, 25 + 30 * i), in.busLabelsMode1 ? mode1[i] : other[i]});
    return g;
}

// The first ticked entry keeps its pending edit and the other two lose theirs. A change from
// Fenk-2 to Fenk-1 thus keeps the 1 for Fenk-1 and drops the 0 for Fenk-2. With nothing ticked no
// edit is dropped, so the zeros of "All Off" stay pending.
void KeepPortSwitchWrites(const PortSwitch (&switches)[3]) {
    for (const PortSwitch& ticked : switches) {
        if (!ticked.ticked) continue;
        for (const PortSwitch& other : switches)
            if (&other != &ticked) ClearModified(other.item);
        return;
    }
}

// Ids other than these three, "All Off" among them, get the default flags. A page whose port
// switches were not read ends up there too, since SettlePortRadios then returns the fourth id.
RadioFlags FlagsForRadio(int radio) {
    switch (radio) {
        case CNESPage3::kBoth:
            return {1, 1, 1};
        case CNESPage3::kFenk2:
            return {1, 0, 0};
        case CNESPage3::kFenk1:
            return {1, 0, 1};
        default:
            return {0, 0, 1};
    }
}

// The ids have to come in the order of the texts: both, Fenk-2, Fenk-1, all off. SettlePortRadios
// relies on the same order.
QWidget* MakePortRadios(CBinderPage& page, const int (&ids)[4], std::function<void(int)> onRadio) {
    auto* ports = new QGroupBox(QStringLiteral("External ports"), &page);
    auto* layout = new QVBoxLayout(ports);
    const char* const texts[] = {"&Fenk-1, Fenk-2 On", "Fenk-&2 On", "Fenk-&1 On", "&All Off"};
    std::vector<QRadioButton*> radios;
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(texts[i]), ports);
        // Qt's exclusivity would untick a switch the node holds on.
        radio->setAutoExclusive(false);
        page.addControl(ids[i], radio);
        layout->addWidget(radio);
        radios.push_back(radio);
    }
    // The clicked signal comes from the user's clicks and not from setChecked, so ticking a button
    // in code does not call onRadio. Without auto-exclusion a click on a chosen button would
    // untick it; the loop ticks it again and clears the other three. The vector is captured by
    // value because the local one is gone by then.
    for (int i = 0; i < 4; ++i)
        QObject::connect(radios[i], &QRadioButton::clicked, &page, [radios, i, id = ids[i], onRadio] {
            for (int j = 0; j < 4; ++j) radios[j]->setChecked(j == i);
            onRadio(id);
        });
    return ports;
}

// Expects the first three buttons to show their items already, and returns the id whose flags the
// diagram should use. The first ticked one wins: with ids[0] and ids[2] both on, the result is
// ids[0], and both buttons stay ticked.
int SettlePortRadios(CBinderPage& page, const int (&ids)[4], bool notRead) {
    // One switch not given leaves the routing unknown: no button is chosen, and none is sent.
    if (notRead) {
        for (int id : ids) page.checkButton(id, 0);
        return ids[3];
    }
    for (int i = 0; i < 3; ++i)
        if (page.buttonState(ids[i])) {
            page.checkButton(ids[3], 0);
            return ids[i];
        }
    page.checkButton(ids[3], 1);
    return ids[3];
}

// The state is asked for again at each repaint, so the owner only has to call update() after a
// change. QRect::right() is one less than left plus width: a frame 300 pixels wide gives 299, and
// the + 1 restores the full width.
QWidget* MakeDiagramFrame(QWidget* parent, std::function<DiagramInput()> state) {
    return new DiagramFrame(parent, [state = std::move(state)](QPainter& p, const QRect& r) {
        Paint(p, BranchingDiagram(state(), r.left(), r.top(), r.right() + 1, r.bottom() + 1));
    });
}

}  // namespace tesk::branching

// ---- Pelta nodes

CNESPage3::CNESPage3(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(160, sheetRunner, sheetActor) {
    setTitle("Fenk Branching Bridge");
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(tesk::branching::MakePortRadios(*this, kPortRadios, [this](int id) { OnRadio(id); }));
    for (const auto& [id, text] : {std::pair{kTarvex, "&Tarvex"}, std::pair{kProcessor, "&Processor"},
                                   std::pair{kBus3, "TV1"}, std::pair{kBus2, "TV2"}, std::pair{kBus1, "TV3"}}) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        addControl(id, box);
        left->addWidget(box);
        // The toggled signal also fires when code changes a box, so loading new values repaints
        // the diagram too. The frame is created only further down, so no box may change state
        // before that.
        connect(box, &QCheckBox::toggled, this, [this] { m_pFrame->update(); });
    }
    left->addStretch();
    layout->addLayout(left);
    m_pFrame = new DiagramFrame(this, [this](QPainter& p, const QRect& r) {
        Paint(p, tesk::branching::BranchingDiagram(DiagramState(), r.left(), r.top(), r.right() + 1, r.bottom() + 1));
    });
    addControl(kFrame, m_pFrame);
    layout->addWidget(m_pFrame, 1);

    // The three bus boxes exist either way. Without this feature they stay unbound, onSetActive
    // hides them and onOK does not store them.
    m_bEmbedded = tesk::HasFeature(11, unit);
    Bind<CCfgCtrlCheck>(kBoth, unit, 1252);
    Bind<CCfgCtrlCheck>(kFenk2, unit, 1253);
    Bind<CCfgCtrlCheck>(kFenk1, unit, 1254);
    Bind<CCfgCtrlCheck>(kTarvex, unit, 1031);
    Bind<CCfgCtrlCheck>(kProcessor, unit, 1030);
    if (m_bEmbedded) {
        Bind<CCfgCtrlCheck>(kBus3, unit, 1307);
        Bind<CCfgCtrlCheck>(kBus2, unit, 1306);
        Bind<CCfgCtrlCheck>(kBus1, unit, 1305);
    }
}

// Two sources meet here: the port switches come from m_flags, which changes only in OnRadio and
// onSetActive, while the check boxes are read live at each repaint.
tesk::branching::DiagramInput CNESPage3::DiagramState() const {
    tesk::branching::DiagramInput in;
    in.fenk1Hub = m_flags.fenk1Hub;
    in.fenk2Changeover = m_flags.fenk2Changeover;
    in.processorChangeover = m_flags.processorChangeover;
    in.internalBus = buttonState(kTarvex);
    in.processor = buttonState(kProcessor);
    if (m_bEmbedded) {
        in.topBus = buttonState(kBus3);
        in.middleBus = buttonState(kBus2);
        in.bottomBus = buttonState(kBus1);
    } else {
        // No bus switches: drawn closed, without their contacts.
        in.topBus = -1;
        in.middleBus = in.bottomBus = 1;
    }
    in.busLabelsMode1 = NodeMode() == 1;
    return in;
}

void CNESPage3::OnRadio(int radio) {
    m_flags = tesk::branching::FlagsForRadio(radio);
    m_pFrame->update();
}

bool CNESPage3::onSetActive() {
    // The base activation goes first because the code below judges the ticks and the read status
    // of the items, which have to be up to date by then.
    const bool r = CBinderPage::onSetActive();
    // A port switch the node did not give leaves every button unchosen: "All Off" is no reading.
    bool unread = false;
    for (int id : {kBoth, kFenk2, kFenk1}) unread = unread || CfgItemNotRead(BoundItem(id));
    m_flags = tesk::branching::FlagsForRadio(tesk::branching::SettlePortRadios(*this, kPortRadios, unread));
    for (int id : {kBus3, kBus2, kBus1}) showItem(id, m_bEmbedded);
    const bool mode1 = NodeMode() == 1;
    // Qt takes a single ampersand as a shortcut mark, so it has to be doubled to appear as
    // "TV1&2".
    setItemText(kBus3, mode1 ? "TV1&&2" : "TV1");
    setItemText(kBus2, mode1 ? "TV3" : "TV2");
    setItemText(kBus1, mode1 ? "TV4" : "TV3");
    m_pFrame->update();
    return r;
}

void CNESPage3::onOK() {
    // The port items are stored before KeepPortSwitchWrites, which can only drop edits that
    // already exist. The base onOK comes last, when the superseded edits are gone.
    Store({kBoth, kFenk2, kFenk1});
    tesk::branching::KeepPortSwitchWrites({{buttonState(kBoth) != 0, BoundItem(kBoth)},
                                           {buttonState(kFenk2) != 0, BoundItem(kFenk2)},
                                           {buttonState(kFenk1) != 0, BoundItem(kFenk1)}});
    Store({kTarvex, kProcessor});
    if (m_bEmbedded) Store({kBus3, kBus2, kBus1});
    CBinderPage::onOK();
}

// ---- TRESK nodes

CNeTRESKbbpage::CNeTRESKbbpage(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor, int dialogId)
    : CBinderPage(dialogId, sheetRunner, sheetActor), m_nUnit(unit), m_bWizard(dialogId == 224) {
    setTitle(m_bWizard ? "Commissioning Wizard" : "Fenk Branching Bridge");
    if (m_bWizard) SetPicture(308, 1100);
    auto* layout = new QVBoxLayout(this);
    if (m_bWizard) {
        auto* text = new QLabel(QStringLiteral("Configure the branching for the Fenk management. The branching "
                                               "alters the routing of Fenk within the node and to connected units."),
                                this);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    auto* row = new QHBoxLayout;
    auto* boxes = new QVBoxLayout;
    std::vector<std::pair<int, const char*>> controls{{kBts, "&BTS"}, {kTarvexes, "&Tarvexes"}, {kProcessor, "&Processor"},
                                                      {kTv3, "Tv&3"}};
    // Dialog 319 gets no boxes for Tv2 and Tv1. BindItems may still bind those ids, and exchange
    // then skips them because the page has no such control.
    if (dialogId != 319) {
        controls.emplace_back(kTv2, "Tv&2");
        controls.emplace_back(kTv1, "Tv&1");
    }
    controls.emplace_back(kAllOff, "&All Off");
    for (const auto& [id, text] : controls) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        addControl(id, box);
        boxes->addWidget(box);
        // Using clicked lets OnAllOff clear the switches in code without each of them calling
        // OnSwitchClicked. The id is captured as id = id because C++17 does not allow a lambda to
        // capture a structured binding by name.
        if (id == kAllOff)
            connect(box, &QCheckBox::clicked, this, [this] { OnAllOff(); });
        else
            connect(box, &QCheckBox::clicked, this, [this, id = id] { OnSwitchClicked(id); });
    }
    boxes->addStretch();
    row->addLayout(boxes);
    m_pFrame = new DiagramFrame(this, [this](QPainter& p, const QRect& r) {
        // One line per switch: drawn to its contact when closed, lifted when open.
        p.fillRect(r, Qt::white);
        p.setPen(QPen(QColor(0x11, 0x11, 0x11), 2));
        int y = 20;
        // Rows are 28 pixels apart: the three fixed switches sit at y 20, 48 and 76, and the bus
        // switches follow from 104. A switch without a box still gets its row, with a blank name.
        for (int id : SwitchesInUse()) {
            auto* box = control<QCheckBox>(id);
            const QString name = box ? box->text().remove(QLatin1Char('&')) : QString();
            p.drawText(10, y + 5, name);
            p.drawLine(110, y, 150, y);
            p.drawLine(150, y, 180, buttonState(id) ? y : y - 12);
            p.drawLine(185, y, 230, y);
            y += 28;
        }
    });
    addControl(kFrame, m_pFrame);
    row->addWidget(m_pFrame, 1);
    layout->addLayout(row);
    if (!m_bWizard) BindItems();
}

// Takes effect once. The mode decides which item a box stands for: Tv2 is item 1447 in mode 1 but
// 1448 otherwise, where 1447 belongs to Tv3. The mode is kept in m_nMode, so captions and summary
// go on matching these bindings even if the node's mode changes later.
void CNeTRESKbbpage::BindItems() {
    if (m_bBound) return;
    m_bBound = true;
    Bind<CCfgCtrlCheck>(kBts, m_nUnit, 1430);
    Bind<CCfgCtrlCheck>(kTarvexes, m_nUnit, 1429);
    Bind<CCfgCtrlCheck>(kProcessor, m_nUnit, 1428);
    m_bSingleBusSwitch = !tesk::HasFeature(14, 0);
    m_nMode = NodeMode();
    if (m_bSingleBusSwitch) {
        Bind<CCfgCtrlCheck>(kTv3, m_nUnit, 1431);
    } else if (m_nMode == 1) {
        Bind<CCfgCtrlCheck>(kTv1, m_nUnit, 1449);
        Bind<CCfgCtrlCheck>(kTv2, m_nUnit, 1447);
    } else {
        Bind<CCfgCtrlCheck>(kTv1, m_nUnit, 1449);
        Bind<CCfgCtrlCheck>(kTv2, m_nUnit, 1448);
        Bind<CCfgCtrlCheck>(kTv3, m_nUnit, 1447);
    }
}

// Has to list the same controls that BindItems bound, so a change to one branch there needs the
// same change here. The order is also the order of the rows in the drawing.
std::vector<int> CNeTRESKbbpage::SwitchesInUse() const {
    std::vector<int> in{kBts, kTarvexes, kProcessor};
    if (m_bSingleBusSwitch)
        in.push_back(kTv3);
    else if (m_nMode == 1)
        in.insert(in.end(), {kTv1, kTv2});
    else
        in.insert(in.end(), {kTv1, kTv2, kTv3});
    return in;
}

bool CNeTRESKbbpage::onInitDialog() {
    // Wizard pages bind only now, not in the constructor. This also sets m_bSingleBusSwitch and
    // m_nMode, which the captions below depend on.
    if (m_bWizard) BindItems();
    CBinderPage::onInitDialog();
    // In mode 1 the Tv1 box covers buses 1 and 2 together and the Tv2 box takes over bus 3. That
    // leaves the Tv3 box without an item, so it is disabled and hidden.
    if (!m_bSingleBusSwitch && m_nMode == 1) {
        setItemText(kTv1, "Tv&1-2");
        setItemText(kTv2, "Tv&3");
        enableItem(kTv3, false);
        showItem(kTv3, false);
    }
    return true;
}

// "All Off" is bound to no item; its tick is derived here and is set exactly when no switch in use
// is on.
void CNeTRESKbbpage::SyncAllOff() {
    bool any = false;
    for (int id : SwitchesInUse()) any = any || buttonState(id) != 0;
    checkButton(kAllOff, any ? 0 : 1);
    m_pFrame->update();
}

void CNeTRESKbbpage::OnSwitchClicked(int control) {
    if (buttonState(control)) checkButton(kAllOff, 0);
    SyncAllOff();
}

void CNeTRESKbbpage::OnAllOff() {
    // Only the boxes change here; the items follow when onOK or SaveToModel stores them.
    for (int id : SwitchesInUse()) checkButton(id, 0);
    // A click on "All Off" while it is ticked would untick it, so the tick is set again; closing a
    // switch is what clears it.
    checkButton(kAllOff, 1);
    m_pFrame->update();
}

bool CNeTRESKbbpage::onSetActive() {
    if (m_bWizard && sheet()) sheet()->postWizardButtons(fw::kWizBack | fw::kWizNext);
    const bool r = CBinderPage::onSetActive();
    // Runs after the base activation so that the tick is derived from the current switch states.
    SyncAllOff();
    return r;
}

void CNeTRESKbbpage::onOK() {
    for (int id : SwitchesInUse()) Store({id});
    CBinderPage::onOK();
}

void CNeTRESKbbpage::SaveToModel() {
    // The binders have to take over the current state of the boxes first, because Store saves what
    // the binders hold.
    updateData(true);
    for (int id : SwitchesInUse()) Store({id});
}

std::string CNeTRESKbbpage::GetSummaryText() {
    const auto line = [this](const char* name, int id) {
        return std::string("    ") + name + "\t\t\t: " + tesk::cwz::SwitchText(tesk::cwz::SwitchShown(*this, id)) +
               "\r\n";
    };
    // The names match the captions on the page: in mode 1 kTv1 is listed as TV1-2 and kTv2 as TV3.
    std::string s = "Fenk Branching Bridge:\r\n";
    s += line("S1", kBts) + line("S2", kTarvexes) + line("S3", kProcessor);
    if (m_bSingleBusSwitch)
        s += line("TV3", kTv3);
    else if (m_nMode == 1)
        s += line("TV1-2", kTv1) + line("TV3", kTv2);
    else
        s += line("TV1", kTv1) + line("TV2", kTv2) + line("TV3", kTv3);
    return s + "\r\n";
}

CNeTRESKbbpageA::CNeTRESKbbpageA(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor, int dialogId)
    : CBinderPage(dialogId, sheetRunner, sheetActor) {
    setTitle("Fenk Branching Bridge");
    auto* layout = new QVBoxLayout(this);
    auto* box = new QCheckBox(QStringLiteral("Fenk via the Tarvex"), this);
    addControl(kSwitch, box);
    layout->addWidget(box);
    layout->addStretch();
    // This is the item number that CNeTRESKbbpage binds to its Tarvexes box. The summary there
    // lists it as S2, while the one below calls it S1.
    Bind<CCfgCtrlCheck>(kSwitch, unit, 1429);
}

void CNeTRESKbbpageA::onOK() {
    Store({kSwitch});
    CBinderPage::onOK();
}

void CNeTRESKbbpageA::SaveToModel() {
    updateData(true);
    Store({kSwitch});
}

std::string CNeTRESKbbpageA::GetSummaryText() {
    return std::string("Fenk Branching Bridge:\r\n    S1\t\t\t: ") +
           tesk::cwz::SwitchText(tesk::cwz::SwitchShown(*this, kSwitch)) + "\r\n\r\n";
}
