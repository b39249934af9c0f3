/*
 * Checks the pictures of equipment units in three ways. Table rows pin the picture id that a
 * unit's type, LED state, end and slot lead to. A round trip then takes ids from that same lookup
 * and has each described again, so the lookup and the description must agree on type, LED and end.
 * Last, a selection of ids is painted into a transparent image, whose pixels show where the
 * drawing went and whether two pictures differ.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <set>

#include "shell/equipment/UnitPicture.h"

namespace {

struct Choice {
    const char* name;
    const char* type;
    // 1 is green, 2 yellow and 3 red; the rows with 0, -1 or 4 expect the picture without a LED.
    // For "4x2M" the states 1, 2, 3 and 0 give 1571, 1574, 1573 and 1572, so an id cannot be
    // worked out by adding the state to a base.
    int state;
    bool farEnd;
    // Decides only between the two near "ORVU 19" groups in these rows: "IUA" green is 1604, "IUB"
    // yellow is 1611, and another slot or none gives 1543.
    const char* ownSlot;
    int picture;
};

// googletest finds this overload by argument lookup and prints the row's name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const Choice& c, std::ostream* os) {
    *os << c.name;
}

class PictureChoiceTest : public ::testing::TestWithParam<Choice> {};

TEST_P(PictureChoiceTest, PicksThePictureOfTheTable) {
    const Choice& c = GetParam();
    EXPECT_EQ(tesk::UnitBitmap(c.type, c.state, c.farEnd, c.ownSlot), c.picture);
}

// The last argument turns each row's name into the test's name, so a new row needs a unique name
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    UnitPicture, PictureChoiceTest,
    ::testing::Values(
        // Each LED column of a near unit; a yellow "DAV" is the lowest id of its group.
        Choice{"FourByTwoGreen", "4x2M", 1, false, "", 1571}, Choice{"FourByTwoYellow", "4x2M", 2, false, "", 1574},
        Choice{"FourByTwoRed", "4x2M", 3, false, "", 1573}, Choice{"FourByTwoNoLed", "4x2M", 0, false, "", 1572},
        Choice{"SixteenGreen", "16x2M", 1, false, "", 1599}, Choice{"TvRed", "TV", 3, false, "", 1581},
        Choice{"AuxNoLed", "AUX", -1, false, "", 1576}, Choice{"TormYellow", "TORM", 2, false, "", 1674},
        Choice{"DavYellow", "DAV", 2, false, "", 1600}, Choice{"DavGreen", "DAV", 1, false, "", 1603},
        Choice{"IndoorAGreen", "ORVU 19", 1, false, "IUA", 1604},
        Choice{"IndoorARed", "ORVU 19", 3, false, "IUA", 1606},
        Choice{"IndoorBYellow", "ORVU 19", 2, false, "IUB", 1611},
        Choice{"IndoorBNoLed", "ORVU 19", 4, false, "IUB", 1609},
        Choice{"IndoorElsewhereIsUnknown", "ORVU 19", 1, false, "SLOT5A", 1543},
        Choice{"IndoorNoSlotIsUnknown", "ORVU 19", 0, false, "", 1543},
        Choice{"ZentriGreen", "ZentriVantor", 1, false, "", 1594}, Choice{"CordaneLikeZentri", "Cordane", 2, false, "", 1591},
        Choice{"PolviYellow", "PolviVantor", 2, false, "", 1567}, Choice{"PolviNoLed", "PolviVantor", 0, false, "", 1589},
        Choice{"TreskRed", "TRESK", 3, false, "", 1620},
        // Far-end variants.
        Choice{"FarIndoorGreen", "ORVU 19", 1, true, "IUA", 1651}, Choice{"FarJostRed", "JOST", 3, true, "", 1655},
        Choice{"FarNuboNoLed", "NUBO", 0, true, "", 1658}, Choice{"FarTreskYellow", "TRESK", 2, true, "", 1647},
        Choice{"FarCordane", "Cordane", 1, true, "", 1584}, Choice{"FarPolviRed", "PolviVantor", 3, true, "", 1597},
        Choice{"FarVamo", "VAMO", 1, true, "", 1676}, Choice{"FarZemi", "ZEMI", 2, true, "", 1687},
        Choice{"FarWokaRed", "WOKA", 3, true, "", 1682}, Choice{"FarWokbGreen", "WOKB", 1, true, "", 1691},
        // Unlisted types and variants, and exact case.
        Choice{"UnlistedType", "XYZ", 1, false, "", 1543}, Choice{"NearOnlyTypeAtFarEnd", "TV", 1, true, "", 1543},
        Choice{"FarOnlyTypeAtNearEnd", "JOST", 1, false, "", 1543},
        Choice{"TypeCaseMatters", "tv", 1, false, "", 1543}, Choice{"EmptyType", "", 1, false, "", 1543}),
    [](const ::testing::TestParamInfo<Choice>& i) { return std::string(i.param.name); });

TEST(UnitPicture, EveryTablePictureDescribesItsOwnTypeAndLed) {
    const char* nearTypes[] = {"4x2M", "16x2M", "TV", "AUX", "TORM", "DAV", "ZentriVantor", "PolviVantor", "TRESK"};
    const char* farTypes[] = {"ORVU 19", "JOST", "NUBO", "TRESK", "ZentriVantor", "PolviVantor", "VAMO", "ZEMI",
                              "WOKA", "WOKB"};
    // Shared by all calls of check, so an id may turn up once over all types, ends and slots: 21
    // calls with 4 states each must give 84 different ids. A type that shares its pictures with
    // another cannot be added to the lists.
    std::set<int> seen;
    auto check = [&](const char* type, bool far, const char* slot) {
        for (int state = 1; state <= 4; ++state) {
            const int id = tesk::UnitBitmap(type, state, far, slot);
            EXPECT_TRUE(seen.insert(id).second) << type << " " << state << " id " << id << " used twice";
            const tesk::PictureSpec s = tesk::DescribePicture(id);
            EXPECT_EQ(s.type, type) << id;
            // State 4 stands for the case without a LED, which the description reports as 0.
            EXPECT_EQ(s.led, state == 4 ? 0 : state) << id;
            EXPECT_EQ(s.farEnd, far) << id;
        }
    };
    for (const char* t : nearTypes) check(t, false, "");
    for (const char* t : farTypes) check(t, true, "");
    // The near indoor unit needs a slot here: without one the table expects the unknown picture
    // 1543, and a repeated id would fail the insert.
    check("ORVU 19", false, "IUA");
    check("ORVU 19", false, "IUB");
    EXPECT_EQ(tesk::DescribePicture(1605).side, "A");
    EXPECT_EQ(tesk::DescribePicture(1610).side, "B");
    EXPECT_TRUE(tesk::DescribePicture(tesk::kPicIuBGreyed).greyed);
}

// Drawing: every picture paints something inside its rectangle and nothing outside it.
TEST(UnitPicture, DrawingStaysInsideItsRectangleAndLedsDiffer) {
    auto render = [](int id) {
        // Starting fully transparent makes any pixel with a non-zero alpha one that the drawing
        // touched.
        QImage img(200, 120, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        tesk::DrawPicture(p, QRect(20, 20, 160, 80), id);
        return img;
    };
    for (int id : {1571, 1604, 1609, 1603, 1594, 1588, 1621, 1651, 1543, 1612, 1613, 1675, 1649, 1652, 1639}) {
        const QImage img = render(id);
        bool inside = false, outside = false;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                if (qAlpha(img.pixel(x, y)) == 0) continue;
                // The rectangle covers x 20 to 179 and y 20 to 99; the test allows one pixel more
                // at the left and top and two at the right and bottom.
                const bool in = x >= 19 && x <= 181 && y >= 19 && y <= 101;
                (in ? inside : outside) = true;
            }
        // Needed beside the next check, which a picture that paints nothing would pass.
        EXPECT_TRUE(inside) << id;
        EXPECT_FALSE(outside) << id;
    }
    // The same unit with another LED colour looks different; a greyed body differs from a live one.
    EXPECT_NE(render(1604), render(1606));
    EXPECT_NE(render(1604), render(tesk::kPicIuAGreyed));
}

}  // namespace
