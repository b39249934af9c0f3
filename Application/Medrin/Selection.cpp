/*
 * Keeps the user's choice of tests as a tree of hop groups and applies the rules of the
 * testing-time dialog. Fill has to run first: it copies the tests' selected flags into the tree,
 * and clicks then change just that copy. GetCheckedTests writes the copy back into the tests and
 * returns the checked ones, the list that TotalText sums. The tree holds plain pointers to the
 * session's tests, so it must be filled again when those tests are replaced. CConfigureTime works
 * on one test, in minutes towards the user and in seconds towards the test.
 */
#include "Selection.h"

#include <cctype>
#include <cstdlib>

#include "MedrinStrings.h"
#include "base/Format.h"

namespace medrin {

std::string CSelectionModel::GroupLabel(bool isProtected, bool operating, const std::string& hop, bool stateRead) {
    return std::string(isProtected ? "Protected radio hop " : "Radio hop ") + hop + " (" +
           (!stateRead ? "operating state not read" : operating ? "Operating" : "Not operating") + ")";
}

void CSelectionModel::Fill(CTestSession& session) {
    m_groups.clear();
    m_notOffered.clear();
    for (int owner : session.GetHopOwners()) {
        for (int hop : session.GetHopList(owner)) {
            Group g;
            for (CTestCase* t : session.GetTests(hop, owner)) {
                // Notes are taken before the filter below, so a test that gets no row still says
                // why it is not offered.
                for (const std::string& note : t->GetNotOffered()) m_notOffered.push_back(note);
                if (!t->IsDiagnostic() || t->IsUnavailable()) continue;
                g.tests.push_back(t);
                // checked runs parallel to tests: the same index in both means the same test.
                g.checked.push_back(t->IsSelected());
            }
            // A hop with nothing to offer gets no row.
            if (g.tests.empty()) continue;
            g.label = GroupLabel(session.IsHopProtected(hop, owner), session.IsHopOperating(hop, owner),
                                 session.DescribeHop(hop, owner), session.IsHopStateRead(hop, owner));
            m_groups.push_back(std::move(g));
        }
    }
}

int CSelectionModel::TreeTestCount() const {
    int n = 0;
    for (const Group& g : m_groups) n += static_cast<int>(g.tests.size());
    return n;
}

void CSelectionModel::SetTestChecked(std::size_t group, std::size_t test, bool on) {
    if (group < m_groups.size() && test < m_groups[group].checked.size()) m_groups[group].checked[test] = on;
}

void CSelectionModel::SetGroupChecked(std::size_t group, bool on) {
    if (group >= m_groups.size()) return;
    for (std::size_t i = 0; i < m_groups[group].checked.size(); ++i) m_groups[group].checked[i] = on;
}

void CSelectionModel::SetAllChecked(bool on) {
    for (std::size_t g = 0; g < m_groups.size(); ++g) SetGroupChecked(g, on);
}

bool CSelectionModel::IsGroupChecked(std::size_t group) const {
    // An empty or unknown group counts as unchecked, since the loop below would find nothing
    // against it.
    if (group >= m_groups.size() || m_groups[group].checked.empty()) return false;
    for (bool c : m_groups[group].checked) {
        if (!c) return false;
    }
    return true;
}

bool CSelectionModel::IsRootChecked() const {
    if (m_groups.empty()) return false;
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        if (!IsGroupChecked(g)) return false;
    }
    return true;
}

std::vector<CTestCase*> CSelectionModel::GetCheckedTests() {
    std::vector<CTestCase*> out;
    for (Group& g : m_groups) {
        for (std::size_t i = 0; i < g.tests.size(); ++i) {
            // Unchecked tests are written too, so a later Fill shows the same choice.
            g.tests[i]->SetSelected(g.checked[i]);
            if (g.checked[i]) out.push_back(g.tests[i]);
        }
    }
    return out;
}

std::string CSelectionModel::TotalText(const std::vector<CTestCase*>& checked) {
    int seconds = 0;
    for (CTestCase* t : checked) seconds += t->GetTestingTime();
    // Seconds are summed first and cut to whole minutes once: two tests of 90 seconds give 3
    // minutes, not 2.
    return base::formatCount("Total testing time: %d minutes", seconds / 60);
}

CSelectionModel::Guide CSelectionModel::GetGuide(std::size_t checkedCount, bool selectionRequired) const {
    Guide g;
    // A tree without tests has nothing to choose from: a choice is never asked for there.
    if (TreeTestCount() == 0) {
        g.shown = true;
        g.text = Str(6045);
        g.icon = true;
        g.buttons = 1 | 2;
    } else if (checkedCount == 0 && selectionRequired) {
        g.shown = true;
        g.text = Str(6046);
        // Back alone: Next is not offered while a required choice is still open.
        g.buttons = 1;
    } else {
        g.buttons = 1 | 2;
    }
    return g;
}

CConfigureTime::CConfigureTime(CTestCase* test) : m_test(test) {
    // Without a test the range stays 0 to 0, and Ok and Cancel have nothing to change.
    if (!test) return;
    m_min = test->GetMinTestingTime() / 60;
    m_max = test->GetMaxTestingTime() / 60;
    m_initial = test->GetTestingTime() / 60;
}

std::string CConfigureTime::Title() const {
    return m_test ? m_test->GetName() : std::string();
}

std::string CConfigureTime::RangeText() const {
    return FillInt(FillInt("%d min ... %d min", m_min), m_max);
}

bool CConfigureTime::Ok(const std::string& editText) {
    if (!m_test) return true;
    std::size_t i = 0;
    while (i < editText.size() && std::isspace(static_cast<unsigned char>(editText[i]))) ++i;
    std::size_t j = i;
    while (j < editText.size() && std::isdigit(static_cast<unsigned char>(editText[j]))) ++j;
    // Only a whole number in range is taken; a refused value never reaches the test.
    if (j == i || j - i > 9) return false;
    for (std::size_t k = j; k < editText.size(); ++k) {
        if (!std::isspace(static_cast<unsigned char>(editText[k]))) return false;
    }
    // The limit of 9 digits keeps the value within int. With a range of 1 to 60, " 15 " passes and
    // stores 900 seconds, while "1.5", "-5" and "61" are refused.
    const int minutes = std::atoi(editText.substr(i, j - i).c_str());
    if (minutes < m_min || minutes > m_max) return false;
    m_test->SetTestingTime(minutes * 60);
    m_changed = true;
    return true;
}

void CConfigureTime::Cancel() {
    if (m_test && m_changed) m_test->SetTestingTime(m_initial * 60);
}

}  // namespace medrin
