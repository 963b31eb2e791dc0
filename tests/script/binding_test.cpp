// The binding frame: type kinds and their flags, value-type construction
// helpers, the binder's failure count, namespaces, and the generic handle
// `ref` from scripts and from engine code.
#include <cstring>

#include "scriptFixtures.h"

namespace {

// Checks the script binding layer from both sides, calling its C++ templates and handle methods
// directly and also running small scripts that use what was registered. The plain tests need no
// engine; those on the Binding fixture start one in SetUp, and Run builds a script, executes it
// and hands back its integer result. Lifetimes are watched through counters: Counted::live for
// value helpers and RefCount for script objects. The binder test depends on order, since its
// failure count must read zero before the deliberate refusals and two after them.
struct PlainFloats {
    float x = 1.0f, y = 2.0f, z = 3.0f;
};

// Both constructors raise live and the destructor lowers it, while assignment leaves it alone, so
// live tells how many objects exist at the moment.
struct Counted {
    static int live;
    Counted() { live++; }
    Counted(const Counted &) { live++; }
    ~Counted() { live--; }
    Counted &operator=(const Counted &) { return *this; }
};
int Counted::live = 0;

// Release returns the count left after it, so adding a reference first and dropping it again reads
// the count without changing it: with one owner it goes to 2, then back to the 1 returned. The
// object must still be alive.
int RefCount(asIScriptObject *object) {
    object->AddRef();
    return object->Release();
}

class Binding : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on an engine
        // that did not start.
        ASSERT_EQ(Init(), "<no fatal error>");
    }

    // Builds text into module "b" and runs "int run()".
    int Run(const std::string &text) {
        asIScriptModule *module = nullptr;
        const std::string message = BuildModule("b", text, &module);
        EXPECT_EQ(message, "<no fatal error>");
        // EXPECT_EQ records a failure but carries on, so this return is what keeps a module that
        // failed to build from being used below.
        if (message != "<no fatal error>") {
            return -1000;
        }
        asIScriptFunction *run = module->GetFunctionByDecl("int run()");
        EXPECT_NE(run, nullptr);
        if (!run || !scriptManager.PrepareFunction(run)) {
            return -1001;
        }
        scriptManager.Execute();
        // The result is read as an unsigned 32-bit word; the cast back to int restores negative
        // results such as the -1 and -2 of RefHoldsFunctions.
        return static_cast<int>(scriptManager.Context()->GetReturnDWord());
    }
};

TEST(BindingKinds, FlagsOfEachKind) {
    struct Case {
        zavScriptTypeKind kind;
        asDWORD flags;
    };
    const Case cases[] = {
        {STK_POD_FLOATS, asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_C | asOBJ_APP_CLASS_ALLFLOATS},
        {STK_POD, asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_C},
        {STK_GLOBAL_OBJECT, asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS},
        {STK_NOCOUNT_REF, asOBJ_REF | asOBJ_NOCOUNT},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zavScriptTypeFlags<PlainFloats>(c.kind), c.flags) << c.kind;
    }
    // Counted declares its own constructor, destructor, assignment and copy constructor, the four
    // that CDAK stands for.
    EXPECT_EQ(zavScriptTypeFlags<Counted>(STK_VALUE), asOBJ_VALUE | asOBJ_APP_CLASS_CDAK);
    EXPECT_EQ(zavScriptTypeFlags<zavScriptHandle>(STK_HANDLE), asOBJ_VALUE | asOBJ_ASHANDLE | asOBJ_APP_CLASS_CDAK);
}

TEST(BindingKinds, ValueHelpersIgnoreNullMemory) {
    // Raw aligned storage constructs nothing by itself, so live moves only when a helper does.
    alignas(Counted) unsigned char memory[sizeof(Counted)];
    Counted::live = 0;
    zavScriptConstruct<Counted>(nullptr);
    zavScriptDestruct<Counted>(nullptr);
    EXPECT_EQ(Counted::live, 0);
    zavScriptConstruct<Counted>(memory);
    EXPECT_EQ(Counted::live, 1);
    // The source is a live object and only the destination is null; a copy made anyway would raise
    // live to 2.
    zavScriptCopyConstruct<Counted>(*reinterpret_cast<Counted *>(memory), nullptr);
    EXPECT_EQ(Counted::live, 1);
    zavScriptDestruct<Counted>(memory);
    EXPECT_EQ(Counted::live, 0);
}

// A value type bound through the frame, the way the engine's types will be.
struct Pair {
    float a = 0.0f, b = 0.0f;
    float Sum() const { return a + b; }
    virtual ~Pair() = default;
};
struct Triple : Pair {
    virtual float Scale() const { return 2.0f; }
};
// The override makes the class that ran visible in the script's sum: 3 * 100 + 31.4 + 1000 is cut
// to 1331, where Triple's own Scale would give 1231.
struct Bigger : Triple {
    float Scale() const override { return 3.0f; }
};
Bigger s_bigger;
const float s_constant = 3.14159274f;

TEST_F(Binding, BinderRegistersTypesNamespacesAndCountsRefusals) {
    zavScriptBinder b;
    b.ObjectType("zTriple", 0, zavScriptTypeFlags<Triple>(STK_NOCOUNT_REF));
    b.Method("zTriple", "float Scale() const", asMETHOD(Triple, Scale));
    // The cast passes the address of the Triple part, matching the class whose Scale is bound to
    // zTriple.
    b.GlobalProperty("zTriple Big", static_cast<Triple *>(&s_bigger));
    {
        // The namespace lasts as long as this object, so pi is reached as Test::pi while the enum
        // registered after the block needs no prefix.
        zavScriptNamespace ns("Test");
        b.GlobalProperty("const float pi", &s_constant);
    }
    b.Enum("zMode");
    b.EnumValue("zMode", "MODE_ONE", 1);
    EXPECT_EQ(zavScriptBinder::Failures(), 0);
    // Virtual operations run the object's own class.
    EXPECT_EQ(Run("int run() { return int(Big.Scale() * 100 + Test::pi * 10 + MODE_ONE * 1000); }"), 1331);

    rec.prints.clear();
    // Two refusals follow: a declaration with its parenthesis left open, and a type name that is
    // already registered.
    b.Method("zTriple", "float Scale(", asMETHOD(Triple, Scale));
    b.ObjectType("zTriple", 0, asOBJ_REF | asOBJ_NOCOUNT);
    EXPECT_EQ(zavScriptBinder::Failures(), 2);
    // The engine says why; the frame itself logs nothing.
    const std::string message = zavCatchFatal([] { scriptManager.RaiseCompileError(); });
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the message open.
    EXPECT_EQ(message.rfind("System function (1, ", 0), 0u) << message;
}

TEST_F(Binding, RefFromScripts) {
    // An empty ref casts to null. A filled one casts to the interface its object implements but
    // not to an unrelated class, and after being cleared it is filled again from r2 and assigned
    // to itself before the last cast.
    const char *script =
        "interface I {}\n"
        "class A : I { int v = 7; }\n"
        "class B {}\n"
        "int run() {\n"
        "  ref e;\n"
        "  if (!(e is null)) return 1;\n"
        "  if (cast<A>(e) !is null) return 2;\n"
        "  A@ a = A();\n"
        "  ref r = a;\n"
        "  I@ i = cast<I>(r);\n"
        "  if (i is null) return 3;\n"
        "  if (cast<B>(r) !is null) return 4;\n"
        "  if (!(r == a)) return 5;\n"
        "  ref r2 = r;\n"
        "  if (!(r2 == r)) return 6;\n"
        "  r = null;\n"
        "  if (!(r is null)) return 7;\n"
        "  r = r2;\n"
        "  r = r;\n"
        "  return cast<A>(r).v;\n"
        "}\n";
    EXPECT_EQ(Run(script), 7);
}

TEST_F(Binding, RefCountsFromEngineCode) {
    asIScriptModule *module = nullptr;
    ASSERT_EQ(BuildModule("b", "interface I {}\nclass A : I {}\nclass B {}\n", &module), "<no fatal error>");
    asITypeInfo *typeA = module->GetTypeInfoByName("A");
    asITypeInfo *typeB = module->GetTypeInfoByName("B");
    asITypeInfo *typeI = module->GetTypeInfoByName("I");
    ASSERT_TRUE(typeA && typeB && typeI);
    // The test owns this first reference and gives it up only in the last line, so the object
    // outlives every handle below.
    asIScriptObject *a = static_cast<asIScriptObject *>(Engine()->CreateScriptObject(typeA));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(RefCount(a), 1);
    {
        zavScriptHandle h;
        // The handle's own address serves as a recognisable mark, to show later that
        // self-assignment keeps the reserved word.
        h.SetReserved(&h);
        h.Set(a, typeA);
        EXPECT_EQ(RefCount(a), 2);
        // Assigning the held object, or the handle itself, changes nothing.
        h.Assign(&a, typeA->GetTypeId() | asTYPEID_OBJHANDLE);
        const zavScriptHandle &same = h;
        h = same;
        EXPECT_EQ(RefCount(a), 2);
        EXPECT_EQ(h.Reserved(), &h);

        zavScriptHandle copy(h);
        EXPECT_EQ(RefCount(a), 3);
        EXPECT_TRUE(copy.Equals(h));

        struct CastCase {
            asITypeInfo *type;
            bool found;
        };
        const CastCase casts[] = {{typeA, true}, {typeI, true}, {typeB, false}};
        for (const CastCase &c : casts) {
            // Starting from a non-null value shows that Cast itself writes null when the type does
            // not fit.
            void *out = reinterpret_cast<void *>(1);
            const int before = RefCount(a);
            h.Cast(&out, c.type->GetTypeId() | asTYPEID_OBJHANDLE);
            EXPECT_EQ(out, c.found ? a : nullptr) << c.type->GetName();
            EXPECT_EQ(RefCount(a), before + (c.found ? 1 : 0)) << c.type->GetName();
            if (out) {
                a->Release();
            }
        }
        EXPECT_TRUE(h.EqualsAny(&a, typeA->GetTypeId() | asTYPEID_OBJHANDLE));
        EXPECT_FALSE(h.EqualsAny(nullptr, 0));

        // Assigning null drops only this handle's reference, leaving the test's and the copy's: 3
        // becomes 2.
        h.Assign(nullptr, 0);
        EXPECT_EQ(RefCount(a), 2);
        EXPECT_EQ(h.Object(), nullptr);
        EXPECT_EQ(h.Type(), nullptr);
        EXPECT_TRUE(h.EqualsAny(nullptr, 0));
        void *out = reinterpret_cast<void *>(1);
        h.Cast(&out, typeA->GetTypeId() | asTYPEID_OBJHANDLE);
        EXPECT_EQ(out, nullptr);

        // Letting the reference go clears the reserved word too.
        copy.ReleaseHandle();
        EXPECT_EQ(copy.Reserved(), nullptr);
        EXPECT_EQ(RefCount(a), 1);
    }
    // Both handles were already empty when the block ended, so their destructors must not release
    // the object again.
    EXPECT_EQ(RefCount(a), 1);
    a->Release();
}

TEST_F(Binding, RefHoldsFunctions) {
    // F has the signature of seven and G differs in its return type, so the same ref must cast to
    // F and give null for G. Calling the handle that was cast back shows it still leads to the
    // function.
    const char *script =
        "funcdef int F();\n"
        "funcdef void G();\n"
        "int seven() { return 7; }\n"
        "int run() {\n"
        "  F@ f = @seven;\n"
        "  ref r = f;\n"
        "  F@ back = cast<F>(r);\n"
        "  if (back is null) return -1;\n"
        "  if (cast<G>(r) !is null) return -2;\n"
        "  return back();\n"
        "}\n";
    EXPECT_EQ(Run(script), 7);
}

}  // namespace
