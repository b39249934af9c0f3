// Texts in a node file: a note's line breaks survive save, open and send, and no other text item
// changes on the way.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "CfgItems/CfgString.h"
#include "NodeModel/QelFile.h"
#include "qel/families/FamilyWorld.h"

namespace {

using TextKey = std::tuple<unsigned, unsigned, unsigned, unsigned>;  // unit, sub-block, fault, item

// Every text item of the unit and its children, by where it sits, as the model holds it.
void CollectTexts(CQelFe& unit, std::map<TextKey, std::string>& out) {
    const unsigned fe = unit.GetFeNumber();
    const auto add = [&](CQelVg::CfgList& items, unsigned sb, unsigned fault) {
        for (CCfgObject* item : items)
            if (auto* text = dynamic_cast<CCfgString*>(item)) {
                // A hardware address is kept as its hex pairs (an unread one as zeros).
                std::string shown;
                out[{fe, sb, fault, item->GetGUID()}] =
                    dynamic_cast<CCfgHexString*>(item) ? item->GetValueAsString(shown) : text->GetValue();
            }
    };
    add(unit.GetCfgListPtr(), 0, 0);
    for (CQelSb* sb : unit.GetSbList()) {
        add(sb->GetCfgListPtr(), sb->GetSbNumber() + 1, 0);
        unsigned n = 0;
        for (CQelFault* f : sb->GetFaultListPtr()) add(f->GetCfgListPtr(), sb->GetSbNumber() + 1, ++n);
    }
    for (CQelFe* child : unit.GetChildren()) CollectTexts(*child, out);
}

TEST(NodeFileTexts, NotesKeepTheirLineBreaksThroughSaveOpenAndSend) {
    familytest::World w("pelta_single");
    familytest::KnownVersions(w.link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    sink.SetOption(0);
    ASSERT_EQ(w.Connect(sink), 0);
    const unsigned fe = w.ne()->FindFe("1")->GetFeNumber();
    const struct {
        const char* what;
        std::string note;
        const char* node;  // what the node holds after the send; null: the text is not sent
    } cases[] = {
        {"CR LF", "Rack 4\r\nShelf 2", "Rack 4\n\nShelf 2"},
        {"CR LF twice and at the end", "a\r\n\r\nb\r\n", "a\n\n\n\nb\n\n"},
        {"LF alone", "Rack 4\nShelf 2", nullptr},
        {"two blanks, as files before kept a line break", "Rack 4  Shelf 2", "Rack 4  Shelf 2"},
        {"backslashes", "C:\\notes\\n \\\\ end\\", "C:\\notes\\n \\\\ end\\"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* notes = dynamic_cast<CCfgString*>(w.ne()->SeekCfgObject(fe, 1057, CFG_NO_PARAM, CFG_NO_PARAM));
        ASSERT_NE(notes, nullptr);
        notes->SetValueFromString(c.note);
        std::map<TextKey, std::string> before, after;
        CollectTexts(*w.ne(), before);

        CQelMemFile file;
        ASSERT_EQ(w.ne()->SaveIntoFile(file), 0);
        file.Seek(0);
        ASSERT_EQ(w.root->LoadNetworkElement("Vantor 19", file, "01.20.000"), 0);
        notes = dynamic_cast<CCfgString*>(w.ne()->SeekCfgObject(fe, 1057, CFG_NO_PARAM, CFG_NO_PARAM));
        ASSERT_NE(notes, nullptr);
        EXPECT_EQ(notes->GetValue(), c.note);
        CollectTexts(*w.ne(), after);
        EXPECT_EQ(after.size(), before.size());
        for (const auto& [key, value] : before) {
            const auto [unit, sb, fault, guid] = key;
            EXPECT_EQ(after[key], value)
                << "unit " << unit << " sub-block " << sb << " fault " << fault << " item " << guid;
        }

        if (!c.node) continue;
        char buffer[4096] = {};
        ASSERT_EQ(notes->WriteIntoNode(&w.link.core(), buffer, sizeof buffer, fe), 0);
        EXPECT_EQ(w.link.node().value("k:4,22,0", static_cast<int>(fe)).value_or("<none>"),
                  std::string(c.node).empty() ? std::string("\\n") : std::string(c.node));
    }
}

}  // namespace
