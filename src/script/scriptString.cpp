// zStr and its string factory, and the system object zSys.
#include "script/scriptString.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "framework/cvar.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "script/objectTypes.h"
#include "script/scriptMemory.h"

// --- loans and views ---

zavScriptStrLoan::zavScriptStrLoan(zavScriptString &s) : m_owner(s) {
    // This is a byte copy of the words, so until the loan ends both the owner and m_storage name
    // the same character buffer. If engine code replaces that buffer, the owner's words are stale
    // until the destructor writes the new ones back.
    std::memcpy(m_storage, s.m_words, sizeof(m_storage));
    m_bufferLength = Get()->BufferLength();
}

// Only the change in buffer size is charged: a buffer lent at 32 bytes and returned at 64 adds 32,
// and one returned at 16 adds -16.
zavScriptStrLoan::~zavScriptStrLoan() {
    // Engine code may have grown or shrunk the buffer.
    zavScriptMemory::AddStringBytes(Get()->BufferLength() - m_bufferLength);
    // No zavStr destructor runs on m_storage, because ownership of the buffer goes back to the
    // owner with these words.
    std::memcpy(m_owner.m_words, m_storage, sizeof(m_storage));
}

// Nothing is written back and nothing is destroyed, so a view costs one copy of the words. It goes
// stale once the string it was taken from changes its buffer.
zavScriptStrView::zavScriptStrView(const zavScriptString &s) { std::memcpy(m_storage, s.m_words, sizeof(m_storage)); }

// --- zavScriptString ---

zavScriptString zavScriptString::Adopt(zavStr *made) {
    // The made string is never destroyed: its buffer now belongs to the result.
    zavScriptString s{Raw{}};
    std::memcpy(s.m_words, static_cast<const void *>(made), sizeof(s.m_words));
    // The string was built outside the script accounting, so its buffer is counted here, once. The
    // destructor of the result takes the same amount off again.
    zavScriptMemory::AddStringBytes(made->BufferLength());
    return s;
}

namespace {
// Constructs a zavStr in aligned storage and moves its words into words.
template <typename... Args>
void MakeInto(unsigned char *words, Args &&...args) {
    // Raw storage keeps the zavStr destructor from running at the end of the scope. A plain local
    // would release the buffer whose pointer has just been handed to words.
    alignas(zavStr) unsigned char storage[sizeof(zavStr)];
    const zavStr *made = new (storage) zavStr(static_cast<Args &&>(args)...);
    zavScriptMemory::AddStringBytes(made->BufferLength());
    std::memcpy(words, storage, sizeof(zavStr));
}
}  // namespace

zavScriptString::zavScriptString() { MakeInto(m_words); }

zavScriptString::zavScriptString(const char *text) { MakeInto(m_words, text); }

zavScriptString::zavScriptString(const char *text, int length) { MakeInto(m_words, text, length); }

zavScriptString::zavScriptString(const zavStr &str) { MakeInto(m_words, str); }

// Copying the raw words would leave two strings owning one buffer. The new string is therefore
// built by zavStr's copy constructor, from an aligned view of the other.
zavScriptString::zavScriptString(const zavScriptString &other) {
    zavScriptStrView o(other);
    MakeInto(m_words, *o);
}

zavScriptString::~zavScriptString() {
    alignas(zavStr) unsigned char storage[sizeof(zavStr)];
    std::memcpy(storage, m_words, sizeof(storage));
    zavStr *s = std::launder(reinterpret_cast<zavStr *>(storage));
    // The size has to be read before the zavStr is destroyed. This balances what MakeInto, Adopt
    // and later loans have added for this string.
    zavScriptMemory::AddStringBytes(-s->BufferLength());
    s->~zavStr();
}

zavScriptString &zavScriptString::operator=(const zavScriptString &other) {
    // Assigning a string to itself would open a view and a loan of the same string at once, which
    // the loan's rule forbids.
    if (&other != this) {
        zavScriptStrView o(other);
        zavScriptStrLoan s(*this);
        *s = *o;
    }
    return *this;
}

zavScriptString &zavScriptString::operator=(const zavStr &str) {
    zavScriptStrLoan s(*this);
    *s = str;
    return *this;
}

zavScriptString &zavScriptString::operator=(const char *text) {
    zavScriptStrLoan s(*this);
    *s = text;
    return *this;
}

zavStr zavScriptString::Str() const { return *zavScriptStrView(*this); }

// The view is gone when this returns, but the pointer leads into the character buffer, which
// belongs to the string itself and not to the view.
const char *zavScriptString::c_str() const { return zavScriptStrView(*this)->c_str(); }

int zavScriptString::Length() const { return zavScriptStrView(*this)->Length(); }

int zavScriptString::BufferLength() const { return zavScriptStrView(*this)->BufferLength(); }

int zavScriptString::IndexOf(const zavScriptString &pattern) const {
    return zavScriptStrView(*this)->IndexOf(*zavScriptStrView(pattern));
}

uint32_t zavScriptString::Hash() const { return zavScriptStrView(*this)->Hash(); }

int zavScriptString::Atoi() const { return zavScriptStrView(*this)->Atoi(); }

float zavScriptString::Atof() const { return zavScriptStrView(*this)->Atof(); }

zavScriptString &zavScriptString::ToUpper() {
    // The temporary loan lasts until the end of this statement, so the words are back in the
    // string before the reference is returned.
    zavScriptStrLoan(*this)->ToUpper();
    return *this;
}

zavScriptString &zavScriptString::ToLower() {
    zavScriptStrLoan(*this)->ToLower();
    return *this;
}

bool zavScriptString::CanGrowBy(int64_t more) const {
    // The length cap is checked first, then the memory budget, with one byte more for the
    // terminating zero. With 64 more characters, a length of 16777152 just reaches the cap of
    // 16777216, and 16777153 is refused.
    if (Length() + more <= MAX_LENGTH) {
        // The grown text may be a new buffer beside the old one.
        return zavScriptMemory::Fits(Length() + more + 1);
    }
    // A script must not be able to stop the program by asking for too much.
    if (asIScriptContext *ctx = asGetActiveContext()) {
        // SetException only marks the context and C++ code runs on from here. That is why the
        // operators must still return a valid string after a refusal.
        ctx->SetException(zavStr::Format("String longer than %d characters", MAX_LENGTH));
    }
    return false;
}

// A number or bool adds at most this many characters.
constexpr int64_t MAX_VALUE_TEXT = 64;

zavScriptString zavScriptString::operator+(const zavScriptString &other) const {
    if (!CanGrowBy(other.Length())) {
        return *this;
    }
    // Adopt takes the buffer over without destroying the zavStr, so the sum is built in raw
    // storage. As an ordinary local it would release that buffer on return. The other sums below
    // do the same.
    alignas(zavStr) unsigned char storage[sizeof(zavStr)];
    zavStr *made = new (storage) zavStr(*zavScriptStrView(*this) + *zavScriptStrView(other));
    return Adopt(made);
}

zavScriptString zavScriptString::operator+(bool b) const {
    // The text of the value is not known before it is made, so its upper bound is checked instead.
    // Close to MAX_LENGTH even a one-character value is refused.
    if (!CanGrowBy(MAX_VALUE_TEXT)) {
        return *this;
    }
    alignas(zavStr) unsigned char storage[sizeof(zavStr)];
    zavStr *made = new (storage) zavStr(*zavScriptStrView(*this) + b);
    return Adopt(made);
}

zavScriptString zavScriptString::operator+(int i) const {
    if (!CanGrowBy(MAX_VALUE_TEXT)) {
        return *this;
    }
    alignas(zavStr) unsigned char storage[sizeof(zavStr)];
    zavStr *made = new (storage) zavStr(*zavScriptStrView(*this) + i);
    return Adopt(made);
}

zavScriptString zavScriptString::operator+(float f) const {
    if (!CanGrowBy(MAX_VALUE_TEXT)) {
        return *this;
    }
    alignas(zavStr) unsigned char storage[sizeof(zavStr)];
    zavStr *made = new (storage) zavStr(*zavScriptStrView(*this) + f);
    return Adopt(made);
}

zavScriptString &zavScriptString::operator+=(const zavScriptString &other) {
    // This check reads the length through a view, so it comes before the loan is opened.
    if (!CanGrowBy(other.Length())) {
        return *this;
    }
    zavScriptStrLoan s(*this);
    // When a string is appended to itself, both operands go through the one loan. A separate view
    // would keep the old buffer pointer if the append moved the text to a new buffer.
    if (&other == this) {
        *s += *s;
    } else {
        *s += *zavScriptStrView(other);
    }
    return *this;
}

zavScriptString &zavScriptString::operator+=(bool b) {
    if (!CanGrowBy(MAX_VALUE_TEXT)) {
        return *this;
    }
    *zavScriptStrLoan(*this) += b;
    return *this;
}

int8_t zavScriptString::CharAt(int index) const {
    zavScriptStrView s(*this);
    // For a string of length 3 the valid indexes are 0 to 2. Index 3, where the terminating zero
    // stands, is refused like -1.
    if (index < 0 || index >= s->Length()) {
        // A script must not be able to stop the program with a bad index.
        if (asIScriptContext *ctx = asGetActiveContext()) {
            ctx->SetException("String index out of range");
        }
        return 0;
    }
    // Bytes above 127 come out negative: 233 is returned as -23.
    return static_cast<int8_t>(s->c_str()[index]);
}

// --- string factory ---

namespace {

// A constant in the factory's list. Builds run on a thread of their own.
struct stringConstant_s : zavScriptString {
    stringConstant_s(const char *text, int length) : zavScriptString(text, length) {}
    // Both links are guarded by s_constantsLock. A null prev marks the head of the list, which
    // s_constants points to.
    stringConstant_s *prev = nullptr;
    stringConstant_s *next = nullptr;
};

std::mutex s_constantsLock;
stringConstant_s *s_constants = nullptr;

}  // namespace

const void *zavScriptStringFactory::GetStringConstant(const char *data, asUINT length) {
    // The text ends at its first zero byte; the given length only bounds it.
    const size_t n = data ? strnlen(data, length) : 0;
    // Equal texts are not shared: each call makes a constant of its own, to be released once. The
    // bytes "ab", zero, "cd" with length 5 give "ab", and null data gives an empty string.
    auto *c = new stringConstant_s(data ? data : "", static_cast<int>(n));
    std::lock_guard<std::mutex> hold(s_constantsLock);
    c->next = s_constants;
    if (s_constants != nullptr) {
        s_constants->prev = c;
    }
    s_constants = c;
    // The engine uses this pointer as a zStr, so it must be the address of the base part.
    // ReleaseStringConstant and GetRawStringData cast it back through the same type.
    return static_cast<const zavScriptString *>(c);
}

int zavScriptStringFactory::ReleaseStringConstant(const void *str) {
    if (!str) {
        return asERROR;
    }
    auto *c = static_cast<stringConstant_s *>(const_cast<zavScriptString *>(static_cast<const zavScriptString *>(str)));
    {
        // The lock covers only the unlinking. Once the constant is out of the list no other list
        // operation can reach it, so it is deleted after the lock is let go.
        std::lock_guard<std::mutex> hold(s_constantsLock);
        (c->prev != nullptr ? c->prev->next : s_constants) = c->next;
        if (c->next != nullptr) {
            c->next->prev = c->prev;
        }
    }
    // The delete goes through the derived type because the base destructor is not virtual. That
    // base destructor takes the text off the memory count.
    delete c;
    return asSUCCESS;
}

int zavScriptStringFactory::GetRawStringData(const void *str, char *data, asUINT *length) const {
    if (!str) {
        return asERROR;
    }
    zavScriptStrView s(*static_cast<const zavScriptString *>(str));
    if (length) {
        *length = static_cast<asUINT>(s->Length());
    }
    if (data) {
        // No terminating zero is copied. A caller can first pass a null data to learn the length,
        // then a buffer of at least that many bytes.
        std::memcpy(data, s->c_str(), static_cast<size_t>(s->Length()));
    }
    return asSUCCESS;
}

namespace {

zavScriptStringFactory s_stringFactory;

void Str_Construct(void *memory) {
    if (memory) {
        new (memory) zavScriptString();
    }
}

// A copy that would pass the memory budget is an empty string and the
// script exception.
void Str_CopyConstruct(const zavScriptString &other, void *memory) {
    if (memory) {
        if (zavScriptMemory::Fits(other.Length() + 1)) {
            new (memory) zavScriptString(other);
        } else {
            // A refused copy still has to leave a constructed string, since Str_Destruct would
            // otherwise treat arbitrary bytes as a buffer pointer.
            new (memory) zavScriptString();
        }
    }
}

zavScriptString &Str_Assign(const zavScriptString &other, zavScriptString *self) {
    // Only a longer text asks the budget, so scripts at their limit can still shorten strings.
    // Replacing 4 characters by 10 asks for 11 bytes; a refusal leaves the target unchanged.
    if (&other != self && other.Length() > self->Length() && !zavScriptMemory::Fits(other.Length() + 1)) {
        return *self;
    }
    return *self = other;
}

void Str_Destruct(void *memory) {
    if (memory) {
        // Only the string is ended here; the memory it stands in belongs to the script engine.
        static_cast<zavScriptString *>(memory)->~zavScriptString();
    }
}

}  // namespace

void RegisterStringType() {
    zavScriptBinder b;
    // The type is registered first, because the factory, behaviours and methods below all name it.
    b.ObjectType("zStr", sizeof(zavScriptString), zavScriptTypeFlags<zavScriptString>(STK_VALUE));
    // The engine has said why through its message callback when this fails.
    b.StringFactory("zStr", &s_stringFactory);
    b.Behaviour("zStr", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Str_Construct), asCALL_CDECL_OBJLAST);
    b.Behaviour("zStr", asBEHAVE_CONSTRUCT, "void f(const zStr &in)", asFUNCTION(Str_CopyConstruct),
                asCALL_CDECL_OBJLAST);
    b.Behaviour("zStr", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(Str_Destruct), asCALL_CDECL_OBJLAST);
    // What reads the string is const, so it works on constants ("text" + n)
    // and temporaries as well as on variables.
    b.Method("zStr", "int IndexOf(const zStr &in) const", asMETHOD(zavScriptString, IndexOf));
    b.Method("zStr", "uint Hash(void) const", asMETHOD(zavScriptString, Hash));
    b.Method("zStr", "int Atoi(void) const", asMETHOD(zavScriptString, Atoi));
    b.Method("zStr", "float Atof(void) const", asMETHOD(zavScriptString, Atof));
    b.Method("zStr", "zStr &ToUpper(void)", asMETHOD(zavScriptString, ToUpper));
    b.Method("zStr", "zStr &ToLower(void)", asMETHOD(zavScriptString, ToLower));
    // Assignment is bound to Str_Assign and not to operator=, which does not ask the memory
    // budget.
    b.MethodConv("zStr", "zStr &opAssign(const zStr &in)", asFUNCTION(Str_Assign), asCALL_CDECL_OBJLAST);
    b.Method("zStr", "zStr opAdd(const zStr &in) const",
             asMETHODPR(zavScriptString, operator+, (const zavScriptString &) const, zavScriptString));
    b.Method("zStr", "int8 opIndex(const int) const", asMETHOD(zavScriptString, CharAt));
    b.Method("zStr", "zStr opAdd(bool) const", asMETHODPR(zavScriptString, operator+, (bool) const, zavScriptString));
    b.Method("zStr", "zStr opAdd(int) const", asMETHODPR(zavScriptString, operator+, (int) const, zavScriptString));
    b.Method("zStr", "zStr opAdd(float) const", asMETHODPR(zavScriptString, operator+, (float) const, zavScriptString));
    b.Method("zStr", "zStr &opAddAssign(const zStr &in)",
             asMETHODPR(zavScriptString, operator+=, (const zavScriptString &), zavScriptString &));
    b.Method("zStr", "zStr &opAddAssign(bool)", asMETHODPR(zavScriptString, operator+=, (bool), zavScriptString &));
}

// --- zSys ---

bool zavScriptPrintBudget::Take(int64_t bytes, uint32_t ms) {
    if (m_bStarted) {
        // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to
        // 10 gives 16.
        const uint32_t elapsed = ms - m_lastMs;
        // At 16384 bytes a second, 500 ms give back 8192 bytes, and an empty budget of 262144
        // bytes is full again after 16 seconds.
        m_bytes = std::min(MAX_BYTES, m_bytes + static_cast<int64_t>(elapsed) * BYTES_PER_SECOND / 1000);
    }
    m_bStarted = true;
    m_lastMs = ms;
    // After a refusal even a print that would fit is dropped until the budget is full, so output
    // does not trickle through and the warning is not repeated at every refill.
    if (m_bSilent && m_bytes < MAX_BYTES) {
        return false;
    }
    m_bSilent = false;
    if (bytes <= m_bytes) {
        m_bytes -= bytes;
        return true;
    }
    // The refused print is not charged: with 100 bytes left and 200 asked for, the 100 remain and
    // refilling goes on from there.
    m_bSilent = true;
    // This goes straight to sys, so the notice itself is not charged. The shifts turn bytes into
    // KiB, giving 256 and 16.
    sys->Warning(
        "Sys.Print: scripts may print %lld KiB at once and %lld KiB a second; their prints are dropped "
        "until that has refilled\n",
        static_cast<long long>(MAX_BYTES >> 10), static_cast<long long>(BYTES_PER_SECOND >> 10));
    return false;
}

namespace {

zavScriptPrintBudget s_printBudget;

// The text as printed, a line longer than the print buffer cut short.
int PrintedLength(const zavScriptString &text) { return std::min(text.Length(), ZAV_PRINT_BUFFER_SIZE - 2); }

// The extra byte stands for the newline. While there is no timer the time reads as 0, so nothing
// refills between prints.
bool MayPrint(int length) { return s_printBudget.Take(length + 1, timerSys != nullptr ? timerSys->GetMS() : 0); }

}  // namespace

void zavScriptSys::Print(const zavScriptString &text) {
    // The text is data, never a format. A line longer than the print buffer
    // loses its end, not its newline: the next line must not run on from it.
    const int length = PrintedLength(text);
    if (MayPrint(length)) {
        sys->Printf("%.*s\n", length, text.c_str());
    }
}

void zavScriptSys::Warning(const zavScriptString &text) {
    // The charge is worked out as for Print, though no newline is added here; the script's text
    // has to bring its own.
    if (MayPrint(PrintedLength(text))) {
        sys->Warning("%s", text.c_str());
    }
}

int zavScriptSys::VideoWidth() { return sys->m_width; }

int zavScriptSys::VideoHeight() { return sys->m_height; }

// Without an input system the position reads as 0, so scripts can ask at any time.
int zavScriptSys::Mouse_X() { return inputSys ? inputSys->mouseX : 0; }

int zavScriptSys::Mouse_Y() { return inputSys ? inputSys->mouseY : 0; }

bool zavScriptSys::GetCvarValue(const zavScriptString &name, zavScriptString &out) {
    const zavCvar *cvar = Cvar_Find(name.c_str());
    if (!cvar) {
        return false;
    }
    // The assignment goes through a loan, so a change in the size of out's buffer reaches the
    // scripts' memory count.
    out = cvar->GetString();
    return true;
}

namespace {
zavScriptSys s_sys;
}

void RegisterSystemType() {
    zavScriptBinder b;
    // The zStr type has to be registered before this, as the signatures below use it.
    b.ObjectType("zSys", sizeof(zavScriptSys), zavScriptTypeFlags<zavScriptSys>(STK_GLOBAL_OBJECT));
    b.Method("zSys", "void Print(const zStr &in)", asMETHOD(zavScriptSys, Print));
    b.Method("zSys", "void Warning(const zStr &in)", asMETHOD(zavScriptSys, Warning));
    b.Method("zSys", "int VideoWidth(void)", asMETHOD(zavScriptSys, VideoWidth));
    b.Method("zSys", "int VideoHeight(void)", asMETHOD(zavScriptSys, VideoHeight));
    b.Method("zSys", "int Mouse_X(void)", asMETHOD(zavScriptSys, Mouse_X));
    b.Method("zSys", "int Mouse_Y(void)", asMETHOD(zavScriptSys, Mouse_Y));
    b.Method("zSys", "const bool GetCvarValue(const zStr &in, zStr &out)", asMETHOD(zavScriptSys, GetCvarValue));
    // The engine keeps this address, so the object is a static that outlives every script module.
    b.GlobalProperty("zSys Sys", &s_sys);
}
