#include "shell/connect/Connection.h"

#include <QInputDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "CfgItems/QelResults.h"
#include "NodeModel/NodeActors.h"
#include "NodeModel/Qel.h"
#include "families/ModelExtras.h"
#include "families/Families.h"
#include "base/Format.h"
#include "ovra/AsioTransport.h"
#include "ovra/OvraCore.h"
#include "ovra/Waypoint.h"
#include "shell/frame/ApwDocTemplate.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/connect/ConnectBaudScan.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/progress/PrgsStrings.h"
#include "shell/connect/SecPrivilege.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwStatusbar.h"
#include "ui/Help.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace {

constexpr long RESULT_NODEVERSION_UNSUPPORTED = QEL_RESULT(0x82042801u);
constexpr char kObjectName[] = "connection";
// The settings value that keeps the node last opened over the network across runs.
constexpr char kLastNetworkNodeValue[] = "Last network node";

CApwConnection::NodeChooser& chooser() {
    static CApwConnection::NodeChooser c;
    return c;
}

// Names the user may pick: the built-in node and the node directory.
QStringList KnownNodes() {
    QStringList names{QStringLiteral("demo")};
    for (const std::string& name : ovra::nodeNames())
        if (name != "demo") names << fw::toQ(name);
    return names;
}

bool AskNode(QWidget* parent, std::string& address) {
    if (chooser()) return chooser()(address);
    // Built here rather than with QInputDialog::getItem so that F1 in the prompt opens its help.
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Connect"));
    dialog.setLabelText(fw::toQ(CApwConnection::ConnectPromptText()));
    const QStringList names = KnownNodes();
    dialog.setComboBoxItems(names);
    dialog.setTextValue(address.empty() ? names.value(0) : fw::toQ(address));
    dialog.setComboBoxEditable(true);
    fw::addHelpKey(dialog, [] {
        fw::showHelp(tesk::help::kConnect);
        return true;
    });
    if (dialog.exec() != QDialog::Accepted) return false;
    const QString name = dialog.textValue();
    if (name.trimmed().isEmpty()) return false;
    address = fw::fromQ(name.trimmed());
    return true;
}

// Opens the link on the progress worker, so a slow host or port never freezes the window.
class CLinkOpenActor : public CQelProgressActor {
public:
    CLinkOpenActor(COvraCore* link, bool serial, std::string& address, int& v1, int& v2, COvraFenkCSError* error)
        : m_link(link), m_serial(serial), m_address(address), m_v1(v1), m_v2(v2), m_error(error) {}
    bool IsSendNeeded() override { return false; }
    long ActRefresh(CQelProgressInfo& progress) override {
        CQelProgressActor::ActRefresh(progress);
        progress.SetActionString(tesk::PrgsStr(138), 1);
        if (m_serial) return m_link->OpenT(m_address, m_error);
        return m_link->ConnectToNode(m_address, m_v1, m_v2, m_error);
    }

private:
    COvraCore* m_link;
    bool m_serial;
    std::string& m_address;
    int& m_v1;
    int& m_v2;
    COvraFenkCSError* m_error;
};

// Why serial port n of the options cannot be used, empty when it can (an in-process node always can).
std::string LocalPortProblem(int port) {
    if (port < 1) return "No serial port is set in Manager Options.";
    const std::string device = ovra::portDevice(port);
    if (device.rfind("sim:", 0) == 0) return {};
    const std::string name = "serial port " + std::to_string(port) + " (" + device + ")";
    std::error_code missing;
    if (!std::filesystem::exists(device, missing)) return "There is no " + name + " on this computer.";
    const std::string problem = ovra::serialPortProblem(device);
    if (problem.empty()) return {};
    return "The " + name + " cannot be opened: " + problem + ".";
}

}  // namespace

void CApwConnection::SetNodeChooser(NodeChooser c) {
    chooser() = std::move(c);
}

std::string CApwConnection::ConnectPromptText() {
    std::string text =
        "Node: a name from the list (the built-in node \"demo\" and the nodes file), or host:port of a node "
        "on the network.\nNodes file: " +
        ovra::configDir() + "/nodes";
    const std::vector<std::string> ports = ovra::portEntries();
    text += "\nA node on a serial port is reached with Connect Locally (the port and speed of the options); ";
    if (ports.empty()) {
        text += "no ports are listed in " + ovra::configDir() + "/ports.";
    } else {
        text += "the ports file lists:";
        for (const std::string& p : ports) text += "\n    " + p;
    }
    return text;
}

CApwConnection::CApwConnection(CapwFrameWnd& frame, CTeskApp& app) : QObject(&frame), m_frame(frame), m_app(app) {
    setObjectName(QString::fromLatin1(kObjectName));
    frame.onCommand(32072, [this] { Connect(); });
    frame.onCommand(32199, [this] { ConnectLocally(); });
    frame.onCommand(32090, [this] { Disconnect(); });
    frame.onCommand(32074, [this] { Disconnect(); });
}

CApwConnection* CApwConnection::Of(CapwFrameWnd& frame) {
    return frame.findChild<CApwConnection*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly);
}

long CApwConnection::OpenLink(bool serial, std::string& address, int& value1, int& value2,
                              COvraFenkCSError* error) {
    COvraCore* link = m_app.GetCommCore();
    if (!link) return QEL_E_FAIL;
    link->SetFenkTunnelingMode(false);
    const std::string named = address;
    CLinkOpenActor actor(link, serial, address, value1, value2, error);
    long r;
    {
        CPrgs prgs(138, false, &m_frame);
        prgs.SetActor(&actor);
        r = prgs.Refresh();
    }
    if (r == RESULT_CANCELLED) link->CloseT();  // the open may have finished after all
    if (r >= 0 || r == ovra::RESULT_CONNECT_OK_ALT) RememberNetworkNode(serial ? std::string() : named);
    return r;
}

void CApwConnection::RememberNetworkNode(const std::string& node) {
    m_lastNetworkNode = node;
    base::SettingsStore* store = m_app.GetSettingsStore();
    if (!store) return;
    if (node.empty())
        store->remove(base::Scope::CurrentUser, base::kSettingsKey, kLastNetworkNodeValue);
    else
        store->writeString(base::Scope::CurrentUser, base::kSettingsKey, kLastNetworkNodeValue, node);
}

std::string CApwConnection::LastNetworkNode() const {
    // Kept across runs: a node file prepared offline goes back over the network the node was last
    // reached by, not first through a serial port's scan of speeds.
    base::SettingsStore* store = m_app.GetSettingsStore();
    return store ? store->getString(base::Scope::CurrentUser, base::kSettingsKey, kLastNetworkNodeValue,
                                    m_lastNetworkNode)
                 : m_lastNetworkNode;
}

bool CApwConnection::Opened(long r, const COvraFenkCSError& error) {
    if (r == RESULT_CANCELLED) {
        fw::interaction().message("The node was not connected: opening the connection was cancelled.",
                                  fw::kOk | fw::kIconInformation, 0, &m_frame);
        return false;
    }
    if (r < 0 && r != ovra::RESULT_CONNECT_OK_ALT) {
        std::string text = tesk::PrgsStr(162);
        if (!error.GetErrorText().empty()) text += "\n\nThe Fenk error was: " + error.GetErrorText();
        fw::interaction().message(text, fw::kIconExclamation);
        return false;
    }
    return r != ovra::RESULT_CONNECT_NO_READ;
}

bool CApwConnection::ReadAfterOpen(const std::string& address, int value1, int value2) {
    m_app.SetLinkState(1);
    const long r = ReadNodeIntoModel(address, value1, value2);
    if (r < 0) {
        Disconnect();
        return false;
    }
    m_app.SetConnectionState(2);
    m_frame.OpenEquipmentView();
    // With the equipment window open, password prompts are never refused for their count.
    if (auto* security = dynamic_cast<CSecPrivilegeCore*>(m_app.GetSecurityCore()))
        security->SetNodeWindow(m_frame.GetViewSlot(1) != nullptr);
    return m_app.GetConnectionState() == 2;
}

bool CApwConnection::Connect() {
    if (m_app.GetConnectionState() != 0 || !m_app.GetCommCore()) return false;
    std::string address;
    int value1 = 0, value2 = 0;
    if (!AskNode(&m_frame, address)) return false;  // nothing chosen: as the library's "no read"
    COvraFenkCSError error;
    if (!Opened(OpenLink(false, address, value1, value2, &error), error)) return false;
    if (CQel* model = m_app.GetModel()) model->SetSwdlPacketEffectiveSize(m_app.GetRegistryInfo()->m_nSwdlPacketSize);
    return ReadAfterOpen(address, value1, value2);
}

bool CApwConnection::OpenChosenNode(std::string& address, int& value1, int& value2) {
    if (!m_app.GetCommCore() || !AskNode(&m_frame, address)) return false;
    COvraFenkCSError error;
    return Opened(OpenLink(false, address, value1, value2, &error), error);
}

bool CApwConnection::ConnectLocally() {
    if (m_app.GetConnectionState() != 0) return true;
    std::string address;
    int value1 = 0, value2 = 0;
    COvraFenkCSError error;
    long r;
    {
        fw::WaitCursor wait;
        r = OpenLocalLink(address, value1, value2, &error);
    }
    if (r == QEL_E_OUTOFMEMORY) {
        fw::interaction().message(tesk::PrgsStr(183), fw::kIconError);
        return false;
    }
    if (!Opened(r, error)) return false;
    // The link is open: link state 1, so a disconnect closes it again.
    return ReadAfterOpen(address, value1, value2);
}

bool CApwConnection::ConnectAtStart(const std::string& node) {
    if (!m_app.GetCommCore()) return false;
    std::string address = node;
    int value1 = 0, value2 = 0;
    COvraFenkCSError error;
    if (!Opened(OpenLink(false, address, value1, value2, &error), error)) return false;
    fw::WaitCursor wait;
    // A read that failed was reported: the program stays up without a connection.
    ReadAfterOpen(address, 0, 0);
    return true;
}

long CApwConnection::OpenLocalLink(std::string& address, int& value1, int& value2, COvraFenkCSError* error) {
    address.clear();
    value1 = 0;
    value2 = 1;  // serial: the status text shows the speed
    const int nodeAddress = 4095;
    CRegistryInfo* settings = m_app.GetRegistryInfo();
    COvraCore* link = m_app.GetCommCore();
    if (!settings || !link) return QEL_E_FAIL;
    const int port = settings->m_nSerialPort;
    int speed = settings->m_nSerialSpeed;
    // Without a port that opens there is nothing to scan or open: say so at once.
    if (const std::string problem = LocalPortProblem(port); !problem.empty()) {
        if (error) error->SetError(ovra::kMajorLink, 0, 0, problem);
        return QEL_E_FAIL;
    }
    if (speed == 0) {
        CConnectBaudScanProgressActor scan(link, port, nodeAddress, tesk::PrgsStr(214));
        long r;
        {
            CPrgs prgs(215, false, &m_frame);
            prgs.SetActor(&scan);
            r = prgs.Refresh();
        }
        // Nothing answered at any speed: that is the reason, not a bare failure to open.
        if (r < 0 && r != RESULT_CANCELLED && error && scan.m_scan.m_nFoundSpeed == -1)
            error->SetError(ovra::kMajorTimeout, 0, 0,
                            "No node answered on serial port " + std::to_string(port) + " (" +
                                ovra::portDevice(port) + ") at any speed tried.");
        if (r < 0) return r;
        speed = scan.m_scan.m_nFoundSpeed;
    }
    address = base::formatTemplate(tesk::PrgsStr(117).c_str(), port, speed, nodeAddress);
    return OpenLink(true, address, value1, value2, error);
}

long CApwConnection::ReadNodeIntoModel(const std::string& address, int value1, int value2) {
    CQel* model = m_app.GetModel();
    if (!model) return QEL_E_FAIL;
    const bool fem = m_app.GetRegistryInfo() && m_app.GetRegistryInfo()->m_bFem;
    CQelConnectProgressActor actor(model, m_app.GetCommCore(), address, value1, value2, fem);
    long r;
    {
        fw::WaitCursor wait;
        CPrgs prgs(138, false, &m_frame);
        prgs.SetActor(&actor);
        r = prgs.Refresh();
    }
    if (r >= 0) {
        // Connected without some of the node's values: the user hears which were not read.
        CPrgsResultDlg::ListNotRead(actor, r, &m_frame);
        return r;
    }
    const bool cancelled = r == RESULT_CANCELLED || r == QEL_E_STOPPED || r == QEL_E_CANCELLED;
    // The user stopped the connect: no node is kept, and the reads the Cancel cut short are no fault.
    if (cancelled) {
        TellReadCancelled("The node was not connected", &m_frame);
        return r;
    }
    if (r == QEL_W_UNIT_VERSIONS_INCOMPATIBLE) return r;
    int message = 164;
    if (r == QEL_E_UNKNOWN_NODE_TYPE)
        message = 181;
    else if (r == RESULT_NODEVERSION_UNSUPPORTED)
        message = 182;
    else if (r == QEL_E_EQ_STRUCTURE_READ)
        message = 198;
    else if (r == QEL_E_UNIT_VERSIONS_READ)
        message = 199;
    // Nothing answered (an address that takes the connection but is no node, or a node cut off): said
    // so, not as a node that is still starting.
    if (message == 164 && actor.GetCountOfFailedItems() == 0 && (QelIsLinkStop(r) || QelIsUnconfirmedWrite(r))) {
        fw::interaction().message("Vantor Manager could not read the hardware configuration of the network element: "
                                  "the node did not answer.\nCheck that the address is the node's and that the node "
                                  "is switched on, then connect again.",
                                  fw::kOk | fw::kIconError, 0, &m_frame);
        return r;
    }
    CPrgsResultDlg dlg(&actor, &m_frame);
    dlg.m_nMessageId = message;
    dlg.Show(32513, r);
    return r;
}

void CApwConnection::Disconnect() {
    // The equipment window's question asks the node windows' first, as its close does; a window kept
    // open is shown by them, a disconnect refused leaves the equipment window in front.
    CapwDocument* equipment = m_frame.GetDocumentSlot(1);
    if (!m_frame.AskNodeWindows()) return;
    auto* eqv = dynamic_cast<CEqvDoc*>(equipment);
    if (equipment && !(eqv ? eqv->AskOwnQuestion() : equipment->SaveModified())) {
        m_frame.ActivateIfOpen(equipment);
        return;
    }
    for (int kind : {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16})
        if (CapwDocument* d = m_frame.GetDocumentSlot(kind)) d->OnCloseDocument();
    if (CapwDocument* equipment = m_frame.GetDocumentSlot(1)) equipment->OnCloseDocument();
    // Closing the equipment window may already have ended the connection.
    if (m_app.GetConnectionState() != 0 || m_app.GetLinkState() != 0 || m_app.GetNodePtr()) CloseConnection();
}

void CApwConnection::CloseConnection() {
    fw::WaitCursor wait;
    if (auto* security = dynamic_cast<CSecPrivilegeCore*>(m_app.GetSecurityCore())) security->SetNodeWindow(false);
    if (m_app.GetLinkState() != 0) {
        if (COvraCore* link = m_app.GetCommCore()) link->CloseT();
        m_app.SetLinkState(0);
    }
    if (CQel* model = m_app.GetModel()) model->DeleteNetworkElement();
    const bool wasOpen = m_app.GetConnectionState() != 0;
    m_app.SetConnectionState(0);
    if (!wasOpen) {
        // A connect that failed never set a state to go back from: the status bar still shows its link.
        m_frame.GetStatusBar().SetConnectionIcon(4);
        m_frame.UpdateConnectionStatusText();
    }
}

namespace tesk {

void installConnectRoad() {
    auto& seams = shellSeams();
    // The model must know the node families to build a network element from a node.
    auto& modelFactory = seams.cores[static_cast<std::size_t>(CoreKind::Model)];
    if (modelFactory) {
        modelFactory = [make = modelFactory](CTeskApp& app) -> std::unique_ptr<ShellCore> {
            std::unique_ptr<ShellCore> core = make(app);
            if (auto* model = dynamic_cast<ModelCore*>(core.get()); model && model->GetQel()) {
                QelInstallNodeFamilies(*model->GetQel());
                // Table items and auxiliary contexts of the network elements.
                QelInstallModelExtras();
            }
            return core;
        };
    }
    seams.frameExtensions.push_back([](CapwFrameWnd& frame) {
        if (CTeskApp* app = AfxGetTeskApp()) new CApwConnection(frame, *app);
    });
    seams.closeConnection = [](CapwFrameWnd& frame) {
        if (CApwConnection* c = CApwConnection::Of(frame)) c->CloseConnection();
    };
    seams.connectAtStart = [](CapwFrameWnd& frame, const std::string& node) {
        CApwConnection* c = CApwConnection::Of(frame);
        return c && c->ConnectAtStart(node);
    };
    installNodeSecurity();
}

}  // namespace tesk
