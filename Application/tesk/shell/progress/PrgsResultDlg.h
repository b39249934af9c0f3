// Lists what a failed progress run could not read or send, or says so in one sentence.
#pragma once
#include "NodeModel/ProgressInfo.h"
#include "ui/Dialog.h"

class QTreeWidget;
class QWidget;

namespace tesk {
// The report-style list of the progress dialogs: single selection, whole rows, no sorting.
QTreeWidget* MakeReportList(QWidget* parent);
}  // namespace tesk

// The icons Show takes for a failure and for a warning.
constexpr int kIconErrorId = 32513;
constexpr int kIconExclamationId = 32515;

class CPrgsResultDlg : public fw::Dialog {
public:
    explicit CPrgsResultDlg(CQelProgressActor* actor, QWidget* parent = nullptr);
    explicit CPrgsResultDlg(CQelProgressInfo* sink, QWidget* parent = nullptr);

    // icon: 32513 error, 32515 exclamation, 32516 information; code 0 takes the actor's last error.
    // The dialog's result, 0 after a message box, -1 when nothing was shown.
    int Show(int icon, long code = 0);
    // After a read of the node that stands (the connect, a rebuild of the units or the far ends): the
    // reads that failed on the way, each with the node's reason, when any did.
    static void ListNotRead(CQelProgressActor& actor, long code, QWidget* parent);

    int m_nMessageId = -1;
    int GetIconId() const { return m_nIconId; }
    QTreeWidget* List() const { return m_pList; }
    int GetRowCount() const { return m_nRows; }

protected:
    bool onInitDialog() override;

private:
    int FillList();
    void FitColumns();
    // A write is listed whose answer never came: the node may hold either value.
    bool HasUnconfirmed() const;

    QTreeWidget* m_pList;
    CQelProgressActor* m_pActor;
    int m_nColumns = 0;
    int m_nRows = 0;
    int m_nIconId = 32513;
};
