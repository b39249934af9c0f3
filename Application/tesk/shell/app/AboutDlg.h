// The about box: the program picture with the title, version and notice, and an OK button.
#pragma once
#include <QDialog>
#include <QPixmap>

class QPushButton;

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The version line as shown: "Version <program> (<product>)".
    static std::string VersionLine();
    QPushButton* GetOkButton() const { return m_pOk; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap m_bitmap;
    QPushButton* m_pOk = nullptr;
};
