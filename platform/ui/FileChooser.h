// The program's file dialog: Qt's own on every desktop, a details list whose columns show whole
// names, sizes and dates, starting in the folder the user last took a file of its kind from (kept
// in the settings store across runs; the home folder before the first). A folder typed (or picked)
// and confirmed opens instead of being taken as the file.
#pragma once
#include <QFileDialog>
#include <string>

namespace fw {

class FileChooser : public QFileDialog {
public:
    // initialPath: a folder, a file in a folder, a bare file name (in the last folder), or empty.
    // kind: which last folder it starts in and keeps (kindOf); dialogs of one kind share it.
    FileChooser(QWidget* parent, const QString& title, const std::string& initialPath,
                const std::string& kind = {});

    // The kind of a dialog: its default extension, else the first extension its filter names
    // ("Text Files (*.txt)|*.txt|..." gives "txt"), in lower case; empty when neither says one.
    static std::string kindOf(const std::string& defaultExt, const std::string& filter);
    // The folder a file of that kind was last taken from; empty before the first or when it is gone.
    static QString lastFolder(const std::string& kind);
    static void setLastFolder(const std::string& kind, const QString& folder);

    void accept() override;
    void done(int result) override;

protected:
    // The chosen file, before the dialog's own checks; false keeps the dialog open.
    virtual bool acceptFile(const QString&) { return true; }
    void showEvent(QShowEvent* e) override;

private:
    void widenColumns();
    std::string m_kind;
};

}  // namespace fw
