// Base of every document window's document: its window kind, the close notice and the pending-change
// questions.
#pragma once
#include <QMdiSubWindow>
#include <memory>
#include <string>
#include <vector>

#include "ui/Commands.h"

class CapwDocTemplate;
class CapwDocument;

// The MDI child frame of a document window; closing it closes the document.
class CapwChildFrame : public QMdiSubWindow, public fw::CommandTarget {
public:
    explicit CapwChildFrame(QWidget* parent = nullptr);
    void SetDocument(CapwDocument* doc) { m_pDocument = doc; }
    CapwDocument* GetDocument() const { return m_pDocument; }
    // Closes the frame without asking the document again (the document is closing it).
    void DestroyFromDocument();
    // Puts the document's view into the frame.
    virtual void SetView(QWidget* view) { setWidget(view); }
    // A target that sees commands before the view (the side bar of the node windows).
    virtual fw::CommandTarget* FirstCommandTarget() { return nullptr; }
    // The document has closed this frame; it goes as soon as no code of its own can still run.
    bool IsClosed() const { return m_bDocumentCloses; }
    // Puts the frame wholly inside its MDI client area where it fits: moved up and left, and no larger
    // than the area allows down to its least size. A window the user is dragging is left alone. Done as
    // the frame shows, as it grows and as its area gets smaller.
    void KeepInsideArea();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    CapwDocument* m_pDocument = nullptr;
    bool m_bDocumentCloses = false;
};

class CapwDocument : public fw::CommandTarget {
public:
    CapwDocument() = default;
    virtual ~CapwDocument();
    CapwDocument(const CapwDocument&) = delete;
    CapwDocument& operator=(const CapwDocument&) = delete;

    // Does the window hold edits that are not yet in the node?
    virtual bool HasPendingChanges() { return IsModified(); }
    // Sends this window's own edits now; false when sending failed and the caller must stop.
    virtual bool SendPendingChanges() { return true; }
    // The save-changes question before closing; false keeps the document open.
    virtual bool SaveModified() { return true; }
    // Tells the main frame, then destroys the frames and this document.
    virtual void OnCloseDocument();

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    virtual void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return m_strTitle; }

    QWidget* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
    CapwChildFrame* GetFrame() const { return m_pFrame; }
    CapwDocTemplate* GetDocTemplate() const { return m_pTemplate; }

    int m_nWindowKind = 0;

private:
    friend class CapwDocTemplate;
    CapwDocTemplate* m_pTemplate = nullptr;
    CapwChildFrame* m_pFrame = nullptr;
    std::vector<QWidget*> m_views;
    std::string m_strTitle;
    bool m_bModified = false;
    bool m_bClosing = false;
};

// Destroys a closed document now, or, when it closed under a progress run, once the run's caller has
// returned (CPrgs::AfterRuns).
void DestroyClosedDocument(std::unique_ptr<CapwDocument> doc);
