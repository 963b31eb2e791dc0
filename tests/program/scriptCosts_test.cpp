// The cost table names every function the game registers for scripts: walked
// through the engine after the game's own registrations, each global
// function, each type's factories, behaviours and methods (interfaces'
// included) has its row, and each row names something registered. What grows
// with its input names the input and its limit.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "program/wiring.h"
#include "script/scriptCosts.h"
#include "script/scriptSystem.h"

namespace {

using declaration = std::pair<std::string, std::string>;

std::string Scoped(const char *nameSpace, const char *name) {
    const std::string space = nameSpace != nullptr ? nameSpace : "";
    return (space.empty() ? "" : space + "::") + (name != nullptr ? name : "");
}

std::string Decl(const asIScriptFunction *f) {
    const char *decl = f->GetDeclaration(false, true, true);
    return decl != nullptr ? decl : "";
}

// Every function the engine holds for scripts to call or implement.
std::set<declaration> Registered(asIScriptEngine *engine) {
    std::set<declaration> all;
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); i++) {
        all.insert({"", Decl(engine->GetGlobalFunctionByIndex(i))});
    }
    for (asUINT i = 0; i < engine->GetObjectTypeCount(); i++) {
        const asITypeInfo *t = engine->GetObjectTypeByIndex(i);
        const std::string type = Scoped(t->GetNamespace(), t->GetName());
        for (asUINT k = 0; k < t->GetFactoryCount(); k++) {
            all.insert({type, "factory: " + Decl(t->GetFactoryByIndex(k))});
        }
        for (asUINT k = 0; k < t->GetBehaviourCount(); k++) {
            asEBehaviours behaviour = asBEHAVE_CONSTRUCT;
            const asIScriptFunction *f = t->GetBehaviourByIndex(k, &behaviour);
            all.insert({type, std::string(ScriptSystem_BehaviourName(behaviour)) + ": " + Decl(f)});
        }
        for (asUINT k = 0; k < t->GetMethodCount(); k++) {
            all.insert({type, Decl(t->GetMethodByIndex(k, false))});
        }
    }
    return all;
}

class ScriptCostWalk : public ::testing::Test {
protected:
    void SetUp() override {
        Program_Wire();
        scriptManager.RegisterTypes();
        ASSERT_NE(scriptManager.Engine(), nullptr);
    }
    void TearDown() override { scriptManager.Shutdown(); }
};

TEST_F(ScriptCostWalk, EveryRegisteredFunctionHasItsRowAndEveryRowARegistration) {
    const std::set<declaration> registered = Registered(scriptManager.Engine());
    ASSERT_GT(registered.size(), 500u) << "the game's registrations did not run";
    for (const declaration &d : registered) {
        EXPECT_NE(ScriptSystem_FindCost(d.first.c_str(), d.second.c_str()), nullptr)
            << "registered without a row in the cost table (src/script/scriptCosts.cpp): "
            << (d.first.empty() ? "global" : d.first) << " \"" << d.second << "\"";
    }
    size_t count = 0;
    const scriptCost_s *rows = ScriptSystem_Costs(count);
    std::set<declaration> seen;
    for (size_t i = 0; i < count; i++) {
        const declaration d{rows[i].type, rows[i].decl};
        EXPECT_TRUE(seen.insert(d).second) << "two rows for " << d.first << " \"" << d.second << "\"";
        EXPECT_EQ(registered.count(d), 1u)
            << "a cost row names nothing registered: " << (d.first.empty() ? "global" : d.first) << " \"" << d.second
            << "\"";
    }
}

// A cost that grows says with what and up to what; a call into script code
// says whose.
TEST(ScriptCostTable, WhatGrowsNamesItsInputAndItsLimit) {
    size_t count = 0;
    const scriptCost_s *rows = ScriptSystem_Costs(count);
    for (size_t i = 0; i < count; i++) {
        const scriptCost_s &row = rows[i];
        const std::string note = row.note != nullptr ? row.note : "";
        const std::string text = ScriptSystem_CostText(row).c_str();
        SCOPED_TRACE(std::string(row.type) + " \"" + row.decl + "\": " + text);
        switch (row.cost) {
            case SCRIPT_COST_LINEAR:
            case SCRIPT_COST_N_LOG_N:
            case SCRIPT_COST_LEVEL:
                EXPECT_NE(note.find("at most"), std::string::npos) << "no limit named";
                break;
            case SCRIPT_COST_SCRIPT:
                EXPECT_FALSE(note.empty()) << "whose script code it runs is not said";
                break;
            case SCRIPT_COST_CONSTANT:
                break;
        }
    }
}

}  // namespace
