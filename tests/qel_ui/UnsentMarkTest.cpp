// Every binder marks its control while the value it shows is not on the node.
#include <QFont>
#include <functional>
#include <memory>

#include "BinderFixture.h"
#include "CfgItems/CfgFloatLike.h"
#include "CfgItems/CfgIP.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "CfgItems/tables/RoutingTable.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/CfgCtrlIP.h"
#include "ui/CfgCtrlTables.h"
#include "ui/UnsentMark.h"

using namespace bindertest;

namespace {

// The one control id of these tests: controls are added to the host under it, and binders are
// loaded and saved with it.
constexpr unsigned kMarkId = 10;
constexpr unsigned kMarkRoutesDef = 20425;

// One binder kind: its item, binder and control, and what a user does to the control.
struct Kind {
    // Becomes the last part of the test's name, see NameOf.
    const char* name;
    std::function<CCfgObject*()> item;
    std::function<CCfgCtrl*()> binder;
    // Adds the control to the host and returns a plain pointer to it. One test deletes the control
    // itself before it opens a second page.
    std::function<QWidget*(Host&)> control;
    // Another value than the item's; the n-th call gives a value again other than the item's.
    std::function<void(QWidget*, CCfgCtrl&, int n)> edit;
    // The item's own value, in another form where the control has one ("+3" for 3); null when the
    // control has no way back but a load.
    std::function<void(QWidget*, CCfgObject&)> back;
};

template <class W>
W* as(QWidget* w) {
    // Unchecked cast: the widget must be of the class the same row's control function adds.
    return static_cast<W*>(w);
}

void setBoxText(QWidget* w, const char* text) {
    // setText emits textChanged but not textEdited, so the mark has to follow each change of the
    // text and not only typing.
    as<QLineEdit>(w)->setText(QString::fromLatin1(text));
}

// The text kinds switch between two values by n, neither of them the item's. Int starts at 3: edit
// 0 writes "5", edit 1 writes "-4". An edit, a way back and a second edit thus never repeat a
// text.
const Kind kKinds[] = {
    {"Int",
     [] {
         auto* i = new CCfgInt(kInt, nullptr);
         *i = 3;
         return i;
     },
     [] { return new CCfgCtrlInt; }, [](Host& h) { return h.add<QLineEdit>(kMarkId); },
     [](QWidget* w, CCfgCtrl&, int n) { setBoxText(w, n % 2 ? "-4" : "5"); },
     [](QWidget* w, CCfgObject& i) {
         // 3 comes back as "+3": the text differs but the value is the same, so the mark must go
         // by the value. The temporary string lives until setBoxText has returned.
         setBoxText(w, ("+" + std::to_string(static_cast<CCfgInt&>(i).GetValue())).c_str());
     }},
    {"UInt",
     [] {
         auto* i = new CCfgUInt(kUInt, nullptr);
         *i = 7ul;
         return i;
     },
     [] { return new CCfgCtrlUInt; }, [](Host& h) { return h.add<QLineEdit>(kMarkId); },
     [](QWidget* w, CCfgCtrl&, int n) { setBoxText(w, n % 2 ? "4294967295" : "8"); },
     [](QWidget* w, CCfgObject& i) {
         setBoxText(w, std::to_string(static_cast<CCfgUInt&>(i).GetValue()).c_str());
     }},
    {"Float",
     [] {
         auto* i = new CCfgFloatLike(kFixed, 10, nullptr);
         *i = 2.5f;
         return i;
     },
     [] { return new CCfgCtrlFloat; }, [](Host& h) { return h.add<QLineEdit>(kMarkId); },
     [](QWidget* w, CCfgCtrl&, int n) { setBoxText(w, n % 2 ? "7.5" : "1"); },
     [](QWidget* w, CCfgObject& i) {
         // std::to_string gives six decimals, so 2.5 becomes "2.500000" and, with the added zero,
         // "2.5000000". The number is the same although the text is longer.
         setBoxText(w, (std::to_string(static_cast<float>(static_cast<CCfgFloatLike&>(i))) + "0").c_str());
     }},
    {"IP",
     [] {
         auto* i = new CCfgIP(kAddress, nullptr);
         *i = 0x0A000002ul;
         return i;
     },
     [] { return new CfgCtrlIP; }, [](Host& h) { return h.add<QLineEdit>(kMarkId); },
     [](QWidget* w, CCfgCtrl&, int n) { setBoxText(w, n % 2 ? "192.168.0.1" : "10.0.0.9"); },
     [](QWidget* w, CCfgObject& i) {
         // With 32 bits, a >> 24 leaves the first octet alone, whatever width GetValue has.
         const auto a = static_cast<std::uint32_t>(static_cast<CCfgIP&>(i).GetValue());
         // 0x0A000002 gives " 10. 0.0.2". The blanks make the text differ from the plain form
         // while the address stays the same.
         setBoxText(w, (" " + std::to_string(a >> 24) + ". " + std::to_string((a >> 16) & 255) + "." +
                        std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255))
                           .c_str());
     }},
    {"String",
     [] {
         auto* i = new CCfgString(kText, nullptr);
         *i = std::string("abcd");
         return i;
     },
     [] { return new CCfgCtrlEdit; }, [](Host& h) { return h.add<QLineEdit>(kMarkId); },
     [](QWidget* w, CCfgCtrl&, int n) { setBoxText(w, n % 2 ? "site two" : "site one"); },
     [](QWidget* w, CCfgObject& i) { setBoxText(w, static_cast<CCfgString&>(i).AsString().c_str()); }},
    {"Choice",
     [] {
         auto* i = new CCfgList(bindertest::kList, kThree, nullptr, false);
         i->SetSelectedItemGUID(2);
         return i;
     },
     [] { return new CCfgCtrlCombo; }, [](Host& h) { return h.add<QComboBox>(kMarkId); },
     [](QWidget* w, CCfgCtrl& b, int) {
         auto* c = as<QComboBox>(w);
         // Goes by the selection stored in the item, not by n: with 2 stored it picks 3, and once
         // 3 is stored it picks 1. The entry is found by its GUID, so its place in the box does
         // not matter.
         const int selected = static_cast<CCfgList*>(b.GetCfgObject())->GetSelectedItemGUID();
         c->setCurrentIndex(c->findData(selected == 3 ? 1 : 3));
     },
     [](QWidget* w, CCfgObject& i) {
         auto* c = as<QComboBox>(w);
         c->setCurrentIndex(c->findData(static_cast<CCfgList&>(i).GetSelectedItemGUID()));
     }},
    {"Check",
     [] {
         auto* i = new CCfgList(bindertest::kList, kOffOn, nullptr, false);
         // GUID 1 is the unchecked state and 2 the checked one, as the way back below shows.
         i->SetSelectedItemGUID(1);
         return i;
     },
     [] { return new CCfgCtrlCheck; }, [](Host& h) { return h.add<QCheckBox>(kMarkId); },
     [](QWidget* w, CCfgCtrl&, int) { as<QCheckBox>(w)->toggle(); },
     [](QWidget* w, CCfgObject& i) {
         as<QCheckBox>(w)->setChecked(static_cast<CCfgList&>(i).GetSelectedItemGUID() == 2);
     }},
    {"List", [] { return new CCfgRoutingTable(kMarkRoutesDef, nullptr); },
     [] { return new CfgCtrlRoutingTable; },
     [](Host& h) {
         auto* l = h.add<QTreeWidget>(kMarkId);
         l->resize(604, 200);
         return l;
     },
     [](QWidget*, CCfgCtrl& b, int n) {
         const std::string destination = "10." + std::to_string(n + 1) + ".0.0";
         ASSERT_NE(static_cast<CfgCtrlRoutingTable&>(b).newRoute(destination, "255.255.0.0", "10.0.0.1"), -1);
     },
     nullptr},
};

// GoogleTest takes only letters, digits and underscores here, and each name must be unique, so a
// new row needs such a name.
std::string NameOf(const ::testing::TestParamInfo<Kind>& info) {
    return info.param.name;
}

// Runs each test once for every row of kKinds. Members are destroyed from the last to the first,
// so the binder goes before the item it is bound to, and both go before the host with its widgets.
// Keep that order when adding members.
struct UnsentMark : ::testing::TestWithParam<Kind> {
    Host host;
    Answerer answers;
    std::unique_ptr<CCfgObject> item;
    std::unique_ptr<CCfgCtrl> binder;
    QWidget* control = nullptr;
    int edits = 0;

    void SetUp() override {
        AddStrings();
        item.reset(GetParam().item());
        // The row's item function has just assigned a start value. Without its marks and set as
        // read, the item stands for a value that came from the node, which the first check after
        // open() needs.
        CfgItemMarks::ClearAll(*item);
        item->SetAsRead();
    }
    // A page's first activation: the first load takes the control, the second shows the item.
    void open() {
        binder.reset(GetParam().binder());
        control = GetParam().control(host);
        ASSERT_TRUE(host.load(*binder, kMarkId, item.get()));
        ASSERT_TRUE(host.load(*binder, kMarkId));
    }
    // Counts up after the call, so the first edit of a test gets n = 0.
    void edit() { GetParam().edit(control, *binder, edits++); }
    bool marked() const { return CfgCtrlIsShownUnsent(control); }
    // What a send does to the item, and the page's look at its controls after it.
    void sent(bool taken) {
        // When the node did not take the value the item stays as it is, and only the look at the
        // controls runs.
        if (taken) item->SetStatusBits(CFG_STATUS_READ);
        CfgCtrlShowUnsentMarks(&host.page);
    }
};

TEST_P(UnsentMark, FollowsTheEditUntilTheNodeHasIt) {
    open();
    EXPECT_FALSE(marked()) << "a value read from the node";
    EXPECT_FALSE(control->font().bold());

    edit();
    EXPECT_TRUE(marked()) << "a user's change, as it is made";
    EXPECT_TRUE(control->font().bold());
    EXPECT_TRUE(control->toolTip().endsWith(QStringLiteral("Not sent to the node yet.")));
    // The table of routes has no way back and goes on with its first edit.
    if (GetParam().back) {
        GetParam().back(control, *item);
        EXPECT_FALSE(marked()) << "back to the item's value";
        EXPECT_FALSE(control->font().bold());
        EXPECT_FALSE(control->toolTip().contains(QStringLiteral("Not sent")));
        // The way back left the control at the item's value, so the save below needs a new change
        // to store.
        edit();
        ASSERT_TRUE(marked());
    }

    // From here control and item hold the same value. A mark that only compared the two would
    // vanish now, so it must also follow the item's modified state.
    ASSERT_TRUE(host.save(*binder, kMarkId));
    ASSERT_TRUE(item->IsModified());
    EXPECT_TRUE(marked()) << "stored in the model, not on the node";

    sent(false);
    EXPECT_TRUE(marked()) << "a send the node refused or never got";
    ASSERT_TRUE(host.load(*binder, kMarkId));
    EXPECT_TRUE(marked()) << "shown again from the model";

    sent(true);
    EXPECT_FALSE(marked()) << "the node took it";
    EXPECT_FALSE(control->font().bold());
}

TEST_P(UnsentMark, AnItemModifiedBeforeThePageOpensIsMarkedAtItsLoad) {
    open();
    edit();
    ASSERT_TRUE(host.save(*binder, kMarkId));
    ASSERT_TRUE(item->IsModified());
    // The sheet closed with the edit unsent; a new page binds the same item.
    binder.reset();
    // open() adds another control under the same id, so the old one has to go first.
    delete control;
    control = nullptr;
    open();
    EXPECT_TRUE(marked());
    sent(true);
    EXPECT_FALSE(marked());
}

TEST_P(UnsentMark, AnItemTheModelChangedBehindTheControlIsMarkedAtTheNextLook) {
    open();
    ASSERT_FALSE(marked());
    // An edit stored through another page or a dialog: nothing in this control changed.
    item->SetAsModified();
    // Nothing in the control signals this change, so the mark can only come from this call.
    CfgCtrlShowUnsentMarks(&host.page);
    EXPECT_TRUE(marked());
}

TEST_P(UnsentMark, AControlThatOutlivesItsBinderChangesWithoutIt) {
    open();
    // A page's binders go before its widgets; the control still changes on its way out.
    binder.reset();
    // qobject_cast gives null for another class, so one of the four branches runs for each kind. A
    // connection that outlived the binder would call into a destroyed object here.
    if (auto* e = qobject_cast<QLineEdit*>(control)) e->setText(QStringLiteral("1"));
    // Always picks another index, because a combo box signals only a real change.
    if (auto* c = qobject_cast<QComboBox*>(control)) c->setCurrentIndex(c->currentIndex() == 0 ? 1 : 0);
    if (auto* b = qobject_cast<QCheckBox*>(control)) b->toggle();
    if (auto* l = qobject_cast<QTreeWidget*>(control)) {
        l->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("10.9.0.0")}));
        l->clear();
    }
    EXPECT_FALSE(marked());
}

// A text the box shows in a form of its own is no edit: line breaks that a node file gave as bare line
// feeds show as the box's own.
TEST(UnsentMarkText, ATextShownInTheBoxsOwnFormIsNoEdit) {
    AddStrings();
    Host host;
    // The box hands its text back with bare line feeds, so the second text never returns as it was
    // given and a plain comparison would mark it.
    for (const char* text : {"Rack 4\nShelf 2", "Rack 4\r\nShelf 2"}) {
        SCOPED_TRACE(text);
        CCfgString item(kText, nullptr);
        item = std::string(text);
        CfgItemMarks::ClearAll(item);
        auto* notes = host.add<QPlainTextEdit>(kMarkId);
        CCfgCtrlEdit binder;
        ASSERT_TRUE(host.load(binder, kMarkId, &item));
        ASSERT_TRUE(host.load(binder, kMarkId));
        EXPECT_FALSE(CfgCtrlIsShownUnsent(notes));
        notes->setPlainText(QStringLiteral("Rack 5"));
        EXPECT_TRUE(CfgCtrlIsShownUnsent(notes));
        // The next round adds a box under the same id. Here the control goes before its binder,
        // the reverse of the test above.
        delete notes;
    }
}

TEST(UnsentMarkCopy, ACopiedBinderIsBoundToTheItemButLeavesTheControlToTheFirst) {
    AddStrings();
    Host host;
    CCfgList item(bindertest::kList, kThree, nullptr, false);
    item.SetSelectedItemGUID(2);
    auto* combo = host.add<QComboBox>(kMarkId);
    auto first = std::make_unique<CCfgCtrlCombo>();
    ASSERT_TRUE(host.load(*first, kMarkId, &item));
    CCfgCtrlCombo copy(*first);
    EXPECT_EQ(copy.GetCfgObject(), &item);
    // With the first binder gone nothing watches the combo box. The copy still knows the item, but
    // a change in the box neither marks the control nor makes the copy unsent.
    first.reset();
    combo->setCurrentIndex(2);
    EXPECT_FALSE(CfgCtrlIsShownUnsent(combo));
    EXPECT_FALSE(copy.IsUnsent());
}

// Eight kinds times four tests give 32 tests, each named after its kind, such as
// FollowsTheEditUntilTheNodeHasIt/Int.
INSTANTIATE_TEST_SUITE_P(Binders, UnsentMark, ::testing::ValuesIn(kKinds), NameOf);

}  // namespace
