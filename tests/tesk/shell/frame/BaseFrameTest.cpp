/*
 * Checks how a CBaseFrame works out its size around a page and how keys, commands and help
 * requests pass between the frame, its dialog bar and its view. FrameWithBar supplies a status bar
 * and a BarWithButtons, whose handlers only record the command id, so a test can see which button
 * ran. CreateDlgBar has to come before anything that needs the bar. A command started by a letter
 * is posted, so the tests process events before they look at clicked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStatusBar>

#include "shell/frame/BaseFrame.h"

namespace {

class BarWithButtons : public CBaseWndDlgBar {
public:
    std::vector<int> clicked;
    bool InitDialogBar() override {
        auto* ref = new QWidget(this);
        // The object name carries the control id as decimal text. The 90 by 300 size of this
        // widget is what the frame later reports as the bar's width and height.
        ref->setObjectName(QString::number(kIdcBarSizeReference));
        ref->resize(90, 300);
        // The character after the & is the letter that OnMenuChar matches, in lower case: l here,
        // c for Close.
        add(61456, "A&larm Help");
        add(327, "&Close");
        onCommand(61456, [this] { clicked.push_back(61456); });
        onCommand(327, [this] { clicked.push_back(327); });
        return true;
    }

private:
    void add(int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::number(id));
    }
};

class FrameWithBar : public CBaseFrame {
public:
    FrameWithBar() { m_status = new QStatusBar(this); }
    QStatusBar* GetStatusBar() override { return m_status; }

protected:
    CBaseWndDlgBar* MakeDlgBar() override { return new BarWithButtons; }

private:
    QStatusBar* m_status;
};

int captionAndBorders() {
    return CBaseFrame::CyCaption() + 2 * (CBaseFrame::CyDlgFrame() + CBaseFrame::CyBorder());
}

TEST(BaseFrame, WithoutBarSizesAroundTheViewAlone) {
    CBaseFrame f;
    f.ResizeToView(400, 250);
    EXPECT_EQ(f.m_nFrameWidth, 2 * CBaseFrame::CxDlgFrame() + 400);
    EXPECT_EQ(f.m_nFrameHeight, captionAndBorders());
    EXPECT_EQ(f.OnMenuChar('l'), false);
}

TEST(BaseFrame, LowPageIsStretchedToTheBarHeight) {
    FrameWithBar f;
    ASSERT_TRUE(f.CreateDlgBar(2230));
    EXPECT_TRUE(f.CreateDlgBar(2230));  // once only
    QWidget page;
    page.resize(200, 100);
    f.FitToPage(&page);
    EXPECT_EQ(f.m_nBarWidth, 90);
    EXPECT_EQ(f.m_nBarHeight, 300);
    EXPECT_EQ(f.m_nFrameWidth, 90 + 2 * CBaseFrame::CxDlgFrame() + 200);
    EXPECT_EQ(f.m_nFrameHeight, captionAndBorders() + f.GetStatusBar()->height() + 300);
    // The page came in 100 high and is grown to the bar's 300.
    EXPECT_EQ(page.height(), 300);
}

TEST(BaseFrame, AltLetterPostsTheMatchingBarButton) {
    FrameWithBar f;
    ASSERT_TRUE(f.CreateDlgBar(2230));
    auto* bar = static_cast<BarWithButtons*>(f.GetDlgBar());
    EXPECT_TRUE(f.OnMenuChar('l'));
    EXPECT_EQ(bar->m_nMenuChar, unsigned('l'));
    EXPECT_TRUE(bar->clicked.empty());  // posted, not run at once
    QApplication::processEvents();
    EXPECT_EQ(bar->clicked, std::vector<int>{61456});

    // Shift gives an upper-case letter, which never matches.
    bar->clicked.clear();
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_L, Qt::AltModifier | Qt::ShiftModifier, "L");
    QApplication::sendEvent(&f, &shifted);
    QApplication::processEvents();
    EXPECT_TRUE(bar->clicked.empty());

    QKeyEvent altC(QEvent::KeyPress, Qt::Key_C, Qt::AltModifier, "c");
    QApplication::sendEvent(&f, &altC);
    QApplication::processEvents();
    EXPECT_EQ(bar->clicked, std::vector<int>{327});
}

TEST(BaseFrame, BarRoutesItsCommandsBeforeTheView) {
    FrameWithBar f;
    ASSERT_TRUE(f.CreateDlgBar(2230));
    EXPECT_EQ(f.FirstCommandTarget(), f.GetDlgBar());
}

TEST(BaseFrame, BarHelpButtonAsksTheView) {
    class HelpView : public CBaseView {
    public:
        bool OnCommandHelp() override {
            ++asked;
            return true;
        }
        int asked = 0;
    };
    // A plain CBaseFrame is used because BarWithButtons puts its own handler on 61456, which would
    // record the click instead of asking the view.
    CBaseFrame f;
    ASSERT_TRUE(f.CreateDlgBar(2230));
    EXPECT_TRUE(f.GetDlgBar()->ForwardHelp());  // no view yet: nothing to ask
    auto* view = new HelpView;
    f.SetView(view);
    f.GetDlgBar()->OnControlCommand(61456);
    EXPECT_EQ(view->asked, 1);
}

TEST(BaseView, ToNormalStateIsDisabledInTheBase) {
    CBaseView v;
    // The view is the sole target on this route, so no bar or frame can enable 32121 in its place.
    fw::CommandRoute r({&v});
    EXPECT_FALSE(r.query(32121).enabled());
}

}  // namespace
