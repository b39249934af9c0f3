#include "shell/frame/ApwDocument.h"

#include <QCloseEvent>

#include "shell/frame/ApwDocTemplate.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/app/TeskApp.h"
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
    return QMdiSubWindow::event(e);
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
