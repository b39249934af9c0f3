#include "shell/frame/ApwDocument.h"

#include <QCloseEvent>

#include "shell/frame/ApwDocTemplate.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/app/TeskApp.h"
#include "ui/Text.h"

CapwChildFrame::CapwChildFrame(QWidget* parent) : QMdiSubWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void CapwChildFrame::DestroyFromDocument() {
    m_bDocumentCloses = true;
    m_pDocument = nullptr;
    hide();
    deleteLater();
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
        delete this;
}
