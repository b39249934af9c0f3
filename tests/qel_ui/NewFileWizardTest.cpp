/*
 * Plays a user going through the new-file wizard and checks the records that come out, then builds
 * a model from such records and checks its units. Wizard::run queues a script that starts once the
 * wizard's modal loop is running; the script works the pages through the helpers and has to finish
 * or cancel, since nothing else ends the loop. Pages exist only during a run, so controls are
 * checked inside the script and records after it. WizardModel adds a model and a unit factory,
 * which it must clear again because the factory is shared by the program.
 */
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <tuple>

#include "BinderFixture.h"
#include "support/qt/ModalGuard.h"
#include "ui/NewFileWizard.h"

using namespace bindertest;

namespace {

using Record = std::tuple<int, int, int, int, int>;  // type, three position bytes, FE number

// Tuples compare as whole lists with ==. The position bytes read as indoor unit, slot and radio:
// {4, 1, 3, 2, 5} is type 4 on the first unit, slot 3, second radio, with FE number 5.
std::vector<Record> records(const QelNewFileWizard& w) {
    std::vector<Record> out;
    for (auto r : w.Records())
        out.emplace_back(r.GetFeType(), r.m_position[0], r.m_position[1], r.m_position[2], r.m_feNumber);
    return out;
}

// Entries of the lists: slots 1/2: 0 empty, 1 4x2; slot 3: 2 Sarko; expansion: 1 16x2;
// radios: 1 ZentriVantor, 2 PolviVantor.
struct Wizard : ::testing::Test {
    QelNewFileWizard wizard;
    std::vector<std::string> log;

    // Runs the wizard with the script acting as the user; the script ends it.
    bool run(const std::function<void()>& script) {
        fw::test::ModalGuard guard;
        // Queued before RunWizard blocks, it fires when the modal loop first handles events. With
        // the wizard as context, the call is dropped if the wizard is destroyed.
        QTimer::singleShot(0, &wizard, script);
        return wizard.RunWizard();
    }
    QComboBox* combo(fw::PropertyPage* page, int id) { return page->control<QComboBox>(id); }
    // A failed ASSERT leaves only this helper, not the script that called it, so the remaining
    // steps still run and the wizard can still be closed.
    void choose(fw::PropertyPage* page, int id, int index) {
        ASSERT_NE(combo(page, id), nullptr) << id;
        combo(page, id)->setCurrentIndex(index);
    }
    void check(int id, bool on) { wizard.IndoorUnitsPage()->control<QCheckBox>(id)->setChecked(on); }
    bool enabled(fw::PropertyPage* page, int id) { return page->isItemEnabled(id); }
    void next() { ASSERT_TRUE(wizard.pressButton(fw::IdWizNext)); }
    void back() { ASSERT_TRUE(wizard.pressButton(fw::IdWizBack)); }
    void finish() { ASSERT_TRUE(wizard.pressButton(fw::IdWizFinish)); }
};

TEST_F(Wizard, EverythingLeftAsItStartsGivesBothIndoorUnits) {
    ASSERT_TRUE(run([&] {
        // The first page has nothing to go back to.
        EXPECT_FALSE(wizard.button(fw::IdWizBack)->isEnabled());
        EXPECT_EQ(wizard.IndoorUnitsPage()->buttonState(IDC_NFW_EXPANSION), 1);
        EXPECT_EQ(wizard.IndoorUnitsPage()->buttonState(IDC_NFW_IUB), 1);
        EXPECT_EQ(combo(wizard.IndoorUnitsPage(), IDC_NFW_SLOT3A)->count(), 3);
        EXPECT_EQ(combo(wizard.IndoorUnitsPage(), IDC_NFW_SLOT3A)->itemText(2).toStdString(),
                  "Sarko Plug-in unit");
        next();
        EXPECT_EQ(combo(wizard.RadiosPage(), IDC_NFW_A_TARVEX1)->itemText(1).toStdString(),
                  "ZentriVantor OU");
        next();
        // isVisible() is false while a parent window is off screen; isHidden() tells only whether
        // the button itself was hidden, so either answer will do.
        EXPECT_TRUE(wizard.button(fw::IdWizFinish)->isVisible() ||
                    !wizard.button(fw::IdWizFinish)->isHidden());
        finish();
    }));
    // With no slots or radios chosen only the two indoor units remain, numbered 1 and 2.
    EXPECT_EQ(records(wizard), (std::vector<Record>{{1, 1, 0, 0, 1}, {1, 2, 0, 0, 2}}));
    EXPECT_EQ(wizard.IndoorUnitsPage(), nullptr);
}

TEST_F(Wizard, CancelGivesNoRecords) {
    EXPECT_FALSE(run([&] {
        // Cancelling from the second page shows that choices already passed with Next are dropped
        // too.
        next();
        ASSERT_TRUE(wizard.pressButton(fw::IdCancel));
    }));
    EXPECT_EQ(wizard.GetRecordCount(), 0);
}

TEST_F(Wizard, UncheckedUnitsDropTheirSlots) {
    struct Case {
        const char* name;
        bool expansion, iuB;
        std::vector<Record> expected;
    };
    // The script makes the same three slot choices in each case, so "both" gives five records. FE
    // numbers close up when records drop out: the 4x2 in slot 1B is number 4 there, but 3 without
    // the expansion.
    const Case cases[] = {
        // Slot 4A: 16x2; slot 1B: 4x2; slot 4B: 16x2.
        {"no IU B", true, false, {{1, 1, 0, 0, 1}, {6, 1, 4, 0, 2}}},
        {"no expansion", false, true, {{1, 1, 0, 0, 1}, {1, 2, 0, 0, 2}, {5, 2, 1, 0, 3}}},
        {"both",
         true,
         true,
         {{1, 1, 0, 0, 1}, {6, 1, 4, 0, 2}, {1, 2, 0, 0, 3}, {5, 2, 1, 0, 4}, {6, 2, 4, 0, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One wizard object runs all three cases, so the script sets every choice the expected
        // records depend on.
        ASSERT_TRUE(run([&] {
            auto* page = wizard.IndoorUnitsPage();
            choose(page, IDC_NFW_SLOT4A, 1);
            choose(page, IDC_NFW_SLOT1B, 1);
            choose(page, IDC_NFW_SLOT4B, 1);
            check(IDC_NFW_EXPANSION, c.expansion);
            check(IDC_NFW_IUB, c.iuB);
            // A click opens or closes the slots at once.
            EXPECT_EQ(enabled(page, IDC_NFW_SLOT4A), c.expansion);
            // Slot 4B follows the expansion box alone. In the "no IU B" case it is open and holds
            // a 16x2, yet gives no record because its unit is missing.
            EXPECT_EQ(enabled(page, IDC_NFW_SLOT4B), c.expansion);
            EXPECT_EQ(enabled(page, IDC_NFW_SLOT2B), c.iuB);
            next();
            next();
            finish();
        }));
        EXPECT_EQ(records(wizard), c.expected);
    }
}

TEST_F(Wizard, SarkoSlotCarriesItsTwoRadios) {
    ASSERT_TRUE(run([&] {
        auto* iu = wizard.IndoorUnitsPage();
        choose(iu, IDC_NFW_SLOT2A, 1);
        choose(iu, IDC_NFW_SLOT3A, 2);
        // Without the second indoor unit its radio lists are closed, which the check on
        // IDC_NFW_B_TARVEX1 relies on.
        check(IDC_NFW_IUB, false);
        check(IDC_NFW_EXPANSION, false);
        next();
        auto* radios = wizard.RadiosPage();
        EXPECT_TRUE(wizard.button(fw::IdWizBack)->isEnabled());
        // The pair for slot 3A opens because that slot now holds the Sarko unit.
        EXPECT_TRUE(enabled(radios, IDC_NFW_A_SARKO1));
        EXPECT_FALSE(enabled(radios, IDC_NFW_B_TARVEX1));
        choose(radios, IDC_NFW_A_TARVEX1, 1);
        choose(radios, IDC_NFW_A_SARKO1, 1);
        choose(radios, IDC_NFW_A_SARKO2, 2);
        next();
        finish();
    }));
    // Slots come first in slot order, each Sarko radio right after its unit, and the unit's own
    // radio last, at position 6. List entry 1 gives type 3 and entry 2 gives type 4.
    EXPECT_EQ(records(wizard), (std::vector<Record>{{1, 1, 0, 0, 1},
                                                    {5, 1, 2, 0, 2},
                                                    {7, 1, 3, 0, 3},
                                                    {3, 1, 3, 1, 4},
                                                    {4, 1, 3, 2, 5},
                                                    {3, 1, 6, 0, 6}}));
}

TEST_F(Wizard, SarkoRadiosAreResetWhenSlot3ALosesTheSarkoUnit) {
    ASSERT_TRUE(run([&] {
        choose(wizard.IndoorUnitsPage(), IDC_NFW_SLOT3A, 2);
        next();
        auto* radios = wizard.RadiosPage();
        choose(radios, IDC_NFW_A_SARKO1, 1);
        choose(radios, IDC_NFW_A_SARKO2, 2);
        back();
        // A 4x2 takes the Sarko unit's place while both of its radios are still chosen on the
        // other page.
        choose(wizard.IndoorUnitsPage(), IDC_NFW_SLOT3A, 1);
        next();
        // The reset is visible as soon as the radios page is entered again; the pointer from the
        // first visit is still good because the page lives through the whole run.
        EXPECT_EQ(combo(radios, IDC_NFW_A_SARKO1)->currentIndex(), 0);
        EXPECT_EQ(combo(radios, IDC_NFW_A_SARKO2)->currentIndex(), 0);
        EXPECT_FALSE(enabled(radios, IDC_NFW_A_SARKO1));
        next();
        finish();
    }));
    EXPECT_EQ(records(wizard), (std::vector<Record>{{1, 1, 0, 0, 1}, {5, 1, 3, 0, 2}, {1, 2, 0, 0, 3}}));
}

TEST_F(Wizard, AtMostFourRadios) {
    ASSERT_TRUE(run([&] {
        choose(wizard.IndoorUnitsPage(), IDC_NFW_SLOT3A, 2);
        next();
        auto* radios = wizard.RadiosPage();
        // Three radios are chosen here, one below the limit, so an empty list must still be open.
        for (int id : {IDC_NFW_A_TARVEX1, IDC_NFW_A_TARVEX2, IDC_NFW_A_SARKO1}) choose(radios, id, 1);
        EXPECT_TRUE(enabled(radios, IDC_NFW_B_TARVEX1));
        choose(radios, IDC_NFW_B_TARVEX2, 2);
        // The fourth choice closes the lists that are still empty, while a list that holds a radio
        // stays open so that the user can change or clear it.
        for (int id : {IDC_NFW_A_SARKO2, IDC_NFW_B_TARVEX1}) EXPECT_FALSE(enabled(radios, id)) << id;
        EXPECT_TRUE(enabled(radios, IDC_NFW_B_TARVEX2));
        // Slot 3B holds no Sarko unit: its pair stays closed either way.
        EXPECT_FALSE(enabled(radios, IDC_NFW_B_SARKO1));
        // Clearing one radio leaves three, which opens the empty lists again, including the one
        // just cleared.
        choose(radios, IDC_NFW_A_TARVEX1, 0);
        for (int id : {IDC_NFW_A_SARKO2, IDC_NFW_B_TARVEX1, IDC_NFW_A_TARVEX1})
            EXPECT_TRUE(enabled(radios, id)) << id;
        EXPECT_FALSE(enabled(radios, IDC_NFW_B_SARKO1));
        next();
        finish();
    }));
    // Two indoor units, the Sarko unit in slot 3A and the three radios left.
    EXPECT_EQ(wizard.GetRecordCount(), 6);
}

TEST_F(Wizard, ListValuesToUnitTypes) {
    // The index is the list value. Values 0, 1 and 7 stand for no unit and give 0; the others give
    // the types seen in the records above, such as 5 for a 4x2 and 7 for the Sarko unit.
    const int expected[] = {0, 0, 5, 7, 3, 4, 6, 0};
    for (int v = 0; v < 8; ++v) EXPECT_EQ(QelNewFileWizard::ListValueToFeType(v), expected[v]) << v;
}

// ---- the model built from the choices

class TestFe : public CQelFe {
public:
    explicit TestFe(int type) : m_type(type) {}
    // Hands back the type the factory was given, which lets units() tell what each record became.
    int IsA() override { return m_type; }

private:
    int m_type;
};

struct WizardModel : Wizard {
    CQel model;
    void SetUp() override {
        model.SetNeFactory([](const std::string&, CQel* root) { return new TestNe(root); });
        CQelFe::SetUnitFactory([](int type) { return new TestFe(type); });
    }
    // The factory is static, so one left in place would reach later tests.
    void TearDown() override { CQelFe::SetUnitFactory(nullptr); }

    // Units in tree order: FE number, type, position key.
    std::vector<std::tuple<unsigned, int, std::string>> units() {
        std::vector<std::tuple<unsigned, int, std::string>> out;
        // A std::function, as the lambda has to call itself. Each unit is listed before its
        // children, so number 3 comes ahead of its radio, number 4.
        std::function<void(CQelFe*)> walk = [&](CQelFe* fe) {
            for (CQelFe* c : fe->GetChildren()) {
                out.emplace_back(c->GetFeNumber(), c->IsA(), c->GetPosKey());
                walk(c);
            }
        };
        if (model.GetNodePtr()) walk(model.GetNodePtr());
        return out;
    }
    // To be called from inside a run, as it needs the open pages and ends the wizard itself.
    void chooseSarkoNode() {
        auto* iu = wizard.IndoorUnitsPage();
        choose(iu, IDC_NFW_SLOT1A, 1);
        choose(iu, IDC_NFW_SLOT3A, 2);
        choose(iu, IDC_NFW_SLOT2B, 1);
        next();
        choose(wizard.RadiosPage(), IDC_NFW_A_SARKO1, 1);
        choose(wizard.RadiosPage(), IDC_NFW_B_TARVEX1, 2);
        next();
        finish();
    }
};

TEST_F(WizardModel, TheSameChoicesTwiceBuildTheSameModel) {
    std::vector<std::vector<Record>> runs;
    std::vector<std::vector<std::tuple<unsigned, int, std::string>>> models;
    // Both rounds use the same wizard and the same model, so choices or units left over from the
    // first would show up in the second.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(run([&] { chooseSarkoNode(); }));
        runs.push_back(records(wizard));
        ASSERT_EQ(model.CreateFileFromWizard(QelNodePelta, wizard.GetRecords(),
                                             static_cast<unsigned>(wizard.GetRecordCount()), 0),
                  0);
        models.push_back(units());
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], (std::vector<Record>{{1, 1, 0, 0, 1},
                                            {5, 1, 1, 0, 2},
                                            {7, 1, 3, 0, 3},
                                            {3, 1, 3, 1, 4},
                                            {1, 2, 0, 0, 5},
                                            {5, 2, 2, 0, 6},
                                            {4, 2, 6, 0, 7}}));
    EXPECT_EQ(models[0], models[1]);
    using Unit = std::tuple<unsigned, int, std::string>;
    // The key joins the position bytes and leaves out trailing zeros: {3, 1, 3, 1, 4} becomes
    // "131" and {7, 1, 3, 0, 3} becomes "13".
    EXPECT_EQ(models[0], (std::vector<Unit>{{1, 1, "1"},
                                            {2, 5, "11"},
                                            {3, 7, "13"},
                                            {4, 3, "131"},
                                            {5, 1, "2"},
                                            {6, 5, "22"},
                                            {7, 4, "26"}}));
}

TEST_F(WizardModel, CreateWithWizardBuildsTheModelOrLeavesItOnCancel) {
    // Queued first because QelCreateNewFileWithWizard does not return until its wizard is closed.
    QTimer::singleShot(0, [&] {
        // The helper's own wizard is the active modal window.
        auto* sheet = dynamic_cast<QelNewFileWizard*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        sheet->pressButton(fw::IdWizNext);
        sheet->pressButton(fw::IdWizNext);
        sheet->pressButton(fw::IdWizFinish);
    });
    {
        fw::test::ModalGuard guard;
        ASSERT_EQ(QelCreateNewFileWithWizard(model, QelNodePelta), 0);
    }
    // Nothing was chosen, so the model holds just the two indoor units.
    EXPECT_EQ(units().size(), 2u);

    QTimer::singleShot(0, [&] {
        if (auto* sheet = dynamic_cast<QelNewFileWizard*>(QApplication::activeModalWidget()))
            sheet->pressButton(fw::IdCancel);
    });
    fw::test::ModalGuard guard;
    EXPECT_EQ(QelCreateNewFileWithWizard(model, QelNodePelta), QEL_E_WIZARD_CANCELLED);
    // The two units are those of the first call: a cancelled wizard must not empty or rebuild the
    // model.
    EXPECT_EQ(units().size(), 2u);
}

}  // namespace
