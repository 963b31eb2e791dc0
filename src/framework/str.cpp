/*
 * Holds the engine's string: one owned heap buffer per object, edited in place, together with
 * helpers that work on plain C strings. Text enters through Assign, which replaces, and Concat,
 * which appends; the constructors, the assignments and the += and + operators end in one of those
 * two or grow through Resize. The buffer pointer is non-null from construction on, and length
 * stays below bufferLength, which leaves room for the terminator. Methods that take a pointer
 * first ask whether it lies in their own buffer, because growing frees that buffer. Searches go
 * through Find, and Format hands out shared static buffers that later calls overwrite.
 */
#include "framework/str.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "framework/array.h"
#include "framework/cvar.h"

namespace {

// Largest buffer a string may ask for; keeps the rounding and the sums of
// lengths inside int.
constexpr int64_t MAX_BUFFER = INT32_MAX - 31;

// Shared by all callers of Format. The count of four must stay a power of two that matches the
// mask used to advance s_formatIndex.
char s_formatBuffers[4][1024];
int s_formatIndex = 0;

}  // namespace

// The trailing () zero-fills the buffer, so a new string is already a valid empty text. The other
// constructors delegate here first because Assign reads charPtr and bufferLength and may delete
// the old buffer.
zavStr::zavStr() : charPtr(new char[GRANULARITY]()), length(0), bufferLength(GRANULARITY) {}

zavStr::zavStr(const char *s) : zavStr() {
    // A null pointer leaves the empty string built by the delegated constructor.
    if (s) {
        Assign(s, static_cast<int>(std::strlen(s)));
    }
}

zavStr::zavStr(const char *s, int len) : zavStr() {
    if (s) {
        Assign(s, len);
    }
}

// A deep copy: each string owns its buffer alone, which is what lets the destructor delete it
// unconditionally.
zavStr::zavStr(const zavStr &other) : zavStr() { Assign(other.charPtr, other.length); }

zavStr::~zavStr() { delete[] charPtr; }

zavStr &zavStr::operator=(const zavStr &other) {
    if (this != &other) {
        Assign(other.charPtr, other.length);
    }
    return *this;
}

zavStr &zavStr::operator=(const char *s) {
    Assign(s ? s : "", s ? static_cast<int>(std::strlen(s)) : 0);
    return *this;
}

zavStr &zavStr::operator=(bool b) {
    Assign(b ? "true" : "false", b ? 4 : 5);
    return *this;
}

void zavStr::Clear() {
    std::memset(charPtr, 0, static_cast<size_t>(bufferLength));
    length = 0;
}

// With keep unset the string comes out empty, since kept stays 0 and the fresh buffer is zeros. A
// size of 0 or less changes nothing. Pointers obtained earlier from c_str() are invalid after the
// buffer is replaced.
void zavStr::Resize(int size, bool keep) {
    if (size <= 0) {
        return;
    }
    zavCheck(size <= MAX_BUFFER);
    // Rounds up to a multiple of 32: a size of 33 gives 64, and 32 stays 32.
    const int n = RoundedSize(size);
    char *grown = new char[n]();
    int kept = 0;
    if (keep) {
        // At most n - 1 characters are kept, so the last byte of the zero-filled buffer remains as
        // the terminator.
        kept = length < n - 1 ? length : n - 1;
        std::memcpy(grown, charPtr, static_cast<size_t>(kept));
    }
    delete[] charPtr;
    charPtr = grown;
    bufferLength = n;
    length = kept;
}

void zavStr::CheckSize(int size, bool keep) {
    if (size > bufferLength) {
        Resize(size, keep);
    }
}

// A null s or a negative len makes the string empty. Otherwise len is trusted as given for outside
// text, so s must have that many readable bytes; embedded zero bytes are copied too.
void zavStr::Assign(const char *s, int len) {
    if (!s || len < 0) {
        len = 0;
        s = "";
    }
    if (Owns(s)) {
        // Our own text: never read past the buffer, and copy it out before a
        // grow frees it.
        const int avail = static_cast<int>(charPtr + bufferLength - s);
        if (len > avail) {
            len = avail;
        }
        // Reached when the clamped range fills the whole buffer, for example len 32 from the start
        // of a 32-byte buffer, which needs 33 bytes. The copy has its own buffer, so the nested
        // Assign takes the other branch and recurses no further.
        if (len + 1 > bufferLength) {
            const zavStr copy(s, len);
            Assign(copy.charPtr, copy.length);
            return;
        }
        // The source may overlap the start of the buffer, as when a string is assigned its own
        // tail, so memcpy would not do.
        std::memmove(charPtr, s, static_cast<size_t>(len));
    } else {
        if (len + 1 > bufferLength) {
            zavCheck(len < MAX_BUFFER);
            const int n = RoundedSize(len + 1);
            // The old text is about to be replaced, so it is not carried over as Resize would do.
            char *fresh = new char[n]();
            delete[] charPtr;
            charPtr = fresh;
            bufferLength = n;
        }
        std::memcpy(charPtr, s, static_cast<size_t>(len));
    }
    // Only the terminator is written; bytes of a longer earlier text can remain behind it.
    charPtr[len] = 0;
    length = len;
}

zavStr &zavStr::Concat(const char *s, int len) {
    if (!s || len <= 0) {
        return *this;
    }
    // Ownership and offset are taken before Resize, because afterwards s would point into freed
    // memory. Appending a 20-character string to itself needs 41 bytes, so a 32-byte buffer
    // becomes 64 and s is rebuilt from the offset.
    const bool own = Owns(s);
    const int64_t offset = own ? s - charPtr : 0;
    if (own && len > bufferLength - offset) {
        len = static_cast<int>(bufferLength - offset);
    }
    // Summed in 64 bits so that two large lengths cannot overflow int before the check.
    const int64_t needed = static_cast<int64_t>(length) + len + 1;
    zavCheck(needed <= MAX_BUFFER);
    if (needed > bufferLength) {
        Resize(static_cast<int>(needed), true);
        if (own) {
            s = charPtr + offset;  // the text moved with the buffer
        }
    }
    std::memmove(charPtr + length, s, static_cast<size_t>(len));
    length += len;
    charPtr[length] = 0;
    return *this;
}

zavStr &zavStr::operator+=(const zavStr &other) { return Concat(other.charPtr, other.length); }

zavStr &zavStr::operator+=(const char *s) { return s ? Concat(s, static_cast<int>(std::strlen(s))) : *this; }

zavStr &zavStr::operator+=(char c) {
    // Two extra bytes: the new character and the terminator. At length 30 a 32-byte buffer still
    // suffices; at 31 it grows to 64.
    if (length + 2 > bufferLength) {
        Resize(length + 2, true);
    }
    charPtr[length++] = c;
    charPtr[length] = 0;
    return *this;
}

zavStr &zavStr::operator+=(bool b) { return Concat(b ? "true" : "false", b ? 4 : 5); }

zavStr zavStr::operator+(const zavStr &other) const {
    zavStr r(*this);
    r += other;
    return r;
}

zavStr zavStr::operator+(const char *s) const {
    zavStr r(*this);
    r += s;
    return r;
}

zavStr zavStr::operator+(bool b) const {
    zavStr r(*this);
    r += b;
    return r;
}

zavStr zavStr::operator+(int i) const {
    char text[32];
    std::snprintf(text, sizeof(text), "%i", i);
    zavStr r(*this);
    r += text;
    return r;
}

zavStr zavStr::operator+(float f) const {
    // The largest float prints as 39 digits, a point and 6 decimals, 47 characters with a sign, so
    // 64 bytes are enough.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(f));
    zavStr r(*this);
    r += text;
    return r;
}

void zavStr::CopyInto(int count, const zavStr &source, zavStr &dest) {
    if (count < 0) {
        return;
    }
    // Reads stay inside the source's buffer.
    if (count >= source.bufferLength) {
        // One less than the buffer size, because count + 1 bytes are copied below.
        count = source.bufferLength - 1;
    }
    const int64_t needed = static_cast<int64_t>(dest.length) + count + 1;
    if (needed > dest.bufferLength) {
        zavCheck(needed <= MAX_BUFFER);
        dest.Resize(static_cast<int>(needed), true);
    }
    // source may be dest itself; its buffer is read only after the grow.
    std::memmove(dest.charPtr, source.charPtr, static_cast<size_t>(count) + 1);
}

void zavStr::CopyInto(const zavStr &source, zavStr &dest) { CopyInto(source.length, source, dest); }

char &zavStr::operator[](int index) {
    // An index equal to length is refused, so the terminator can't be reached or overwritten this
    // way.
    zavCheck(index >= 0 && index < length);
    return charPtr[index];
}

char zavStr::operator[](int index) const {
    zavCheck(index >= 0 && index < length);
    return charPtr[index];
}

bool zavStr::Compare(const char *a, const char *b) { return std::strcmp(a, b) != 0; }

bool zavStr::Compare(const char *other) const { return Compare(charPtr, other); }

// Bytes are read as unsigned because std::tolower is undefined for negative values other than EOF.
// The loop ends at the first difference or when both texts end together; a shorter text differs at
// its terminator. Neither pointer may be null.
bool zavStr::ICompare(const char *a, const char *b) {
    const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
    for (;; x++, y++) {
        const int cx = std::tolower(*x);
        const int cy = std::tolower(*y);
        if (cx != cy) {
            return true;
        }
        if (cx == 0) {
            return false;
        }
    }
}

bool zavStr::ICompare(const char *other) const { return ICompare(charPtr, other); }

bool operator>(const zavStr &a, const zavStr &b) { return std::strcmp(a.charPtr, b.charPtr) > 0; }
bool operator>(const zavStr &a, const char *b) { return std::strcmp(a.charPtr, b) > 0; }
bool operator>(const char *a, const zavStr &b) { return std::strcmp(a, b.charPtr) > 0; }

namespace {

// The start of the maximal suffix of the pattern under one order of the
// characters (greater: the reversed one), and that suffix's period.
size_t MaximalSuffix(const unsigned char *pattern, size_t n, bool greater, size_t &period) {
    size_t suffix = SIZE_MAX;  // one before the suffix: -1 to start
    size_t j = 0;
    size_t k = 1;
    period = 1;
    // The candidate suffix starts at suffix + 1 and is compared with the text after j, k
    // characters in. While suffix is SIZE_MAX, suffix + k wraps round to k - 1, which is the
    // intended index.
    while (j + k < n) {
        const unsigned char a = pattern[suffix + k];
        const unsigned char b = pattern[j + k];
        if (a == b) {
            // A whole period has matched, so j moves on by one period and the comparison starts
            // over.
            if (k == period) {
                j += period;
                k = 1;
            } else {
                k++;
            }
        } else if (greater ? a > b : a < b) {
            // The later text loses to the candidate, so the candidate stays and its period becomes
            // everything scanned since its start.
            j += k;
            k = 1;
            period = j - suffix;
        } else {
            // The later text wins: it becomes the new candidate, and the period starts again at 1.
            suffix = j++;
            k = period = 1;
        }
    }
    return suffix;
}

}  // namespace

int zavStr::Find(const char *text, size_t textLength, const char *pattern, size_t patternLength) {
    // Two-way (Crochemore and Perrin): at most 2 * textLength comparisons and
    // no table, whatever the two texts; a naive search of a long pattern that
    // nearly matches everywhere takes textLength * patternLength.
    if (!text || !pattern || patternLength == 0 || patternLength > textLength) {
        return -1;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(pattern);
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    const size_t n = patternLength;
    size_t period = 1;
    size_t otherPeriod = 1;
    const size_t less = MaximalSuffix(p, n, false, period);
    const size_t greater = MaximalSuffix(p, n, true, otherPeriod);
    // The critical factorization: pattern[0..split] and pattern[split+1..].
    size_t split = less;
    // Compared with 1 added so that SIZE_MAX, meaning "before the first character", wraps to 0 and
    // counts as the smallest. For "abab" less is SIZE_MAX and greater is 0, so split is 0 and
    // period is 2.
    if (greater + 1 > less + 1) {
        split = greater;
        period = otherPeriod;
    }
    // What a shift by the period leaves known to match (periodic patterns only).
    size_t remembered = 0;
    size_t keep = 0;
    // If the left part recurs one period later, the period holds for the whole pattern, and after
    // a shift by it n - period characters are known to match: 2 for "abab". Otherwise, as for
    // "ab", nothing is remembered and the shift is the longer part plus one, here 2.
    if (std::memcmp(p, p + period, split + 1) != 0) {
        period = std::max(split, n - split - 1) + 1;
    } else {
        keep = n - period;
    }
    for (size_t at = 0; at + n <= textLength;) {
        // The right part is compared first, left to right, skipping what is remembered. Looking
        // for "abab" in "abaabab", the first try fails at k = 3 and moves at by 3 - 0, where the
        // match is found, so the result is 3.
        size_t k = std::max(split + 1, remembered);
        while (k < n && p[k] == t[at + k]) {
            k++;
        }
        if (k < n) {
            at += k - split;
            remembered = 0;
            continue;
        }
        // The right part matched; now the left part is checked backwards, down to the characters
        // already known to match.
        k = split + 1;
        while (k > remembered && p[k - 1] == t[at + k - 1]) {
            k--;
        }
        if (k <= remembered) {
            // A position that does not fit in int is reported as not found.
            return at > size_t(INT32_MAX) ? -1 : static_cast<int>(at);
        }
        at += period;
        remembered = keep;
    }
    return -1;
}

int zavStr::IndexOf(const char *text, const char *pattern) {
    if (!text || !pattern) {
        return -1;
    }
    return Find(text, std::strlen(text), pattern, std::strlen(pattern));
}

int zavStr::IndexOf(const char *pattern) const {
    return pattern ? Find(charPtr, size_t(length), pattern, std::strlen(pattern)) : -1;
}

int zavStr::IndexOf(const zavStr &pattern) const {
    return Find(charPtr, size_t(length), pattern.charPtr, size_t(pattern.length));
}

// Looks for '/' only, so after NormalizeSlashes or NormalizePath, which turn '/' into '\\', it
// returns -1.
int zavStr::LastIndexOfSlash() const {
    for (int i = length - 1; i >= 0; i--) {
        if (charPtr[i] == '/') {
            return i;
        }
    }
    return -1;
}

// Characters are added sign-extended, so bytes from 0x80 up add a negative amount modulo 2^32.
// "ab" gives 97 * 65599 + 98 = 6363201. Null hashes to 0 like the empty text.
uint32_t zavStr::Hash(const char *s) {
    uint32_t h = 0;
    if (s) {
        for (; *s; s++) {
            h = h * 0x1003Fu + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*s)));
        }
    }
    return h;
}

uint32_t zavStr::Hash() const { return Hash(charPtr); }

// Lowercases bytes exactly as ICompare does, so texts that ICompare finds equal hash alike. Bytes
// are added unsigned here, so for text with bytes from 0x80 up the result can differ from Hash
// even when nothing changes case.
uint32_t zavStr::HashNoCase(const char *s) {
    uint32_t h = 0;
    if (s) {
        for (; *s; s++) {
            h = h * 0x1003Fu + static_cast<uint32_t>(std::tolower(static_cast<unsigned char>(*s)));
        }
    }
    return h;
}

uint32_t zavStr::HashNoCase() const { return HashNoCase(charPtr); }

// Changes ASCII letters only, whatever the locale; in ASCII the two cases lie 32 apart.
void zavStr::ToUpper() {
    for (int i = 0; i < length; i++) {
        if (charPtr[i] >= 'a' && charPtr[i] <= 'z') {
            charPtr[i] -= 32;
        }
    }
}

void zavStr::ToLower() {
    for (int i = 0; i < length; i++) {
        if (charPtr[i] >= 'A' && charPtr[i] <= 'Z') {
            charPtr[i] += 32;
        }
    }
}

int zavStr::Atoi() const { return std::atoi(charPtr); }

float zavStr::Atof() const { return static_cast<float>(std::atof(charPtr)); }

int zavStr::Utf8Length(const char *p) {
    const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
    if (u[0] < 0x80) {
        return u[0] == 0 ? 0 : 1;
    }
    // Lead byte: how many bytes, and the range the second byte must lie in
    // (which rules out overlong forms, surrogates and values past U+10FFFF).
    int n = 0;
    // The usual range of a continuation byte, narrowed below for some lead bytes. E2 82 AC gives
    // 3, while ED A0 80 gives -1 because after ED the second byte may not exceed 9F.
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    if (u[0] >= 0xC2 && u[0] <= 0xDF) {
        n = 2;
    } else if (u[0] >= 0xE0 && u[0] <= 0xEF) {
        n = 3;
        lo = u[0] == 0xE0 ? 0xA0 : 0x80;
        hi = u[0] == 0xED ? 0x9F : 0xBF;
    } else if (u[0] >= 0xF0 && u[0] <= 0xF4) {
        n = 4;
        lo = u[0] == 0xF0 ? 0x90 : 0x80;
        hi = u[0] == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    // A terminator lies below every permitted range, so a sequence cut short by the end of the
    // text fails here or in the loop before any byte past the terminator is read.
    if (u[1] < lo || u[1] > hi) {
        return -1;
    }
    for (int i = 2; i < n; i++) {
        if (u[i] < 0x80 || u[i] > 0xBF) {
            return -1;
        }
    }
    return n;
}

zavStr &zavStr::NormalizeSlashes() {
    for (int i = 0; i < length; i++) {
        if (charPtr[i] == '/') {
            charPtr[i] = '\\';
        }
    }
    return *this;
}

// Slashes are converted first because the steps after it look only for '\\'. Trailing separators
// go, then runs collapse to one: "a//b/" becomes "a\\b" as written in C, and a path of nothing but
// slashes becomes empty.
zavStr &zavStr::NormalizePath() {
    NormalizeSlashes();
    int end = length;
    while (end > 0 && charPtr[end - 1] == '\\') {
        end--;
    }
    int w = 0;
    for (int r = 0; r < end; r++) {
        // Looks at the last character written, not the last one read. The write index never passes
        // the read index, so working in place is sound.
        if (charPtr[r] == '\\' && w > 0 && charPtr[w - 1] == '\\') {
            continue;
        }
        charPtr[w++] = charPtr[r];
    }
    std::memset(charPtr + w, 0, static_cast<size_t>(length - w));
    length = w;
    return *this;
}

// Accepts both kinds of separator, so it works before or after normalizing. "maps/e1m1.map"
// becomes "e1m1.map"; text ending in a separator becomes empty.
zavStr &zavStr::StripPath() {
    int sep = -1;
    for (int i = length - 1; i >= 0; i--) {
        if (charPtr[i] == '\\' || charPtr[i] == '/') {
            sep = i;
            break;
        }
    }
    if (sep >= 0) {
        const int rest = length - sep - 1;
        std::memmove(charPtr, charPtr + sep + 1, static_cast<size_t>(rest));
        std::memset(charPtr + rest, 0, static_cast<size_t>(length - rest));
        length = rest;
    }
    return *this;
}

zavStr &zavStr::StripExtension() {
    // The first dot of the whole text, directories included, so "a.b.c" becomes "a".
    const char *dot = std::strchr(charPtr, '.');
    if (dot) {
        const int cut = static_cast<int>(dot - charPtr);
        std::memset(charPtr + cut, 0, static_cast<size_t>(length - cut));
        length = cut;
    }
    return *this;
}

// Text without a dot anywhere is taken to have no file part and stays as it is. The separator is
// kept: "maps/e1m1.map" becomes "maps/", and "e1m1.map", having no separator, is unchanged.
zavStr &zavStr::StripFile() {
    if (!std::strchr(charPtr, '.')) {
        return *this;
    }
    for (int i = length - 1; i >= 0; i--) {
        if (charPtr[i] == '\\' || charPtr[i] == '/') {
            std::memset(charPtr + i + 1, 0, static_cast<size_t>(length - i - 1));
            length = i + 1;
            break;
        }
    }
    return *this;
}

zavStr zavStr::Substr(int start, int count) const {
    zavStr r;
    if (length == 0 || start < 0 || start >= length || count <= 0) {
        return r;
    }
    // Written as a subtraction because start + count could overflow; Insert relies on this clamp
    // when it passes length as the count.
    if (count > length - start) {
        count = length - start;
    }
    r.Assign(charPtr + start, count);
    return r;
}

void zavStr::Insert(const char *s, int index) {
    if (!s || index < 0 || index > length) {
        return;
    }
    if (Owns(s)) {
        // Cutting the text at index would cut the inserted text too.
        const zavStr copy(s);
        // The copy's buffer is not ours, so the nested call goes straight to the insertion.
        Insert(copy.charPtr, index);
        return;
    }
    // The tail must be saved before the text is cut at index. Inserting "cd" at 2 in "abef" saves
    // "ef", cuts to "ab", then appends both. An index equal to length simply appends.
    const zavStr tail = Substr(index, length);
    std::memset(charPtr + index, 0, static_cast<size_t>(length - index));
    length = index;
    *this += s;
    *this += tail;
}

void zavStr::Remove(int start, int count) {
    // As unsigned, a negative start becomes a huge value, so one comparison rejects it along with
    // starts past the end, and rejects everything on an empty string.
    if (static_cast<unsigned>(start) >= static_cast<unsigned>(length)) {
        return;
    }
    // A negative count removes through the end. Remove(1, 2) on "abcdef" gives end 3, moves "def"
    // down to 1 and leaves "adef".
    const int end = (count < 0 || count > length - start) ? length : start + count;
    const int removed = end - start;
    std::memmove(charPtr + start, charPtr + end, static_cast<size_t>(length - end));
    std::memset(charPtr + length - removed, 0, static_cast<size_t>(removed));
    length -= removed;
}

namespace {

// Appends the runs of text that end at a delimiter, and the run after the
// last delimiter when there was one.
void SplitRuns(const char *text, int len, char delimiter, zavArray<zavStr> &list) {
    bool sawDelimiter = false;
    int runStart = 0;
    for (int i = 0; i < len; i++) {
        if (text[i] != delimiter) {
            continue;
        }
        sawDelimiter = true;
        // Empty runs are dropped: "a,,b" yields "a" and "b".
        if (i > runStart) {
            list.Push(zavStr(text + runStart, i - runStart));
        }
        runStart = i + 1;
    }
    // Text without any delimiter adds nothing to the list, not even itself.
    if (sawDelimiter && len > runStart) {
        list.Push(zavStr(text + runStart, len - runStart));
    }
}

// Whether text lies in the buffer of one of the list's strings, which a Push
// would free.
bool InList(const char *text, const zavArray<zavStr> &list) {
    for (unsigned i = 0; i < list.Length(); i++) {
        const char *b = list[i].c_str();
        if (text >= b && text < b + list[i].BufferLength()) {
            return true;
        }
    }
    return false;
}

}  // namespace

void zavStr::Split(const zavStr &str, zavArray<zavStr> &list, char delimiter) {
    if (InList(str.charPtr, list)) {
        const zavStr copy(str);
        SplitRuns(copy.charPtr, copy.length, delimiter, list);
        return;
    }
    SplitRuns(str.charPtr, str.length, delimiter, list);
}

// Splits at '\n' only, so lines ending in "\r\n" keep their '\r'. Entries are added after what the
// list already holds.
void zavStr::SplitLines(const char *text, zavArray<zavStr> &list) {
    if (!text) {
        return;
    }
    if (InList(text, list)) {
        const zavStr copy(text);
        SplitRuns(copy.charPtr, copy.length, '\n', list);
        return;
    }
    SplitRuns(text, static_cast<int>(std::strlen(text)), '\n', list);
}

const char *zavStr::Format(const char *fmt, ...) {
    char *buffer = s_formatBuffers[s_formatIndex];
    // Advanced before formatting; the mask wraps 3 back to 0. An argument that is itself one of
    // the last three Format results therefore lies in a different buffer from the one being
    // written.
    s_formatIndex = (s_formatIndex + 1) & 3;
    va_list ap;
    va_start(ap, fmt);
    const int len = std::vsnprintf(buffer, sizeof(s_formatBuffers[0]), fmt, ap);
    va_end(ap);
    if (len < 0) {
        buffer[0] = 0;
    }
    return buffer;
}

void zavStr::Copy(char *sDest, const char *sSrc, int size) {
    zavCheck(sDest);
    zavCheck(sSrc);
    if (size < 1) {
        return;
    }
    // strncpy's behaviour (zero padding up to size - 1), but overlap-safe.
    const size_t room = static_cast<size_t>(size) - 1;
    // Looks at no more than room bytes, so a source longer than that need not be terminated. With
    // size 4, "abcdef" becomes "abc" and "a" is padded with zeros.
    const size_t n = strnlen(sSrc, room);
    std::memmove(sDest, sSrc, n);
    std::memset(sDest + n, 0, room - n);
    sDest[room] = 0;
}

int zavStr::SNPrintf(char *dest, int size, const char *fmt, ...) {
    // Formatting goes to a local buffer first, so arguments may point into dest.
    char buffer[32000];
    va_list ap;
    va_start(ap, fmt);
    int len = std::vsnprintf(buffer, sizeof(buffer), fmt, ap);
    va_end(ap);
    if (len < 0) {
        len = 0;
        buffer[0] = 0;
    }
    Copy(dest, buffer, size);
    // A result equal to size means the text was cut: "abcdef" into 4 bytes returns 4, though dest
    // holds 3 characters.
    return len < size ? len : size;
}

zavPointerText::zavPointerText(const void *p) {
    // The array fits exactly: "0x", two digits per byte of the pointer and the terminator, 19
    // bytes for 64-bit pointers.
    std::snprintf(text, sizeof(text), "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
}
