/*
 * Draws report headers and footers on an in-memory page and checks the texts CPrintAid keeps of
 * them, the heights it works out and the title for each print type. Page supplies the image, the
 * mapping and the print rectangle. PrintHeader's last argument starts a new run and takes the
 * time, which later pages of that run repeat. The last two tests connect a simulated node first,
 * because the identity rows are filled from the network element.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "nodesim/src/SimNode.h"
#include "qel/families/FamilyWorld.h"
#include "shell/frame/PageHeader.h"

namespace {

// A page in low-English units (0.01 inch) on a 100 dpi image, y up from the bottom edge.
struct Page {
    // At 100 dpi one unit of 0.01 inch is one pixel, so the image is 8.5 by 11 inches. The
    // viewport origin at 1100 puts y = 0 on the bottom edge: a logical y of 1050 falls on pixel
    // row 1100 - 1050 = 50.
    Page() : image(850, 1100, QImage::Format_RGB32), painter(&image), dc(painter, 100, 100, true) {
        image.fill(Qt::white);
        dc.setMapMode(fw::MapMode::LoEnglish);
        dc.setViewportOrg(0, 1100);
        dc.setFont(-12);
    }
    // The constructor fills the image with white, so a single pixel of another colour proves that
    // something was drawn.
    bool drewSomething() const {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
        return false;
    }
    // The order of these members matters: the painter is built on the image and the dc on the
    // painter, and they are destroyed in reverse, so the painter ends while its image still
    // exists.
    QImage image;
    QPainter painter;
    fw::PrintDC dc;
    // The y axis points up, so the top edge (1050) is the larger number and the bottom edge (50)
    // the smaller.
    fw::LRect rect{50, 1050, 800, 50};
};

TEST(PageHeader, TitleFollowsThePrintType) {
    const std::pair<int, const char*> cases[] = {
        {1, "Script Tool report of script run : "},
        {2, "Script Tool - script commands : "},
        {3, "Script Tool - logged messages : "},
        {4, "Software Management - current software configuration : "},
        {0, "Report View - current node configuration : "},
        {5, "Report View - current node configuration : "},
        {-1, "Report View - current node configuration : "},
    };
    // Types 1 to 4 have titles of their own; 0, 5 and -1 share the node configuration title.
    for (const auto& [type, title] : cases) EXPECT_EQ(CPrintAid::TitleOf(type), title) << type;
}

TEST(PageHeader, HeightsCountAPenOfAtLeastOne) {
    Page page;
    CPrintAid aid(nullptr);
    const int th = page.dc.textMetrics().height;
    ASSERT_GT(th, 0);
    // The header height replaces what was in h: the -1 does not show in the result, nor does the
    // first height in the second one below. The footer height is added instead.
    int h = -1;
    // Without a pen the rule still counts as one unit thick.
    page.painter.setPen(Qt::NoPen);
    aid.GetHeaderHeight(0, page.dc, page.rect, h);
    EXPECT_EQ(h, 1 + 5 * th + 15);
    int f = 7;  // the footer height is added to what the caller had
    aid.GetFooterHeight(0, 1, page.dc, page.rect, f);
    EXPECT_EQ(f, 7 + 1 + 2 * th + 10);
    page.painter.setPen(QPen(Qt::black, 10));  // 10 pixels at 100 dpi: 10 logical units
    aid.GetHeaderHeight(0, page.dc, page.rect, h);
    EXPECT_EQ(h, 10 + 5 * th + 15);
}

TEST(PageHeader, EveryPageOfOneRunShowsTheTimeOfTheFirst) {
    Page page;
    CPrintAid aid(nullptr);
    std::time_t clock = 1700000000;
    // The clock is captured by reference, so moving it on below changes what the next call reads.
    aid.m_now = [&clock] { return clock; };
    aid.PrintHeader(0, page.dc, page.rect, true);
    // The title with the print time is the last row of the header.
    const std::string first = aid.m_lastHeader.back();
    clock += 3600;
    aid.PrintHeader(0, page.dc, page.rect, false);
    EXPECT_EQ(aid.m_lastHeader.back(), first);
    EXPECT_EQ(first, "Report View - current node configuration : " + CPrintAid::FormatPrintTime(1700000000));
    // Passing true again begins a new run, which takes the clock's time, now an hour later.
    aid.PrintHeader(0, page.dc, page.rect, true);
    EXPECT_NE(aid.m_lastHeader.back(), first);
}

TEST(PageHeader, WithoutANetworkElementRowsAreEmptyButDrawn) {
    Page page;
    CQel model;
    CPrintAid aid(&model);
    aid.PrintHeader(4, page.dc, page.rect, true);
    // Eight identity rows and the title row, which is there even when the other eight are empty.
    ASSERT_EQ(aid.m_lastHeader.size(), 9u);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(aid.m_lastHeader[static_cast<std::size_t>(i)].empty()) << i;
    // rfind with position 0 tests for a prefix, as the print time that follows is not fixed.
    EXPECT_EQ(aid.m_lastHeader[8].rfind("Software Management - current software configuration : ", 0), 0u);
    EXPECT_TRUE(page.drewSomething());  // the title and the rule
}

TEST(PageHeader, RowsCarryTheNodeIdentityAndTheFooterThePage) {
    familytest::World world("pelta_single");
    CQelProgressInfo sink;
    // A negative result means the connect failed; the rows below need its network element.
    ASSERT_GE(world.Connect(sink), 0);
    Page page;
    CPrintAid aid(world.root.get());
    aid.PrintHeader(0, page.dc, page.rect, true);
    std::string type;
    world.ne()->GetNodeType(type);
    EXPECT_EQ(aid.m_lastHeader[0], "Vantor Manager");
    EXPECT_EQ(aid.m_lastHeader[1], "Node Type: " + type);
    EXPECT_EQ(aid.m_lastHeader[2].rfind("Node Name: ", 0), 0u);
    aid.PrintFooter(0, 3, page.dc, page.rect);
    ASSERT_EQ(aid.m_lastFooter.size(), 2u);
    EXPECT_EQ(aid.m_lastFooter[0], "Vantor Manager");
    EXPECT_EQ(aid.m_lastFooter[1], "Page (3)");
}

// A name, site or location changed in the program and not got by the node (never sent, or refused) is
// printed marked, never as the node's; one the node never gave is not read. The node's own texts and
// the program's starting ones differ, so a header that prints a wrong source shows it.
TEST(PageHeader, RowsMarkTextsTheNodeHasNotGot) {
    familytest::World world("pelta_single");
    // The node's texts and the refusal have to be in place before Connect, which does the reading.
    world.link.node().setValue("k:4,2,0", "Ridge 12");
    world.link.node().setValue("k:4,6,0", "Old quarry");
    world.link.node().injectFault("k:4,8,0", sim::Fault::RefuseFunctional);
    // The connect goes on past the refusal and answers it.
    CQelProgressInfo sink(prgs_info_refresh);
    sink.SetOption(0);
    world.Connect(sink);
    ASSERT_NE(world.ne(), nullptr);
    Page page;
    CPrintAid aid(world.root.get());
    // With nothing changed in the program yet, both settings of m_bReadNow must give the same
    // rows: two texts from the node and one not read.
    for (const bool readNow : {false, true}) {
        SCOPED_TRACE(readNow ? "read now" : "any read");
        aid.m_bReadNow = readNow;
        aid.PrintHeader(0, page.dc, page.rect, true);
        ASSERT_EQ(aid.m_lastHeader.size(), 9u);
        EXPECT_EQ(aid.m_lastHeader[2], "Node Name: Ridge 12");
        EXPECT_EQ(aid.m_lastHeader[3], "Site Name: Old quarry");
        EXPECT_EQ(aid.m_lastHeader[5], "Location: Not read");
    }
    // Name, site name, site location.
    const unsigned ids[] = {1001, 1005, 1007};
    std::vector<CCfgObject*> items;
    for (unsigned id : ids) {
        // The order of the ids fixes the indices used below: 0 is the name, 1 the site name and 2
        // the location.
        items.push_back(world.ne()->SeekCfgObject(0, id, CFG_NO_PARAM, CFG_NO_PARAM));
        ASSERT_NE(items.back(), nullptr) << id;
    }
    ASSERT_GE(items[0]->SetValueFromString("Typed name"), 0);
    // The value is set and marked as modified but not sent, so the node still holds "Ridge 12".
    // The site name is left untouched as a control and must print as before.
    items[0]->SetAsModified();
    // This is the text the node refused to give: once typed over, the row changes from "Not read"
    // to the marked text.
    ASSERT_GE(items[2]->SetValueFromString("Typed place"), 0);
    items[2]->SetAsModified();
    std::string type;
    world.ne()->GetNodeType(type);
    for (const bool readNow : {false, true}) {
        SCOPED_TRACE(readNow ? "read now" : "any read");
        aid.m_bReadNow = readNow;
        aid.PrintHeader(0, page.dc, page.rect, true);
        ASSERT_EQ(aid.m_lastHeader.size(), 9u);
        EXPECT_EQ(aid.m_lastHeader[1], "Node Type: " + type);
        EXPECT_EQ(aid.m_lastHeader[4].rfind("Fenk Address: ", 0), 0u);
        // The prefix "Fenk Address: " is 14 characters long, so the search starts right behind it
        // and finds no character other than a digit.
        EXPECT_EQ(aid.m_lastHeader[4].find_first_not_of("0123456789", 14), std::string::npos)
            << aid.m_lastHeader[4];
        EXPECT_EQ(aid.m_lastHeader[2], "Node Name: Changed, not sent: Typed name");
        EXPECT_EQ(aid.m_lastHeader[3], "Site Name: Old quarry");
        EXPECT_EQ(aid.m_lastHeader[5], "Location: Changed, not sent: Typed place");
    }
}

}  // namespace
