// zavStr: the engine's string, a growable always-terminated buffer of 8-bit
// characters, plus static helpers over C strings (the shared formatter, a
// bounded copy and the name hashes).
//
// Buffers come from array new, grow in steps of 32 bytes, are zero-filled
// when fresh and never shrink.
//
//   zavStr path("maps/e1m1.map");
//   path.StripExtension();                        // "maps/e1m1"
//   if (!zavStr::ICompare(name, "ammo")) ...      // Compare/ICompare: true when they DIFFER
//   const char *t = zavStr::Format("%s_%i", key, n);   // valid for the next three Format calls
//
// Operations whose argument points into the string itself (s += s, inserting
// or assigning its own text) are safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/system.h"  // ZAV_PRINTF

template <typename T>
class zavArray;

class zavStr {
public:
    zavStr();
    zavStr(const char *s);
    zavStr(const char *s, int len);
    zavStr(const zavStr &other);
    ~zavStr();

    zavStr &operator=(const zavStr &other);
    zavStr &operator=(const char *s);
    zavStr &operator=(bool b);

    // Zero-fills the whole buffer; the buffer stays.
    void Clear();
    // Grows to (size + 31) & ~31 bytes, keeping the text when keep is set.
    void Resize(int size, bool keep);
    void CheckSize(int size, bool keep);
    // Replaces the contents with len characters of s.
    void Assign(const char *s, int len);

    zavStr &Concat(const char *s, int len);
    zavStr &operator+=(const zavStr &other);
    zavStr &operator+=(const char *s);
    zavStr &operator+=(char c);
    zavStr &operator+=(bool b);
    zavStr operator+(const zavStr &other) const;
    zavStr operator+(const char *s) const;
    zavStr operator+(bool b) const;
    zavStr operator+(int i) const;
    zavStr operator+(float f) const;
    // Copies count + 1 bytes of source (characters 0..count) to the start of
    // dest's buffer; dest's length is left as it was.
    static void CopyInto(int count, const zavStr &source, zavStr &dest);
    static void CopyInto(const zavStr &source, zavStr &dest);

    // Checked: "index >= 0 && index < length".
    char &operator[](int index);
    char operator[](int index) const;
    // Any other integer index goes through the checked int form (and never
    // through the conversion to const char *).
    template <typename I, typename = std::enable_if_t<std::is_integral<I>::value && !std::is_same<I, int>::value>>
    char &operator[](I index) {
        return (*this)[ToIndex(index)];
    }
    template <typename I, typename = std::enable_if_t<std::is_integral<I>::value && !std::is_same<I, int>::value>>
    char operator[](I index) const {
        return (*this)[ToIndex(index)];
    }

    // True when the strings DIFFER.
    static bool Compare(const char *a, const char *b);
    bool Compare(const char *other) const;
    static bool ICompare(const char *a, const char *b);
    bool ICompare(const char *other) const;
    friend bool operator>(const zavStr &a, const zavStr &b);
    friend bool operator>(const zavStr &a, const char *b);
    friend bool operator>(const char *a, const zavStr &b);
    // Pointer comparison through the conversion would be a trap; use Compare.
    bool operator==(const char *) const = delete;
    bool operator!=(const char *) const = delete;
    bool operator==(const zavStr &) const = delete;
    bool operator!=(const zavStr &) const = delete;

    int IndexOf(const char *pattern) const;
    int IndexOf(const zavStr &pattern) const;
    static int IndexOf(const char *text, const char *pattern);
    // The first place of pattern in text, -1 when none or the pattern is
    // empty: linear in textLength, whatever the two hold.
    static int Find(const char *text, size_t textLength, const char *pattern, size_t patternLength);
    int LastIndexOfSlash() const;

    uint32_t Hash() const;
    static uint32_t Hash(const char *s);
    uint32_t HashNoCase() const;
    static uint32_t HashNoCase(const char *s);

    void ToUpper();
    void ToLower();
    int Atoi() const;
    float Atof() const;

    zavStr &NormalizeSlashes();
    zavStr &NormalizePath();
    zavStr &StripPath();
    zavStr &StripExtension();
    zavStr &StripFile();
    zavStr Substr(int start, int count) const;
    void Insert(const char *s, int index);
    void Remove(int start, int count = -1);
    static void Split(const zavStr &str, zavArray<zavStr> &list, char delimiter);
    static void SplitLines(const char *text, zavArray<zavStr> &list);

    // Formats into one of four rotating 1024-byte buffers; longer results are
    // cut to 1023 characters. A result stays valid for three further calls.
    static const char *Format(const char *fmt, ...) ZAV_PRINTF(1, 2);
    // Copies at most size - 1 characters and always terminates (size >= 1).
    static void Copy(char *sDest, const char *sSrc, int size);
    // The bytes of the character at p when they are well-formed UTF-8 (1 for
    // ASCII, 0 at the end of the text), -1 for a byte that starts no valid
    // sequence (a stray continuation, an overlong form, a surrogate, past U+10FFFF).
    static int Utf8Length(const char *p);
    // Bounded formatting into dest (cut to size - 1 characters); returns the
    // smaller of the full formatted length and size.
    static int SNPrintf(char *dest, int size, const char *fmt, ...) ZAV_PRINTF(3, 4);

    const char *c_str() const { return charPtr; }
    operator const char *() const { return charPtr; }
    int Length() const { return length; }
    int BufferLength() const { return bufferLength; }
    bool IsEmpty() const { return length == 0; }

private:
    static constexpr int GRANULARITY = 32;
    static int RoundedSize(int n) { return (n + GRANULARITY - 1) & ~(GRANULARITY - 1); }
    bool Owns(const char *p) const { return p >= charPtr && p < charPtr + bufferLength; }
    template <typename I>
    static int ToIndex(I index) {
        // Values outside int's range fail the index check.
        if constexpr (std::is_signed<I>::value) {
            if (index < 0) {
                return -1;
            }
        }
        if (static_cast<uintmax_t>(index) > static_cast<uintmax_t>(INT32_MAX)) {
            return -1;
        }
        return static_cast<int>(index);
    }

    char *charPtr;
    int32_t length;
    int32_t bufferLength;
};

// A pointer as "0x" and its address in hexadecimal (the null pointer "0x0"),
// the same on every platform; for reports:
//   fprintf(f, "target = %s\n", zavPointerText(p).text);
struct zavPointerText {
    explicit zavPointerText(const void *p);
    char text[2 + 2 * sizeof(void *) + 1];
};
