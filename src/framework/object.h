// Run-time classes: creation by class name and kind-of tests.
//
// Every run-time-typed class derives from zavObject and has one static class
// record (zavRTTI): name, parent record, creating function and spawn routine.
// Records are constant-initialised and linked into a global list and a
// 127-bucket name table by zavRTTI::Register, a parent always before its
// children, so zavObject (linked before main) gets type index 1. The engine's
// classes are listed and registered at their library's start-up
// (ZAV_LISTED_CLASS_DECLARATION, then zavRTTI::Register; the game's in
// Game_RegisterClasses); ZAV_CLASS_DECLARATION links one before main, in any
// order of files, for a test's own classes.
//
//   class zavActor : public zavObject {
//       ZAV_CLASS_PROTOTYPE(zavActor);
//   public:
//       void Spawn();                    // optional; run once per class level
//   };
//   ZAV_LISTED_CLASS_DECLARATION(zavObject, zavActor)  // in one .cpp
//   zavRTTI::Register(&zavActor::Type);                // at start-up
//
//   zavObject *o = zavRTTI::CreateObject("zavActor");
//   if (o && o->InstanceOf(&zavActor::Type)) ...
//
// Objects live in the "object" heap, zero-filled before construction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/constinit.h"

class zavObject;
class zavStr;

using zavObjectCreator = zavObject *(*)();
using zavSpawnFunction = void (zavObject::*)();

constexpr uint32_t RTTI_BUCKETS = 127;

class zavRTTI {
public:
    constexpr zavRTTI(const char *name, const zavRTTI *super, zavObjectCreator create, zavSpawnFunction spawn)
        : m_create(create),
          m_spawn(spawn),
          m_typeIndex(0),
          m_name(name),
          m_next(nullptr),
          m_super(super),
          m_hashNext(nullptr) {}

    // The record of a class name (case-sensitive), or null.
    static const zavRTTI *Get(const char *name);
    // A new object of the named class; null for a null or unknown name or an abstract class.
    static zavObject *CreateObject(const char *name);
    // The record or one of its ancestors is the named class.
    static bool InstanceOf(const char *name, const zavRTTI *info);
    static bool IsSameType(const zavRTTI *a, const zavRTTI *b);

    // Links the record (and, first, its parents); ZAV_CLASS_DECLARATION does this
    // before main. A linked record is not linked again.
    static void Register(zavRTTI *info);
    // The newest record (then Next()), and the number of records.
    static const zavRTTI *First();
    static int Count();

    const char *GetName() const { return m_name; }
    const zavRTTI *GetSuper() const { return m_super; }
    int GetTypeIndex() const { return m_typeIndex; }
    zavObjectCreator GetCreate() const { return m_create; }
    zavSpawnFunction GetSpawn() const { return m_spawn; }
    const zavRTTI *Next() const { return m_next; }

private:
    zavObjectCreator m_create;
    zavSpawnFunction m_spawn;
    int m_typeIndex;  // registration number from 1; 0 until linked
    const char *m_name;
    const zavRTTI *m_next;  // the previously registered record
    const zavRTTI *m_super;
    const zavRTTI *m_hashNext;
};

struct zavRTTILink {
    explicit zavRTTILink(zavRTTI *info) { zavRTTI::Register(info); }
};

// Inside the class body.
#define ZAV_CLASS_PROTOTYPE(cls)             \
public:                                      \
    static zavRTTI Type;                     \
    const zavRTTI *GetInfo() const override; \
    static zavObject *CreateInstance();      \
                                             \
private:

// In one .cpp, for a class that can be created by name.
#define ZAV_CLASS_DECLARATION(super, cls)    \
    ZAV_LISTED_CLASS_DECLARATION(super, cls) \
    static zavRTTILink cls##_rttiLink_(&cls::Type);

// In one .cpp, for a class that its library's start-up registers from an
// explicit list (zavRTTI::Register) instead of before main: it is made by
// name only once that ran.
#define ZAV_LISTED_CLASS_DECLARATION(super, cls)                                 \
    ZAV_CONSTINIT zavRTTI cls::Type(#cls, &super::Type, cls::CreateInstance,     \
                                    static_cast<zavSpawnFunction>(&cls::Spawn)); \
    const zavRTTI *cls::GetInfo() const { return &cls::Type; }                   \
    zavObject *cls::CreateInstance() { return new cls; }

// In one .cpp, for an abstract class: it cannot be created by name. The
// listed one is registered explicitly (or as a listed child's parent).
#define ZAV_LISTED_ABSTRACT_DECLARATION(super, cls)                              \
    ZAV_CONSTINIT zavRTTI cls::Type(#cls, &super::Type, cls::CreateInstance,     \
                                    static_cast<zavSpawnFunction>(&cls::Spawn)); \
    const zavRTTI *cls::GetInfo() const { return &cls::Type; }                   \
    zavObject *cls::CreateInstance() { return nullptr; }

#define ZAV_ABSTRACT_DECLARATION(super, cls)    \
    ZAV_LISTED_ABSTRACT_DECLARATION(super, cls) \
    static zavRTTILink cls##_rttiLink_(&cls::Type);

class zavObject {
public:
    static zavRTTI Type;

    virtual const zavRTTI *GetInfo() const;
    virtual ~zavObject() = default;

    // From the "object" heap, zero-filled; freed to it by delete.
    static void *operator new(size_t size);
    static void operator delete(void *ptr);
    static void *operator new(size_t, void *where) noexcept { return where; }
    static void operator delete(void *, void *) noexcept {}

    // The root's spawn routine does nothing.
    void Spawn() {}

    bool InstanceOf(const zavRTTI *info) const;
    bool InstanceOf(const zavStr &className) const;

    // Runs the spawn routines from the root down to info, each overriding one once.
    zavSpawnFunction ExecSpawnFunction(const zavRTTI *info);
    void CallSpawn();

    const char *GetClassName() const;
    // The parent's name, or null for the root.
    const char *GetSuperName() const;
    zavStr GetClassNameStr() const;
    // The parent's name, or an empty string for the root.
    zavStr GetSuperNameStr() const;

    // Start-up: adds listRuntimeClasses.
    static void Init();
};
