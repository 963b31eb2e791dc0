// The settings of the options pages change what the player meets in the
// demo's hub, played by the game on the generated package: each case sets
// its option as the menu does (through the page's own widget and the value
// it writes), plays, and measures where a player sees or hears it: the view
// handed to the renderer while walking, turning, looking with the mouse or
// the stick, dying, lying under water and walking up a ramp, the field of
// view of its projection, the way walked with the stick, what the HUD draws
// and how opaque, the weapon in hand and its swing, the gain of a sound and
// of the music on the sound system and the reverb a sound rings with there,
// the ambient sounds started, the blood a hit sprays, the text of a page in
// another language.
// The expectation comes from what the option means: a sensitivity twice as
// high turns twice as far, an inverted look turns the other way, a volume of
// one half halves the gain, a bob turned off leaves the view still, a
// smoothing over n frames turns the view in n frames, the highest violence
// level shows no blood.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demoLevelFixture.h"
#include "framework/cvar.h"
#include "game/base/gameCvars.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/effects/fx.h"
#include "game/flow/playLoop.h"
#include "game/gameExports.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/pageSetting.h"
#include "game/player/playerWeapon.h"
#include "game/view/camera.h"
#include "game/view/levelRules.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "math/mathlib.h"
#include "platform/system.h"
#include "renderer/renderResources.h"
#include "rhi/rhiMatrixStack.h"
#include "sound/openal/soundOAL.h"
#include "support/fakeSound.h"
#include "support/gameSceneFakes.h"
#include "support/playerAccess.h"
#include "support/puppetAccess.h"
#include "support/scratchBasePath.h"

namespace {

// The view each frame hands to the renderer: what the player sees.
class ViewScene : public zavFakeGameScene {
public:
    void DrawScene(const zavRenderView &v) override { last = v; }
    zavRenderView last;
};

// No reverb is chosen by where the player stands: the gains are the measure.
struct NoPlayer : zavSoundPlayerSource {
    bool GetPlayerState(zavSoundPlayerState &) override { return false; }
};

// Counts the sounds the game starts.
class CountingSound : public zavFakeSound {
public:
    int PlaySound(const zavStr &, const float *, float, bool, bool, bool) override {
        played++;
        return -1;
    }
    int played = 0;
};

float Deg(float radians) { return radians * 180.0f / zavMath::pi; }

// How a case's two settings must compare, from what the option means.
enum class Expect {
    Ratio,   // measured(second) / measured(first) == factor
    Switch,  // first (off) gives nothing, second (on) at least factor
    Value,   // each setting is measured as its own value
};

class DemoOptions;
using Measure = float (DemoOptions::*)();

struct OptionCase {
    const char *name;  // the test's name
    int page;          // the menu page that offers the option
    const char *cvar;  // what its widget writes
    const char *first, *second;
    Expect expect;
    float factor;
    Measure measure;
    const char *option;  // the option as the player knows it
    const char *what;    // what he meets, in his words
};

// The demo's hub with its player, and the ways of measuring an option.
class DemoOptions : public DemoLevelFixture, public ::testing::WithParamInterface<OptionCase> {
public:
    // The widest swing (degrees) of the view's pitch or roll over a walk forward.
    float WalkBob() {
        HoldAction("forward", true);
        float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        for (int t = 0; t < 90; t++) {
            Frame();
            // The first ticks speed up; the bob is judged once under way.
            if (t < 30) {
                continue;
            }
            const float a[2] = {Deg(view.last.pitch), Deg(view.last.roll)};
            for (int k = 0; k < 2; k++) {
                lo[k] = std::min(lo[k], a[k]);
                hi[k] = std::max(hi[k], a[k]);
            }
        }
        HoldAction("forward", false);
        Settle();
        return std::max(hi[0] - lo[0], hi[1] - lo[1]);
    }
    // How far (degrees, signed) one mouse motion turns the view, read once
    // the smoothing has run out: yaw for a motion across, pitch for one up or down.
    float TurnAcross() { return MouseTurn(40, 0); }
    float TurnUpDown() { return MouseTurn(0, 40); }
    // The widest roll (degrees) of the view while the mouse turns it.
    float TurnRoll() {
        float most = 0.0f;
        for (int t = 0; t < 10; t++) {
            gameEvent_s motion = {ev_mouse, 60, 0, 0, 0};
            game.ProcessInput(&motion);
            Frame();
            most = std::max(most, std::fabs(Deg(view.last.roll)));
        }
        Settle();
        return most;
    }
    // The vertical field of view (degrees) of the frame's projection.
    float ProjectionFov() {
        Frame();
        return Deg(2.0f * std::atan(1.0f / view.last.projection.m[5]));
    }
    // 1 when the HUD draws its numbers this frame, else 0.
    float HudShown() { return HudAlpha() >= 0.0f ? 1.0f : 0.0f; }
    // The opacity (0 to 255) of the numbers the HUD draws this frame; -1
    // when it draws none.
    float HudAlpha() {
        Frame();
        const zavHud &hud = GameHud();
        if (hud.DrawnAtTick() != session.m_ticks || hud.DrawnNumbers().Length() == 0) {
            return -1.0f;
        }
        return static_cast<float>(hud.DrawnNumbers()[0].colour >> 24);
    }
    // Draws this frame with the package's crosshair picture.
    float CrosshairDraws() {
        const size_t before = rhi.draws.size();
        Frame();
        zavTexture *tex = renderResources.FindTexture("gfx/crosshair.png");
        const void *cross = tex != nullptr ? tex->RHITexture() : nullptr;
        float n = 0.0f;
        for (size_t i = before; i < rhi.draws.size(); i++) {
            n += cross != nullptr && rhi.draws[i].boundTexture == cross ? 1.0f : 0.0f;
        }
        return n;
    }
    // The gain a sound effect of the package plays at on the device.
    float EffectGain() {
        SoundUp();
        const int index =
            soundSystem->PlaySound(zavStr("sounds/weapons/pistol_fire.wav"), nullptr, 1.0f, true, false, false);
        if (index < 0) {
            ADD_FAILURE() << "the pistol's sound did not play";
            return 0.0f;
        }
        ALfloat gain = -1.0f;
        alGetSourcef(s_oal->GetRecord(index).source, AL_GAIN, &gain);
        soundSystem->StopSound(index);
        return gain;
    }
    // 1 when the pistol's shot, fired in the hall, rings on the device with
    // a reverb (the hall's environment names one), else 0.
    float ShotReverb() {
        SoundUp();
        EXPECT_TRUE(s_oal->EfxSupported()) << "the sound device offers no reverb";
        soundPlayer.Install(&Game_SoundPlayer());
        const int index =
            soundSystem->PlaySound(zavStr("sounds/weapons/pistol_fire.wav"), nullptr, 1.0f, true, false, false);
        soundPlayer.Install(&m_noPlayer);
        if (index < 0) {
            ADD_FAILURE() << "the pistol's sound did not play";
            return 0.0f;
        }
        const bool rings = s_oal->GetRecord(index).effect != 0;
        soundSystem->StopSound(index);
        return rings ? 1.0f : 0.0f;
    }
    // The gain the hub's music plays at on the device, once the sound system has updated.
    float MusicGain() {
        SoundUp();
        if (!soundSystem->SoundPlaying(0)) {
            soundSystem->PlayMusic(zavStr("music/hub.ogg"), true);
        }
        soundSystem->Update();
        if (!soundSystem->SoundPlaying(0)) {
            ADD_FAILURE() << "the hub's music did not play";
            return 0.0f;
        }
        ALfloat gain = -1.0f;
        alGetSourcef(s_oal->GetRecord(0).source, AL_GAIN, &gain);
        return gain;
    }
    // 1 when the audio page's title reads otherwise than in English, else 0:
    // the page as the language set shows it.
    float TitleNotEnglish() {
        translation = s_table;
        const std::string shown = translation->Translate("$str_055");
        const int saved = g_language.GetInt();
        g_language.Set(0);
        const std::string english = translation->Translate("$str_055");
        g_language.Set(saved);
        translation = &texts;
        return shown == english ? 0.0f : 1.0f;
    }

    // The frames the view goes on turning after one mouse motion.
    float FramesTurning() {
        Frame();
        float yaw = view.last.yaw;
        gameEvent_s motion = {ev_mouse, 40, 0, 0, 0};
        game.ProcessInput(&motion);
        float frames = 0.0f;
        for (int t = 0; t < 8; t++) {
            Frame();
            frames += std::fabs(view.last.yaw - yaw) > 1e-6f ? 1.0f : 0.0f;
            yaw = view.last.yaw;
        }
        Settle();
        return frames;
    }
    // How far (degrees, signed) the view turns in the last frame of a stick
    // held for a second: yaw for the stick across, pitch for up or down.
    float StickAcross() { return StickTurn(0, 8000, 60); }
    float StickUpDown() { return StickTurn(8000, 0, 60); }
    // The same in the stick's first frame, before it comes up to speed.
    float StickFirstFrame() { return StickTurn(0, 8000, 1); }
    // How far (world units) the stick pushed half forward walks the player in a third of a second.
    float StickWalk() {
        const zavVec3 from = Pawn()->Origin();
        for (int t = 0; t < 20; t++) {
            gameEvent_s stick = {ev_joystick, 0, 0, 8000, 0};
            game.ProcessInput(&stick);
            Frame();
        }
        const zavVec3 d = Pawn()->Origin() - from;
        Settle();
        Pawn()->SetPosition(from);
        Pawn()->SetVelocity(zavVec3());
        Settle();
        return std::sqrt(d.x * d.x + d.y * d.y);
    }
    // 1 when a weapon the player picks up comes into his hand, else 0.
    float NewWeaponInHand() {
        const int was = gamePlayer.CurrentWeapon();
        PlayerFields().weaponOwned[PISTOL] = 0;
        gamePlayer.GiveWeapon(PISTOL, 30);
        for (int t = 0; t < 120; t++) {
            Frame();
        }
        const float inHand = gamePlayer.CurrentWeapon() == PISTOL ? 1.0f : 0.0f;
        // Back as he was for the next setting.
        PlayerFields().weaponOwned[PISTOL] = 0;
        gamePlayer.SelectWeapon(was);
        Settle();
        Settle();
        return inHand;
    }
    // The widest swing (world units) of the pistol in hand over a walk forward.
    float WeaponSwing() {
        if (gamePlayer.CurrentWeapon() != PISTOL) {
            gamePlayer.GiveWeapon(PISTOL, 30);
            gamePlayer.SelectWeapon(PISTOL);
            Settle();
            Settle();
        }
        const zavPlayerWeapon *pistol = gamePlayer.WeaponActor(PISTOL);
        if (pistol == nullptr || gamePlayer.CurrentWeapon() != PISTOL) {
            ADD_FAILURE() << "the pistol did not come into hand";
            return 0.0f;
        }
        HoldAction("forward", true);
        float lo = 1e9f, hi = -1e9f;
        for (int t = 0; t < 60; t++) {
            Frame();
            if (t >= 20) {
                lo = std::min(lo, pistol->m_bobOffset[0]);
                hi = std::max(hi, pistol->m_bobOffset[0]);
            }
        }
        HoldAction("forward", false);
        Settle();
        return hi - lo;
    }

    // The frames, of two seconds after a deadly blow, in which the player
    // still lying dead is seen from outside, the view well off his eyes and
    // the screen not black; none while he sees his death through them.
    float DeathShot() {
        Pawn()->InflictGenericDamage(nullptr, 10000);  // the armour's share
        Pawn()->InflictGenericDamage(nullptr, 10000);
        // The eyes stay where they are over the body.
        auto offEyes = [&] {
            const zavVec3 d = view.last.origin - Pawn()->Origin();
            return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        };
        const float atEyes = offEyes();
        float frames = 0.0f;
        for (int t = 0; t < 120 && Pawn() != nullptr; t++) {
            Frame();
            // A frame under the black of a fade shows nothing.
            if (Pawn() != nullptr && Pawn()->Health() <= 0 && camera.Fade() < 0.5f && offEyes() - atEyes > 50.0f) {
                frames += 1.0f;
            }
        }
        // On to his rebirth, for the next setting.
        for (int t = 0; t < 4000 && !(Playing() && Pawn() != nullptr); t++) {
            Frame();
        }
        EXPECT_TRUE(Playing() && Pawn() != nullptr) << "the player was not reborn";
        Settle();
        return frames;
    }

    // The area's ambient sounds the player hears standing in the hall, in
    // the game's ambience rounds of 60 frames.
    float AmbientSounds() {
        const zavSector *here = Pawn()->Sector();
        if (here == nullptr || here->area == nullptr || here->area->AmbientSet() == 0) {
            ADD_FAILURE() << "the hall names no ambience: nothing to hear there";
        }
        CountingSound counting;
        soundSystem = &counting;
        std::srand(1);
        for (int t = 0; t < 60; t++) {
            // Each frame at the start of the game's ambience round.
            session.m_ticks = 0;
            Frame();
            game.UpdateSoundListener();
        }
        soundSystem = &sound;
        return static_cast<float>(counting.played);
    }

    // The drops of blood one hit of the pistol's round on a creature sprays
    // before the player: the round's impact effect on a body that bleeds,
    // spawned as the round's hit spawns it (from the player, blood allowed).
    float BloodSprayed() {
        const zavVec3 at = Pawn()->GetTransformedVector(zavVec3(0.0f, 96.0f, 40.0f));
        const int before = LiveBlood();
        fxManager.Spawn(zavStr("fx/flesh_hit.zfx"), Pawn(), zavVec3(), at, zavQuat(0.0f, 0.0f, 0.0f, 1.0f),
                        Pawn()->Sector(), nullptr, true);
        const int drops = LiveBlood() - before;
        Settle();
        return static_cast<float>(drops);
    }
    // The widest swing (percent) of the view's vertical scale on the screen
    // while the player lies at the bottom of the hub's deepest water: the
    // sway the water gives what he sees.
    float UnderwaterSway() {
        const zavVec3 from = Pawn()->Origin();
        const zavVec3 bottom = DeepestWater();
        float lo = 1e9f, hi = -1e9f;
        for (int t = 0; t < 180; t++) {
            PutDown(bottom);
            Frame();
            if (PawnFields(Pawn()).m_moveState == PMS_UNDERWATER) {
                lo = std::min(lo, view.last.projection.m[5]);
                hi = std::max(hi, view.last.projection.m[5]);
            }
        }
        PutDown(from);
        Settle();
        if (hi < lo) {
            ADD_FAILURE() << "the player never went under the water at " << bottom.x << " " << bottom.y << " "
                          << bottom.z;
            return 0.0f;
        }
        return (hi / lo - 1.0f) * 100.0f;
    }
    // The floor in the middle of the map's deepest water.
    static zavVec3 DeepestWater() {
        zavVec3 best;
        float deepest = 0.0f;
        for (uint32_t i = 0; i < world.NumSectors(); i++) {
            const zavSector &s = world.Sectors()[i];
            if (s.area == nullptr || (s.area->flags & AAF_WATER) == 0) {
                continue;
            }
            zavVec3 middle;
            for (const zavMapVertex *v : s.vertex) {
                middle += zavVec3(v->x, v->y, 0.0f) * (1.0f / 3.0f);
            }
            middle.z = s.FloorHeight(middle);
            if (s.area->WaterHeight() - middle.z > deepest) {
                deepest = s.area->WaterHeight() - middle.z;
                best = middle;
            }
        }
        EXPECT_GT(deepest, 0.0f) << "the map holds no water";
        return best;
    }
    // The pawn put down at a spot, at rest.
    void PutDown(const zavVec3 &at) {
        zavSector *sector = world.FindSector(nullptr, at + zavVec3(0.0f, 0.0f, 10.0f));
        ASSERT_NE(sector, nullptr) << "no floor at " << at.x << " " << at.y;
        // PlaceAt faces him the other way round; he keeps his facing.
        Pawn()->PlaceAt(at, static_cast<float>(Pawn()->Yaw()) - zavMath::pi, sector);
        Pawn()->SetMovement(zavVec3(0, 0, 0));
        Pawn()->SetVelocity(zavVec3(0, 0, 0));
        Pawn()->SetPrevOrigin(Pawn()->Origin());
    }
    // The tilt (degrees) the view takes from the ground walking up the
    // hub's ramp, held in its middle.
    float RampTilt() {
        const zavVec3 from = Pawn()->Origin();
        const float facing = static_cast<float>(Pawn()->Yaw());
        float uphill = 0.0f;
        const zavVec3 spot = Ramp(uphill);
        Pawn()->SetYaw(uphill);
        HoldAction("forward", true);
        for (int t = 0; t < 60; t++) {
            PutDown(spot);
            Frame();
        }
        HoldAction("forward", false);
        const zavQuat tilt = PawnFields(Pawn()).m_viewGroundTilt;
        const float degrees = Deg(2.0f * std::acos(std::min(1.0f, std::fabs(tilt.w))));
        PawnFields(Pawn()).m_viewGroundTilt = zavQuat();
        PawnFields(Pawn()).m_groundTilt = zavQuat();
        Pawn()->SetYaw(facing);
        PutDown(from);
        Settle();
        return degrees;
    }
    // The middle of a sector of the map's slopes a player walks up (between
    // 8 and 30 degrees, not steep), and the facing up it.
    static zavVec3 Ramp(float &uphill) {
        for (uint32_t i = 0; i < world.NumSectors(); i++) {
            const zavSector &s = world.Sectors()[i];
            const zavVec3 n = s.floorPlane.Normal();
            const float slope = Deg(std::acos(std::min(1.0f, n.z)));
            if (slope < 8.0f || slope > 30.0f || s.IsSteep()) {
                continue;
            }
            zavVec3 middle;
            for (const zavMapVertex *v : s.vertex) {
                middle += zavVec3(v->x, v->y, 0.0f) * (1.0f / 3.0f);
            }
            middle.z = s.FloorHeight(middle);
            uphill = std::atan2(-n.x, -n.y);
            return middle;
        }
        ADD_FAILURE() << "the map holds no slope to walk up";
        return zavVec3();
    }
    static int LiveBlood() {
        int n = 0;
        for (zavFx *fx = fxManager.DrawList().Next(); fx != nullptr; fx = fx->m_drawLink.Next()) {
            n += !fx->IsStale() && fx->Definition() != nullptr && fx->Definition()->bBlood ? 1 : 0;
        }
        return n;
    }

protected:
    // Control is the player's: no map change, rebirth, shot or lock.
    bool Playing() const {
        return runState.PendingState() == 0 && !levelRules.PlayerReborn() && camera.CinematicState() == CINSTATE_IDLE &&
               !camera.Active() && !camera.GameLocked() && !gamePlayer.Locked();
    }
    // The pistol's weapon number in the package's definitions.
    static constexpr int PISTOL = 1;

    static void SetUpTestSuite() {
        DemoLevelFixture::SetUpTestSuite();
        // The program's own texts and sound system, before a fixture puts its stand-ins in.
        s_table = translation;
        s_oal = static_cast<zavSoundOAL *>(soundSystem);
        if (s_present) {
            s_table->Init();
        }
        // The scene renderer registers the field of view; a game-only program makes its own.
        if (Cvar_Find("r_fov") == nullptr) {
            zavCvar::Create("r_fov", "74.0", CVF_FLOAT | CVF_ARCHIVE, "Field of view", 1.0f, 179.0f);
        }
    }
    static void TearDownTestSuite() {
        // Later suites start without the package, and from empty tables.
        DemoLevelFixture::TearDownTestSuite();
        s_table->Init();
    }
    void SetUp() override {
        StartDemoMap("maps/hub.map", {"player"});
        if (!Started()) {
            return;
        }
        // The frames are drawn: the HUD and the menus need the matrices.
        rhiMatrixStack.Init();
        m_bDrawing = true;
        // A window's shape gives the projection its width.
        m_aspect = sys->m_aspect;
        sys->m_aspect = 640.0f / 480.0f;
        // The run's pages, whose settings the cases choose.
        zavMenu::InitAll();
        gameScene.Install(&view);
        if (zavCvar *cv = Cvar_Find(GetParam().cvar)) {
            m_saved = cv->GetString();
        }
        Settle();
    }
    void TearDown() override {
        if (Started()) {
            Cvar_Set(GetParam().cvar, m_saved.c_str());
        }
        if (m_bSoundUp) {
            s_oal->StopMusic();
            s_oal->Shutdown();
            soundPlayer.Install(nullptr);
            m_base.reset();
            soundSystem = &sound;
        }
        if (m_bDrawing) {
            sys->m_aspect = m_aspect;
        }
        DemoLevelFixture::TearDown();
    }

    // One tick as the session runs it, then the frame drawn.
    void Frame() {
        GameTick();
        // The session counts the frame's tick and time: the HUD marks what it
        // drew with the tick, the weapon in hand sways with the time.
        session.m_ticks++;
        session.m_time += 16;
        if (runState.GameState() == GS_LEVEL) {
            playLoop.Draw();
        }
    }
    // The view comes to rest.
    void Settle() {
        for (int t = 0; t < 60; t++) {
            Frame();
        }
    }
    float MouseTurn(int dx, int dy) {
        Pawn()->SetPitch(0.0f);
        Frame();
        const float yaw = view.last.yaw, pitch = view.last.pitch;
        gameEvent_s motion = {ev_mouse, dx, dy, 0, 0};
        game.ProcessInput(&motion);
        for (int t = 0; t < 8; t++) {
            Frame();
        }
        const float turned = dx != 0 ? view.last.yaw - yaw : view.last.pitch - pitch;
        const float turn = Deg(std::remainder(turned, 2.0f * zavMath::pi));
        // Back where it was, for the next setting.
        gameEvent_s back = {ev_mouse, -dx, -dy, 0, 0};
        game.ProcessInput(&back);
        Settle();
        return turn;
    }
    // A stick held `frames` frames (one event a frame, as a pad reports it);
    // the view's turn in the last.
    float StickTurn(int look, int turn, int frames) {
        Pawn()->SetPitch(0.0f);
        Frame();
        float yaw = view.last.yaw, pitch = view.last.pitch;
        for (int t = 0; t < frames; t++) {
            yaw = view.last.yaw;
            pitch = view.last.pitch;
            gameEvent_s stick = {ev_joystick, look, turn, 0, 0};
            game.ProcessInput(&stick);
            Frame();
        }
        const float turned = turn != 0 ? view.last.yaw - yaw : view.last.pitch - pitch;
        Settle();
        Pawn()->SetPitch(0.0f);
        Settle();
        return Deg(std::remainder(turned, 2.0f * zavMath::pi));
    }
    // The sound system on a loopback device, as the game's while it plays.
    void SoundUp() {
        if (!m_bSoundUp) {
            soundSystem = s_oal;
            soundPlayer.Install(&m_noPlayer);
            // Music streams only from under a base path.
            m_base = std::make_unique<zavScratchBasePath>();
            s_oal->InitLoopback(22050);
            m_bSoundUp = true;
            EXPECT_TRUE(s_oal->IsInitialized());
        }
    }

    static inline zavTranslation *s_table = nullptr;
    static inline zavSoundOAL *s_oal = nullptr;
    ViewScene view;

private:
    std::string m_saved;
    bool m_bSoundUp = false;
    bool m_bDrawing = false;
    NoPlayer m_noPlayer;
    std::unique_ptr<zavScratchBasePath> m_base;
    float m_aspect = 0.0f;
};

const OptionCase OPTIONS[] = {
    {"HeadBob", MENU_HEADBOBBING, "g_headbob", "0", "1", Expect::Switch, 0.2f, &DemoOptions::WalkBob, "head bobbing",
     "the view's bob while walking (degrees)"},
    {"TurnBob", MENU_HEADBOBBING, "g_turnbob", "0", "1", Expect::Switch, 0.5f, &DemoOptions::TurnRoll, "turn bobbing",
     "the view's roll while turning (degrees)"},
    {"MouseSensitivityX", MENU_MOUSE, "cl_msensitivityx", "2", "4", Expect::Ratio, 2.0f, &DemoOptions::TurnAcross,
     "mouse sensitivity across", "the view's turn for one motion across (degrees)"},
    {"MouseSensitivityY", MENU_MOUSE, "cl_msensitivityy", "2", "4", Expect::Ratio, 2.0f, &DemoOptions::TurnUpDown,
     "mouse sensitivity up and down", "the view's turn for one motion up (degrees)"},
    {"MouseInvert", MENU_MOUSE, "cl_mlookinvert", "0", "1", Expect::Ratio, -1.0f, &DemoOptions::TurnUpDown,
     "invert mouse", "the view's turn for one motion up (degrees)"},
    {"MouseSmoothing", MENU_MOUSE, "cl_mousesmooth", "1", "4", Expect::Value, 0.0f, &DemoOptions::FramesTurning,
     "mouse smoothing", "the frames the view turns for one motion"},
    {"StickLookX", MENU_JOYSTICK, "cl_joylooksensitivity_x", "0.5", "1", Expect::Ratio, 2.0f, &DemoOptions::StickAcross,
     "stick look sensitivity across", "the view's turn a frame, stick held across (degrees)"},
    {"StickLookY", MENU_JOYSTICK, "cl_joylooksensitivity_y", "0.25", "0.5", Expect::Ratio, 2.0f,
     &DemoOptions::StickUpDown, "stick look sensitivity up and down",
     "the view's turn a frame, stick held up (degrees)"},
    {"StickInvert", MENU_JOYSTICK, "cvarJoyInvertLook", "0", "1", Expect::Ratio, -1.0f, &DemoOptions::StickUpDown,
     "invert stick look", "the view's turn a frame, stick held up (degrees)"},
    {"StickThreshold", MENU_JOYSTICK, "cl_joystickthreshold", "4000", "2000", Expect::Ratio, 2.0f,
     &DemoOptions::StickFirstFrame, "stick threshold", "the view's turn in the stick's first frame (degrees)"},
    {"StickMove", MENU_JOYSTICK, "cl_joymovesensitivity", "1", "2", Expect::Ratio, 2.0f, &DemoOptions::StickWalk,
     "stick move sensitivity", "the way walked with the stick half forward (units)"},
    {"FieldOfView", MENU_GRAPHICS, "r_fov", "74.0", "110.0", Expect::Value, 0.0f, &DemoOptions::ProjectionFov,
     "field of view", "the field of view on the screen (degrees)"},
    {"HudShown", MENU_HUDOPTIONS, "g_drawhud", "0", "1", Expect::Switch, 1.0f, &DemoOptions::HudShown, "show HUD",
     "the HUD's numbers on the screen"},
    {"HudOpacity", MENU_HUDOPTIONS, "hud_opacity", "64", "255", Expect::Value, 0.0f, &DemoOptions::HudAlpha,
     "HUD opacity", "the opacity of the HUD's numbers"},
    {"Crosshair", MENU_HUDOPTIONS, "g_showcrosshair", "0", "1", Expect::Switch, 1.0f, &DemoOptions::CrosshairDraws,
     "show crosshair", "the crosshair on the screen"},
    {"SlopeAdjust", MENU_HEADBOBBING, "g_viewgroundtrack", "0", "1", Expect::Switch, 3.0f, &DemoOptions::RampTilt,
     "adjust view to slopes", "the view's tilt walking up the ramp (degrees)"},
    {"UnderwaterBob", MENU_HEADBOBBING, "g_underwaterbob", "0", "1", Expect::Switch, 2.0f, &DemoOptions::UnderwaterSway,
     "underwater bobbing", "the widest sway of the view under the pool's water (percent of its height)"},
    {"WeaponBob", MENU_GAMEPLAY, "g_weaponbobbing", "0", "1", Expect::Switch, 1.0f, &DemoOptions::WeaponSwing,
     "weapon bobbing", "the pistol's swing in hand while walking (units)"},
    {"AutoSwitch", MENU_GAMEPLAY, "g_autoswitchnewweapon", "0", "1", Expect::Switch, 1.0f,
     &DemoOptions::NewWeaponInHand, "switch to a new weapon", "the pistol picked up in hand"},
    {"PlayerDeath", MENU_GAMEPLAY, "g_showplayerdeath", "0", "1", Expect::Switch, 30.0f, &DemoOptions::DeathShot,
     "show player death", "the frames he is seen from outside lying dead"},
    {"EnvironmentSounds", MENU_GAMEPLAY, "g_environmentsounds", "0", "1", Expect::Switch, 1.0f,
     &DemoOptions::AmbientSounds, "environment sounds", "the hall's ambient sounds heard"},
    {"Violence", MENU_GAMEPLAY, "g_violencelevel", "2", "0", Expect::Switch, 8.0f, &DemoOptions::BloodSprayed,
     "violence", "the drops of blood a pistol round's hit on a creature sprays"},
    {"EffectsVolume", MENU_AUDIO, "snd_volume", "1", "0.5", Expect::Ratio, 0.5f, &DemoOptions::EffectGain,
     "sound volume", "the loudness of the pistol's shot"},
    {"Reverb", MENU_AUDIO, "snd_hardwarereverb", "0", "1", Expect::Switch, 1.0f, &DemoOptions::ShotReverb, "reverb",
     "the hall's reverb on the pistol's shot"},
    {"MusicVolume", MENU_AUDIO, "snd_musicvolume", "1", "0.5", Expect::Ratio, 0.5f, &DemoOptions::MusicGain,
     "music volume", "the loudness of the hub's music"},
    {"Language", MENU_LANGUAGE, "g_language", "0", "1", Expect::Switch, 1.0f, &DemoOptions::TitleNotEnglish, "language",
     "the audio page's title in a language other than English"},
};

// "mouse sensitivity across 4 gave the view's turn ... 3.35, as at 2 (3.35)".
std::string Said(const OptionCase &c, const char *setting, float measured) {
    return std::string(c.option) + " " + setting + " gave " + c.what + " " + std::to_string(measured);
}

TEST_P(DemoOptions, ChangesWhatThePlayerMeets) {
    if (!Started()) {
        return;
    }
    const OptionCase &c = GetParam();
    ASSERT_TRUE(SetThroughPage(c.page, c.cvar, c.first));
    const float first = (this->*c.measure)();
    ASSERT_TRUE(SetThroughPage(c.page, c.cvar, c.second));
    const float second = (this->*c.measure)();
    const std::string both = Said(c, c.first, first) + "; " + Said(c, c.second, second);
    switch (c.expect) {
        case Expect::Ratio:
            EXPECT_GT(std::fabs(first), 0.01f) << "nothing to compare: " << both;
            EXPECT_TRUE(std::fabs(second / first - c.factor) <= 0.02f * std::fabs(c.factor))
                << both << ": expected "
                << (c.factor < 0.0f ? std::string("the other way round")
                                    : std::to_string(c.factor) + " times as much at " + c.second + " as at " + c.first);
            break;
        case Expect::Switch:
            EXPECT_TRUE(std::fabs(first) < 1e-3f) << both << ": expected none with " << c.option << " off";
            EXPECT_TRUE(second >= c.factor)
                << both << ": expected at least " << c.factor << " with " << c.option << " on";
            break;
        case Expect::Value:
            EXPECT_TRUE(std::fabs(first - std::stof(c.first)) < 0.01f) << both << ": expected " << c.first;
            EXPECT_TRUE(std::fabs(second - std::stof(c.second)) < 0.01f) << both << ": expected " << c.second;
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOption, DemoOptions, ::testing::ValuesIn(OPTIONS),
                         [](const ::testing::TestParamInfo<OptionCase> &info) { return info.param.name; });

}  // namespace
