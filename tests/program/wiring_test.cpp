// The assembled program: after the wiring main calls, every slot a lower
// library calls up through holds the program's own implementation. A slot
// added without an entry here, or left empty by the wiring, fails.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "core/slot.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/session.h"
#include "game/actors/actorFactory.h"
#include "game/flow/playLoop.h"
#include "game/gameLocal.h"
#include "game/world/world.h"
#include "platform/system.h"
#include "program/wiring.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "rhi/rhiState.h"
#include "scene/postProcess.h"
#include "scene/renderScene.h"
#include "scene/sceneSky.h"
#include "sound/sound.h"
#include "writers/mapWriter.h"

// The program's social settings (program/programMain.cpp).
extern zavCvar cl_gogclientid;
extern zavCvar cl_gogclientsecret;

namespace {

// A class name without its namespaces.
std::string ClassName(const std::type_info &type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                 std::free);
    std::string full = status == 0 && name ? name.get() : type.name();
    const size_t colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

// Every slot and the class the program installs into it. An owner still
// building a slot's real implementation lists it with PENDING: the slot
// must then still be empty, so wiring it means naming its class here.
const char *const PENDING = "";

const std::map<std::string, std::string> SLOTS = {
    {"system.host", "zavSession"},          {"session.game", "zavGameLocal"},
    {"session.host", "zavEngineHost"},      {"game.scene", "zavRenderScene"},
    {"sound.player", "zavGameSoundPlayer"}, {"movie.statLines", "zavEngineMovieStatLines"},
    {"game.scripts", "zavScriptManager"},
};

class ProgramWiring : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Program_Wire(); }
};

// The social service signs in with the program's hidden settings, which start
// as the game's own credentials and are never saved or listed.
TEST(ProgramSettings, SocialCredentialsAreHiddenSettings) {
    const std::pair<zavCvar *, const char *> settings[] = {
        {&cl_gogclientid, "30917264851203948"},
        {&cl_gogclientsecret, "5f0c2a9e71d4b8630e9a2c7f15b4d806a3e9c12f7b5d40e86c1a9f3e2d7b0c54"},
    };
    for (const auto &s : settings) {
        EXPECT_STREQ(s.first->GetDefault(), s.second);
        EXPECT_NE(s.first->GetFlags() & CVF_HIDDEN, 0u) << s.first->GetName();
        EXPECT_EQ(s.first->GetFlags() & CVF_ARCHIVE, 0u) << s.first->GetName();
    }
}

TEST_F(ProgramWiring, EverySlotIsListed) {
    for (const zavSlotEntry *s = zavSlotEntry::First(); s != nullptr; s = s->Next()) {
        EXPECT_TRUE(SLOTS.count(s->Name()) == 1) << "slot " << s->Name() << " is not in the wiring table";
    }
}

TEST_F(ProgramWiring, EverySlotHoldsTheProgramsImplementation) {
    std::map<std::string, const zavSlotEntry *> registered;
    for (const zavSlotEntry *s = zavSlotEntry::First(); s != nullptr; s = s->Next()) {
        registered[s->Name()] = s;
    }
    for (const auto &[name, real] : SLOTS) {
        SCOPED_TRACE(name);
        auto it = registered.find(name);
        ASSERT_NE(it, registered.end()) << "no such slot";
        const std::type_info *installed = it->second->Installed();
        if (real == PENDING) {
            EXPECT_EQ(installed, nullptr) << "wired: name its class in the table";
            continue;
        }
        ASSERT_NE(installed, nullptr) << "empty after the wiring";
        EXPECT_EQ(ClassName(*installed), real);
    }
}

TEST_F(ProgramWiring, TheStartUpCheckFindsNoEmptySlot) {
    int pending = 0;
    for (const auto &entry : SLOTS) {
        pending += entry.second == PENDING ? 1 : 0;
    }
    EXPECT_EQ(Slot_CheckWiring(), pending);
}

// The dynamic type of a service, or null while it has none.
template <class T>
const std::type_info *TypeOf(T *service) {
    return service != nullptr ? &typeid(*service) : nullptr;
}

// The services below the game are reached through globals that point at
// their one implementation from the start.
TEST_F(ProgramWiring, ServicesAreTheirRealImplementations) {
    const struct {
        const std::type_info *installed;
        const char *real;
    } services[] = {
        {TypeOf(sys), "zavSystemSDL"},
        {TypeOf(soundSystem), "zavSoundOAL"},
    };
    for (const auto &s : services) {
        ASSERT_NE(s.installed, nullptr) << s.real;
        EXPECT_EQ(ClassName(*s.installed), s.real);
    }
}

// The scene's frame ends in the post-processing's own passes.
TEST_F(ProgramWiring, TheScenePostProcessesWithTheRealPasses) {
    EXPECT_EQ(renderScene.Passes().postProcess, &RenderPostProcess_ScenePass);
}

TEST_F(ProgramWiring, SessionGetsTheGame) { EXPECT_EQ(sessionGame.Held(), &gameLocal); }

TEST_F(ProgramWiring, ALevelRunsTheGamesPlayLoop) { EXPECT_EQ(gameLocal.PlayLoop(), &playLoop); }

TEST_F(ProgramWiring, TheSkyIsTheLoadedMapsSkyMaterial) {
    writtenMap_s m = SampleMap();
    m.skyMaterial = "materials/world/sky";
    const std::string bytes = WriteMap(m);
    // No GPU: the map's models are not drawn.
    zavRHIState *savedState = rhiState;
    rhiState = nullptr;
    ASSERT_TRUE(world.LoadMapBuffer("sky.map", bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_STREQ(zavSceneSky::GetSkyMaterialName().c_str(), "materials/world/sky");
    world.UnloadMap();
    EXPECT_EQ(zavSceneSky::GetSkyMaterialName().Length(), 0);
    rhiState = savedState;
}

}  // namespace
