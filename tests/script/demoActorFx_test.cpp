// The demo's actor effects (actorfx/demo.zafx) as the package's scripts
// start them and the game runs them, in the scale the enemies' models are
// drawn with: a hurt enemy swells at the blow and shrinks back over the
// event's fade; a fatal blow leaves its fall as it is. The sizes and the
// fade's length are read from the package's own text.
#include <cmath>
#include <regex>
#include <string>

#include "../game/demoRoom.h"
#include "demoActors.h"
#include "demoScriptFixture.h"
#include "game/base/gameDefs.h"
#include "renderer/renderModel.h"

namespace {

// A swell event: $scale({ x y z }, w) then $fade_scale({ x y z }, w, frames).
struct swellEvent {
    bool found = false;
    zavVec3 swell;
    zavVec3 back;
    float frames = 0.0f;
};

swellEvent ReadSwell(const std::string &text, const std::string &name) {
    swellEvent e;
    const size_t start = text.find("\n" + name + " {");
    const size_t end = text.find("\n}", start == std::string::npos ? 0 : start);
    if (start == std::string::npos || end == std::string::npos) {
        return e;
    }
    const std::string body = text.substr(start, end - start);
    const std::string number = R"(\s*([-0-9.]+))";
    const std::string vector = R"(\{)" + number + number + number + R"(\s*\})";
    std::smatch scale, fade;
    if (!std::regex_search(body, scale, std::regex(R"(\$scale\()" + vector)) ||
        !std::regex_search(body, fade,
                           std::regex(R"(\$fade_scale\()" + vector + R"(\s*,)" + number + R"(\s*,)" + number))) {
        return e;
    }
    e.swell = zavVec3(std::stof(scale[1]), std::stof(scale[2]), std::stof(scale[3]));
    e.back = zavVec3(std::stof(fade[1]), std::stof(fade[2]), std::stof(fade[3]));
    e.frames = std::stof(fade[5]);
    e.found = true;
    return e;
}

zavVec3 Times(const zavVec3 &a, const zavVec3 &b) { return zavVec3(a.x * b.x, a.y * b.y, a.z * b.z); }

std::string Text(const zavVec3 &v) {
    return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
}

using DemoActorFx = DemoScriptTest;

TEST_F(DemoActorFx, AHurtEnemySwellsAndShrinksBack) {
    const swellEvent e = ReadSwell(ReadPakEntry("actorfx/demo.zafx"), "Demo_Hurt");
    ASSERT_TRUE(e.found) << "actorfx/demo.zafx has no Demo_Hurt of $scale and $fade_scale";
    ASSERT_GT(e.swell.x, e.back.x) << "Demo_Hurt does not swell";
    // A frame of the effect's time is four ticks.
    const int fadeTicks = static_cast<int>(std::lround(e.frames * 4.0f));
    ASSERT_GT(fadeTicks, 0);
    for (const char *name : {"demoGrunt", "demoSpitter"}) {
        // Facing away from the player, across the room.
        LoadTestMap(DemoRoom({DemoActorRecord(name, 1500, 512, 0, 1.5707964f, DemoRoomSector(1500, 512))}));
        zavAI *enemy = Enemy(name);
        ASSERT_NE(enemy, nullptr) << name;
        zavActor *player = SpawnPlayer(zavVec3(400, 512, 0), 100);
        ASSERT_NE(player, nullptr);
        ASSERT_NE(enemy->RenderModel(), nullptr) << name;
        const zavRenderModelOwner *drawn = enemy->RenderModel()->Owner();
        ASSERT_NE(drawn, nullptr) << name;
        const zavVec3 size = enemy->Scale();
        auto expectDrawn = [&](const zavVec3 &want, const std::string &when) {
            const zavVec3 got = drawn->Scale();
            EXPECT_TRUE(std::fabs(got.x - want.x) < 1e-3f && std::fabs(got.y - want.y) < 1e-3f &&
                        std::fabs(got.z - want.z) < 1e-3f)
                << name << " " << when << ": drawn at scale " << Text(got) << ", not " << Text(want);
        };
        for (int t = 0; t < 10; t++) {
            Tick();
        }
        expectDrawn(size, "unhurt");

        // A pistol round it lives through.
        enemy->OnDamage(player, gameDefs.GetDamageDef("pistolBullet"), 12);
        ASSERT_GT(enemy->Health(), 0) << name;
        Tick();
        expectDrawn(Times(size, e.swell), "at the blow");
        const zavVec3 step = (e.back - e.swell) * (1.0f / static_cast<float>(fadeTicks));
        for (int t = 1; t <= fadeTicks; t++) {
            Tick();
            if (t == fadeTicks / 2 || t == fadeTicks) {
                expectDrawn(Times(size, e.swell + step * static_cast<float>(t)),
                            std::to_string(t) + " ticks after the blow");
            }
        }
        for (int t = 0; t < 10; t++) {
            Tick();
        }
        expectDrawn(Times(size, e.back), "once the event is over");

        // A fatal blow: the body falls at its size.
        enemy->OnDamage(player, gameDefs.GetDamageDef("pistolBullet"), 1000);
        Tick();
        expectDrawn(size, "at its fatal blow");
    }
    EXPECT_TRUE(rec.warnings.empty()) << rec.warnings[0];
}

}  // namespace
