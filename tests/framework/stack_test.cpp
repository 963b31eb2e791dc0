/*
 * Checks how zavStack allocates, grows, copies and refuses bad calls. Filled builds most of the
 * stacks, and the tests then compare two counts that must not be confused: Length is the number of
 * allocated slots, CurrentLength the number in use. StackSize is the step of the first allocation,
 * set by Init. Refused calls are observed through the text of the fatal error, which the capture
 * helpers hand back to the test.
 */
#include "framework/stack.h"
#include "support/fatalCapture.h"

#include <string>

namespace {

// Element i holds the value i, so a lost or moved element shows. A step of 0 keeps the default,
// because Init itself refuses zero.
zavStack<int> Filled(int count, unsigned step = 0) {
    zavStack<int> s;
    if (step != 0) {
        s.Init(step);
    }
    for (int i = 0; i < count; i++) {
        s.Push(i);
    }
    return s;
}

}  // namespace

TEST(Stack, FreshStackHoldsNothing) {
    zavStack<int> s;
    EXPECT_EQ(s.Data(), nullptr);
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(s.CurrentLength(), 0u);
    EXPECT_EQ(s.StackSize(), 128u);
}

TEST(Stack, GrowsByTheStepThenDoubles) {
    struct Case {
        const char *what;
        unsigned step;  // 0: default
        int pushes;
        unsigned length;
    };
    // With a step of 4 the fifth push goes from 4 to 8. With a step of 1 the lengths run 1, 2, 4
    // and so on, and 100000 elements need 2^17 = 131072 slots.
    const Case cases[] = {
        {"first push allocates a step", 0, 1, 128},
        {"full first step", 0, 128, 128},
        {"129th push grows to 256", 0, 129, 256},
        // Beyond the step a full stack doubles: filling it costs linear time.
        {"third growth doubles", 0, 257, 512},
        {"small step", 4, 5, 8},
        {"step of one", 1, 3, 4},
        {"many steps of one", 1, 100000, 131072},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zavStack<int> s = Filled(c.pushes, c.step);
        EXPECT_EQ(s.Length(), c.length);
        EXPECT_EQ(s.CurrentLength(), static_cast<unsigned>(c.pushes));
        for (int i = 0; i < c.pushes; i++) {
            ASSERT_EQ(s[i], i) << "element " << i << " lost in growth";
        }
    }
}

TEST(Stack, IndexIsCheckedAgainstTheAllocatedCount) {
    zavStack<int> s = Filled(5);
    s.Init(256);
    for (int i = 0; i < 5; i++)
        s.Push(i);
    // Element 130 is beyond the used five but inside the 256 allocated.
    EXPECT_EQ(zavCatchFatal([&] { (void)s[130]; }), "<no fatal error>");
    EXPECT_EQ(zavCatchFatal([&] { (void)s[255]; }), "<no fatal error>");

    const zavStack<int> &cs = s;
    // 256 is the first index past the storage, and -1 wraps to the largest unsigned value, so one
    // upper bound refuses both.
    for (unsigned index : {256u, 1000u, static_cast<unsigned>(-1)}) {
        SCOPED_TRACE(index);
        EXPECT_FATAL(s[index], "Assertion failed: index < length, file ");
        EXPECT_FATAL(cs[index], "Assertion failed: index < length, file ");
    }
    std::string msg = zavCatchFatal([&] { (void)s[256]; });
    EXPECT_NE(msg.find("framework/stack.h, line "), std::string::npos) << msg;

    zavStack<int> empty;
    EXPECT_FATAL(empty[0], "Assertion failed: index < length, file ");
}

TEST(Stack, InitRefusesAZeroStep) {
    zavStack<int> s;
    EXPECT_FATAL(s.Init(0), "Assertion failed: stackSize != 0, file ");
}

TEST(Stack, InitDropsTheOldElements) {
    zavStack<int> s = Filled(10);
    s.Init(16);
    EXPECT_EQ(s.Length(), 16u);
    EXPECT_EQ(s.StackSize(), 16u);
    EXPECT_EQ(s.CurrentLength(), 0u);
}

TEST(Stack, AllocHandsOutSlots) {
    zavStack<int> s;
    // Two slots are filled, the third Alloc grows the storage to 4, and AllocIndex then returns 3
    // and 4, the second of which needs another growth.
    s.Init(2);
    *s.Alloc() = 10;
    *s.Alloc() = 11;
    int *third = s.Alloc();  // grows
    *third = 12;
    EXPECT_EQ(s.CurrentLength(), 3u);
    EXPECT_EQ(s.Length(), 4u);
    EXPECT_EQ(s[0], 10);
    EXPECT_EQ(s[1], 11);
    EXPECT_EQ(s[2], 12);
    EXPECT_EQ(s.AllocIndex(), 3u);
    EXPECT_EQ(s.AllocIndex(), 4u);
    EXPECT_EQ(s.CurrentLength(), 5u);
}

TEST(Stack, ResetKeepsTheStorageAndEmptyFreesIt) {
    zavStack<int> s = Filled(3);
    const int *storage = s.Data();
    s.Reset();
    EXPECT_EQ(s.CurrentLength(), 0u);
    EXPECT_EQ(s.Length(), 128u);
    EXPECT_EQ(s.Data(), storage);
    s.Push(42);
    EXPECT_EQ(s.Data(), storage) << "reuse after reset";
    EXPECT_EQ(s[0], 42);

    s.Empty();
    EXPECT_EQ(s.Data(), nullptr);
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(s.CurrentLength(), 0u);
    s.Empty();  // twice is harmless
    // After Empty the first push allocates a whole default step again.
    s.Push(1);
    EXPECT_EQ(s.Length(), 128u);
}

TEST(Stack, PushingOwnElementSurvivesGrowth) {
    zavStack<std::string> s;
    // A step of 1 makes both later pushes grow, 1 to 2 and 2 to 4, while their argument refers
    // into the old storage. The element must be copied before that storage goes.
    s.Init(1);
    s.Push("a long string that does not fit the small-string buffer");
    s.Push(s[0]);  // the stack is full: this push grows it
    s.Push(s[1]);
    ASSERT_EQ(s.CurrentLength(), 3u);
    EXPECT_EQ(s[2], s[0]);
}

TEST(Stack, CopiesAreDeep) {
    zavStack<std::string> s;
    s.Push("one");
    s.Push("two");
    zavStack<std::string> copy(s);
    copy[0] = "changed";
    EXPECT_EQ(s[0], "one");
    EXPECT_EQ(copy.CurrentLength(), 2u);
    EXPECT_EQ(copy[1], "two");

    // The reference makes the next line a self-assignment, which must not free the elements before
    // copying them.
    zavStack<std::string> &alias = s;
    s = alias;
    EXPECT_EQ(s.CurrentLength(), 2u);
    EXPECT_EQ(s[1], "two");

    zavStack<std::string> empty;
    s = empty;
    EXPECT_EQ(s.CurrentLength(), 0u);
    EXPECT_EQ(s.Data(), nullptr);
}

TEST(Stack, WalksTheUsedElements) {
    zavStack<int> s = Filled(4);
    int sum = 0;
    for (int v : s)
        sum += v;
    // The walk must stop after the 4 used elements, not run on through the 128 allocated ones.
    EXPECT_EQ(sum, 0 + 1 + 2 + 3);
}
