// Particle effect files: the keyword table, every keyword parsed into its
// field, defaults and unit conversions, events and their slots, malformed files
// as fatal parser errors, and the cache of files by name.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/parser.h"
#include "game/effects/fxManager.h"
#include "renderer/fakeRHI.h"
#include "renderer/lensFlare.h"
#include "renderer/materialManager.h"
#include "renderer/renderResources.h"
#include "renderer/rendererFixtures.h"
#include "renderer/sprite.h"
#include "support/fatalCapture.h"

namespace {

// The keyword table as the format documents it: name, id and value kind, in
// table order.
struct KeywordRow {
    const char *name;
    // The id is the value GetIDForTokenList returns for the name, and it is not the row's
    // position: bActorInstance stands in the seventh row but has id 13. Both the order and the ids
    // are checked, so a row moved here without moving it in the manager's table fails the test.
    int id;
    // Selects the sample text that EveryKeywordFillsItsFieldAndNothingElse writes after the
    // keyword. The kinds other than "string" share one sample each; a "string" keyword has its
    // own, looked up by name, because a sprite, a lens flare file and a shader need different
    // names to resolve.
    const char *kind;
};
// The 93 rows use the ids 0 to 92 once each. A new keyword needs a row here at its table position,
// and also an entry in the expect map below, whose size is compared with this array.
const KeywordRow s_documented[] = {
    {"bFadeout", 0, "bool"},
    {"bStopAnimOnImpact", 1, "bool"},
    {"bOffsetFromFloor", 2, "bool"},
    {"bTextureWrapMirrorWidth", 3, "bool"},
    {"bTextureWrapMirrorHeight", 4, "bool"},
    {"bDepthBuffer", 5, "bool"},
    {"bActorInstance", 13, "bool"},
    {"bScaleLerp", 9, "bool"},
    {"bLensFlares", 6, "bool"},
    {"bBlood", 7, "bool"},
    {"bAddOffset", 8, "bool"},
    {"bNoDirection", 10, "bool"},
    {"bFlash", 11, "bool"},
    {"bProjectile", 12, "bool"},
    {"bDestroyOnWaterSurface", 77, "bool"},
    {"bStickOnTarget", 78, "bool"},
    {"bBullet", 14, "bool"},
    {"bWeaponView", 15, "bool"},
    {"bFullScreen", 16, "bool"},
    {"bDecalOffset", 17, "bool"},
    {"bNoSpawnNear", 18, "bool"},
    {"bNoSpawnFar", 19, "bool"},
    {"bAttachSource", 20, "bool"},
    {"bDrawOnBottom", 21, "bool"},
    {"bSparkle", 22, "bool"},
    {"bCrossFade", 23, "bool"},
    {"bImpactEffect", 24, "bool"},
    {"bRestrictAim", 25, "bool"},
    {"bNoWallSpawn", 26, "bool"},
    {"bNoGroundSpawn", 27, "bool"},
    {"bRetainVelocity", 28, "bool"},
    {"bNoHitSource", 29, "bool"},
    {"bPerPolyCollision", 30, "bool"},
    {"bMuzzleEffect", 31, "bool"},
    {"mass", 32, "float"},
    {"translationRandomGlobal", 33, "float"},
    {"translationRandom", 34, "vec3"},
    {"translation", 35, "vec3"},
    {"gravity", 36, "float"},
    {"gravityRandomScale", 37, "float"},
    {"friction", 38, "float"},
    {"airFriction", 39, "float"},
    {"waterFriction", 40, "float"},
    {"animFriction", 41, "float"},
    {"muzzleOffset", 42, "vec3"},
    {"scale", 43, "float"},
    {"scaleRandom", 44, "float"},
    {"scaleDest", 45, "float"},
    {"scaleDestRandom", 46, "float"},
    {"forwardSpeed", 47, "float"},
    {"forwardSpeedRandom", 48, "float"},
    {"offsetRandom", 49, "vec3"},
    {"rotationOffset", 50, "float"},
    {"rotationOffsetRandom", 51, "float"},
    {"rotationSpeed", 52, "float"},
    {"rotationSpeedRandom", 53, "float"},
    {"rotationPivotX", 54, "float"},
    {"rotationPivotY", 55, "float"},
    {"offset", 56, "vec3"},
    {"shader", 79, "string"},
    {"sprite", 57, "string"},
    {"lensFlares", 80, "string"},
    {"trailFile", 81, "string"},
    {"trailDefinition_1", 82, "string"},
    {"trailDefinition_2", 83, "string"},
    {"trailDefinition_3", 84, "string"},
    {"trailDefinition_4", 85, "string"},
    {"instances", 58, "int"},
    {"instancesRandom", 59, "float"},
    {"lifeTime", 60, "int"},
    {"lifeTimeRandom", 61, "float"},
    {"restart", 62, "float"},
    {"animSpeed", 63, "int"},
    {"whiteColor", 65, "vec3"},
    {"blackColor", 66, "vec3"},
    {"hueRandom", 67, "float"},
    {"saturationRandom", 68, "float"},
    {"brightnessRandom", 69, "float"},
    {"fadeInTime", 70, "int"},
    {"fadeOutTime", 71, "int"},
    {"onCollideActor", 74, "int"},
    {"onCollideWall", 75, "int"},
    {"onCollideFloor", 76, "int"},
    {"drawType", 64, "int"},
    {"visibilityType", 86, "int"},
    {"animType", 72, "int"},
    {"priority", 73, "int"},
    {"onImpact", 87, "event"},
    {"onExpire", 88, "event"},
    {"onTick", 89, "event"},
    {"onWaterImpact", 90, "event"},
    {"onWaterExpire", 91, "event"},
    {"onWaterTick", 92, "event"},
};

// Names of the fields of a that differ from b.
std::vector<std::string> Diff(const fxInfo_s &a, const fxInfo_s &b) {
    // Differences are collected in the order of the checks below and an empty result means equal.
    // Callers compare the result with an empty vector, so a failure can name the fields at fault.
    // A field missing from these lists would go unnoticed, so a new member of fxInfo_s has to be
    // added here.
    std::vector<std::string> out;
    // clang-format off
#define FIELD(f) if (!(a.f == b.f)) out.push_back(#f)
// Strings are compared by their text: Compare gives zero for equal strings, so a nonzero result
// marks a difference. This is the reverse sense of FIELD, which relies on the type's own ==.
#define STRFIELD(f) if (zavStr::Compare(a.f, b.f)) out.push_back(#f)
    FIELD(bFadeout); FIELD(bStopAnimOnImpact); FIELD(bOffsetFromFloor); FIELD(bTextureWrapMirrorWidth);
    FIELD(bTextureWrapMirrorHeight); FIELD(bLensFlares); FIELD(bBlood); FIELD(bAddOffset); FIELD(bDepthBuffer);
    FIELD(bScaleLerp); FIELD(bActorInstance); FIELD(bNoDirection); FIELD(bFlash); FIELD(bProjectile);
    FIELD(bDestroyOnWaterSurface); FIELD(bStickOnTarget); FIELD(bBullet); FIELD(bWeaponView); FIELD(bFullScreen);
    FIELD(bDecalOffset); FIELD(bNoSpawnNear); FIELD(bNoSpawnFar); FIELD(bAttachSource); FIELD(bDrawOnBottom);
    FIELD(bSparkle); FIELD(bCrossFade); FIELD(bImpactEffect); FIELD(bRestrictAim); FIELD(bNoWallSpawn);
    FIELD(bNoGroundSpawn); FIELD(bRetainVelocity); FIELD(bNoHitSource); FIELD(bPerPolyCollision); FIELD(bMuzzleEffect);
    FIELD(mass); FIELD(translationRandomGlobal); FIELD(translation); FIELD(translationRandom); FIELD(gravity);
    FIELD(gravityRandomScale); FIELD(friction); FIELD(airFriction); FIELD(waterFriction); FIELD(animFriction);
    FIELD(muzzleOffset); FIELD(scale); FIELD(scaleRandom); FIELD(scaleDest); FIELD(scaleDestRandom); FIELD(forwardSpeed);
    FIELD(forwardSpeedRandom); FIELD(offset); FIELD(offsetRandom); FIELD(rotationOffset); FIELD(rotationOffsetRandom);
    FIELD(rotationSpeed); FIELD(rotationSpeedRandom); FIELD(rotationPivotX); FIELD(rotationPivotY);
    // The three resources are compared with ==, so an expected value has to be the object the
    // loader itself got. The tests obtain it from the same lookups, zavSprite::Find,
    // zavLensFlares::Find and the fake's DefaultShader.
    FIELD(sprite); FIELD(shader); FIELD(lensFlares); STRFIELD(trailFile);
    STRFIELD(trailDefinition[0]); STRFIELD(trailDefinition[1]); STRFIELD(trailDefinition[2]);
    STRFIELD(trailDefinition[3]);
    FIELD(instances); FIELD(instancesRandom); FIELD(lifeTime); FIELD(lifeTimeRandom); FIELD(restart); FIELD(animSpeed);
    FIELD(priority); FIELD(onCollideActor); FIELD(onCollideWall); FIELD(onCollideFloor); FIELD(drawType);
    FIELD(animType); FIELD(visibilityType); FIELD(whiteColor); FIELD(blackColor); FIELD(hueRandom);
    // The liveCount at the end has no keyword. Comparing it shows that loading leaves it at the
    // zero a default fxInfo_s has, whatever the entry's body says.
    FIELD(saturationRandom); FIELD(brightnessRandom); FIELD(fadeInTime); FIELD(fadeOutTime); FIELD(liveCount);
#undef FIELD
#undef STRFIELD
    // clang-format on
    const struct {
        const char *name;
        // First slots of the event's array on each side. They are walked in step, so both must
        // have at least the number of slots given below.
        const fxEvent_s *a, *b;
        // Only onImpact has FX_IMPACT_SLOTS slots; the other five events have one. The loop must
        // not go past this count, or it would read beyond the event's array.
        int slots;
    } events[] = {{"onImpact", a.onImpact, b.onImpact, FX_IMPACT_SLOTS},
                  {"onTick", a.onTick, b.onTick, 1},
                  {"onExpire", a.onExpire, b.onExpire, 1},
                  {"onWaterImpact", a.onWaterImpact, b.onWaterImpact, 1},
                  {"onWaterTick", a.onWaterTick, b.onWaterTick, 1},
                  {"onWaterExpire", a.onWaterExpire, b.onWaterExpire, 1}};
    for (const auto &e : events) {
        for (int i = 0; i < e.slots; i++) {
            const fxEvent_s &x = e.a[i];
            const fxEvent_s &y = e.b[i];
            // Two slots match when both texts, the explode flag and the damage definition agree.
            // The damage is compared as a pointer, so two definitions with equal contents would
            // still count as different.
            if (zavStr::Compare(x.fx, y.fx) || zavStr::Compare(x.sound, y.sound) || x.damage != y.damage ||
                x.bExplode != y.bExplode) {
                // The slot number goes into the name, so a value that landed in the wrong place
                // shows up as two differences: "onImpact[0]" for the slot left empty and
                // "onImpact[4]" for the one filled by mistake.
                out.push_back(std::string(e.name) + "[" + std::to_string(i) + "]");
            }
        }
    }
    return out;
}

// Puts a space after each name, the last one too, and gives an empty string for an empty list. It
// only builds the text of a failure message.
std::string Joined(const std::vector<std::string> &names) {
    std::string s;
    for (const std::string &n : names) {
        s += n + " ";
    }
    return s;
}

// Runs each test against the global fxManager with real material, sprite and lens flare managers
// over a fake renderer. The effect cache is global state, so TearDown empties it; the helpers
// write a definition into a package, load it through the manager and hand back the cached result.
class FxFile : public ::testing::Test {
protected:
    // The sprite and lens flare lookups an effect file makes need these managers running, so they
    // start before a test loads anything. Damage definitions begin as null; a test that wants some
    // calls UseDamage.
    void SetUp() override {
        renderResources.Init();
        materialManager.Init();
        zavSprite::Init();
        fxManager.SetDamageDefinitions(nullptr);
    }
    // The effects go first, because their entries refer to sprites, lens flares and damage
    // definitions that the later lines release. The damage pointer is reset before m_damage is
    // cleared: the manager is global and outlives the fixture, so it would otherwise keep the
    // address of a destroyed member. The packages are shut down last.
    void TearDown() override {
        fxManager.Shutdown();
        fxManager.SetDamageDefinitions(nullptr);
        m_damage.Clear();
        zavLensFlares::Shutdown();
        zavSprite::Shutdown();
        materialManager.Release();
        renderResources.Release();
        zavPakFile::Shutdown();
    }

    // A fresh file name for each fixture file of a test.
    static std::string NextName() {
        // The counter is static and runs on through the whole process: fx/test0.zfx, fx/test1.zfx
        // and so on. The manager caches by name, so a name used twice within a test would return
        // the first file's entries and the second text would not be read.
        static int s_count = 0;
        return "fx/test" + std::to_string(s_count++) + ".zfx";
    }

    // Mounts the text as a new file and loads it.
    static fxFile_s *LoadText(const std::string &text, std::vector<zipItem> extra = {}) {
        const std::string name = NextName();
        // The effect file joins the caller's extra items in one package, so an effect and the
        // resources it names can be mounted together. The vector is taken by value, which leaves
        // the caller's list unchanged.
        extra.push_back({name, text});
        MountedPak pak(extra);
        // EXPECT is used here because ASSERT returns without a value and so does not compile in a
        // function that returns something. A failed mount is therefore reported, and the load
        // still goes ahead.
        EXPECT_TRUE(pak.ok);
        fxFile_s *file = fxManager.Load(name.c_str());
        // Each lexer opened for the load has to be closed again by the time Load returns. One left
        // open would also upset the parser's state for the next file.
        EXPECT_EQ(zavParser::NumLexers(), 0);
        return file;
    }

    // One entry's definition from "fx [1] = { { body } }".
    static const fxInfo_s &LoadEntry(const std::string &body, std::vector<zipItem> extra = {}) {
        // Something valid to return by reference when the entry count is wrong, so that the
        // caller's checks fail in the ordinary way instead of indexing an empty array. It is
        // static because the reference must outlive this call.
        static const fxInfo_s s_empty;
        fxFile_s *file = LoadText("fx [1] = {\n{ " + body + " }\n}\n", std::move(extra));
        EXPECT_TRUE(file->bLoaded);
        if (file->entries.Length() != 1) {
            ADD_FAILURE() << "expected one entry";
            return s_empty;
        }
        // The reference points into the manager's cached file. It stays usable while further files
        // are loaded, which tests rely on when they hold two entries at once, but not past
        // fxManager.Shutdown().
        return file->entries[0];
    }

    // The warning of loading the text (a damaged file is never fatal); the
    // file name used is returned in name.
    static std::string LoadWarning(const std::string &text, std::string *name = nullptr) {
        const std::string file = NextName();
        // The name is handed out before the load because messages start with it and FindCached
        // needs it afterwards. Callers that want only the message leave the pointer null.
        if (name) {
            *name = file;
        }
        MountedPak pak({{file, text}});
        return DamagedLoadWarning([&] { fxManager.Load(file.c_str()); });
    }

    // Damage definitions read from a fixture "defs/damageInfo.txt".
    void UseDamage(const std::string &text) {
        MountedPak pak({{"defs/damageInfo.txt", text}});
        m_damage.LoadFile("defs/damageInfo.txt");
        // The manager is given the address of the fixture's own member, not a temporary, since
        // later loads look damage classes up through it. The file is parsed first, so the
        // definitions are complete when the manager sees them.
        fxManager.SetDamageDefinitions(&m_damage);
    }

    // Constructed with the fixture, so it exists before SetUp starts the renderer's managers. It
    // also records the names of compiled shaders, which is how a test can tell which shader an
    // effect asked for.
    FakeRHI rhi;
    zavDefManager m_damage;
};

// Walks the manager's table and the documented rows side by side and then looks each name up the
// way the parser does. A wrong name, id or position is reported with the keyword it belongs to.
TEST_F(FxFile, KeywordTableIsTheDocumentedOne) {
    const zavKeyword *table = zavFxManager::Keywords();
    // This has to stop the test on a mismatch, because the loop below indexes both arrays up to
    // NUM_KEYWORDS.
    ASSERT_EQ(std::size(s_documented), static_cast<size_t>(zavFxManager::NUM_KEYWORDS));
    // One flag per id. With as many rows as ids, each id within range and none seen twice, the ids
    // must cover 0 to NUM_KEYWORDS - 1 without a gap. The range checks come before the flag is
    // touched, so a bad id cannot index outside this array.
    bool seen[zavFxManager::NUM_KEYWORDS] = {};
    for (int i = 0; i < zavFxManager::NUM_KEYWORDS; i++) {
        SCOPED_TRACE(s_documented[i].name);
        ASSERT_NE(table[i].name, nullptr);
        EXPECT_STREQ(table[i].name, s_documented[i].name);
        EXPECT_EQ(table[i].id, s_documented[i].id);
        ASSERT_GE(table[i].id, 0);
        ASSERT_LT(table[i].id, zavFxManager::NUM_KEYWORDS);
        EXPECT_FALSE(seen[table[i].id]);
        seen[table[i].id] = true;
        EXPECT_EQ(zavLexer::GetIDForTokenList(table, s_documented[i].name), s_documented[i].id);
    }
    // The table holds one more row than NUM_KEYWORDS: a terminator with id -1, which ends a lookup
    // that matches nothing.
    EXPECT_EQ(table[zavFxManager::NUM_KEYWORDS].id, -1);
    // Lookups are case-sensitive; a miss is the terminator's position, no id.
    EXPECT_EQ(zavLexer::GetIDForTokenList(table, "Scale"), zavFxManager::NUM_KEYWORDS);
    EXPECT_EQ(zavLexer::GetIDForTokenList(table, "fx"), zavFxManager::NUM_KEYWORDS);
}

// Loads one file per keyword, holding just that assignment, and compares the whole entry with a
// default one in which a single field was set. This catches a keyword that fills a neighbour's
// field as well as one that fills nothing.
TEST_F(FxFile, EveryKeywordFillsItsFieldAndNothingElse) {
    // The sprite and lensFlares rows need real resources to resolve: a sprite text with its
    // texture, and a lens flare file with two flares. They are mounted for the whole test because
    // the expected values look them up again.
    MountedPak resources({{"sprites/smoke_sprite.txt", "texture \"sprites/smoke.tga\"\nsprite 0 0 0 8 8\n"},
                          {"sprites/smoke.tga", SolidTGA(16, 8, 24, 9, 9, 9)},
                          {"lensflares/fx.zlf", "numlensflares 2 { scale 2 } { scale 4 }"}});
    ASSERT_TRUE(resources.ok);
    // The value written for each kind of keyword.
    const std::map<std::string, std::string> values = {
        {"bool", "= 3"},
        {"int", "= 7"},
        {"float", "= 2.5"},
        {"vec3", "= { 1 -2 3.5 }"},
        {"event", "{ fx = \"fx/child.zfx\" sound = \"hit\" }"},
    };
    // Each string keyword has a text of its own, so two trail definitions stored in each other's
    // slots would be told apart.
    const std::map<std::string, std::string> strings = {
        {"shader", "progs/fxglow"},          {"sprite", "smoke"},
        {"lensFlares", "lensflares/fx.zlf"}, {"trailFile", "trails/file.txt"},
        {"trailDefinition_1", "trail1"},     {"trailDefinition_2", "trail2"},
        {"trailDefinition_3", "trail3"},     {"trailDefinition_4", "trail4"},
    };
    // Three different components, one of them negative, so that swapped axes or a lost sign make
    // the vectors differ. The same numbers are written in the "vec3" sample above.
    const zavVec3 v(1, -2, 3.5f);
    // The sample event has no [n] sub-block, so its values belong in slot 0. For onImpact the
    // remaining slots must stay empty, which Diff checks as well.
    const auto event = [](fxEvent_s *slots) {
        slots[0].fx = "fx/child.zfx";
        slots[0].sound = "hit";
    };
    using Set = std::function<void(fxInfo_s &)>;
    // What each keyword should do to a default entry. Most store the sample as it is, and a bool
    // written as 3 becomes true. Four are converted: gravity and gravityRandomScale are divided by
    // 3072, so 2.5 becomes about 0.000814, and the two forward speeds are multiplied by the float
    // nearest 1/60, so 2.5 becomes about 0.0417.
    const std::map<std::string, Set> expect = {
        {"bFadeout", [](fxInfo_s &i) { i.bFadeout = true; }},
        {"bStopAnimOnImpact", [](fxInfo_s &i) { i.bStopAnimOnImpact = true; }},
        {"bOffsetFromFloor", [](fxInfo_s &i) { i.bOffsetFromFloor = true; }},
        {"bTextureWrapMirrorWidth", [](fxInfo_s &i) { i.bTextureWrapMirrorWidth = true; }},
        {"bTextureWrapMirrorHeight", [](fxInfo_s &i) { i.bTextureWrapMirrorHeight = true; }},
        {"bDepthBuffer", [](fxInfo_s &i) { i.bDepthBuffer = true; }},
        {"bActorInstance", [](fxInfo_s &i) { i.bActorInstance = true; }},
        {"bScaleLerp", [](fxInfo_s &i) { i.bScaleLerp = true; }},
        {"bLensFlares", [](fxInfo_s &i) { i.bLensFlares = true; }},
        {"bBlood", [](fxInfo_s &i) { i.bBlood = true; }},
        {"bAddOffset", [](fxInfo_s &i) { i.bAddOffset = true; }},
        {"bNoDirection", [](fxInfo_s &i) { i.bNoDirection = true; }},
        {"bFlash", [](fxInfo_s &i) { i.bFlash = true; }},
        {"bProjectile", [](fxInfo_s &i) { i.bProjectile = true; }},
        {"bDestroyOnWaterSurface", [](fxInfo_s &i) { i.bDestroyOnWaterSurface = true; }},
        {"bStickOnTarget", [](fxInfo_s &i) { i.bStickOnTarget = true; }},
        {"bBullet", [](fxInfo_s &i) { i.bBullet = true; }},
        {"bWeaponView", [](fxInfo_s &i) { i.bWeaponView = true; }},
        {"bFullScreen", [](fxInfo_s &i) { i.bFullScreen = true; }},
        {"bDecalOffset", [](fxInfo_s &i) { i.bDecalOffset = true; }},
        {"bNoSpawnNear", [](fxInfo_s &i) { i.bNoSpawnNear = true; }},
        {"bNoSpawnFar", [](fxInfo_s &i) { i.bNoSpawnFar = true; }},
        {"bAttachSource", [](fxInfo_s &i) { i.bAttachSource = true; }},
        {"bDrawOnBottom", [](fxInfo_s &i) { i.bDrawOnBottom = true; }},
        {"bSparkle", [](fxInfo_s &i) { i.bSparkle = true; }},
        {"bCrossFade", [](fxInfo_s &i) { i.bCrossFade = true; }},
        {"bImpactEffect", [](fxInfo_s &i) { i.bImpactEffect = true; }},
        {"bRestrictAim", [](fxInfo_s &i) { i.bRestrictAim = true; }},
        {"bNoWallSpawn", [](fxInfo_s &i) { i.bNoWallSpawn = true; }},
        {"bNoGroundSpawn", [](fxInfo_s &i) { i.bNoGroundSpawn = true; }},
        {"bRetainVelocity", [](fxInfo_s &i) { i.bRetainVelocity = true; }},
        {"bNoHitSource", [](fxInfo_s &i) { i.bNoHitSource = true; }},
        {"bPerPolyCollision", [](fxInfo_s &i) { i.bPerPolyCollision = true; }},
        {"bMuzzleEffect", [](fxInfo_s &i) { i.bMuzzleEffect = true; }},
        {"mass", [](fxInfo_s &i) { i.mass = 2.5f; }},
        {"translationRandomGlobal", [](fxInfo_s &i) { i.translationRandomGlobal = 2.5f; }},
        {"translationRandom", [&](fxInfo_s &i) { i.translationRandom = v; }},
        {"translation", [&](fxInfo_s &i) { i.translation = v; }},
        {"gravity", [](fxInfo_s &i) { i.gravity = static_cast<float>(2.5 / 3072.0); }},
        {"gravityRandomScale", [](fxInfo_s &i) { i.gravityRandomScale = static_cast<float>(2.5 / 3072.0); }},
        {"friction", [](fxInfo_s &i) { i.friction = 2.5f; }},
        {"airFriction", [](fxInfo_s &i) { i.airFriction = 2.5f; }},
        {"waterFriction", [](fxInfo_s &i) { i.waterFriction = 2.5f; }},
        {"animFriction", [](fxInfo_s &i) { i.animFriction = 2.5f; }},
        {"muzzleOffset", [&](fxInfo_s &i) { i.muzzleOffset = v; }},
        {"scale", [](fxInfo_s &i) { i.scale = 2.5f; }},
        {"scaleRandom", [](fxInfo_s &i) { i.scaleRandom = 2.5f; }},
        {"scaleDest", [](fxInfo_s &i) { i.scaleDest = 2.5f; }},
        {"scaleDestRandom", [](fxInfo_s &i) { i.scaleDestRandom = 2.5f; }},
        {"forwardSpeed", [](fxInfo_s &i) { i.forwardSpeed = static_cast<float>(2.5 * double(0.016666668f)); }},
        {"forwardSpeedRandom",
         [](fxInfo_s &i) { i.forwardSpeedRandom = static_cast<float>(2.5 * double(0.016666668f)); }},
        {"offsetRandom", [&](fxInfo_s &i) { i.offsetRandom = v; }},
        {"rotationOffset", [](fxInfo_s &i) { i.rotationOffset = 2.5f; }},
        {"rotationOffsetRandom", [](fxInfo_s &i) { i.rotationOffsetRandom = 2.5f; }},
        {"rotationSpeed", [](fxInfo_s &i) { i.rotationSpeed = 2.5f; }},
        {"rotationSpeedRandom", [](fxInfo_s &i) { i.rotationSpeedRandom = 2.5f; }},
        {"rotationPivotX", [](fxInfo_s &i) { i.rotationPivotX = 2.5f; }},
        {"rotationPivotY", [](fxInfo_s &i) { i.rotationPivotY = 2.5f; }},
        {"offset", [&](fxInfo_s &i) { i.offset = v; }},
        {"shader", [&](fxInfo_s &i) { i.shader = rhi.shaders.DefaultShader(); }},
        {"sprite", [](fxInfo_s &i) { i.sprite = zavSprite::Find("smoke"); }},
        {"lensFlares", [](fxInfo_s &i) { i.lensFlares = zavLensFlares::Find("lensflares/fx.zlf"); }},
        {"trailFile", [](fxInfo_s &i) { i.trailFile = "trails/file.txt"; }},
        {"trailDefinition_1", [](fxInfo_s &i) { i.trailDefinition[0] = "trail1"; }},
        {"trailDefinition_2", [](fxInfo_s &i) { i.trailDefinition[1] = "trail2"; }},
        {"trailDefinition_3", [](fxInfo_s &i) { i.trailDefinition[2] = "trail3"; }},
        {"trailDefinition_4", [](fxInfo_s &i) { i.trailDefinition[3] = "trail4"; }},
        {"instances", [](fxInfo_s &i) { i.instances = 7; }},
        {"instancesRandom", [](fxInfo_s &i) { i.instancesRandom = 2.5f; }},
        {"lifeTime", [](fxInfo_s &i) { i.lifeTime = 7; }},
        {"lifeTimeRandom", [](fxInfo_s &i) { i.lifeTimeRandom = 2.5f; }},
        {"restart", [](fxInfo_s &i) { i.restart = 2.5f; }},
        {"animSpeed", [](fxInfo_s &i) { i.animSpeed = 7; }},
        {"whiteColor", [&](fxInfo_s &i) { i.whiteColor = v; }},
        {"blackColor", [&](fxInfo_s &i) { i.blackColor = v; }},
        {"hueRandom", [](fxInfo_s &i) { i.hueRandom = 2.5f; }},
        {"saturationRandom", [](fxInfo_s &i) { i.saturationRandom = 2.5f; }},
        {"brightnessRandom", [](fxInfo_s &i) { i.brightnessRandom = 2.5f; }},
        {"fadeInTime", [](fxInfo_s &i) { i.fadeInTime = 7; }},
        {"fadeOutTime", [](fxInfo_s &i) { i.fadeOutTime = 7; }},
        {"onCollideActor", [](fxInfo_s &i) { i.onCollideActor = 7; }},
        {"onCollideWall", [](fxInfo_s &i) { i.onCollideWall = 7; }},
        {"onCollideFloor", [](fxInfo_s &i) { i.onCollideFloor = 7; }},
        {"drawType", [](fxInfo_s &i) { i.drawType = 7; }},
        {"visibilityType", [](fxInfo_s &i) { i.visibilityType = 7; }},
        {"animType", [](fxInfo_s &i) { i.animType = 7; }},
        {"priority", [](fxInfo_s &i) { i.priority = 7; }},
        {"onImpact", [&](fxInfo_s &i) { event(i.onImpact); }},
        {"onExpire", [&](fxInfo_s &i) { event(i.onExpire); }},
        {"onTick", [&](fxInfo_s &i) { event(i.onTick); }},
        {"onWaterImpact", [&](fxInfo_s &i) { event(i.onWaterImpact); }},
        {"onWaterExpire", [&](fxInfo_s &i) { event(i.onWaterExpire); }},
        {"onWaterTick", [&](fxInfo_s &i) { event(i.onWaterTick); }},
    };
    // Equal sizes make a keyword added to the documented rows fail here until its effect is
    // described too. Without this, a leftover entry in the map would go unnoticed, since the loop
    // only walks the rows.
    ASSERT_EQ(expect.size(), std::size(s_documented));
    for (const KeywordRow &row : s_documented) {
        SCOPED_TRACE(row.name);
        const std::string kind = row.kind;
        // Builds the text after the keyword, for example "mass = 2.5" or "shader =
        // \"progs/fxglow\"". An event's sample has no equals sign, because its block follows the
        // name directly.
        const std::string value = kind == "string" ? "= \"" + strings.at(row.name) + "\"" : values.at(kind);
        const fxInfo_s &got = LoadEntry(std::string(row.name) + " " + value);
        fxInfo_s want;
        expect.at(row.name)(want);
        EXPECT_EQ(Diff(got, want), std::vector<std::string>()) << "differing: " << Joined(Diff(got, want));
    }
    // The resources were resolved, not left null.
    const fxInfo_s &resolved = LoadEntry("sprite = \"smoke\" lensFlares = \"lensflares/fx.zlf\" shader = \"progs/a\"");
    // The loop above compares these pointers with fresh lookups, and two nulls would match as
    // well. Here the objects must exist and hold what the mounted files define: one sprite line
    // and two flares.
    ASSERT_NE(resolved.sprite, nullptr);
    EXPECT_EQ(resolved.sprite->NumSprites(), 1);
    ASSERT_NE(resolved.lensFlares, nullptr);
    EXPECT_EQ(resolved.lensFlares->NumFlares(), 2);
    EXPECT_EQ(resolved.shader, rhi.shaders.DefaultShader());
    // The fake returns its default shader for the name, so the pointer alone does not show which
    // one was asked for. The list of compiled names does, and the last name in it must be the one
    // this entry gave.
    EXPECT_EQ(rhi.shaders.compiled.back(), "progs/a");
}

// The empty entry comes first and a filled one second, so the test also shows that values of a
// later entry do not reach back into an earlier one.
TEST_F(FxFile, AnEntryWithoutKeywordsIsAllZero) {
    fxFile_s *file = LoadText("fx [2] = { { } { scale = 1 } }");
    ASSERT_EQ(file->entries.Length(), 2u);
    const fxInfo_s &def = file->entries[0];
    // Both sides could be wrong in the same way if fxInfo_s left a member unset, so the checks
    // that follow look at individual values directly.
    EXPECT_EQ(Diff(def, fxInfo_s()), std::vector<std::string>());
    // Spot checks of the zero state itself.
    EXPECT_FALSE(def.bBlood);
    EXPECT_EQ(def.scale, 0.0f);  // such effects end on their first tick
    EXPECT_EQ(def.instances, 0);
    EXPECT_EQ(def.sprite, nullptr);
    EXPECT_EQ(def.shader, nullptr);
    EXPECT_EQ(def.lensFlares, nullptr);
    EXPECT_TRUE(def.trailDefinition[3].IsEmpty());
    for (const fxEvent_s &slot : def.onImpact) {
        EXPECT_TRUE(slot.fx.IsEmpty());
        EXPECT_TRUE(slot.sound.IsEmpty());
        EXPECT_EQ(slot.damage, nullptr);
        EXPECT_FALSE(slot.bExplode);
    }
    EXPECT_EQ(def.liveCount, 0);
    EXPECT_EQ(file->entries[1].scale, 1.0f);
}

TEST_F(FxFile, ValuesAreReadAsTheirKind) {
    // Each case pairs a body with a condition on the loaded entry. Integers are cut at the decimal
    // point, so lifeTime = 7.9 gives 7 and bBlood = 0.9 gives 0, which is false. The fractions
    // used, such as -0.125 and 4.75, are exact in binary, so == is enough to compare them.
    const struct {
        const char *body;
        std::function<bool(const fxInfo_s &)> check;
    } cases[] = {
        {"bBlood = 0", [](const fxInfo_s &i) { return !i.bBlood; }},
        {"bBlood = -1", [](const fxInfo_s &i) { return i.bBlood; }},
        {"bBlood = 0.9", [](const fxInfo_s &i) { return !i.bBlood; }},           // atoi
        {"bBlood = 1 bBlood = 0", [](const fxInfo_s &i) { return !i.bBlood; }},  // the last one counts
        {"lifeTime = 7.9", [](const fxInfo_s &i) { return i.lifeTime == 7; }},
        {"lifeTime = -12", [](const fxInfo_s &i) { return i.lifeTime == -12; }},
        {"scale = -0.125", [](const fxInfo_s &i) { return i.scale == -0.125f; }},
        {"scale = 3", [](const fxInfo_s &i) { return i.scale == 3.0f; }},
        {"restart = 4.75", [](const fxInfo_s &i) { return i.restart == 4.75f; }},
        {"whiteColor = { 0.5 .25 -1 }", [](const fxInfo_s &i) { return i.whiteColor == zavVec3(0.5f, 0.25f, -1); }},
        {"trailFile = \"\"", [](const fxInfo_s &i) { return i.trailFile.IsEmpty(); }},
        {"trailFile = \"a b // not a comment\"",
         [](const fxInfo_s &i) { return !zavStr::Compare(i.trailFile, "a b // not a comment"); }},
        // Numbers, strings, symbols and directive words between assignments are skipped.
        {"5 \"text\" , ; ( ) scale = 2 include 7 # : $", [](const fxInfo_s &i) { return i.scale == 2.0f; }},
        {"// scale = 9\n scale = 2 /* lifeTime = 4 */",
         [](const fxInfo_s &i) { return i.scale == 2.0f && i.lifeTime == 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_TRUE(c.check(LoadEntry(c.body)));
    }
}

// The first values are chosen to give exact results: 3072 / 3072 = 1, -1536 / 3072 = -0.5, and
// speeds of 60 and 30 give 1 and 0.5.
TEST_F(FxFile, GravityAndSpeedsAreStoredPerTick) {
    const fxInfo_s &def =
        LoadEntry("gravity = 3072 gravityRandomScale = -1536 forwardSpeed = 60 forwardSpeedRandom = 30");
    EXPECT_EQ(def.gravity, 1.0f);
    EXPECT_EQ(def.gravityRandomScale, -0.5f);
    EXPECT_EQ(def.forwardSpeed, 1.0f);
    EXPECT_EQ(def.forwardSpeedRandom, 0.5f);
    // In double precision, then rounded once to float.
    const fxInfo_s &odd = LoadEntry("gravity = 7 forwardSpeed = 7");
    EXPECT_EQ(odd.gravity, static_cast<float>(7.0 / 3072.0));
    // The factor is 1/60 rounded to float and only then widened to double. An expectation written
    // as 7.0 / 60.0 starts from a slightly different number and may round to another float, so the
    // comparison repeats the same steps.
    EXPECT_EQ(odd.forwardSpeed, static_cast<float>(7.0 * static_cast<double>(1.0f / 60.0f)));
    // Only those four are converted.
    EXPECT_EQ(LoadEntry("scaleDest = 60 mass = 3072").scaleDest, 60.0f);
}

TEST_F(FxFile, EntriesAreInFileOrder) {
    fxFile_s *file = LoadText(
        "// three effects\n"
        "fx [3] = {\n"
        "  { scale = 1 lifeTime = 10 }\n"
        "  { scale = 2 bBlood = 1 }\n"
        "  { scale = 3 onExpire { fx = \"fx/end.zfx\" } }\n"
        "}\n");
    EXPECT_TRUE(file->bLoaded);
    ASSERT_EQ(file->entries.Length(), 3u);
    // The scale of each entry is its position plus one, so a swapped, skipped or repeated entry
    // shows up. The fields checked after the loop make sure that the rest of an entry travels with
    // its scale.
    for (unsigned i = 0; i < 3; i++) {
        EXPECT_EQ(file->entries[i].scale, static_cast<float>(i + 1));
    }
    EXPECT_EQ(file->entries[0].lifeTime, 10);
    EXPECT_TRUE(file->entries[1].bBlood);
    EXPECT_STREQ(file->entries[2].onExpire[0].fx, "fx/end.zfx");
}

// Only the bare lower-case word fx opens a block. "FX", "fxs" and a quoted "fx" do not, and their
// contents are passed over without being checked. Such a file still counts as loaded, which sets
// it apart from a missing or damaged one: those are empty with bLoaded false.
TEST_F(FxFile, FilesWithoutFxBlocksLoadEmpty) {
    const char *const texts[] = {
        "",
        "// only a comment\n/* and a block\n comment */\n",
        "smoke [2] = { { scale = 1 } { } }",
        "FX [1] = { { scale = 1 } }",
        "\"fx\" [1] = { { scale = 1 } }",
        "fxs [1] = { { scale = 1 } }",
        "12 , ; [ ] = { } ( )",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        fxFile_s *file = LoadText(text);
        EXPECT_TRUE(file->bLoaded);
        EXPECT_EQ(file->entries.Length(), 0u);
    }
}

// Zero is a valid count as long as the braces follow. A negative count is refused, as the
// malformed files below show.
TEST_F(FxFile, CountZeroGivesNoEntries) {
    fxFile_s *file = LoadText("fx [0] = { }");
    EXPECT_TRUE(file->bLoaded);
    EXPECT_EQ(file->entries.Length(), 0u);
}

// A second block replaces the first completely; it neither appends to it nor merges with it. In
// the first case two entries become one with scale 0, and the lifeTime of 5 from the first block
// must be gone.
TEST_F(FxFile, ALaterFxBlockStartsTheEntriesAgain) {
    const struct {
        const char *text;
        std::vector<float> scales;
    } cases[] = {
        // Fewer: the second count decides.
        {"fx [2] = { { scale = 1 lifeTime = 5 } { scale = 2 } }\n fx [1] = { { bBlood = 1 } }", {0}},
        // More: every entry is cleared before it is filled again.
        {"fx [1] = { { scale = 1 lifeTime = 5 } } junk fx [3] = { { } { scale = 8 } { scale = 9 } }", {0, 8, 9}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        fxFile_s *file = LoadText(c.text);
        EXPECT_TRUE(file->bLoaded);
        // The sizes must agree before the loop indexes the entries by the expected scales.
        ASSERT_EQ(file->entries.Length(), c.scales.size());
        for (unsigned i = 0; i < c.scales.size(); i++) {
            EXPECT_EQ(file->entries[i].scale, c.scales[i]);
            EXPECT_EQ(file->entries[i].lifeTime, 0);
        }
    }
    // A scale of 0 could also come from an entry that was merely cleared. bBlood appears only in
    // the second block, so finding it set proves that this block was read.
    EXPECT_TRUE(LoadText(cases[0].text)->entries[0].bBlood);
}

TEST_F(FxFile, EventSlotsAndSubBlocks) {
    // A [n] sub-block moves the current slot, and closing it does not move the slot back. Here
    // "hit_flesh" follows the closed [4] block and so lands in slot 4, while slot 0 keeps only the
    // fx written before it.
    const fxInfo_s &def = LoadEntry(
        "onImpact {\n"
        "  fx = \"fx/first.zfx\"\n"
        "  [4] { fx = \"fx/second.zfx\" }\n"
        "  sound = \"hit_flesh\"\n"
        "}\n"
        "onTick { [0] { sound = \"tick\" } fx = \"fx/tick.zfx\" }\n"
        "onWaterImpact { sound = \"splash\" }");
    EXPECT_STREQ(def.onImpact[0].fx, "fx/first.zfx");
    EXPECT_TRUE(def.onImpact[0].sound.IsEmpty());
    // Keys after a closed sub-block still fill its slot.
    EXPECT_STREQ(def.onImpact[4].fx, "fx/second.zfx");
    EXPECT_STREQ(def.onImpact[4].sound, "hit_flesh");
    // The slots other than 0 and 4, listed by hand for the ten that onImpact has. A change of
    // FX_IMPACT_SLOTS needs this list looked at too.
    for (int i : {1, 2, 3, 5, 6, 7, 8, 9}) {
        EXPECT_TRUE(def.onImpact[i].fx.IsEmpty()) << i;
        EXPECT_TRUE(def.onImpact[i].sound.IsEmpty()) << i;
    }
    EXPECT_STREQ(def.onTick[0].sound, "tick");
    EXPECT_STREQ(def.onTick[0].fx, "fx/tick.zfx");
    EXPECT_STREQ(def.onWaterImpact[0].sound, "splash");
    EXPECT_TRUE(def.onExpire[0].fx.IsEmpty());
    EXPECT_TRUE(def.onWaterTick[0].fx.IsEmpty());
    EXPECT_TRUE(def.onWaterExpire[0].fx.IsEmpty());

    // Every impact slot by index, nested sub-blocks, and an empty event.
    std::string body = "onImpact { ";
    for (int i = 0; i < FX_IMPACT_SLOTS; i++) {
        body += "[" + std::to_string(i) + "] { fx = \"fx/" + std::to_string(i) + ".zfx\" } ";
    }
    // Nested blocks follow the same rule. [1] selects slot 1, the inner [2] selects slot 2 and
    // stores "two", and after its brace the slot is still 2, so "still two" overwrites it. Slot 1
    // therefore gets no sound. The fx names stored earlier survive, because choosing a slot does
    // not clear it.
    body += "[1] { [2] { sound = \"two\" } sound = \"still two\" } } onExpire { }";
    const fxInfo_s &all = LoadEntry(body);
    for (int i = 0; i < FX_IMPACT_SLOTS; i++) {
        EXPECT_STREQ(all.onImpact[i].fx, ("fx/" + std::to_string(i) + ".zfx").c_str());
    }
    EXPECT_STREQ(all.onImpact[2].sound, "still two");
    EXPECT_TRUE(all.onImpact[1].sound.IsEmpty());
}

TEST_F(FxFile, DamageClassesComeFromTheDamageDefinitions) {
    // Four definitions for the ways bExplode can stand: set, absent, zero, and a word that is not
    // a number. Only the first makes the event explode; the other three are found but leave the
    // flag false.
    UseDamage(
        "explode { bExplode 1 damage 20 }\n"
        "burn { damage 2 }\n"
        "quiet { bExplode 0 }\n"
        "odd { bExplode \"yes\" }\n");
    const struct {
        const char *name;
        bool found;
        bool bExplode;
    } cases[] = {
        {"explode", true, true}, {"burn", true, false},     {"quiet", true, false},
        {"odd", true, false},    {"Explode", false, false}, {"missing", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PrintLog log;
        const fxInfo_s &def = LoadEntry(std::string("onImpact { [3] { damageClass = \"") + c.name + "\" } }");
        const fxEvent_s &slot = def.onImpact[3];
        // The slot points at the definition owned by m_damage itself, so the definitions must stay
        // in place while effects use them. "Explode" is not found although "explode" exists: class
        // names are case-sensitive.
        EXPECT_EQ(slot.damage, c.found ? m_damage.Find(c.name) : nullptr);
        EXPECT_EQ(slot.bExplode, c.bExplode);
        EXPECT_EQ(log.Contains(std::string("Unknown damage class: ") + c.name + "\n"), !c.found);
        // The class was given inside [3], so slot 0 must be left alone.
        EXPECT_EQ(def.onImpact[0].damage, nullptr);
    }
    // Without damage definitions every class is unknown, and only warned about.
    fxManager.SetDamageDefinitions(nullptr);
    PrintLog log;
    const fxInfo_s &def = LoadEntry("onTick { damageClass = \"explode\" sound = \"s\" }");
    EXPECT_EQ(def.onTick[0].damage, nullptr);
    // The sound comes after the unknown class in the same block. Finding it stored shows that the
    // parser carries on past the warning and does not give up the event or the file.
    EXPECT_STREQ(def.onTick[0].sound, "s");
    EXPECT_TRUE(log.Contains("Unknown damage class: explode\n"));
}

// Sprites and lens flares differ when the name is unknown. A sprite stays null, but a lens flare
// definition is an object without flares, so a null test does not tell whether there is anything
// to draw; NumFlares() does.
TEST_F(FxFile, UnknownResourcesStayNullOrEmpty) {
    PrintLog log;
    const fxInfo_s &def = LoadEntry("sprite = \"nosuch\" lensFlares = \"lensflares/nosuch.zlf\"");
    EXPECT_EQ(def.sprite, nullptr);
    // A missing lens flare file is an empty cached definition.
    ASSERT_NE(def.lensFlares, nullptr);
    EXPECT_EQ(def.lensFlares->NumFlares(), 0);
    EXPECT_EQ(def.lensFlares, zavLensFlares::Find("lensflares/nosuch.zlf"));
}

// A damaged file is refused with a warning naming the file and place: the
// game has no copy of its own to fall back to, so it makes no effect.
TEST_F(FxFile, MalformedFilesAreRefusedWithAWarning) {
    const struct {
        const char *text;
        const char *message;
        int line;
    } cases[] = {
        {"fx 2", "Expected [, but found: 2", 1},
        {"fx [x]", "x is not a number", 1},
        {"fx [1 = {", "Expected ], but found: =", 1},
        {"fx [1] {", "Invalid token: {", 1},
        {"fx [1] = (", "Expected {, but found: (", 1},
        {"fx [-1] = { }", "fx [-1] is not a count of entries", 1},
        {"fx [2000000000] = { }", "fx [2000000000] is more than the file holds", 1},
        {"fx [9] = {{}{}}", "fx [9] is more than the file holds", 1},
        {"fx [1] = { scale = 1 }", "Expected {, but found: scale", 1},
        {"fx [2] = {\n{ }\n}", "Expected {, but found: }", 3},
        {"fx [1] = {\n{ scale = 1 }", "Expected }, but found: ", 2},
        {"fx [1] = {\n{ scale = 1", "Expected }, but found: ", 2},
        {"fx [1] = { { scale 1 } }", "Invalid token: 1", 1},
        {"fx [1] = { { scale = x } }", "x is not a float", 1},
        {"fx [1] = {\n{\nscale = }\n}", "} is not a float", 3},
        {"fx [1] = { { bBlood = x } }", "x is not a number", 1},
        {"fx [1] = { { instances = 1.5 lifeTime = } }", "} is not a number", 1},
        {"fx [1] = { { offset = { 1 2 } } }", "} is not a float", 1},
        {"fx [1] = { { offset = 1 2 3 } }", "Expected {, but found: 1", 1},
        {"fx [1] = { { offset = { 1 2 3 4 } } }", "Expected }, but found: 4", 1},
        {"fx [1] = { { sprite = smoke } }", "Expected a string, but found: smoke", 1},
        {"fx [1] = { { trailFile \"t\" } }", "Invalid token: t", 1},
        {"fx [1] = { { trailFile = \"t } }", "string is not terminated", 1},
        {"fx [1] = { { colour = 1 } }", "zavFXManager::Load: Unknown token: colour", 1},
        {"fx [1] = { { Scale = 1 } }", "zavFXManager::Load: Unknown token: Scale", 1},
        {"fx [1] = { { fx = 1 } }", "zavFXManager::Load: Unknown token: fx", 1},
        {"fx [1] = { { onImpact = { } } }", "Expected {, but found: =", 1},
        {"fx [1] = { { onImpact { fx \"a\" } } }", "Invalid token: a", 1},
        {"fx [1] = { { onImpact { fx = a } } }", "Expected a string, but found: a", 1},
        {"fx [1] = { { onImpact { damageClass = 3 } } }", "Expected a string, but found: 3", 1},
        {"fx [1] = { { onImpact { scale = 1 } } }", "zavFxManager::ParseEvent: Unknown token: scale", 1},
        {"fx [1] = { { onImpact { 5 } } }", "zavFxManager::ParseEvent: Unknown token: 5", 1},
        {"fx [1] = { { onImpact { \"fx\" } } }", "zavFxManager::ParseEvent: Unknown token: fx", 1},
        {"fx [1] = { { onImpact {\n fx = \"a\"", "zavFxManager::ParseEvent: Unknown token: ", 2},
        {"fx [1] = { { onImpact { [x] { } } } }", "x is not a number", 1},
        {"fx [1] = { { onImpact { [1 { } } } }", "Expected ], but found: {", 1},
        {"fx [1] = { { onImpact { [1] fx = \"a\" } } }", "Expected {, but found: fx", 1},
        // Slot indexes outside the event's slots are refused.
        {"fx [1] = { { onImpact { [10] { } } } }", "zavFxManager::ParseEvent: slot [10] is out of range (0 to 9)", 1},
        {"fx [1] = { { onImpact { [-1] { } } } }", "zavFxManager::ParseEvent: slot [-1] is out of range (0 to 9)", 1},
        {"fx [1] = { { onTick { [1] { } } } }", "zavFxManager::ParseEvent: slot [1] is out of range (0 to 0)", 1},
        {"fx [1] = { { onWaterExpire {\n[2000000000] { } } } }",
         "zavFxManager::ParseEvent: slot [2000000000] is out of range (0 to 0)", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string name;
        const std::string message = LoadWarning(c.text, &name);
        // rfind with position 0 succeeds only at the very start, so this is a test for the
        // beginning of the text. The place follows the message and is checked separately.
        EXPECT_EQ(message.rfind(name + " : " + c.message, 0), 0u) << message;
        // Only the line is compared here. ErrorsNameTheLineAndColumn pins the position for one
        // file.
        EXPECT_NE(message.find("(line = " + std::to_string(c.line) + ", pos = "), std::string::npos) << message;
        // The broken file stays cached, empty, and is not read again.
        fxFile_s *file = fxManager.FindCached(name.c_str());
        ASSERT_NE(file, nullptr);
        EXPECT_FALSE(file->bLoaded);
        EXPECT_EQ(file->entries.Length(), 0u);
        EXPECT_EQ(fxManager.Load(name.c_str()), file);
    }
}

TEST_F(FxFile, ErrorsNameTheLineAndColumn) {
    std::string name;
    const std::string message = LoadWarning("fx [1] = {\n  {\n    scale = 1\n    bogus = 2\n  }\n}\n", &name);
    // The position is taken once the offending word has been read: four spaces and the five
    // letters of "bogus" are nine characters, and the message gives 10, not the column where the
    // word starts.
    EXPECT_NE(message.find(name + " : zavFXManager::Load: Unknown token: bogus (line = 4, pos = 10)"),
              std::string::npos)
        << message;
}

// A mod's damaged copy of an effect file gives way to the game's own, the
// first package mounted, with a warning naming the file.
TEST_F(FxFile, ADamagedModCopyGivesWayToTheGamesOwn) {
    const std::string name = NextName();
    // The order of mounting matters. The package mounted first counts as the game's own and the
    // later one covers it, so Load meets the damaged copy first and has to go back for the other.
    MountedPak own({{name, "fx [2] = { { scale = 3 } { } }"}});
    MountedPak mod({{name, "fx [1] = { { scale = x } }"}});
    ASSERT_TRUE(own.ok && mod.ok);
    zavPrintCapture prints;
    EXPECT_EQ(zavCatchFatal([&] { fxManager.Load(name.c_str()); }), "<no fatal error>");
    // The lexer of the abandoned copy has to be closed as well as that of the copy read in its
    // place.
    EXPECT_EQ(zavParser::NumLexers(), 0);
    fxFile_s *file = fxManager.FindCached(name.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->bLoaded);
    // The two copies have different counts, 1 and 2, so a size kept from the failed attempt would
    // show here.
    ASSERT_EQ(file->entries.Length(), 2u) << "the mod's entry count, not the game's";
    EXPECT_FLOAT_EQ(file->entries[0].scale, 3.0f);
    // Two messages are expected: the parser's reason for refusing the mod's copy, and then the
    // notice that the other copy is used. Without the second, the log would read as if the effect
    // were gone.
    EXPECT_TRUE(prints.Contains(name + " : x is not a float")) << zavPrintCapture::Text();
    EXPECT_TRUE(prints.Contains(name + " cannot be read: the game's own copy is used")) << zavPrintCapture::Text();
}

// A script can ask for names without end: past a cap a missing file is not
// kept (one warning says so), while files that exist are still read and kept.
TEST_F(FxFile, MissingFilesPastTheirCapAreNotKept) {
    MountedPak pak({{"fx/real.zfx", "fx [1] = { { scale = 2 } }"}});
    ASSERT_TRUE(pak.ok);
    zavPrintCapture prints;
    constexpr int PAST = 100;
    // Goes 100 names past the cap, each of them different. Load must still return an empty file
    // carrying the requested name for those it does not keep, so callers need no null check. Each
    // result is examined before the next Load.
    for (int i = 0; i < zavFxManager::MAX_MISSING_FILES_KEPT + PAST; i++) {
        const std::string name = "fx/gone" + std::to_string(i) + ".zfx";
        const fxFile_s *file = fxManager.Load(name.c_str());
        ASSERT_NE(file, nullptr) << name;
        ASSERT_EQ(file->entries.Length(), 0u) << name;
        ASSERT_STREQ(file->fileName, name.c_str());
    }
    // TearDown empties the cache after each test, so these entries come from the loop alone and
    // the count must stop exactly at the cap.
    EXPECT_EQ(fxManager.NumCached(), zavFxManager::MAX_MISSING_FILES_KEPT)
        << "missing files kept past the cap of " << zavFxManager::MAX_MISSING_FILES_KEPT;
    const std::string cap = "zavFxManager::Load: at most " + std::to_string(zavFxManager::MAX_MISSING_FILES_KEPT) +
                            " missing effect files kept";
    const std::string &text = zavPrintCapture::Text();
    // The log is long by now, so a failure prints at most its last 2000 characters.
    EXPECT_NE(text.find(cap), std::string::npos) << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    // The first and the last occurrence being the same place means the text appears once, although
    // the cap was passed 100 times.
    EXPECT_EQ(text.find(cap), text.rfind(cap)) << "the cap named more than once";
    const fxFile_s *real = fxManager.Load("fx/real.zfx");
    EXPECT_TRUE(real->bLoaded && real->entries.Length() == 1) << "a file that exists, past the cap";
    // The cap applies to missing files only. This one was loaded with the cap already reached and
    // still has to be found in the cache.
    EXPECT_EQ(fxManager.FindCached("fx/real.zfx"), real);
}

TEST_F(FxFile, LoadCachesByTheExactName) {
    MountedPak pak({{"fx/a.zfx", "fx [1] = { { scale = 1 } }"}, {"fx/b.zfx", "fx [2] = { { } { } }"}});
    ASSERT_TRUE(pak.ok);
    // Mounting a package loads no effects, and asking the cache does not read the file either.
    // Only Load does.
    EXPECT_EQ(fxManager.FindCached("fx/a.zfx"), nullptr);
    fxFile_s *a = fxManager.Load("fx/a.zfx");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->bLoaded);
    EXPECT_STREQ(a->fileName, "fx/a.zfx");
    EXPECT_EQ(a->entries.Length(), 1u);
    EXPECT_EQ(fxManager.Load("fx/a.zfx"), a);
    EXPECT_EQ(fxManager.Load(zavStr("fx/a.zfx")), a);
    EXPECT_EQ(fxManager.FindCached("fx/a.zfx"), a);
    fxFile_s *b = fxManager.Load(zavStr("fx/b.zfx"));
    EXPECT_NE(b, a);
    EXPECT_EQ(b->entries.Length(), 2u);
    EXPECT_EQ(fxManager.NumCached(), 2);
    // Names are compared exactly: another spelling is another entry.
    fxFile_s *other = fxManager.Load("fx//a.zfx");
    // The name is kept as written, without tidying the doubled slash, so this is a third entry
    // beside the two real ones.
    EXPECT_NE(other, a);
    EXPECT_STREQ(other->fileName, "fx//a.zfx");
    EXPECT_EQ(fxManager.NumCached(), 3);
    // Entries stay where they are while the cache grows.
    const fxInfo_s *first = &a->entries[0];
    for (int i = 0; i < 50; i++) {
        fxManager.Load(("fx/absent" + std::to_string(i) + ".zfx").c_str());
    }
    EXPECT_EQ(fxManager.Load("fx/a.zfx"), a);
    EXPECT_EQ(&a->entries[0], first);
    // Shutdown empties the cache, so a, b, other and first must not be used from here on. The
    // remaining checks ask only the manager.
    fxManager.Shutdown();
    EXPECT_EQ(fxManager.NumCached(), 0);
    EXPECT_EQ(fxManager.FindCached("fx/a.zfx"), nullptr);
}

TEST_F(FxFile, MissingFileIsCachedEmptyAndWarnsOnce) {
    PrintLog log;
    fxFile_s *file = fxManager.Load("fx/absent.zfx");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->bLoaded);
    EXPECT_EQ(file->entries.Length(), 0u);
    EXPECT_STREQ(file->fileName, "fx/absent.zfx");
    // A file that appears later is not read: the empty entry stays.
    MountedPak pak({{"fx/absent.zfx", "fx [1] = { { scale = 1 } }"}});
    // Repeating the lookup for each use of a missing effect would be slow and fill the log, so the
    // first answer stands. Only emptying the cache would let the new file be read.
    EXPECT_EQ(fxManager.Load("fx/absent.zfx"), file);
    EXPECT_EQ(file->entries.Length(), 0u);
    EXPECT_FALSE(file->bLoaded);
    int warnings = 0;
    for (const std::string &t : PrintLog::Texts()) {
        // Each printed text adds 1 when it names the missing file and 0 otherwise. Since Load was
        // called twice, a total of 1 shows that the second call was answered from the cache.
        warnings += t.find("fx/absent.zfx not found") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1);
}

TEST_F(FxFile, OddNamesAreCachedSafely) {
    // Long names: one near the limit of package entries reads; one longer
    // than a cache key holds is missing, cached empty and found again.
    const std::string longName = "fx/" + std::string(480, 'l') + ".zfx";
    MountedPak pak({{longName, "fx [1] = { { scale = 4 } }"}});
    fxFile_s *file = fxManager.Load(longName.c_str());
    EXPECT_EQ(file->entries.Length(), 1u);
    EXPECT_STREQ(file->fileName, longName.c_str());
    EXPECT_EQ(fxManager.Load(longName.c_str()), file);
    // At 3007 characters the whole name must still be kept in fileName and used for the lookup.
    // Were it cut to a shorter key, the second Load could miss the entry or match another long
    // name.
    const std::string absent = "fx/" + std::string(3000, 'a') + ".zfx";
    fxFile_s *missing = fxManager.Load(absent.c_str());
    EXPECT_FALSE(missing->bLoaded);
    EXPECT_STREQ(missing->fileName, absent.c_str());
    EXPECT_EQ(fxManager.Load(absent.c_str()), missing);
    // Null is the empty name; both are missing files.
    fxFile_s *empty = fxManager.Load(static_cast<const char *>(nullptr));
    EXPECT_EQ(fxManager.Load(""), empty);
    EXPECT_FALSE(empty->bLoaded);
    // FindCached does not treat null as the empty name: the empty name is in the cache by now, and
    // the answer is still null.
    EXPECT_EQ(fxManager.FindCached(nullptr), nullptr);
}

}  // namespace
