/*
 * Keeps events and their times in two parallel arrays that share one pair of indices. Posting
 * fills the write slot and steps on; reading copies the read slot and steps on. Equal indices mean
 * empty, so one slot stays unused even when the ring is full.
 */
#include "platform/eventQueue.h"

zavEventQueue::zavEventQueue()
    : m_capacity(DEFAULT_CAPACITY),
      m_writeIndex(0),
      m_readIndex(0),
      m_records(m_builtIn),
      m_times(m_builtInTimes),
      m_dropped(0),
      m_builtIn(),
      m_builtInTimes() {}

// One slot could never hold a record, and zero would make the index arithmetic divide by zero.
zavEventQueue::zavEventQueue(uint32_t capacity)
    : m_capacity(capacity < 2 ? 2 : capacity),
      m_writeIndex(0),
      m_readIndex(0),
      m_records(nullptr),
      m_times(nullptr),
      m_dropped(0),
      m_builtIn(),
      m_builtInTimes() {
    // Not from a named heap: the queue lives until process exit, past the purges at quit.
    m_records = new gameEvent_s[m_capacity]();
    m_times = new zavEventTime[m_capacity]();
}

zavEventQueue::~zavEventQueue() {
    // The built-in arrays are members, not heap memory; both pointers are set together, so one
    // test covers both.
    if (m_records != m_builtIn) {
        delete[] m_records;
        delete[] m_times;
    }
}

// The default time has known false, marking the moment as untold.
bool zavEventQueue::Post(const gameEvent_s &ev) { return Post(ev, zavEventTime{}); }

bool zavEventQueue::Post(const gameEvent_s &ev, const zavEventTime &when) {
    // With 64 slots, index 63 wraps to 0; if the read index is 0, 63 records wait and this one is
    // dropped.
    const uint32_t next = (m_writeIndex + 1) % m_capacity;
    if (next == m_readIndex) {
        // Advancing would make the ring read as empty and lose everything in it.
        m_dropped++;
        return false;
    }
    m_records[m_writeIndex] = ev;
    m_times[m_writeIndex] = when;
    m_writeIndex = next;
    return true;
}

bool zavEventQueue::Read(gameEvent_s &ev) {
    zavEventTime when;
    return Read(ev, when);
}

bool zavEventQueue::Read(gameEvent_s &ev, zavEventTime &when) {
    if (m_readIndex == m_writeIndex) {
        return false;
    }
    ev = m_records[m_readIndex];
    when = m_times[m_readIndex];
    m_readIndex = (m_readIndex + 1) % m_capacity;
    return true;
}

bool zavEventQueue::PeekTime(zavEventTime &when) const {
    if (m_readIndex == m_writeIndex) {
        return false;
    }
    // The read index stays put, so a following Read takes this same record.
    when = m_times[m_readIndex];
    return true;
}

bool Session_PostEvent(zavEventQueue &queue, const gameEvent_s &ev) { return queue.Post(ev); }

bool Session_PostEvent(zavEventQueue &queue, const gameEvent_s &ev, const zavEventTime &when) {
    return queue.Post(ev, when);
}
