// The program's file dialog: Qt's own on every desktop, a details list whose columns show whole
// names, sizes and dates, starting in the folder the user last took a file from. A folder typed
// (or picked) and confirmed opens instead of being taken as the file.
#pragma once
#include <QFileDialog>
#include <string>

namespace fw {

class FileChooser : public QFileDialog {
public:
    // initialPath: a folder, a file in a folder, a bare file name (in the last folder), or empty.
    FileChooser(QWidget* parent, const QString& title, const std::string& initialPath);

    // The folder of the last file taken this run; empty before the first.
    static QString lastFolder();
    static void setLastFolder(const QString& folder);

    void accept() override;
    void done(int result) override;

protected:
    // The chosen file, before the dialog's own checks; false keeps the dialog open.
    virtual bool acceptFile(const QString&) { return true; }
    void showEvent(QShowEvent* e) override;

private:
    void widenColumns();
};

}  // namespace fw
