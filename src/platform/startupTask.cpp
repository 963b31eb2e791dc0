#include "platform/startupTask.h"

#include <utility>

#include "platform/thread.h"

bool zavStartupTask::Start(const char *name, zavStartupWork work, void *data) {
    if (m_bPending) {
        return false;
    }
    m_work = work;
    m_data = data;
    m_prints.clear();
    m_bPending = true;
    m_thread = threadSys->CreateThread(name, this, Body, 0);
    if (m_thread == nullptr) {
        Body(this);
    }
    return true;
}

bool zavStartupTask::Finish() {
    if (!m_bPending) {
        return false;
    }
    if (m_thread != nullptr) {
        threadSys->WaitThread(m_thread, nullptr);
        m_thread = nullptr;
    }
    m_bPending = false;
    // Printing may print more (a console sink): the queue is taken first.
    const zavPrintQueue prints = std::move(m_prints);
    m_prints.clear();
    zavPrintQueued(prints);
    return true;
}

int zavStartupTask::Body(void *self) {
    zavStartupTask *task = static_cast<zavStartupTask *>(self);
    // Run in place (no thread), the caller's own queue comes back after.
    zavPrintQueue *const before = zavSetThreadPrintQueue(&task->m_prints);
    task->m_work(task->m_data);
    zavSetThreadPrintQueue(before);
    return 0;
}
