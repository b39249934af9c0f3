// The main frame's node-file commands: Open, the recent-file entries, Save, Save As and Close.
#pragma once
#include <QObject>
#include <string>

class CapwFrameWnd;
class CTeskApp;
class QWidget;

class CApwNodeFiles : public QObject {
public:
    CApwNodeFiles(CapwFrameWnd& frame, CTeskApp& app);

    // The frame's node-file commands (null before installNodeFileCommands ran).
    static CApwNodeFiles* Of(CapwFrameWnd& frame);

    // The connection state found afterwards (1 when a file was opened).
    int OpenNodeFile(QWidget* parent = nullptr);
    // A recent-file entry: the open session is closed first when the user agrees.
    bool OpenRecentFile(const std::string& path);
    bool SaveNodeFile();
    bool SaveNodeFileAs();
    void CloseNodeFile();
    // After the new-file wizard built a model: a node file without a path, shown in the equipment view.
    void ShowNewNodeFile();

private:
    void Opened(const std::string& path);
    void AddRecent(const std::string& path);

    CapwFrameWnd& m_frame;
    CTeskApp& m_app;
};

namespace tesk {
// Hooks the node-file commands into the main frame.
void installNodeFileCommands();
}  // namespace tesk
