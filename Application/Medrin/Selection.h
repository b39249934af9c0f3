// The selection page's tree without windows: the node at the root, one group per radio hop with
// tests, the tests with their check boxes; and the testing-time dialog's rules.
#pragma once
#include <string>
#include <vector>

#include "TestSession.h"

namespace medrin {

class CSelectionModel {
public:
    // Tests the node's hops cannot be offered, with the failed reading that keeps them out.
    const std::vector<std::string>& NotOffered() const { return m_notOffered; }

    struct Group {
        std::string label;
        std::vector<CTestCase*> tests;  // shown tests only (diagnostic, available)
        std::vector<bool> checked;
    };

    // Rebuilds from the session; checks follow the tests' selected flags.
    void Fill(CTestSession& session);
    // hop: the hop's own words (CTestFactoryStrategy::DescribeHop).
    // stateRead false: the hop's operating state was not read from the node.
    static std::string GroupLabel(bool isProtected, bool operating, const std::string& hop, bool stateRead = true);

    const std::vector<Group>& Groups() const { return m_groups; }
    int TreeTestCount() const;

    // A click on a check box: a test, a whole group or the root (group -1).
    void SetTestChecked(std::size_t group, std::size_t test, bool on);
    void SetGroupChecked(std::size_t group, bool on);
    void SetAllChecked(bool on);
    bool IsGroupChecked(std::size_t group) const;
    bool IsRootChecked() const;

    // Stores each item's check in its test and returns the checked tests in tree order.
    std::vector<CTestCase*> GetCheckedTests();
    static std::string TotalText(const std::vector<CTestCase*>& checked);

    struct Guide {
        bool shown = false;
        std::string text;
        bool icon = false;
        unsigned buttons = 0;  // 1 Back, 2 Next
    };
    Guide GetGuide(std::size_t checkedCount, bool selectionRequired) const;

private:
    std::vector<Group> m_groups;
    std::vector<std::string> m_notOffered;
};

// The testing-time dialog: minutes between the test's minimum and maximum.
class CConfigureTime {
public:
    explicit CConfigureTime(CTestCase* test);

    std::string Title() const;
    std::string RangeText() const;
    int MinMinutes() const { return m_min; }
    int MaxMinutes() const { return m_max; }
    int InitialMinutes() const { return m_initial; }
    // OK with the edit's text: a value in range is applied and true closes the dialog; any other
    // leaves the test as it is and keeps the dialog open.
    bool Ok(const std::string& editText);
    // Cancel: whatever OK applied goes back.
    void Cancel();

private:
    CTestCase* m_test;
    int m_min = 0;
    int m_max = 0;
    int m_initial = 0;
    bool m_changed = false;
};

}  // namespace medrin
