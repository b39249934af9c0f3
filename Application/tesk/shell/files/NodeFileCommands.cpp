#include "shell/files/NodeFileCommands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/FaultTraps.h"
#include "NodeModel/NodeActors.h"
#include "NodeModel/NodeFileIF.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "shell/frame/ApwDocument.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/connect/Connection.h"
#include "shell/equipment/EquipmentEnv.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFile.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"
#include "ui/RecentFiles.h"

namespace {
constexpr const char* kNodeFilesObjectName = "nodeFileCommands";

CEqvView* equipmentView(CapwFrameWnd& frame) {
    return dynamic_cast<CEqvView*>(frame.GetViewSlot(1));
}

// The header of the node file at path when this program wrote it.
bool readOwnHeader(const std::string& path, CFioFileHeader& header) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool own = false;
    {
        CQelStdFile in(f);
        own = header.Read(in) && header.IsOwnFile();
    }
    std::fclose(f);
    return own;
}

// The passwords and communities the user typed, which a node file never holds: one line each.
std::string secretEditsLeftOut(CQelNe* ne) {
    std::string lines;
    if (!ne) return lines;
    ne->WalkCfgLists([&](const std::string& where, const CQelVg::CfgList& items, CQelSb* sb) {
        std::string block;
        if (sb) sb->GetInitialTypeName(block);
        if (!block.empty()) block += ": ";
        for (const CCfgObject* item : items) {
            if (const auto* traps = dynamic_cast<const CCfgFaultTraps*>(item)) {
                for (const auto& row : traps->addedRows())
                    if (!row.community().empty())
                        lines += where + "\t" + block + "the community of trap destination " +
                                 std::to_string(row.index()) + "\n";
            } else if (item->IsSecretValue() && item->IsModified() && !item->IsValueUnknown()) {
                lines += where + "\t" + block + item->GetName() + "\n";
            }
        }
    });
    return lines;
}

std::string asLines(const std::vector<std::string>& changes) {
    std::string lines;
    for (const auto& c : changes) lines += c + "\n";
    return lines;
}

// The AUX cross-connection changes of a kind the connected node did not give: the file marks the kind
// not read and holds none of them.
std::string auxChangesLeftOut(CQelNe* ne) {
    std::vector<std::string> changes;
    if (CQelAuxCCContextIF* aux = ne ? ne->GetAuxCrossConnectionContext() : nullptr) aux->ChangesNotInFile(changes);
    return asLines(changes);
}

// The alarm settings (severity, PI bits, permanent state) changed and not sent: a node file holds none.
std::string alarmEditsLeftOut(CQelNe* ne) {
    std::vector<std::string> changes;
    if (CQelAuxFaultContextIF* faults = ne ? ne->GetAuxFaultContext() : nullptr) faults->UnsentNames(changes, false);
    return asLines(changes);
}

// Writes the model into the file at path. A secret the user typed is not in a node file, nor an AUX
// connection of a kind the node did not give, nor an alarm setting: saved, the file says nothing of them,
// so the user is told which, rather than finding them gone on opening it.
bool saveUnderLock(CQel* model, CFioFileNode& file, const std::string& path, bool connected, QWidget* parent) {
    std::string secrets, aux, alarms;
    bool saved = false;
    {
        // The status poller writes radio items under the model lock; the file is written under it too.
        CQelQueryLock hold(model);
        CQelNe* ne = model ? model->GetNodePtr() : nullptr;
        secrets = secretEditsLeftOut(ne);
        aux = auxChangesLeftOut(ne);
        alarms = alarmEditsLeftOut(ne);
        saved = file.Save(path);
    }
    if (!saved || (secrets.empty() && aux.empty() && alarms.empty())) return saved;
    std::string text;
    if (!secrets.empty())
        text = "A node file holds no passwords or community strings. These changes are not in the file:\n\n" + secrets;
    if (!aux.empty())
        text += std::string(text.empty() ? "" : "\n") +
                "The node did not give its AUX cross-connections of these kinds: the file marks them not read and "
                "holds none. These changes are not in the file:\n\n" +
                aux;
    if (!alarms.empty())
        text += std::string(text.empty() ? "" : "\n") +
                "A node file holds no alarm settings. These changes are not in the file:\n\n" + alarms;
    fw::interaction().message(text + (connected ? "\nThey stay unsent until you send them to the node."
                                                : "\nOpened again, the file holds none of them: its send leaves "
                                                  "them as the node has them."),
                              fw::kOk | fw::kIconInformation, 0, parent);
    return saved;
}
}  // namespace

CApwNodeFiles::CApwNodeFiles(CapwFrameWnd& frame, CTeskApp& app) : QObject(&frame), m_frame(frame), m_app(app) {
    setObjectName(kNodeFilesObjectName);
}

CApwNodeFiles* CApwNodeFiles::Of(CapwFrameWnd& frame) {
    return frame.findChild<CApwNodeFiles*>(kNodeFilesObjectName, Qt::FindDirectChildrenOnly);
}

void CApwNodeFiles::AddRecent(const std::string& path) {
    if (fw::RecentFileList* list = m_app.GetRecentFileList()) list->add(path);
}

void CApwNodeFiles::Opened(const std::string& path) {
    m_app.SetConnectionState(1, path);
    AddRecent(path);
    m_frame.OpenEquipmentView();
    m_frame.OnUpdateFrameTitle();
}

int CApwNodeFiles::OpenNodeFile(QWidget* parent) {
    if (m_app.GetConnectionState() != 0) return m_app.GetConnectionState();
    CFioFileNode file(m_app.GetModel());
    CBaseFioFileDialogParam params(parent ? parent : &m_frame);
    params.SetOpenMode(1);
    std::string path;
    if (file.OpenWithDialog(params, path)) Opened(path);
    return m_app.GetConnectionState();
}

bool CApwNodeFiles::OpenRecentFile(const std::string& path) {
    if (!m_app.GetModel() || path.empty()) return false;
    const int state = m_app.GetConnectionState();
    if (state != 0) {
        const std::string ask =
            "To open a file you should close the active management session.  Do you want to close it now?";
        if (fw::interaction().message(ask, fw::kYesNo | fw::kIconExclamation | fw::kDefButton2) != fw::IdYes)
            return false;
        if (state == 2) {
            if (CApwConnection* c = CApwConnection::Of(m_frame)) c->Disconnect();
        } else {
            CloseNodeFile();
        }
        if (m_app.GetConnectionState() != 0) return false;
    }
    CFioFileNode file(m_app.GetModel());
    if (!file.Open(path)) return false;
    Opened(path);
    return true;
}

void CApwNodeFiles::ShowNewNodeFile() {
    m_app.SetConnectionState(1, {});
    m_frame.OpenEquipmentView();
    m_frame.OnUpdateFrameTitle();
}

bool CApwNodeFiles::SaveNodeFile() {
    const std::string path = m_app.GetNodeFilePath();
    if (path.empty()) return SaveNodeFileAs();
    CFioFileNode file(m_app.GetModel());
    file.SetMirrorsNode(m_app.GetConnectionState() == 2);
    // A file of this program keeps its creation date, comment and the fields the model does not fill.
    CFioFileHeader old(tesk::kNodeFileKind, tesk::kNodeFileFormat);
    if (readOwnHeader(path, old)) file.CopyHeaderFrom(old);
    if (!saveUnderLock(m_app.GetModel(), file, path, m_app.GetConnectionState() == 2, &m_frame)) return false;
    if (CQel* m = m_app.GetModel(); m && m_app.GetConnectionState() == 1) m->ActionOnModel(aom_clear_modified);
    return true;
}

bool CApwNodeFiles::SaveNodeFileAs() {
    CQel* model = m_app.GetModel();
    CEqvView* view = equipmentView(m_frame);
    if (m_app.GetConnectionState() == 2) {
        if (view) view->SuspendAutoRefresh();
        // Declining the read saves the model as it stands.
        if (m_frame.ConfirmReadFromNode()) {
            // The read passes over items holding edits the node has not got, so they survive it.
            CQelReadAllFromNodeProgressActor actor(model, m_app.GetCommCore());
            CPrgs runner(150, false, &m_frame);
            runner.SetActor(&actor);
            runner.StopOnSilence();
            const long r = runner.Refresh();
            const bool cancelled = r == RESULT_CANCELLED || r == QEL_E_STOPPED || r == QEL_E_CANCELLED;
            if (r < 0 && !(cancelled && actor.GetCountOfFailedItems() == 0)) {
                CPrgsResultDlg result(&actor, &m_frame);
                result.m_nMessageId = 137;
                result.Show(32513, r);
            }
            if (r < 0 && cancelled) {
                // With no failure listed above, this says why nothing was saved.
                if (actor.GetCountOfFailedItems() == 0) TellReadCancelled("The node file was not saved", &m_frame);
                if (view) view->ApplyRefreshSettings();
                return false;
            }
            // Parts the read did not get whole go into the file marked so; the user learns it now, not
            // only when the file is opened again.
            if (const std::string unread = model ? model->StorageNotReadText() : std::string(); !unread.empty())
                fw::interaction().message("The node did not give these whole:\n" + unread +
                                              "\nThe file marks them not read: opened again it says so, and its "
                                              "send leaves them on the node as they are.",
                                          fw::kIconExclamation, 0, &m_frame);
        }
        if (view) view->ApplyRefreshSettings();
    }
    CFioFileNode file(model);
    file.SetMirrorsNode(m_app.GetConnectionState() == 2);
    auto* header = dynamic_cast<CFioFileHeader*>(file.GetHeader());
    // The comment box starts with the open file's comment: the user's note goes along.
    if (m_app.GetConnectionState() == 1 && header) {
        CFioFileHeader open(tesk::kNodeFileKind, tesk::kNodeFileFormat);
        if (readOwnHeader(m_app.GetNodeFilePath(), open)) header->SetUserComment(open.GetUserComment());
    }
    CBaseFioFileDialogParam params(&m_frame);
    params.SetOpenMode(0);
    if (m_app.GetConnectionState() == 1) params.SetFileName(m_app.GetNodeFilePath());
    CFioFileDialog dlg(params, file);
    if (dlg.RunModal() != 1) return false;
    // Over a file of this program its creation date and the fields the model does not fill stay, as
    // Save keeps them; the comment is the one in the box.
    if (header) {
        CFioFileHeader target(tesk::kNodeFileKind, tesk::kNodeFileFormat);
        if (readOwnHeader(dlg.GetPathName(), target)) {
            const std::string comment = header->GetUserComment();
            file.CopyHeaderFrom(target);
            header->SetUserComment(comment);
        }
    }
    if (!saveUnderLock(model, file, dlg.GetPathName(), m_app.GetConnectionState() == 2, &m_frame)) return false;
    // Offline the marks stand for unsaved file edits; connected they stand for edits the node has not
    // got, and a file never sends them.
    if (model && m_app.GetConnectionState() == 1) model->ActionOnModel(aom_clear_modified);
    if (m_app.GetConnectionState() == 1) {
        m_app.SetConnectionState(1, dlg.GetPathName());
        AddRecent(dlg.GetPathName());
        m_frame.OnUpdateFrameTitle();
    }
    return true;
}

void CApwNodeFiles::CloseNodeFile() {
    CQel* model = m_app.GetModel();
    CRegistryInfo* settings = m_app.GetRegistryInfo();
    // Only a change is worth the question, the one the title marks; the close setting is about a
    // node's connection, and a file has none.
    (void)settings;
    // The node windows first: an edit a window holds reaches the model only through it.
    if (!eqvEnvironment().AskNodeWindows()) return;
    if (model && model->CheckModel()) {
        switch (fw::interaction().message(tesk::EqvString(1560), fw::kYesNoCancel | fw::kIconExclamation)) {
            case fw::IdYes:
                if (!SaveNodeFileAs()) return;
                break;
            case fw::IdNo:
                break;
            default:
                return;
        }
    }
    m_frame.CloseAskedNodeWindows();
    if (CEqvView* view = equipmentView(m_frame)) {
        view->StopAutoRefresh();
        if (CapwDocument* doc = m_frame.GetDocumentSlot(1)) doc->OnCloseDocument();
    } else if (CApwConnection* c = CApwConnection::Of(m_frame)) {
        c->CloseConnection();
    } else {
        m_app.SetConnectionState(0);
    }
    m_frame.OnUpdateFrameTitle();
}

void tesk::installNodeFileCommands() {
    shellSeams().frameExtensions.push_back([](CapwFrameWnd& frame) {
        CTeskApp* app = AfxGetTeskApp();
        if (!app) return;
        auto* files = new CApwNodeFiles(frame, *app);
        frame.onCommand(32218, [files] { files->OpenNodeFile(); });
        frame.onCommand(32153, [files] { files->SaveNodeFile(); });
        frame.onCommand(32154, [files] { files->SaveNodeFileAs(); });
        frame.onCommand(32155, [files] { files->CloseNodeFile(); });
        frame.GetPort()->on(tesk::msgOpenMRUFile, [files](std::uintptr_t, std::intptr_t l) -> std::intptr_t {
            const auto* path = reinterpret_cast<const std::string*>(l);
            if (path) files->OpenRecentFile(*path);
            return 0;
        });
    });
}
