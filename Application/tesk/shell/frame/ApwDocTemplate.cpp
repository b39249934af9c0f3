/*
 * Makes and holds the documents of one window kind. OpenDocumentFile builds document, frame and
 * view from the plugged-in factories, in that order, and undoes the earlier steps when a later one
 * fails. The template owns its documents through m_documents; the pointers it hands out are plain
 * ones that go stale once RemoveDocument has run. A document closes itself through
 * OnCloseDocument, which comes back here to be taken off the list.
 */
#include "shell/frame/ApwDocTemplate.h"

#include <QMdiArea>
#include <algorithm>

CapwDocTemplate::CapwDocTemplate(unsigned resourceId, tesk::WindowClasses classes)
    : m_nResourceId(resourceId), m_classes(std::move(classes)) {}

CapwDocTemplate::~CapwDocTemplate() {
    CloseAllDocuments();
}

CapwDocument* CapwDocTemplate::OpenDocumentFile(QMdiArea* area) {
    if (!m_classes.document) return nullptr;
    std::unique_ptr<CapwDocument> doc = m_classes.document();
    if (!doc) return nullptr;
    CapwDocument* d = AddDocument(std::move(doc));
    CapwChildFrame* frame = nullptr;
    try {
        frame = m_classes.frame ? m_classes.frame() : new CapwChildFrame;
        if (!frame) {
            RemoveDocument(d);
            return nullptr;
        }
        frame->SetDocument(d);
        d->m_pFrame = frame;
        if (m_classes.view) {
            QWidget* view = m_classes.view(*d);
            if (!view) {
                // The view could not be made: no window.
                d->m_pFrame = nullptr;
                frame->SetDocument(nullptr);  // the document goes now, the frame a little later
                frame->deleteLater();
                RemoveDocument(d);
                return nullptr;
            }
            d->m_views.push_back(view);
            frame->SetView(view);
        }
    } catch (...) {
        // A window half made goes again, so no list keeps a document without its window.
        if (frame && d->m_pFrame != frame) frame->deleteLater();
        // When the frame is already tied to the document, the document's destructor closes it; the
        // line above covers only a frame not yet tied.
        RemoveDocument(d);
        throw;
    }
    if (area) area->addSubWindow(frame);
    frame->show();
    return d;
}

bool CapwDocTemplate::SaveAllModified() {
    m_pRefusingDocument = nullptr;
    if (m_bSkipSaveQuery) return true;
    bool all = true;
    // Works on a copy of the list, so a document's question cannot disturb the loop by adding to
    // or removing from m_documents.
    for (CapwDocument* d : GetDocuments()) {
        if (!d->SaveModified()) {
            m_pRefusingDocument = d;
            all = false;
        }
    }
    return all;
}

void CapwDocTemplate::CloseAllDocuments() {
    // Closing may close other documents (the equipment window closes the node windows).
    while (!m_documents.empty()) m_documents.back()->OnCloseDocument();
}

std::vector<CapwDocument*> CapwDocTemplate::GetDocuments() const {
    std::vector<CapwDocument*> out;
    for (const auto& d : m_documents) out.push_back(d.get());
    return out;
}

CapwDocument* CapwDocTemplate::AddDocument(std::unique_ptr<CapwDocument> doc) {
    doc->m_pTemplate = this;
    m_documents.push_back(std::move(doc));
    return m_documents.back().get();
}

void CapwDocTemplate::RemoveDocument(CapwDocument* doc) {
    if (m_pRefusingDocument == doc) m_pRefusingDocument = nullptr;
    auto it =
        std::find_if(m_documents.begin(), m_documents.end(), [&](const auto& p) { return p.get() == doc; });
    if (it == m_documents.end()) return;
    // Off the list before it is destroyed, so code run by its destructor no longer finds it here.
    std::unique_ptr<CapwDocument> gone = std::move(*it);
    m_documents.erase(it);
    DestroyClosedDocument(std::move(gone));
}
