/*
 * Turns the facts and the fault gathered at a crash into the plain-text report on an open
 * descriptor. WriteReport runs the sections in their printed order; each passes its text through
 * Printf, whose own small formatter fills the writer's buffer, and Flush hands that buffer to the
 * kernel by raw system call. The formatter uses no heap, stdio or locale, because the signal
 * handler calls it while the program may hold a lock. Code and stack bytes are read only through a
 * pipe, so a bad address ends a section instead of faulting again. The free functions also serve
 * the signal side, which uses them to build paths, times and memory figures before the writer
 * starts.
 */
#include "platform/crashLogWriter.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// One row of the signal table: name is the symbol the report prints, text the readable description
// beside it. Both are string literals, so pointers to them stay valid for the whole process.
struct zavCrashSignal {
    int number;
    const char *name;
    const char *text;
};

// The texts strsignal gives on Linux.
const zavCrashSignal s_signals[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},
    {SIGBUS, "SIGBUS", "Bus error"},
    {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGFPE, "SIGFPE", "Floating point exception"},
    {SIGABRT, "SIGABRT", "Aborted"},
    {SIGTRAP, "SIGTRAP", "Trace/breakpoint trap"},
};

// One row of the si_code table. The same number means different things for different signals: code
// 1 is SEGV_MAPERR for SIGSEGV but BUS_ADRALN for SIGBUS, so a row is found by signal and code
// together.
struct zavCrashCode {
    int signal;  // 0: any signal (who sent it)
    int code;
    const char *name;
    const char *text;
};

// si_code values and their meaning as siginfo(2) gives them.
const zavCrashCode s_codes[] = {
    {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR", "address not mapped to object"},
    {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR", "invalid permissions for mapped object"},
    {SIGSEGV, SEGV_BNDERR, "SEGV_BNDERR", "failed address bound checks"},
    {SIGSEGV, SEGV_PKUERR, "SEGV_PKUERR", "access was denied by memory protection keys"},
    {SIGBUS, BUS_ADRALN, "BUS_ADRALN", "invalid address alignment"},
    {SIGBUS, BUS_ADRERR, "BUS_ADRERR", "nonexistent physical address"},
    {SIGBUS, BUS_OBJERR, "BUS_OBJERR", "object-specific hardware error"},
    {SIGBUS, BUS_MCEERR_AR, "BUS_MCEERR_AR", "hardware memory error consumed on a machine check; action required"},
    {SIGBUS, BUS_MCEERR_AO, "BUS_MCEERR_AO",
     "hardware memory error detected in process but not consumed; action optional"},
    {SIGILL, ILL_ILLOPC, "ILL_ILLOPC", "illegal opcode"},
    {SIGILL, ILL_ILLOPN, "ILL_ILLOPN", "illegal operand"},
    {SIGILL, ILL_ILLADR, "ILL_ILLADR", "illegal addressing mode"},
    {SIGILL, ILL_ILLTRP, "ILL_ILLTRP", "illegal trap"},
    {SIGILL, ILL_PRVOPC, "ILL_PRVOPC", "privileged opcode"},
    {SIGILL, ILL_PRVREG, "ILL_PRVREG", "privileged register"},
    {SIGILL, ILL_COPROC, "ILL_COPROC", "coprocessor error"},
    {SIGILL, ILL_BADSTK, "ILL_BADSTK", "internal stack error"},
    {SIGFPE, FPE_INTDIV, "FPE_INTDIV", "integer divide by zero"},
    {SIGFPE, FPE_INTOVF, "FPE_INTOVF", "integer overflow"},
    {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV", "floating-point divide by zero"},
    {SIGFPE, FPE_FLTOVF, "FPE_FLTOVF", "floating-point overflow"},
    {SIGFPE, FPE_FLTUND, "FPE_FLTUND", "floating-point underflow"},
    {SIGFPE, FPE_FLTRES, "FPE_FLTRES", "floating-point inexact result"},
    {SIGFPE, FPE_FLTINV, "FPE_FLTINV", "floating-point invalid operation"},
    {SIGFPE, FPE_FLTSUB, "FPE_FLTSUB", "subscript out of range"},
    {SIGTRAP, TRAP_BRKPT, "TRAP_BRKPT", "process breakpoint"},
    {SIGTRAP, TRAP_TRACE, "TRAP_TRACE", "process trace trap"},
    // Who sent it, for any signal.
    {0, SI_USER, "SI_USER", "sent by kill"},
    {0, SI_KERNEL, "SI_KERNEL", "sent by the kernel"},
    {0, SI_QUEUE, "SI_QUEUE", "sent by sigqueue"},
    {0, SI_TIMER, "SI_TIMER", "POSIX timer expired"},
    {0, SI_MESGQ, "SI_MESGQ", "POSIX message queue state changed"},
    {0, SI_ASYNCIO, "SI_ASYNCIO", "AIO completed"},
    {0, SI_SIGIO, "SI_SIGIO", "queued SIGIO"},
    {0, SI_TKILL, "SI_TKILL", "sent by tkill or tgkill"},
};

const zavCrashSignal *FindSignal(int signal) {
    for (const zavCrashSignal &s : s_signals) {
        if (s.number == signal) {
            return &s;
        }
    }
    // Signals outside the table give null; the report's sections then fall back to the bare
    // number.
    return nullptr;
}

const zavCrashCode *FindCode(int signal, int code) {
    // A positive code means what the kernel found only for the signals it
    // describes; zero or below (and SI_KERNEL) name the sender for any signal.
    for (const zavCrashCode &c : s_codes) {
        // A row for signal 0 matches whatever the signal is, so SIGABRT with SI_TKILL is found
        // although no row names that pair.
        if (c.code == code && (c.signal == 0 || c.signal == signal)) {
            return &c;
        }
    }
    return nullptr;
}

// Raw system calls: the sanitizers' interceptors of write/read would check
// the source against their shadow memory, and a stack dump is all redzones.
long RawWrite(int fd, const void *data, size_t size) { return syscall(SYS_write, fd, data, size); }
// syscall returns -1 and sets errno on failure, which lets callers tell an interrupted call
// (EINTR) from a real error.
long RawRead(int fd, void *data, size_t size) { return syscall(SYS_read, fd, data, size); }

// Digits of value in base 10 or 16, most significant first; returns the count.
int Digits(uint64_t value, int base, bool upper, char *out) {
    // No terminator is written to out; the caller must use the returned count.
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // A 64-bit value needs at most 20 digits in base 10 and 16 in base 16. A smaller base such as
    // 2 would not fit here.
    char reversed[24];
    int n = 0;
    // The body runs before the test, so 0 still gives one digit, "0". The remainders come out last
    // digit first, hence the reversal below: 254 in base 16 yields "ef", then "fe".
    do {
        reversed[n++] = digits[value % static_cast<uint64_t>(base)];
        value /= static_cast<uint64_t>(base);
    } while (value != 0);
    for (int i = 0; i < n; i++) {
        out[i] = reversed[n - 1 - i];
    }
    return n;
}

// A bounded text under construction. length never goes past size - 1, which keeps one place for
// the terminator that zavCrashFormatV adds at the end.
struct output_s {
    char *out;
    int size;
    int length;
    void Put(char c) {
        // Characters beyond the room are dropped silently, so overlong text is cut and length
        // counts only what was stored.
        if (length < size - 1) {
            out[length++] = c;
        }
    }
    void Repeat(char c, int count) {
        for (int i = 0; i < count; i++) {
            Put(c);
        }
    }
};

// The length modifier decides which type is fetched from the argument list; LEN_NONE stands for a
// plain int or unsigned int.
enum zavLength { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_Z };

// One conversion as the format writes it, such as "%-08.3lld".
struct conversion_s {
    bool left = false;
    bool zero = false;
    int width = 0;
    int precision = -1;  // -1: none written
    zavLength length = LEN_NONE;
    char kind = '\0';  // '\0': the format ended inside the conversion
};

// A decimal number of the format, capped so a long one cannot overflow.
int ReadCount(const char *&f) {
    int n = 0;
    while (*f >= '0' && *f <= '9') {
        // Digits are still consumed once the cap is reached, so the parser stays in step with the
        // format. "12345" gives 1234, and no result exceeds 9999.
        if (n < 1000) {
            n = n * 10 + (*f - '0');
        }
        f++;
    }
    return n;
}

zavLength ReadLength(const char *&f) {
    // The doubled letters are tested first; otherwise "ll" would be taken as "l" and the second l
    // as the conversion character.
    if (f[0] == 'h' && f[1] == 'h') {
        f += 2;
        return LEN_HH;
    }
    if (f[0] == 'l' && f[1] == 'l') {
        f += 2;
        return LEN_LL;
    }
    switch (f[0]) {
        case 'h':
            f++;
            return LEN_H;
        case 'l':
            f++;
            return LEN_L;
        case 'z':
            f++;
            return LEN_Z;
        default:
            return LEN_NONE;
    }
}

// Reads the conversion after a '%'; f is left after its conversion character.
conversion_s ReadConversion(const char *&f) {
    conversion_s cv;
    // Leading zeros are all taken as the flag here, so the width read next starts with a digit
    // from 1 to 9. "%-08.3lld" gives left and zero set, width 8, precision 3, LEN_LL and kind 'd'.
    for (;; f++) {
        if (*f == '-') {
            cv.left = true;
        } else if (*f == '0') {
            cv.zero = true;
        } else {
            break;
        }
    }
    cv.width = ReadCount(f);
    // A dot with no digits after it means precision 0, as in C, which differs from the -1 of no
    // precision at all.
    if (*f == '.') {
        f++;
        cv.precision = ReadCount(f);
    }
    cv.length = ReadLength(f);
    cv.kind = *f;
    // At the end of the format f stays on the terminator, so the caller's loop cannot run past it.
    if (cv.kind != '\0') {
        f++;
    }
    return cv;
}

// The list is taken by reference so that each va_arg moves the caller's position on. The type
// fetched must match the one passed, as with printf.
int64_t SignedArgument(zavLength length, va_list &ap) {
    switch (length) {
        case LEN_HH:
            // Arguments narrower than int arrive promoted to int, so they are fetched as int and
            // then narrowed: 200 under "%hhd" becomes -56.
            return static_cast<signed char>(va_arg(ap, int));
        case LEN_H:
            return static_cast<short>(va_arg(ap, int));
        case LEN_L:
            return va_arg(ap, long);
        case LEN_LL:
            return va_arg(ap, long long);
        case LEN_Z:
            return va_arg(ap, ssize_t);
        default:
            return va_arg(ap, int);
    }
}

uint64_t UnsignedArgument(zavLength length, va_list &ap) {
    switch (length) {
        case LEN_HH:
            // Narrowing drops the sign bits a promoted negative value brings along, so -1 under
            // "%hhx" prints as "ff" and not as "ffffffff".
            return static_cast<unsigned char>(va_arg(ap, unsigned int));
        case LEN_H:
            return static_cast<unsigned short>(va_arg(ap, unsigned int));
        case LEN_L:
            return va_arg(ap, unsigned long);
        case LEN_LL:
            return va_arg(ap, unsigned long long);
        case LEN_Z:
            return va_arg(ap, size_t);
        default:
            return va_arg(ap, unsigned int);
    }
}

// What one conversion prints inside its padding: a prefix ("-", "0x"),
// then the digits or the text.
struct field_s {
    // Holds converted digits or a single character and has no terminator; textLength gives its
    // extent. A string is not copied here: text points at the caller's own argument.
    char body[32];
    const char *prefix = "";
    const char *text = nullptr;  // null: body
    int textLength = 0;
    bool numeric = true;  // takes precision zeros and zero padding
};

void ConvertSigned(const conversion_s &cv, va_list &ap, field_s &field) {
    const int64_t v = SignedArgument(cv.length, ap);
    uint64_t magnitude = static_cast<uint64_t>(v);
    if (v < 0) {
        field.prefix = "-";
        // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude
        // 9223372036854775808 does not fit the signed type.
        magnitude = 0 - magnitude;
    }
    field.textLength = Digits(magnitude, 10, false, field.body);
    // As in C, the value 0 with an explicit precision of 0 prints no digits at all; the width
    // still applies.
    if (cv.precision == 0 && magnitude == 0) {
        field.textLength = 0;
    }
}

void ConvertUnsigned(const conversion_s &cv, va_list &ap, field_s &field) {
    const uint64_t v = UnsignedArgument(cv.length, ap);
    // Only 'u', 'x' and 'X' reach this, so whatever is not 'u' is base 16.
    field.textLength = Digits(v, cv.kind == 'u' ? 10 : 16, cv.kind == 'X', field.body);
    if (cv.precision == 0 && v == 0) {
        field.textLength = 0;
    }
}

void ConvertString(const conversion_s &cv, va_list &ap, field_s &field) {
    const char *text = va_arg(ap, const char *);
    // A null string prints as "(null)" instead of being read through. A precision cuts the text:
    // "%.3s" with "abcdef" gives "abc".
    field.text = text != nullptr ? text : "(null)";
    while (field.text[field.textLength] != '\0' && (cv.precision < 0 || field.textLength < cv.precision)) {
        field.textLength++;
    }
    field.numeric = false;
}

// Takes the conversion's argument into field; false for the conversions
// that take none and are put as they stand ("%%", and unknown ones shown as
// written).
bool Convert(const conversion_s &cv, va_list &ap, field_s &field) {
    switch (cv.kind) {
        case 'd':
        case 'i':
            ConvertSigned(cv, ap, field);
            return true;
        case 'u':
        case 'x':
        case 'X':
            ConvertUnsigned(cv, ap, field);
            return true;
        case 'p':
            // The prefix is put for a null pointer too, which prints as "0x0".
            field.prefix = "0x";
            field.textLength = Digits(reinterpret_cast<uintptr_t>(va_arg(ap, void *)), 16, false, field.body);
            return true;
        case 'c':
            field.body[0] = static_cast<char>(va_arg(ap, int));
            field.textLength = 1;
            // Marks the field as text, so the zero flag and the precision add no zeros to it; it
            // is padded with spaces.
            field.numeric = false;
            return true;
        case 's':
            ConvertString(cv, ap, field);
            return true;
        default:
            // No argument has been taken at this point. If the format did pass one for an unknown
            // conversion, the conversions after it would read the list out of step.
            return false;
    }
}

// The field inside its width: spaces or zeros, the prefix, the precision's
// zeros, the text.
void PutField(output_s &o, const conversion_s &cv, const field_s &field) {
    const char *text = field.text != nullptr ? field.text : field.body;
    int prefixLength = 0;
    while (field.prefix[prefixLength] != '\0') {
        prefixLength++;
    }
    // Precision is a minimum digit count for numbers: "%8.3d" with 5 needs two zeros, making a
    // total of 3 and a pad of 5, so five spaces come before "005".
    const int precisionZeros = field.numeric && cv.precision > field.textLength ? cv.precision - field.textLength : 0;
    const int total = prefixLength + precisionZeros + field.textLength;
    const int pad = cv.width > total ? cv.width - total : 0;
    // As in C, left alignment or a written precision cancels the zero flag.
    const bool zeroPad = field.numeric && cv.zero && !cv.left && cv.precision < 0;
    if (!cv.left && !zeroPad) {
        o.Repeat(' ', pad);
    }
    for (int i = 0; i < prefixLength; i++) {
        o.Put(field.prefix[i]);
    }
    // Padding zeros go after the prefix and spaces before it, so the sign stays in front: "%06d"
    // with -42 puts "-", three zeros and "42", giving "-00042".
    if (zeroPad) {
        o.Repeat('0', pad);
    }
    o.Repeat('0', precisionZeros);
    for (int i = 0; i < field.textLength; i++) {
        o.Put(text[i]);
    }
    if (cv.left) {
        o.Repeat(' ', pad);
    }
}

}  // namespace

// Null for a signal the table does not list. The result is a literal the caller must not free, as
// with the three lookups below.
const char *zavCrashSignalName(int signal) {
    const zavCrashSignal *s = FindSignal(signal);
    return s != nullptr ? s->name : nullptr;
}

const char *zavCrashSignalText(int signal) {
    const zavCrashSignal *s = FindSignal(signal);
    return s != nullptr ? s->text : nullptr;
}

// Null when the pair is unknown; zavCrashCodeText finds the same row, so one being non-null means
// the other is too.
const char *zavCrashCodeName(int signal, int code) {
    const zavCrashCode *c = FindCode(signal, code);
    return c != nullptr ? c->name : nullptr;
}

const char *zavCrashCodeText(int signal, int code) {
    const zavCrashCode *c = FindCode(signal, code);
    return c != nullptr ? c->text : nullptr;
}

// Tells only that the signal can carry a fault address. The caller must also check that the kernel
// raised it, as SignalHandler does with si_code > 0, since a signal sent by a process carries
// none.
bool zavCrashSignalHasAddress(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
}

// Returns the number of characters stored, not the length the full text would have had as snprintf
// does. Callers add the result straight to their write position, so it must never exceed size - 1.
int zavCrashFormatV(char *out, int size, const char *format, va_list ap) {
    if (out == nullptr || size <= 0) {
        return 0;
    }
    // A copy the steps can take arguments from (a va_list parameter may be
    // an array passed as a pointer, which cannot be passed on by reference).
    va_list args;
    va_copy(args, ap);
    output_s o = {out, size, 0};
    const char *f = format != nullptr ? format : "";
    while (*f != '\0') {
        if (*f != '%') {
            o.Put(*f++);
            continue;
        }
        f++;
        const conversion_s cv = ReadConversion(f);
        // A '%' whose conversion is cut off by the end of the format prints nothing.
        if (cv.kind == '\0') {
            break;
        }
        field_s field;
        if (Convert(cv, args, field)) {
            PutField(o, cv, field);
        } else {
            // Only the percent sign and the conversion character come out; flags, width and length
            // are not repeated. "%%" gives a single '%'.
            o.Put('%');
            if (cv.kind != '%') {
                o.Put(cv.kind);
            }
        }
    }
    va_end(args);
    // Always in bounds, because Put keeps length at size - 1 or less, even when size is 1.
    o.out[o.length] = '\0';
    return o.length;
}

int zavCrashFormat(char *out, int size, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    const int n = zavCrashFormatV(out, size, format, ap);
    va_end(ap);
    return n;
}

// Copies as much as fits, always terminated, and returns the count stored. A caller can detect a
// cut by checking whether text[n] is the terminator, as zavCrashReportPath does. Null text gives
// "".
int zavCrashCopy(char *out, int size, const char *text) {
    if (out == nullptr || size <= 0) {
        return 0;
    }
    int n = 0;
    if (text != nullptr) {
        while (text[n] != '\0' && n < size - 1) {
            out[n] = text[n];
            n++;
        }
    }
    out[n] = '\0';
    return n;
}

// Copies memory that may be unmapped or unreadable. On false, out may already hold the leading
// bytes that could be read, so its contents must not be used.
bool zavCrashReadMemory(uintptr_t address, void *out, size_t size) {
    if (size == 0) {
        return true;
    }
    // The kernel copies the bytes into a pipe and reports EFAULT for any it
    // cannot read, where touching them ourselves would fault again.
    int fds[2];
    // Fails when no descriptors are left, for instance, so false does not prove that the address
    // is unreadable.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    bool ok = true;
    size_t done = 0;
    char *dest = static_cast<char *>(out);
    while (ok && done < size) {
        size_t chunk = size - done;
        // Nobody else drains this pipe, so a write larger than its capacity would block forever.
        // One 4096-byte piece fits an empty pipe.
        if (chunk > 4096) {
            chunk = 4096;
        }
        const long written = RawWrite(fds[1], reinterpret_cast<const void *>(address + done), chunk);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // EFAULT ends up here when the first byte is unreadable. When only a later part of the
        // piece is, the kernel may write a shorter count; the next round then starts at the bad
        // address and fails.
        if (written <= 0) {
            ok = false;
            break;
        }
        size_t got = 0;
        // The pipe is emptied before the next write, which keeps room for a full piece and keeps
        // dest in step with address.
        while (got < static_cast<size_t>(written)) {
            const long r = RawRead(fds[0], dest + done + got, static_cast<size_t>(written) - got);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r <= 0) {
                ok = false;
                break;
            }
            got += static_cast<size_t>(r);
        }
        done += got;
    }
    close(fds[0]);
    close(fds[1]);
    return ok;
}

// Builds the path from folder when one is given, otherwise from the executable's directory:
// "/opt/app/run" gives "/opt/app/CRASHLOG.TXT". On false out may hold a shortened path that must
// not be opened.
bool zavCrashReportPath(const char *exePath, const char *folder, char *out, int size) {
    static const char NAME[] = "CRASHLOG.TXT";
    if (out == nullptr || size <= 0) {
        return false;
    }
    out[0] = '\0';
    int n = 0;
    if (folder != nullptr && folder[0] != '\0') {
        n = zavCrashCopy(out, size, folder);
        // Text left over in folder means it was cut to fit, and a cut folder would name another
        // place.
        if (folder[n] != '\0') {
            return false;
        }
        // n is at least 1 here because folder is not empty, so out[n - 1] exists.
        if (out[n - 1] != '/') {
            if (n + 1 >= size) {
                return false;
            }
            out[n++] = '/';
            out[n] = '\0';
        }
    } else if (exePath != nullptr) {
        // With no slash in exePath this stays -1, nothing is copied, and the bare file name is
        // left, relative to the current directory.
        int slash = -1;
        for (int i = 0; exePath[i] != '\0'; i++) {
            if (exePath[i] == '/') {
                slash = i;
            }
        }
        if (slash + 1 >= size) {
            return false;
        }
        for (int i = 0; i <= slash; i++) {
            out[i] = exePath[i];
        }
        n = slash + 1;
        out[n] = '\0';
    }
    const int added = zavCrashCopy(out + n, size - n, NAME);
    // A shorter count means the name was cut, so the path is refused.
    return added == static_cast<int>(sizeof(NAME)) - 1;
}

void zavCrashProgramName(const char *exePath, char *out, int size) {
    if (out == nullptr || size <= 0) {
        return;
    }
    const char *name = exePath != nullptr ? exePath : "";
    // p keeps walking the whole path while name moves to just after the latest slash.
    for (const char *p = name; *p != '\0'; p++) {
        if (*p == '/') {
            name = p + 1;
        }
    }
    const int n = zavCrashCopy(out, size, name);
    // Only the last extension goes: "/opt/app.v2.bin" gives "app.v2".
    for (int i = n - 1; i >= 0; i--) {
        if (out[i] == '.') {
            out[i] = '\0';
            break;
        }
    }
}

void zavCrashFormatTime(int64_t seconds, int64_t utcOffset, char *out, int size) {
    const int64_t t = seconds + utcOffset;
    int64_t days = t / 86400;
    int64_t rest = t % 86400;
    // Division rounds toward zero, so times before 1970 leave a negative rest. For t = -1, days
    // goes from 0 to -1 and rest becomes 86399, which is 23:59:59 on 12/31/1969.
    if (rest < 0) {
        rest += 86400;
        days--;
    }
    // Civil date from a day count (proleptic Gregorian calendar).
    const int64_t z = days + 719468;
    // Days are now counted from 1 March of year 0, in eras of 400 years or 146097 days. The
    // adjustment for negative z makes the division round down, so doe stays within 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Removes the leap days before dividing by 365. For day 0 (1 January 1970), z is 719468, era
    // 4, doe 135080 and yoe 369.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, which puts the leap day at the end of the year. Continuing the
    // example, doy is 306 and mp 10, giving day 1 and month 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so they add one: 369 + 1600 + 1
    // = 1970.
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    zavCrashFormat(out, size, "%d/%d/%d %02d:%02d:%02d", static_cast<int>(month), static_cast<int>(day),
                   static_cast<int>(year), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                   static_cast<int>(rest % 60));
}

uint64_t zavCrashMegabytes(uint64_t bytes) {
    // Rounds up, so 1 byte counts as 1 MB and 0 stays 0. Near the top of the range the sum would
    // wrap to a tiny number, so it is held at the maximum.
    const uint64_t rounded = bytes > UINT64_MAX - 0xFFFFFu ? UINT64_MAX : bytes + 0xFFFFFu;
    return rounded >> 20;
}

// Finds a "Name:   123 kB" line and gives its value in bytes. The unit is taken as kB without
// being read. On false, bytes keeps its earlier value, which lets callers preset a default.
bool zavCrashProcValue(const char *text, const char *name, uint64_t &bytes) {
    if (text == nullptr || name == nullptr) {
        return false;
    }
    const char *line = text;
    while (*line != '\0') {
        int i = 0;
        while (name[i] != '\0' && line[i] == name[i]) {
            i++;
        }
        // The colon must follow at once, so a name that is only the start of a longer one, such as
        // "Mem" against "MemTotal:", does not match.
        if (name[i] == '\0' && line[i] == ':') {
            const char *p = line + i + 1;
            while (*p == ' ' || *p == '\t') {
                p++;
            }
            if (*p < '0' || *p > '9') {
                return false;
            }
            uint64_t kb = 0;
            while (*p >= '0' && *p <= '9') {
                const uint64_t digit = static_cast<uint64_t>(*p - '0');
                // Holds kb at UINT64_MAX / 1024 once another digit would pass it, so the
                // multiplication by 1024 below cannot wrap.
                kb = kb > (UINT64_MAX / 1024 - digit) / 10 ? UINT64_MAX / 1024 : kb * 10 + digit;
                p++;
            }
            bytes = kb * 1024;
            return true;
        }
        while (*line != '\0' && *line != '\n') {
            line++;
        }
        if (*line == '\n') {
            line++;
        }
    }
    return false;
}

bool zavCrashParseMeminfo(const char *text, zavCrashMemory &out) {
    uint64_t total = 0;
    if (!zavCrashProcValue(text, "MemTotal", total)) {
        return false;
    }
    uint64_t available = 0;
    if (!zavCrashProcValue(text, "MemAvailable", available)) {
        // Kernels without MemAvailable still give MemFree; if both are absent, available stays 0.
        zavCrashProcValue(text, "MemFree", available);
    }
    // Keeps total - available below from wrapping around.
    if (available > total) {
        available = total;
    }
    out.physical = total;
    out.physicalFree = available;
    out.swap = 0;
    out.swapFree = 0;
    zavCrashProcValue(text, "SwapTotal", out.swap);
    zavCrashProcValue(text, "SwapFree", out.swapFree);
    const uint64_t used = total - available;
    if (total == 0) {
        out.memoryLoad = 0;
    } else if (used <= UINT64_MAX / 100) {
        // With 16000 in total and 4000 available, used is 12000 and the load is 75.
        out.memoryLoad = static_cast<int>(used * 100 / total);
    } else {
        // Reached only when used * 100 would overflow. total is at least used, so total / 100
        // cannot be 0 here.
        out.memoryLoad = static_cast<int>(used / (total / 100));
    }
    return true;
}

// --- The writer ---

void zavCrashLogWriter::Printf(const char *format, ...) {
    // Flushing happens before formatting, so a piece starts at ZAV_CRASH_FLUSH_LENGTH at the
    // latest; m_buffer must have room for that plus one piece and its terminator.
    if (m_length > ZAV_CRASH_FLUSH_LENGTH) {
        Flush();
    }
    va_list ap;
    va_start(ap, format);
    // One call adds at most ZAV_CRASH_PIECE_SIZE characters and the rest is cut, so long text has
    // to be split over several calls.
    m_length += zavCrashFormatV(m_buffer + m_length, ZAV_CRASH_PIECE_SIZE + 1, format, ap);
    va_end(ap);
}

bool zavCrashLogWriter::Flush() {
    int done = 0;
    while (!m_bFailed && done < m_length) {
        const long n = RawWrite(m_fd, m_buffer + done, static_cast<size_t>(m_length - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The failure is permanent: later flushes write nothing and return false.
            m_bFailed = true;
            break;
        }
        done += static_cast<int>(n);
    }
    // Emptied after a failure too, otherwise Printf would run out of buffer while the remaining
    // sections are still being formatted.
    m_length = 0;
    return !m_bFailed;
}

void zavCrashLogWriter::WriteHeader(const zavCrashFacts &facts, const zavCrashFault &fault) {
    // Signal 0 marks a report made by ReportException, where no signal was involved.
    if (fault.signal == 0) {
        Printf("%s: C++ exception reached main", facts.programName);
    } else {
        const char *text = zavCrashSignalText(fault.signal);
        const char *name = zavCrashSignalName(fault.signal);
        const char *code = zavCrashCodeName(fault.signal, fault.signalCode);
        // text and name come from the same table row, so testing one covers both.
        if (text != nullptr) {
            Printf("%s: %s (%s)", facts.programName, text, name);
        } else {
            Printf("%s: signal %d", facts.programName, fault.signal);
        }
        if (code != nullptr) {
            Printf(", code %s", code);
        } else {
            Printf(", code %d", fault.signalCode);
        }
        if (fault.haveAddress) {
            Printf(", address 0x%016lx", static_cast<unsigned long>(fault.address));
        }
        if (fault.stackOverflow) {
            Printf(", stack overflow");
        }
    }
    Printf("\r\nin module %s at %04x:%08lx.\r\n\r\n", fault.module, static_cast<unsigned>(fault.regs.cs & 0xFFFFu),
           static_cast<unsigned long>(fault.regs.rip));
}

void zavCrashLogWriter::WriteMachine(const zavCrashFacts &facts) {
    Printf("Error occurred at %s.\r\n", facts.timeText);
    Printf("%s, run by %s.\r\n", facts.exePath, facts.user);
    if (facts.operatingSystem != nullptr) {
        Printf("Operating system: %s\r\n", facts.operatingSystem);
    } else {
        Printf("Operating system unknown\r\n");
    }
    Printf("%d processor%s, %s.\r\n", facts.processors, facts.processors < 2 ? "" : "s", facts.machine);
    // Without memory facts the figures hold no measurement, so one line replaces them all.
    if (!facts.haveMemory) {
        Printf("Memory status unknown.\r\n");
        return;
    }
    const zavCrashMemory &m = facts.memory;
    Printf("%d%% memory in use.\r\n", m.memoryLoad);
    Printf("%lu MB physical memory.\r\n", static_cast<unsigned long>(zavCrashMegabytes(m.physical)));
    Printf("%lu MB physical memory free.\r\n", static_cast<unsigned long>(zavCrashMegabytes(m.physicalFree)));
    Printf("%lu MB swap.\r\n", static_cast<unsigned long>(zavCrashMegabytes(m.swap)));
    Printf("%lu MB swap free.\r\n", static_cast<unsigned long>(zavCrashMegabytes(m.swapFree)));
    Printf("%lu MB user address space.\r\n", static_cast<unsigned long>(zavCrashMegabytes(m.userSpace)));
    Printf("%lu MB user address space free.\r\n", static_cast<unsigned long>(zavCrashMegabytes(m.userSpaceFree)));
}

void zavCrashLogWriter::WriteFault(const zavCrashFault &fault) {
    if (fault.haveAddress && fault.haveAccess) {
        Printf("The memory at 0x%016lx could not be %s.\r\n", static_cast<unsigned long>(fault.address),
               fault.accessWritten ? "written" : "read");
    }
    if (fault.signal != 0) {
        const char *name = zavCrashSignalName(fault.signal);
        const char *code = zavCrashCodeName(fault.signal, fault.signalCode);
        Printf("Signal %d (%s), code %d (%s)", fault.signal, name != nullptr ? name : "unknown", fault.signalCode,
               code != nullptr ? code : "unknown");
        if (code != nullptr) {
            Printf(": %s", zavCrashCodeText(fault.signal, fault.signalCode));
        }
        Printf(".\r\n");
    }
    if (fault.what != nullptr) {
        // The precision keeps a long exception text from using up the whole piece and losing the
        // line end after it.
        Printf("Exception: %.960s\r\n", fault.what);
    }
}

void zavCrashLogWriter::WriteContext(const zavCrashRegisters &r) {
    Printf("\r\nContext:\r\n");
    Printf("RDI:    0x%016lx  RSI: 0x%016lx  RAX:   0x%016lx\r\n", r.rdi, r.rsi, r.rax);
    Printf("RBX:    0x%016lx  RCX: 0x%016lx  RDX:   0x%016lx\r\n", r.rbx, r.rcx, r.rdx);
    Printf("RIP:    0x%016lx  RBP: 0x%016lx  SegCs: 0x%08lx\r\n", r.rip, r.rbp, r.cs & 0xFFFFu);
    Printf("EFlags: 0x%016lx  RSP: 0x%016lx  SegSs: 0x%08lx\r\n", r.eflags, r.rsp, r.ss & 0xFFFFu);
    Printf("R8:     0x%016lx  R9:  0x%016lx  R10:   0x%016lx\r\n", r.r8, r.r9, r.r10);
    Printf("R11:    0x%016lx  R12: 0x%016lx  R13:   0x%016lx\r\n", r.r11, r.r12, r.r13);
    Printf("R14:    0x%016lx  R15: 0x%016lx\r\n", r.r14, r.r15);
}

// Leaves its last line open; WriteStack begins with the line breaks that close it, so the two must
// stay in this order.
void zavCrashLogWriter::WriteCodeBytes(uintptr_t address) {
    Printf("\r\nBytes at CS:RIP:\r\n");
    for (int i = 0; i < ZAV_CRASH_CODE_BYTES; i++) {
        unsigned char byte;
        // Reading one byte at a time shows every byte before the first unreadable one, for example
        // at the end of a mapping. A jump to a bad address prints none.
        if (!zavCrashReadMemory(address + static_cast<uintptr_t>(i), &byte, 1)) {
            break;
        }
        Printf("%02x ", byte);
    }
}

// Dumps from sp up to limit in rows of four 32-bit words, each followed by the same bytes as
// characters. With 24 bytes left it prints a row of 16 and a row of 8; a tail shorter than 4 bytes
// is not shown.
void zavCrashLogWriter::WriteStack(uintptr_t sp, uintptr_t limit) {
    Printf("\r\n\r\nStack:\r\n");
    uintptr_t address = sp;
    // Compares the distance instead of address + 4, which could wrap when limit is near the top of
    // the address space.
    while (address < limit && limit - address >= 4) {
        int words = 0;
        while (words < 4 && limit - address >= static_cast<uintptr_t>(words + 1) * 4) {
            words++;
        }
        unsigned char bytes[16];
        if (!zavCrashReadMemory(address, bytes, static_cast<size_t>(words) * 4)) {
            Printf("Could not access stack.\r\n");
            return;
        }
        // A row needs at most 20 characters of address, 36 of words and 16 of text, 72 in all. The
        // unchecked writes of the character column rely on this.
        char line[128];
        int n = zavCrashFormat(line, sizeof(line), "0x%08lx: ", static_cast<unsigned long>(address));
        for (int w = 0; w < 4; w++) {
            if (w < words) {
                const unsigned char *b = bytes + w * 4;
                // Assembles the word with the lowest address as the least significant byte: 78 56
                // 34 12 in memory prints as 12345678.
                const uint32_t value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                       static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
                n += zavCrashFormat(line + n, static_cast<int>(sizeof(line)) - n, "%08x ", value);
            } else {
                // Nine blanks match the width of "%08x ", so the character column lines up in a
                // short last row.
                n += zavCrashCopy(line + n, static_cast<int>(sizeof(line)) - n, "         ");
            }
        }
        for (int i = 0; i < words * 4; i++) {
            // Taken as signed, so bytes 128 to 255 are shown as dots too.
            const signed char c = static_cast<signed char>(bytes[i]);
            line[n++] = c < 32 || c == 127 ? '.' : static_cast<char>(c);
        }
        line[n] = '\0';
        Printf("%s\r\n", line);
        address += static_cast<uintptr_t>(words) * 4;
    }
    Printf("\r\n");
}

void zavCrashLogWriter::WriteBacktrace(void *const *frames, int numFrames) {
    if (frames == nullptr || numFrames <= 0) {
        return;
    }
    Printf("Backtrace:\r\n");
    // backtrace_symbols_fd writes straight to the descriptor, so buffered text must go out first
    // or it would land after the frames. It also avoids the allocation that backtrace_symbols
    // makes.
    if (Flush()) {
        backtrace_symbols_fd(frames, numFrames, m_fd);
    }
}

void zavCrashLogWriter::WriteEnd() {
    Printf("\r\n===== [end of %s] =====\r\n", "CRASHLOG.TXT");
    // Sends out what is still buffered; without it the end of the report would never reach the
    // file.
    Flush();
}

void zavCrashLogWriter::WriteReport(const zavCrashFacts &facts, const zavCrashFault &fault, void *const *frames,
                                    int numFrames) {
    // Each section only appends, so this order is the order in the file. The caller must keep the
    // descriptor open until this returns, and closes it itself.
    WriteHeader(facts, fault);
    WriteMachine(facts);
    WriteFault(fault);
    WriteContext(fault.regs);
    WriteCodeBytes(static_cast<uintptr_t>(fault.regs.rip));
    WriteStack(static_cast<uintptr_t>(fault.regs.rsp), fault.stackLimit);
    WriteBacktrace(frames, numFrames);
    WriteEnd();
}
