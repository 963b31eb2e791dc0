/*
 * Meters the log as a token bucket: Take first refills the budget for the time passed, then either
 * charges the line to it or counts the line as dropped. DroppedNote turns those counts into text
 * and clears them, so each dropped line is reported once.
 */
#include "platform/logBudget.h"

#include <algorithm>
#include <cstdio>

bool zavLogBudget::DroppedNote(char *note, size_t noteSize) {
    if (m_droppedLines == 0) {
        return false;
    }
    std::snprintf(note, noteSize,
                  "Log: %lld lines (%lld bytes) dropped: the log takes %lld KiB at once, %lld KiB a second and "
                  "%lld MiB a run\n",
                  static_cast<long long>(m_droppedLines), static_cast<long long>(m_droppedBytes),
                  static_cast<long long>(BURST >> 10), static_cast<long long>(RATE >> 10),
                  static_cast<long long>(RUN >> 20));
    m_droppedLines = 0;
    m_droppedBytes = 0;
    return true;
}

zavLogBudget::verdict zavLogBudget::Take(int64_t bytes, int64_t nowMs, char *note, size_t noteSize) {
    if (m_bStarted && nowMs > m_lastMs) {
        // 250 ms give 250 * 65536 / 1000 = 16384 bytes, so an empty budget is whole again after 8
        // seconds.
        m_bytes = std::min(BURST, m_bytes + (nowMs - m_lastMs) * RATE / 1000);
    }
    m_bStarted = true;
    // A clock reading that goes back leaves the mark where it was, so no span is credited twice.
    m_lastMs = std::max(m_lastMs, nowMs);
    // The note's own bytes come out of the budget too, so a run never
    // passes RUN by more than the one note its end writes.
    const int64_t noteBytes = m_droppedLines > 0 ? 160 : 0;
    if ((m_bSilent && m_bytes < BURST) || bytes + noteBytes > m_bytes || m_written + bytes + noteBytes > RUN) {
        m_bSilent = true;
        m_droppedLines++;
        m_droppedBytes += bytes;
        return DROP;
    }
    m_bSilent = false;
    m_bytes -= bytes + noteBytes;
    m_written += bytes + noteBytes;
    return DroppedNote(note, noteSize) ? WRITE_NOTE_FIRST : WRITE;
}
