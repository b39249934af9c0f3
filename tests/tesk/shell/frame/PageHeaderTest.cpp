#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "NodeModel/Qel.h"
#include "qel/families/FamilyWorld.h"
#include "shell/frame/PageHeader.h"

namespace {

// A page in low-English units (0.01 inch) on a 100 dpi image, y up from the bottom edge.
struct Page {
    Page() : image(850, 1100, QImage::Format_RGB32), painter(&image), dc(painter, 100, 100, true) {
        image.fill(Qt::white);
        dc.setMapMode(fw::MapMode::LoEnglish);
        dc.setViewportOrg(0, 1100);
        dc.setFont(-12);
    }
    bool drewSomething() const {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
        return false;
    }
    QImage image;
    QPainter painter;
    fw::PrintDC dc;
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
    for (const auto& [type, title] : cases) EXPECT_EQ(CPrintAid::TitleOf(type), title) << type;
}

TEST(PageHeader, HeightsCountAPenOfAtLeastOne) {
    Page page;
    CPrintAid aid(nullptr);
    const int th = page.dc.textMetrics().height;
    ASSERT_GT(th, 0);
    int h = -1;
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
    aid.m_now = [&clock] { return clock; };
    aid.PrintHeader(0, page.dc, page.rect, true);
    const std::string first = aid.m_lastHeader.back();
    clock += 3600;
    aid.PrintHeader(0, page.dc, page.rect, false);
    EXPECT_EQ(aid.m_lastHeader.back(), first);
    EXPECT_EQ(first, "Report View - current node configuration : " + CPrintAid::FormatPrintTime(1700000000));
    aid.PrintHeader(0, page.dc, page.rect, true);
    EXPECT_NE(aid.m_lastHeader.back(), first);
}

TEST(PageHeader, WithoutANetworkElementRowsAreEmptyButDrawn) {
    Page page;
    CQel model;
    CPrintAid aid(&model);
    aid.PrintHeader(4, page.dc, page.rect, true);
    ASSERT_EQ(aid.m_lastHeader.size(), 9u);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(aid.m_lastHeader[static_cast<std::size_t>(i)].empty()) << i;
    EXPECT_EQ(aid.m_lastHeader[8].rfind("Software Management - current software configuration : ", 0), 0u);
    EXPECT_TRUE(page.drewSomething());  // the title and the rule
}

TEST(PageHeader, RowsCarryTheNodeIdentityAndTheFooterThePage) {
    familytest::World world("pelta_single");
    CQelProgressInfo sink;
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

}  // namespace
