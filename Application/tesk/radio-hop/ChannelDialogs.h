// The second-family channel dialogs: the allowed channels for autosearch, one channel of one radio by
// its measured noise, and one channel for both ends of a hop. They only show the caller's lists,
// enforce the choice rules and hand back the result; they never talk to the node.
#pragma once
#include <QDialog>
#include <vector>

#include "radio-hop/ChannelChoice.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace radiohop {

class ChannelListDialog : public QDialog {
public:
    enum : int { kList = 237, kGuardText = 604, kGuardIcon = 605 };
    QTreeWidget* list() const { return m_list; }
    bool guardWarningShown() const;
    // The user's check of a row (what a click on its box does).
    void setRowChecked(int row, bool checked);
    bool rowChecked(int row) const;
    void accept() override;

protected:
    ChannelListDialog(const char* title, unsigned helpContext, QWidget* parent);
    void addRow(const QStringList& columns, bool factoryDisabled, bool guard, bool checked);
    void finishColumns(int sizedToContents);
    void showGuardWarning(bool show);
    virtual void rowChanged(int row, bool checked) = 0;
    virtual bool okAllowed() = 0;
    QLabel* m_note;

private:
    void onItemChanged(QTreeWidgetItem* item);
    QTreeWidget* m_list;
    QLabel* m_guardText;
    QLabel* m_guardIcon;
    std::vector<bool> m_disabled;
    std::vector<bool> m_checked;
    bool m_filling = false;
};

// "Autosearch Channel Selection": the entries' flags say allowed; written only on OK.
class CPolviAutoChannel : public ChannelListDialog {
public:
    CPolviAutoChannel(std::vector<PolviChannelEntry>& channels, QWidget* parent = nullptr);

protected:
    void rowChanged(int row, bool checked) override;
    bool okAllowed() override;

private:
    void updateGuard();
    std::vector<PolviChannelEntry>& m_channels;
};

// What the two single-choice dialogs share: checking a row unchecks every other.
class SingleChannelDialog : public ChannelListDialog {
public:
    bool selectionMade() const { return m_made; }

protected:
    using ChannelListDialog::ChannelListDialog;
    void rowChanged(int row, bool checked) override;
    virtual void selectRow(int row) = 0;
    virtual bool selectedIsGuard() const = 0;
    bool m_made = false;
};

// "Manual Channel Selection": one channel of one radio; connected: unit present (noise checked).
class CPolviManualChannel : public SingleChannelDialog {
public:
    CPolviManualChannel(int initial, const std::vector<PolviChannelEntry>& channels, const std::vector<double>& noise,
                        float limit, bool connected, QWidget* parent = nullptr);
    int GetSelectedIndex() const { return m_selected; }

protected:
    void selectRow(int row) override;
    bool selectedIsGuard() const override;
    bool okAllowed() override;

private:
    const std::vector<PolviChannelEntry>& m_channels;
    const std::vector<double>& m_noise;
    float m_limit;
    bool m_connected;
    int m_initial;
    int m_selected;
};

// One channel for both ends of a hop, the two lists aligned on their common frequencies.
class CLumoHopChannel : public SingleChannelDialog {
public:
    CLumoHopChannel(float nearLimit, float farLimit, int initialNear, const std::vector<PolviHopChannelEntry>& nearList,
                    const std::vector<PolviHopChannelEntry>& farList, QWidget* parent = nullptr);
    // Both indexes, or -1 and -1 without a selection.
    void GetSelection(int& nearIndex, int& farIndex) const;
    const HopAlignment& alignment() const { return m_align; }

protected:
    void selectRow(int row) override;
    bool selectedIsGuard() const override;
    bool okAllowed() override;

private:
    const std::vector<PolviHopChannelEntry>& m_near;
    const std::vector<PolviHopChannelEntry>& m_far;
    float m_nearLimit, m_farLimit;
    int m_initialNear;
    HopAlignment m_align;
    std::vector<int> m_rowFar;  // the far channel of each row, -1: the far end lacks its frequency
    int m_selNear, m_selFar;
};

}  // namespace radiohop
