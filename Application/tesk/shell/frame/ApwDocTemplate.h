// One document template per window kind: makes the document, its frame and its view.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "shell/frame/ApwDocument.h"

class QMdiArea;

namespace tesk {
// The classes of one window kind; a kind whose subsystem has not plugged them in has no document.
struct WindowClasses {
    std::function<std::unique_ptr<CapwDocument>()> document;
    std::function<CapwChildFrame*()> frame;  // empty: a plain child frame
    std::function<QWidget*(CapwDocument&)> view;
};
}  // namespace tesk

class CapwDocTemplate {
public:
    CapwDocTemplate(unsigned resourceId, tesk::WindowClasses classes);
    virtual ~CapwDocTemplate();
    CapwDocTemplate(const CapwDocTemplate&) = delete;
    CapwDocTemplate& operator=(const CapwDocTemplate&) = delete;

    unsigned GetResourceId() const { return m_nResourceId; }
    bool CanCreateDocument() const { return static_cast<bool>(m_classes.document); }
    void SetClasses(tesk::WindowClasses classes) { m_classes = std::move(classes); }

    // A new document in a visible frame of area; null when the kind can't make one.
    CapwDocument* OpenDocumentFile(QMdiArea* area);

    // Asks every document, also after one refused; the last refusing one is remembered.
    virtual bool SaveAllModified();
    void CloseAllDocuments();

    std::vector<CapwDocument*> GetDocuments() const;
    // Takes a document that was made elsewhere (tests, documents without a frame).
    CapwDocument* AddDocument(std::unique_ptr<CapwDocument> doc);
    void RemoveDocument(CapwDocument* doc);

    int m_bSkipSaveQuery = 0;
    CapwDocument* m_pRefusingDocument = nullptr;

private:
    unsigned m_nResourceId;
    tesk::WindowClasses m_classes;
    std::vector<std::unique_ptr<CapwDocument>> m_documents;
};
