#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "families/ModelExtras.h"
#include "qel/families/FamilyWorld.h"
#include "shell/files/NodeFile.h"
#include "support/qt/ScriptedInteraction.h"

namespace {

namespace fs = std::filesystem;
using familytest::World;

std::vector<std::uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeAll(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
std::string field(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t width) {
    const char* p = reinterpret_cast<const char*>(bytes.data() + offset);
    return std::string(p, strnlen(p, width));
}
std::string nodeName(CQel& model) {
    std::string name;
    if (model.GetNodePtr()) model.GetNodePtr()->GetNodeName(name);
    return name;
}

class NodeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("h15_nodefile_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A model read from the simulated node, saved to path.
    void SaveNode(World& world, const fs::path& path) {
        CQelProgressInfo sink;
        ASSERT_GE(world.Connect(sink), 0);
        CFioFileNode file(world.root.get());
        ASSERT_TRUE(file.Save(path.string()));
    }

    fs::path dir;
    fw::test::ScriptedInteraction ask;
};

// Also with the auxiliary cross-connections the program keeps beside the model: a file without their
// block (the node's were never read) stays without it, and never gets one that says "none".
TEST_F(NodeFileTest, SaveThenOpenGivesTheSameModel) {
    QelInstallModelExtras();
    World world("pelta_single");
    const fs::path first = dir / "a.nod";
    SaveNode(world, first);
    const auto bytes = readAll(first);
    ASSERT_GT(bytes.size(), tesk::kNodeFileHeaderSize);

    CQel other;
    QelInstallNodeFamilies(other);
    CFioFileNode reader(&other);
    ASSERT_TRUE(reader.Open(first.string()));
    EXPECT_EQ(reader.LastOpenResult() >= 0, true);
    ASSERT_NE(other.GetNodePtr(), nullptr);
    EXPECT_EQ(nodeName(other), nodeName(*world.root));

    // Saving the reopened model writes the same body.
    const fs::path second = dir / "b.nod";
    CFioFileNode writer(&other);
    ASSERT_TRUE(writer.Save(second.string()));
    const auto again = readAll(second);
    EXPECT_TRUE(std::equal(bytes.begin() + 1250, bytes.end(), again.begin() + 1250, again.end()));
    EXPECT_TRUE(ask.messages().empty());
}

TEST_F(NodeFileTest, HeaderIsWrittenFieldByField) {
    World world("pelta_single");
    const fs::path path = dir / "h.nod";
    SaveNode(world, path);
    const auto bytes = readAll(path);
    std::string type, name, site;
    world.ne()->GetNodeType(type);
    world.ne()->GetNodeName(name);
    world.ne()->GetNodeSiteName(site);
    EXPECT_EQ(field(bytes, 0, 6), "1250");
    EXPECT_EQ(field(bytes, 6, 10), "01.20.000");
    EXPECT_EQ(field(bytes, 16, 17), "DravoNodeManager");
    EXPECT_EQ(bytes[32], 0);
    EXPECT_EQ(field(bytes, 438, 81), type);
    EXPECT_EQ(field(bytes, 195, 81), name);
    EXPECT_EQ(field(bytes, 114, 81), site);
    EXPECT_EQ(field(bytes, 529, 81), "VantorManager.exe");
    EXPECT_EQ(field(bytes, 610, 81), "NodeFile");
    EXPECT_EQ(field(bytes, 824, 9).size(), 8u);
    // The reserved field is never written.
    for (std::size_t i = 833; i < 833 + 81; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(NodeFileTest, FieldsAreCutToTheirWidthAndEndWithNul) {
    CFioFileHeader h("NodeFile", "01.20.000");
    h.Set(CFioFileHeader::kNodeName, std::string(200, 'n'));
    h.Set(CFioFileHeader::kVariable, std::string(300, 'v'));
    h.SetUserComment(std::string(400, 'c'));
    EXPECT_EQ(h.Get(CFioFileHeader::kNodeName), std::string(80, 'n'));
    EXPECT_EQ(h.Get(CFioFileHeader::kVariable), std::string(127, 'v'));
    EXPECT_EQ(h.GetUserComment(), std::string(254, 'c'));
    EXPECT_EQ(h.GetData()[195 + 80], 0);
    EXPECT_EQ(h.GetData()[1249], 0);
    // Fields do not spill into their neighbours.
    EXPECT_EQ(h.Get(CFioFileHeader::kFamilyType), "Birrel");

    char buf[6];
    std::memset(buf, 'x', sizeof buf);
    CopyToFixedField(buf, "abcdefgh", 4);
    EXPECT_EQ(std::string(buf, 5), std::string("abcd\0", 5));
    EXPECT_EQ(buf[5], 'x');
}

TEST_F(NodeFileTest, DescribeShowsNAForEmptyFieldsAndTheDateWithDots) {
    CFioFileHeader h("NodeFile", "01.20.000");
    h.Set(CFioFileHeader::kCreationDate, "05032026");
    h.Set(CFioFileHeader::kGroupName, "");
    std::string text;
    ASSERT_TRUE(h.Describe(text));
    EXPECT_NE(text.find("Family type:\tBirrel\r\n"), std::string::npos);
    EXPECT_NE(text.find("Group name:\tN/A\r\n"), std::string::npos);
    EXPECT_NE(text.find("Variable:\t\tN/A\r\n"), std::string::npos);
    EXPECT_NE(text.find("Creation date:\t05.03.2026\r\n"), std::string::npos);
    EXPECT_EQ(text.rfind("User comment:\tN/A\r\n"), text.size() - std::strlen("User comment:\tN/A\r\n"));
}

// Every refused file leaves the open model as it was and says why.
struct BadFile {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
    const char* message;  // start of the expected message after the path line
};

void PrintTo(const BadFile& f, std::ostream* os) {
    *os << f.name;
}

class RefusedFileTest : public NodeFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(RefusedFileTest, IsRefusedAndTheOpenModelIsUntouched) {
    World world("pelta_single");
    const fs::path path = dir / "bad.nod";
    SaveNode(world, path);
    auto bytes = readAll(path);
    GetParam().spoil(bytes);
    writeAll(path, bytes);

    const CQelNe* before = world.ne();
    const std::string name = nodeName(*world.root);
    CFioFileNode reader(world.root.get());
    ask.answerMessage(fw::IdOk);
    EXPECT_FALSE(reader.Open(path.string()));
    EXPECT_EQ(world.ne(), before);
    EXPECT_EQ(nodeName(*world.root), name);
    ASSERT_EQ(ask.messages().size(), 1u);
    EXPECT_EQ(ask.messages()[0].text, path.string() + "\n" + GetParam().message);
    EXPECT_EQ(ask.messages()[0].flags, fw::kOk | fw::kIconExclamation);
}

const char* kNotValid = "File can not be opened or it is not a valid node file.\nPlease check that path and file "
                        "name are correct.";
#define DAMAGED(reason)                                                                                 \
    "File can not be opened or it is not a valid node file.\nPlease check that path and file name are " \
    "correct.\n" reason

// Where the equipment structure starts: after the header and the release info.
std::size_t eqstAt(const std::vector<std::uint8_t>& b) {
    std::uint32_t reli = 0;
    std::memcpy(&reli, b.data() + 1250, 4);
    return 1250 + reli;
}

// The node's name chunk (the network element's key is empty) rewritten with value.
void setNodeName(std::vector<std::uint8_t>& b, const std::string& value) {
    const std::string old = std::string("Pelta North") + '\0';
    const auto at = std::search(b.begin() + 1250, b.end(), old.begin(), old.end());
    ASSERT_NE(at, b.end());
    const std::size_t chunk = static_cast<std::size_t>(at - b.begin()) - 21;
    ASSERT_EQ(std::memcmp(b.data() + chunk + 4, "CIFE", 4), 0);
    std::vector<std::uint8_t> head(b.begin() + static_cast<std::ptrdiff_t>(chunk) + 8,
                                   b.begin() + static_cast<std::ptrdiff_t>(chunk) + 17);  // k, key, id
    const auto v = static_cast<std::uint32_t>(value.size() + 1);
    const std::uint32_t length = 1 + v + 20;
    std::vector<std::uint8_t> now(8);
    std::memcpy(now.data(), &length, 4);
    std::memcpy(now.data() + 4, "CIFE", 4);
    now.insert(now.end(), head.begin(), head.end());
    now.resize(now.size() + 4);
    std::memcpy(now.data() + now.size() - 4, &v, 4);
    now.insert(now.end(), value.begin(), value.end());
    now.push_back(0);
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(chunk), at + static_cast<std::ptrdiff_t>(old.size()));
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(chunk), now.begin(), now.end());
}

INSTANTIATE_TEST_SUITE_P(
    NodeFile, RefusedFileTest,
    ::testing::Values(
        BadFile{"WrongCreatorTag", [](auto& b) { b[16] = 'X'; }, kNotValid},
        BadFile{"CreatorTagWithoutNul", [](auto& b) { b[32] = 'x'; }, kNotValid},
        BadFile{"TruncatedHeader", [](auto& b) { b.resize(1249); }, kNotValid},
        BadFile{"EmptyFile", [](auto& b) { b.clear(); }, kNotValid},
        BadFile{"CorruptedBody", [](auto& b) { b.resize(1250 + (b.size() - 1250) / 2); }, kNotValid},
        BadFile{"GarbageBody",
                [](auto& b) {
                    for (std::size_t i = 1250; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
                },
                kNotValid},
        BadFile{"UnknownNodeType",
                [](auto& b) {
                    std::memset(b.data() + 438, 0, 81);
                    std::memcpy(b.data() + 438, "Vantor 99", 9);
                },
                "File can not be opened because it is not a supported node manager node file. (The file Node "
                "Type = Vantor 99)."},
        BadFile{"HeaderOfTheOtherFamily",
                [](auto& b) {
                    std::memset(b.data() + 438, 0, 81);
                    std::memcpy(b.data() + 438, "Vantor TRESK", 12);
                },
                DAMAGED("The units in the file do not belong to the node type of its header.")},
        BadFile{"NoUnits",
                [](auto& b) {
                    const std::size_t eq = eqstAt(b);
                    b.resize(eq + 12);
                    const std::uint32_t length = 12, count = 0;
                    std::memcpy(b.data() + eq, &length, 4);
                    std::memcpy(b.data() + eq + 8, &count, 4);
                },
                DAMAGED("The file holds no units.")},
        BadFile{"TwoUnitsWithOneNumber",
                [](auto& b) {
                    const std::size_t first = eqstAt(b) + 12;
                    std::uint32_t n = 0;
                    std::memcpy(&n, b.data() + first + 25, 4);
                    const std::size_t second = first + 25 + 4 + n;
                    b[second + 1] = b[first + 1];  // the unit number
                },
                DAMAGED("Several units in the file have the same unit number.")},
        BadFile{"BinaryText", [](auto& b) { setNodeName(b, std::string("Pelta\x01\x02North")); },
                DAMAGED("A text in the file holds control characters or is longer than its item allows.")},
        BadFile{"OverlongText", [](auto& b) { setNodeName(b, std::string(300, 'N')); },
                DAMAGED("A text in the file holds control characters or is longer than its item allows.")},
        BadFile{
            "AMegabyteOfBinaryBytes",
            [](auto& b) {
                std::string junk(1u << 20, '\0');
                for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(0x80 + i % 127);
                setNodeName(b, junk);
            },
            DAMAGED("The value of \"Equipment/unit name\" (item 1001) is longer than the item can hold.")}),
    [](const ::testing::TestParamInfo<BadFile>& i) { return std::string(i.param.name); });

// What the node itself holds (a name longer than its item's limit, control bytes in a text) is saved
// as the node gave it, and the saved file opens again with that text; the damaged files above, with
// the same bytes, are still refused.
TEST_F(NodeFileTest, TheNodesOwnOddTextsSaveAndOpenAgain) {
    for (const std::string& name : {std::string(300, 'N'), std::string("Pelta\x01\x02North"),
                                   std::string("Pelta\x1b[7m\x7f") + std::string(90, 'n')}) {
        World world("pelta_single");
        world.link.node().setValue("m:4,2,0", name);
        world.link.node().setValue("k:4,2,0", name);
        const fs::path path = dir / "odd.nod";
        SaveNode(world, path);
        ASSERT_EQ(nodeName(*world.root), name);

        CQel other;
        QelInstallNodeFamilies(other);
        CFioFileNode reader(&other);
        ask.clear();
        EXPECT_TRUE(reader.Open(path.string())) << name.size();
        EXPECT_TRUE(ask.messages().empty()) << (ask.messages().empty() ? "" : ask.messages()[0].text);
        EXPECT_EQ(nodeName(other), name);
        // A model from the file saves it the same way.
        const fs::path again = dir / "again.nod";
        ASSERT_TRUE(CFioFileNode(&other).Save(again.string()));
        CQel third;
        QelInstallNodeFamilies(third);
        EXPECT_TRUE(CFioFileNode(&third).Open(again.string()));
        EXPECT_EQ(nodeName(third), name);

        // The same file with that text spoiled is damaged again.
        auto bytes = readAll(path);
        const auto at = std::search(bytes.begin() + 1250, bytes.end(), name.begin(), name.end());
        ASSERT_NE(at, bytes.end());
        *(at + 1) ^= 0x20;
        writeAll(path, bytes);
        ask.clear();
        ask.answerMessage(fw::IdOk);
        EXPECT_FALSE(reader.Open(path.string()));
        ASSERT_EQ(ask.messages().size(), 1u);
        EXPECT_EQ(ask.messages()[0].text,
                  path.string() + "\n" +
                      DAMAGED("A text in the file holds control characters or is longer than its item allows."));
    }
}

TEST_F(NodeFileTest, OlderFormatAsksAndOpensConvertedOnYes) {
    World world("pelta_single");
    const fs::path path = dir / "old.nod";
    SaveNode(world, path);
    auto bytes = readAll(path);
    std::memcpy(bytes.data() + 6, "01.10.000", 9);
    writeAll(path, bytes);

    CQel other;
    QelInstallNodeFamilies(other);
    CFioFileNode reader(&other);
    ask.answerMessage(fw::IdNo);
    EXPECT_FALSE(reader.Open(path.string()));
    EXPECT_EQ(other.GetNodePtr(), nullptr);
    ASSERT_EQ(ask.messages().size(), 1u);  // declining shows nothing more
    EXPECT_EQ(ask.messages()[0].flags, fw::kYesNo | fw::kIconExclamation | fw::kDefButton2);
    EXPECT_NE(ask.messages()[0].text.find("The file " + path.string() + " was created with an older version"),
              std::string::npos);

    ask.answerMessage(fw::IdYes);
    EXPECT_TRUE(reader.Open(path.string()));
    EXPECT_EQ(reader.LastOpenResult(), RESULT_NODEFILE_CONVERTED);
    EXPECT_NE(other.GetNodePtr(), nullptr);
}

TEST_F(NodeFileTest, NewerOrUnknownFormatSaysWhichItIs) {
    World world("pelta_single");
    const fs::path path = dir / "other.nod";
    SaveNode(world, path);
    const auto saved = readAll(path);
    struct Case {
        const char* version;
        const char* said;
    };
    for (const Case c : {Case{"01.10.000", "created with an older version"},
                         Case{"01.30.000", "created with a newer version of the manager (file format 01.30.000)"},
                         Case{"zz.1x.000", "file format version that is not known (zz.1x.000)"}}) {
        auto bytes = saved;
        std::memcpy(bytes.data() + 6, c.version, 9);
        writeAll(path, bytes);
        CQel other;
        QelInstallNodeFamilies(other);
        CFioFileNode reader(&other);
        ask.clear();
        ask.answerMessage(fw::IdNo);
        EXPECT_FALSE(reader.Open(path.string())) << c.version;
        ASSERT_EQ(ask.messages().size(), 1u) << c.version;
        EXPECT_NE(ask.messages()[0].text.find(c.said), std::string::npos) << ask.messages()[0].text;
    }
}

// A body writer that fails half way, as a full disk would.
class FailingNodeFile : public CFioFileNode {
public:
    using CFioFileNode::CFioFileNode;
    bool WriteBody(CQelFile& file, const std::string&) override {
        const char junk[100] = {};
        file.Write(junk, sizeof junk);
        return false;
    }
};

TEST_F(NodeFileTest, FailedSaveLeavesTheOldFileIntact) {
    World world("pelta_single");
    const fs::path path = dir / "keep.nod";
    SaveNode(world, path);
    const auto before = readAll(path);

    FailingNodeFile failing(world.root.get());
    ask.answerMessage(fw::IdOk);
    EXPECT_FALSE(failing.Save(path.string()));
    EXPECT_EQ(readAll(path), before);
    ASSERT_EQ(ask.messages().size(), 1u);
    EXPECT_EQ(ask.messages()[0].text, path.string() + "\nFile can not be saved due to a lack of disk space.");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A body writer stopped by a full disk.
class DiskFullNodeFile : public CFioFileNode {
public:
    using CFioFileNode::CFioFileNode;
    bool WriteBody(CQelFile&, const std::string&) override {
        errno = ENOSPC;
        return false;
    }
};

// The message names the system's reason beside its own text, and the file at the path stays as it was.
TEST_F(NodeFileTest, FailedSaveNamesTheSystemsReason) {
    World world("pelta_single");
    const fs::path kept = dir / "kept.nod";
    SaveNode(world, kept);
    const auto before = readAll(kept);
    writeAll(dir / "plain", {1, 2, 3});
    const fs::path readOnly = dir / "readonly.nod";
    fs::copy_file(kept, readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    struct Case {
        const char* what;
        fs::path path;
        int error;
        bool fullDisk;
    };
    for (const Case& c : {Case{"missing folder", dir / "no" / "such.nod", ENOENT, false},
                          Case{"folder is a file", dir / "plain" / "x.nod", ENOTDIR, false},
                          Case{"read-only file", readOnly, EACCES, false},
                          Case{"disk full", kept, ENOSPC, true}}) {
        DiskFullNodeFile full(world.root.get());
        CFioFileNode plain(world.root.get());
        CFioFileNode& file = c.fullDisk ? full : plain;
        ask.clear();
        ask.answerMessage(fw::IdOk);
        EXPECT_FALSE(file.Save(c.path.string())) << c.what;
        ASSERT_EQ(ask.messages().size(), 1u) << c.what;
        EXPECT_EQ(ask.messages()[0].text, c.path.string() + "\nFile can not be saved due to a lack of disk space.\n" +
                                              std::strerror(c.error))
            << c.what;
    }
    EXPECT_FALSE(fs::exists(dir / "no"));
    EXPECT_EQ(readAll(kept), before);
    EXPECT_EQ(readAll(readOnly), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST_F(NodeFileTest, SecretsAreNotStoredInTheFile) {
    World world("pelta_protected");
    CQelProgressInfo sink;
    ASSERT_GE(world.Connect(sink), 0);
    int secrets = 0;
    for (unsigned guid : {1260u, 1263u, 1524u, 1532u}) {
        for (unsigned sb : {static_cast<unsigned>(-1), 200u, 2u, 10u}) {
            if (CCfgObject* item = world.ne()->SeekCfgObject(0, guid, sb, static_cast<unsigned>(-1))) {
                item->SetValueFromString("pelta77");
                ++secrets;
            }
        }
    }
    ASSERT_GT(secrets, 0);
    const fs::path path = dir / "secret.nod";
    CFioFileNode file(world.root.get());
    ASSERT_TRUE(file.Save(path.string()));
    const auto bytes = readAll(path);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("pelta77"), std::string::npos) << secrets << " secret items set";
}

TEST_F(NodeFileTest, OpenDialogRefusesAForeignFileAndAsksAgain) {
    World world("pelta_single");
    const fs::path good = dir / "good.nod";
    SaveNode(world, good);
    auto bytes = readAll(good);
    bytes[20] = '#';
    const fs::path foreign = dir / "foreign.nod";
    writeAll(foreign, bytes);

    CQel other;
    QelInstallNodeFamilies(other);
    CFioFileNode reader(&other);
    CBaseFioFileDialogParam params;
    ask.answerFile(foreign.string());
    ask.answerMessage(fw::IdOk);
    ask.answerFile(good.string());
    std::string chosen;
    ASSERT_TRUE(reader.OpenWithDialog(params, chosen));
    EXPECT_EQ(chosen, good.string());
    ASSERT_EQ(ask.files().size(), 2u);
    EXPECT_EQ(ask.files()[0].title, "Open a node file");
    EXPECT_EQ(ask.files()[0].filter, "Node Files (*.nod)|*.nod|All Files (*.*)|*.*||");
    EXPECT_FALSE(ask.files()[0].save);
    ASSERT_EQ(ask.messages().size(), 1u);
    EXPECT_EQ(ask.messages()[0].text.rfind(foreign.string() + "\nFile can not be opened", 0), 0u);
    EXPECT_NE(other.GetNodePtr(), nullptr);
}

// The dialog fills only the texts the caller left empty, and follows the file under the cursor.
class KindDialog : public CFioFileDialog {
public:
    using CFioFileDialog::CFioFileDialog;
};

TEST_F(NodeFileTest, DialogTextsAndHeaderPanelFollowTheSelection) {
    World world("pelta_single");
    const fs::path good = dir / "good.nod";
    SaveNode(world, good);
    auto bytes = readAll(good);
    std::memcpy(bytes.data() + 610, "Image\0\0\0", 8);
    const fs::path otherKind = dir / "kind.nod";
    writeAll(otherKind, bytes);

    CFioFileNode file(world.root.get());
    CBaseFioFileDialogParam params;
    params.SetTitle("Pick one");
    KindDialog dlg(params, file);
    dlg.PrepareOfn();
    EXPECT_STREQ(params.GetTitle(), "Pick one");
    EXPECT_EQ(params.GetOkText(), nullptr);  // the class gives no OK text in open mode

    EXPECT_TRUE(dlg.CheckSelectedFile(good.string()));
    EXPECT_TRUE(dlg.PanelEnabled());
    EXPECT_NE(dlg.PanelText().find("Node type:\t"), std::string::npos);
    // Right creator, other kind: accepted, but no description.
    EXPECT_TRUE(dlg.CheckSelectedFile(otherKind.string()));
    EXPECT_FALSE(dlg.PanelEnabled());
    EXPECT_TRUE(dlg.PanelText().empty());
    EXPECT_TRUE(dlg.CheckSelectedFile(good.string()));
    EXPECT_TRUE(dlg.PanelEnabled());
    // A folder or a missing name is refused with message 6500.
    ask.answerMessage(fw::IdOk);
    ask.answerMessage(fw::IdOk);
    EXPECT_FALSE(dlg.OnFileNameOK(dir.string()));
    EXPECT_FALSE(dlg.OnFileNameOK((dir / "missing.nod").string()));
    EXPECT_EQ(ask.messages().size(), 2u);
}

TEST_F(NodeFileTest, SaveDialogStoresTheTypedComment) {
    World world("pelta_single");
    CQelProgressInfo sink;
    ASSERT_GE(world.Connect(sink), 0);
    CFioFileNode file(world.root.get());
    CBaseFioFileDialogParam params;
    params.SetOpenMode(0);
    CFioFileDialog dlg(params, file);
    const fs::path path = dir / "saved.nod";
    ask.answerFile(path.string());
    ASSERT_EQ(dlg.RunModal(), 1);
    EXPECT_STREQ(params.GetTitle(), "Save a node file");
    EXPECT_STREQ(params.GetOkText(), "Save a node file");
    EXPECT_TRUE(ask.files().at(0).save);
    dlg.StoreControls(std::string(300, 'k'));
    ASSERT_TRUE(file.Save(dlg.GetPathName()));
    EXPECT_EQ(field(readAll(path), 995, 255), std::string(254, 'k'));

    // Save keeps the header of the file it overwrites: creation date and comment stay.
    auto bytes = readAll(path);
    std::memcpy(bytes.data() + 824, "01012020", 8);
    writeAll(path, bytes);
    CFioFileHeader kept("NodeFile", "01.20.000");
    {
        std::FILE* f = std::fopen(path.string().c_str(), "rb");
        CQelStdFile in(f);
        ASSERT_TRUE(kept.Read(in));
        std::fclose(f);
    }
    ASSERT_TRUE(kept.IsOwnFile());
    CFioFileNode again(world.root.get());
    ASSERT_TRUE(again.CopyHeaderFrom(kept));
    ASSERT_TRUE(again.Save(path.string()));
    const auto after = readAll(path);
    EXPECT_EQ(field(after, 824, 9), "01012020");
    EXPECT_EQ(field(after, 995, 255), std::string(254, 'k'));
}

}  // namespace

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include "tesk/ModalWatch.h"

namespace {

// The open dialog's panel shows every header line, with the values lined up after the labels.
TEST(NodeFileOpenDialog, HeaderPanelShowsEveryLineWithValuesClearOfTheirLabels) {
    const fs::path dir = fs::temp_directory_path() / ("h20_fiodlg_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "site.nod";
    World world("pelta_single");
    {
        CQelProgressInfo sink;
        ASSERT_GE(world.Connect(sink), 0);
        CFioFileNode file(world.root.get());
        ASSERT_TRUE(file.Save(path.string()));
    }
    CQel other;
    CFioFileNode reader(&other);
    CBaseFioFileDialogParam params(nullptr);
    params.SetOpenMode(1);
    CFioFileDialog dlg(params, reader);

    QString shown;
    int tabStop = 0, widestLabel = 0, lines = 0, visibleLines = 0, scrollRange = -1;
    tesktest::ModalWatch<QFileDialog> watch([&](QFileDialog& d) {
        emit d.currentChanged(QString::fromStdString(path.string()));
        auto* panel = d.findChild<QPlainTextEdit*>(QStringLiteral("fioHeaderPanel"));
        if (panel) {
            QApplication::processEvents();
            scrollRange = panel->verticalScrollBar()->maximum();
            shown = panel->toPlainText();
            tabStop = static_cast<int>(panel->tabStopDistance());
            const QFontMetrics fm(panel->font());
            for (const QString& line : shown.split(QLatin1Char('\n'))) {
                if (line.isEmpty()) continue;
                ++lines;
                widestLabel =
                    std::max(widestLabel, fm.horizontalAdvance(line.left(line.indexOf(QLatin1Char('\t')))));
            }
            visibleLines = panel->minimumHeight() / fm.lineSpacing();
        }
        d.reject();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w)) d->reject();
    });
    guard.start(20000);
    EXPECT_EQ(dlg.RunModal(), 2);
    EXPECT_EQ(watch.count(), 1);
    ASSERT_TRUE(shown.contains(QStringLiteral("Node name:"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("\t\t")));
    EXPECT_FALSE(shown.contains(QLatin1Char('\r')));
    EXPECT_GT(tabStop, widestLabel);
    EXPECT_GE(visibleLines, lines);
    // Every line in sight at once: the panel has nothing to scroll.
    EXPECT_EQ(scrollRange, 0) << shown.toStdString();
    fs::remove_all(dir);
}

}  // namespace
