#include "maintenance-tests/InternalTests.h"

#include <QButtonGroup>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "CfgItems/CfgIntInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "maintenance-tests/core/TstModel.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"
#include "ui/UnsentMark.h"
#include "shell/progress/Prgs.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"

namespace {

constexpr unsigned kInternalTestsHelp = tesk::help::kInternalTests;
constexpr unsigned kNormalIndicationItem = 20302;
constexpr int kOrvuIndoorUnit = 1;
constexpr int kTreskIndoorUnit = 11;
constexpr int kStop = 9;
constexpr int kInfinite = 1;
constexpr int kTimed = 2;
constexpr int kPerformed = 0;

// A decimal number of seconds from 1 to 86400; -1 for anything else.
int durationOf(const std::string& text) {
    std::size_t from = text.find_first_not_of(' '), to = text.find_last_not_of(' ');
    if (from == std::string::npos) return -1;
    const std::string digits = text.substr(from, to - from + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int v = std::stoi(digits);
    return v >= 1 && v <= 86400 ? v : -1;
}

// Ticked by the node's state or the user's click; a box shown not read is neither on nor off.
bool ticked(const QCheckBox* box) {
    return box->checkState() == Qt::Checked;
}

bool notReadShown(const QCheckBox* box) {
    return box->checkState() == Qt::PartiallyChecked;
}

const char* const kDurationMessage =
    "The time entered for the internal test duration is not correct. It must be a value in the range 1 - 86400 sec.";

}  // namespace

// ---- page ----

CTestingInternalPageIU::CTestingInternalPageIU(CQel* root, CQelNe* ne, bool singleIU, int index)
    : m_pRoot(root), m_pNe(ne), m_bSingleIU(singleIU), m_nIndex(index) {
    auto* column = new QVBoxLayout(this);
    auto* prbs = new QGroupBox("PRBS tests");
    auto* rows = new QVBoxLayout(prbs);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(new QLabel("Test:"));
    m_pTest = NewChoiceBox();
    testRow->addWidget(m_pTest);
    testRow->addStretch(1);
    rows->addLayout(testRow);
    m_pTimed = new QCheckBox("Timed test");
    rows->addWidget(m_pTimed);
    auto* durationRow = new QHBoxLayout;
    m_pDurationLabel = new QLabel("Duration:");
    m_pDuration = new QLineEdit;
    m_pDuration->setMaxLength(5);
    m_pSecondsLabel = new QLabel("secs");
    durationRow->addSpacing(20);
    durationRow->addWidget(m_pDurationLabel);
    durationRow->addWidget(m_pDuration);
    durationRow->addWidget(m_pSecondsLabel);
    durationRow->addStretch(1);
    rows->addLayout(durationRow);
    m_pInfinite = new QCheckBox("Infinite test");
    rows->addWidget(m_pInfinite);
    // A state of the test the node holds that this window does not know: said as the node's own.
    m_pNodesState = new QLabel;
    m_pNodesState->setWordWrap(true);
    m_pNodesState->hide();
    rows->addWidget(m_pNodesState);
    column->addWidget(prbs);

    auto* led = new QGroupBox("Indicator LED tests");
    auto* radios = new QVBoxLayout(led);
    auto* group = m_pGroup = new QButtonGroup(this);
    const char* names[4] = {"Green", "Yellow", "Red", "Normal"};
    for (int i = 0; i < 4; ++i) {
        m_radios[static_cast<std::size_t>(i)] = new QRadioButton(names[i]);
        group->addButton(m_radios[static_cast<std::size_t>(i)], i);
        radios->addWidget(m_radios[static_cast<std::size_t>(i)]);
    }
    m_radios[3]->setChecked(true);
    column->addWidget(led);
    column->addStretch(1);

    QObject::connect(m_pTest, &QComboBox::activated, this, [this] { OnTestChanged(); });
    QObject::connect(m_pTimed, &QCheckBox::clicked, this, [this] { OnTimedClicked(); });
    QObject::connect(m_pInfinite, &QCheckBox::clicked, this, [this] { OnInfiniteClicked(); });
}

CTestingInternalPageIU::~CTestingInternalPageIU() = default;

const char* CTestingInternalPageIU::Title() const {
    return m_bSingleIU ? "IU" : (m_nIndex == 0 ? "IUA" : "IUB");
}

void CTestingInternalPageIU::SetUnit(unsigned unit) {
    m_nUnit = unit;
    m_tests[0] = TestFindItem<CCfgIntInt>(m_pRoot, unit, 1237, prbs2Sb(m_bSingleIU));
    m_tests[1] = TestFindItem<CCfgIntInt>(m_pRoot, unit, 1238, prbsfSb(m_bSingleIU));
    for (unsigned c = 0; c < 3; ++c) m_ind[c] = TestFindItem<CCfgList>(m_pRoot, unit, 1234 + c, -1);
    if (!m_bSingleIU) m_pStatus = TestFindItem<CCfgList>(m_pRoot, unit, 1450, -1);
    if (CQelFe* fe = m_pNe ? m_pNe->FindFe(unit) : nullptr)
        m_pNormal = std::make_unique<CCfgVoid>(kNormalIndicationItem, fe);
}

CCfgIntInt* CTestingInternalPageIU::Selected() const {
    return m_pTest->currentIndex() >= 0 ? m_tests[static_cast<std::size_t>(m_pTest->currentData().toInt())] : nullptr;
}

CCfgIntInt* CTestingInternalPageIU::Other() const {
    return m_pTest->currentIndex() >= 0 ? m_tests[static_cast<std::size_t>(1 - m_pTest->currentData().toInt())]
                                        : nullptr;
}

void CTestingInternalPageIU::Activate() {
    const bool first = !m_bInitialised;
    if (first) {
        m_bFilled = true;
        if (m_tests[0]) m_pTest->addItem("PRBS2", 0);
        if (m_tests[1]) m_pTest->addItem("PRBSF", 1);
        const bool any = m_pTest->count() > 0;
        if (!any) {
            m_pTimed->setChecked(false);
            m_pInfinite->setChecked(false);
            m_pDuration->clear();
        }
        for (QWidget* w : {static_cast<QWidget*>(m_pTimed), static_cast<QWidget*>(m_pInfinite),
                           static_cast<QWidget*>(m_pDurationLabel), static_cast<QWidget*>(m_pDuration),
                           static_cast<QWidget*>(m_pSecondsLabel)})
            w->setEnabled(any);
        if (any) m_pTest->setCurrentIndex(0);
        SetRadios();
    }
    if (m_pCore && m_nList >= 0) {
        m_pCore->SetActiveList(m_nList);
        if (first) Redisplay(false);
    }
    // Coming back to the page: what the user chose and has not sent stays.
    if (first)
        MarkShown();
    else
        Redisplay(false, true);
    m_bInitialised = true;
}

void CTestingInternalPageIU::SetTestChecks() {
    CCfgIntInt* t = Selected();
    if (!t) return;
    int attr = 0;
    long seconds = -1;
    bool read = true;
    std::string nodesOwn;
    {
        mtst::ModelLock hold(m_pRoot);
        read = mtst::HoldsNodeValue(t);
        attr = t->GetFenkAttr();
        seconds = t->GetValue2();
        nodesOwn = NodesOwnChoiceText(t);
    }
    // A state the window cannot show stays the node's, said so; the boxes start or stop nothing until
    // the user clicks one.
    const bool nodesOwnShown = read && !nodesOwn.empty();
    m_pNodesState->setText(nodesOwnShown ? QString::fromStdString(nodesOwn + " (the node's setting; this window does not offer it)")
                                         : QString());
    m_pNodesState->setVisible(nodesOwnShown);
    if (!read) {
        // The node's state of the test is not known: neither box shows one; a click on either is
        // the user's choice.
        for (QCheckBox* box : {m_pTimed, m_pInfinite}) {
            box->setCheckState(Qt::PartiallyChecked);
            box->setEnabled(true);
        }
        m_pDurationLabel->setEnabled(false);
        m_pSecondsLabel->setEnabled(false);
        m_pDuration->setEnabled(false);
        m_pDuration->clear();
        return;
    }
    const bool known =
        attr == kPerformed || attr == kStop || attr == kInfinite || attr == kTimed || !nodesOwn.empty();
    m_pTimed->setTristate(false);
    m_pInfinite->setTristate(false);
    m_pTimed->setChecked(attr == kTimed);
    m_pInfinite->setChecked(attr == kInfinite);
    m_pTimed->setEnabled(known && attr != kInfinite);
    m_pInfinite->setEnabled(known && attr != kTimed);
    m_pDurationLabel->setEnabled(attr == kTimed);
    m_pSecondsLabel->setEnabled(attr == kTimed);
    m_pDuration->setEnabled(false);
    if (attr == kTimed && seconds > 0) m_pDuration->setText(QString::number(seconds));
}

void CTestingInternalPageIU::EnableDuration() {
    const bool timed = ticked(m_pTimed);
    int attr = -1;
    bool read = true;
    if (CCfgIntInt* t = Selected()) {
        mtst::ModelLock hold(m_pRoot);
        read = mtst::HoldsNodeValue(t);
        attr = t->GetFenkAttr();
    }
    m_pDurationLabel->setEnabled(timed);
    m_pSecondsLabel->setEnabled(timed);
    m_pDuration->setEnabled(timed && (!read || attr == kPerformed || attr == kInfinite || attr == kStop));
}

void CTestingInternalPageIU::SettleChecks() {
    for (QCheckBox* box : {m_pTimed, m_pInfinite}) {
        if (notReadShown(box)) box->setCheckState(Qt::Unchecked);
        box->setTristate(false);
    }
}

void CTestingInternalPageIU::OnTestChanged() {
    SetTestChecks();
}

void CTestingInternalPageIU::OnTimedClicked() {
    SettleChecks();
    if (ticked(m_pTimed)) m_pInfinite->setChecked(false);
    EnableDuration();
}

void CTestingInternalPageIU::OnInfiniteClicked() {
    SettleChecks();
    if (ticked(m_pInfinite)) m_pTimed->setChecked(false);
    EnableDuration();
}

void CTestingInternalPageIU::SetRadios() {
    mtst::ModelLock hold(m_pRoot);
    if (!m_bSingleIU) {
        if (LedUnsent()) {
            // A choice the node has not confirmed stays shown, also over a read of the node's status:
            // it is still to send.
            int colour = 3;
            for (int c = 0; c < 3; ++c)
                if (CCfgList* item = m_ind[static_cast<std::size_t>(c)]; item && item->GetFenkAttr() == 1)
                    colour = c;
            m_radios[static_cast<std::size_t>(colour)]->setChecked(true);
            return;
        }
        if (m_pStatus && !mtst::HoldsNodeValue(m_pStatus)) {
            ShowNoColour();
            return;
        }
        const int status = m_pStatus ? m_pStatus->GetFenkAttr() : 0;
        const int colour = status >= 1 && status <= 3 ? status - 1 : 3;
        m_radios[static_cast<std::size_t>(colour)]->setChecked(true);
        // The model follows the node's status without that being a change of the user's.
        for (int c = 0; c < 3; ++c) {
            CCfgList* item = m_ind[static_cast<std::size_t>(c)];
            // A colour set and not yet confirmed by the node is not taken back.
            if (!item || item->IsModified()) continue;
            const int want = c == colour ? 1 : 2;
            if (item->GetFenkAttr() != want && item->SetFenkAttr(want)) item->ForgetEdit();
        }
        return;
    }
    int checked = 0, last = -1;
    bool read = true;
    for (int c = 0; c < 3; ++c) {
        CCfgList* item = m_ind[static_cast<std::size_t>(c)];
        m_radios[static_cast<std::size_t>(c)]->setEnabled(item != nullptr);
        read = read && (!item || mtst::HoldsNodeValue(item));
        if (item && item->GetFenkAttr() == 1) {
            ++checked;
            last = c;
        }
    }
    if (!read) {
        ShowNoColour();
        return;
    }
    m_radios[static_cast<std::size_t>(checked == 1 ? last : 3)]->setChecked(true);
}

void CTestingInternalPageIU::ShowNoColour() {
    // An exclusive group keeps one button checked.
    m_pGroup->setExclusive(false);
    for (QRadioButton* r : m_radios) r->setChecked(false);
    m_pGroup->setExclusive(true);
}

void CTestingInternalPageIU::ComputeStatus() {
    if (m_bSingleIU || !m_pStatus) return;
    mtst::ModelLock hold(m_pRoot);
    int status = 0;
    for (int c = 0; c < 3; ++c)
        if (CCfgList* item = m_ind[static_cast<std::size_t>(c)]; item && item->GetFenkAttr() == 1) status = c + 1;
    if (m_pStatus->SetFenkAttr(status)) m_pStatus->ForgetEdit();
}

bool CTestingInternalPageIU::LedUnsent() const {
    for (CCfgList* item : m_ind)
        if (item && item->IsModified()) return true;
    return m_pNormal && m_pNormal->IsModified();
}

void CTestingInternalPageIU::TakeSent(const CTstCore& send) {
    if (!m_bSingleIU && !m_pStatus) return;
    mtst::ModelLock hold(m_pRoot);
    const CTstCoreCfgObject* entry = nullptr;
    // Back to normal is one command; the colours it lists are not sent themselves.
    const bool normal = m_pNormal && send.FindCfgObject(entry, m_pNormal.get()) >= 0;
    std::vector<const CCfgObject*> sent;
    if (normal)
        sent.push_back(m_pNormal.get());
    else
        for (CCfgList* item : m_ind)
            if (item && send.FindCfgObject(entry, item) >= 0) sent.push_back(item);
    if (sent.empty()) return;
    const bool all = normal || sent.size() == m_ind.size();
    bool unanswered = false;
    for (const CCfgObject* item : sent) {
        if (FailedInRun(send, item) && !UnconfirmedInRun(send, item)) {
            // The node kept part of what it had: its colour is not known until read. A single indoor
            // unit has no status: its colours themselves are not known.
            if (m_pStatus) m_pStatus->ResetRead();
            if (!m_pStatus)
                for (CCfgList* colour : m_ind)
                    if (colour) colour->ResetRead();
            return;
        }
        unanswered = unanswered || item->IsModified();
    }
    // Still to send, and shown as the user's choice.
    if (unanswered || !m_pStatus) return;
    // Every colour the node holds was just set, or it was read and the rest of it stands.
    if (!all && !mtst::HoldsNodeValue(m_pStatus)) return;
    int status = 0;
    if (!normal)
        for (int c = 0; c < 3; ++c)
            if (m_ind[static_cast<std::size_t>(c)]->GetFenkAttr() == 1) status = c + 1;
    if (m_pStatus->SetFenkAttr(status)) m_pStatus->ForgetEdit();
    m_pStatus->SetAsRead();
}

void CTestingInternalPageIU::Redisplay(bool recomputeStatus, bool keepUnsent) {
    Redisplay(recomputeStatus, keepUnsent, keepUnsent);
}

void CTestingInternalPageIU::Redisplay(bool recomputeStatus, bool keepUnsent, bool keepLed) {
    if (!m_bFilled) return;
    const bool keepTest = keepUnsent && TestDiffers();
    const bool keepRadios = keepLed && RadiosDiffer();
    if (!keepTest) SetTestChecks();
    if (recomputeStatus) ComputeStatus();
    if (!keepRadios) SetRadios();
    MarkShown(!keepTest, !keepRadios);
}

int CTestingInternalPageIU::CheckedColour() const {
    for (int i = 0; i < 4; ++i)
        if (m_radios[static_cast<std::size_t>(i)]->isChecked()) return i;
    return -1;
}

void CTestingInternalPageIU::MarkShown(bool test, bool radios) {
    if (test) {
        m_nShownTest = m_pTest->currentIndex();
        m_nShownTimed = m_pTimed->checkState();
        m_nShownInfinite = m_pInfinite->checkState();
    }
    if (radios) m_nShownColour = CheckedColour();
}

// A scan may change the items between two redisplays: only what the user set since counts.
bool CTestingInternalPageIU::TestTouched() const {
    return m_pTest->currentIndex() != m_nShownTest || m_pTimed->checkState() != m_nShownTimed ||
           m_pInfinite->checkState() != m_nShownInfinite;
}

bool CTestingInternalPageIU::RadiosTouched() const {
    return CheckedColour() != m_nShownColour;
}

bool CTestingInternalPageIU::Validate(std::string& message) {
    if (!m_bInitialised) return true;
    CCfgIntInt* t = Selected();
    if (!t || !ticked(m_pTimed)) return true;
    {
        // A test the node runs timed keeps its duration; one not read takes the typed one.
        mtst::ModelLock hold(m_pRoot);
        if (mtst::HoldsNodeValue(t) && t->GetFenkAttr() == kTimed) return true;
    }
    const int seconds = durationOf(m_pDuration->text().toStdString());
    if (seconds < 0) {
        message = kDurationMessage;
        return false;
    }
    m_nDuration = seconds;
    return true;
}

void CTestingInternalPageIU::Queue(CTstCore& send, CTstCore& read, CCfgObject* item, int position) {
    const CTstCoreCfgObject* entry = nullptr;
    if (read.FindCfgObject(entry, item) >= 0 && entry) send.AddCopy(*entry, position);
}

bool CTestingInternalPageIU::Apply(CTstCore& send, CTstCore& read) {
    if (!m_bInitialised) return false;
    std::string message;
    if (!Validate(message)) {
        ShowPageMessage(message);
        return false;
    }
    bool queued = false;
    mtst::ModelLock hold(m_pRoot);
    CCfgIntInt* t = Selected();
    // A test not read goes out only when the user ticked or unticked one of its boxes.
    const bool testRead = t && mtst::HoldsNodeValue(t);
    if (t && TestTouched() && (testRead || (!notReadShown(m_pTimed) && !notReadShown(m_pInfinite)))) {
        CCfgIntInt* o = Other();
        const int attr = t->GetFenkAttr();
        const bool inf = ticked(m_pInfinite), timed = ticked(m_pTimed);
        auto stopOther = [&] {
            // One test at a time: the running one stops before the other starts.
            // One not read is left: the node refuses the start, with its reason, if that one runs.
            if (!o || !mtst::HoldsNodeValue(o) || (o->GetFenkAttr() != kInfinite && o->GetFenkAttr() != kTimed))
                return;
            o->SetFenkAttr(kStop);
            Queue(send, read, o, 0);
            queued = true;
        };
        bool set = false;
        if (inf && (!testRead || attr != kInfinite)) {
            stopOther();
            t->SetFenkAttr(kInfinite);
            set = true;
        } else if (timed && (!testRead || attr != kTimed)) {
            stopOther();
            t->SetFenkAttr(kTimed);
            if (t->GetValue1() != m_nDuration || t->GetValue2() != m_nDuration) {
                t->SetValue1(m_nDuration);
                t->SetValue2(m_nDuration);
                t->SetAsModified();
            }
            set = true;
        } else if (!inf && !timed && (!testRead || (attr != kPerformed && attr != kStop))) {
            t->SetFenkAttr(kStop);
            set = true;
        }
        if (set) {
            // The node's state is not known: the choice goes out even where the model held it.
            t->SetAsModified();
            Queue(send, read, t, 0);
            queued = true;
        }
    }
    if (HasList() && RadiosTouched()) {
        bool changed = false;
        // A colour chosen where none was shown, or over a choice still to send, goes out whole: the
        // node's colours are not known.
        const bool shownRead = m_nShownColour >= 0 && !LedUnsent();
        for (int c = 0; c < 3; ++c) {
            CCfgList* item = m_ind[static_cast<std::size_t>(c)];
            if (!item) continue;
            const int want = m_radios[static_cast<std::size_t>(c)]->isChecked() ? 1 : 2;
            if (shownRead && item->GetFenkAttr() == want) continue;
            item->SetFenkAttr(want);
            item->SetAsModified();
            // Every switch-off goes before every switch-on.
            Queue(send, read, item, want == 1 ? 0 : 1);
            changed = true;
        }
        // A colour chosen now supersedes a back-to-normal still to send.
        if (changed && !m_radios[3]->isChecked() && m_pNormal) m_pNormal->ForgetEdit();
        if (changed && m_radios[3]->isChecked() && m_pNormal) {
            // Back to normal is one command; the switch-offs stay listed but are not sent.
            m_pNormal->SetAsModified();
            for (CCfgList* item : m_ind)
                if (item) item->ForgetEdit();
            send.AddCfgObjectEntry(m_pNormal.get(), m_nUnit, -1, -1, 0);
        }
        if (changed) {
            ComputeStatus();
            queued = true;
        }
    }
    // Colours still to send while the node's are not known go again whole: after them the node's
    // colour is known.
    if (!m_bSingleIU && m_pStatus && !mtst::HoldsNodeValue(m_pStatus) &&
        !(m_pNormal && m_pNormal->IsModified())) {
        bool unsent = false;
        for (CCfgList* item : m_ind) unsent = unsent || (item && item->IsModified());
        for (CCfgList* item : m_ind) {
            const CTstCoreCfgObject* entry = nullptr;
            if (!unsent || !item || send.FindCfgObject(entry, item) >= 0) continue;
            item->SetAsModified();
            Queue(send, read, item, item->GetFenkAttr() == 1 ? 0 : 1);
            queued = true;
        }
    }
    // A setting whose last send got no answer goes again.
    for (CCfgObject* item : Items()) {
        const CTstCoreCfgObject* entry = nullptr;
        if (!item->IsModified() || send.FindCfgObject(entry, item) >= 0) continue;
        if (item == m_pNormal.get())
            send.AddCfgObjectEntry(m_pNormal.get(), m_nUnit, -1, -1, 0);
        else
            Queue(send, read, item, 0);
        queued = true;
    }
    return queued;
}

std::vector<CCfgObject*> CTestingInternalPageIU::Items() const {
    std::vector<CCfgObject*> items;
    for (CCfgIntInt* t : m_tests)
        if (t) items.push_back(t);
    for (CCfgList* i : m_ind)
        if (i) items.push_back(i);
    if (m_pNormal) items.push_back(m_pNormal.get());
    return items;
}

bool CTestingInternalPageIU::LeftOn(const CCfgObject* item) const {
    if (auto* t = dynamic_cast<const CCfgIntInt*>(item); t && (t == m_tests[0] || t == m_tests[1]))
        return t->GetFenkAttr() == kInfinite || t->GetFenkAttr() == kTimed;
    if (auto* l = dynamic_cast<const CCfgList*>(item))
        for (CCfgList* i : m_ind)
            if (i == l) return l->GetFenkAttr() == 1;
    return false;
}

bool CTestingInternalPageIU::IsIndication(const CCfgObject* item) const {
    return item && std::find(m_ind.begin(), m_ind.end(), item) != m_ind.end();
}

std::string CTestingInternalPageIU::ItemName(const CCfgObject* item) const {
    static const char* const kColours[] = {"green", "yellow", "red"};
    for (int c = 0; c < 3; ++c)
        if (m_ind[static_cast<std::size_t>(c)] == item) return std::string(Title()) + ": LED " + kColours[c];
    for (int t = 0; t < 2; ++t)
        if (m_tests[static_cast<std::size_t>(t)] == item) return std::string(Title()) + (t == 0 ? ": PRBS2 test" : ": PRBSF test");
    return std::string(Title()) + ": " + item->GetName();
}

void CTestingInternalPageIU::SetOff(CCfgObject* item) {
    if (auto* t = dynamic_cast<CCfgIntInt*>(item)) t->SetFenkAttr(kStop);
    if (auto* l = dynamic_cast<CCfgList*>(item)) l->SetFenkAttr(2);
}

bool CTestingInternalPageIU::IsModified() {
    if (!m_bInitialised) return false;
    mtst::ModelLock hold(m_pRoot);
    // A setting whose send got no answer is still to send.
    for (CCfgObject* item : Items())
        if (item->IsModified()) return true;
    return TestDiffers() || RadiosDiffer();
}

void CTestingInternalPageIU::ShowUnsentMarks() {
    bool test = false, led = false;
    if (m_bInitialised) {
        mtst::ModelLock hold(m_pRoot);
        for (CCfgIntInt* t : m_tests) test = test || (t && t->IsModified());
        test = test || TestDiffers();
        led = LedUnsent() || RadiosDiffer();
    }
    const bool timed = ticked(m_pTimed), inf = ticked(m_pInfinite);
    // Neither box ticked: the edit stops the test.
    CfgCtrlShowUnsent(m_pTimed, test && (timed || !inf));
    CfgCtrlShowUnsent(m_pInfinite, test && (inf || !timed));
    CfgCtrlShowUnsent(m_pDuration, test && timed);
    for (QRadioButton* r : m_radios) CfgCtrlShowUnsent(r, led && r && r->isChecked());
}

bool CTestingInternalPageIU::TestDiffers() {
    CCfgIntInt* t = Selected();
    if (!t || !TestTouched()) return false;
    mtst::ModelLock hold(m_pRoot);
    const int attr = t->GetFenkAttr();
    const bool inf = ticked(m_pInfinite), timed = ticked(m_pTimed);
    if (!mtst::HoldsNodeValue(t)) return !notReadShown(m_pTimed) && !notReadShown(m_pInfinite);
    return (inf && attr != kInfinite) || (timed && attr != kTimed) ||
           (!inf && !timed && attr != kPerformed && attr != kStop);
}

bool CTestingInternalPageIU::RadiosDiffer() {
    if (!HasList() || !RadiosTouched()) return false;
    if (m_nShownColour < 0) return true;
    mtst::ModelLock hold(m_pRoot);
    for (int c = 0; c < 3; ++c) {
        CCfgList* item = m_ind[static_cast<std::size_t>(c)];
        if (!item) continue;
        const bool checked = m_radios[static_cast<std::size_t>(c)]->isChecked();
        const int attr = item->GetFenkAttr();
        if ((checked && attr != 1) || (!checked && attr != 2)) return true;
    }
    return false;
}

// ---- view ----

CTestingInternalView* CTestingInternalView::Create(CTeskApp* app) {
    auto* view = new CTestingInternalView(app);
    if (view->Build()) return view;
    delete view;
    return nullptr;
}

CTestingInternalView::CTestingInternalView(CTeskApp* app) : m_pApp(app) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pSheet = new CTestingPropertySheet(this);
    column->addWidget(m_pSheet, 1);
    m_pPort = new fw::MessagePort(this);
    if (const CRegistryInfo* s = app ? app->GetRegistryInfo() : nullptr) m_nInterval = s->m_nForcedControlsRefresh;
    CQelNe* ne = app ? app->GetNodePtr() : nullptr;
    m_bSingleIU = ne && !ne->IsORVUBasedNode();
    m_pPort->on(CTstCore::Message(), [this](std::uintptr_t w, std::intptr_t l) { return OnCoreNotification(w, l); });
    m_pPort->on(CTstForcedControlCore::Message(), [this](std::uintptr_t w, std::intptr_t l) { return OnScanStatus(w, l); });
    onCommand(32091, [this] { OnRefresh(); });
    onUpdate(32091, [](fw::CommandUi& ui) { ui.enable(true); });
    onCommand(32092, [this] { SendChanges(true); });
    onUpdate(32092, [this](fw::CommandUi& ui) {
        // A run holds the model while it may wait for the user (a password prompt): never wait for it here.
        ui.enable(!CPrgs::AnyActorRunning() && (IsControlTimeoutModified() || IsAnyPageModified()));
    });
    onUpdate(32121, [](fw::CommandUi& ui) { ui.enable(true); });
}

bool CTestingInternalView::Build() {
    if (!mtst::BindTestEngines(m_pApp, {&m_read, &m_send}, m_core, *m_pPort, [this] { return ListIds(); }))
        return false;
    CQelNe* ne = m_pApp->GetNodePtr();
    CQel* root = m_pApp->GetModel();

    const std::vector<const char*> keys =
        m_bSingleIU ? std::vector<const char*>{"1", "16", "17"}
                    : std::vector<const char*>{"1", "2", "16", "17", "131", "132", "26", "27", "231", "232"};
    const int sb2 = prbs2Sb(m_bSingleIU), sbf = prbsfSb(m_bSingleIU);
    for (const char* key : keys) {
        CQelFe* fe = TestUnitAt(ne, key);
        if (!fe || (fe->IsA() != kOrvuIndoorUnit && fe->IsA() != kTreskIndoorUnit)) continue;
        const unsigned unit = fe->GetFeNumber();
        auto page = std::make_unique<CTestingInternalPageIU>(root, ne, m_bSingleIU, std::string(key) == "1" ? 0 : 1);
        const int id = m_core.CreateList();
        if (id >= 0) {
            CTstForcedControlList* list = m_core.FindList(id);
            struct Control {
                unsigned guid;
                int sb;
                int preset;
            };
            std::vector<Control> controls{{1234, -1, 2}, {1235, -1, 2}, {1236, -1, 2}};
            if (!m_bSingleIU) controls.push_back({1450, -1, 2});
            controls.push_back({1237, sb2, 9});
            controls.push_back({1238, sbf, 9});
            for (const Control& c : controls)
                if (list->AddControl(c.preset, unit, c.guid, c.sb) >= 0) m_read.AddCfgObject(unit, c.guid, c.sb, -1, 0);
            list->SetScanInterval(m_nInterval);
            page->SetList(&m_core, id);
        }
        page->SetUnit(unit);
        if (page->NormalCommand()) m_read.AddCfgObjectEntry(page->NormalCommand(), unit, -1, -1, 0);
        m_pages.push_back(std::move(page));
    }
    if (m_pages.empty()) return false;
    for (auto& p : m_pages) m_pSheet->addTab(p.get(), p->Title());
    m_read.SaveAll();
    // Before the run's end is posted: the pages show what the node confirmed once they hear of it.
    m_send.SetSendEndHandler([this] {
        for (auto& p : m_pages) p->TakeSent(m_send);
    });
    QObject::connect(m_pSheet, &QTabWidget::currentChanged, this, [this] {
        if (CTestingInternalPageIU* p = ActivePage()) p->Activate();
    });
    for (int id : ListIds()) m_core.StartList(id);
    if (CTestingInternalPageIU* p = ActivePage()) p->Activate();
    CfgCtrlWatchEdits(m_pSheet, [this] { ShowUnsentMarks(); });
    return true;
}

CTestingInternalView::~CTestingInternalView() {
    QObject::disconnect(m_pSheet, nullptr, this, nullptr);
    m_read.SetNotificationWindow(nullptr);
    m_send.SetNotificationWindow(nullptr);
    m_send.SetSendEndHandler(nullptr);
    m_core.SetNotificationWindow(nullptr);
    // The lists stop before the pages and the items they read go.
    m_core.RemoveAllLists();
    m_send.RemoveAll();
    for (auto& p : m_pages)
        if (int i = m_pSheet->indexOf(p.get()); i >= 0) m_pSheet->removeTab(i);
}

void CTestingInternalView::NearNodeBackToNormal() {
    if (m_bLeftModel) return;
    mtst::ModelLock hold(m_pApp ? m_pApp->GetModel() : nullptr);
    std::erase_if(m_onHere, OnNearNode);
    std::erase_if(m_unconfirmedHere, OnNearNode);
}

void CTestingInternalView::LeaveModel() {
    m_bLeftModel = true;
    m_core.RemoveAllLists();
    m_read.RestoreAll();
}

std::vector<int> CTestingInternalView::ListIds() const {
    std::vector<int> ids;
    for (const auto& p : m_pages)
        if (p->GetList() >= 0) ids.push_back(p->GetList());
    return ids;
}

CTestingInternalPageIU* CTestingInternalView::ActivePage() const {
    return dynamic_cast<CTestingInternalPageIU*>(m_pSheet->currentWidget());
}

bool CTestingInternalView::OnCommandHelp() {
    fw::showHelp(kInternalTestsHelp);
    return true;
}

std::int64_t CTestingInternalView::GetActiveLastScanTime() { return m_core.ActiveLastScanTime(); }

bool CTestingInternalView::IsActiveScanFailed() { return m_core.ActiveScanFailed(); }

int CTestingInternalView::GetActiveScanInterval() { return m_core.ActiveScanInterval(); }

int CTestingInternalView::GetActiveSecondsToNextScan() { return m_core.ActiveSecondsToNextScan(); }

void CTestingInternalView::SetScanInterval(int seconds) {
    m_nInterval = seconds;
    m_core.SetScanInterval(ListIds(), seconds);
}

bool CTestingInternalView::IsAnyPageModified() {
    for (auto& p : m_pages)
        if (p->HasList() && p->IsModified()) return true;
    return false;
}

void CTestingInternalView::ShowUnsentMarks() {
    // A run may hold the model while it waits for the user, a scan while it reads the node: the mark
    // never waits for either, nor cuts a scan short; the frame's next tick marks.
    if (CPrgs::AnyActorRunning()) return;
    const CQelQueryLock hold(m_pApp ? m_pApp->GetModel() : nullptr, false);
    if (!hold.Held()) return;
    for (auto& p : m_pages)
        if (p->HasList()) p->ShowUnsentMarks();
    ShowControlTimeoutUnsent();
}

void CTestingInternalView::OnRefresh() {
    CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr;
    if (main && !main->ConfirmReadFromNode()) return;
    PauseLists(m_core, ListIds(), true);
    m_bLastWasSend = false;
    const long r = RunTestEngine(m_pApp, m_read, false, false);
    MarkListsAfterRefresh(m_core, ListIds(), r);
    // The pause ends with the run, also when the run posted no end.
    PauseLists(m_core, ListIds(), false);
    if (CBaseFrame* f = GetParentFrame(); f && f->GetDlgBar()) f->GetDlgBar()->RefreshControlTimeoutAfter(r);
    ShowUnsentMarks();
}

long CTestingInternalView::SendChanges(bool question) {
    const long r = SendPages(question);
    ShowUnsentMarks();
    return r;
}

long CTestingInternalView::SendPages(bool question) {
    if (m_pages.empty()) return 0;
    // Every page is checked before anything (the control timeout too) goes out.
    for (auto& p : m_pages) {
        std::string message;
        if (!p->HasList() || p->Validate(message)) continue;
        m_pSheet->setCurrentWidget(p.get());
        if (CBaseFrame* f = GetParentFrame()) f->activateWindow();
        ShowPageMessage(message);
        return RESULT_PAGE_INVALID;
    }
    if (IsControlTimeoutModified()) SendControlTimeout();
    CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr;
    if (question && main && !main->ConfirmSendToNode()) return 0;
    m_send.RemoveAll();
    bool queued = false;
    for (auto& p : m_pages)
        if (p->HasList() && p->Apply(m_send, m_read)) queued = true;
    if (!queued) return 0;
    PauseLists(m_core, ListIds(), true);
    m_bLastWasSend = true;
    const long r = RunTestEngine(m_pApp, m_send, true, false);
    NoteSent();
    // Nothing to send posts no end: the lists must not stay paused.
    PauseLists(m_core, ListIds(), false);
    return r;
}

void CTestingInternalView::NoteSent() {
    mtst::ModelLock hold(m_pApp ? m_pApp->GetModel() : nullptr);
    for (const CTstCoreCfgObject& e : m_send.Entries()) {
        CCfgObject* item = e.m_pItem;
        // A set whose answer never came may be on the node: counted as on until one is confirmed.
        const bool unconfirmed = UnconfirmedInRun(m_send, item);
        if (unconfirmed)
            m_unconfirmedHere.insert(item);
        else if (!item->IsModified() && !FailedInRun(m_send, item))
            m_unconfirmedHere.erase(item);
        // Refused or never sent: the node keeps what it had.
        if (!unconfirmed && (item->IsModified() || FailedInRun(m_send, item))) continue;
        CTestingInternalPageIU* page = nullptr;
        for (auto& p : m_pages) {
            const std::vector<CCfgObject*> items = p->Items();
            if (std::find(items.begin(), items.end(), item) != items.end()) page = p.get();
        }
        if (!page) continue;
        if (item == page->NormalCommand()) {
            // Back to normal switches every colour of the unit off.
            if (!unconfirmed)
                for (int c = 0; c < 3; ++c) m_onHere.erase(page->Indication(c));
        } else if (page->LeftOn(item)) {
            m_onHere.insert(item);
        } else if (!unconfirmed) {
            // The colours a back-to-normal lists are not sent themselves: a refused one leaves them on.
            const CTstCoreCfgObject* normal = nullptr;
            if (!page->NormalCommand() || m_send.FindCfgObject(normal, page->NormalCommand()) < 0 ||
                !FailedInRun(m_send, page->NormalCommand()))
                m_onHere.erase(item);
        }
    }
}

bool CTestingInternalView::OfferNormalState() {
    struct Left {
        CTestingInternalPageIU* page;
        CCfgObject* item;
        std::string name;
    };
    std::vector<Left> left;
    {
        // What the node reported at the last read or send, and sets whose answer never came.
        mtst::ModelLock hold(m_pApp ? m_pApp->GetModel() : nullptr);
        for (auto& p : m_pages) {
            // A back to normal whose answer never came, or that the node refused, may have left every
            // colour as it was: the LED is then not known.
            bool normalUnconfirmed = (p->NormalCommand() && p->NormalCommand()->IsModified()) ||
                                     (p->Status() && !mtst::HoldsNodeValue(p->Status()));
            // Without a status the colours themselves say whether the node's LED is known.
            for (int c = 0; c < 3 && !p->Status(); ++c)
                if (CCfgList* colour = p->Indication(c); colour && !mtst::HoldsNodeValue(colour))
                    normalUnconfirmed = true;
            for (CCfgObject* item : p->Items()) {
                if (!m_onHere.count(item)) continue;
                const bool unconfirmed = item->IsModified() || m_unconfirmedHere.count(item) ||
                                         (normalUnconfirmed && p->IsIndication(item));
                if (p->LeftOn(item) || unconfirmed)
                    left.push_back({p.get(), item, p->ItemName(item) + (unconfirmed ? " (not confirmed by the node)" : "")});
            }
        }
    }
    if (left.empty()) return true;
    std::string text = "These tests stay on in the node after this window closes:\n";
    for (const Left& l : left) text += "\n" + l.name;
    text +=
        "\n\nReturn them to the normal state now?\n\nYes sends the normal state, No leaves them on, "
        "Cancel keeps the window open.";
    const int answer = fw::interaction().message(text, fw::kYesNoCancel | fw::kIconQuestion);
    if (answer == fw::IdNo) return true;
    if (answer != fw::IdYes) return false;
    m_send.RemoveAll();
    {
        mtst::ModelLock hold(m_pApp ? m_pApp->GetModel() : nullptr);
        for (const Left& l : left) {
            l.page->SetOff(l.item);
            // The node's state is not known: the switch-off goes even where the model shows it off.
            l.item->SetAsModified();
            const CTstCoreCfgObject* entry = nullptr;
            if (m_read.FindCfgObject(entry, l.item) >= 0 && entry) m_send.AddCopy(*entry, 0);
        }
    }
    const std::shared_ptr<base::MessageTarget> window = m_send.GetNotificationWindow();
    m_send.SetNotificationWindow(nullptr);
    PauseLists(m_core, ListIds(), true);
    m_bLastWasSend = true;
    const long r = RunTestEngine(m_pApp, m_send, true, false);
    NoteSent();
    PauseLists(m_core, ListIds(), false);
    m_send.SetNotificationWindow(window);
    if (r >= 0) return true;
    // The node's reasons; what it refused stays on and the window open.
    ShowTestFailures(&m_send, false, r, m_pApp ? m_pApp->GetMainFrame() : nullptr);
    return false;
}

bool CTestingInternalView::SendBeforeClose(bool ask) {
    PauseLists(m_core, ListIds(), true);
    if (IsControlTimeoutModified() && AskYes(ask, "Do you want to send the modified timeout control value ?"))
        SendControlTimeout();
    bool keep = true;
    if (IsAnyPageModified() &&
        AskYes(ask, "Do you want to send the modified internal test data into the the node.")) {
        const std::shared_ptr<base::MessageTarget> window = m_send.GetNotificationWindow();
        m_send.SetNotificationWindow(nullptr);
        m_bLastWasSend = false;
        const long r = SendChanges(ask);
        m_send.SetNotificationWindow(window);
        // The run told the pages nothing: they show what the node took, as after the window's own Send.
        if (m_bLastWasSend) RedisplayAfterRun(r < 0);
        if (r < 0 && r != RESULT_PAGE_INVALID)
            ShowTestFailures(&m_send, !ask, r, m_pApp ? m_pApp->GetMainFrame() : nullptr);
        keep = r >= 0;
    }
    PauseLists(m_core, ListIds(), false);
    // An LED colour or endless test this window set stays on in the node: the user is asked first.
    return keep && (!ask || OfferNormalState());
}

void CTestingInternalView::RedisplayAfterRun(bool failed) {
    // What the node holds now, but a test choice the user has not sent, or the node refused, stays; so
    // does an LED choice over a read (a sent one shows what the node did with it). Only a failed send
    // puts the LED status back from the colours; after a read it holds the node's answer.
    for (auto& p : m_pages)
        if (p->HasList()) p->Redisplay(failed && m_bLastWasSend, true, !m_bLastWasSend);
    ShowUnsentMarks();
}

std::intptr_t CTestingInternalView::OnCoreNotification(std::uintptr_t wParam, std::intptr_t lParam) {
    CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr;
    if (wParam == CTstCore::kDone) {
        RedisplayAfterRun(false);
        if (main) main->InvalidateReportView();
        PauseLists(m_core, ListIds(), false);
    } else if (wParam == CTstCore::kFailed) {
        RedisplayAfterRun(true);
        if (main) main->InvalidateReportView();
        ShowTestFailures(m_bLastWasSend ? &m_send : &m_read, false, static_cast<long>(lParam), main);
    }
    return 1;
}

std::intptr_t CTestingInternalView::OnScanStatus(std::uintptr_t, std::intptr_t lParam) {
    if (CTestingInternalPageIU* p = ActivePage(); p && p->GetList() == lParam)
        WhenNoRun(this, [this, lParam] {
            // The window closed while a run held the redisplay: its items may be gone with the model.
            if (m_bLeftModel) return;
            if (CTestingInternalPageIU* a = ActivePage(); a && a->GetList() == lParam)
                a->Redisplay(false, true);
            ShowUnsentMarks();
        });
    if (CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr) main->InvalidateReportView();
    return 1;
}
