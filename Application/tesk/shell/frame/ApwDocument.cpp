#include "shell/frame/ApwDocument.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

#include "shell/app/TeskApp.h"
#include "shell/frame/ApwDocTemplate.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/Prgs.h"
#include "ui/Text.h"

CapwChildFrame::CapwChildFrame(QWidget* parent) : QMdiSubWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void CapwChildFrame::DestroyFromDocument() {
    m_bDocumentCloses = true;
    m_pDocument = nullptr;
    // A read or send of this window's own is moot now; it ends at once.
    CPrgs::CancelRunsIn(this);
    hide();
    deleteLater();
}

bool CapwChildFrame::event(QEvent* e) {
    // A progress run's event loop may be where this frame was closed (a timer, a posted message),
    // with the code of the window that started the run still below it on the stack: the frame goes
    // once that code has returned.
    if (e->type() == QEvent::DeferredDelete && CPrgs::AnyRunUp()) {
        QPointer<CapwChildFrame> self(this);
        CPrgs::AfterRuns([self] { delete self.data(); });
        return true;
    }
    const bool result = QMdiSubWindow::event(e);
    // A window opens inside the client area, and stays there as it grows to what its contents need
    // (a side bar that takes its real size once shown, a list that fills after a read).
    if (e->type() == QEvent::Show) {
        // And stays there when the main window is made smaller (each window watches its own area).
        if (QMdiArea* area = mdiArea()) area->viewport()->installEventFilter(this);
        KeepInsideArea();
        // The area places a new window as it shows; what the window does next is seen from the loop.
        QTimer::singleShot(0, this, [this] { KeepInsideArea(); });
    } else if (e->type() == QEvent::Resize && isVisible()) {
        KeepInsideArea();
    }
    return result;
}

bool CapwChildFrame::eventFilter(QObject* watched, QEvent* e) {
    // Only a smaller area moves windows: a window the user put partly outside stays where it is.
    if (e->type() == QEvent::Resize && mdiArea() && watched == mdiArea()->viewport()) {
        const auto* r = static_cast<QResizeEvent*>(e);
        const QSize old = r->oldSize();
        if (!old.isValid() || r->size().width() < old.width() || r->size().height() < old.height())
            KeepInsideArea();
    }
    return QMdiSubWindow::eventFilter(watched, e);
}

void CapwChildFrame::KeepInsideArea() {
    QMdiArea* area = mdiArea();
    if (!area || !isVisible() || isMaximized() || isMinimized() || isShaded()) return;
    if (QApplication::mouseButtons() != Qt::NoButton) return;
    const QSize room = area->viewport()->size();
    if (room.isEmpty()) return;
    // The least size is the one set, else what the contents need.
    const QSize set = minimumSize(), hint = minimumSizeHint();
    const QSize least(set.width() > 0 ? set.width() : hint.width(),
                      set.height() > 0 ? set.height() : hint.height());
    const QSize size = this->size().boundedTo(room).expandedTo(least).boundedTo(maximumSize());
    if (size != this->size()) resize(size);
    const QPoint at(std::clamp(x(), 0, std::max(0, room.width() - width())),
                    std::clamp(y(), 0, std::max(0, room.height() - height())));
    if (at != pos()) move(at);
}

void CapwChildFrame::closeEvent(QCloseEvent* e) {
    if (m_bDocumentCloses || !m_pDocument) {
        e->accept();
        return;
    }
    CapwDocument* doc = m_pDocument;
    if (!doc->SaveModified()) {
        e->ignore();
        return;
    }
    e->ignore();  // the document destroys this frame itself
    doc->OnCloseDocument();
}

CapwDocument::~CapwDocument() {
    if (m_pFrame) m_pFrame->DestroyFromDocument();
}

void CapwDocument::SetTitle(const std::string& title) {
    m_strTitle = title;
    if (m_pFrame) m_pFrame->setWindowTitle(fw::toQ(title));
}

void CapwDocument::OnCloseDocument() {
    if (m_bClosing) return;
    m_bClosing = true;
    if (CTeskApp* app = AfxGetTeskApp(); app && app->GetMainFrame())
        app->GetMainFrame()->OnWindowClosed(m_nWindowKind);
    if (m_pFrame) {
        m_pFrame->DestroyFromDocument();
        m_pFrame = nullptr;
    }
    m_views.clear();
    if (m_pTemplate)
        m_pTemplate->RemoveDocument(this);  // deletes this
    else
        DestroyClosedDocument(std::unique_ptr<CapwDocument>(this));
}

void DestroyClosedDocument(std::unique_ptr<CapwDocument> doc) {
    // Closed under a progress run, the document stays for its window's code still on the stack.
    if (CPrgs::AnyRunUp()) {
        std::shared_ptr<CapwDocument> keep(std::move(doc));
        CPrgs::AfterRuns([keep] {});
    }
}
