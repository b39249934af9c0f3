/*
 * Tests the binders for numbers, text, check boxes, lists and addresses against real Qt controls.
 * Most tests load an item into a control, change the control as a user's keys or a paste would,
 * save, and then look at the item's value, its modified mark and the messages shown. The load
 * comes first because it binds the item and fills the control. A refused save has to show exactly
 * one message and leave the item as it was. Keys are filtered one by one while typing, but the
 * whole text is judged only at the save, so both paths are tested.
 */
#include <QApplication>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolTip>

#include "BinderFixture.h"
#include "CfgItems/CfgFloatLike.h"
#include "CfgItems/CfgIP.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/CfgCtrlIP.h"
#include "ui/CfgCtrlKeys.h"

using namespace bindertest;

namespace {

// Built by the function under test, so comparing with it shows which character was named; the
// wording is checked separately where needed.
const std::string kCommaText = CfgCtrlRefusedCharText(',');

struct Binders : ::testing::Test {
    void SetUp() override { AddStrings(); }
    Host host;
    Answerer answers;

    // One message: text, an OK box, the binders' help context.
    void expectOneMessage(const std::string& text) {
        // An ASSERT, because the lines below read the first message and must not run on an empty
        // record.
        ASSERT_EQ(answers.messages().size(), 1u);
        EXPECT_EQ(answers.messages()[0].text, text);
        // The mask leaves just the button bits, so other flags may differ without failing the
        // test.
        EXPECT_EQ(answers.messages()[0].flags & fw::kButtonMask, static_cast<unsigned>(fw::kOk));
        EXPECT_EQ(answers.messages()[0].helpContext, CFGCTRL_HELP_CONTEXT);
        // Emptied so that the next case of a table can again expect exactly one message.
        answers.clear();
    }
};

// ---- integer

TEST_F(Binders, IntegerSaveAcceptsWholeNumbersInRangeOnly) {
    struct Case {
        const char* text;
        bool ok;
        long value;
    };
    // A sign and blanks around the number are accepted. 11 and -11 lie one step outside the range,
    // "1e1" would be 10 if exponents were read, and the last text is too big for a 32-bit long.
    // The value is not used where ok is false.
    const Case cases[] = {
        {"+7", true, 7},  {"7", true, 7},    {"-10", true, -10},        {" 4 ", true, 4}, {"10", true, 10},
        {"11", false, 0}, {"-11", false, 0}, {"abc", false, 0},         {"", false, 0},   {"7,", false, 0},
        {"7x", false, 0}, {"1e1", false, 0}, {"99999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CCfgInt item(kInt, nullptr);
        // None of the accepted texts gives 3, so each of them has to mark the item.
        item = 3;
        // Clears the marks so far, so that one seen after the save comes from the save alone.
        CfgItemMarks::ClearAll(item);
        auto* edit = host.add<QLineEdit>(10);
        CCfgCtrlInt binder;
        ASSERT_TRUE(host.load(binder, 10, &item));
        EXPECT_EQ(edit->text().toStdString(), "3");
        edit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(host.save(binder, 10), c.ok);
        if (c.ok) {
            EXPECT_TRUE(answers.messages().empty());
            EXPECT_EQ(item.GetValue(), c.value);
            EXPECT_TRUE(item.IsModified());
        } else {
            // Text that is no number is refused, not read as 0.
            expectOneMessage(kRangeText);
            EXPECT_EQ(item.GetValue(), 3);
            EXPECT_FALSE(item.IsModified());
            // The refused text stays in the box for the user to correct.
            EXPECT_EQ(edit->text().toStdString(), c.text);
        }
        // The next case adds a fresh control under the same id.
        delete edit;
    }
}

TEST_F(Binders, IntegerUnchangedValueIsNotMarkedAndLaterLoadsRefresh) {
    CCfgInt item(kInt, nullptr);
    auto* edit = host.add<QLineEdit>(10);
    CCfgCtrlInt binder;
    ASSERT_TRUE(host.load(binder, 10, &item));
    // Saving the value that was loaded succeeds but leaves no mark, and SaveCtrlData reports that
    // nothing was stored.
    ASSERT_TRUE(host.save(binder, 10));
    EXPECT_FALSE(item.IsModified());
    EXPECT_FALSE(binder.SaveCtrlData());
    item = -4;
    // The binder compares the box with the item, so a change on the item's side makes it dirty
    // just as typing does.
    EXPECT_TRUE(binder.IsDirty());
    // No item is passed: the binder is still bound and reads the new value from its own.
    ASSERT_TRUE(host.load(binder, 10));
    EXPECT_EQ(edit->text().toStdString(), "-4");
    EXPECT_FALSE(binder.IsDirty());
}

TEST_F(Binders, TypingIntoNumberBoxesPassesOnlyTheirCharacters) {
    struct Case {
        const char* typed;
        const char* shown;
        int beeps;
    };
    {
        CCfgInt item(kInt, nullptr);
        auto* edit = host.add<QLineEdit>(10);
        CCfgCtrlInt binder;
        ASSERT_TRUE(host.load(binder, 10, &item));
        edit->clear();
        // Four characters are refused with a beep each: the letter, the comma, the blank and the
        // point. The filter looks at single characters only, so "-12+" can stand in the box
        // although it is no number.
        typeText(edit, "-1a, 2.+");
        EXPECT_EQ(edit->text().toStdString(), "-12+");
        EXPECT_EQ(answers.beeps(), 4);
        // Backspace has to get through the filter, or the user could not correct the text.
        type(edit, '\b');
        EXPECT_EQ(edit->text().toStdString(), "-12");
    }
    {
        CCfgFloatLike item(kFixed, 10, nullptr);
        auto* edit = host.add<QLineEdit>(11);
        CCfgCtrlFloat binder;
        ASSERT_TRUE(host.load(binder, 11, &item));
        edit->clear();
        // Unlike the integer box this one takes the point; the comma and the letter are dropped,
        // which turns "2,5.5e" into "25.5".
        typeText(edit, "2,5.5e");
        EXPECT_EQ(edit->text().toStdString(), "25.5");
    }
}

// ---- unsigned

TEST_F(Binders, UnsignedAcceptsOnlyTheExactPrintedForm) {
    struct Case {
        unsigned def;
        const char* text;
        bool ok;
        unsigned long value;
    };
    // Stricter than the integer binder: a plus sign, leading zeros and a blank are refused even
    // though the number would fit. 4294967295 is the top of the range and the highest 32-bit
    // value, so the next number must be refused and not wrap round to 0.
    const Case cases[] = {
        {kUInt, "7", true, 7},
        {kUInt, "0", true, 0},
        {kUInt, "4294967295", true, 4294967295ul},
        {kUInt, "007", false, 0},
        {kUInt, "+7", false, 0},
        {kUInt, "7 ", false, 0},
        {kUInt, "-1", false, 0},
        {kUInt, "4294967296", false, 0},
        {kUInt, "", false, 0},
        {kUIntSmall, "4", false, 0},
        {kUIntSmall, "11", false, 0},
        {kUIntSmall, "10", true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CCfgUInt item(c.def, nullptr);
        // Read from the item, as the start value comes from the definition the case picks.
        const unsigned long before = item.GetValue();
        auto* edit = host.add<QLineEdit>(10);
        CCfgCtrlUInt binder;
        ASSERT_TRUE(host.load(binder, 10, &item));
        edit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(host.save(binder, 10), c.ok);
        if (c.ok) {
            EXPECT_EQ(item.GetValue(), c.value);
        } else {
            expectOneMessage(kRangeText);
            EXPECT_EQ(item.GetValue(), before);
        }
        delete edit;
    }
}

// ---- fixed point

TEST_F(Binders, FixedPointRangeAndScale) {
    struct Case {
        const char* text;
        bool ok;
        long scaled;
    };
    // The item stores tenths, so "2.5" becomes 25. "10.05" is above 10.0 and refused, although
    // 100.5 cut to a whole number would be 100, the top of the range. A comma does not pass as a
    // decimal point.
    const Case cases[] = {{"10.0", true, 100}, {"2.5", true, 25}, {"0", true, 0},     {"10.05", false, 0},
                          {"-0.1", false, 0},  {"abc", false, 0}, {"2.5x", false, 0}, {"1,5", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CCfgFloatLike item(kFixed, 10, nullptr);
        // Stored as 10, which is why the checks below compare with 10 and not with 1.
        item = 1.0f;
        auto* edit = host.add<QLineEdit>(10);
        CCfgCtrlFloat binder;
        ASSERT_TRUE(host.load(binder, 10, &item));
        // The box shows two decimals whatever the scale, and the pending value is the number
        // itself, not the stored tenths.
        EXPECT_EQ(edit->text().toStdString(), "1.00");
        EXPECT_FLOAT_EQ(binder.GetPending(), 1.0f);
        edit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(host.save(binder, 10), c.ok);
        if (c.ok) {
            EXPECT_EQ(item.GetValue(), c.scaled);
            EXPECT_EQ(item.IsModified(), c.scaled != 10);
        } else {
            expectOneMessage(kRangeText);
            EXPECT_EQ(item.GetValue(), 10);
        }
        delete edit;
    }
}

// ---- text

TEST_F(Binders, TextLengthAndRefusedCharactersAreJudgedOnTheWholeText) {
    struct Case {
        std::string text;
        const std::string* message;  // null: stored
    };
    // "ab" is one character short of the minimum. A comma has a message of its own, while line
    // breaks and a NUL give the range text. The length 5 is passed because a plain literal would
    // end at the NUL and become "abc".
    const Case cases[] = {
        {"abcd", nullptr},       {"ab", &kShortText},     {"a,bcd", &kCommaText},
        {"abc\rd", &kRangeText}, {"abc\nd", &kRangeText}, {std::string("abc\0d", 5), &kRangeText},
        {"x y;z", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CCfgString item(kText, nullptr);
        auto* edit = host.add<QLineEdit>(10);
        CCfgCtrlEdit binder;
        ASSERT_TRUE(host.load(binder, 10, &item));
        EXPECT_EQ(edit->text().toStdString(), "abc");
        // The upper length from the definition is set on the control, so typing stops there.
        EXPECT_EQ(edit->maxLength(), 20);
        // As a paste would put it there.
        edit->setText(fw::toQ(c.text));
        EXPECT_EQ(host.save(binder, 10), c.message == nullptr);
        if (c.message) {
            expectOneMessage(*c.message);
            EXPECT_EQ(item.GetValue(), "abc");
        } else {
            EXPECT_EQ(item.GetValue(), c.text);
            EXPECT_TRUE(item.IsModified());
        }
        delete edit;
    }
}

TEST_F(Binders, TypingACommaBeepsAndLeavesTheText) {
    CCfgString item(kText, nullptr);
    auto* edit = host.add<QLineEdit>(10);
    CCfgCtrlEdit binder;
    ASSERT_TRUE(host.load(binder, 10, &item));
    // Shown so that the note has a visible field to stand beside.
    host.page.show();
    edit->setCursorPosition(3);
    type(edit, ',');
    EXPECT_EQ(edit->text().toStdString(), "abc");
    EXPECT_EQ(answers.beeps(), 1);
    // Said in words that name the character, in a note beside the field (no box), kept past the key's release.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Comma, Qt::NoModifier, QStringLiteral(","));
    QApplication::sendEvent(edit, &release);
    EXPECT_TRUE(answers.messages().empty());
    QWidget* note = CfgCtrlRefusalNote(edit);
    // Checked before the cast, as there is no note to read when the lookup gives null.
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(static_cast<QLabel*>(note)->text().toStdString(), kCommaText);
    // The comma has to appear in quotes, so the message names it even if the rest of the wording
    // changes.
    EXPECT_NE(kCommaText.find("\",\""), std::string::npos);
    typeText(edit, "; x");
    EXPECT_TRUE(answers.messages().empty());
    EXPECT_EQ(edit->text().toStdString(), "abc; x");
}

// The node keeps six decimals; the box shows the hex text whole, and an untouched box changes nothing.
TEST_F(Binders, HardwareAddressShowsItsHexTextWhole) {
    CCfgHexString item(kHex, nullptr);
    // Six decimals, shown as hex pairs: 17 is 11, 34 is 22, up to 85 as 55. The shown text has 17
    // characters while the definition gives a length of 10, so it must not be cut to that length.
    item.SetValueFromString("0 17 34 51 68 85");
    auto* edit = host.add<QLineEdit>(10);
    edit->setReadOnly(true);
    CCfgCtrlEdit binder;
    ASSERT_TRUE(host.load(binder, 10, &item));
    EXPECT_EQ(edit->text().toStdString(), "00:11:22:33:44:55");
    // An untouched box passes the save in spite of its longer text, and the item keeps its
    // decimals.
    EXPECT_TRUE(host.save(binder, 10));
    EXPECT_FALSE(binder.SaveCtrlData());
    EXPECT_FALSE(item.IsModified());
    EXPECT_EQ(item.GetValue(), "0 17 34 51 68 85");
}

TEST_F(Binders, MultiLineTextKeepsCrLfLineBreaks) {
    CCfgString item(kText, nullptr);
    item = std::string("one\r\ntwo");
    auto* box = host.add<QPlainTextEdit>(10);
    CCfgCtrlEdit binder;
    ASSERT_TRUE(host.load(binder, 10, &item));
    // QPlainTextEdit separates lines with "\n" alone, so the binder converts in both directions:
    // "\r\n" to "\n" on the load and back on the save.
    EXPECT_EQ(box->toPlainText().toStdString(), "one\ntwo");
    box->setPlainText(QStringLiteral("one\ntwo\nthree"));
    ASSERT_TRUE(host.save(binder, 10));
    // Counts 15 characters with its two line breaks, within the limit of 20.
    EXPECT_EQ(item.GetValue(), "one\r\ntwo\r\nthree");
    // The comma rule applies to the multi-line box as well.
    box->setPlainText(QStringLiteral("one,two"));
    EXPECT_FALSE(host.save(binder, 10));
    expectOneMessage(kCommaText);
}

TEST_F(Binders, ARefusedCommaLeavesTheFollowingKeysToTheField) {
    CCfgString item(kText, nullptr);
    item = std::string("North");
    auto* edit = host.add<QLineEdit>(10);
    CCfgCtrlEdit binder;
    ASSERT_TRUE(host.load(binder, 10, &item));
    host.page.show();
    edit->setCursorPosition(5);
    // Only the comma is dropped. The blank and the word after it still reach the field, which a
    // message box taking the focus would have prevented.
    typeText(edit, ", East");
    EXPECT_EQ(edit->text().toStdString(), "North East");
    EXPECT_EQ(answers.beeps(), 1);
    EXPECT_TRUE(answers.messages().empty());
    QWidget* note = CfgCtrlRefusalNote(edit);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(static_cast<QLabel*>(note)->text().toStdString(), kCommaText);
    // A note that could take the focus would draw the next keys away from the field.
    EXPECT_EQ(note->focusPolicy(), Qt::NoFocus);
    edit->hide();
    // The note goes with its field: once that is hidden, the lookup finds none.
    EXPECT_EQ(CfgCtrlRefusalNote(edit), nullptr);
}

TEST_F(Binders, MaskedEditRefusesItsMaskAndTheComma) {
    CCfgString item(kText, nullptr);
    auto* edit = host.add<QLineEdit>(10);
    CCfgCtrlMaskedEdit binder;
    // Set before the load; the comma needs no place in the mask because it is refused anyway.
    binder.SetMask(" ;");
    ASSERT_TRUE(host.load(binder, 10, &item));
    edit->setCursorPosition(3);
    typeText(edit, " ;,d");
    EXPECT_EQ(edit->text().toStdString(), "abcd");
    // One beep each for the blank, the semicolon and the comma, while the d goes in.
    EXPECT_EQ(answers.beeps(), 3);
    // Said beside the field, not in a box that would take the next key.
    EXPECT_TRUE(answers.messages().empty());
    QWidget* note = CfgCtrlRefusalNote(edit);
    ASSERT_NE(note, nullptr);
    // Three characters were refused in a row and the note names the last of them.
    EXPECT_EQ(static_cast<QLabel*>(note)->text().toStdString(), kCommaText);
    answers.clear();
    // A paste is judged at OK; the message names the first refused character.
    const struct {
        const char* pasted;
        char named;
    } pastes[] = {{"ab;cd", ';'}, {"ab cd", ' '}, {"ab,c d", ','}};
    for (const auto& p : pastes) {
        edit->setText(QString::fromLatin1(p.pasted));
        EXPECT_FALSE(host.save(binder, 10)) << p.pasted;
        expectOneMessage(CfgCtrlRefusedCharText(p.named));
    }
    EXPECT_NE(CfgCtrlRefusedCharText(';').find("\";\""), std::string::npos);
    // Between quotes a blank would hardly be seen, so the text uses the word.
    EXPECT_NE(CfgCtrlRefusedCharText(' ').find("blank"), std::string::npos);
    edit->setText(QStringLiteral("abcde"));
    EXPECT_TRUE(host.save(binder, 10));
    EXPECT_EQ(item.GetValue(), "abcde");
}

// ---- check box

TEST_F(Binders, CheckBoxPairRuleSwapsOffOn) {
    struct Case {
        unsigned list;
        int selected;  // -1: none
        Qt::CheckState shown;
        int selectedAfter;
    };
    // In the pair "OFF", "ON" the second entry stands for checked, in other pairs the first.
    // Without a selection the load picks the unchecked entry, which is 1 for OFF/ON but 2 for
    // YES/NO.
    const Case cases[] = {
        {kOffOn, 2, Qt::Checked, 2},    // "ON" selected: checked
        {kOffOn, 1, Qt::Unchecked, 1},  // "OFF"
        {kYesNo, 1, Qt::Checked, 1},    // the first entry stands for checked
        {kYesNo, 2, Qt::Unchecked, 2},
        {kYesNo, -1, Qt::Unchecked, 2},  // no selection: the unchecked entry, silently
        {kOffOn, -1, Qt::Unchecked, 1},
    };
    for (const Case& c : cases) {
        CCfgList item(kList, c.list, nullptr, false);
        item.SetSelectedItemGUID(c.selected);
        auto* box = host.add<QCheckBox>(10);
        CCfgCtrlCheck binder;
        ASSERT_TRUE(host.load(binder, 10, &item));
        EXPECT_EQ(box->checkState(), c.shown);
        EXPECT_EQ(item.GetSelectedItemGUID(), c.selectedAfter);
        // Even when the load had to choose an entry, the item must not look changed by the user,
        // or it would be sent for nothing.
        EXPECT_FALSE(item.IsModified());
        EXPECT_FALSE(binder.IsDirty());
        delete box;
    }
}

TEST_F(Binders, CheckBoxSaveStoresTheEntryOfTheState) {
    CCfgList item(kList, kOffOn, nullptr, false);
    item.SetSelectedItemGUID(1);
    auto* box = host.add<QCheckBox>(10);
    CCfgCtrlCheck binder;
    ASSERT_TRUE(host.load(binder, 10, &item));
    box->setChecked(true);
    EXPECT_TRUE(binder.IsDirty());
    // The number of the entry that belongs to the box's present state, before it is stored.
    EXPECT_EQ(binder.GetCheckGUID(), 2);
    ASSERT_TRUE(host.save(binder, 10));
    EXPECT_EQ(item.GetSelectedItemGUID(), 2);
    EXPECT_TRUE(item.IsModified());
    // A third state stands for nothing and changes nothing.
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    EXPECT_FALSE(binder.IsDirty());
    // The save still succeeds: with no entry to store, the item stays on 2.
    ASSERT_TRUE(host.save(binder, 10));
    EXPECT_EQ(item.GetSelectedItemGUID(), 2);
    // A list that is no pair is never dirty.
    CCfgList three(kList, kThree, nullptr, true);
    auto* other = host.add<QCheckBox>(11);
    CCfgCtrlCheck binder3;
    host.load(binder3, 11, &three);
    other->setChecked(true);
    EXPECT_FALSE(binder3.IsDirty());
}

// ---- combo box

TEST_F(Binders, ComboShowsTheEntriesAndStoresTheChoice) {
    CCfgList item(kList, kThree, nullptr, false);
    item.SetSelectedItemGUID(2);
    auto* combo = host.add<QComboBox>(10);
    CCfgCtrlCombo binder;
    ASSERT_TRUE(host.load(binder, 10, &item));
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2).toStdString(), "C");
    // Entries are numbered from 1 and combo rows from 0, so entry 2 stands in row 1.
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(binder.GetSelectedItemGUID(), 2);
    EXPECT_FALSE(binder.IsDirty());

    // There are rows 0 to 2 only. An index past the end returns -1 and leaves both the binder's
    // selection and the combo alone.
    EXPECT_EQ(binder.SetCurSel(5), -1);
    EXPECT_EQ(binder.GetSelectedItemGUID(), 2);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(binder.SetCurSel(2), 2);
    EXPECT_EQ(binder.GetSelectedItemGUID(), 3);
    EXPECT_TRUE(binder.IsDirty());
    ASSERT_TRUE(host.save(binder, 10));
    EXPECT_EQ(item.GetSelectedItemGUID(), 3);
    EXPECT_TRUE(item.IsModified());

    item.SetSelectedItemGUID(1);
    // After a save the binder still follows the item: a new load moves the combo to the entry
    // selected meanwhile.
    ASSERT_TRUE(host.load(binder, 10));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(binder.GetSelectedItemGUID(), 1);

    std::string name;
    EXPECT_TRUE(binder.TranslateFenkAttrToString(2, name));
    CCfgCtrlCombo unbound;
    // The translation goes through the bound item's list, so an unbound binder has nothing to look
    // in.
    EXPECT_FALSE(unbound.TranslateFenkAttrToString(2, name));
}

TEST_F(Binders, ComboWithoutSelectionStartsOnTheFirstEntry) {
    CCfgList item(kList, kThree, nullptr, false);
    auto* combo = host.add<QComboBox>(10);
    CCfgCtrlCombo binder;
    ASSERT_TRUE(host.load(binder, 10, &item));
    EXPECT_EQ(combo->currentIndex(), 0);
    // The combo shows the first entry, but the binder goes on reporting that none is selected.
    EXPECT_EQ(binder.GetSelectedItemGUID(), -1);
}

// A list holding the node's own attribute (one no entry has) shows it as the node's, in a combo as an entry
// of its own and in a check box as its third state: a load changes nothing, a store keeps the node's value
// and sends nothing; the user's choice replaces it.
TEST_F(Binders, TheNodesOwnValueIsShownAsTheNodesAndAStoreKeepsIt) {
    // The three-entry list goes into a combo, the two pairs into check boxes, so that both rules
    // for the checked entry are covered.
    for (unsigned list : {kThree, kOffOn, kYesNo}) {
        SCOPED_TRACE(list);
        CCfgList item(kList, list, nullptr, false);
        // No entry has the number 7, so the item keeps it as the node's own attribute.
        ASSERT_EQ(item.SetValueFromString("Unknown (7)"), 1);
        const bool combo = list == kThree;
        QWidget* control = combo ? static_cast<QWidget*>(host.add<QComboBox>(10)) : host.add<QCheckBox>(10);
        CCfgCtrlCombo comboBinder;
        CCfgCtrlCheck checkBinder;
        // Only the binder that fits the control is used. The cast gives both arms of the choice
        // the common base type, so that one set of checks serves both.
        CCfgCtrl& binder = combo ? static_cast<CCfgCtrl&>(comboBinder) : checkBinder;
        ASSERT_TRUE(host.load(binder, 10, &item));
        const std::string said = "Unknown (7) (the node's setting; not offered here)";
        if (auto* box = qobject_cast<QComboBox*>(control)) {
            EXPECT_EQ(box->currentText().toStdString(), said);
        } else {
            auto* check = qobject_cast<QCheckBox*>(control);
            // The third state is free to carry this meaning because the two entries of a pair use
            // only checked and unchecked.
            EXPECT_EQ(check->checkState(), Qt::PartiallyChecked);
            EXPECT_EQ(check->toolTip().toStdString(), said);
        }
        EXPECT_EQ(item.GetNodesOwnAttr(), 7);
        EXPECT_FALSE(binder.IsDirty());
        // Succeeds without storing, as the display still stands for the node's value.
        ASSERT_TRUE(host.save(binder, 10));
        EXPECT_EQ(item.GetNodesOwnAttr(), 7);
        EXPECT_FALSE(item.IsModified());
        // The user's choice goes in.
        if (auto* box = qobject_cast<QComboBox*>(control))
            box->setCurrentIndex(1);
        else
            qobject_cast<QCheckBox*>(control)->setCheckState(Qt::Checked);
        EXPECT_TRUE(binder.IsDirty());
        ASSERT_TRUE(host.save(binder, 10));
        EXPECT_TRUE(item.IsModified());
        // Choosing an entry drops the node's attribute; the two are never held together.
        EXPECT_EQ(item.GetNodesOwnAttr(), std::nullopt);
        delete control;
    }
}

// ---- address box

TEST_F(Binders, AddressBoxTextForms) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t address;
    };
    // The first number goes into the highest byte: 192, 168, 1 and 20 are C0, A8, 01 and 14 in
    // hex. An empty part counts as 0, so "10..0.1" and "..." pass, but there must be four parts
    // unless the text is empty altogether.
    const Case cases[] = {
        {"10.0.0.1", true, 0x0A000001},
        {" 192 . 168 .1. 20", true, 0xC0A80114},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"10..0.1", true, 0x0A000001},
        {"", true, 0},
        {"...", true, 0},
        {"10.0.0", false, 0},
        {"10.0.0.1.5", false, 0},
        {"256.0.0.1", false, 0},
        {"10.0.0.x", false, 0},
        {"1000.0.0.1", false, 0},
        {"10,0,0,1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CCfgIP item(kAddress, nullptr);
        item = 0x01020304ul;
        auto* edit = host.add<QLineEdit>(10);
        CfgCtrlIP binder;
        ASSERT_TRUE(host.load(binder, 10, &item));
        EXPECT_EQ(edit->text().toStdString(), "1.2.3.4");
        edit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(host.save(binder, 10), c.ok);
        if (c.ok) {
            EXPECT_EQ(item.GetValue(), c.address);
        } else {
            // This binder has its own text in place of the range message.
            expectOneMessage(kAddressText);
            EXPECT_EQ(item.GetValue(), 0x01020304ul);
        }
        delete edit;
    }
}

TEST_F(Binders, AddressBoxFirstSaveShowsInsteadOfStoring) {
    CCfgIP item(kAddress, nullptr);
    item = 0x0A000002ul;
    auto* edit = host.add<QLineEdit>(10);
    // Text that stands in the box before the binder has ever shown its item.
    edit->setText(QStringLiteral("1.1.1.1"));
    CfgCtrlIP binder;
    binder.AttachObject(&item);
    EXPECT_TRUE(host.save(binder, 10));
    EXPECT_EQ(edit->text().toStdString(), "10.0.0.2");
    EXPECT_EQ(item.GetValue(), 0x0A000002ul);
    // The letter is refused, the point and the digit pass. The filter does not count the parts, so
    // five can be typed and only a save would judge them.
    typeText(edit, "a.9");
    EXPECT_EQ(edit->text().toStdString(), "10.0.0.2.9");
    EXPECT_TRUE(binder.IsDirty());
}

// A refused address names its field and the range.
TEST_F(Binders, RefusedAddressNamesItsFieldAndTheRange) {
    CCfgIP item(kAddress, nullptr);
    item = 0x01020304ul;
    auto* form = new QFormLayout(&host.page);
    auto* edit = host.add<QLineEdit>(10);
    // The form layout creates a label for the text and makes the field its buddy, which ties the
    // name to the edit.
    form->addRow(QStringLiteral("&Default gateway:"), edit);
    CfgCtrlIP binder;
    ASSERT_TRUE(host.load(binder, 10, &item));
    edit->setText(QStringLiteral("10.0.0.300"));
    EXPECT_FALSE(host.save(binder, 10));
    // The label's name comes without its "&" and with a single colon, followed by the usual
    // sentence in lower case.
    expectOneMessage("Default gateway: enter an address of four numbers from 0 to 255.");
    EXPECT_EQ(item.GetValue(), 0x01020304ul);
}

// ---- address combo

TEST_F(Binders, AddressComboSelectsThePendingEntry) {
    CCfgIP item(kAddress, nullptr);
    item = 0x0A000002ul;
    auto* combo = host.add<QComboBox>(10);
    combo->setEditable(true);
    CCfgCtrlIPCombo binder;
    ASSERT_TRUE(host.load(binder, 10, &item));
    EXPECT_EQ(combo->count(), 0);  // the first load shows nothing
    ASSERT_TRUE(host.load(binder, 10));
    EXPECT_EQ(binder.GetPending(), "10.0.0.2");
    binder.ResetContent();  // the first reset keeps the pending text
    // AddString returns -1 until the text equal to the pending one is added, then the row it
    // selected. Here the second address matches and gives row 1.
    EXPECT_EQ(binder.AddString("10.0.0.1"), -1);
    EXPECT_EQ(binder.AddString("10.0.0.2"), 1);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_FALSE(binder.IsDirty());

    combo->setCurrentIndex(0);
    binder.ResetContent();  // later resets remember the combo's text
    EXPECT_EQ(binder.GetPending(), "10.0.0.1");
    EXPECT_EQ(binder.AddString("10.0.0.7"), -1);
    EXPECT_EQ(binder.AddString("10.0.0.8"), -1);
    EXPECT_EQ(combo->currentIndex(), 0);
    // For this binder the selected number is the combo's row, counted from 0, and not an entry
    // number of a list.
    EXPECT_EQ(binder.GetSelectedItemGUID(), 0);
    EXPECT_EQ(binder.SetCurSel(1), 1);
}

TEST_F(Binders, AddressComboStoresOnlyAWholeAddress) {
    CCfgIP item(kAddress, nullptr);
    item = 0x0A000002ul;
    CfgItemMarks::ClearAll(item);
    auto* combo = host.add<QComboBox>(10);
    combo->setEditable(true);
    CCfgCtrlIPCombo binder;
    ASSERT_TRUE(host.load(binder, 10, &item));
    // Stricter than the address box, which reads an empty text as 0 and accepts "10..0.1": here
    // all four numbers must be written out.
    for (const char* text : {"12", "abc", "", "10.0.0", "10.0.0.300", "10..0.1"}) {
        SCOPED_TRACE(text);
        combo->setEditText(QString::fromLatin1(text));
        EXPECT_FALSE(host.save(binder, 10));
        expectOneMessage(kAddressText);
        EXPECT_EQ(item.GetValue(), 0x0A000002ul);
        EXPECT_FALSE(item.IsModified());
    }
    // The address already in the item: the save succeeds and leaves no mark, so the mark checked
    // at the end comes from the new address.
    combo->setEditText(QStringLiteral("10.0.0.2"));
    EXPECT_TRUE(host.save(binder, 10));
    EXPECT_FALSE(item.IsModified());
    combo->setEditText(QStringLiteral("192.168.0.1"));
    EXPECT_TRUE(host.save(binder, 10));
    EXPECT_EQ(item.GetValue(), 0xC0A80001ul);
    EXPECT_TRUE(item.IsModified());
}

}  // namespace
