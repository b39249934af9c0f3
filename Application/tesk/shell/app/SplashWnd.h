// The splash window over the main window at start, and the picture it shares with the about box.
#pragma once
#include <QPixmap>
#include <QWidget>

class QTimer;

class CSplashWnd : public QWidget {
public:
    ~CSplashWnd() override;

    static void EnableSplashScreen(bool enable);
    static bool IsEnabled();
    static void ShowSplashScreen(QWidget* parentFrame);
    static CSplashWnd* Current();
    // A key press or mouse click while the splash is up hides it and is consumed.
    static bool PreTranslateAppMessage(QEvent* e);
    void HideSplashScreen();

    // The 500 x 300 program picture (our own drawing).
    static QPixmap Picture();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit CSplashWnd(QWidget* parent);

    QPixmap m_bitmap;
    QTimer* m_pTimer = nullptr;
    QWidget* m_pMainFrame = nullptr;
};
