/*
 * Runs one page loop for a real printer, a PDF file or a preview. runPrintJob asks the printout to
 * prepare, opens the painter, then for each page resets the mapping, lets the printout choose its
 * own and has it draw. The other entry points set up a QPrinter, or take one from the preview, and
 * hand it to that loop.
 */
#include "ui/Print.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "ui/Text.h"

namespace fw {

void Printout::onPrepareDC(PrintDC& dc, PrintInfo& info) {
    // While maxPage is unknown, page 1 passes and page 2 ends the job, so a longer printout must
    // set maxPage or override this.
    info.continuePrinting = info.maxPage != kUnknownMaxPage || info.currentPage == 1;
}

int runPrintJob(Printout& printout, QPrinter& printer, bool preview) {
    PrintInfo info;
    info.preview = preview;
    if (!printout.onPreparePrinting(info)) return -1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        info.fromPage = printer.fromPage();
        info.toPage = printer.toPage() > 0 ? printer.toPage() : kUnknownMaxPage;
    }
    printer.setDocName(toQ(printout.documentName()));
    QPainter painter;
    if (!painter.begin(&printer)) return -1;
    PrintDC dc(painter, printer.logicalDpiX(), printer.logicalDpiY(), true);
    printout.onBeginPrinting(dc, info);
    int printed = 0;
    // The end is read again on every round: a printout learns its length while printing.
    for (info.currentPage = std::max(info.fromPage, info.minPage);
         info.currentPage <= std::min(info.toPage, info.maxPage); ++info.currentPage) {
        info.continuePrinting = true;
        dc.setMapMode(MapMode::Text);
        dc.setWindowOrg(0, 0);
        dc.setViewportOrg(0, 0);
        printout.onPrepareDC(dc, info);
        if (!info.continuePrinting) break;
        // The painter already starts on a first page, so a new one is asked for only between
        // pages; this leaves no blank sheet at the end.
        if (printed > 0 && !printer.newPage()) break;
        const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
        // Computed after onPrepareDC, because the mapping chosen there decides the logical size.
        info.drawRect = dc.toLogical(0, 0, page.width(), page.height());
        printout.onPrint(dc, info);
        ++printed;
    }
    printout.onEndPrinting(dc, info);
    painter.end();
    return printed;
}

int printToPdf(Printout& printout, const std::string& path, const QPageSize& size) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(toQ(path));
    printer.setPageSize(size);
    return runPrintJob(printout, printer);
}

bool printWithDialog(Printout& printout, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dlg(&printer, parent);
    if (dlg.exec() != QDialog::Accepted) return false;
    return runPrintJob(printout, printer) > 0;
}

QPrintPreviewDialog* makePrintPreview(Printout& printout, QWidget* parent) {
    auto* dlg = new QPrintPreviewDialog(parent);
    // Each repaint request runs the whole job again, and the printout is held by reference, so it
    // must outlive the dialog.
    QObject::connect(dlg, &QPrintPreviewDialog::paintRequested, dlg,
                     [&printout](QPrinter* p) { runPrintJob(printout, *p, true); });
    return dlg;
}

}  // namespace fw
