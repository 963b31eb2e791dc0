/*
 * Keeps the class records in two structures at once: a newest-first list for walking and hash
 * chains for finding a record by name. Registration fills both. Creation by name and the kind
 * tests that take a name go through the hash chains, so they fail for a class that is not
 * registered yet, while tests by record follow only the parent pointers. Spawning recurses up
 * those same pointers, so a parent's routine runs before its child's.
 */
#include "framework/object.h"

#include <climits>
#include <cstring>

#include "core/fatal.h"
#include "framework/cmd.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "platform/system.h"

namespace {

constexpr uint32_t COLOUR_GREEN = 0xFF00FF00u;

// Constant (zero) initialised, so registration works in any order of files.
const zavRTTI *s_head = nullptr;
int s_counter = 0;
const zavRTTI *s_buckets[RTTI_BUCKETS] = {};

// The root's creator: asking for a "zavObject" by name finds the record but yields null.
zavObject *CreateNothing() { return nullptr; }

void Cmd_ListRuntimeClasses_f() {
    sys->CPrintf(COLOUR_GREEN, "-------------- Runtime Classes ---------------\n");
    for (const zavRTTI *r = s_head; r != nullptr; r = r->Next()) {
        sys->Printf("%s %s %i\n", r->GetName(), r->GetSuper() ? r->GetSuper()->GetName() : "(no parent)",
                    r->GetTypeIndex());
    }
    sys->CPrintf(COLOUR_GREEN, "----------------------------------------------\n\n");
}

}  // namespace

ZAV_CONSTINIT zavRTTI zavObject::Type("zavObject", nullptr, CreateNothing, &zavObject::Spawn);
static zavRTTILink zavObject_rttiLink_(&zavObject::Type);

void zavRTTI::Register(zavRTTI *info) {
    // A nonzero index doubles as the linked mark. Linking a record a second time would make the
    // list and its hash chain loop.
    if (info == nullptr || info->m_typeIndex != 0) {
        return;
    }
    // Parents first, whatever order the files initialise in.
    if (info->m_super != nullptr) {
        Register(const_cast<zavRTTI *>(info->m_super));
    }
    // With only the root linked and B derived from A, Register(B) gives A index 2 and B index 3,
    // and the list then reads B, A, zavObject.
    info->m_typeIndex = ++s_counter;
    info->m_next = s_head;
    s_head = info;
    const zavRTTI *&bucket = s_buckets[zavStr::Hash(info->m_name) % RTTI_BUCKETS];
    info->m_hashNext = bucket;
    bucket = info;
}

const zavRTTI *zavRTTI::First() { return s_head; }

int zavRTTI::Count() { return s_counter; }

const zavRTTI *zavRTTI::Get(const char *name) {
    if (name == nullptr) {
        return nullptr;
    }
    // Different names can share a bucket, so the whole name is compared; Compare gives 0 for a
    // match.
    for (const zavRTTI *r = s_buckets[zavStr::Hash(name) % RTTI_BUCKETS]; r != nullptr; r = r->m_hashNext) {
        if (!zavStr::Compare(r->m_name, name)) {
            return r;
        }
    }
    return nullptr;
}

zavObject *zavRTTI::CreateObject(const char *name) {
    const zavRTTI *r = Get(name);
    if (r == nullptr || r->m_create == nullptr) {
        return nullptr;
    }
    return r->m_create();
}

bool zavRTTI::InstanceOf(const char *name, const zavRTTI *info) {
    const zavRTTI *target = Get(name);
    if (target == nullptr) {
        return false;
    }
    // Starts at info itself, so a class counts as an instance of itself; a null info gives false.
    for (const zavRTTI *r = info; r != nullptr; r = r->m_super) {
        if (r == target) {
            return true;
        }
    }
    return false;
}

bool zavRTTI::IsSameType(const zavRTTI *a, const zavRTTI *b) { return a != nullptr && a == b; }

const zavRTTI *zavObject::GetInfo() const { return &zavObject::Type; }

void *zavObject::operator new(size_t size) {
    // The heap takes an int, so a larger size would be mangled by the cast below.
    zavCheck(size <= static_cast<size_t>(INT_MAX));
    void *p = zavHeap::Malloc(static_cast<int>(size), &g_heapObject, __FILE__, __LINE__);
    std::memset(p, 0, size);
    // The zeroing must not be dropped as a dead store before the constructor
    // (GCC's lifetime DSE); the build also passes -flifetime-dse=1.
    __asm__ __volatile__("" : : "r"(p) : "memory");
    return p;
}

void zavObject::operator delete(void *ptr) {
    if (ptr != nullptr) {
        zavHeap::Free(ptr, __FILE__, __LINE__);
    }
}

bool zavObject::InstanceOf(const zavRTTI *info) const {
    if (info == nullptr) {
        return false;
    }
    // By record, not type index: a record not registered yet has index 0,
    // which would match every other such record.
    for (const zavRTTI *r = GetInfo(); r != nullptr; r = r->GetSuper()) {
        if (r == info) {
            return true;
        }
    }
    return false;
}

bool zavObject::InstanceOf(const zavStr &className) const {
    const zavRTTI *info = zavRTTI::Get(className.c_str());
    return info != nullptr && InstanceOf(info);
}

// Returns info's own routine whether or not it ran here, because the caller one level down
// compares it with its own.
zavSpawnFunction zavObject::ExecSpawnFunction(const zavRTTI *info) {
    if (info == nullptr) {
        return nullptr;
    }
    zavSpawnFunction mine = info->GetSpawn();
    if (info->GetSuper() != nullptr) {
        // If A overrides Spawn and its child B does not, B's record holds A's routine too: the
        // recursion runs it at A, and B returns here.
        zavSpawnFunction parents = ExecSpawnFunction(info->GetSuper());
        // Equal: the class did not override its parent's routine, already run.
        if (parents == mine) {
            return mine;
        }
    }
    if (mine != nullptr) {
        (this->*mine)();
    }
    return mine;
}

// GetInfo is virtual, so the walk covers the full class only once construction is done; inside a
// base constructor it would stop at the base's record.
void zavObject::CallSpawn() { ExecSpawnFunction(GetInfo()); }

const char *zavObject::GetClassName() const {
    const zavRTTI *info = GetInfo();
    return info ? info->GetName() : nullptr;
}

const char *zavObject::GetSuperName() const {
    const zavRTTI *info = GetInfo();
    return info && info->GetSuper() ? info->GetSuper()->GetName() : nullptr;
}

zavStr zavObject::GetClassNameStr() const { return zavStr(GetClassName()); }

zavStr zavObject::GetSuperNameStr() const { return zavStr(GetSuperName()); }

void zavObject::Init() {
    Cmd_AddCommand("listRuntimeClasses", Cmd_ListRuntimeClasses_f, "lists the run-time classes and their bases");
    sys->Printf("Runtime Object Initialized\n");
}
