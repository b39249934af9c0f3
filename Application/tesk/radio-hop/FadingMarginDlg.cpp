#include "radio-hop/FadingMarginDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "CfgItems/CfgFloatLike.h"
#include "CfgItems/CfgInt.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelNe.h"
#include "base/DateTimeText.h"
#include "farend/QelFarFe.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "node-settings/CallActor.h"
#include "node-settings/FarIdPages.h"
#include "node-settings/NodeSettingsEnv.h"
#include "ovra/OvraCore.h"
#include "radio-hop/HopKit.h"
#include "radio-hop/RadioKit.h"
#include "shell/app/HelpTopics.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/Interaction.h"

namespace radiohop {

namespace {
CQelFarHop* HopOf(int hop) {
    CQelFarNode* node = FindFarNodeOfHop(hop);
    return node ? node->GetHop() : nullptr;
}

// The node as the measurement asks it: temporary items, far ones wrapped for the hop.
class ModelFmNode : public FmNode {
public:
    long ReadStart(const FmPoint& p, long& value, std::string& error) override {
        std::unique_ptr<CCfgInt> item = p.far() ? std::make_unique<CCfgInt>(p.hop, 10275u, nullptr)
                                                : std::make_unique<CCfgInt>(10275u, nullptr);
        const long r = Read(*item, p.unit);
        if (r < 0) item->GetErrorText(error);
        m_refused = r < 0 && item->LatestReadEnd() == CfgReadEnd::Refused;
        m_unanswered = r < 0 && !m_refused && QelIsUnconfirmedWrite(r);
        value = item->GetValue();
        return r;
    }
    long ReadResult(const FmPoint& p, bool second, long& raw) override {
        const unsigned def = second ? 10277u : 10274u;
        std::unique_ptr<CCfgFloatLike> item = p.far() ? std::make_unique<CCfgFloatLike>(p.hop, def, 100, nullptr)
                                                      : std::make_unique<CCfgFloatLike>(def, 100, nullptr);
        const long r = Read(*item, p.unit);
        raw = item->GetValue();
        m_error.clear();
        m_refused = r < 0 && item->LatestReadEnd() == CfgReadEnd::Refused;
        if (r < 0) item->GetErrorText(m_error);
        return r;
    }
    std::string LastError() const override { return m_error; }
    bool LastRefused() const override { return m_refused; }
    bool LastUnanswered() const override { return m_unanswered; }
    long QueryHopUp(int hop, bool& up) override {
        up = false;
        m_error.clear();
        m_refused = false;
        CQelFarHop* h = HopOf(hop);
        if (!h) return -1;
        std::vector<BYTE> buffer(4096);
        const long r = h->QueryHopUp(up, Link(), buffer.data(), nullptr);
        // Its own reason, not an earlier read's.
        if (r < 0) {
            m_error = QelFailureText(r);
            m_refused = !QelRefusalText(r).empty();
        }
        return r;
    }
    long QueryPort(int& port) override {
        CQelNe* ne = Ne();
        return ne ? ne->GetNodeCommunicationPort(port) : -1;
    }

private:
    std::string m_error;
    bool m_refused = false;
    bool m_unanswered = false;
    static long Read(CCfgObject& item, unsigned unit) {
        std::vector<char> buffer(4096);
        long r = item.ReadOnceFromNode(Link(), buffer.data(), 4096, unit, CFG_NO_PARAM, CFG_NO_PARAM);
        if (CCfgObject::CFG_FENKCOMMAND_FAILED(r)) return r < 0 ? r : -1;
        return r < 0 ? r : 0;
    }
};

// The slot name of a near or a far unit (a far unit names its slot on the far node).
std::string SlotNameOf(CQelFe* fe) {
    std::string slot;
    if (auto* far = dynamic_cast<CQelFarFe*>(fe))
        far->GetFeSlotname(slot);
    else if (fe)
        fe->GetFeSlotname(slot);
    return slot;
}

// The computer's wall clock now (not the steady clock, which counts from boot), as every window shows it.
std::string LocalClockText() {
    return base::localDateTimeText() + " (computer)";
}

// "<slot>: <type>,<name>" of a near or far unit.
std::string UnitText(CQelFe* fe) {
    std::string type, name;
    if (auto* far = dynamic_cast<CQelFarFe*>(fe))
        far->GetFeTypeName(type);
    else
        fe->GetFeType(type);
    fe->GetFeName(name);
    return SlotNameOf(fe) + ": " + type + "," + name;
}
}  // namespace

CMeasFadingMarginDlg::CMeasFadingMarginDlg(int unit, int partner, bool farEnd, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Measure Fading Margin"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Any initial values are the results of a previous fading margin "
                                            "measurement. Press \"Do measurement\" to perform a new fading margin "
                                            "measurement."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* warnRow = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* warn = new QLabel(
        QStringLiteral("The fading margin measurement will cut hop traffic for up to a minute depending on the "
                       "operating mode."),
        this);
    warn->setWordWrap(true);
    warnRow->addWidget(icon);
    warnRow->addWidget(warn, 1);
    layout->addLayout(warnRow);
    auto* doIt = new QPushButton(QStringLiteral("&Do measurement..."), this);
    layout->addWidget(doIt, 0, Qt::AlignLeft);
    auto* results = new QLabel(QStringLiteral("&Fading margin measurements results (dB):"), this);
    layout->addWidget(results);
    auto* grid = new QGridLayout;
    const char* titles[] = {"Near: ", "Near: ", "Far: ", "Far: "};
    for (int g = 0; g < 4; ++g) {
        auto* box = new QGroupBox(QString::fromUtf8(titles[g]), this);
        auto* v = new QVBoxLayout(box);
        for (int f = 0; f < 2; ++f) {
            auto* field = new QPlainTextEdit(box);
            field->setReadOnly(true);
            field->setMaximumHeight(70);
            v->addWidget(field);
            m_fields[static_cast<size_t>(g)][static_cast<size_t>(f)] = field;
        }
        m_groups[static_cast<size_t>(g)] = box;
        grid->addWidget(box, g / 2, g % 2);
    }
    layout->addLayout(grid);
    results->setBuddy(m_fields[0][0]);
    auto* buttons = new QHBoxLayout;
    m_additional = new QPushButton(QStringLiteral("&Additional results..."), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(m_additional);
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(tesk::help::addHelp(*this, tesk::help::kFadingMargin));
    layout->addLayout(buttons);
    connect(doIt, &QPushButton::clicked, this, [this] { OnDoMeasurement(); });
    connect(m_additional, &QPushButton::clicked, this, [this] { OnAdditionalResults(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Opening: the lower fields of the far groups and the second near group wait for their points.
    for (int g = 0; g < 4; ++g) m_fields[static_cast<size_t>(g)][1]->setEnabled(false);
    for (int g = 1; g < 4; ++g) m_fields[static_cast<size_t>(g)][0]->setEnabled(false);
    m_additional->setEnabled(false);
    CQelNe* ne = Ne();
    if (!ne) {
        doIt->setEnabled(false);
        m_fields[0][0]->setEnabled(false);
        return;
    }
    unsigned mode = 0;
    m_protected = ne->QueryOperatingMode(mode) >= 0 && mode != 0;
    auto appendSlot = [this](int g, const std::string& slot) {
        m_groups[static_cast<size_t>(g)]->setTitle(m_groups[static_cast<size_t>(g)]->title() +
                                                   QString::fromStdString(slot));
    };
    m_points[0] = FmPoint{0, static_cast<unsigned>(unit)};
    m_fields[0][0]->setEnabled(true);
    appendSlot(0, SlotName(FindUnit(static_cast<unsigned>(unit))));
    if (m_protected && partner >= 0) {
        m_points[1] = FmPoint{0, static_cast<unsigned>(partner)};
        m_fields[1][0]->setEnabled(true);
        appendSlot(1, SlotName(FindUnit(static_cast<unsigned>(partner))));
    }
    if (ne->GetFEM().HasFarNodes()) {
        for (int hop = 1; hop <= 4; ++hop) {
            CQelFarHop* h = HopOf(hop);
            if (!h) continue;
            CQelPtrDoublet<CQelFe> nears;
            h->GetNearRadio(nears);
            const bool ours = (nears.a && static_cast<int>(nears.a->GetFeNumber()) == unit) ||
                              (nears.b && static_cast<int>(nears.b->GetFeNumber()) == unit);
            if (!ours) continue;
            CQelPtrDoublet<CQelFarFe> fars;
            h->GetFarRadio(fars);
            CQelFarFe* far[2] = {fars.a, fars.b};
            for (int i = 0; i < 2; ++i) {
                if (!far[i]) continue;
                const unsigned fe = far[i]->GetFeNumber();
                if (farEnd) {
                    m_points[static_cast<size_t>(2 + i)] = FmPoint{hop, fe};
                    m_fields[static_cast<size_t>(2 + i)][0]->setEnabled(true);
                }
                appendSlot(2 + i, SlotNameOf(far[i]));
            }
            break;
        }
    }
    // The last results, read on the worker.
    std::array<std::optional<FmReading>, 4> last;
    ModelFmNode node;
    FmMeasurement m(node, m_protected, nullptr);
    // Cancel ends the wait on the node; no reading is then shown as if the node had answered.
    CPrgs runner(kCaptionRefreshing, false, this);
    // A silent node costs one wait: the hop checks and far reads behind it need the node too. A far
    // node's silence alone leaves the other points' reads going.
    runner.StopOnSilence();
    CCallActor actor(
        [&] {
            for (size_t i = 0; i < 4; ++i)
                if (m_points[i]) last[i] = m.ReadLast(*m_points[i]);
            return 0L;
        },
        "Reading the last measurement...");
    runner.SetActor(&actor);
    if (runner.Send() == RESULT_CANCELLED) {
        TellReadCancelled("The last measurement", this);
        return;
    }
    // A point the node did not answer shows nothing, as after a Cancel, and the dialog says why.
    std::string unread;
    for (int i = 0; i < 4; ++i) {
        const std::optional<FmReading>& r = last[static_cast<size_t>(i)];
        if (!r) continue;
        if (!r->unread.empty()) {
            if (unread.empty()) unread = r->unread;
            continue;
        }
        Show(i, *r, "Earlier");
    }
    if (!unread.empty())
        fw::interaction().message("The last measurement could not be read from the node: " + unread + ".",
                                  fw::kOk | fw::kIconExclamation, 0, this);
}

void CMeasFadingMarginDlg::Show(int point, const FmReading& r, const std::string& label) {
    // Each reading adds a line: the fields keep the history of this opening, each line under its label.
    auto add = [&label](QPlainTextEdit* field, const std::string& text) {
        const QString line = QString::fromStdString(label + ": " + text);
        const QString now = field->toPlainText();
        field->setPlainText(now.isEmpty() ? line : now + "\n" + line);
    };
    QPlainTextEdit* upper = Field(point, false);
    const bool first = upper->toPlainText().isEmpty();
    add(upper, FmLine(r.first, r.noResult));
    QPlainTextEdit* lower = Field(point, true);
    lower->setEnabled(m_protected);
    if (m_protected) {
        if (first) lower->clear();
        add(lower, FmSecondLine(r));
    }
}

void CMeasFadingMarginDlg::OnDoMeasurement() {
    std::vector<FmPoint> points;
    std::vector<int> index;
    for (int i = 0; i < 4; ++i)
        if (m_points[static_cast<size_t>(i)]) {
            points.push_back(*m_points[static_cast<size_t>(i)]);
            index.push_back(i);
        }
    if (points.empty()) return;
    if (fw::interaction().message("The fading margin measurement will cut hop traffic for up to a minute "
                                  "depending on the operating mode.\n\nDo you want to start the measurement?",
                                  fw::kYesNo | fw::kIconExclamation, 0, this) != fw::IdYes)
        return;
    ModelFmNode node;
    std::vector<std::pair<int, FmReading>> readings;
    std::string error;
    FmOutcome outcome = FmOutcome::Done;
    // The measurement holds the hop for minutes: on the worker, and Cancel stops it within a slice.
    CPrgs runner(false, this);
    CPrgsDlg& sink = runner.GetDialog();
    FmMeasurement m(node, m_protected, [&sink] { return !sink.GetContinueFlag(); });
    CCallActor actor([&] {
        sink.SetActionString("Measuring fading margin...");
        outcome = m.Run(points, [&](size_t i, const FmReading& r) { readings.emplace_back(index[i], r); }, error);
        return outcome == FmOutcome::Cancelled ? RESULT_CANCELLED : 0L;
    });
    runner.SetActor(&actor);
    runner.Send();
    // Labelled with this computer's time of the run's end: the node's clock may differ.
    const std::string when = LocalClockText();
    for (const auto& [i, r] : readings) Show(i, r, when);
    if (outcome == FmOutcome::Done) {
        m_additional->setEnabled(true);
    } else if (outcome == FmOutcome::Cancelled) {
        // The node started it and has no stop: it measures on, with the hop's traffic cut.
        Exclaim("The wait for the fading margin measurement was cancelled, but the node goes on with the "
                "measurement until it ends (up to a minute); the hop's traffic may be cut until then. Open this "
                "dialog again when it has ended to read its results.",
                this, kBoxHelp);
    } else {
        Exclaim(FmMessage(outcome, error), this, kBoxHelp);
    }
}

void CMeasFadingMarginDlg::OnAdditionalResults() {
    CMeasFadingMarginExtra extra(this);
    for (const auto& p : m_points)
        if (p) extra.AddUnitItems(p->unit, p->hop, m_protected);
    extra.Fill();
    extra.exec();
}

// ---- additional results

struct CMeasFadingMarginExtra::Entry {
    std::unique_ptr<CCfgFloatLike> item;
    unsigned unit = 0;
    int hop = 0;
};

CMeasFadingMarginExtra::CMeasFadingMarginExtra(QWidget* parent) : QDialog(parent), m_list(new QTreeWidget(this)) {
    setWindowTitle(QStringLiteral("Fading Margin Additional Results"));
    auto* layout = new QVBoxLayout(this);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Unit"), QStringLiteral("Measurement"), QStringLiteral("Value")});
    m_list->setColumnWidth(0, 150);
    m_list->setColumnWidth(1, 150);
    m_list->setColumnWidth(2, 90);
    layout->addWidget(m_list);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(520, 260);
}

void CMeasFadingMarginExtra::AddUnitItems(unsigned unit, int hop, bool protectedFlag) {
    CQelNe* ne = Ne();
    if (!ne) return;
    CQelFe* fe = hop ? ne->GetFEM().FindFEMFe(hop, static_cast<int>(unit)) : FindUnit(unit);
    // A far unit answers for its own version, not the near unit of the same number.
    if (!fe || !(hop ? HasCapability(72, fe) : HasCapability(72, unit))) return;
    std::vector<unsigned> defs = {20549u, 20550u};
    if (protectedFlag) defs.push_back(20551u);
    for (unsigned def : defs) {
        auto e = std::make_shared<Entry>();
        e->item = hop ? std::make_unique<CCfgFloatLike>(hop, def, 100, nullptr)
                      : std::make_unique<CCfgFloatLike>(def, 100, nullptr);
        e->unit = unit;
        e->hop = hop;
        m_entries.push_back(std::move(e));
    }
}

namespace {
// Reads the listed items and notes whether the near node itself fell silent (a far node's silence
// leaves the near items read and says nothing of the near node).
class ExtraReadActor : public CPrgsCfgActor {
public:
    long ActRefresh(CQelProgressInfo& progress) override {
        const long r = CPrgsCfgActor::ActRefresh(progress);
        m_nodeSilent = ovra::StopOnSilenceScope::FoundSilence();
        return r;
    }
    // Read once the run has ended.
    bool NodeSilent() const { return m_nodeSilent; }

private:
    bool m_nodeSilent = false;
};
}  // namespace

void CMeasFadingMarginExtra::Fill() {
    ExtraReadActor actor;
    actor.m_pModel = tesk::cfgPageEnvironment().Model();
    actor.m_pLink = Link();
    for (const auto& e : m_entries) {
        e->item->ForgetRead();
        actor.AddCfgObject(e->item.get(), static_cast<int>(e->unit));
    }
    long r = 0;
    if (!m_entries.empty()) {
        CPrgs runner(kCaptionRefreshing, false, this);
        // A silent node costs one wait; the items behind it, far ones too, need the node as well.
        runner.StopOnSilence();
        runner.SetActor(&actor);
        r = runner.Refresh();
    }
    m_list->clear();
    CQelNe* ne = Ne();
    bool unread = false;
    for (const auto& e : m_entries) {
        // An item the node did not give keeps its row, marked: no value is shown as if it had answered.
        const bool read = e->item->IsReadAlready();
        unread = unread || !read;
        std::string unitText;
        CQelFe* fe = e->hop ? (ne ? ne->GetFEM().FindFEMFe(e->hop, static_cast<int>(e->unit)) : nullptr)
                            : FindUnit(e->unit);
        if (e->hop) unitText = "Hop " + std::to_string(e->hop) + " far-end: ";
        if (fe) unitText += UnitText(fe);
        std::string name;
        e->item->GetNameString(name);
        std::string unitName;
        e->item->GetUnit(unitName);
        // Noise and received levels are absolute: dBm, whatever unit the item's definition carries.
        if (unitName == "dB") unitName = "dBm";
        const std::string value =
            read ? std::to_string(FmWholeDb(e->item->GetValue())) + " " + unitName : "Not read";
        m_list->addTopLevelItem(new QTreeWidgetItem(
            {QString::fromStdString(unitText), QString::fromStdString(name), QString::fromStdString(value)}));
    }
    if (m_list->topLevelItemCount() > 0) {
        for (int c = 0; c < 3; ++c) m_list->resizeColumnToContents(c);
    } else {
        m_list->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("No results available")}));
        m_list->resizeColumnToContents(0);
    }
    FitWidthToColumns();
    if (!unread) return;
    if (r == RESULT_CANCELLED)
        TellReadCancelled("The results marked \"Not read\" were not read", this);
    else if (actor.NodeSilent())
        fw::interaction().message(
            "The node does not answer. The results marked \"Not read\" could not be read.",
            fw::kOk | fw::kIconExclamation, 0, this);
    else
        CPrgsResultDlg(&actor, this).Show(kIconExclamationId, r);
}

// Far units' long names push the Value column out of the list: the dialog widens so every column
// shows without scrolling, as far as the screen allows.
void CMeasFadingMarginExtra::FitWidthToColumns() {
    int columns = 0;
    for (int c = 0; c < m_list->columnCount(); ++c) columns += m_list->columnWidth(c);
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    const int chrome = margins.left() + margins.right() + 2 * m_list->frameWidth();
    int wanted = columns + chrome + m_list->verticalScrollBar()->sizeHint().width();
    if (const QScreen* screen = this->screen())
        wanted = std::min(wanted, screen->availableGeometry().width());
    if (wanted > width()) resize(wanted, height());
}

}  // namespace radiohop

namespace tesk {
void installFadingMargin() {
    toolSeams().fadingMargin = [](CapwFrameWnd&, int unit, int partner, bool farEnd) {
        radiohop::CMeasFadingMarginDlg dlg(unit, partner, farEnd, cfgPageEnvironment().MainWindow());
        dlg.exec();
    };
}
}  // namespace tesk
