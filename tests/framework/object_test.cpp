/*
 * Exercises the run-time class records: lookup by name, creation by name, kind-of tests, spawn
 * calls and the console listing. A small family of classes declares its records through macros,
 * most of which join the registry at start-up, while two listed ones stay out of it. The records
 * form a chain from newest to oldest that ends at zavObject, and several cases rely on its exact
 * length and order. Objects are also checked for coming zero-filled from their heap.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/cmd.h"
#include "framework/consoleRecord.h"
#include "framework/memHeap.h"
#include "framework/object.h"
#include "framework/str.h"
#include "platform/system.h"

namespace {

// Filled by the Spawn routines below in the order they run; a case must clear it before it looks.
std::vector<std::string> g_spawned;

}  // namespace

// Declared before its parent's record in this file: registration still puts
// the parent first.
class zavTestBase : public zavObject {
    ZAV_CLASS_PROTOTYPE(zavTestBase);

public:
    // Spawn is not virtual, so calling the routine of each level is the job of CallSpawn, which
    // works from the class records.
    void Spawn() { g_spawned.push_back("base"); }
};

class zavTestChild : public zavTestBase {
    ZAV_CLASS_PROTOTYPE(zavTestChild);
    // No Spawn of its own: the parent's runs once.
};

class zavTestGrandChild : public zavTestChild {
    ZAV_CLASS_PROTOTYPE(zavTestGrandChild);

public:
    void Spawn() { g_spawned.push_back("grandchild"); }
};

// Has a record and counts as registered, but cannot be instantiated, so creation by name must give
// null.
class zavTestAbstract : public zavObject {
    ZAV_CLASS_PROTOTYPE(zavTestAbstract);

public:
    virtual void Pure() = 0;
};

// Members left uninitialised by the constructor: operator new zero-fills them.
class zavTestPlain : public zavObject {
    ZAV_CLASS_PROTOTYPE(zavTestPlain);

public:
    // Written out and empty, so that new does not initialise the members and the zeros must come
    // from the allocator.
    zavTestPlain() {}
    int m_values[64];
    float m_scale;
    void *m_pointer;
};

// Given child first, from grandchild up to base. Sorting these lines would take away the case that
// ParentsAreRegisteredBeforeChildren is there to test.
ZAV_CLASS_DECLARATION(zavTestChild, zavTestGrandChild)
ZAV_CLASS_DECLARATION(zavTestBase, zavTestChild)
ZAV_CLASS_DECLARATION(zavObject, zavTestBase)
ZAV_ABSTRACT_DECLARATION(zavObject, zavTestAbstract)
ZAV_CLASS_DECLARATION(zavObject, zavTestPlain)

// Listed classes that no start-up registers in this program.
class zavTestUnlisted : public zavObject {
    ZAV_CLASS_PROTOTYPE(zavTestUnlisted);
};
class zavTestUnlistedOther : public zavObject {
    ZAV_CLASS_PROTOTYPE(zavTestUnlistedOther);
};
ZAV_LISTED_CLASS_DECLARATION(zavObject, zavTestUnlisted)
ZAV_LISTED_CLASS_DECLARATION(zavObject, zavTestUnlistedOther)

namespace {

// Counterpart of zavTestPlain without a class record; it comes from the static heap instead of the
// object heap.
class zavTestHeapPlain : public zavHeapObject {
public:
    zavTestHeapPlain() {}
    int m_values[64];
};

// Looks at raw bytes, padding included, so it suits arrays of plain numbers rather than structs
// with gaps.
template <typename T>
bool AllZero(const T &v) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&v);
    for (size_t i = 0; i < sizeof(v); i++) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

// Leaves dirty memory where the next block of this size is likely to come from.
void DirtyHeapMemory(zavHeap *heap, size_t size) {
    void *p = zavMalloc(static_cast<int>(size), heap);
    std::memset(p, 0xA5, size);
    zavFree(p);
}

}  // namespace

TEST(RunTimeClass, LookupIsByExactName) {
    const zavRTTI *root = zavRTTI::Get("zavObject");
    ASSERT_NE(root, nullptr);
    // Compares addresses: the registry hands out the class's own static record, not a copy.
    EXPECT_EQ(root, &zavObject::Type);
    EXPECT_EQ(root->GetSuper(), nullptr);
    EXPECT_EQ(root->GetTypeIndex(), 1);
    // Differs only in case, so the lookup is case-sensitive.
    EXPECT_EQ(zavRTTI::Get("zavobject"), nullptr);
    EXPECT_EQ(zavRTTI::Get("zavTestNothing"), nullptr);
    EXPECT_EQ(zavRTTI::Get(nullptr), nullptr);
    EXPECT_EQ(zavRTTI::Get("zavTestChild"), &zavTestChild::Type);
}

TEST(RunTimeClass, ParentsAreRegisteredBeforeChildren) {
    EXPECT_LT(zavTestBase::Type.GetTypeIndex(), zavTestChild::Type.GetTypeIndex());
    EXPECT_LT(zavTestChild::Type.GetTypeIndex(), zavTestGrandChild::Type.GetTypeIndex());
    // The list runs newest first with falling indexes, and ends at the root.
    int count = 0, last = 1 << 30;
    const zavRTTI *r = zavRTTI::First();
    for (; r != nullptr; r = r->Next(), count++) {
        // Starting above any real index lets the first record pass; from then on each index must
        // be smaller than the one before.
        EXPECT_LT(r->GetTypeIndex(), last);
        last = r->GetTypeIndex();
        if (r->Next() == nullptr) {
            EXPECT_EQ(r, &zavObject::Type);
        }
    }
    EXPECT_EQ(count, zavRTTI::Count());
    // zavObject plus base, child, grandchild, abstract and plain. The two listed classes are not
    // counted. Another registered class changes this number and the line count of the console
    // listing.
    EXPECT_EQ(count, 6);
}

TEST(RunTimeClass, CreateByNameAndKindOfTests) {
    zavObject *o = zavRTTI::CreateObject("zavTestChild");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetInfo(), &zavTestChild::Type);
    EXPECT_TRUE(o->InstanceOf(&zavTestChild::Type));
    EXPECT_TRUE(o->InstanceOf(&zavTestBase::Type));
    EXPECT_TRUE(o->InstanceOf(&zavObject::Type));
    EXPECT_FALSE(o->InstanceOf(&zavTestGrandChild::Type));
    EXPECT_FALSE(o->InstanceOf(&zavTestPlain::Type));
    // The cast picks the overload that takes a record; a bare nullptr would not say which one is
    // meant.
    EXPECT_FALSE(o->InstanceOf(static_cast<const zavRTTI *>(nullptr)));
    EXPECT_TRUE(o->InstanceOf(zavStr("zavTestBase")));
    EXPECT_FALSE(o->InstanceOf(zavStr("zavTestNothing")));
    // The named class is the possible ancestor and the record is the type being tested, so
    // swapping parent and child gives false, as the next line shows.
    EXPECT_TRUE(zavRTTI::InstanceOf("zavObject", &zavTestChild::Type));
    EXPECT_FALSE(zavRTTI::InstanceOf("zavTestGrandChild", &zavTestChild::Type));
    EXPECT_FALSE(zavRTTI::InstanceOf("zavTestNothing", &zavTestChild::Type));
    EXPECT_TRUE(zavRTTI::IsSameType(o->GetInfo(), &zavTestChild::Type));
    EXPECT_FALSE(zavRTTI::IsSameType(o->GetInfo(), &zavTestBase::Type));
    EXPECT_STREQ(o->GetClassName(), "zavTestChild");
    EXPECT_STREQ(o->GetSuperName(), "zavTestBase");
    EXPECT_STREQ(o->GetClassNameStr().c_str(), "zavTestChild");
    delete o;

    EXPECT_EQ(zavRTTI::CreateObject("zavTestAbstract"), nullptr);
    EXPECT_EQ(zavRTTI::CreateObject("zavTestNothing"), nullptr);
    EXPECT_EQ(zavRTTI::CreateObject(nullptr), nullptr);
    // The root is registered and can be looked up, yet it cannot be created by name.
    EXPECT_EQ(zavRTTI::CreateObject("zavObject"), nullptr);
}

// A class its list has not registered yet is not made by name, and its kind
// tests still tell it from every other class, registered or not.
TEST(RunTimeClass, AClassNotRegisteredIsOnlyItself) {
    EXPECT_EQ(zavRTTI::Get("zavTestUnlisted"), nullptr);
    EXPECT_EQ(zavRTTI::CreateObject("zavTestUnlisted"), nullptr);
    // Built directly on the stack, which needs no registration; its record still leads to its
    // parent.
    zavTestUnlisted o;
    EXPECT_TRUE(o.InstanceOf(&zavTestUnlisted::Type));
    EXPECT_TRUE(o.InstanceOf(&zavObject::Type));
    EXPECT_FALSE(o.InstanceOf(&zavTestUnlistedOther::Type)) << "two records not registered matched";
    EXPECT_FALSE(zavRTTI::IsSameType(&zavTestUnlisted::Type, &zavTestUnlistedOther::Type));
    EXPECT_FALSE(o.InstanceOf(&zavTestChild::Type));
}

TEST(RunTimeClass, RootHasNoParentName) {
    zavTestPlain *o = new zavTestPlain;
    EXPECT_STREQ(o->GetSuperName(), "zavObject");
    delete o;
    // Has no prototype macro, so it inherits the root's record and reports itself as zavObject,
    // which has no parent.
    struct Root : zavObject {};
    Root r;
    EXPECT_STREQ(r.GetClassName(), "zavObject");
    EXPECT_EQ(r.GetSuperName(), nullptr);
    // The string version turns the missing name into an empty string, where the plain one returns
    // null.
    EXPECT_STREQ(r.GetSuperNameStr().c_str(), "");
}

TEST(RunTimeClass, SpawnRoutinesRunOncePerOverridingLevel) {
    struct Case {
        const char *cls;
        std::vector<std::string> spawned;
    } cases[] = {
        {"zavTestBase", {"base"}},
        {"zavTestChild", {"base"}},
        {"zavTestGrandChild", {"base", "grandchild"}},
        {"zavTestPlain", {}},
    };
    for (const Case &c : cases) {
        // Cleared before creation, so a Spawn already run by CreateObject would show up as an
        // extra entry.
        g_spawned.clear();
        zavObject *o = zavRTTI::CreateObject(c.cls);
        ASSERT_NE(o, nullptr);
        // Parents run first. The child inherits the base routine, and its level must not run that
        // a second time.
        o->CallSpawn();
        EXPECT_EQ(g_spawned, c.spawned) << c.cls;
        delete o;
    }
}

TEST(RunTimeClass, ObjectsLiveInTheObjectHeapZeroFilled) {
    int64_t before = zavHeap::Usage(&g_heapObject);
    // Repeated because a freshly mapped page is zero anyway; reused dirty memory is more likely
    // after the first round.
    for (int round = 0; round < 3; round++) {
        DirtyHeapMemory(&g_heapObject, sizeof(zavTestPlain));
        zavTestPlain *o = new zavTestPlain;
        EXPECT_EQ(zavHeap::Usage(&g_heapObject), before + static_cast<int64_t>(sizeof(zavTestPlain)));
        EXPECT_TRUE(AllZero(o->m_values));
        EXPECT_EQ(o->m_scale, 0.0f);
        EXPECT_EQ(o->m_pointer, nullptr);
        delete o;

        DirtyHeapMemory(&g_heapObject, sizeof(zavTestPlain));
        // Creation by name takes another path than a new expression in the code, so its zero fill
        // is checked separately.
        zavObject *byName = zavRTTI::CreateObject("zavTestPlain");
        EXPECT_TRUE(AllZero(static_cast<zavTestPlain *>(byName)->m_values));
        delete byName;

        DirtyHeapMemory(&g_heapStatic, sizeof(zavTestHeapPlain));
        zavTestHeapPlain *h = new zavTestHeapPlain;
        EXPECT_TRUE(AllZero(h->m_values));
        delete h;
    }
    // Deleting through the base pointer must also return the whole object, or the usage would have
    // grown over the rounds.
    EXPECT_EQ(zavHeap::Usage(&g_heapObject), before);
}

TEST(RunTimeClass, ListRuntimeClassesIsAddedOnceAndListsNewestFirst) {
    zavConsoleCapture previous = zavSetConsoleCapture(CaptureConsole);
    g_lines.clear();
    zavObject::Init();
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].second, "Runtime Object Initialized\n");
    g_lines.clear();
    zavObject::Init();
    ASSERT_EQ(g_lines.size(), 2u);
    // A second Init is harmless: the command is reported as already defined, and one more line is
    // printed after that.
    EXPECT_EQ(g_lines[0].second, "Cmd_AddCommand: listRuntimeClasses already defined\n");

    g_lines.clear();
    Cmd_Execute("listRuntimeClasses");
    // Six classes between a heading and a closing line.
    ASSERT_EQ(g_lines.size(), 2u + 6u);
    EXPECT_EQ(g_lines[0], std::make_pair(0xFF00FF00u, std::string("-------------- Runtime Classes ---------------\n")));
    const zavRTTI *newest = zavRTTI::First();
    // The parent's name can be read without a null check because the newest record is never the
    // root, which sits at the end of the chain.
    EXPECT_EQ(g_lines[1].second, std::string(newest->GetName()) + " " + newest->GetSuper()->GetName() + " " +
                                     std::to_string(newest->GetTypeIndex()) + "\n");
    // The heading is entry 0, so the sixth class, the root, is entry 6.
    EXPECT_EQ(g_lines[6], std::make_pair(0xFFFFFFFFu, std::string("zavObject (no parent) 1\n")));
    EXPECT_EQ(g_lines[7],
              std::make_pair(0xFF00FF00u, std::string("----------------------------------------------\n\n")));
    Cmd_Shutdown();
    // Puts the earlier capture back, so output of later tests does not land in g_lines.
    zavSetConsoleCapture(previous);
}
