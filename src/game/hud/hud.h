// zavHud: the heads-up display drawn over the running level. It shows the
// player's health or armour, the ammunition of the weapon in hand, the
// life-force and lives counters (sliding in from the screen's sides), a
// boss's health bar, the air bar, full-screen tints (damage, armour, pickup,
// water), the crosshair, the game-over picture, eight message lines, a help
// text box and the weapon wheel shown while a weapon is being chosen.
//
//   zavHud &hud = GameHud();           // the play loop drives it:
//   hud.Init();                        //   once per run: pictures, fonts, wheel icons
//   hud.Start();                       //   every level start: messages, tints cleared
//   hud.Tick();                        //   every game tick
//   hud.Draw();                        //   every frame after the scene (g_drawhud)
//   hud.AddMessage("Got the key", 120);
//   hud.SetDamageFlash(192);
//
// Everything but the crosshair lays out in a virtual 640 x 480 screen (tints,
// the game-over picture and the help box in 320 x 240). The HUD reads the
// player object (gamePlayer) and its pawn, the camera and the session's tick;
// its text goes through the game object's big text. Main thread only.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/str.h"
#include "game/base/gameRun.h"
#include "game/game.h"
#include "renderer/refPtr.h"

class zavActor;
class zavFont;
class zavTexture;

// A number the HUD put on screen in its last frame, where it put it (the
// virtual 640 x 480 screen) and its colour (0xAABBGGRR).
struct hudNumber_s {
    zavStr text;
    float x = 0.0f, y = 0.0f;
    uint32_t colour = 0;
};

// A counter that slides in, holds and slides back out.
struct zavHudSlide {
    enum : int32_t { IDLE = -1, MOVING_IN = 0, HOLDING = 1, MOVING_OUT = 2 };

    float x = 0.0f, y = 0.0f;  // current position
    float t = 0.0f;            // progress
    float fromX = 0.0f, fromY = 0.0f;
    float toX = 0.0f, toY = 0.0f;
    float moveTime = 0.0f;  // ticks
    float holdTime = 0.0f;  // ticks
    int32_t state = IDLE;
    bool active = false;

    // Also puts the current position at the from position.
    void Setup(float fromX, float fromY, float toX, float toY, float moveTime, float holdTime);
    // Idle: starts moving in; holding: the hold starts again; moving out:
    // turns back in from where it is.
    void Show();
    void Tick();

private:
    void Place();
};

// One of the eight message lines.
struct zavHudLine {
    enum : int32_t { FREE = 0, APPEARING = 1, HOLDING = 2, VANISHING = 3 };

    zavStr text;
    int32_t time = 0;  // ticks of holding
    int32_t state = FREE;
    float scale = 0.0f;
    float alpha = 0.0f;  // 0 to 255
};

// The help text box: one for the run, laid out in 320 x 240.
struct zavHudHelpBox : zavRunObject {
    zavHudHelpBox() : zavRunObject("zavHudHelpBox") {}

    zavArray<zavStr> lines;
    zavArray<float> widths;
    int32_t time = 0;  // ticks left
    bool active = false;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f, lineHeight = 0.0f;
    bool endGame = false;  // closing tells the level's rules the game has ended
    float alpha = 0.0f;    // 0 to 1
};

// The help box of the run.
zavHudHelpBox &HudHelpBox();

// The ring of owned weapons' icons shown while a weapon is chosen.
class zavHudWeaponWheel {
public:
    // Zeroes the state; one empty image and one free position per weapon.
    void Init(int weaponCount);
    // Before the choice moves: dir 1 next (forwards), 0 previous.
    void PrepareTurn(int dir);
    // Every tick: eases the wheel one eighth of the way toward the choice.
    void Turn();
    // Positions of the owned weapons, the selected one and the centre from
    // the player's state; then the icons around the ellipse.
    void Prepare(int chosenWeapon, int numSlots, const zavArray<bool> &owned, float centreX, float centreY);
    void Draw(int gameTicks);

    float centreX = 0.0f, centreY = 0.0f;
    int32_t selectedPosition = 0;
    int32_t ownedCount = 0;
    zavArray<zavRefPtr<zavTexture>> images;  // per weapon index; null without icon
    zavArray<int32_t> positionMap;           // wheel position -> weapon index, -1 none
    int32_t currentPosition = 0;
    float currentAngle = 0.0f;
    float targetAngle = 0.0f;
    float remainingTurn = 0.0f;
    float turnStep = 0.0f;
    float accumulatedTurn = 0.0f;
    int32_t slotCount = 0;
    float anglePerSlot = 0.0f;
    float turnDivisor = 8.0f;
    float horizontalRadius = 8.0f;
    float verticalRadius = 96.0f;
    int32_t direction = 0;  // 1 forwards, 0 backwards
};

class zavHud : public zavRunObject {
public:
    static constexpr int NUM_LINES = 8;
    static constexpr int FLASH_START = 192;

    zavHud();
    ~zavHud();
    zavHud(const zavHud &) = delete;
    zavHud &operator=(const zavHud &) = delete;

    // Number font and pictures, the wheel's icons (one per weapon
    // definition of the game), the three slides.
    void Init();
    // The same with an explicit weapon count (tests, tools).
    void InitWithWeapons(int weaponCount);
    // Each takes the rooms' events (flowEvents.h) first.
    void Start();
    void Tick();
    void Draw();
    // The events the rooms below added since, in order; tests.
    void TakeEvents();
    // The numbers the last Draw put on screen, in the order drawn, and the
    // session tick it drew at (-1 before the first).
    const zavArray<hudNumber_s> &DrawnNumbers() const { return m_drawnNumbers; }
    int DrawnAtTick() const { return m_drawnTick; }

    void ShowLivesSlide() { m_livesSlide.Show(); }
    void ShowLifeForceSlide() { m_lifeForceSlide.Show(); }
    void TickLivesSlide() { m_livesSlide.Tick(); }
    void TickLifeForceSlide() { m_lifeForceSlide.Tick(); }

    // A counted reference on the actor; the start health is its present one.
    void SetBossActor(zavActor *actor);
    void ClearBossActor();
    zavActor *BossActor() const { return m_bossActor; }
    int BossStartHealth() const { return m_bossStartHealth; }

    // The game-over picture, shown and taken away by the level's rules
    // (HUDEV_GAME_OVER).
    bool GameOver() const { return m_bGameOver; }
    float GameOverTime() const { return m_gameOverTime; }

    // Full-screen tints: the strength falls by 8 per tick.
    // Each after the events raised before it.
    void SetDamageFlash(int value) {
        TakeEvents();
        m_damageFlash = value;
    }
    void SetPickupFlash(int value) {
        TakeEvents();
        m_pickupFlash = value;
    }
    void SetArmorFlash(int value) {
        TakeEvents();
        m_armorFlash = value;
    }
    int DamageFlash() const { return m_damageFlash; }
    int PickupFlash() const { return m_pickupFlash; }
    int ArmorFlash() const { return m_armorFlash; }
    uint8_t Opacity() const { return m_opacity; }

    // --- messages and help (hudMessages.cpp) ---
    // The next line shows text for ticks.
    void AddMessage(const char *text, int ticks);
    // Text on line (0 to 7) unless that line is appearing.
    void PrintLine(const char *text, int line, int ticks);
    // The help box; ignored while an end-game box is up.
    void PrintHelp(const char *text, bool endGame);
    void ClearMessages();
    void TickMessages();
    void TickHelp();
    void DrawMessages();
    void DrawHelp();
    const zavHudLine &Line(int i) const { return m_lines[i & 7]; }
    int NextLine() const { return m_nextLine; }

    zavHudWeaponWheel &WeaponWheel() { return m_cWeaponWheel; }
    zavHudSlide &LifeForceSlide() { return m_lifeForceSlide; }
    zavHudSlide &LivesSlide() { return m_livesSlide; }
    zavHudSlide &WheelSlide() { return m_wheelSlide; }

    // Drops every picture and the boss actor (before the render interface
    // goes away).
    void ReleaseResources();

private:
    void PutMessage(const char *text, int ticks);
    void DrawGameOver();
    void DrawTints();
    void DrawHealth();
    void DrawAmmo();
    void DrawLifeForce();
    void DrawLives();
    void DrawBossBar();
    void DrawAirBar();
    void DrawWheel();
    void DrawCrosshair();
    // A picture at its nominal size corrected for power-of-two storage.
    void DrawPicture(const zavTexture *tex, float x, float y, float w, float h, uint8_t alpha);
    void DrawNumber(int value, float x, float y);
    zavTexture *AmmoIcon(const zavStr &name);

    zavFont *m_numberFont = nullptr;
    zavRefPtr<zavTexture> m_plaque;
    zavRefPtr<zavTexture> m_health;
    zavRefPtr<zavTexture> m_armor;
    zavRefPtr<zavTexture> m_lifeForce;
    zavRefPtr<zavTexture> m_crosshair;
    zavRefPtr<zavTexture> m_bossBar;
    zavRefPtr<zavTexture> m_bossFill;
    zavRefPtr<zavTexture> m_airBar;
    zavRefPtr<zavTexture> m_airFill;
    zavRefPtr<zavTexture> m_livesEmblem;
    zavRefPtr<zavTexture> m_gameOverPic;
    uint8_t m_opacity = 0;
    int32_t m_damageFlash = 0;
    int32_t m_pickupFlash = 0;
    int32_t m_armorFlash = 0;
    float m_gameOverTime = 0.0f;
    bool m_bGameOver = false;
    zavHudLine m_lines[NUM_LINES];
    int32_t m_nextLine = 0;
    zavActor *m_bossActor = nullptr;
    int32_t m_bossStartHealth = 0;
    zavHudWeaponWheel m_cWeaponWheel;
    zavHudSlide m_lifeForceSlide;
    zavHudSlide m_livesSlide;
    zavHudSlide m_wheelSlide;

    // Ammunition icons by name; a name that gave no texture is kept as null
    // so that it is not read again every frame.
    struct ammoIcon_t {
        zavStr name;
        zavRefPtr<zavTexture> texture;
    };
    zavArray<ammoIcon_t> m_ammoIcons;
    zavArray<hudNumber_s> m_drawnNumbers;
    int32_t m_drawnTick = -1;
};

// The game's HUD (the play loop's): the run's (gameRun.h), which ends at the
// game's stop, before the render interface goes.
zavHud &GameHud();
