/*
 * Exercises the unit tree and the root object that owns it, from building and searching to change
 * marks, listeners, locking and the new-file wizard. The usual path is to create a network
 * element, hand it equipment records with SetupEqStructure, let Genitals turn them into units, and
 * then query through the element or the root. The locking tests run helper threads against the
 * test's own thread, which plays the UI thread, and use atomic flags and the count of waiters to
 * bring about a definite order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "NodeModel/Qel.h"
#include "base/NoWait.h"
#include "farend/QelFem.h"
#include "qel/TestFamily.h"

namespace {

using qeltest::Record;

// Fixture that gives each test a fresh root. Build needs to be called by the test itself, because
// several tests want an empty root or records of their own.
class TreeTest : public ::testing::Test {
protected:
    // NE -> IU "1" -> {"11", "13" -> "131"}, IU "2"
    void Build() {
        ASSERT_EQ(root().CreateNewNetworkElement("Vantor 19"), 0);
        CQelFePosition recs[] = {Record(1, "1", 1), Record(7, "11", 2), Record(3, "13", 3),
                                 Record(4, "131", 4), Record(1, "2", 5)};
        ASSERT_EQ(ne().SetupEqStructure(recs, 5), 0);
        CQelFePosition* r = ne().GetEQStructurePtr();
        unsigned left = 5;
        int count = 0;
        // Genitals takes r and left by name because it works through the records: left starts at 5
        // and is 0 once each record has become a unit. count reports the units created, without
        // the element.
        ASSERT_EQ(ne().Genitals(r, left, &count, nullptr), 0);
        EXPECT_EQ(count, 5);
        EXPECT_EQ(left, 0u);
        // Building the units does not stand in for this step: the element's own items are created
        // separately, after the tree exists.
        ASSERT_EQ(ne().CreateCfgItems(), 0);
    }
    CQel& root() { return family.root(); }
    CQelNe& ne() { return *root().GetNodePtr(); }
    qeltest::ScopedTestFamily family;
};

TEST_F(TreeTest, BuildsTheTreeInPreOrder) {
    Build();
    CQelFe* iu = ne().FindChildFe(0);
    ASSERT_NE(iu, nullptr);
    EXPECT_EQ(iu->GetPosKey(), "1");
    ASSERT_EQ(iu->GetChildren().size(), 2u);
    EXPECT_EQ(iu->GetChildren()[0]->GetPosKey(), "11");
    EXPECT_EQ(iu->GetChildren()[1]->GetPosKey(), "13");
    EXPECT_EQ(iu->GetChildren()[1]->FindChildFe(0)->GetPosKey(), "131");
    EXPECT_EQ(ne().FindChildFe(1)->GetPosKey(), "2");
    EXPECT_EQ(ne().FindChildFe(2), nullptr);  // past the end: nothing
    // GetChild counts from 1 and FindChildFe from 0, so index 0 is refused here and GetChild(2) is
    // the unit that FindChildFe(1) returns.
    EXPECT_EQ(ne().GetChild(0), nullptr);
    EXPECT_EQ(ne().GetChild(2)->GetPosKey(), "2");
    EXPECT_EQ(ne().GetChild(3), nullptr);
    int n = 0;
    ne().CountFes(n);
    // Five units and the element itself.
    EXPECT_EQ(n, 6);
    // The count includes the starting unit: "131", "13", "1" and the element make 4.
    EXPECT_EQ(ne().FindFe(4u)->CountParents(), 4);
}

TEST_F(TreeTest, FindsUnitsByNumberKeySlotByteAndName) {
    Build();
    struct Case {
        unsigned fe;
        const char* key;
        BYTE slot;
        const char* name;
    };
    // The name "iu1-s1" is in lower case on purpose: the search by slot name must ignore case.
    for (const Case c : {Case{1, "1", 0x10, "IU1"}, Case{2, "11", 0x11, "iu1-s1"},
                         Case{4, "131", 0x1B, "IU1-S3-OU"}, Case{5, "2", 0x20, "IU2"}}) {
        CQelFe* unit = ne().FindFe(c.fe);
        ASSERT_NE(unit, nullptr) << c.fe;
        // The overload is picked by the argument's type: unsigned means FE number, text means
        // position key and BYTE means slot byte. A plain literal such as 1 could pick another one,
        // hence the typed fields in Case and the u suffixes elsewhere.
        EXPECT_EQ(ne().FindFe(c.key), unit) << c.key;
        EXPECT_EQ(ne().FindFe(c.slot), unit) << int(c.slot);
        EXPECT_EQ(ne().FindFeFromSlotName(c.name), unit) << c.name;
        BYTE b = 0;
        EXPECT_EQ(root().QuerySlotByte(c.fe, b), 0);
        EXPECT_EQ(b, c.slot);
        unsigned fe = 0;
        EXPECT_EQ(root().QueryFeNumber(c.slot, fe), 0);
        EXPECT_EQ(fe, c.fe);
    }
    EXPECT_EQ(ne().FindFe(99u), nullptr);
    EXPECT_EQ(ne().FindFe("14"), nullptr);
    EXPECT_EQ(ne().FindFeFromSlotName(""), nullptr);
    EXPECT_EQ(ne().FindFeFromSlotName("ne"), &ne());
    // Asked from a unit, the search covers that unit and what lies below it, so a name for the
    // element is not found there.
    EXPECT_EQ(ne().FindFe(1u)->FindFeFromSlotName("NODE"), nullptr);
    int fe = -1;
    // The zero ends the position: 1, 3, 1 is the key "131" and so FE number 4.
    const BYTE pos[] = {1, 3, 1, 0};
    EXPECT_EQ(root().QueryFeNumber(fe, pos), 0);
    EXPECT_EQ(fe, 4);
    EXPECT_EQ(root().QueryFeNumber(fe, std::string("IU2")), 0);
    EXPECT_EQ(fe, 5);
    EXPECT_EQ(root().QueryFeNumber(fe, std::string("IU9")), QEL_E_FE_MISSING);
    std::string text;
    EXPECT_EQ(root().QueryFeLongTypeName(4, text), 0);
    // The long name is the slot name, a colon and the canonical type name.
    EXPECT_EQ(text, "IU1-S3-OU:PolviVantor");
    EXPECT_EQ(root().QueryHWType(2, text), 0);
    EXPECT_EQ(text, "TV");
}

TEST_F(TreeTest, ChildQueries) {
    Build();
    unsigned v = 0;
    EXPECT_EQ(ne().GetChildFeCount(1, v), 0);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(ne().GetChildFeCount(77, v), QEL_E_CHILD_COUNT_NO_UNIT);
    // A failed count also resets the output, so the 2 from the call before does not linger.
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(ne().GetChildFeNumber(1, 1, v), 0);
    EXPECT_EQ(v, 3u);
    // Unit 1 has two children with the indexes 0 and 1, so 2 is the first index refused. The
    // output is then 999, not a usable FE number.
    EXPECT_EQ(ne().GetChildFeNumber(1, 2, v), QEL_E_CHILD_INDEX);
    EXPECT_EQ(v, 999u);
    EXPECT_EQ(ne().GetChildFeNumber(77, 0, v), QEL_E_CHILD_NO_UNIT);
    std::string s;
    EXPECT_EQ(ne().GetFeType(77, s), QEL_E_UNIT_NOT_IN_TREE);
    EXPECT_EQ(ne().GetFeName(77, s), QEL_E_UNIT_NOT_IN_TREE);
    EXPECT_EQ(ne().GetFeSlotname(77, s), QEL_E_UNIT_NOT_IN_TREE);
}

TEST_F(TreeTest, BadPositionsAreRefusedAndLeaveNoUnit) {
    ASSERT_EQ(root().CreateNewNetworkElement("Vantor 19"), 0);
    struct Case {
        std::vector<CQelFePosition> recs;
        long expected;
        std::size_t childrenLeft;
    };
    CQelFePosition gap = Record(1, "1", 1);
    // A zero ends a position, so a digit behind it makes the record invalid even though its first
    // digit alone would name a proper unit.
    gap.m_position[2] = 1;  // 1,0,1
    // In the second case "1", "11" and "111" nest three levels deep and stay, while the fourth
    // level is refused. One child is left directly under the element because the other two hang
    // below unit "1". Type 42 in the third case has no name in the type table.
    const Case cases[] = {
        {{gap}, QEL_E_POS_TOO_LONG, 0},
        {{Record(1, "1", 1), Record(7, "11", 2), Record(3, "111", 3), Record(4, "1111", 4)},
         QEL_E_POS_TOO_DEEP,
         1},
        {{Record(42, "1", 1)}, QEL_E_UNKNOWN_UNIT_TYPE, 0},
    };
    for (const auto& c : cases) {
        // The cases share one element, so units kept from the case before have to go first.
        ne().DeleteChildren();
        // Genitals takes a pointer to records it may change, so it gets a copy and the const table
        // stays as written.
        std::vector<CQelFePosition> recs = c.recs;
        CQelFePosition* r = recs.data();
        unsigned left = static_cast<unsigned>(recs.size());
        EXPECT_EQ(ne().Genitals(r, left, nullptr, nullptr), c.expected);
        ASSERT_EQ(ne().GetChildren().size(), c.childrenLeft);
        if (c.childrenLeft) {
            // The unit that did not fit is gone; those before it stay.
            EXPECT_EQ(ne().FindFe(4u), nullptr);
            EXPECT_NE(ne().FindFe(3u), nullptr);
        }
    }
}

TEST_F(TreeTest, ClearedContinueFlagStopsTheBuild) {
    ASSERT_EQ(root().CreateNewNetworkElement("Vantor 19"), 0);
    CQelFePosition recs[] = {Record(1, "1", 1), Record(1, "2", 2)};
    CQelFePosition* r = recs;
    unsigned left = 2;
    // The flag is already false when the build starts, which makes the stop certain without a
    // second thread. Passing nullptr, as other tests do, means that the build cannot be stopped
    // this way.
    std::atomic<bool> goOn{false};
    EXPECT_EQ(ne().Genitals(r, left, nullptr, &goOn), QEL_E_STOPPED);
}

TEST_F(TreeTest, LedColourAndFaultStatus) {
    Build();
    CQelFe* u = ne().FindFe(2u);
    // Indexed by fault status: 0 gives colour 1, both 1 and 2 give colour 3, and 3 gives colour 2.
    // The colour is therefore not simply the status plus an offset.
    const int expected[] = {1, 3, 3, 2};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(root().SetFmtFaultStatus(2u, s), 0);
        EXPECT_EQ(u->GetLedColour(), expected[s]);
    }
    EXPECT_EQ(root().SetFmtFaultStatus(2u, 4), QEL_E_FAIL);
    // The cast to BYTE selects the overload that takes a slot byte; 0x20 is slot name "IU2", which
    // is FE number 5.
    EXPECT_EQ(root().SetFmtFaultStatus(BYTE{0x20}, 2), 0);
    EXPECT_EQ(ne().FindFe(5u)->GetFaultStatus(), 2u);
}

TEST_F(TreeTest, SubBlocksAndFaultsNameThemselves) {
    Build();
    CQelFe* iu = ne().FindFe(1u);
    ASSERT_EQ(iu->GetSbList().size(), 1u);
    CQelSb* sb = iu->GetSbList()[0];
    EXPECT_EQ(sb->GetSbNumber(), 1u);
    std::string s;
    sb->GetInitialName(s);
    EXPECT_EQ(s, "2M interface 1");
    EXPECT_EQ(iu->FindSb(1u), sb);
    CQelFault* f = sb->FindFault(12u);
    ASSERT_NE(f, nullptr);
    f->GetVgName(s);
    // The full name is put together from the unit's long name, the sub-block's name and "FC" with
    // the fault number, separated by commas.
    EXPECT_EQ(s, "IU1:ORVU 19,2M interface 1,FC12");
    EXPECT_NE(iu->SeekCfgObject(1033, 1, 12), nullptr);
    // CFG_NO_PARAM is no wildcard: the item sits under sub-block 1, and leaving that number out
    // finds nothing.
    EXPECT_EQ(iu->SeekCfgObject(1033, CFG_NO_PARAM, 12), nullptr);
    EXPECT_EQ(CQelSb(nullptr, 15030, true).IsA(), 10);
    EXPECT_EQ(CQelSb(nullptr, 15056, true).IsA(), 0);
    // This sub-block has a definition but no items, so it can neither read nor store a name or
    // type, although GetInitialName above took its text from the same definition.
    CQelSb bare(nullptr, qeltest::kSbDef, true);
    EXPECT_EQ(bare.GetSbName(s), QEL_E_FAIL);
    EXPECT_EQ(bare.GetSbType(s), QEL_E_FAIL);
    EXPECT_FALSE(bare.SetSbName("x"));
    // With false as the third argument the base class declines to create items. TestSb passes
    // false as well and adds its items in its own constructor.
    EXPECT_EQ(CQelSb(nullptr, qeltest::kSbDef, false).CreateCfgItems(), QEL_E_INVALIDARG);
    // The argument is the sub-block number, not a list index; as an index, 1 would lie behind the
    // single entry.
    EXPECT_EQ(iu->RemoveSb(1), 0);
    EXPECT_TRUE(iu->GetSbList().empty());
}

TEST_F(TreeTest, ModifiedMarksAndActions) {
    Build();
    EXPECT_FALSE(root().CheckModifiedCfgItems());
    CCfgObject* name = ne().FindFe(4u)->GetNameCfgObject();
    name->SetValueFromString("radio");
    name->SetAsModified();
    EXPECT_TRUE(root().CheckModifiedCfgItems());
    // An unknown action must not drop the user's changes.
    EXPECT_FALSE(root().ActionOnModel(7));
    EXPECT_TRUE(root().CheckModifiedCfgItems());
    root().ActionOnModel(aom_save);
    // This change comes after the save, so the restore has to drop it and bring back "radio".
    name->SetValueFromString("other");
    root().ActionOnModel(aom_restore);
    std::string v;
    name->GetValueAsString(v);
    EXPECT_EQ(v, "radio");
    root().ActionOnModel(aom_clear_modified);
    EXPECT_FALSE(root().CheckModifiedCfgItems());
}

// Writes its id into a log shared with the other listeners, so the order of the calls can be read
// from one vector. Log and root are held by reference and pointer and must outlive the listener.
class Listener : public CQelNotificationIF {
public:
    Listener(std::vector<int>& log, int id, CQel* root) : m_log(log), m_id(id), m_root(root) {}
    void QelNotifyNodeModelChanged() override {
        // The lock is free again: a query from the listener must not hang.
        std::string s;
        m_root->QueryNEType(s);
        m_log.push_back(m_id);
    }

private:
    std::vector<int>& m_log;
    int m_id;
    CQel* m_root;
};

TEST_F(TreeTest, ListenersInRegistrationOrder) {
    std::vector<int> log;
    Listener a(log, 1, &root()), b(log, 2, &root()), c(log, 3, &root());
    EXPECT_EQ(root().RegisterNIF(&b), 0);
    EXPECT_EQ(root().RegisterNIF(&a), 0);
    // Registering b again succeeds but changes nothing: it keeps its first place and is called
    // once, which gives 2, 1, 3 and not 2, 1, 2, 3.
    EXPECT_EQ(root().RegisterNIF(&b), 0);
    EXPECT_EQ(root().RegisterNIF(&c), 0);
    Build();  // SetupEqStructure tells the listeners
    EXPECT_EQ(log, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(root().UnRegisterNIF(&b), 0);
    EXPECT_EQ(root().UnRegisterNIF(&b), QEL_E_FAIL);
    log.clear();
    root().GetNotifier().QelNotifyNodeModelChanged();
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    // The listeners are locals while the root belongs to the fixture and lives longer, so they
    // have to be taken out before the test body ends.
    root().UnRegisterNIF(&a);
    root().UnRegisterNIF(&c);
}

TEST_F(TreeTest, ListenersOfANewFileSeeTheFinishedModel) {
    struct Seen : CQelNotificationIF {
        explicit Seen(CQel& r) : root(r) {}
        void QelNotifyNodeModelChanged() override {
            // Counts the units at the moment of the call, which shows how far the model was built
            // by then. The starting value -1 in last means that no call has come.
            int units = 0;
            if (CQelNe* ne = root.GetNodePtr()) ne->CountFes(units);
            last = units;
        }
        CQel& root;
        int last = -1;
    } seen(root());
    root().RegisterNIF(&seen);
    qeltest::TestNe::s_wizardRecords = {Record(1, "1", 1), Record(7, "11", 2)};
    ASSERT_EQ(root().OnManageNew(QelNodePelta), 0);
    EXPECT_EQ(seen.last, 3);  // the element and its two units
    qeltest::TestNe::s_wizardRecords.clear();
    // Back to the mark for "not called": a cancelled wizard must leave no element and must not
    // notify anyone.
    seen.last = -1;
    EXPECT_EQ(root().OnManageNew(QelNodePelta), QEL_E_WIZARD_CANCELLED);
    EXPECT_EQ(root().GetNodePtr(), nullptr);
    EXPECT_EQ(seen.last, -1);
    const CQelFePosition recs[] = {Record(1, "1", 1), Record(7, "11", 2), Record(1, "2", 3)};
    ASSERT_EQ(root().CreateFileFromWizard(QelNodePelta, recs, 3, 0), 0);
    // The element and three units. The records come straight from the caller here, so the cleared
    // wizard list plays no part.
    EXPECT_EQ(seen.last, 4);
    root().UnRegisterNIF(&seen);
}

TEST_F(TreeTest, QueriesWaitForTheModelLock) {
    Build();
    CSingleLock* lock = nullptr;
    root().LockNE(lock);
    ASSERT_NE(lock, nullptr);
    // The lock holder itself may query.
    std::string s;
    // This call would hang if the lock did not let its own holder in a second time.
    EXPECT_EQ(root().QueryFeLongTypeName(5, s), 0);
    std::atomic<bool> done{false};
    std::thread other([&] {
        std::string t;
        root().QueryFeLongTypeName(5, t);
        done = true;
    });
    // Gives the other thread time to reach the lock. If it has not even started by then, the next
    // check still holds, so slow machines cause no false failure.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_FALSE(done.load());
    root().UnLockNE(lock);
    // The join must follow the unlock; before it, both threads would wait for each other for ever.
    other.join();
    EXPECT_TRUE(done.load());
}

// A holder that names no yield flag keeps the lock: the UI thread's wait inside a menu command is
// refused at its bound (nothing held); outside one it goes on until the holder lets go.
TEST_F(TreeTest, TheUiThreadsWaitInsideACommandEndsAtItsBound) {
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        CSingleLock* lock = nullptr;
        root().LockNE(lock);
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        root().UnLockNE(lock);
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        // Marks the code in this block as running inside a command. It ends with the block, so the
        // LockNE further down waits without a bound.
        const base::RefusableScope command;
        CSingleLock* lock = nullptr;
        EXPECT_THROW(root().LockNE(lock), base::WouldBlock);
        // The refused call must leave the pointer null, since the caller would otherwise unlock
        // something it does not hold.
        EXPECT_EQ(lock, nullptr);
        EXPECT_THROW(CQelQueryLock query(&root()), base::WouldBlock);
        EXPECT_FALSE(root().IsLockedByMe());
    }
    // A refused wait has to take itself out of the count. If it stayed in, the releaser below
    // would let the holder go before this thread waits.
    EXPECT_EQ(root().LockWaiters(), 0);
    // Waits until the main thread is seen waiting and then lets the holder go, so the next LockNE
    // really goes through a wait.
    std::thread releaser([&] {
        while (root().LockWaiters() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        release = true;
    });
    CSingleLock* lock = nullptr;
    EXPECT_NE(root().LockNE(lock), nullptr);
    EXPECT_TRUE(root().IsLockedByMe());
    root().UnLockNE(lock);
    releaser.join();
    holder.join();
}

// A test's watch on the holders: a wait of the UI thread that outlasts the watch's limit (none here,
// so any wait) is told with what the holder said as it took the lock; a take without a wait is not.
TEST_F(TreeTest, TheHolderWatchNamesTheHolderTheUiThreadWaitedFor) {
    // Each thread names itself; a thread-local string would outlive the test's threads' checks.
    std::mutex sitesMutex;
    std::map<std::thread::id, std::string> sites{{std::this_thread::get_id(), "the UI thread"}};
    std::vector<std::pair<double, std::string>> told;
    auto watch = std::make_shared<CQel::HolderWatch>();
    watch->limitMs = 0;
    // Called on the thread that takes the lock, so the thread id finds that thread's own text. The
    // mutex is needed because the holder adds its entry while the test runs.
    watch->describe = [&] {
        std::lock_guard<std::mutex> g(sitesMutex);
        return sites[std::this_thread::get_id()];
    };
    // told has no mutex of its own: it is read before the holder thread starts and again after
    // both helpers are joined.
    watch->longWait = [&](double ms, const std::string& holder) { told.emplace_back(ms, holder); };
    CQel::SetHolderWatch(watch);
    CSingleLock* lock = nullptr;
    root().LockNE(lock);
    root().UnLockNE(lock);
    // Nobody else held the lock, so there was no wait to report, even with a limit of 0.
    EXPECT_TRUE(told.empty());
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        {
            std::lock_guard<std::mutex> g(sitesMutex);
            sites[std::this_thread::get_id()] = "the scanner's read";
        }
        CSingleLock* own = nullptr;
        root().LockNE(own);
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        root().UnLockNE(own);
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread releaser([&] {
        while (root().LockWaiters() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        release = true;
    });
    root().LockNE(lock);
    root().UnLockNE(lock);
    releaser.join();
    holder.join();
    // The watch is set for the class, not for this root, and its functions refer to locals of this
    // test. It must be cleared before they go out of scope, and so before the ASSERT below, which
    // may leave the test early.
    CQel::SetHolderWatch(nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].second, "the scanner's read");
    // The length of the wait depends on the scheduler, so no more than its sign can be checked.
    EXPECT_GE(told[0].first, 0.0);
}

// While the UI thread waits for the model lock, a thread that queues behind it (a poller due in
// that wait) never takes the lock first: the UI thread has it as soon as the holder lets go.
TEST_F(TreeTest, NoOtherThreadTakesTheLockWhileTheUiThreadWaitsForIt) {
    // The order is decided by a race between threads, so a wrong order may show up in just a few
    // rounds.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> held{false};
        // Both contenders draw their number while they hold the lock, so the numbers give the
        // order in which they got it: 1 for this thread and 2 for the other.
        std::atomic<int> order{0};
        int queued = 0;
        std::thread holder([&] {
            CSingleLock* lock = nullptr;
            root().LockNE(lock);
            held = true;
            // Lets go once the UI thread and the other thread both wait.
            while (root().LockWaiters() < 2) std::this_thread::yield();
            root().UnLockNE(lock);
        });
        while (!held) std::this_thread::yield();
        // Starts to queue only after one waiter is counted. The holder lets go at two, so this
        // thread comes second and both are waiting when the lock becomes free.
        std::thread other([&] {
            while (root().LockWaiters() < 1) std::this_thread::yield();
            CSingleLock* lock = nullptr;
            root().LockNE(lock);
            queued = ++order;
            root().UnLockNE(lock);
        });
        CSingleLock* lock = nullptr;
        ASSERT_NE(root().LockNE(lock), nullptr);
        const int ui = ++order;
        root().UnLockNE(lock);
        holder.join();
        other.join();
        // Checked after both joins, so that queued, a plain int written by the other thread, can
        // be read without a race.
        EXPECT_EQ(ui, 1);
        EXPECT_EQ(queued, 2);
    }
}

TEST_F(TreeTest, RootQueriesWithoutANetworkElement) {
    std::string s;
    int fe = 0;
    const BYTE pos[] = {1, 0};
    EXPECT_EQ(root().QueryFeNumber(fe, pos), QEL_E_FE_MISSING);
    EXPECT_EQ(root().QueryNEType(s), QEL_E_FAIL);
    EXPECT_EQ(root().QueryFEConfiguration(nullptr, &fe), QEL_E_FAIL);
    EXPECT_FALSE(root().CheckModifiedCfgItems());
    EXPECT_FALSE(root().CheckModel());
    std::string texts[6];
    // Needs neither an element nor a root, since it is called on the class. The first text is a
    // rule of 100 dashes.
    EXPECT_EQ(CQel::GetFooterData(QelPrintDefault, texts), 0);
    EXPECT_EQ(texts[4], "Vantor Manager");
    EXPECT_EQ(texts[0], std::string(100, '-'));
}

// A network element with cross-connection ports: each answer says what it was asked.
class CcoNe : public qeltest::TestNe, public CQelCcoQueryIF {
public:
    using TestNe::TestNe;
    long QueryCcoPortCapacity(int port, int& count, QelCcoCapacity*, int capacity) override {
        // Port and capacity go to different digits, so swapped arguments would show: port 2 with
        // capacity 7 gives 207, the reverse 702.
        count = port * 100 + capacity;
        return 0;
    }
    long QueryCcoPortTypeData(int port, unsigned long& type) override {
        type = static_cast<unsigned long>(port) + 1;
        return 0;
    }
    long QueryCcoPortName(int port, std::string& name) override {
        name = "port " + std::to_string(port);
        return 0;
    }
    long QueryTarvexRadio(unsigned bus, unsigned& radioFe, int iu) override {
        radioFe = bus * 10 + static_cast<unsigned>(iu);
        return 0;
    }
    long QueryCcoTarvexBFIConnection(int fe, int bus, int& bfi) override {
        bfi = fe + bus;
        return 0;
    }
    long QueryCcoTarvexInUseFlag(int bus, int& inUse) override {
        inUse = bus == 2;
        // A value other than 0 and the failure code shows that the root hands on the element's
        // result unchanged.
        return 3;
    }
};

TEST_F(TreeTest, CrossConnectionQueriesGoToAnElementThatHasThem) {
    int count = -1, bfi = -1, inUse = -1;
    unsigned long type = 0;
    unsigned radio = 0;
    std::string name;
    // Asks the six questions in the order written, which a braced list guarantees, and returns
    // their result codes. The answers themselves land in the variables above and are checked
    // separately.
    auto ask = [&] {
        return std::vector<long>{root().QueryCcoPortCapacity(2, count, nullptr, 7),
                                 root().QueryCcoPortTypeData(4, type),
                                 root().QueryCcoPortName(5, name),
                                 root().QueryTarvexRadio(3, radio, 1),
                                 root().QueryCcoTarvexBFIConnection(6, 2, bfi),
                                 root().QueryCcoTarvexInUseFlag(2, inUse)};
    };
    const std::vector<long> fail(6, QEL_E_FAIL);
    EXPECT_EQ(ask(), fail);  // no element
    ASSERT_EQ(root().CreateNewNetworkElement("Vantor 19"), 0);
    EXPECT_EQ(ask(), fail);  // an element without ports
    // The factory takes effect with the next element created, so the element is made anew after
    // this line.
    root().SetNeFactory([](const std::string&, CQel* r) -> CQelNe* { return new CcoNe(r); });
    ASSERT_EQ(root().CreateNewNetworkElement("Vantor 19"), 0);
    EXPECT_EQ(ask(), (std::vector<long>{0, 0, 0, 0, 0, 3}));
    EXPECT_EQ(count, 207);
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(name, "port 5");
    // Bus 3 and unit 1 give 3 * 10 + 1 = 31. The next value is FE number 6 plus bus 2, and the
    // flag is 1 because the question was about bus 2.
    EXPECT_EQ(radio, 31u);
    EXPECT_EQ(bfi, 8);
    EXPECT_EQ(inUse, 1);
}

TEST_F(TreeTest, NodeTypesDeathRowAndBlockSizes) {
    EXPECT_EQ(CQel::NodeTypeCheck("Vantor 19"), 0);
    // Node types are compared with case, unlike the type names of units.
    EXPECT_EQ(CQel::NodeTypeCheck("vantor 19"), QEL_E_UNKNOWN_NODE_TYPE);
    EXPECT_EQ(CQel::NodeTypeCheck("Vantor TRESK"), 0);
    // Every hop the far-end manager builds (four) keeps its own dead units; no hop beyond.
    for (int hop = 1; hop <= CQelFem::kHops; ++hop) {
        // Clears the marks of the round before, so that exactly one hop has unit 5 dead when the
        // inner loop asks about them.
        root().flushDeathRow();
        root().setFeDead(5, hop);
        for (int other = 0; other <= CQelFem::kHops; ++other)
            EXPECT_EQ(root().amIAlive(5, other), other != hop) << hop << " " << other;
    }
    root().setFeDead(5, CQelFem::kHops + 1);
    EXPECT_FALSE(root().amIAlive(5, CQelFem::kHops + 1));
    root().setFeDead(5, 1);
    // Deleting the element also empties the list of dead units. Hop kHops is still marked from the
    // last round of the loop, so the checks below cover an older mark as well as the fresh one for
    // hop 1.
    root().DeleteNetworkElement();
    EXPECT_TRUE(root().amIAlive(5, 1));
    EXPECT_TRUE(root().amIAlive(5, CQelFem::kHops));
    int size = 0;
    root().SetSwdlPacketEffectiveSize(1200);
    EXPECT_EQ(root().QueryEffectiveDataSizeForTFTPDATABLOCK(nullptr, 0, 0, size), 0);
    // For kind 0 the configured size is capped at 950: 1200 becomes 950, while 300 passes
    // unchanged.
    EXPECT_EQ(size, 950);
    root().SetSwdlPacketEffectiveSize(300);
    root().QueryEffectiveDataSizeForTFTPDATABLOCK(nullptr, 0, 0, size);
    EXPECT_EQ(size, 300);
    EXPECT_EQ(root().QueryEffectiveDataSizeForTFTPDATABLOCK(nullptr, 0, 1, size), 0);
    // Kind 1 ignores the configured 300 and gives 512, the standard TFTP block size.
    EXPECT_EQ(size, 512);
    EXPECT_EQ(root().QueryEffectiveDataSizeForTFTPDATABLOCK(nullptr, 0, 5, size), QEL_E_FAIL);
}

TEST_F(TreeTest, FeConfigurationNeedsRoomForEveryEntry) {
    ASSERT_EQ(root().CreateNewNetworkElement("Vantor 19"), 0);
    CQelFePosition recs[] = {Record(1, "1", 1),  Record(7, "11", 2),  Record(3, "12", 3),
                             Record(3, "13", 4), Record(4, "131", 5), Record(1, "2", 6)};
    ne().SetupEqStructure(recs, 6);
    CQelFePosition* r = ne().GetEQStructurePtr();
    unsigned left = 6;
    ASSERT_EQ(ne().Genitals(r, left, nullptr, nullptr), 0);
    int n = 0;
    // Without an array the call just reports the entries needed, here six units and the element.
    EXPECT_EQ(root().QueryFEConfiguration(nullptr, &n), 0);
    EXPECT_EQ(n, 7);
    FE_DATA small[3];
    // n goes in as the room in the array and comes back as the number needed. A caller can
    // therefore enlarge the array and ask again after a refusal.
    n = 3;
    EXPECT_EQ(root().QueryFEConfiguration(small, &n), QEL_E_INVALIDARG);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(root().QueryFEConfiguration(small, nullptr), QEL_E_INVALIDARG);
    FE_DATA all[7];
    n = 7;
    ASSERT_EQ(root().QueryFEConfiguration(all, &n), 0);
    EXPECT_STREQ(all[0].name, "Network Element");
    // The entries follow the tree in pre-order, parents before children: the element, "1", "11",
    // "12", "13" and then "131" at index 5.
    EXPECT_EQ(all[5].fe, 5u);
    EXPECT_STREQ(all[5].key, "131");
    EXPECT_STREQ(all[5].name, "IU1-S3-OU:PolviVantor");
}

TEST_F(TreeTest, OldVersionTextsGetTheDefaultProductCode) {
    ASSERT_EQ(root().CreateNewNetworkElement("Vantor 19"), 0);
    EXPECT_EQ(ne().PatchVersionStrings(), QEL_E_FAIL);  // no records
    ne().GetPresentRecords() = {Record(1, "1", 1, 3, "C1"), Record(3, "12", 2, 3, "D1"), Record(7, "11", 3, 3, "A1"),
                                Record(1, "2", 4, 3, "")};
    EXPECT_EQ(ne().PatchVersionStrings(), 0);  // no table: nothing changes
    EXPECT_EQ(ne().GetPresentRecords()[0].m_version, "C1");
    // Type 3 has two codes, and the first one in the table is the default.
    qeltest::TestNe::s_pcodes = {{1, "OVU190001"}, {3, "ZVR300101"}, {3, "ZVR300102"}};
    EXPECT_EQ(ne().PatchVersionStrings(), 0);
    std::vector<std::string> versions;
    for (const auto& r : ne().GetPresentRecords()) versions.push_back(r.m_version);
    // "C1" and "D1" get the code for their type put in front. "A1" stays because type 7 is not in
    // the table, and the empty text stays empty.
    EXPECT_EQ(versions, (std::vector<std::string>{"OVU190001 C1", "ZVR300101 D1", "A1", ""}));
}

TEST_F(TreeTest, SetupRefusesMoreThanTwentyRecords) {
    ASSERT_EQ(root().CreateNewNetworkElement("Vantor 19"), 0);
    std::vector<CQelFePosition> recs(21, Record(1, "1", 1));
    // Too many records are refused as a whole; the list is not cut to fit.
    EXPECT_EQ(ne().SetupEqStructure(recs.data(), 21), QEL_E_FAIL);
    EXPECT_EQ(ne().SetupEqStructure(recs.data(), 20), 0);
    EXPECT_EQ(ne().GetEQStructureDim(), 20);
}

TEST_F(TreeTest, WizardKeepsTwentyRecords) {
    std::vector<CQelFePosition> many(25, Record(1, "1", 1));
    // The wizard path cuts 25 records down to 20, where SetupEqStructure would refuse them. A
    // result above 0 is accepted here, as only negative codes count as failure.
    EXPECT_GE(root().CreateFileFromWizard(QelNodePelta, many.data(), 25, 0), 0);
    EXPECT_EQ(root().GetWizardRecords().size(), 20u);
    EXPECT_EQ(ne().GetEQStructureDim(), 20);
}

TEST_F(TreeTest, WizardRecordsBuildByParentIndex) {
    ASSERT_EQ(root().CreateNewNetworkElement("Vantor 19"), 0);
    std::vector<CQelFePosition> recs = {Record(1, "1", 0), Record(3, "13", 0),   Record(4, "131", 0),
                                        Record(1, "2", 0), Record(4, "1311", 0), Record(4, "29", 0)};
    // The arguments are the record's own index and that of its parent; -1 puts the unit directly
    // under the element. The FE numbers in these records are 0 because the build assigns them.
    recs[0].SetIndexes(0, -1);
    recs[1].SetIndexes(1, 0);
    recs[2].SetIndexes(2, 1);
    recs[3].SetIndexes(3, -1);
    recs[4].SetIndexes(4, 2);  // too deep below "131": it must not stay in the tree
    recs[5].SetIndexes(5, 7);  // its parent never turns up
    // A second run in the same process numbers its file from 1 again.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(root().CreateNewNetworkElement("Vantor 19"), 0);
        CQelFePosition* r = recs.data();
        int count = 0;
        EXPECT_EQ(ne().CwzGenitals(r, 6, &count), QEL_E_POS_TOO_DEEP);
        // Counted are "1", "13", "131" and "2". The record that is too deep and the one without a
        // parent add nothing, and the error does not undo the units that fit.
        EXPECT_EQ(count, 4);
        EXPECT_EQ(ne().FindFe("1311"), nullptr);
        EXPECT_TRUE(ne().FindFe("131")->GetChildren().empty());
        // Numbers are given out from 1 for each new element. A counter that lived on in the
        // process would give other numbers in the second run.
        EXPECT_EQ(ne().FindFe("1")->GetFeNumber(), 1u) << run;
        EXPECT_EQ(ne().FindFe("131")->GetFeNumber(), 3u) << run;
        EXPECT_EQ(ne().FindFe("2")->GetFeNumber(), 4u) << run;
    }
}

}  // namespace
