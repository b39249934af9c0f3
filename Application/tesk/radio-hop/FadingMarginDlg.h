// "Measure Fading Margin": the last results of the near and far radios of a hop, a new measurement
// run on a worker under the progress window with Cancel, and the additional results list.
#pragma once
#include <QDialog>
#include <array>
#include <optional>
#include <vector>

#include "radio-hop/FadingMargin.h"

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace radiohop {

class CMeasFadingMarginDlg : public QDialog {
public:
    enum : int { kDo = 189, kAdditional = 190 };
    // partner: the second unit of a protected pair, or -1.
    CMeasFadingMarginDlg(int unit, int partner, bool farEnd, QWidget* parent = nullptr);

    void OnDoMeasurement();
    void OnAdditionalResults();
    bool IsProtected() const { return m_protected; }
    // The field of point (0 near 1, 1 near 2, 2 far 1, 3 far 2), upper or lower.
    QPlainTextEdit* Field(int point, bool lower) const { return m_fields[static_cast<size_t>(point)][lower ? 1 : 0]; }
    QPushButton* AdditionalButton() const { return m_additional; }
    bool HasPoint(int point) const { return m_points[static_cast<size_t>(point)].has_value(); }

private:
    // Adds a reading under its label: the time it was measured, or the result found at opening.
    void Show(int point, const FmReading& r, const std::string& label);
    std::array<std::optional<FmPoint>, 4> m_points;
    std::array<std::array<QPlainTextEdit*, 2>, 4> m_fields{};
    std::array<QGroupBox*, 4> m_groups{};
    QPushButton* m_additional = nullptr;
    bool m_protected = false;
};

// "Fading Margin Additional Results": noise level and maximum RX levels of the measured units.
class CMeasFadingMarginExtra : public QDialog {
public:
    explicit CMeasFadingMarginExtra(QWidget* parent = nullptr);
    void AddUnitItems(unsigned unit, int hop, bool protectedFlag);
    // Reads the items (failures stay unread) and fills the list.
    void Fill();
    QTreeWidget* List() const { return m_list; }

private:
    struct Entry;
    void FitWidthToColumns();
    QTreeWidget* m_list;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

}  // namespace radiohop

namespace tesk {
// Fills the main frame's fading margin tool.
void installFadingMargin();
}  // namespace tesk
