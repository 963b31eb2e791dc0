/*
 * Takes one file-wide slot, testGreeter, through empty, filled and emptied again, and checks what
 * a call through it does in each state. The slot outlives the tests, so the fixture empties it
 * after each of them and the next one finds it empty.
 */
#include "core/slot.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fatalCapture.h"

namespace {

class Greeter {
public:
    virtual ~Greeter() = default;
    virtual int Greet() = 0;
};

class LoudGreeter final : public Greeter {
public:
    int Greet() override { return ++m_greetings; }
    int m_greetings = 0;
};

zavSlot<Greeter> testGreeter("test.greeter");

class Slot : public ::testing::Test {
protected:
    void TearDown() override { testGreeter.Install(nullptr); }
};

TEST_F(Slot, ACallThroughAnEmptySlotStopsNamingIt) {
    EXPECT_EQ(zavCatchFatal([] { testGreeter->Greet(); }), "Program wiring: call through the empty slot test.greeter");
}

TEST_F(Slot, ACallThroughAnEmptySlotEndsTheProgram) {
    EXPECT_EXIT(testGreeter->Greet(), ::testing::ExitedWithCode(1), "empty slot test.greeter");
}

TEST_F(Slot, CallsReachWhatIsInstalledUntilItIsTakenOut) {
    LoudGreeter greeter;
    testGreeter.Install(&greeter);
    EXPECT_EQ(testGreeter.Held(), &greeter);
    EXPECT_EQ(testGreeter->Greet(), 1);
    // The count going on to 2 shows that * and -> reach the same object.
    EXPECT_EQ((*testGreeter).Greet(), 2);
    testGreeter.Install(nullptr);
    EXPECT_EQ(testGreeter.Held(), nullptr);
    EXPECT_NE(zavCatchFatal([] { testGreeter->Greet(); }).find("test.greeter"), std::string::npos);
}

// The start-up check walks the registry: the slot is in it, read as empty
// or as the installed object's own class.
TEST_F(Slot, RegistersByNameWithWhatItHolds) {
    const zavSlotEntry *entry = nullptr;
    for (const zavSlotEntry *s = zavSlotEntry::First(); s != nullptr; s = s->Next()) {
        if (std::string(s->Name()) == "test.greeter") {
            // The walk goes on after a match, so a second entry of the same name is noticed.
            EXPECT_EQ(entry, nullptr) << "registered twice";
            entry = s;
        }
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Installed(), nullptr);
    // Compared as a difference, since other slots linked into the program may be empty too;
    // filling this one must lower the count by one.
    const int emptyBefore = Slot_CheckWiring();
    LoudGreeter greeter;
    testGreeter.Install(&greeter);
    ASSERT_NE(entry->Installed(), nullptr);
    EXPECT_EQ(*entry->Installed(), typeid(LoudGreeter));
    EXPECT_EQ(Slot_CheckWiring(), emptyBefore - 1);
}

}  // namespace
