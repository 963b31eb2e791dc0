// Input events and the ring that carries them from the input system to the
// session's main loop.
//
// The input poll posts five-word records; the loop drains them once per tick,
// in the order posted, before the game ticks. A record may carry the moment
// its input happened, so that the ticks of a slow frame, which run back to
// back, each take the input of their own moment. Main thread only, no lock.
//
//   gameEvent_s ev = {ev_keydown, 'w', 0, 0, 0};
//   Session_PostEvent(session.m_eventQueue, ev);
//   gameEvent_s out;
//   while (queue.Read(out)) { ... }
#pragma once

#include <cstdint>

enum zavGameEventType : int32_t {
    ev_keydown = 0,     // data1 engine key code, data2 modifier bits (below)
    ev_keyup = 1,       // data1 engine key code, data2 modifier bits
    ev_mouse = 2,       // data1/data2 relative motion, data3/data4 absolute position
    ev_mousedown = 3,   // data1 mouse button code (1..7)
    ev_mouseup = 4,     // data1 mouse button code
    ev_joystick = 5,    // data1 look, data2 x, data3 y, data4 strafe axis
    ev_joybtnup = 6,    // data1 virtual joystick button 0..30
    ev_joybtndown = 7,  // data1 virtual joystick button 0..30
};

// Modifier keys held when a key event happened (data2 of key events). The
// console reads them from the event, not from the keyboard's state when it
// gets round to the event: a quick typist has let go of shift by then.
enum zavGameEventModifier : int32_t {
    EV_MOD_SHIFT = 1,
    EV_MOD_CTRL = 2,  // either Ctrl or either GUI key
    EV_MOD_ALT = 4,
    EV_MOD_CAPS = 8,  // caps lock on
};

struct gameEvent_s {
    int32_t type;
    int32_t data1;
    int32_t data2;
    int32_t data3;
    int32_t data4;
};
static_assert(sizeof(gameEvent_s) == 20, "an input event is five 32-bit words");

// When an input happened, in the timer's milliseconds (zavTimer::GetMS);
// known is false for input whose moment the platform does not tell.
struct zavEventTime {
    uint32_t ms = 0;
    bool known = false;
};

class zavEventQueue {
public:
    static constexpr uint32_t DEFAULT_CAPACITY = 64;

    // Storage of its own for 64 records.
    zavEventQueue();
    // capacity records on the heap (at least 2).
    explicit zavEventQueue(uint32_t capacity);
    ~zavEventQueue();
    zavEventQueue(const zavEventQueue &) = delete;
    zavEventQueue &operator=(const zavEventQueue &) = delete;

    // Copies ev into the ring. A full ring (capacity - 1 unread records) drops
    // ev and returns false: the events already waiting stay readable.
    bool Post(const gameEvent_s &ev);
    // The same, with the moment the input happened.
    bool Post(const gameEvent_s &ev, const zavEventTime &when);
    // Takes the oldest unread record; false when none is waiting.
    bool Read(gameEvent_s &ev);
    bool Read(gameEvent_s &ev, zavEventTime &when);
    // The oldest unread record's moment, left unread; false when none is waiting.
    bool PeekTime(zavEventTime &when) const;
    bool IsEmpty() const { return m_readIndex == m_writeIndex; }
    uint32_t Count() const { return (m_writeIndex + m_capacity - m_readIndex) % m_capacity; }
    void Clear() { m_readIndex = m_writeIndex; }

    uint32_t Capacity() const { return m_capacity; }
    uint32_t WriteIndex() const { return m_writeIndex; }
    uint32_t ReadIndex() const { return m_readIndex; }
    // Events dropped because the ring was full, since start.
    uint32_t Dropped() const { return m_dropped; }

private:
    uint32_t m_capacity;
    uint32_t m_writeIndex;
    uint32_t m_readIndex;
    gameEvent_s *m_records;
    zavEventTime *m_times;  // parallel to m_records
    uint32_t m_dropped;
    gameEvent_s m_builtIn[DEFAULT_CAPACITY];
    zavEventTime m_builtInTimes[DEFAULT_CAPACITY];
};

// The input system's way of posting (see zavEventQueue::Post).
bool Session_PostEvent(zavEventQueue &queue, const gameEvent_s &ev);
bool Session_PostEvent(zavEventQueue &queue, const gameEvent_s &ev, const zavEventTime &when);
