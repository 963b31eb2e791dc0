/*
 * Checks zavArray's growth, resizing, pushing, popping, checked indexing, copying and moving. The
 * ArrayTest cases store Tracked elements, whose static counters show storage allocations and live
 * elements; the fixture zeroes them before each test and expects no live element afterwards. The
 * array keeps its length and its push index apart: Resize changes the length alone, while Push and
 * Pop work on both, and many expected values follow from that. The later suites use std::string
 * and std::unique_ptr elements to test ownership.
 */
#include "framework/array.h"
#include "support/fatalCapture.h"

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Counts array allocations and live elements, to see reallocations and that
// element destructors run.
struct Tracked {
    static int s_allocations;
    static int s_live;

    Tracked() { s_live++; }
    // Not explicit, so Push(v) can be given a plain int.
    Tracked(int v) : value(v) { s_live++; }
    // Copies count as live because their destructor will count them out again. Declaring this
    // constructor also means no move constructor is generated, so moving a Tracked copies it.
    Tracked(const Tracked &o) : value(o.value) { s_live++; }
    Tracked &operator=(const Tracked &) = default;
    ~Tracked() { s_live--; }

    // Runs once for a whole block, so a growth adds one to the count however many elements the
    // block holds.
    static void *operator new[](size_t size) {
        s_allocations++;
        return ::operator new[](size);
    }
    static void operator delete[](void *p) { ::operator delete[](p); }

    // The zeros expected in slots that Resize adds come from this default.
    int value = 0;
};
int Tracked::s_allocations = 0;
int Tracked::s_live = 0;

class ArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tracked::s_allocations = 0;
        Tracked::s_live = 0;
    }
    // Runs after the arrays local to the test body are gone, so a count other than 0 means that
    // constructions and destructions did not pair up.
    void TearDown() override { EXPECT_EQ(Tracked::s_live, 0) << "element destructors missing"; }
};

// The loop covers Length() elements and ignores the push index, so slots added by Resize show up
// as well.
std::vector<int> Values(const zavArray<Tracked> &a) {
    std::vector<int> v;
    for (const Tracked &t : a) {
        v.push_back(t.value);
    }
    return v;
}

zavArray<Tracked> Pushed(std::initializer_list<int> values) {
    zavArray<Tracked> a;
    for (int v : values) {
        a.Push(v);
    }
    return a;
}

}  // namespace

TEST_F(ArrayTest, FreshArrayIsEmpty) {
    zavArray<Tracked> a;
    EXPECT_EQ(a.Length(), 0u);
    EXPECT_EQ(a.PushIndex(), 0u);
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(Tracked::s_allocations, 0);
}

// Pushing n elements one at a time reallocates O(log n) times: doubling
// from 4 is 4, 8, 16, ... A copy of the whole array on every push (the old
// exact-size growth) made loading a mod's 50,000 keys take minutes.
TEST_F(ArrayTest, PushGrowsTheStorageGeometrically) {
    struct Case {
        int pushes;
        int allocations;  // 4, 8, 16, ... up to the first power of two >= pushes
        unsigned capacity;
    };
    // 5 is the first count that outgrows the initial 4 slots. For 1000 pushes, 4 doubled eight
    // times is 1024, which makes nine allocations; 50000 needs fourteen doublings, to 65536, and
    // so fifteen.
    const Case cases[] = {{1, 1, 4}, {3, 1, 4}, {4, 1, 4}, {5, 2, 8}, {1000, 9, 1024}, {50000, 15, 65536}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pushes);
        Tracked::s_allocations = 0;
        zavArray<Tracked> a;
        for (int i = 0; i < c.pushes; i++) {
            a.Push(i);
        }
        EXPECT_EQ(Tracked::s_allocations, c.allocations) << "reallocations for " << c.pushes << " pushes";
        EXPECT_EQ(a.Capacity(), c.capacity);
        EXPECT_EQ(a.Length(), static_cast<unsigned>(c.pushes));
        EXPECT_EQ(a.PushIndex(), static_cast<unsigned>(c.pushes));
        for (int i = 0; i < c.pushes; i++) {
            // Asserted rather than expected, so a broken growth stops at the first lost element
            // instead of reporting thousands.
            ASSERT_EQ(a[static_cast<unsigned>(i)].value, i) << "element " << i << " lost in growth";
        }
    }
}

// Resize in steps of one (a file lookup numbered 0, 1, 2, ...) grows the same
// way; a shrink keeps the storage, and slots grown back into read as fresh.
TEST_F(ArrayTest, ResizeByStepsGrowsGeometricallyAndShrinksInPlace) {
    zavArray<Tracked> a;
    for (unsigned n = 1; n <= 65536; n++) {
        a.Resize(n);
        a[n - 1].value = static_cast<int>(n);
    }
    EXPECT_EQ(Tracked::s_allocations, 15);
    EXPECT_EQ(a[0].value, 1);
    EXPECT_EQ(a[65535].value, 65536);

    Tracked::s_allocations = 0;
    a.Resize(2);
    a.Resize(4);
    EXPECT_EQ(Tracked::s_allocations, 0) << "shrinking and growing back within the storage";
    // Slots 2 and 3 held 3 and 4 before the shrink. The zeros show that growing back clears them
    // instead of uncovering the old values.
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 0, 0}));

    // A copy is sized exactly and grows on from there.
    const zavArray<Tracked> pushed = Pushed({1, 2, 3});
    zavArray<Tracked> copy = pushed;
    // The source has room for 4 after its pushes, but the copy takes just the 3 in use; its next
    // push doubles that to 6.
    EXPECT_EQ(copy.Capacity(), 3u);
    copy.Push(4);
    EXPECT_EQ(copy.Capacity(), 6u);
    EXPECT_EQ(Values(copy), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ArrayTest, ResizeKeepsTheFrontZeroesTheRestAndAllocatesOnlyBeyondTheStorage) {
    struct Case {
        const char *what;
        std::vector<int> pushed;
        unsigned n;
        unsigned length, aidx;
        int allocations;  // by the Resize alone
        std::vector<int> kept;
    };
    // The push index stays at the number of pushes in all rows: {1, 2, 3} cut to 2 has length 2
    // and aidx 3, and {1, 2} grown to 6 still has aidx 2. Two pushes already hold storage for 4,
    // so growing to 4 allocates nothing and growing to 6 allocates once.
    const Case cases[] = {
        {"same length does nothing", {1, 2}, 2, 2, 2, 0, {1, 2}},
        {"zero on empty does nothing", {}, 0, 0, 0, 0, {}},
        {"zero frees, keeps aidx", {1, 2, 3}, 0, 0, 3, 0, {}},
        {"shrink keeps the front", {1, 2, 3}, 2, 2, 3, 0, {1, 2}},
        {"grow within the storage", {1, 2}, 4, 4, 2, 0, {1, 2, 0, 0}},
        {"grow beyond the storage", {1, 2}, 6, 6, 2, 1, {1, 2, 0, 0, 0, 0}},
        {"grow from empty", {}, 3, 3, 0, 1, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zavArray<Tracked> a;
        for (int v : c.pushed) {
            a.Push(v);
        }
        // Drops the allocations made by the pushes above, so the count is that of the Resize.
        Tracked::s_allocations = 0;
        a.Resize(c.n);
        EXPECT_EQ(a.Length(), c.length);
        EXPECT_EQ(a.PushIndex(), c.aidx);
        EXPECT_EQ(Tracked::s_allocations, c.allocations);
        EXPECT_EQ(Values(a), c.kept);
        // The data pointer must be null exactly when the length is 0, so Resize(0) has to give the
        // storage up while other shrinks keep it.
        EXPECT_EQ(a.Data() == nullptr, c.length == 0);
    }
}

// Push after a shrinking Resize used to store at the old push index, past the
// new storage; now it lands in the new last slot.
TEST_F(ArrayTest, PushAfterResize) {
    struct Case {
        const char *what;
        std::vector<int> pushed;
        unsigned n;
        std::vector<int> after;
        unsigned aidx;
    };
    // A push adds one to the length and writes at the push index, or at the old length when a
    // shrink left the index beyond it. {1, 2, 3} cut to 1 has length 1 and index 3: the 9 goes
    // into slot 1 and the index becomes 2. {1} grown to 3 has index 1, so the 9 fills slot 1 and
    // the length becomes 4.
    const Case cases[] = {
        {"after shrink", {1, 2, 3}, 1, {1, 9}, 2},
        {"after shrink by one", {1, 2, 3}, 2, {1, 2, 9}, 3},
        {"after Resize(0)", {1, 2, 3}, 0, {9}, 1},
        // Growing leaves the push index where it was: the push fills slot 0.
        {"after grow", {}, 3, {9, 0, 0, 0}, 1},
        {"after grow with elements", {1}, 3, {1, 9, 0, 0}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zavArray<Tracked> a;
        for (int v : c.pushed) {
            a.Push(v);
        }
        a.Resize(c.n);
        a.Push(9);
        EXPECT_EQ(Values(a), c.after);
        EXPECT_EQ(a.PushIndex(), c.aidx);
        // A shrinking Resize may leave the push index above the length; a push must bring it back
        // within.
        EXPECT_LE(a.PushIndex(), a.Length());
    }
}

TEST_F(ArrayTest, PopRemovesTheLastElement) {
    zavArray<Tracked> a = Pushed({1, 2, 3});
    a.Pop();
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2}));
    EXPECT_EQ(a.PushIndex(), 2u);
    a.Push(4);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 4}));

    zavArray<Tracked> empty;
    // Popping an empty array does nothing: both unsigned counters must stay at 0 instead of
    // wrapping.
    empty.Pop();
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(empty.PushIndex(), 0u);

    // A grown array with push index 0 must not wrap it around.
    zavArray<Tracked> grown;
    grown.Resize(2);
    grown.Pop();
    EXPECT_EQ(grown.Length(), 1u);
    EXPECT_EQ(grown.PushIndex(), 0u);
    grown.Push(5);
    // The push index was 0, so the 5 went into slot 0, and the slot added behind it reads 0.
    EXPECT_EQ(Values(grown), (std::vector<int>{5, 0}));
}

TEST_F(ArrayTest, LastIsTheFinalElementAndFatalWhenEmpty) {
    zavArray<Tracked> a = Pushed({1, 2});
    EXPECT_EQ(a.Last().value, 2);
    // The const overload is a separate function and needs its own check, here and for the index
    // operator below.
    const zavArray<Tracked> &ca = a;
    EXPECT_EQ(ca.Last().value, 2);

    zavArray<Tracked> empty;
    // The message carries the condition's source text, so renaming length in the array changes
    // what is expected here.
    EXPECT_FATAL(empty.Last(), "Assertion failed: length > 0, file ");
    const zavArray<Tracked> &cempty = empty;
    EXPECT_FATAL(cempty.Last(), "Assertion failed: length > 0, file ");
}

TEST_F(ArrayTest, IndexIsChecked) {
    zavArray<Tracked> a = Pushed({10, 20, 30});
    EXPECT_EQ(a[0].value, 10);
    EXPECT_EQ(a[2].value, 30);
    a[1].value = 21;
    EXPECT_EQ(a[1].value, 21);

    // Three pushes leave storage for 4, so index 3 lies inside the storage but past the length; it
    // must fail all the same.
    const unsigned bad[] = {3, 4, static_cast<unsigned>(-1), UINT_MAX / 2};
    const zavArray<Tracked> &ca = a;
    for (unsigned index : bad) {
        SCOPED_TRACE(index);
        EXPECT_FATAL(a[index], "Assertion failed: index < length, file ");
        EXPECT_FATAL(ca[index], "Assertion failed: index < length, file ");
    }
    // A negative int converts to a huge unsigned index and fails too.
    int negative = -1;
    EXPECT_FATAL(a[negative], "Assertion failed: index < length, file ");

    // The file named is the array's header, where the check stands, and not the caller's.
    std::string msg = zavCatchFatal([&] { (void)a[3]; });
    EXPECT_NE(msg.find("framework/array.h, line "), std::string::npos) << msg;

    zavArray<Tracked> empty;
    EXPECT_FATAL(empty[0], "Assertion failed: index < length, file ");
}

TEST_F(ArrayTest, ResetFreesEverything) {
    zavArray<Tracked> a = Pushed({1, 2, 3});
    // Unlike Resize(0), Reset also returns the push index to 0.
    a.Reset();
    EXPECT_EQ(a.Length(), 0u);
    EXPECT_EQ(a.PushIndex(), 0u);
    EXPECT_EQ(a.Data(), nullptr);
    // The elements are destroyed by Reset itself, not later with the array.
    EXPECT_EQ(Tracked::s_live, 0);
    a.Push(7);
    EXPECT_EQ(Values(a), (std::vector<int>{7}));
}

// Strings own memory, so a copy that shared storage with its source would show when one side is
// changed.
TEST(ArrayCopy, CopiesAreDeepAndSelfSafe) {
    struct Case {
        const char *what;
        std::vector<std::string> source;
        std::vector<std::string> target;
    };
    const Case cases[] = {
        {"into empty", {"alpha", "beta"}, {}},
        {"over longer", {"alpha"}, {"x", "y", "z"}},
        {"empty over full", {}, {"x", "y"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zavArray<std::string> src;
        for (const std::string &s : c.source)
            src.Push(s);
        zavArray<std::string> dst;
        for (const std::string &s : c.target)
            dst.Push(s);

        dst = src;
        zavArray<std::string> constructed(src);
        // Assignment and copy construction are held to the same result.
        for (zavArray<std::string> *copy : {&dst, &constructed}) {
            ASSERT_EQ(copy->Length(), src.Length());
            EXPECT_EQ(copy->PushIndex(), src.PushIndex());
            for (unsigned i = 0; i < src.Length(); i++) {
                EXPECT_EQ((*copy)[i], src[i]);
            }
            if (src.Length() > 0) {
                EXPECT_NE(copy->Data(), src.Data());
                (*copy)[0] = "changed";
                EXPECT_EQ(src[0], c.source[0]);
            } else {
                EXPECT_EQ(copy->Data(), nullptr);
            }
        }
    }
}

// Self-assignment used to free the storage before copying from it.
TEST(ArrayCopy, SelfAssignmentKeepsTheContents) {
    zavArray<std::string> a;
    a.Push("a long string that does not fit the small-string buffer");
    a.Push("b");
    zavArray<std::string> &alias = a;
    a = alias;
    ASSERT_EQ(a.Length(), 2u);
    EXPECT_EQ(a[0], "a long string that does not fit the small-string buffer");
    EXPECT_EQ(a[1], "b");
    EXPECT_EQ(a.PushIndex(), 2u);
}

TEST(ArrayCopy, CopyKeepsAShrunkPushIndex) {
    zavArray<int> a;
    a.Push(1);
    a.Push(2);
    a.Resize(1);
    // The source has length 1 and push index 2, and the copy takes over both. Its storage is sized
    // to the length, so a push that trusted the index would write outside it.
    zavArray<int> b(a);
    EXPECT_EQ(b.PushIndex(), 2u);
    b.Push(3);  // must stay inside the copy's storage
    EXPECT_EQ(b.Length(), 2u);
    EXPECT_EQ(b[1], 3);
}

TEST(ArrayPush, PushingOwnElementSurvivesTheReallocation) {
    zavArray<std::string> a;
    a.Push("a long string that does not fit the small-string buffer");
    // The first block holds 4 strings, so the last of these pushes reallocates while its argument
    // still refers to a[0] in the old block. The value must be taken before that block goes.
    for (int i = 0; i < 4; i++) {
        a.Push(a[0]);
    }
    ASSERT_EQ(a.Length(), 5u);
    for (unsigned i = 0; i < a.Length(); i++) {
        EXPECT_EQ(a[i], a[0]);
    }
}

// Growing moves the elements into the new block, so an array may hold what
// cannot be copied (the hub table's hubs own their records).
TEST(ArrayMove, ElementsThatCannotBeCopiedSurviveGrowingAndShrinking) {
    zavArray<std::unique_ptr<int>> a;
    // Twenty pushes grow the storage at the 5th, 9th and 17th, moving the pointers each time. A
    // copy anywhere in the growth path would not compile for std::unique_ptr.
    for (int i = 0; i < 20; i++) {
        a.Push(std::make_unique<int>(i));
    }
    a.Resize(100);
    ASSERT_EQ(a.Length(), 100u);
    for (unsigned i = 0; i < a.Length(); i++) {
        if (i < 20) {
            ASSERT_NE(a[i], nullptr) << i;
            EXPECT_EQ(*a[i], static_cast<int>(i));
        } else {
            EXPECT_EQ(a[i], nullptr) << i;
        }
    }
    a.Resize(3);
    // The push index is still 20 here while the length is 3; Pop must remove the last of the three
    // elements.
    a.Pop();
    ASSERT_EQ(a.Length(), 2u);
    EXPECT_EQ(*a[0], 0);
    EXPECT_EQ(*a[1], 1);
}

TEST(ArrayMove, MovingHandsTheStorageOver) {
    zavArray<std::string> a;
    a.Push("x");
    a.Push("y");
    const std::string *storage = a.Data();

    zavArray<std::string> b(std::move(a));
    // The same address shows that the block itself changed hands and no string was copied.
    EXPECT_EQ(b.Data(), storage);
    EXPECT_EQ(b.Length(), 2u);
    EXPECT_EQ(b.PushIndex(), 2u);
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(a.Length(), 0u);
    EXPECT_EQ(a.PushIndex(), 0u);

    zavArray<std::string> c;
    c.Push("old");
    c = std::move(b);
    EXPECT_EQ(c.Data(), storage);
    EXPECT_EQ(c[1], "y");
    EXPECT_EQ(b.Length(), 0u);

    zavArray<std::string> &alias = c;
    // Moving an array onto itself must not release the storage it is about to take.
    c = std::move(alias);
    EXPECT_EQ(c.Length(), 2u);
    EXPECT_EQ(c[0], "x");
}
