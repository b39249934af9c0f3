// The main window's status bar: message pane, hidden progress pane, connection text and connection icon.
#pragma once
#include <QStatusBar>
#include <array>
#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QMainWindow;

class CApwStatusbar : public QStatusBar {
public:
    enum PaneKind { TextPane = 1, ProgressPane = 2, ConnectionTextPane = 3, ConnectionIconPane = 4 };
    static constexpr unsigned kIdProgress = 63451, kIdConnectionText = 63449, kIdConnectionIcon = 63450;

    CApwStatusbar();
    ~CApwStatusbar() override;

    // Becomes the frame's status bar; false when that is not possible.
    bool Create(QMainWindow* parent);

    virtual void SetStatusText(std::int32_t code, const std::string& text);
    virtual std::int32_t GetConnectionIcon() const { return m_nConnectionIcon; }
    virtual std::int32_t SetConnectionIcon(std::int32_t index);
    virtual void SetConnectionText(const std::string& text);
    virtual int StepIt();
    virtual int SetStep(int step);
    virtual int OffsetPos(int delta);
    virtual int SetPos(int pos);
    virtual void SetRange(std::int16_t lower, std::int16_t upper);

    // Previous visibility of the kind; 3 for an unknown kind.
    int ShowPane(int kind, bool visible);
    // 0 done, 1 a kind outside 1-4, 2 a kind given twice.
    int SetPaneOrder(const std::array<unsigned, 4>& order);
    std::array<unsigned, 4> GetPaneOrder() const { return m_order; }
    bool ShowStatusBar(bool show);

    // What the panes show, for the frame and for checks.
    std::string GetPaneText(int kind) const;
    int GetPaneWidth(int kind) const;
    std::vector<unsigned> GetIndicators() const;
    std::int32_t GetStatusCode() const { return m_nStatusCode; }
    bool IsCreated() const { return m_bCreated; }
    QProgressBar* GetProgressCtrl() const { return m_pProgress; }

    // The 16 x 16 picture of an icon index; null for indices without one.
    static QPixmap IconPixmap(int index);

protected:
    void resizeEvent(QResizeEvent* e) override;
    // The message pane shows a message; the bar itself never draws it under the other panes.
    void paintEvent(QPaintEvent* e) override;
    // Panes other windows add (addPermanentWidget) ask for room: ours make way.
    bool event(QEvent* e) override;

private:
    class IconPane;
    void Layout();
    // The width that widgets added beside our panes take at the right end.
    int ReservedWidth() const;

    QLabel* m_pText = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pConnText = nullptr;
    IconPane* m_pIcon = nullptr;
    std::string m_strStatusText;
    std::int32_t m_nStatusCode = 5;
    std::string m_strConnectionText;
    std::int32_t m_nConnectionIcon = 4;
    std::array<unsigned, 4> m_order{1, 2, 3, 4};
    std::array<bool, 5> m_visible{false, true, false, true, true};  // by kind, [0] unused
    std::array<int, 5> m_widths{0, 0, 0, 0, 0};
    std::vector<unsigned> m_indicators;
    int m_nStep = 10;
    bool m_bCreated = false;
    bool m_bShown = true;
};
