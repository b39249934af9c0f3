/*
 * Checks how a document template asks, opens and cleans up, how the status bar divides its width,
 * and how the about box, the buffered painter and the report list behave. AskedDoc reports to a
 * counter in the test, so a test can tell who was asked to save. The status bar fixture shows its
 * window and then sizes the bar, since pane widths come from the layout at a resize; tests of the
 * state before or at creation build their own bar. Widgets run without the application's main
 * frame.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QFileInfo>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QScrollBar>
#include <QTreeWidget>
#include <memory>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include "shell/app/AboutDlg.h"
#include "shell/frame/ApwDocTemplate.h"
#include "shell/frame/ApwStatusbar.h"
#include "shell/frame/MemDC.h"
#include "shell/app/TeskApp.h"
#include "shell/progress/PrgsResultDlg.h"

namespace {

class AskedDoc : public CapwDocument {
public:
    AskedDoc(bool refuse, int& asked) : m_refuse(refuse), m_asked(asked) {}
    // False means the document refuses to be closed; the call is counted either way.
    bool SaveModified() override {
        ++m_asked;
        return !m_refuse;
    }

private:
    bool m_refuse;
    // A reference to the test's own variable, so the count can be read after the template has
    // dropped the document.
    int& m_asked;
};

TEST(DocTemplate, SkipFlagAnswersWithoutAskingAnyone) {
    CapwDocTemplate t(2229, {});
    int asked = 0;
    t.AddDocument(std::make_unique<AskedDoc>(true, asked));
    // Plants an old refusal to show that the skip path clears it. The document would refuse if
    // asked, so a true answer proves that it was not.
    t.m_pRefusingDocument = t.GetDocuments().front();
    t.m_bSkipSaveQuery = 1;
    EXPECT_TRUE(t.SaveAllModified());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(t.m_pRefusingDocument, nullptr);
}

TEST(DocTemplate, EveryDocumentIsAskedAndTheLastRefusalIsKept) {
    CapwDocTemplate t(8300, {});
    int asked = 0;
    t.AddDocument(std::make_unique<AskedDoc>(true, asked));
    t.AddDocument(std::make_unique<AskedDoc>(false, asked));
    // The second document that refuses, third in the list. A refusal does not stop the round, so
    // all three are asked and this one replaces the first as the one kept.
    CapwDocument* second = t.AddDocument(std::make_unique<AskedDoc>(true, asked));
    EXPECT_FALSE(t.SaveAllModified());
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(t.m_pRefusingDocument, second);
}

TEST(DocTemplate, KindWithoutClassesOpensNothing) {
    // The empty braces give the template no factories for document, frame or view.
    CapwDocTemplate t(5001, {});
    EXPECT_FALSE(t.CanCreateDocument());
    EXPECT_EQ(t.OpenDocumentFile(nullptr), nullptr);
    EXPECT_TRUE(t.GetDocuments().empty());
}

TEST(DocTemplate, AViewThatCannotBeMadeLeavesNoWindowAndNoDocument) {
    int asked = 0;
    bool gone = false;
    struct Doc : AskedDoc {
        Doc(int& asked, bool& gone) : AskedDoc(false, asked), m_gone(gone) {}
        // The flag belongs to the test, so the deletion can be seen after the object is gone.
        ~Doc() override { m_gone = true; }
        bool& m_gone;
    };
    // A QPointer turns null when its widget is deleted, which lets the test tell a frame that
    // waits for deletion from one already gone.
    QPointer<CapwChildFrame> frame;
    tesk::WindowClasses classes;
    classes.document = [&] { return std::make_unique<Doc>(asked, gone); };
    classes.frame = [&] { return frame = new CapwChildFrame; };
    // The failure under test: the null view comes when a document and a frame already exist, so
    // both have to be undone.
    classes.view = [](CapwDocument&) -> QWidget* { return nullptr; };
    CapwDocTemplate t(5001, classes);
    QMdiArea area;
    EXPECT_EQ(t.OpenDocumentFile(&area), nullptr);
    EXPECT_TRUE(t.GetDocuments().empty());
    EXPECT_TRUE(gone);
    EXPECT_TRUE(area.subWindowList().empty());
    // The frame is still alive here, hidden and cut off from its document, because its deletion is
    // deferred.
    ASSERT_FALSE(frame.isNull());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->GetDocument(), nullptr);  // closing it meanwhile asks no freed document
    // No event loop runs in this test, so the deferred deletion has to be delivered by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    // Undoing a failed opening deletes the document without asking it to save.
    EXPECT_EQ(asked, 0);
}

TEST(DocTemplate, DocumentOfKindZeroClosesWithoutTouchingSlots) {
    CapwDocTemplate t(5001, {});
    int asked = 0;
    CapwDocument* d = t.AddDocument(std::make_unique<AskedDoc>(false, asked));
    // The document leaves the template's list in this call, so d is not used afterwards.
    d->OnCloseDocument();  // no application, no main frame: nothing to tell
    EXPECT_TRUE(t.GetDocuments().empty());
}

class StatusBar : public ::testing::Test {
protected:
    void SetUp() override {
        win.resize(800, 600);
        bar = new CApwStatusbar;
        ASSERT_TRUE(bar->Create(&win));
        win.show();  // a hidden widget gets its resize event only when shown
        // Gives the layout its known size: a height of 26 makes the icon pane 26 - 6 = 20 wide.
        bar->resize(800, 26);
    }
    QMainWindow win;
    CApwStatusbar* bar = nullptr;
};

TEST_F(StatusBar, DefaultLayoutSplitsTheWidth) {
    // For a bar of 800 by 26 the connection text gets 400, the icon 20 and the message pane 800 -
    // 400 - 20 - 50 = 330.
    const int W = bar->width(), H = bar->height();
    EXPECT_EQ(bar->GetPaneWidth(CApwStatusbar::ConnectionTextPane), W / 2);
    EXPECT_EQ(bar->GetPaneWidth(CApwStatusbar::ConnectionIconPane), H - 6);
    EXPECT_EQ(bar->GetPaneWidth(CApwStatusbar::ProgressPane), 0);
    EXPECT_EQ(bar->GetPaneWidth(CApwStatusbar::TextPane), W - W / 2 - (H - 6) - 50);
    // Three ids for four panes, as the progress pane starts hidden and has no indicator.
    EXPECT_EQ(bar->GetIndicators(), (std::vector<unsigned>{0, 63449, 63450}));
    EXPECT_FALSE(bar->GetProgressCtrl()->isVisible());
}

// A long message (the commissioning wizard's Finish leaves one) stays in the message pane: the bar
// does not draw it again across the connection panes.
TEST_F(StatusBar, ALongMessageLeavesTheConnectionPanesAlone) {
    bar->SetConnectionText("");
    // Renders the whole bar and cuts out its right end, where the connection panes are. At a width
    // of 800 the cut starts at 800 - 400 - 20 = 380, beyond the 330 pixels of the message pane.
    const auto connectionPanes = [this] {
        QImage image(bar->size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; without the fill two renderings could differ where
        // the bar paints nothing.
        image.fill(Qt::white);
        bar->render(&image);
        const int from = bar->width() - bar->GetPaneWidth(CApwStatusbar::ConnectionTextPane) -
                         bar->GetPaneWidth(CApwStatusbar::ConnectionIconPane);
        return image.copy(from, 0, bar->width() - from, bar->height());
    };
    const QImage before = connectionPanes();
    bar->showMessage(QString(200, QLatin1Char('W')));
    EXPECT_EQ(bar->GetPaneText(CApwStatusbar::TextPane), std::string(200, 'W'));
    EXPECT_TRUE(connectionPanes() == before);
}

TEST_F(StatusBar, NarrowBarKeepsFiftyPixelsForText) {
    bar->resize(120, 26);
    // The usual sum would be 120 - 60 - 20 - 50 = -10, so the lower limit of 50 applies.
    EXPECT_EQ(bar->GetPaneWidth(CApwStatusbar::TextPane), 50);
}

TEST_F(StatusBar, HiddenTextPaneGivesItsRoomToTheConnectionText) {
    // The answers 1 here and 0 below match the state before each call: the text pane was shown,
    // the progress pane hidden. An unknown pane number is answered with 3.
    EXPECT_EQ(bar->ShowPane(CApwStatusbar::TextPane, false), 1);
    const int W = bar->width(), H = bar->height();
    // At 800 by 26 this is 800 - 20 - 50 = 730 instead of 400.
    EXPECT_EQ(bar->GetPaneWidth(CApwStatusbar::ConnectionTextPane), W - (H - 6) - 50);
    EXPECT_EQ(bar->ShowPane(CApwStatusbar::ProgressPane, true), 0);
    EXPECT_EQ(bar->GetPaneWidth(CApwStatusbar::ProgressPane), W / 4);
    EXPECT_EQ(bar->ShowPane(9, true), 3);
}

TEST_F(StatusBar, PaneOrderIsChecked) {
    // Answer 1 is for a number outside 1 to 4 and answer 2 for one given twice. A refused order
    // leaves the old one in force.
    EXPECT_EQ(bar->SetPaneOrder({0, 2, 3, 4}), 1);
    EXPECT_EQ(bar->SetPaneOrder({1, 2, 3, 5}), 1);
    EXPECT_EQ(bar->SetPaneOrder({1, 1, 3, 4}), 2);
    EXPECT_EQ(bar->GetPaneOrder(), (std::array<unsigned, 4>{1, 2, 3, 4}));
    EXPECT_EQ(bar->SetPaneOrder({4, 3, 2, 1}), 0);
    // The reversed order reverses the ids as well, and the hidden progress pane is still left out.
    EXPECT_EQ(bar->GetIndicators(), (std::vector<unsigned>{63450, 63449, 0}));
}

TEST_F(StatusBar, StatusTextGivesWayToTheConnectionTextAtTheNextLayout) {
    bar->SetConnectionText("site12");
    bar->SetStatusText(2, "Reading...");
    // The status text takes over the connection pane, set in by four blanks.
    EXPECT_EQ(bar->GetPaneText(CApwStatusbar::ConnectionTextPane), "    Reading...");
    EXPECT_EQ(bar->GetStatusCode(), 2);
    // The width has to differ from the current one, as Qt sends no resize event for an unchanged
    // size. The new layout brings the connection text back.
    bar->resize(700, 26);
    EXPECT_EQ(bar->GetPaneText(CApwStatusbar::ConnectionTextPane), "site12");
}

TEST(StatusBarEarly, TextSetBeforeCreationShowsAtFirstLayout) {
    QMainWindow win;
    auto* bar = new CApwStatusbar;
    bar->SetConnectionText("early");
    // The answer is 4, not the 3 just set; 4 is an index without a picture, as the icon test
    // shows.
    EXPECT_EQ(bar->SetConnectionIcon(3), 4);
    ASSERT_TRUE(bar->Create(&win));
    EXPECT_EQ(bar->GetPaneText(CApwStatusbar::ConnectionTextPane), "early");
    EXPECT_EQ(bar->GetConnectionIcon(), 3);
    // Without a parent window Create answers false.
    EXPECT_FALSE(CApwStatusbar().Create(nullptr));
}

TEST(StatusBarEarly, DefaultHeightLeavesRoomForTheIcon) {
    QMainWindow win;
    win.resize(640, 480);
    // The bar is deliberately not resized here, so its natural height counts: a pane of height - 6
    // exceeds 16 only from a height of 23.
    auto* bar = new CApwStatusbar;
    ASSERT_TRUE(bar->Create(&win));
    win.show();
    // The icon is drawn only in a pane wider than 16 pixels.
    EXPECT_GT(bar->GetPaneWidth(CApwStatusbar::ConnectionIconPane), 16);
}

TEST(StatusBarIcons, OnlyKnownIndicesHaveAPictureAndTheLampsDiffer) {
    for (int i : {0, 1, 2, 3}) EXPECT_FALSE(CApwStatusbar::IconPixmap(i).isNull()) << i;
    for (int i : {4, -1, 7}) EXPECT_TRUE(CApwStatusbar::IconPixmap(i).isNull()) << i;
    // The three lamps differ.
    const QImage answers = CApwStatusbar::IconPixmap(0).toImage(), silent = CApwStatusbar::IconPixmap(2).toImage(),
                 lost = CApwStatusbar::IconPixmap(1).toImage();
    EXPECT_NE(answers.pixel(8, 4), silent.pixel(8, 4));
    EXPECT_NE(silent.pixel(8, 4), lost.pixel(8, 4));
}

TEST(AboutBox, ShowsBothVersionsAndPlacesOkUnderThePicture) {
    EXPECT_EQ(GetProgramVersionString(), "4.12");
    EXPECT_EQ(GetProductVersionString(), "VM_4.12.0");
    EXPECT_EQ(CAboutDlg::VersionLine(), "Version 4.12 (VM_4.12.0)");
    CAboutDlg dlg;
    const QPushButton* ok = dlg.GetOkButton();
    const int b = ok->height();
    EXPECT_EQ(dlg.width(), 500);
    // The strip under the picture is two button heights tall, which leaves half a button height
    // above and below OK. With b = 24 the dialog is 348 high and the button runs from 312 to 336.
    EXPECT_EQ(dlg.height(), 300 + 2 * b);
    EXPECT_EQ(ok->x(), 500 - ok->width() - b / 2);
    EXPECT_EQ(ok->y(), 300 + b / 2);
    // Centred on the screen by its picture.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(dlg.x(), (screen.width() - 500) / 2);
    // The height of 300 is the picture's alone, so the strip with the button hangs below the
    // centred part.
    EXPECT_EQ(dlg.y(), (screen.height() - 300) / 2);
}

TEST(MemDC, CopiesTheDrawingToTheTargetWhenDone) {
    QImage target(40, 30, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter p(&target);
        // The buffer is filled with this background before drawing, which is why blue shows up
        // wherever the test paints nothing.
        p.setBackground(Qt::blue);
        {
            // The copy to the target happens when mem is destroyed, so its scope must close while
            // p is still active.
            CMemDC mem(p, QRect(10, 10, 20, 10));
            EXPECT_TRUE(mem.IsOffScreen());
            mem.painter().fillRect(QRect(12, 12, 4, 4), Qt::red);
            // Nothing reaches the target before the end.
            EXPECT_EQ(target.pixelColor(13, 13), QColor(Qt::white));
        }
    }
    EXPECT_EQ(target.pixelColor(13, 13), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(25, 15), QColor(Qt::blue));  // background fill
    EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::white));   // outside the rectangle
}

TEST(MemDC, WithoutRectangleCoversTheClipBoxGrownByOne) {
    QImage target(40, 30, QImage::Format_RGB32);
    QPainter p(&target);
    p.setClipRect(QRect(5, 6, 10, 10));
    CMemDC mem(p);
    // The left and top edges move out by one and both sides grow by one: (5, 6, 10, 10) becomes
    // (4, 5, 11, 11), with the right and bottom edges where they were.
    EXPECT_EQ(mem.GetRect(), QRect(4, 5, 11, 11));
}

TEST(MemDC, OnAPrinterDrawsStraightOnItAndLeavesItUsable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("page.pdf"));
    QPainter p;
    ASSERT_TRUE(p.begin(&printer));
    {
        CMemDC mem(p, QRect(0, 0, 200, 100));
        EXPECT_FALSE(mem.IsOffScreen());
        // On a printer the caller's own painter is handed back, so destroying mem must not end it.
        EXPECT_EQ(&mem.painter(), &p);
        mem.painter().drawLine(0, 0, 200, 100);
    }
    // The printer's painter is still the caller's to use and to end.
    EXPECT_TRUE(p.isActive());
    p.drawText(10, 10, "after");
    EXPECT_TRUE(p.end());
    // Looked at after end(), as the PDF is completed only then.
    EXPECT_GT(QFileInfo(dir.filePath("page.pdf")).size(), 0);
}

}  // namespace

// Clicking a cell of a wide column selects the row without scrolling the first column away.
TEST(ReportList, ClickingARowKeepsTheFirstColumnInView) {
    // Made without a parent, so the test owns the list and the unique_ptr deletes it.
    std::unique_ptr<QTreeWidget> list(tesk::MakeReportList(nullptr));
    list->setColumnCount(3);
    list->setColumnWidth(0, 75);
    list->setColumnWidth(1, 150);
    // The columns add up to 525 pixels in a list 260 wide. The third starts at 225 and is cut off,
    // so bringing it fully into view would scroll the first one away.
    list->setColumnWidth(2, 300);
    for (int i = 0; i < 3; ++i)
        new QTreeWidgetItem(list.get(), QStringList{QString::number(i + 1), QStringLiteral("Type"), QStringLiteral("Name")});
    list->resize(260, 150);
    list->show();
    QCoreApplication::processEvents();
    const QModelIndex cell = list->model()->index(1, 2);
    const QPoint at(list->visualRect(cell).left() + 10, list->visualRect(cell).center().y());
    // The click point is 10 pixels into the third column, about x = 235, and has to be visible for
    // the click to be a real case.
    ASSERT_TRUE(list->viewport()->rect().contains(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The mouse events go to the viewport, whose coordinates visualRect uses, and not to the
        // list itself.
        QApplication::sendEvent(list->viewport(), &e);
    }
    // The view scrolls to a clicked cell only after the double-click time has passed.
    QEventLoop wait;
    // The extra 300 ms leave time for a delayed scroll to happen; checking sooner would pass even
    // if the list did scroll.
    QTimer::singleShot(QApplication::doubleClickInterval() + 300, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_TRUE(list->topLevelItem(1)->isSelected());
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
}
