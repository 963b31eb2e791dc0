/*
 * Keeps the heads-up display's state and paints it over the scene. Game code queues events;
 * TakeEvents drains them into flashes, message lines, slides and the weapon wheel, Tick then ages
 * that state, and Draw paints it together with values read straight from the player and its pawn.
 * InitWithWeapons has to run first, because it loads the pictures, sizes the wheel and sets the
 * slide paths. Draw sets up a 640 x 480 projection that the parts share, so a part that needs
 * another space pushes both matrices and pops them before it returns. Pictures and the boss actor
 * are held by counted references until ReleaseResources.
 */
#include "game/hud/hud.h"
#include "game/base/gameCvars.h"

#include <cmath>
#include <cstring>

#include "core/fatal.h"
#include "framework/cvar.h"
#include "framework/dict.h"
#include "framework/session.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/base/flowEvents.h"
#include "game/base/gameDefs.h"
#include "game/base/gameText.h"
#include "game/base/levelPawn.h"
#include "game/hud/automap.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/view/camera.h"
#include "game/world/sector.h"
#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"

namespace {

constexpr float PI = 3.14159265358979f;
// Strength lost per tick: a flash of 192 is gone after 24 ticks.
constexpr int FLASH_FALL = 8;
// The area bytes that hold the underwater colour (red, green, blue).
constexpr int AREA_WATER_RGB = 3;

// The opacity setting can be any integer; a bare cast would wrap 256 round to 0 and make the whole
// display vanish.
uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Saves both matrices; the set-up that follows replaces their tops.
void PushMatrices() {
    rhiMatrixStack.PushIdentity(RHI_MATRIX_PROJECTION);
    rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);
}

// Must pair with PushMatrices on every path out of a function, since the parts drawn afterwards
// rely on the 640 x 480 projection that Draw set.
void PopMatrices() {
    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);
    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_PROJECTION);
}

// Image size over stored (power-of-two) size; 1 when nothing is stored.
float WidthRatio(const zavTexture *t) {
    // An image 48 wide stored in a 64 wide texture gives 0.75. The test also keeps a zero stored
    // width out of the division.
    return t->Width() > 0 ? static_cast<float>(t->OrigWidth()) / static_cast<float>(t->Width()) : 1.0f;
}

float HeightRatio(const zavTexture *t) {
    return t->Height() > 0 ? static_cast<float>(t->OrigHeight()) / static_cast<float>(t->Height()) : 1.0f;
}

zavTexture *Cache(const char *name, int a, int b) { return renderResources.CacheTexture(zavStr(name), a, b); }

// The ammunition record of the player's weapon (alt: its alternate one), or null.
ammoInfo_s *WeaponAmmo(int weapon, bool alt) {
    // A negative index means no weapon, so it is turned away before it reaches the lookups.
    if (weapon < 0) {
        return nullptr;
    }
    return alt ? zavPlayerWeapon::AltAmmoForIndex(weapon) : zavPlayerWeapon::AmmoForIndex(weapon);
}

bool WeaponOwned(int weapon) { return gamePlayer.HasWeapon(weapon); }

}  // namespace

// --- Slides ---

void zavHudSlide::Setup(float fx, float fy, float tx, float ty, float move, float hold) {
    // t, state and active stay as they are, so this fits a slide at rest. One that is holding
    // would sit at the from position, because holding does not call Place.
    fromX = fx;
    fromY = fy;
    toX = tx;
    toY = ty;
    moveTime = move;
    holdTime = hold;
    x = fx;
    y = fy;
}

// Cosine easing, slow at both ends: t 0 gives 0, 0.5 gives 0.5 and 1 gives 1. On the way from 700
// to 560, t 0.25 gives s of about 0.146 and x of about 679.5.
void zavHudSlide::Place() {
    const float s = 0.5f - 0.5f * std::cos(PI * t);
    x = fromX + (toX - fromX) * s;
    y = fromY + (toY - fromY) * s;
}

void zavHudSlide::Show() {
    switch (state) {
        case MOVING_IN:
            break;
        case HOLDING:
            // While holding, t measures time and not position, so setting it to 0 lengthens the
            // stay without moving the picture.
            t = 0.0f;
            break;
        case MOVING_OUT:
            // Moving out counts t down along the same path, so changing the state alone turns the
            // slide round where it is, with no jump.
            state = MOVING_IN;
            break;
        default:
            // From idle the position is set here as well, so a Draw that comes before the next
            // Tick finds the slide at its start.
            active = true;
            x = fromX;
            y = fromY;
            t = 0.0f;
            state = MOVING_IN;
            break;
    }
}

void zavHudSlide::Tick() {
    if (!active) {
        return;
    }
    // A time of 0 or less finishes its phase at once.
    const float moveStep = moveTime > 0.0f ? 1.0f / moveTime : 1.0f;
    const float holdStep = holdTime > 0.0f ? 1.0f / holdTime : 1.0f;
    switch (state) {
        case MOVING_IN:
            t += moveStep;
            Place();
            if (t >= 1.0f) {
                // From here t is the hold's clock; x and y keep what the last Place gave them.
                t = 0.0f;
                state = HOLDING;
            }
            break;
        case HOLDING:
            t += holdStep;
            if (t >= 1.0f) {
                // Moving out runs t from 1 down to 0, so it has to begin at exactly 1, the far end
                // of the path.
                t = 1.0f;
                state = MOVING_OUT;
            }
            break;
        case MOVING_OUT:
            t -= moveStep;
            Place();
            if (t <= 0.0f) {
                t = 0.0f;
                state = IDLE;
                // Clearing active is what stops the Draw functions from showing the counter. With
                // 20 ticks each way and a hold of 120, that comes about 160 ticks after Show.
                active = false;
                x = fromX;
                y = fromY;
            }
            break;
        default:
            break;
    }
}

// --- Construction ---

zavHud::zavHud() : zavRunObject("zavHud") {}

zavHud::~zavHud() { ReleaseResources(); }

ZAV_RUN_OBJECT(zavHud, gameHud);

zavHud &GameHud() { return gameHud; }

// --- The events of the rooms below ---

void zavHud::TakeEvents() {
    // The count is taken once and the whole queue is cleared after the loop, so nothing called
    // from here may add an event: it would be dropped unseen.
    const int num = hudEvents.Num();
    for (int i = 0; i < num; i++) {
        const hudEvent_s &ev = hudEvents.At(i);
        switch (ev.kind) {
            case HUDEV_DAMAGE_FLASH:
                m_damageFlash = ev.value;
                break;
            case HUDEV_ARMOR_FLASH:
                m_armorFlash = ev.value;
                break;
            case HUDEV_PICKUP_FLASH:
                m_pickupFlash = ev.value;
                break;
            case HUDEV_MESSAGE:
                // PutMessage and not AddMessage, which calls TakeEvents itself and would start on
                // the same uncleared queue again without end.
                PutMessage(ev.text.c_str(), ev.value);
                break;
            case HUDEV_LIVES_SLIDE:
                m_livesSlide.Show();
                break;
            case HUDEV_LIFEFORCE_SLIDE:
                m_lifeForceSlide.Show();
                break;
            case HUDEV_WHEEL_TURN:
                m_cWeaponWheel.PrepareTurn(ev.value);
                break;
            case HUDEV_GAME_OVER:
                m_bGameOver = ev.value != 0;
                break;
            case HUDEV_AUTOMAP_ZOOM:
                automap.Zoom(static_cast<uint32_t>(ev.value));
                break;
            default:
                break;
        }
    }
    hudEvents.Clear();
}

// Can run more than once: the destructor calls it after any earlier release, and by then the
// references are already null.
void zavHud::ReleaseResources() {
    m_plaque = nullptr;
    m_health = nullptr;
    m_armor = nullptr;
    m_lifeForce = nullptr;
    m_crosshair = nullptr;
    m_bossBar = nullptr;
    m_bossFill = nullptr;
    m_airBar = nullptr;
    m_airFill = nullptr;
    m_livesEmblem = nullptr;
    m_gameOverPic = nullptr;
    // Lets go of the textures but keeps the array's length, which stays one entry per weapon.
    for (zavRefPtr<zavTexture> &image : m_cWeaponWheel.images) {
        image = nullptr;
    }
    m_ammoIcons.Reset();
    ClearBossActor();
}

// --- Init, Start ---

void zavHud::Init() { InitWithWeapons(static_cast<int>(gameDefs.WeaponDefs().GetNames().Length())); }

void zavHud::InitWithWeapons(int weaponCount) {
    m_numberFont = zavFont::Load("halvonumbers");
    m_plaque = Cache("gfx/hud/h_plaque.tga", 1, 1);
    m_health = Cache("gfx/hud/h_health.tga", 1, 1);
    m_armor = Cache("gfx/hud/h_armor.tga", 1, 1);
    m_lifeForce = Cache("gfx/hud/h_lifeforce.tga", 1, 1);
    m_crosshair = Cache("gfx/crosshair.png", 1, 2);
    m_bossBar = Cache("gfx/hud/h_bar_boss.tga", 1, 1);
    m_bossFill = Cache("gfx/hud/h_bar2.tga", 1, 1);
    m_airBar = Cache("gfx/hud/h_bar_air.tga", 1, 1);
    m_airFill = Cache("gfx/hud/h_bar1.tga", 1, 1);
    m_livesEmblem = Cache("gfx/hud/h_halvo.tga", 1, 1);
    m_gameOverPic = Cache("gfx/hud/h_gameover.tga", 1, 1);

    // Without this a negative count would become a huge unsigned number in the length comparison
    // below.
    if (weaponCount < 0) {
        weaponCount = 0;
    }
    m_cWeaponWheel.Init(weaponCount);
    // The loop below writes by weapon index and does not grow the array, so Init must have sized
    // it.
    zavCheck(m_cWeaponWheel.images.Length() == static_cast<unsigned>(weaponCount));
    for (int i = 0; i < weaponCount; i++) {
        const zavDict *def = gameDefs.WeaponDefs().GetEntry(i);
        zavStr icon;
        // A weapon with no definition or no "icon" entry keeps its null image, so an index still
        // means the same weapon throughout the wheel.
        if (def != nullptr && def->GetString("icon", icon)) {
            m_cWeaponWheel.images[static_cast<unsigned>(i)] = Cache(icon.c_str(), 1, 1);
        }
    }

    // The start points lie off the 640 wide screen: the life-force counter enters from the right
    // (700 to 560), the lives and the wheel from the left (-100). Moves take 20 ticks; the holds
    // last 120, 120 and 100.
    m_lifeForceSlide.Setup(700.0f, 32.0f, 560.0f, 32.0f, 20.0f, 120.0f);
    m_livesSlide.Setup(-100.0f, 32.0f, 32.0f, 32.0f, 20.0f, 120.0f);
    m_wheelSlide.Setup(-100.0f, 224.0f, 64.0f, 224.0f, 20.0f, 100.0f);
}

void zavHud::Start() {
    // Drained before the resets, so that flashes and messages left from before the level start are
    // wiped with the rest; otherwise they would turn up on the first Tick.
    TakeEvents();
    m_nextLine = 0;
    m_damageFlash = 0;
    m_pickupFlash = 0;
    m_armorFlash = 0;
    m_gameOverTime = 0.0f;
    m_bGameOver = false;
    ClearMessages();
}

// --- Boss actor ---

void zavHud::SetBossActor(zavActor *actor) {
    // Setting the same actor again leaves its reference count alone; a different one releases the
    // old reference and takes a new one.
    if (actor != m_bossActor) {
        if (m_bossActor != nullptr) {
            m_bossActor->RemoveRef();
        }
        m_bossActor = actor;
        if (actor != nullptr) {
            actor->AddRef();
        }
    }
    // Read again even for the same actor, so the bar counts as full at its present health.
    m_bossStartHealth = actor != nullptr ? actor->Health() : 0;
}

void zavHud::ClearBossActor() {
    if (m_bossActor != nullptr) {
        m_bossActor->RemoveRef();
    }
    m_bossActor = nullptr;
}

// --- Tick ---

void zavHud::Tick() {
    // Events come first so that they age in the same tick: a damage flash of 192 raised before
    // this Tick leaves it at 184.
    TakeEvents();
    TickMessages();
    TickHelp();
    // While a choice is pending, Show runs each tick and restarts the hold, so the wheel's 100
    // ticks count from the moment nothing is pending.
    if (gamePlayer.PendingWeapon() >= 0) {
        m_wheelSlide.Show();
    }
    if (m_bGameOver) {
        m_gameOverTime += TICK_SECONDS;
    }
    m_cWeaponWheel.Turn();
    m_lifeForceSlide.Tick();
    m_livesSlide.Tick();
    m_wheelSlide.Tick();
    for (int32_t *flash : {&m_damageFlash, &m_pickupFlash, &m_armorFlash}) {
        // A value that is not a multiple of 8 can end below zero, 5 becoming -3; DrawTints tests
        // for above zero, so that counts as off.
        if (*flash > 0) {
            *flash -= FLASH_FALL;
        }
    }
}

// --- Draw ---

void zavHud::Draw() {
    // Taken here too, so that an event raised since the last Tick already shows in this frame.
    TakeEvents();
    zavRenderUtils::SetOrtho(0.0f, 0.0f, 640.0f, 480.0f);
    rhiState->SetDepthTest(false);
    rhiState->SetScissorTest(false);
    rhiState->SetBlend(true);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiShaderManager->BindDefaultShader();

    // The record covers one frame: it is emptied here and DrawNumber fills it again.
    m_drawnNumbers.Reset();
    m_drawnTick = session.m_ticks;
    // Stands outside the camera test, so the picture also shows during a cinematic. It fades by
    // its own clock and does not use m_opacity, which is set after it.
    DrawGameOver();
    m_opacity = ClampByte(hud_opacity.GetInt());

    if (!camera.Active()) {
        // The tints come first so that they colour the scene and not the counters drawn over them.
        DrawTints();
        DrawHealth();
        DrawAmmo();
        DrawLifeForce();
        DrawLives();
        DrawBossBar();
        DrawAirBar();
        DrawWheel();
        DrawCrosshair();
        DrawHelp();
    }
    DrawMessages();
}

void zavHud::DrawPicture(const zavTexture *tex, float x, float y, float w, float h, uint8_t alpha) {
    if (tex == nullptr) {
        return;
    }
    // The quad spans the whole stored texture, so callers give the size at which that is drawn and
    // the ratio trims it: 256 for an image 200 wide stored in 256 gives 200.
    w *= WidthRatio(tex);
    h *= HeightRatio(tex);
    // A size of 0 asks for the image's own size, as DrawLives does for the emblem.
    if (w <= 0.0f) {
        w = static_cast<float>(tex->OrigWidth());
    }
    if (h <= 0.0f) {
        h = static_cast<float>(tex->OrigHeight());
    }
    zavTexture::Bind(tex);
    zavRenderUtils::DrawQuad(0.0f, 0.0f, 1.0f, 1.0f, x, y, w, h, 255, 255, 255, alpha);
}

void zavHud::DrawNumber(int value, float x, float y) {
    // White with the opacity in the top byte, in the 0xAABBGGRR order that hudNumber_s records.
    const uint32_t colour = (static_cast<uint32_t>(m_opacity) << 24) | 0x00FFFFFFu;
    // Every number is a count: a body's health past zero or the life a game
    // over took shows as none left.
    hudNumber_s number;
    number.text = zavStr::Format("%i", value < 0 ? 0 : value);
    number.x = x;
    number.y = y;
    number.colour = colour;
    if (m_numberFont != nullptr) {
        m_numberFont->DrawStringColor(colour, number.text.c_str(), x, y, 1.0f, false);
    }
    // Recorded even when the font is missing, so DrawnNumbers does not depend on it.
    m_drawnNumbers.Push(number);
}

void zavHud::DrawGameOver() {
    // The clock starts at 0 and moves in Tick, so the picture first appears after the next tick.
    if (!m_bGameOver || !(m_gameOverTime > 0.0f) || m_gameOverPic.Get() == nullptr) {
        return;
    }
    PushMatrices();
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    const float w = static_cast<float>(m_gameOverPic->OrigWidth());
    const float h = static_cast<float>(m_gameOverPic->OrigHeight());
    const float a = m_gameOverTime < 1.0f ? m_gameOverTime : 1.0f;
    zavTexture::Bind(m_gameOverPic.Get());
    // Centred on 160, 120 in the 320 x 240 space and faded in over the first second: at 0.5
    // seconds the alpha is 127.
    zavRenderUtils::DrawQuad(0.0f, 0.0f, 1.0f, 1.0f, 160.0f - w / 2.0f, 120.0f - h / 2.0f, w, h, 255, 255, 255,
                             static_cast<uint8_t>(255.0f * a));
    PopMatrices();
}

void zavHud::DrawTints() {
    if (gamePlayer.Locked()) {
        return;
    }
    zavPuppet *pawn = levelPawn.Puppet();
    const bool inWater = pawn != nullptr && pawn->InWater();
    // InWater only gets past this test; the water tint itself needs the stricter WLT_UNDER below,
    // so a wading pawn gets no colour.
    if (m_damageFlash <= 0 && m_pickupFlash <= 0 && m_armorFlash <= 0 && !inWater) {
        return;
    }
    PushMatrices();
    zavRenderUtils::SetOrtho(0.0f, 0.0f, 320.0f, 240.0f);
    zavTexture::Bind(renderResources.whiteTexture.Get());
    const zavArea *area = pawn != nullptr && pawn->Sector() != nullptr ? pawn->Sector()->area : nullptr;
    // A non-null area implies a non-null pawn, which is why the pawn is used here without a test
    // of its own.
    if (area != nullptr && (area->flags & AAF_ANTIGRAVITY) == 0 && pawn->GetWaterLevel() == WLT_UNDER) {
        zavBatchedVertices::AddQuadFullUV(0.0f, 0.0f, 320.0f, 240.0f, area->bytes[AREA_WATER_RGB],
                                          area->bytes[AREA_WATER_RGB + 1], area->bytes[AREA_WATER_RGB + 2], 160);
    }
    // The flash value is itself the alpha, so 192 starts at about 75 percent and thins as Tick
    // lowers it. Quads added later blend over earlier ones: water, damage, pickup, armour.
    if (m_damageFlash > 0) {
        zavBatchedVertices::AddQuadFullUV(0.0f, 0.0f, 320.0f, 240.0f, 255, 32, 32,
                                          static_cast<uint8_t>(m_damageFlash & 0xFF));
    }
    if (m_pickupFlash > 0) {
        zavBatchedVertices::AddQuadFullUV(0.0f, 0.0f, 320.0f, 240.0f, 0, 44, 148,
                                          static_cast<uint8_t>(m_pickupFlash & 0xFF));
    }
    if (m_armorFlash > 0) {
        zavBatchedVertices::AddQuadFullUV(0.0f, 0.0f, 320.0f, 240.0f, 255, 255, 0,
                                          static_cast<uint8_t>(m_armorFlash & 0xFF));
    }
    // Flat colours over the whole screen: the colour program draws them as the
    // default one does over the white texture, without a texture read for each
    // of the screen's pixels.
    rhiShaderManager->BindColorShader();
    zavBatchedVertices::DrawTriangles();
    PopMatrices();
}

void zavHud::DrawHealth() {
    DrawPicture(m_plaque.Get(), 80.0f, 410.0f, 86.0f, 40.0f, m_opacity);
    // Armour takes the place of health on the one plaque; the health number comes back once armour
    // reaches 0.
    const int armor = gamePlayer.Armor();
    if (armor > 0) {
        DrawPicture(m_armor.Get(), 32.0f, 410.75f, 48.0f, 42.0f, m_opacity);
        // One third of the armour, rounded up so that any remainder still counts: 1 to 3 show 1, 4
        // shows 2 and 100 shows 34.
        const int shown = (armor + 2) / 3;
        DrawNumber(shown < 1 ? 1 : shown, 86.0f, 420.0f);
        return;
    }
    DrawPicture(m_health.Get(), 38.0f, 410.0f, 42.0f, 44.0f, m_opacity);
    // Without a pawn there is no health to read, so the plaque and icon stand without a number.
    if (zavPuppet *pawn = levelPawn.Puppet()) {
        DrawNumber(pawn->Health(), 86.0f, 420.0f);
    }
}

zavTexture *zavHud::AmmoIcon(const zavStr &name) {
    if (name.Length() == 0) {
        return nullptr;
    }
    for (const ammoIcon_t &icon : m_ammoIcons) {
        if (strcmp(icon.name.c_str(), name.c_str()) == 0) {
            return icon.texture.Get();
        }
    }
    // The entry holds the texture's reference and callers get a borrowed pointer, good until
    // ReleaseResources empties the list.
    m_ammoIcons.Push(ammoIcon_t{name, Cache(name.c_str(), 1, 1)});
    return m_ammoIcons.Last().texture.Get();
}

void zavHud::DrawAmmo() {
    const int weapon = gamePlayer.CurrentWeapon();
    ammoInfo_s *record = WeaponAmmo(weapon, true);
    // The alternate ammunition is shown while at least one round of it is left; after that the
    // main record is, even at 0.
    if (record == nullptr || record->amount < 1) {
        record = WeaponAmmo(weapon, false);
    }
    if (record == nullptr) {
        return;
    }
    DrawPicture(m_plaque.Get(), 216.0f, 410.0f, 86.0f, 40.0f, m_opacity);
    if (const zavTexture *icon = AmmoIcon(record->icon)) {
        // This call does not go through DrawPicture, so the correction for power-of-two storage is
        // made here.
        zavRenderUtils::DrawPicColor(icon, 178.0f + record->offset, 410.0f + record->yoffset, 255, 255, 255, m_opacity,
                                     record->iconWidth * WidthRatio(icon), record->iconHeight * HeightRatio(icon));
    }
    DrawNumber(record->amount, 222.0f, 420.0f);
}

void zavHud::DrawLifeForce() {
    if (!m_lifeForceSlide.active) {
        return;
    }
    DrawPicture(m_lifeForce.Get(), m_lifeForceSlide.x, m_lifeForceSlide.y, 48.0f, 46.0f, m_opacity);
    const int count = gamePlayer.Coins();
    // The number moves with the icon and starts further left for two digits: at rest, with x at
    // 560, 7 is drawn at 544 and 12 at 528.
    DrawNumber(count, m_lifeForceSlide.x - (count >= 10 ? 32.0f : 16.0f), 48.0f);
}

void zavHud::DrawLives() {
    if (!m_livesSlide.active) {
        return;
    }
    DrawPicture(m_livesEmblem.Get(), m_livesSlide.x, m_livesSlide.y, 0.0f, 0.0f, m_opacity);
    DrawNumber(gamePlayer.Lives(), m_livesSlide.x + 64.0f, m_livesSlide.y + 64.0f);
}

void zavHud::DrawBossBar() {
    if (m_bossActor == nullptr) {
        return;
    }
    DrawPicture(m_bossBar.Get(), 192.0f, 20.0f, 256.0f, 64.0f, m_opacity);
    const zavTexture *fill = m_bossFill.Get();
    // A start health of 0 would divide by zero below, so just the frame is drawn.
    if (fill == nullptr || m_bossStartHealth <= 0) {
        return;
    }
    const float fw = static_cast<float>(fill->OrigWidth());
    // The whole fill image is squeezed, not cropped: 50 of 200 health on a fill 128 wide gives 32.
    // Its left edge stays put, so the bar empties toward the left.
    const float width = fw * static_cast<float>(m_bossActor->Health()) / static_cast<float>(m_bossStartHealth);
    // An empty bar draws no fill (a width of 0 would mean "image size").
    if (width <= 0.0f) {
        return;
    }
    zavTexture::Bind(fill);
    zavRenderUtils::DrawQuad(0.0f, 0.0f, 1.0f, 1.0f, 342.0f - fw / 2.0f, 50.0f, width,
                             static_cast<float>(fill->OrigHeight()), 255, 255, 255, m_opacity);
}

void zavHud::DrawAirBar() {
    const zavPuppet *pawn = levelPawn.Puppet();
    if (pawn == nullptr) {
        return;
    }
    // The share of air used up: an underwater time of 55 gives 0, 62.5 gives 0.5 and 70 gives 1.
    // Earlier times come out negative and hide the bar.
    float v = pawn->Drowning() ? 1.0f : (pawn->UnderwaterTime() - 55.0f) / 15.0f;
    if (v > 1.0f) {
        v = 1.0f;
    }
    if (v < 0.0f) {
        return;
    }
    // The bar fades in over the first quarter of that range, reaching full strength at v 0.25, a
    // time of 58.75.
    float fade = 4.0f * v;
    fade = fade > 1.0f ? 1.0f : fade;
    const uint8_t alpha = static_cast<uint8_t>(static_cast<float>(m_opacity) * fade);
    DrawPicture(m_airBar.Get(), 192.0f, 20.0f, 256.0f, 64.0f, alpha);
    const zavTexture *fill = m_airFill.Get();
    if (fill == nullptr) {
        return;
    }
    const float fw = static_cast<float>(fill->OrigWidth());
    const float width = fw * (1.0f - v);
    // Out of air: no fill (a width of 0 would mean "image size").
    if (width <= 0.0f) {
        return;
    }
    zavTexture::Bind(fill);
    zavRenderUtils::DrawQuad(0.0f, 0.0f, 1.0f, 1.0f, 342.0f - fw / 2.0f, 50.0f, width,
                             static_cast<float>(fill->OrigHeight()), 255, 255, 255, alpha);
}

void zavHud::DrawWheel() {
    if (!m_wheelSlide.active) {
        return;
    }
    const int pending = gamePlayer.PendingWeapon();
    // The wheel stays on screen for a while after the choice is settled, and then centres on the
    // weapon in hand.
    const int chosen = pending >= 0 ? pending : gamePlayer.CurrentWeapon();
    const int slots = gamePlayer.NumWeapons();
    zavArray<bool> owned;
    // Indexed by weapon; it borrows the length of positionMap, which has one place per weapon.
    owned.Resize(m_cWeaponWheel.positionMap.Length());
    for (unsigned i = 0; i < owned.Length(); i++) {
        owned[i] = WeaponOwned(static_cast<int>(i));
    }
    // Works out the layout that Draw uses, so it must come first; passing the slide's position
    // makes the ring travel with the slide.
    m_cWeaponWheel.Prepare(chosen, slots, owned, m_wheelSlide.x, m_wheelSlide.y);
    m_cWeaponWheel.Draw(session.m_ticks);
}

void zavHud::DrawCrosshair() {
    if (g_showcrosshair.GetInt() <= 0 || m_crosshair.Get() == nullptr) {
        return;
    }
    PushMatrices();
    // Works in window pixels, so the crosshair keeps its shape and size whatever the window's
    // proportions.
    zavRenderUtils::SetOrthoWindow();
    const float ww = static_cast<float>(sys->m_width);
    const float wh = static_cast<float>(sys->m_height);
    // The stored size, not the image size, because the quad shows the full texture: 32 wide in a
    // 1920 wide window starts at 944.
    const float w = static_cast<float>(m_crosshair->Width());
    const float h = static_cast<float>(m_crosshair->Height());
    zavTexture::Bind(m_crosshair.Get());
    zavBatchedVertices::AddQuadFullUV((ww - w) / 2.0f, (wh - h) / 2.0f, w, h, 255, 255, 255, 128);
    // DrawTints may have left the colour shader bound, which would draw this quad without its
    // texture.
    rhiShaderManager->BindDefaultShader();
    zavBatchedVertices::DrawTriangles();
    PopMatrices();
}
