/*
 * Loads fixed-size file headers and runs the open or save dialog that presents them. RunModal
 * prepares the captions, filter and panel text, then either shows the Qt dialog or loops over
 * plain file requests, and both ways judge the chosen path with OnFileNameOK. In open mode that
 * check reads the header through m_file and updates the panel text and enabled flag, which the Qt
 * dialog copies into its widget. In save mode the panel text goes the other way, to StoreControls.
 */
#include "shell/files/FileFramework.h"

#include <sys/stat.h>

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "base/Format.h"
#include "shell/app/HelpTopics.h"
#include "ui/FileChooser.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

std::string FioString(unsigned id) {
    static const std::map<unsigned, std::string> table = {
        {6500, "%s\nFile can not be opened or it is not a valid node file.\nPlease check that path and file name "
               "are correct."},
        {6501, "%s\nFile can not be saved due to a lack of disk space."},
        {6502, "%s\nFile can not be opened because it is not a supported node manager node file. (The file Node "
               "Type = %s)."},
        {6504, "The file %s was created with an older version of the manager. If it is saved using this version of "
               "the node manager it may not open correctly with older versions of the manager. Do you want to "
               "open this file?"},
        {6505, "The file %s was created with a newer version of the manager (file format %s). This version of the "
               "node manager may not read all of it. Do you want to open this file?"},
        {6506, "The file %s has a file format version that is not known (%s). It may not open correctly. Do you "
               "want to open this file?"},
    };
    // An unlisted id gives an empty text, which fill returns unchanged.
    auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
}

namespace {
// Replaces the first and second "%s" of a message text.
std::string fill(std::string text, const std::string& a, const std::string* b = nullptr) {
    if (auto p = text.find("%s"); p != std::string::npos) {
        text.replace(p, 2, a);
        if (b) {
            // The search resumes behind the inserted text, so a "%s" inside the path itself is not
            // taken for the second placeholder. With the path "a%s.x" it starts five characters
            // after p.
            if (auto q = text.find("%s", p + a.size()); q != std::string::npos) text.replace(q, 2, *b);
        }
    }
    return text;
}
}  // namespace

void ShowFileMessage(unsigned id, const std::string& path) {
    fw::interaction().message(fill(FioString(id), path), fw::kOk | fw::kIconExclamation);
}

void ShowFileMessage2(unsigned id, const std::string& path, const std::string& text) {
    fw::interaction().message(fill(FioString(id), path, &text), fw::kOk | fw::kIconExclamation);
}

void CopyToFixedField(char* dst, const std::string& text, std::size_t n) {
    // dst must hold n + 1 bytes. Clearing them all first pads short texts and terminates long
    // ones: with n = 4, "ab" leaves three zero bytes and "abcdef" is cut to "abcd" plus one zero.
    std::memset(dst, 0, n + 1);
    std::memcpy(dst, text.data(), std::min(n, text.size()));
}

bool CBaseFioFileHeader::Read(CQelFile& file) {
    // The bytes go to a temporary buffer first, because a short read straight into MutableData()
    // would leave a mix of old and new header.
    std::vector<std::uint8_t> image(GetSize());
    if (file.Read(image.data(), image.size()) != image.size()) return false;
    std::memcpy(MutableData(), image.data(), image.size());
    return true;
}

bool CBaseFioFileHeader::Write(CQelFile& file) {
    return file.Write(GetData(), GetSize());
}

bool CBaseFioFile::CopyHeaderFrom(const CBaseFioFileHeader& source) {
    CBaseFioFileHeader* own = GetHeader();
    // CopyFrom takes no length and expects a whole image of the receiver's size, so unequal sizes
    // must be refused before the call.
    if (!own || own->GetSize() != source.GetSize()) return false;
    return own->CopyFrom(source.GetData());
}

CBaseFioFileDialog::CBaseFioFileDialog(CBaseFioFileDialogParam& params, CBaseFioFile& file)
    : m_params(params), m_file(file) {}

void CBaseFioFileDialog::PrepareOfn() {
    const bool open = IsOpenMode();
    // The getters return null for an empty text, so captions set by the caller win and only
    // missing ones are filled. The defaults are stored in m_params and stay there for any later
    // dialog that uses the same object.
    if (!m_params.GetOkText()) m_params.SetOkText(open ? GetOpenOkText() : GetSaveOkText());
    if (!m_params.GetCancelText()) m_params.SetCancelText(open ? GetOpenCancelText() : GetSaveCancelText());
    if (!m_params.GetTitle()) m_params.SetTitle(open ? GetOpenTitle() : GetSaveTitle());
    m_strFilter = m_file.GetFilter();
    // InitControls receives null in open mode, where no file has been read yet, so an override
    // must accept that.
    m_strPanel = InitControls(open ? nullptr : m_file.GetHeader());
    m_bPanelEnabled = true;
}

bool CBaseFioFileDialog::ShowHeader(CBaseFioFileHeader& header) {
    m_bPanelEnabled = true;
    std::string text;
    const bool ok = header.Describe(text);
    if (ok) m_strPanel = text;
    return ok;
}

void CBaseFioFileDialog::ClearHeader() {
    m_bPanelEnabled = false;
    m_strPanel.clear();
}

bool CBaseFioFileDialog::CheckSelectedFile(const std::string& path) {
    if (!IsOpenMode()) return true;
    struct stat st {};
    // Turns away directories and other special files before fopen, which can succeed on a
    // directory or block on a pipe.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = false;
    {
        CQelStdFile file(f);
        // The chain stops at the first failure, so ReadHeader runs only on a file that passed
        // Verify. The inner scope ends the wrapper before fclose closes its stream.
        ok = file.Seek(0) && m_file.Verify(file) && m_file.ReadHeader(file);
    }
    std::fclose(f);
    // A verified file whose GetHeader() is null clears the panel but is still accepted, since the
    // result depends on ok alone.
    if (ok && m_file.GetHeader())
        ShowHeader(*m_file.GetHeader());
    else
        ClearHeader();
    return ok;
}

bool CBaseFioFileDialog::OnFileNameOK(const std::string& path) {
    if (!IsOpenMode()) return true;
    // The check runs again on OK because a typed name may never have been highlighted. It also
    // makes the accepted file the last one whose header was read.
    if (CheckSelectedFile(path)) return true;
    ShowFileMessage(6500, path);
    return false;
}

int CBaseFioFileDialog::RunModal() {
    // Must come before both branches, since each uses m_strFilter and m_strPanel and reads the
    // title back from m_params.
    PrepareOfn();
    if (dynamic_cast<fw::QtInteraction*>(&fw::interaction())) return RunQt();
    fw::FileRequest r;
    r.save = !IsOpenMode();
    r.title = m_params.GetTitle() ? m_params.GetTitle() : "";
    r.filter = m_strFilter;
    r.defaultExt = m_file.GetDefaultExt();
    // Turns a pattern such as "*.abc" into "abc"; rfind with position 0 matches at the start only.
    if (r.defaultExt.rfind("*.", 0) == 0) r.defaultExt.erase(0, 2);
    r.initialPath = m_params.GetFileName() ? m_params.GetFileName() : "";
    r.parent = m_params.GetParent();
    // The answerer has no panel: OK on a refused file asks again, as the dialog stays open.
    for (;;) {
        auto chosen = fw::interaction().fileDialog(r);
        if (!chosen) return 2;
        // Nobody can edit a panel here, so the text from InitControls is handed back unchanged.
        if (!IsOpenMode()) StoreControls(m_strPanel);
        if (OnFileNameOK(*chosen)) {
            m_strPath = *chosen;
            return 1;
        }
    }
}

namespace {

// The Qt file chooser with the header panel under its own controls; OK runs the kind check.
class FioQtDialog : public fw::FileChooser {
public:
    FioQtDialog(CBaseFioFileDialog& owner, QWidget* parent, const QString& title,
                const std::string& initialPath, const std::string& kind)
        : fw::FileChooser(parent, title, initialPath, kind), m_owner(owner) {
        setOption(QFileDialog::DontConfirmOverwrite, false);
        m_panel = new QPlainTextEdit(this);
        m_panel->setObjectName("fioHeaderPanel");
        m_panel->setMaximumHeight(140);
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            // Taken before anything is added, so label and panel share one new row below the
            // existing controls. The column span of -1 stretches the panel to the right edge. If
            // the layout is not a grid, neither the panel nor the Help button is placed.
            const int row = grid->rowCount();
            if (!owner.IsOpenMode()) grid->addWidget(new QLabel(QStringLiteral("User comment:"), this), row, 0);
            grid->addWidget(m_panel, row, owner.IsOpenMode() ? 0 : 1, 1, -1);
            if (const unsigned context = owner.GetHelpContext())
                grid->addWidget(tesk::help::addHelp(*this, context), row + 1, grid->columnCount() - 1);
        }
        m_panel->setReadOnly(owner.IsOpenMode());
        if (owner.IsOpenMode()) {
            // The whole header description, one line per field, without scrolling.
            const QFontMetrics fm(m_panel->font());
            // The 140 pixel limit set above must be lifted first, because eleven lines can need
            // more: a line spacing of 16 and a frame of 1 give 16 * 11 + 2 + 8 = 186.
            m_panel->setMaximumHeight(QWIDGETSIZE_MAX);
            m_panel->setMinimumHeight(fm.lineSpacing() * 11 + 2 * m_panel->frameWidth() + 8);
        }
        setPanelText(owner.PanelText());
        sayWhatThePanelIsFor();
        if (owner.IsOpenMode()) {
            QObject::connect(this, &QFileDialog::currentChanged, this, [this](const QString& p) {
                // CheckSelectedFile has to run first because it updates the flag PanelEnabled
                // returns. For a directory it returns before touching that flag, so an enabled
                // panel keeps showing the previous header.
                if (m_owner.CheckSelectedFile(fw::fromQ(p)) || !m_owner.PanelEnabled()) sync();
            });
        }
    }

protected:
    bool acceptFile(const QString& file) override {
        // The comment must be stored here, while the dialog is still open, because RunQt does not
        // read the panel after exec returns.
        if (!m_owner.IsOpenMode()) m_owner.StoreControls(fw::fromQ(m_panel->toPlainText()));
        if (m_owner.OnFileNameOK(fw::fromQ(file))) return true;
        // The refused check may have cleared or disabled the panel state, so the widget is brought
        // in line before the user tries again.
        sync();
        return false;
    }

private:
    void sync() {
        m_panel->setEnabled(m_owner.PanelEnabled());
        setPanelText(m_owner.PanelText());
        sayWhatThePanelIsFor();
    }
    // An empty header panel says what it shows, rather than standing there blank.
    void sayWhatThePanelIsFor() {
        if (!m_owner.IsOpenMode()) return;
        m_panel->setPlaceholderText(m_owner.PanelEnabled()
                                        ? QStringLiteral("Select a file to see its header here.")
                                        : QStringLiteral("The selected file has no header this program can read."));
    }
    // The description's labels end in tabs (two after a short one); one tab stop past the widest
    // label lines the values up instead of running them into their labels.
    void setPanelText(const std::string& text) {
        QString shown = fw::toQ(text);
        // Only header descriptions are reshaped; in save mode the text is the user's own and is
        // shown as it is.
        if (m_owner.IsOpenMode()) {
            shown.remove(QLatin1Char('\r'));
            // The last line's end would open an empty line below it, one more than the panel shows.
            while (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
            // Runs of tabs become one, so a single tab stop can align every value: "Type\t\tX" and
            // "Release\tY" both keep one tab. If "Release" is the widest label at 50 pixels and
            // two spaces take 8, both values start at 58.
            shown.replace(QRegularExpression(QStringLiteral("\t+")), QStringLiteral("\t"));
            const QFontMetrics fm(m_panel->font());
            int widest = 0;
            for (const QString& line : shown.split(QLatin1Char('\n'))) {
                const int tab = line.indexOf(QLatin1Char('\t'));
                // Skips lines without a tab (-1) and lines that start with one (0), as neither has
                // a label to measure.
                if (tab > 0) widest = std::max(widest, fm.horizontalAdvance(line.left(tab)));
            }
            if (widest > 0) m_panel->setTabStopDistance(widest + fm.horizontalAdvance(QStringLiteral("  ")));
        }
        m_panel->setPlainText(shown);
    }
    CBaseFioFileDialog& m_owner;
    QPlainTextEdit* m_panel;
};

}  // namespace

int CBaseFioFileDialog::RunQt() {
    std::string ext = m_file.GetDefaultExt();
    if (ext.rfind("*.", 0) == 0) ext.erase(0, 2);
    FioQtDialog dlg(*this, m_params.GetParent(), fw::toQ(m_params.GetTitle() ? m_params.GetTitle() : ""),
                    m_params.GetFileName() ? m_params.GetFileName() : "",
                    fw::FileChooser::kindOf(ext, m_strFilter));
    dlg.setAcceptMode(IsOpenMode() ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(IsOpenMode() ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (m_params.GetOkText()) dlg.setLabelText(QFileDialog::Accept, fw::toQ(m_params.GetOkText()));
    if (m_params.GetCancelText()) dlg.setLabelText(QFileDialog::Reject, fw::toQ(m_params.GetCancelText()));
    // Qt appends this suffix to a typed name that has none, so the "*." had to be cut off above.
    dlg.setDefaultSuffix(fw::toQ(ext));
    if (!m_strFilter.empty()) dlg.setNameFilters(fw::toQ(fw::qtFileFilter(m_strFilter)).split(QStringLiteral(";;")));
    // m_strPath changes only on acceptance, so after a cancel GetPathName still returns its
    // earlier value.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return 2;
    m_strPath = fw::fromQ(dlg.selectedFiles().front());
    return 1;
}
