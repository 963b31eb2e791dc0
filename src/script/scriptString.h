// The script string zStr: the engine's zavStr with the same three words
// (character pointer, length, buffer size), held at 4-byte alignment.
//
// The script engine keeps value-type variables in its stack of 4-byte slots,
// so a zStr is often met where an 8-byte pointer may not be read directly.
// zavScriptString reaches the words only by copying them into properly
// aligned storage, and lends itself to engine code as a real zavStr:
//
//   bool Dict_GetString(const zavScriptString &key, zavScriptString &out, zavDict *d) {
//       zavScriptStrLoan o(out);          // written back when o goes
//       return d->GetString(key.c_str(), *o);
//   }
//
// Never hold a loan and a second loan or view of the same string at once:
// the loan writes its words back last and would undo the other's changes.
#pragma once

#include <cstdint>
#include <new>

#include "framework/str.h"
#include "script/scriptEngine.h"

class alignas(4) zavScriptString {
public:
    zavScriptString();
    explicit zavScriptString(const char *text);
    zavScriptString(const char *text, int length);
    explicit zavScriptString(const zavStr &str);
    zavScriptString(const zavScriptString &other);
    ~zavScriptString();

    zavScriptString &operator=(const zavScriptString &other);
    zavScriptString &operator=(const zavStr &str);
    zavScriptString &operator=(const char *text);

    // A copy as an engine string.
    zavStr Str() const;
    // The text stays valid until the string next changes.
    const char *c_str() const;
    int Length() const;
    int BufferLength() const;

    // Script operations.
    int IndexOf(const zavScriptString &pattern) const;
    uint32_t Hash() const;
    int Atoi() const;
    float Atof() const;
    zavScriptString &ToUpper();
    zavScriptString &ToLower();
    zavScriptString operator+(const zavScriptString &other) const;
    zavScriptString operator+(bool b) const;
    zavScriptString operator+(int i) const;
    zavScriptString operator+(float f) const;
    zavScriptString &operator+=(const zavScriptString &other);
    zavScriptString &operator+=(bool b);
    // The longest string a script may make. A sum or append that would pass
    // it, or the scripts' memory budget (zavScriptMemory), raises a script
    // exception on the calling context (when there is one) and leaves the
    // string as it was.
    static constexpr int MAX_LENGTH = 1 << 24;
    // The character at index; outside 0..length-1 a script exception is
    // raised on the calling context (when there is one) and 0 returned.
    int8_t CharAt(int index) const;

private:
    friend class zavScriptStrLoan;
    friend class zavScriptStrView;
    struct Raw {};
    explicit zavScriptString(Raw) {}
    // Takes over the buffer of a string made in aligned storage.
    static zavScriptString Adopt(zavStr *made);
    // False, with the script exception raised, when adding more characters
    // would pass MAX_LENGTH.
    bool CanGrowBy(int64_t more) const;

    unsigned char m_words[sizeof(zavStr)];
};
static_assert(sizeof(zavScriptString) == sizeof(zavStr), "zStr has the layout of zavStr");
static_assert(alignof(zavScriptString) == 4, "zStr lives in 4-byte stack slots");

// Lends a script string to engine code as an aligned zavStr; the words go
// back into the script string when the loan ends.
class zavScriptStrLoan {
public:
    explicit zavScriptStrLoan(zavScriptString &s);
    ~zavScriptStrLoan();
    zavScriptStrLoan(const zavScriptStrLoan &) = delete;
    zavScriptStrLoan &operator=(const zavScriptStrLoan &) = delete;

    zavStr &operator*() { return *Get(); }
    zavStr *operator->() { return Get(); }

private:
    zavStr *Get() { return std::launder(reinterpret_cast<zavStr *>(m_storage)); }

    zavScriptString &m_owner;
    alignas(zavStr) unsigned char m_storage[sizeof(zavStr)];
    int m_bufferLength;  // the owner's when lent, for the scripts' memory budget
};

// Read-only look at a script string as an aligned zavStr.
class zavScriptStrView {
public:
    explicit zavScriptStrView(const zavScriptString &s);
    zavScriptStrView(const zavScriptStrView &) = delete;
    zavScriptStrView &operator=(const zavScriptStrView &) = delete;

    const zavStr &operator*() const { return *Get(); }
    const zavStr *operator->() const { return Get(); }

private:
    const zavStr *Get() const { return std::launder(reinterpret_cast<const zavStr *>(m_storage)); }

    alignas(zavStr) unsigned char m_storage[sizeof(zavStr)];
};

// Builds the script strings of script string constants: the text up to its
// first zero byte. The factory holds every constant until the engine releases
// it: AngelScript keeps its pointers in bytecode at 4-byte alignment, where
// nothing (a leak checker included) sees them, and an engine left to a
// build abandoned at a quit never releases them.
class zavScriptStringFactory : public asIStringFactory {
public:
    const void *GetStringConstant(const char *data, asUINT length) override;
    int ReleaseStringConstant(const void *str) override;
    int GetRawStringData(const void *str, char *data, asUINT *length) const override;
};

// What scripts may print (Sys.Print and Sys.Warning together): a budget of
// bytes that refills with time, so a print in a loop cannot fill the disk
// with the log. Past it one warning names the cap, then the prints are
// dropped until the budget has refilled whole.
//
//   if (s_printBudget.Take(length + 1, timerSys->GetMS())) print;
class zavScriptPrintBudget {
public:
    // Far above what a script prints to tell what it does.
    static constexpr int64_t MAX_BYTES = int64_t(256) << 10;
    static constexpr int64_t BYTES_PER_SECOND = int64_t(16) << 10;

    // Whether bytes may be printed now, ms being the timer's milliseconds.
    bool Take(int64_t bytes, uint32_t ms);

private:
    int64_t m_bytes = MAX_BYTES;
    uint32_t m_lastMs = 0;
    bool m_bStarted = false;
    bool m_bSilent = false;
};

// The script-visible system object zSys; its methods never use the object.
class zavScriptSys {
public:
    void Print(const zavScriptString &text);
    void Warning(const zavScriptString &text);
    int VideoWidth();
    int VideoHeight();
    int Mouse_X();
    int Mouse_Y();
    // The value of the named console variable (any case); out is left alone
    // when there is none.
    bool GetCvarValue(const zavScriptString &name, zavScriptString &out);
};
