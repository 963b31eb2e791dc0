#include "platform/logBudget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Feeds lines of `bytes` every `stepMs` from `fromMs` for `count` lines;
// what was written (the notes' own length included), and the notes.
struct fed_s {
    int64_t written = 0;
    int64_t dropped = 0;
    std::string notes;
};

void Feed(zavLogBudget &budget, fed_s &out, int64_t bytes, int64_t fromMs, int64_t stepMs, int count) {
    char note[256];
    for (int i = 0; i < count; i++) {
        switch (budget.Take(bytes, fromMs + i * stepMs, note, sizeof(note))) {
            case zavLogBudget::WRITE_NOTE_FIRST:
                out.notes += note;
                out.written += static_cast<int64_t>(std::string(note).size()) + 10;
                [[fallthrough]];
            case zavLogBudget::WRITE:
                out.written += bytes;
                break;
            case zavLogBudget::DROP:
                out.dropped++;
                break;
        }
    }
}

// The sum of the counts of every note in notes.
long long Said(const std::string &notes) {
    long long sum = 0;
    for (size_t at = notes.find("Log: "); at != std::string::npos; at = notes.find("Log: ", at + 1)) {
        sum += std::stoll(notes.substr(at + 5));
    }
    return sum;
}

}  // namespace

// A flood of 100-byte lines, a thousand a millisecond for a second: the
// first half MiB goes through whole, then only what the rate refills; the
// note that follows counts exactly the lines the test saw dropped.
TEST(LogBudget, AFloodTakesTheBurstAndTheRateAndCountsWhatItDropped) {
    zavLogBudget budget;
    fed_s fed;
    Feed(budget, fed, 100, 0, 0, 10000);
    EXPECT_LE(fed.written, 512 * 1024);
    EXPECT_GE(fed.written, 512 * 1024 - 100) << "the first lines kept";
    const int64_t droppedAtOnce = fed.dropped;
    EXPECT_EQ(droppedAtOnce, 10000 - fed.written / 100);
    // Ten seconds of one line a millisecond: silent until refilled whole
    // (eight seconds at 64 KiB a second), then one note and the lines.
    Feed(budget, fed, 100, 1, 1, 10000);
    EXPECT_LE(fed.written, 512 * 1024 + 64 * 1024 * 10 + 1024);
    ASSERT_NE(fed.notes.find("Log: "), std::string::npos) << fed.notes;
    EXPECT_EQ(fed.notes.find("Log: ", 1), std::string::npos) << "one note: " << fed.notes;
    // The note counts the drops before it; those after it are still to say.
    EXPECT_EQ(Said(fed.notes) + budget.DroppedLines(), fed.dropped) << fed.notes;
    EXPECT_NE(fed.notes.find("512 KiB at once, 64 KiB a second and 64 MiB a run"), std::string::npos) << fed.notes;
}

// A steady flood for hours of game time: the run's bytes stop at 64 MiB, and
// the count of the rest is there to say at the end.
TEST(LogBudget, ARunStopsAtItsBytesAndItsEndSaysWhatWasDropped) {
    zavLogBudget budget;
    fed_s fed;
    // 1000-byte lines, 64 a second (the rate's worth) for 20 minutes.
    Feed(budget, fed, 1000, 0, 1000 / 64, 64 * 60 * 20);
    EXPECT_LE(fed.written, int64_t(64) << 20);
    EXPECT_GE(fed.written, (int64_t(64) << 20) - 2000);
    EXPECT_GT(fed.dropped, 0);
    char note[256];
    ASSERT_TRUE(budget.DroppedNote(note, sizeof(note)));
    EXPECT_EQ(Said(fed.notes) + Said(note), fed.dropped) << fed.notes << note;
    EXPECT_FALSE(budget.DroppedNote(note, sizeof(note))) << "said once";
}
