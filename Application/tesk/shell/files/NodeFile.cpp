/*
 * Reads and writes node files: a fixed-size header of NUL-terminated text fields, then a body that
 * the model loads or saves itself. Opening through the dialog or by path ends in ReadFile, which
 * fills the header, checks the creator tag, hands the rest to ReadBody and turns a failure code
 * into a message. Save runs the other way: the header is filled from the model first, then header
 * and body go to a temporary file. ReadBody relies on the header read just before it for node type
 * and format version. The dialog class moves the user comment between its panel and that same
 * header.
 */
#include "shell/files/NodeFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NodeModel/Qel.h"
#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "ui/Interaction.h"

namespace {
// Why a body that reads well still can't be a node's; null for other failures.
const char* damageReason(long r) {
    switch (r) {
        case QEL_E_FILE_OTHER_FAMILY:
            return "The units in the file do not belong to the node type of its header.";
        case QEL_E_FILE_NO_UNITS:
            return "The file holds no units.";
        case QEL_E_FILE_UNIT_NUMBER:
            return "Several units in the file have the same unit number.";
        case QEL_E_FILE_TEXT:
            return "A text in the file holds control characters or is longer than its item allows.";
        case QEL_E_FILE_VALUE_SIZE:
            return "A value in the file is longer than its item can hold.";
        default:
            return nullptr;
    }
}
// The place name of the default group and site names of a new header.
constexpr const char* kDefaultPlace = "Tamsby";

std::string orNA(const std::string& s) {
    return s.empty() ? std::string("N/A") : s;
}
}  // namespace

// Starts from an all-zero image, so a field not set here reads back as empty text. The model's own
// values replace many of these defaults when the file is saved.
CFioFileHeader::CFioFileHeader(const std::string& fileKind, const std::string& formatVersion) {
    m_image.fill(0);
    Set(kFormatVersion, formatVersion);
    Set(kFileKind, fileKind);
    Set(kHeaderSize, std::to_string(tesk::kNodeFileHeaderSize));
    Set(kCreator, tesk::kNodeFileCreator);
    Set(kGroupName, std::string(kDefaultPlace) + " area group");
    Set(kSiteName, std::string(kDefaultPlace) + " site");
    Set(kNodeName, "Pelta node");
    Set(kFamilyType, "Birrel");
    Set(kReserved, "P/O/L");
    Set(kNodeType, "P/O/L");
    Set(kBusAddress, "0");
    Set(kLmpAddress, "0");
    Set(kProgramName, "VantorManager.exe");
    Set(kVariableType, "0");
    const std::time_t t = base::wallNow();
    std::tm tm{};
    if (localtime_r(&t, &tm)) {
        char date[48];
        // Day, month and year without separators: 5 March 2024 becomes "05032024", eight
        // characters plus the NUL in a field of nine.
        std::snprintf(date, sizeof date, "%02d%02d%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
        Set(kCreationDate, date);
    }
}

std::string CFioFileHeader::Get(Field f) const {
    const char* p = reinterpret_cast<const char*>(m_image.data() + f.offset);
    // The field width bounds the search, so a field from a file that has no NUL can't run on into
    // its neighbour.
    return std::string(p, strnlen(p, f.width));
}

void CFioFileHeader::Set(Field f, const std::string& text) {
    CopyToFixedField(reinterpret_cast<char*>(m_image.data() + f.offset), text, f.width - 1);
}

bool CFioFileHeader::CopyFrom(const std::uint8_t* image) {
    if (!image) return false;
    std::memcpy(m_image.data(), image, m_image.size());
    return true;
}

bool CFioFileHeader::IsOwnFile() const {
    const char* p = reinterpret_cast<const char*>(m_image.data() + kCreator.offset);
    // The 16-character tag and its NUL fill the 17 bytes compared, so a longer text that merely
    // starts with the tag doesn't match.
    return std::strncmp(p, tesk::kNodeFileCreator, kCreator.width) == 0;
}

bool CFioFileHeader::Describe(std::string& text) {
    auto line = [&](const char* label, const std::string& value) {
        text += label;
        text += orNA(value);
        text += "\r\n";
    };
    line("Family type:\t", Get(kFamilyType));
    line("Node type:\t", Get(kNodeType));
    line("Node name:\t", Get(kNodeName));
    line("Site name:\t", Get(kSiteName));
    line("Group name:\t", Get(kGroupName));
    line("Fenk LMP address:\t", Get(kLmpAddress));
    line("Fenk bus address:\t", Get(kBusAddress));
    line("Variable:\t\t", Get(kVariable));
    std::string date = Get(kCreationDate);
    // Only the eight-character form gets dots, "05032024" giving "05.03.2024"; any other text is
    // shown as it stands.
    if (date.size() == 8) date = date.substr(0, 2) + "." + date.substr(2, 2) + "." + date.substr(4);
    line("Creation date:\t", date);
    line("User comment:\t", Get(kUserComment));
    return true;
}

bool CFioFileHeader::FillFromModel(CQel* model) {
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    if (!ne) return false;
    struct Step {
        long (CQelNe::*get)(std::string&);
        Field field;
    };
    // Pairs each getter with its field. The first negative result ends the loop with the earlier
    // fields already overwritten, so after false the header is a mix of old and new values.
    const Step steps[] = {
        {&CQelNe::GetNodeGroupName, kGroupName},       {&CQelNe::GetNodeSiteName, kSiteName},
        {&CQelNe::GetNodeName, kNodeName},             {&CQelNe::GetFamilyType, kFamilyType},
        {&CQelNe::GetNodeType, kNodeType},             {&CQelNe::GetNodeFenkBusAddress, kBusAddress},
        {&CQelNe::GetNodeFenkLMPAddress, kLmpAddress}, {&CQelNe::GetNodeVariableType, kVariableType},
        {&CQelNe::GetNodeVariable, kVariable},
    };
    for (const Step& s : steps) {
        std::string v;
        const long r = (ne->*s.get)(v);
        if (r < 0) return false;
        // What the node never gave is no value of the file's either.
        Set(s.field, r == QEL_S_VALUE_NOT_READ ? std::string() : v);
    }
    std::string version;
    ne->GetVersion(version);
    Set(kNodeVersion, version);
    return true;
}

void CFioFileHeader::SetCurrentFormatVersion() {
    Set(kFormatVersion, tesk::kNodeFileFormat);
}

CFioFile::CFioFile(CQel* model) : m_header(tesk::kNodeFileKind, tesk::kNodeFileFormat), m_pModel(model) {}

bool CFioFile::ReadHeader(CQelFile& file) {
    return file.Seek(0) && m_header.Read(file);
}

bool CFioFile::Verify(CQelFile& file) {
    // A separate header takes the bytes, so checking a candidate file leaves m_header as it was.
    CFioFileHeader probe(tesk::kNodeFileKind, tesk::kNodeFileFormat);
    return file.Seek(0) && probe.Read(file) && probe.IsOwnFile();
}

bool CFioFile::OpenWithDialog(CBaseFioFileDialogParam& params, std::string& path) {
    params.SetOpenMode(1);
    CFioFileDialog dlg(params, *this);
    if (dlg.RunModal() != 1) return false;
    path = dlg.GetPathName();
    return ReadFile(path, true);
}

bool CFioFile::Open(const std::string& path) {
    // The recent-file list may name a file that was replaced meanwhile: check it like the dialog does.
    return ReadFile(path, true);
}

bool CFioFile::ReadFile(const std::string& path, bool checkCreator) {
    fw::WaitCursor wait;
    m_lastOpen = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    struct stat st {};
    // On Linux, fopen can open a directory for reading, so the file type is checked as well.
    if (!f || ::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (f) std::fclose(f);
        ShowFileMessage(6500, path);
        return false;
    }
    long r = QEL_E_FAIL;
    bool headerOk = false;
    std::string refusal;
    {
        CQelStdFile file(f);
        // The creator is checked after the read, so m_header already holds the refused file's
        // fields when this fails.
        headerOk = file.Seek(0) && m_header.Read(file) && (!checkCreator || m_header.IsOwnFile());
        if (headerOk) r = ReadBody(file, path);
        // The text is copied out here because the reader ends with this block, while the messages
        // come after the file is closed.
        refusal = file.Refusal();
    }
    std::fclose(f);
    m_lastOpen = r;
    if (headerOk && r >= 0) return true;
    if (headerOk && r == QEL_E_UNKNOWN_NODE_TYPE) {
        ShowFileMessage2(6502, path, m_header.GetNodeType());
    } else if (const char* why = headerOk ? damageReason(r) : nullptr) {
        std::string text = FioString(6500);
        if (auto p = text.find("%s"); p != std::string::npos) text.replace(p, 2, path);
        // The reader's own text names the item at fault where it knows it.
        fw::interaction().message(text + "\n" + (refusal.empty() ? std::string(why) : refusal),
                                  fw::kOk | fw::kIconExclamation);
    } else if (!(headerOk && r == RESULT_NODEFILE_DECLINED)) {
        // The general text covers what is left, a failed header included. A declined conversion
        // shows nothing, since the user has just answered that question.
        ShowFileMessage(6500, path);
    }
    return false;
}

namespace {
// The file's own text, and the system's reason where the system gave one.
void showSaveFailure(const std::string& path, int error) {
    std::string text = FioString(6501);
    if (auto p = text.find("%s"); p != std::string::npos) text.replace(p, 2, path);
    // Zero means no system error is known, as when a getter of the model failed; only the first
    // text is shown then.
    if (error != 0) text += std::string("\n") + std::strerror(error);
    fw::interaction().message(text, fw::kOk | fw::kIconExclamation);
}
}  // namespace

bool CFioFile::Save(const std::string& path) {
    fw::WaitCursor wait;
    // Written beside the target and renamed over it only when complete, so a failed save
    // leaves the old file as it was.
    base::AtomicFile out;
    if (!out.open(path)) {
        showSaveFailure(path, errno);
        return false;
    }
    bool ok = true;
    int error = 0;
    if (m_pModel) ok = m_header.FillFromModel(m_pModel);
    if (ok) {
        // A header taken over from an older file would otherwise go on naming that file's format
        // version.
        m_header.SetCurrentFormatVersion();
        CQelStdFile file(out.get());
        // Cleared so that a failure that sets no errno isn't blamed on an earlier, unrelated
        // error.
        errno = 0;
        ok = m_header.Write(file) && WriteBody(file, path);
        // Kept at once, because abandon and the message code below may change errno.
        if (!ok) error = errno;
    }
    if (ok) {
        ok = out.commit();
        if (!ok) error = errno;
    }
    if (!ok) {
        out.abandon();
        showSaveFailure(path, error);
    }
    return ok;
}

// Plain text order decides: "01.09.000" against "01.20.000" differs first at '0' and '2', giving
// -1. A text such as "1.20.000" has the wrong length and gives 0, the same as equal versions.
int CompareFormatVersions(const std::string& version, const std::string& current) {
    // "NN.NN.NNN": digits in fixed places, so equal-length texts compare as numbers do.
    auto wellFormed = [](const std::string& v) {
        if (v.size() != 9 || v[2] != '.' || v[5] != '.') return false;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (i != 2 && i != 5 && !std::isdigit(static_cast<unsigned char>(v[i]))) return false;
        return true;
    };
    if (!wellFormed(version) || !wellFormed(current) || version == current) return 0;
    return version < current ? -1 : 1;
}

long CFioFileNode::ReadBody(CQelFile& file, const std::string& path) {
    if (!m_pModel) return QEL_E_FAIL;
    const std::string nodeType = m_header.GetNodeType();
    // Comes before the version question, so the user isn't asked about converting a file whose
    // node type is refused anyway.
    if (const long r = CQel::NodeTypeCheck(nodeType); r < 0) return r;
    const std::string version = m_header.GetFileFormatVersion();
    const bool converted = version != tesk::kNodeFileFormat;
    if (converted) {
        // Older, newer or not a version at all: the question says which.
        const int order = CompareFormatVersions(version, tesk::kNodeFileFormat);
        // The two texts are known to differ here, so an order of 0 can only mean that the file's
        // version is malformed.
        std::string q = FioString(order < 0 ? 6504 : order > 0 ? 6505 : 6506);
        if (auto p = q.find("%s"); p != std::string::npos) {
            q.replace(p, 2, path);
            // The search resumes behind the inserted path, so a "%s" within the path itself isn't
            // taken for the version's place.
            if (auto v = q.find("%s", p + path.size()); v != std::string::npos) q.replace(v, 2, version);
        }
        if (fw::interaction().message(q, fw::kYesNo | fw::kIconExclamation | fw::kDefButton2) != fw::IdYes)
            return RESULT_NODEFILE_DECLINED;
    }
    // The open model is replaced only when the whole body was read.
    const long r = m_pModel->LoadNetworkElement(nodeType, file, version);
    if (r < 0) return r;
    // A loaded body that yields no version of its own falls back on the one in the header.
    if (CQelNe* ne = m_pModel->GetNodePtr()) {
        std::string own;
        ne->GetVersion(own);
        if (own.empty()) ne->SelectVersion(m_header.GetNodeVersion());
    }
    // The converted code is positive, so ReadFile counts it as success; it takes the place of
    // whatever non-negative result the load gave.
    return converted ? RESULT_NODEFILE_CONVERTED : r;
}

bool CFioFileNode::WriteBody(CQelFile& file, const std::string&) {
    CQelNe* ne = m_pModel ? m_pModel->GetNodePtr() : nullptr;
    // Must be set before SaveIntoFile, which writes through this same file object.
    file.SetUnreadWithoutValue(m_bMirrorsNode);
    return ne && ne->SaveIntoFile(file) >= 0;
}

// Gives the starting text of the panel: the stored comment when saving, nothing when opening or
// when the header is of another class.
std::string CFioFileDialog::InitControls(CBaseFioFileHeader* header) {
    auto* own = dynamic_cast<CFioFileHeader*>(header);
    return own && !IsOpenMode() ? own->GetUserComment() : std::string();
}

bool CFioFileDialog::ShowHeader(CBaseFioFileHeader& header) {
    auto* own = dynamic_cast<CFioFileHeader*>(&header);
    // A header of another file kind clears the panel, so the details of a previously selected file
    // don't stay on show.
    if (!own || own->GetFileKind() != tesk::kNodeFileKind) {
        ClearHeader();
        return false;
    }
    return CBaseFioFileDialog::ShowHeader(header);
}

void CFioFileDialog::StoreControls(const std::string& panelText) {
    // FillFromModel leaves the comment field alone, so the text stored here reaches the file on
    // Save, cut to 254 characters.
    if (auto* own = dynamic_cast<CFioFileHeader*>(m_file.GetHeader())) own->SetUserComment(panelText);
}
