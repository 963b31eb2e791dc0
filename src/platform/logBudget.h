// zavLogBudget: how many bytes the log may take, so that a flood of lines
// (a mod's script making the engine warn in a loop) can neither fill the disk
// nor push the first warnings out of reach. The log takes BURST bytes at once,
// refilled at RATE a second, and RUN bytes in all; past that its lines are
// dropped and counted. Once dropping, it stays silent until the budget has
// refilled whole, then says in one line what it dropped.
//
//   zavLogBudget budget;
//   switch (budget.Take(bytes, nowMs, note, sizeof(note))) {
//   case zavLogBudget::WRITE_NOTE_FIRST: write(note); [[fallthrough]];
//   case zavLogBudget::WRITE: write(line); break;
//   case zavLogBudget::DROP: break;
//   }
//
// Main thread only, as the log.
#pragma once

#include <cstddef>
#include <cstdint>

class zavLogBudget {
public:
    static constexpr int64_t BURST = int64_t(512) << 10;
    static constexpr int64_t RATE = int64_t(64) << 10;
    static constexpr int64_t RUN = int64_t(64) << 20;

    enum verdict { WRITE, WRITE_NOTE_FIRST, DROP };

    // Whether a line of bytes may be written at nowMs (a steady clock's
    // milliseconds). WRITE_NOTE_FIRST fills note with the line that counts
    // what was dropped, to be written before it.
    verdict Take(int64_t bytes, int64_t nowMs, char *note, size_t noteSize);
    // The count of what was dropped and not yet said, for the end of the
    // run; false when nothing was.
    bool DroppedNote(char *note, size_t noteSize);

    int64_t DroppedLines() const { return m_droppedLines; }

private:
    int64_t m_bytes = BURST;
    int64_t m_written = 0;  // in the run
    int64_t m_lastMs = 0;
    bool m_bStarted = false;
    bool m_bSilent = false;
    int64_t m_droppedLines = 0;  // since the last note
    int64_t m_droppedBytes = 0;
};
