#include "framework/eventQueue.h"

zavEventQueue::zavEventQueue()
    : m_capacity(DEFAULT_CAPACITY), m_writeIndex(0), m_readIndex(0), m_records(m_builtIn), m_dropped(0), m_builtIn() {}

zavEventQueue::zavEventQueue(uint32_t capacity)
    : m_capacity(capacity < 2 ? 2 : capacity), m_writeIndex(0), m_readIndex(0), m_records(nullptr), m_dropped(0),
      m_builtIn() {
    // Not from a named heap: the queue lives until process exit, past the purges at quit.
    m_records = new gameEvent[m_capacity]();
}

zavEventQueue::~zavEventQueue() {
    if (m_records != m_builtIn) {
        delete[] m_records;
    }
}

bool zavEventQueue::Post(const gameEvent &ev) {
    const uint32_t next = (m_writeIndex + 1) % m_capacity;
    if (next == m_readIndex) {
        // Advancing would make the ring read as empty and lose everything in it.
        m_dropped++;
        return false;
    }
    m_records[m_writeIndex] = ev;
    m_writeIndex = next;
    return true;
}

bool zavEventQueue::Read(gameEvent &ev) {
    if (m_readIndex == m_writeIndex) {
        return false;
    }
    ev = m_records[m_readIndex];
    m_readIndex = (m_readIndex + 1) % m_capacity;
    return true;
}

bool Session_PostEvent(zavEventQueue &queue, const gameEvent &ev) { return queue.Post(ev); }
