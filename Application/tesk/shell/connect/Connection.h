// Opening and ending a connection to a node from the main frame: Connect, Connect Locally, the
// connection at start, Disconnect; the link is opened and the node read on a progress worker.
#pragma once
#include <QObject>
#include <functional>
#include <string>

class CapwFrameWnd;
class CTeskApp;
class COvraFenkCSError;

class CApwConnection : public QObject {
public:
    CApwConnection(CapwFrameWnd& frame, CTeskApp& app);

    // The frame's connection commands (null before installConnectRoad ran).
    static CApwConnection* Of(CapwFrameWnd& frame);

    // True when the node was read and the equipment window opened (connection state 2).
    bool Connect();
    bool ConnectLocally();
    bool ConnectAtStart(const std::string& node);
    // The serial waypoint from the settings (scanning the speed when it is 0), opened.
    long OpenLocalLink(std::string& address, int& value1, int& value2, COvraFenkCSError* error);
    // A node the user names (as Connect asks, offering `address` first when it is not empty), opened
    // through the node-communication library; false when nothing was chosen or the open failed (the
    // failure is shown).
    bool OpenChosenNode(std::string& address, int& value1, int& value2);
    // The node the user last opened over the network (as it was named), in this run or an earlier one;
    // empty when none was, or when a serial link was opened after it.
    std::string LastNetworkNode() const;
    void Disconnect();
    void CloseConnection();
    // Reads the node into the model under the progress window; failures are reported here.
    long ReadNodeIntoModel(const std::string& address, int value1, int value2);

    // Lets the user pick a node for Connect (UI thread); false when cancelled.
    using NodeChooser = std::function<bool(std::string& address)>;
    static void SetNodeChooser(NodeChooser chooser);
    // The Connect dialog's text: what may be typed, and the configured serial ports.
    static std::string ConnectPromptText();

private:
    long OpenLink(bool serial, std::string& address, int& value1, int& value2, COvraFenkCSError* error);
    // Whether an open went through; a failure is shown, a cancel or "no read" ends quietly.
    bool Opened(long r, const COvraFenkCSError& error);
    // After a successful open: link state 1, read, and state 2 (true) or a disconnect.
    bool ReadAfterOpen(const std::string& address, int value1, int value2);
    void RememberNetworkNode(const std::string& node);

    CapwFrameWnd& m_frame;
    CTeskApp& m_app;
    std::string m_lastNetworkNode;
};

namespace tesk {
// Hooks the connection commands, the connection at start and node security into the shell, and makes
// the model know the node families.
void installConnectRoad();
}  // namespace tesk
