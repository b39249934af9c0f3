// Shared by the binder tests: item definitions, a page that holds controls by id, typing.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <cctype>
#include <string>

#include "CfgItems/CfgDefinitions.h"
#include "NodeModel/Qel.h"
#include "support/qt/ScriptedInteraction.h"
#include "ui/CfgCtrl.h"
#include "ui/PropertySheet.h"
#include "ui/Text.h"

namespace bindertest {

// The numbers key the string table that AddStrings fills, so an id must be in both places. Items,
// sub-blocks, faults and lists are created from them.
enum : unsigned {
    kInt = 91001,        // -10 .. 10
    kUInt = 91002,       // 0 .. 4294967295
    kUIntSmall = 91003,  // 5 .. 10
    kFixed = 91004,      // scale 10: 0.0 .. 10.0
    kText = 91005,       // "abc", length 3 .. 20
    kList = 91006,       // list definition without a default
    kOffOn = 91007,      // "OFF", "ON"
    kYesNo = 91008,      // "YES", "NO"
    kThree = 91009,      // A, B, C
    kAddress = 91010,    // address
    kSbDef = 91020,      // sub-block 3
    kFaultDef = 91021,   // fault 77
    kIntOther = 91022,   // another GUID
    kHex = 91023,        // hardware address, read only, length 10
};

inline void AddStrings() {
    // A static local is initialised once per program, so each fixture's SetUp can call this and
    // the table is still filled a single time.
    static const bool once = [] {
        // In the item records the last fields give start value, lowest and highest: kInt starts at
        // 0 within -10 to 10, kText starts as "abc" with 3 to 20 characters. The field after the
        // first bar is the number a model address uses, such as GUID 2001. List records pair a
        // name with its number, so "/OFF/1//ON/2//!" gives OFF the 1 and ON the 2.
        CfgAddStrings({
            {kInt, "|2001|Int|k:9,%d|k:9,0|0|0|-10|10|"},
            {kUInt, "|2002|UInt|k:9,%lu|k:9,0|0|5|0|4294967295|"},
            {kUIntSmall, "|2003|UInt|k:9,%lu|k:9,0|0|5|5|10|"},
            {kFixed, "|2004|Fixed|k:9,%d|k:9,0|0|0|0|10|"},
            {kText, "|2005|Name|k:9,%s|k:9,0|0|abc|3|20"},
            {kList, "|2006|Mode|k:9,%d|k:9,0|0|"},
            {kOffOn, "/OFF/1//ON/2//!"},
            {kYesNo, "/YES/1//NO/2//!"},
            {kThree, "/A/1//B/2//C/3//!"},
            {kAddress, "|2010|Address|k:9,%u|k:9,0|0|0|0|0|"},
            {kSbDef, "|3|Block|Block three|0"},
            {kFaultDef, "|77|Fault|Fault info|Major|0"},
            {kIntOther, "|2022|Other|k:9,%d|k:9,0|0|1|-10|10|"},
            {kHex, "|2023|Ethernet MAC address||k:9,0|0||0|10"},
        });
        return true;
    }();
    (void)once;
}

// A page with controls by id, and the exchanges a dialog runs.
class Host {
public:
    fw::PropertyPage page{1};

    template <class W>
    W* add(int id) {
        // The page is the Qt parent and frees the control with itself; a test may delete it sooner
        // and add another under the same id.
        auto* w = new W(&page);
        page.addControl(id, w);
        return w;
    }
    bool load(CCfgCtrl& binder, unsigned id, CCfgObject* item = nullptr) {
        // False moves data from the item to the control, true in save the other way. Both report
        // success only if the binder returned true and the exchange was not marked as failed.
        fw::DataExchange dx(page, false);
        const bool r = binder.DoDataExchange(&dx, id, item);
        return r && !dx.failed();
    }
    bool save(CCfgCtrl& binder, unsigned id, CCfgObject* item = nullptr) {
        fw::DataExchange dx(page, true);
        const bool r = binder.DoDataExchange(&dx, id, item);
        return r && !dx.failed();
    }
};

// The event goes straight to the widget, so it needs no focus, and no key release follows.
inline void type(QWidget* w, char c) {
    if (c == '\b') {
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        QApplication::sendEvent(w, &back);
        return;
    }
    // Qt codes letters by their capitals: 'a' is sent with the key of 'A' but the text "a". The
    // cast keeps negative char values away from isalpha and toupper, which do not accept them.
    const int key = std::isalpha(static_cast<unsigned char>(c)) ? std::toupper(static_cast<unsigned char>(c))
                                                                : static_cast<unsigned char>(c);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar::fromLatin1(c)));
    QApplication::sendEvent(w, &press);
}

inline void typeText(QWidget* w, const std::string& text) {
    for (char c : text) type(w, c);
}

// Answers every message box with OK and records it.
struct Answerer : fw::test::ScriptedInteraction {
    Answerer() {
        onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    }
};

// A network element of no family, for models built by hand.
class TestNe : public CQelNe {
public:
    explicit TestNe(CQel* root) : CQelNe(root) {}
    long TransSlotToSlotname(const std::string& key, std::string& name) override {
        name = key;
        return 0;
    }
    long TransSlotToSlotByte(const std::string&, BYTE& slot) override {
        slot = 0;
        return 0;
    }
    long TransSlotByteToSlotname(BYTE, std::string& name) override {
        name.clear();
        return 0;
    }
};

// Spelled out here instead of fetched through CfgCtrlLoadString, so a changed built-in text shows
// up as a failed test.
inline const std::string kRangeText =
    "The entered value is outside the valid range for this field. Enter another value within the allowable "
    "range.";
inline const std::string kShortText = "The entered text is too short.";
inline const std::string kAddressText = "Enter an address of four numbers from 0 to 255.";

}  // namespace bindertest
