#include "platform/sdl/systemSDL.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "core/fatal.h"
#include "platform/printQueue.h"
#include "platform/startupTask.h"

namespace {
zavSystemSDL s_systemSDL;
// The console while it exists, and a test's capture in its place, when set.
zavConsoleCapture s_consoleSink = nullptr;
zavConsoleCapture s_consoleCapture = nullptr;
// The framework's "developer" cvar, once it is there.
bool (*s_developer)() = nullptr;

// Every print is formatted here; the console takes its new line from it.
char s_printBuffer[ZAV_PRINT_BUFFER_SIZE];
// The calling thread's held prints, when it has a queue.
thread_local zavHeldPrints t_held = {nullptr, ZAV_PRINTS_OF_A_WORKER};

// Formats into a buffer of size bytes. Bounded: a longer message is cut,
// never written past the buffer. With endLine a cut message still ends its
// line, so the next print starts a line of its own.
void VFormat(char *buffer, int size, const char *format, va_list ap, bool endLine) {
    const int n = std::vsnprintf(buffer, static_cast<size_t>(size), format, ap);
    if (n < 0) {
        buffer[0] = '\0';
    } else if (endLine && n >= size) {
        buffer[size - 2] = '\n';
    }
}
// Whether the calling thread's prints are held, once the main thread's
// start-up step that holds them has been finished if it is done.
bool Held() {
    if (t_held.queue != nullptr && t_held.holder == ZAV_PRINTS_OF_THE_MAIN_THREAD) {
        zavStartupTask::FinishIfDone();
    }
    return t_held.queue != nullptr;
}
// Formats into a line of the thread's queue, cut as a print is.
void QueuePrint(uint32_t colour, bool developer, bool logOnly, const char *format, va_list ap) {
    char text[ZAV_PRINT_BUFFER_SIZE];
    VFormat(text, ZAV_PRINT_BUFFER_SIZE, format, ap, true);
    t_held.queue->push_back({colour, developer, logOnly, text});
}
}  // namespace

zavSystem *sys = &s_systemSDL;

zavHeldPrints zavSetThreadPrintQueue(zavHeldPrints held) {
    const zavHeldPrints before = t_held;
    t_held = held;
    return before;
}

void zavPrintQueued(const zavPrintQueue &queue) {
    for (const queuedPrint_s &p : queue) {
        if (p.logOnly) {
            sys->Log("%s", p.text.c_str());
        } else if (p.developer) {
            sys->DPrintf("%s", p.text.c_str());
        } else {
            sys->CPrintf(p.colour, "%s", p.text.c_str());
        }
    }
}

void zavSetConsoleSink(zavConsoleCapture sink) { s_consoleSink = sink; }

void zavSetDeveloperCheck(bool (*developer)()) { s_developer = developer; }

zavConsoleCapture zavSetConsoleCapture(zavConsoleCapture capture) {
    const zavConsoleCapture old = s_consoleCapture;
    s_consoleCapture = capture;
    return old;
}

void zavSystemSDL::SetLogStream(FILE *out) { m_logOut = out; }

const char *zavSystemSDL::GetPrintBuffer() { return s_printBuffer; }

void zavSystemSDL::Log(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    if (Held()) {
        QueuePrint(0, false, true, format, ap);
        va_end(ap);
        return;
    }
    // As large as the print buffer: a print reaches the log whole.
    char text[ZAV_PRINT_BUFFER_SIZE];
    VFormat(text, ZAV_PRINT_BUFFER_SIZE, format, ap, true);
    va_end(ap);
    WriteLog(text, true);
}

void zavSystemSDL::WriteLog(const char *text, bool budgeted) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char note[256];
    if (budgeted) {
        const int64_t ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        // The stamp is ten bytes.
        const int64_t bytes = 10 + static_cast<int64_t>(std::strlen(text));
        switch (m_logBudget.Take(bytes, ms, note, sizeof(note))) {
            case zavLogBudget::DROP:
                return;
            case zavLogBudget::WRITE_NOTE_FIRST:
                std::fprintf(LogOut(), "%02d:%02d:%02d: %s", local.tm_hour, local.tm_min, local.tm_sec, note);
                break;
            case zavLogBudget::WRITE:
                break;
        }
    }
    std::fprintf(LogOut(), "%02d:%02d:%02d: %s", local.tm_hour, local.tm_min, local.tm_sec, text);
}

void zavSystemSDL::VPrint(uint32_t colour, const char *format, va_list ap) {
    if (Held()) {
        QueuePrint(colour, false, false, format, ap);
        return;
    }
    VFormat(s_printBuffer, ZAV_PRINT_BUFFER_SIZE, format, ap, true);
    if (s_consoleCapture != nullptr) {
        s_consoleCapture(colour, s_printBuffer);
    } else if (s_consoleSink != nullptr) {
        s_consoleSink(colour, s_printBuffer);
    }
    // The text is data here: a '%' in it is written as it stands.
    Log("%s", s_printBuffer);
}

void zavSystemSDL::Printf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    VPrint(ZAV_COLOUR_WHITE, format, ap);
    va_end(ap);
}

void zavSystemSDL::CPrintf(uint32_t colour, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    VPrint(colour, format, ap);
    va_end(ap);
}

void zavSystemSDL::Warning(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    VPrint(ZAV_COLOUR_YELLOW, format, ap);
    va_end(ap);
}

void zavSystemSDL::DPrintf(const char *format, ...) {
    // The developer check reads a cvar: a worker's line is asked about when
    // the main thread prints the queue.
    if (t_held.queue != nullptr && t_held.holder == ZAV_PRINTS_OF_A_WORKER) {
        va_list ap;
        va_start(ap, format);
        QueuePrint(ZAV_COLOUR_LIGHT_GREY, true, false, format, ap);
        va_end(ap);
        return;
    }
    if (s_developer == nullptr || !s_developer()) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    VPrint(ZAV_COLOUR_LIGHT_GREY, format, ap);
    va_end(ap);
}

void zavSystemSDL::Error(const char *format, ...) {
    // Its own copy, so neither the start-up step's lines nor a fatal handler
    // that prints can overwrite the message.
    char text[ZAV_PRINT_BUFFER_SIZE];
    va_list ap;
    va_start(ap, format);
    VFormat(text, ZAV_PRINT_BUFFER_SIZE, format, ap, false);
    va_end(ap);
    // A start-up step beside this thread came first: its lines and its own
    // failure before this one, then the lines held meanwhile.
    zavStartupTask::FinishBeforeFatal();
    std::memcpy(s_printBuffer, text, sizeof(text));
    WriteLog(text, false);
    std::fflush(LogOut());
    // The fatal handler writes "Error - ..." to standard error and ends the process.
    zavFatal(text);
}
