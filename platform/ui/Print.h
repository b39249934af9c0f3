// The page loop shared by print, print preview and PDF: a printout draws its pages through a
// PrintDC in its own logical units.
#pragma once
#include <QPageSize>
#include <string>

#include "ui/PrintDC.h"

class QPrinter;
class QWidget;
class QPrintPreviewDialog;

namespace fw {

constexpr int kUnknownMaxPage = 0xFFFF;

struct PrintInfo {
    int minPage = 1;
    int maxPage = kUnknownMaxPage;  // a printout that knows its length sets it
    int fromPage = 1;
    int toPage = kUnknownMaxPage;
    int currentPage = 1;
    bool continuePrinting = true;
    bool preview = false;
    LRect drawRect;  // the printable page in logical units, set before each page is printed
    void setMaxPage(int n) { maxPage = n; }
};

class Printout {
public:
    virtual ~Printout() = default;
    virtual std::string documentName() const { return "Vantor Manager"; }
    // Before the device exists: may set the page range. False cancels the job.
    virtual bool onPreparePrinting(PrintInfo& info) { return true; }
    virtual void onBeginPrinting(PrintDC& dc, PrintInfo& info) {}
    // Before each page: set the mapping mode. Base: without a known length only page 1 is printed.
    virtual void onPrepareDC(PrintDC& dc, PrintInfo& info);
    virtual void onPrint(PrintDC& dc, PrintInfo& info) = 0;
    virtual void onEndPrinting(PrintDC& dc, PrintInfo& info) {}
};

// Runs the page loop on any printer (real, PDF, preview). Returns the number of pages printed,
// -1 when the job could not start.
int runPrintJob(Printout& printout, QPrinter& printer, bool preview = false);

// Straight to a PDF file; the page count, -1 on failure.
int printToPdf(Printout& printout, const std::string& path, const QPageSize& size = QPageSize(QPageSize::A4));

// The print dialog, then the job; false when cancelled or failed.
bool printWithDialog(Printout& printout, QWidget* parent);

// A preview window on the same loop; the caller runs it (exec()) and deletes it.
QPrintPreviewDialog* makePrintPreview(Printout& printout, QWidget* parent);

}  // namespace fw
