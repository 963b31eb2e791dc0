#include "game/gameLocal.h"
#include "framework/wiringSlot.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/fatal.h"
#include "framework/actions.h"
#include "framework/bitMask.h"
#include "framework/cvar.h"
#include "framework/keys.h"
#include "framework/lexer.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "game/actors/actorFactory.h"
#include "game/actors/actorFx.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/animation/animActions.h"
#include "game/animation/animation.h"
#include "game/collision/cmodel.h"
#include "game/effects/emitter.h"
#include "game/effects/fxManager.h"
#include "game/effects/trailManager.h"
#include "game/gameCommands.h"
#include "game/gameCvars.h"
#include "game/gameLinks.h"
#include "game/gameScene.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/menuConfirm.h"
#include "game/playLoop.h"
#include "game/player/player.h"
#include "game/saveGame.h"
#include "game/sound/soundShader.h"
#include "game/sound/soundShaderPlay.h"
#include "game/translation.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/gameObject.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"
#include "math/mathlib.h"
#include "movie/moviePlayer.h"
#include "platform/achievements.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "renderer/font.h"
#include "renderer/pixelGrid.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiState.h"
#include "sound/sound.h"

zavGameLocal zavGame::cLocal;
zavSlot<zavGameScene> gameScene("game.scene");

namespace {
const zavWiringSlot s_scriptSlot("game.scriptHooks",
                                 [] { return Wiring_TypeOf(zavGame::cLocal.InstalledScriptHooks()); });
const zavWiringSlot s_playerSlot("game.gamePlayerHooks",
                                 [] { return Wiring_TypeOf(zavGame::cLocal.InstalledPlayerHooks()); });
}  // namespace

namespace {

zavGameScreen s_renderScreen;

// The loading screen's text colours (red in the low byte).
constexpr uint32_t LOADING_COLOUR_TOP = 0xFF7CB4B4u;
constexpr uint32_t LOADING_COLOUR_BOTTOM = 0xFF2A3F4Du;
// The message box over the title after a level could not be played.
const char *const LEVEL_FAILED_TITLE = "$str_150";
const char *const LEVEL_FAILED_TEXT = "$str_151";

void UnpackColour(uint32_t c, uint8_t out[4]) {
    out[0] = static_cast<uint8_t>(c & 0xFF);
    out[1] = static_cast<uint8_t>((c >> 8) & 0xFF);
    out[2] = static_cast<uint8_t>((c >> 16) & 0xFF);
    out[3] = static_cast<uint8_t>(c >> 24);
}

// The picture of the loading screen, held while Start runs.
zavRefPtr<zavTexture> s_loadingPicture;

// The menus' view of the game object: its menu stack, flag word, sounds and fonts.
class zavGameMenuLink : public zavMenuGameLink {
public:
    void ShowMenu(int id) override { zavGame::cLocal.ShowMenu(id); }
    void CloseMenu(bool all) override { zavGame::cLocal.CloseMenu(all); }
    void ShowConfirmMenu(const zavStr &key1, const zavStr &key2, zavMenuCallback yes) override {
        zavGame::cLocal.ShowConfirmMenu(key1.c_str(), key2.c_str(), yes);
    }
    void ShowMessageBox(const zavStr &key1, const zavStr &key2) override {
        zavGame::cLocal.ShowMessageBox(key1.c_str(), key2.c_str());
    }
    void PlaySound(const char *shader) override { zavGame::cLocal.PlaySound(shader); }
    zavFont *BigFont() override { return zavGame::cLocal.BigFont(); }
    zavFont *SmallFont() override { return zavGame::cLocal.SmallFont(); }
    void DrawBigText(const char *text, float x, float y, float scale, bool centre, uint32_t c1, uint32_t c2) override {
        zavGame::cLocal.DrawBigText(text, x, y, scale, centre, c1, c2);
    }
    void DrawSmallText(const char *text, float x, float y, float scale, bool centre, uint32_t c1,
                       uint32_t c2) override {
        zavGame::cLocal.DrawSmallText(text, x, y, scale, centre, c1, c2);
    }
    uint32_t MenuFlags() override { return zavGame::cLocal.MenuFlags(); }
    void SetMenuFlags(uint32_t flags) override { zavGame::cLocal.SetMenuFlags(flags); }
};

zavGameMenuLink s_menuLink;

// One pass of a shadowed text: colours packed 0xAABBGGRR.
void DrawTextPass(zavFont *font, const char *text, float x, float y, float scale, bool centre, uint32_t c1,
                  uint32_t c2) {
    uint8_t top[4];
    uint8_t bottom[4];
    UnpackColour(c1, top);
    UnpackColour(c2, bottom);
    font->DrawString(text, x, y, scale, centre, top, bottom);
}

void DrawShadowed(zavFont *font, float offset, const char *text, float x, float y, float scale, bool centre,
                  uint32_t c1, uint32_t c2) {
    if (font == nullptr || text == nullptr) {
        return;
    }
    if (centre) {
        // Centred as the font centres (a tiny scale counts as 1), so the
        // start can go to the pixel grid.
        x = zavMath::FloorFast(x - font->StringWidth(text, scale <= 0.01f ? 1.0f : scale, 0) * 0.5f);
    }
    // Each pass starts on a whole pixel: the same text looks the same on
    // every row of a list, whatever fraction of a pixel the row falls on.
    float sx = x + offset * scale;
    float sy = y + offset * scale;
    zavPixelGrid::Snap(sx, sy);
    zavPixelGrid::Snap(x, y);
    DrawTextPass(font, text, sx, sy, scale, false, zavGameLocal::ShadowColour(c1), zavGameLocal::ShadowColour(c2));
    DrawTextPass(font, text, x, y, scale, false, c1, c2);
}

}  // namespace

void zavGameLocal::InstallMenuLinks() { Menu_SetGameLink(&s_menuLink); }

// --- The default screen: the render resources ---

zavFont *zavGameScreen::LoadFont(const char *name) { return zavFont::Load(name); }

void zavGameScreen::ShowLoadingScreen(const char *picture, zavFont *bigFont) {
    s_loadingPicture = renderResources->CacheTexture(zavStr(picture), 1, 1);
    rhiState->Clear(RHI_CLEAR_ALL);
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    rhiState->SetDepthTest(false);
    rhiState->SetBlend(true);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    if (s_loadingPicture.Get() != nullptr) {
        zavRenderUtils::DrawFullscreenPic(s_loadingPicture.Get(), 0.0f, 0.0f, 1.0f, 1.0f, 255, 255, 255, 255);
    }
    if (bigFont != nullptr) {
        uint8_t top[4];
        uint8_t bottom[4];
        UnpackColour(LOADING_COLOUR_TOP, top);
        UnpackColour(LOADING_COLOUR_BOTTOM, bottom);
        bigFont->DrawString("LOADING", 160.0f, 120.0f, 0.5f, true, top, bottom);
    }
    rhiState->SwapBuffers();
}

void zavGameScreen::EndLoadingScreen() { s_loadingPicture = nullptr; }

void zavGameScreen::DrawStatLine(const char *label, int value) { zavRenderUtils::DrawStatLine(label, ": %i", value); }

void zavGameScreen::MoveStatLine(float dy) {
    zavRenderUtils::SetStatLineCursor(zavRenderUtils::GetStatLineCursor() + dy);
}

// --- Records ---

zavHubInfo::zavHubInfo() = default;
zavHubInfo::~zavHubInfo() = default;
zavHubInfo::zavHubInfo(zavHubInfo &&) noexcept = default;
zavHubInfo &zavHubInfo::operator=(zavHubInfo &&) noexcept = default;

// --- Construction and hooks ---

zavGameLocal::zavGameLocal()
    : m_pScriptHooks(nullptr), m_pPlayerHooks(nullptr), m_pPlayLoop(&playLoop), m_pScreen(&s_renderScreen) {}

zavGameLocal::~zavGameLocal() {
    // The ammunition nodes live in the "static" heap, purged before static
    // objects go; the other lists free their own storage.
    m_environmentList.Reset();
    m_hubInfoList.clear();
    m_menuStack.Reset();
    m_mouseStateStack.Reset();
    m_gameVariables.Empty();
    m_soundLookup.Reset();
    m_musicLookup.Reset();
    m_fxLookup.Reset();
}

void zavGameLocal::SetScriptHooks(zavGameScriptHooks *hooks) { m_pScriptHooks = hooks; }
void zavGameLocal::SetPlayerHooks(zavGamePlayerHooks *hooks) { m_pPlayerHooks = hooks; }
void zavGameLocal::SetScreen(zavGameScreen *screen) { m_pScreen = screen != nullptr ? screen : &s_renderScreen; }

zavGameScriptHooks &zavGameLocal::ScriptHooks() {
    zavCheck(m_pScriptHooks != nullptr);
    return *m_pScriptHooks;
}
zavGamePlayerHooks &zavGameLocal::PlayerHooks() {
    zavCheck(m_pPlayerHooks != nullptr);
    return *m_pPlayerHooks;
}

// --- Init ---

void zavGameLocal::CreateSaveDirectory() { saveGames->CreateSaveDirectory(); }

void zavGameLocal::Init() {
    m_pPlayer = PlayerHooks().Player();
    CreateSaveDirectory();
    // Before the configuration, so its bind lines find their actions.
    if (!m_actionsAdded) {
        static const char *const actions[] = {"attack",      "jump",      "forward",   "backward",  "strafeleft",
                                              "straferight", "+weapnext", "+weapprev", "mapzoomin", "mapzoomout"};
        for (int i = 0; i < 10; i++) {
            Action_Add(static_cast<uint8_t>(i), actions[i]);
        }
        m_actionsAdded = true;
    }
    const bool haveConfig = sys->ReadConfigFile("config.cfg");
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadPaks();
    // Only now: the defaults may come from a package.
    if (!haveConfig) {
        sys->ReadConfigFile("default.cfg");
    }

    m_gameVariables.Empty();
    static const char *const variables[][2] = {
        {"g_difficulty", "1"},    {"g_newgame", "0"},        {"g_startmap", "none"},
        {"g_restartmap", "none"}, {"g_trainingmap", "none"}, {"g_creditsmap", "none"},
        {"g_hubmapid", "0"},      {"g_hubwarptid", "0"},     {"g_resetboss", "0"},
    };
    for (const auto &v : variables) {
        m_gameVariables.Add(v[0], v[1]);
    }

    LoadDefinitions();
    translation->Init();
    trailManager.Init();
    ScriptHooks().Init();

    fxManager.SetDamageDefinitions(&m_damageDefs);
    SetAnimActionDefinitions(&m_animActionDefs);
    // Classes that maps and definitions name but no code refers to: keeps
    // the linker from dropping them and their registrations.
    (void)&zavEmitter::Type;
    (void)&zavAmbience::Type;
    (void)&zavAI::Type;

    m_gameSpeed = 1.0f;
    m_targetGameSpeed = 1.0f;
    m_bPaused = false;

    const int runmap = sys->CheckParam("-runmap");
    if (runmap != 0 && runmap < sys->GetArgc() - 1) {
        EnableCheats();
        m_pendingState = GS_LOADMAP;
        m_pendingMapName = sys->GetArgv(runmap + 1);
    }
}

void zavGameLocal::LoadDefinitions() {
    // A second load (tests) starts over.
    m_actorDefs.Clear();
    m_cWeaponDefs.Clear();
    m_mapDefs.Clear();
    m_bossWarpDefs.Clear();
    m_environmentDefs.Clear();
    m_animActionDefs.Clear();
    m_ammoDefs.Clear();
    m_damageDefs.Clear();
    m_footstepDefs.Clear();
    m_headTrackDefs.Clear();

    m_actorDefs.LoadDirectory("defs/actors/");
    m_cWeaponDefs.LoadFile("defs/weaponInfo.txt");
    m_mapDefs.LoadFile("defs/mapInfo.txt");
    m_bossWarpDefs.LoadFile("defs/bossWarps.txt");
    m_environmentDefs.LoadFile("defs/environmentInfo.txt");
    m_animActionDefs.LoadFile("defs/animActions.txt");
    m_ammoDefs.LoadFile("defs/ammoInfo.txt");
    m_damageDefs.LoadFile("defs/damageInfo.txt");
    m_footstepDefs.LoadFile("defs/footstepInfo.txt");
    m_headTrackDefs.LoadFile("defs/headTrackInfo.txt");
    LoadFileLookup("defs/fileLookup.txt");
}

void zavGameLocal::LoadFileLookup(const char *fileName) {
    m_soundLookup.Reset();
    m_musicLookup.Reset();
    m_fxLookup.Reset();

    zavLexer *lexer = zavParser::Open(fileName);
    if (lexer == nullptr) {
        return;
    }
    // The entries read before a syntax error stay; the rest are refused.
    if (!zavParser::Recover([&] { ParseFileLookup(lexer); })) {
        sys->Warning("zavGameLocal::LoadFileLookup: %s is damaged: the entries after the error are refused\n",
                     fileName);
    }
    zavParser::Close();
}

void zavGameLocal::ParseFileLookup(zavLexer *lexer) {
    zavArray<zavStr> *list = nullptr;
    while (lexer->Find()) {
        if (lexer->tokenType == TT_IDENTIFIER) {
            if (std::strcmp(lexer->token, "Sounds") == 0) {
                list = &m_soundLookup;
            } else if (std::strcmp(lexer->token, "Music") == 0) {
                list = &m_musicLookup;
            } else if (std::strcmp(lexer->token, "Fx") == 0) {
                list = &m_fxLookup;
            }
            continue;
        }
        if (lexer->tokenType != TT_LBRACE || list == nullptr) {
            continue;
        }
        while (true) {
            // A block still open at the end of the text is an error.
            if (!lexer->Find()) {
                lexer->AssureTokenType(TT_RBRACE);
            }
            if (lexer->tokenType == TT_RBRACE) {
                break;
            }
            if (lexer->tokenType != TT_DOLLAR) {
                continue;
            }
            lexer->ExpectNextToken(TT_NUMBER);
            const long index = std::strtol(lexer->token, nullptr, 10);
            if (index < 0 || index >= MAX_FILE_LOOKUP) {
                zavParser::Error("file lookup number %s out of range (0 to %i)", lexer->token, MAX_FILE_LOOKUP - 1);
            }
            lexer->ExpectNextToken(TT_EQUALS);
            lexer->ExpectNextToken(TT_STRING);
            const unsigned n = static_cast<unsigned>(index);
            if (list->Length() < n + 1) {
                list->Resize(n + 1);
            }
            (*list)[n] = lexer->stringToken;
        }
    }
}

// --- Tables ---

void zavGameLocal::BuildAmmoTable() {
    m_ammoTable.DeleteAll();
    const zavArray<zavStr> &names = m_ammoDefs.GetNames();
    for (unsigned i = 0; i < names.Length(); i++) {
        const zavDict *dict = m_ammoDefs.Find(names[i].c_str());
        zavCheck(dict != nullptr);
        ammoInfo_t *ammo = m_ammoTable.Add(names[i].c_str());
        dict->GetInt("max", ammo->max, 1);
        dict->GetInt("maxBackpack", ammo->maxBackpack, 1);
        dict->GetFloat("offset", ammo->offset, 0.0f);
        dict->GetFloat("yoffset", ammo->yoffset, 0.0f);
        dict->GetFloat("icon_width", ammo->iconWidth, 0.0f);
        dict->GetFloat("icon_height", ammo->iconHeight, 0.0f);
        dict->GetString("icon", ammo->icon);
    }
}

void zavGameLocal::BuildWeaponSlots() {
    const int count = static_cast<int>(m_cWeaponDefs.GetNames().Length());
    if (count < 1) {
        // The game data always has weapons; without them the player gets none.
        sys->Warning("zavGameLocal::BuildWeaponSlots: no weapon definitions in defs/weaponInfo.txt\n");
        return;
    }
    PlayerHooks().SetupWeapons(count);
}

namespace {

// The largest index of an indexed manager's blocks, -1 without any.
int LargestIndex(const zavIndexDefManager &defs) {
    int largest = -1;
    defs.GetEntries().ForEach([&](const zavHashList<zavDict>::hashKey_t &node) {
        if (node.index > largest) {
            largest = node.index;
        }
    });
    return largest;
}

}  // namespace

void zavGameLocal::BuildHubTable() {
    m_hubInfoList.clear();
    m_pCurrentHub = nullptr;
    m_pPersistentData = nullptr;

    int largest = LargestIndex(m_mapDefs);
    if (largest < 1) {
        return;
    }
    if (largest >= MAX_HUBS) {
        sys->Warning("zavGameLocal::BuildHubTable: hubs past %i in defs/mapInfo.txt are ignored\n", MAX_HUBS - 1);
        largest = MAX_HUBS - 1;
    }
    m_hubInfoList.resize(static_cast<size_t>(largest) + 1);
    for (int i = 0; i <= largest; i++) {
        const zavDict *dict = m_mapDefs.GetEntry(i);
        if (dict == nullptr) {
            continue;
        }
        zavHubInfo &hub = m_hubInfoList[static_cast<size_t>(i)];
        dict->GetString("title", hub.title);
        dict->GetStringArray("map", hub.maps);
        dict->GetStringArray("script", hub.scripts);
        zavArray<int16_t> ids;
        dict->GetShortArray("mapid", ids);
        hub.mapIds.Resize(ids.Length());
        for (unsigned k = 0; k < ids.Length(); k++) {
            hub.mapIds[k] = static_cast<uint16_t>(ids[k]);
        }
        dict->GetInt("keys", hub.keyCount, 0);
        hub.remainingKeys = hub.keyCount;
        hub.keyBits = 0;
        dict->GetFloatArray("maxDistance", hub.drawDistances);

        unsigned total = hub.maps.Length();
        if (hub.scripts.Length() > total) {
            total = hub.scripts.Length();
        }
        if (hub.mapIds.Length() > total) {
            total = hub.mapIds.Length();
        }
        if (total == 0) {
            // Broken data: a hub without maps keeps no per-map records.
            sys->Warning("zavGameLocal::BuildHubTable: hub %i has no map, script or mapid\n", i);
            continue;
        }
        hub.persistData.reset(new zavWorldPersistentMasks[total]);
        hub.numPersistData = total;
        hub.secrets.Resize(total);
        for (unsigned k = 0; k < total; k++) {
            hub.secrets[k] = 0;
        }
    }
}

void zavGameLocal::BuildEnvironmentTable() {
    m_environmentList.Reset();
    unsigned count = 0;
    while (m_environmentDefs.GetEntry(static_cast<int>(count)) != nullptr) {
        count++;
    }
    if (count == 0) {
        return;
    }
    m_environmentList.Resize(count);
    for (unsigned i = 0; i < count; i++) {
        const zavDict *dict = m_environmentDefs.GetEntry(static_cast<int>(i));
        zavEnvironmentInfo &env = m_environmentList[i];
        dict->GetInt("randomFactor", env.randomFactor, 0);
        dict->GetInt("reverbType", env.reverbType, -1);
        env.sounds.Reset();
        dict->GetStringArray("sound", env.sounds);
    }
}

const char *zavGameLocal::GetMapNameFromID(uint16_t id) const {
    for (const zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.mapIds.Length() && k < hub.maps.Length(); k++) {
            if (hub.mapIds[k] == id) {
                return hub.maps[k].c_str();
            }
        }
    }
    if (!m_hubInfoList.empty() && m_hubInfoList[0].maps.Length() > 0) {
        return m_hubInfoList[0].maps[0].c_str();
    }
    return "";
}

const char *zavGameLocal::GetHubNameFromID(uint16_t id) const {
    for (const zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.mapIds.Length(); k++) {
            if (hub.mapIds[k] == id) {
                return hub.title.c_str();
            }
        }
    }
    return m_hubInfoList.empty() ? "" : m_hubInfoList[0].title.c_str();
}

// --- Start ---

void zavGameLocal::Start() {
    // The engine's own generator until the first state change reseeds it.
    m_randomSeed = static_cast<uint32_t>(std::time(nullptr));
    if (sys->CheckParam("-skipintromovies") == 0 && g_showintromovie.GetInt() > 0) {
        moviePlayer->PlayVideo("movies/Orvenlake.avi");
    }
    m_pSmallFont = m_pScreen->LoadFont("halvosmfont");
    m_pBigFont = m_pScreen->LoadFont("halvofont");

    zavLocalTime now = {};
    sys->GetLocalTime(now);
    m_pScreen->ShowLoadingScreen((now.second & 1) == 0 ? "gfx/loadback.png" : "gfx/loadback2.png", m_pBigFont);

    zavAnimManager::Init();
    Snd_LoadShaders();
    fxManager.ResetObjects();
    actorFxManager.Init();

    BuildAmmoTable();
    BuildWeaponSlots();
    BuildHubTable();
    BuildEnvironmentTable();

    zavMenu::InitAll();
    if (m_pPlayLoop != nullptr) {
        m_pPlayLoop->Init();
    }
    PlayerHooks().ResetForNewGame();
    m_pScreen->EndLoadingScreen();
}

// --- Tick ---

void zavGameLocal::SwitchState() {
    StopAllSounds();
    m_pCurrentLoop->Stop();
    if (m_pCurrentMenu != nullptr) {
        m_pCurrentMenu->DeselectItems();
        CloseMenu(false);
    }
    session->m_bResetTiming = true;

    if (m_pendingState == GS_LOADMAP) {
        m_pendingState = 0;
        m_pCurrentLoop = &m_nullLoop;
        LoadNewMap();
        return;
    }
    if (m_pendingState == GS_LEVEL && m_pPlayLoop != nullptr) {
        m_pCurrentLoop = m_pPlayLoop;
    } else {
        m_pCurrentLoop = &m_nullLoop;
    }
    m_gameState = m_pendingState;
    m_pendingState = 0;

    const int32_t ms = static_cast<int32_t>(timerSys->GetTicks());
    zavMath::SetSeed(static_cast<uint32_t>(ms >> 4));
    m_randomSeed = zavMath::GetSeed();
    if (m_gameState == GS_LEVEL) {
        m_bLevelFailed = false;
    }
    m_pCurrentLoop->Start();
    if (m_gameState != GS_LEVEL && m_pendingState == 0) {
        ShowTitleAfterLevel();
    }
}

void zavGameLocal::ShowTitleAfterLevel() {
    // Out of a level nothing but a menu reads input: without one the
    // player would face a black screen that ignores every key.
    if (m_pCurrentMenu == nullptr) {
        ShowMenu(MENU_MAIN);
    }
    if (m_bLevelFailed) {
        m_bLevelFailed = false;
        ShowMessageBox(LEVEL_FAILED_TITLE, LEVEL_FAILED_TEXT);
    }
}

void zavGameLocal::AbandonLevel() {
    m_bLevelFailed = true;
    m_pendingState = GS_NONE;
}

void zavGameLocal::TickSpeed() {
    const double current = m_gameSpeed;
    const double next = current + (1.0 / m_gameSpeedBlend) * (static_cast<double>(m_targetGameSpeed) - current);
    m_gameSpeed = static_cast<float>(next);
    if (m_targetGameSpeed >= 1.0f && m_gameSpeed >= 0.99f) {
        m_gameSpeed = 1.0f;
    }
}

void zavGameLocal::Tick() {
    if (m_pendingState != 0) {
        SwitchState();
        return;
    }
    if (m_pPreviousMenu != nullptr) {
        m_pPreviousMenu->fade -= 0.05f;
        if (m_pPreviousMenu->fade < 0.0f) {
            m_pPreviousMenu->fade = 0.0f;
        }
    }
    if (m_pCurrentMenu != nullptr) {
        m_pCurrentMenu->Tick();
    } else {
        PlayerHooks().BuildCommand();
    }
    if (!m_bPaused) {
        m_pCurrentLoop->Tick();
    } else if (m_gameState == GS_LEVEL && m_pPlayLoop != nullptr) {
        m_pPlayLoop->TickPaused();
    }
    PlayerHooks().ClearTickCommand();
    TickSpeed();
    // A select pressed and released within this tick was seen only as a
    // press (a button acts on the release): the release waits for the next
    // tick, so a tap or a click activates once. The menus read the word
    // through their link until the game installs one.
    const uint32_t select = MCF_SELECT | MCF_SELECT_RELEASED;
    const uint32_t carried = (Menu_GameLink().MenuFlags() & select) == select ? MCF_SELECT_RELEASED : 0u;
    m_menuFlags = carried;
    Menu_GameLink().SetMenuFlags(carried);
    UpdateSoundListener();
    fxManager.SetPerPolyCollision(g_perpolyparticlecollision.GetInt() > 0);
    m_tickCount++;
}

void zavGameLocal::SetGameSpeed(float target, float blend) {
    m_targetGameSpeed = target < 0.0f ? 0.0f : (target > 1.0f ? 1.0f : target);
    // Also keeps a NaN blend out of the division.
    m_gameSpeedBlend = blend >= 1.0f ? blend : 1.0f;
}

int zavGameLocal::GetDifficulty() const {
    int difficulty = 1;
    m_gameVariables.GetInt("g_difficulty", difficulty, 1);
    return difficulty;
}

void zavGameLocal::EnableCheats() {
    if (CheatsUsed()) {
        return;
    }
    sys->Warning("Cheats have been enabled. All achievements will be disabled.\n");
    SetCheatsUsed(true);
}

bool zavGameLocal::CheatsUsed() const { return (g_cheatFlags & CHEAT_FLAG_ENABLED) != 0; }

void zavGameLocal::SetCheatsUsed(bool used) {
    g_cheatFlags = used ? (g_cheatFlags | CHEAT_FLAG_ENABLED) : (g_cheatFlags & ~CHEAT_FLAG_ENABLED);
}

void zavGameLocal::StopAllSounds() {
    Snd_StopAllShaderSounds();
    const int sources = soundSystem->GetNumSources();
    for (int i = 0; i < sources; i++) {
        soundSystem->StopSound(i);
    }
}

void zavGameLocal::UpdateSoundListener() {
    zavVec3 origin;
    float yaw = 0.0f;
    float pitch = 0.0f;
    if (camera.Active()) {
        origin = camera.origin;
        yaw = camera.yaw;
        pitch = camera.pitch;
    } else if (m_pPlayerPuppet != nullptr) {
        origin = m_pPlayerPuppet->m_vOrigin;
        yaw = m_pPlayerPuppet->Yaw();
        pitch = m_pPlayerPuppet->Pitch();
    }
    // The sound system reads rows 0-2 as the listener's right, up and
    // backward axes in columns 0, 1 and 2 (OpenAL's at is minus column 2).
    // Facing (sin yaw, cos yaw) in the z-up world; a positive pitch looks
    // down.
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const zavVec3 forward(sy * cp, cy * cp, -sp);
    const zavVec3 right(cy, -sy, 0.0f);
    const zavVec3 up(sy * sp, cy * sp, cp);
    float *m = soundSystem->m_listener;
    for (int row = 0; row < 3; row++) {
        m[row * 4 + 0] = right[row];
        m[row * 4 + 1] = up[row];
        m[row * 4 + 2] = -forward[row];
        m[row * 4 + 3] = 0.0f;
    }
    m[12] = origin.x;
    m[13] = origin.y;
    m[14] = origin.z;
    m[15] = 1.0f;
    Snd_UpdateShaderSounds();
}

// --- Map changes ---

void zavGameLocal::ChangeMap(const char *mapName) {
    m_pendingMapName = mapName != nullptr ? mapName : "";
    m_pendingState = GS_LOADMAP;
}

void zavGameLocal::EnterHubOf(const char *mapName) {
    m_pCurrentHub = nullptr;
    m_pPersistentData = nullptr;
    for (zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.maps.Length(); k++) {
            if (std::strcmp(hub.maps[k].c_str(), mapName) != 0) {
                continue;
            }
            if (k < hub.numPersistData) {
                m_currentMapId = k < hub.mapIds.Length() ? hub.mapIds[k] : 0xFFFF;
                m_pCurrentHub = &hub;
                m_pPersistentData = &hub.persistData[k];
            }
            break;
        }
        if (m_pPersistentData != nullptr) {
            break;
        }
    }
}

void zavGameLocal::LoadNewMap() {
    const bool saveGame = saveGames->LoadRequested();
    if (saveGame) {
        saveGames->ApplySaveGame();
    }
    EnterHubOf(m_pendingMapName.c_str());
    if (m_pPersistentData == nullptr) {
        sys->Warning(
            "zavGameLocal::LoadNewMap: No hub/persistent data associated with this map. Save games will not "
            "work\n");
    }
    const bool loaded = world->LoadMap(m_pendingMapName.c_str());
    if (loaded) {
        m_currentMapName = m_pendingMapName;
        m_pendingState = GS_LEVEL;
    } else {
        sys->Warning("zavGameLocal::LoadNewMap: %s could not be loaded\n", m_pendingMapName.c_str());
        AbandonLevel();
    }
    if (saveGame) {
        saveGames->FinishMapLoad(loaded);
    }
}

void zavGameLocal::ChangeMapFromID(uint16_t id) {
    for (const zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.mapIds.Length(); k++) {
            if (hub.mapIds[k] != id) {
                continue;
            }
            // An id without a file name of its own requests nothing.
            if (k < hub.maps.Length()) {
                ChangeMap(hub.maps[k].c_str());
            }
            return;
        }
    }
}

void zavGameLocal::ResetHubPersistence() {
    for (zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.secrets.Length(); k++) {
            hub.secrets[k] = 0;
        }
        hub.remainingKeys = hub.keyCount;
        hub.keyBits = 0;
        // Masks are made by the first load of their map.
        for (uint32_t k = 0; k < hub.numPersistData; k++) {
            for (zavBitMask *mask : {&hub.persistData[k].actorMask, &hub.persistData[k].sectorMask}) {
                if (mask->Size() > 0) {
                    mask->Clear();
                }
            }
        }
    }
}

bool zavGameLocal::NamesMap(const zavStr &value) {
    return value.Length() > 0 && std::strcmp(value.c_str(), "none") != 0;
}

void zavGameLocal::NewGame(const char *variable, bool orCurrentMap) {
    CloseMenu(true);
    ResetHubPersistence();
    saveGames->ResetHubPersistentData();
    m_gameVariables.SetValue("g_newgame", "1");
    if (!ScriptHooks().CallFunction("void newgame(void)")) {
        // The script may come from a mod: its failure (already named) ends
        // this new game on the title, not the program.
        m_gameVariables.SetValue("g_newgame", "0");
        sys->Warning("zavGameLocal::NewGame: newgame() failed; the game is not started\n");
        if (m_gameState == GS_LEVEL) {
            AbandonLevel();
        } else {
            m_bLevelFailed = true;
            ShowTitleAfterLevel();
        }
        return;
    }
    const zavKeyValue *kv = variable != nullptr ? m_gameVariables.Find(variable) : nullptr;
    if (kv == nullptr) {
        return;
    }
    // A copy: the script or the request may touch the dictionary.
    zavStr map(kv->value);
    if (orCurrentMap && !NamesMap(map) && m_currentMapName.Length() > 0) {
        map = m_currentMapName;
    }
    if (m_gameState == GS_LEVEL) {
        playLoop.ChangeMap(map.c_str());
    } else {
        ChangeMap(map.c_str());
    }
}

void zavGameLocal::Restart() {
    const zavKeyValue *kv = m_gameVariables.Find("g_restartmap");
    if (kv == nullptr || NamesMap(kv->value) || m_gameState != GS_LEVEL) {
        NewGame("g_restartmap", true);
        return;
    }
    CloseMenu(true);
    if (!saveGames->RestartLevel()) {
        NewGame("g_restartmap", true);
    }
}

bool zavGameLocal::GetHubKeyInfo(int hub, int &keyCount, int &remainingKeys, int &keyBits) const {
    if (hub < 0 || static_cast<size_t>(hub) >= m_hubInfoList.size()) {
        return false;
    }
    const zavHubInfo &h = m_hubInfoList[static_cast<size_t>(hub)];
    keyCount = h.keyCount;
    remainingKeys = h.remainingKeys;
    keyBits = h.keyBits;
    return true;
}

float zavGameLocal::ExtendedDrawDistance() const {
    if (m_pCurrentHub == nullptr || g_extendeddrawdistance.GetInt() <= 0) {
        return 0.0f;
    }
    const zavHubInfo &hub = *m_pCurrentHub;
    for (unsigned k = 0; k < hub.mapIds.Length(); k++) {
        if (hub.mapIds[k] == m_currentMapId) {
            return k < hub.drawDistances.Length() ? hub.drawDistances[k] : 0.0f;
        }
    }
    return 0.0f;
}

float zavGameLocal::ExtendedDrawDistanceSquared() const {
    const float d = ExtendedDrawDistance();
    return d * d;
}

void zavGameLocal::PlaySound(const char *shader) {
    if (shader != nullptr) {
        Snd_PlayShader(zavStr(shader), 1.0f, nullptr, nullptr, false, false);
    }
}

void zavGameLocal::PlayMusicByIndex(int index) {
    if (index < 0 || static_cast<unsigned>(index) >= m_musicLookup.Length()) {
        return;
    }
    const zavStr &name = m_musicLookup[static_cast<unsigned>(index)];
    if (name.Length() > 0) {
        soundSystem->PlayMusic(name, true);
    }
}

// --- Menus ---

void zavGameLocal::ShowMenu(int id) {
    zavMenu *menu = zavMenu::Get(id);
    if (menu == nullptr) {
        return;
    }
    if (m_pCurrentMenu == nullptr) {
        m_pPreviousMenu = nullptr;
    } else if (m_pCurrentMenu == menu) {
        return;
    } else {
        m_pCurrentMenu->DeselectItems();
        m_pPreviousMenu = m_pCurrentMenu;
    }
    m_pCurrentMenu = menu;
    menu->DeselectItems();
    menu->Show();
    m_menuStack.Push(id);
    if (m_menuStack.Length() == 1) {
        m_mouseStateStack.Push(!inputSys->grabWanted && session->m_bDrawCursor);
        inputSys->grabWanted = false;
        session->m_bDrawCursor = true;
        if (!camera.Active()) {
            m_bPaused = true;
        }
    }
}

void zavGameLocal::CloseMenu(bool all) {
    if (m_pCurrentMenu != nullptr) {
        m_pCurrentMenu->DeselectItems();
        m_pPreviousMenu = m_pCurrentMenu;
    }
    if (all) {
        m_menuStack.Reset();
        m_mouseStateStack.Reset();
        session->m_bDrawCursor = false;
        inputSys->grabWanted = true;
        m_bPaused = false;
        m_pCurrentMenu = nullptr;
        m_pPreviousMenu = nullptr;
        return;
    }
    m_menuStack.Pop();
    if (m_menuStack.Length() > 0) {
        m_pCurrentMenu = zavMenu::Get(m_menuStack.Last());
        if (m_pCurrentMenu != nullptr) {
            m_pCurrentMenu->Show();
        }
        return;
    }
    m_pCurrentMenu = nullptr;
    if (m_mouseStateStack.Length() > 0 && !m_mouseStateStack.Last()) {
        inputSys->grabWanted = true;
        inputSys->CenterMouse();
        session->m_bDrawCursor = false;
        m_bPaused = false;
    }
    m_mouseStateStack.Pop();
}

void zavGameLocal::ShowConfirmMenu(const char *titleKey, const char *textKey, zavMenuCallback yes) {
    // Fill translates the keys itself.
    zavMenuConfirm::Fill(zavStr(titleKey != nullptr ? titleKey : ""), zavStr(textKey != nullptr ? textKey : ""), yes);
    ShowMenu(MENU_CONFIRM);
}

void zavGameLocal::ShowMessageBox(const char *titleKey, const char *textKey) {
    zavMenuMessageBox::Fill(zavStr(titleKey != nullptr ? titleKey : ""), zavStr(textKey != nullptr ? textKey : ""));
    ShowMenu(MENU_MESSAGEBOX);
}

uint32_t zavGameLocal::ShadowColour(uint32_t colour) {
    const uint32_t r = ((colour & 0xFFu) >> 2);
    const uint32_t g = (((colour >> 8) & 0xFFu) >> 2);
    const uint32_t b = (((colour >> 16) & 0xFFu) >> 2);
    return (colour & 0xFF000000u) | (b << 16) | (g << 8) | r;
}

void zavGameLocal::DrawBigText(const char *text, float x, float y, float scale, bool centre, uint32_t colour1,
                               uint32_t colour2) {
    DrawShadowed(m_pBigFont, 4.0f, text, x, y, scale, centre, colour1, colour2);
}

void zavGameLocal::DrawSmallText(const char *text, float x, float y, float scale, bool centre, uint32_t colour1,
                                 uint32_t colour2) {
    DrawShadowed(m_pSmallFont, 2.0f, text, x, y, scale, centre, colour1, colour2);
}

void zavGameLocal::DrawBigTextByIndex(int index, float x, float y, float scale, bool centre, uint32_t colour1,
                                      uint32_t colour2) {
    DrawBigText(translation->GetString(index), x, y, scale, centre, colour1, colour2);
}

void zavGameLocal::DrawSmallTextByIndex(int index, float x, float y, float scale, bool centre, uint32_t colour1,
                                        uint32_t colour2) {
    DrawSmallText(translation->GetString(index), x, y, scale, centre, colour1, colour2);
}

// --- Draw and input ---

void zavGameLocal::Draw() {
    if (m_pendingState != 0) {
        return;
    }
    m_pCurrentLoop->Draw();
    if (m_pPreviousMenu != nullptr) {
        m_pPreviousMenu->Draw();
    }
    if (m_pCurrentMenu != nullptr) {
        m_pCurrentMenu->Draw();
    }
    ScriptHooks().DrawStats();
    fxManager.DrawStats();
    trailManager.DrawStats();
    DrawGameStats();
}

void zavGameLocal::DrawGameStats() {
    if (gameCommandFlags.statSound) {
        int playing = 0;
        const int sources = soundSystem->GetNumSources();
        for (int i = 0; i < sources; i++) {
            if (soundSystem->SoundPlaying(i)) {
                playing++;
            }
        }
        m_pScreen->DrawStatLine("Active Sounds", playing);
        m_pScreen->DrawStatLine("Sound Shader Size", Snd_NumShaderSounds());
        m_pScreen->MoveStatLine(16.0f);
    }
    if (gameCommandFlags.statObject) {
        m_pScreen->DrawStatLine("Game Objects", m_numTickedObjects);
        m_pScreen->MoveStatLine(16.0f);
    }
}

bool zavGameLocal::ProcessInput(const gameEvent *ev) {
    switch (ev->type) {
        case ev_keydown:
        case ev_mousedown:
        case ev_joybtndown:
            Key_HandleEvent(ev->type, ev->data1, false);
            break;
        case ev_keyup:
        case ev_mouseup:
        case ev_joybtnup:
            Key_HandleEvent(ev->type, ev->data1, true);
            break;
        case ev_mouse:
            PlayerHooks().SetMouseMotion(ev->data1, ev->data2);
            break;
        case ev_joystick:
            PlayerHooks().SetJoystickAxes(ev);
            break;
        default:
            break;
    }
    if (m_pCurrentMenu != nullptr) {
        return m_pCurrentMenu->ProcessInput(ev);
    }
    return m_pCurrentLoop->ProcessInput(ev);
}

// --- Stop and bug reports ---

void zavGameLocal::Stop() {
    StopAllSounds();
    saveGames->CancelLoad();
    GameHud().ClearBossActor();
    gameScene->ShutdownScene();
    PlayerHooks().Shutdown();
    camera.Reset();
    ScriptHooks().ClearLevelScript();
    builtinCinematic = zavCinematic{};

    zavAnimManager::Shutdown();
    // Stops the shader sounds before their entries go.
    Snd_FreeShaders();
    trailManager.Shutdown();
    actorFxManager.Shutdown();
    // Effect files point into the sprite and lens-flare caches, which the
    // renderer frees after the game stops.
    fxManager.Shutdown();

    sys->WriteConfigFile();
    world->UnloadMap();
    m_soundLookup.Reset();
    m_musicLookup.Reset();
    // The hubs' persistent records are blocks of "static", which goes at quit.
    m_hubInfoList.clear();
}

void zavGameLocal::PrintInfo(FILE *f) {
    if (m_gameState != GS_LEVEL) {
        sys->Warning("zavGameLocal::PrintInfo: No level is loaded!\n");
        return;
    }
    std::fprintf(f, "------------Bugit Debug Command-------------\n");
    float x = 0.0f, y = 0.0f, z = 0.0f, yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    int sector = -1;
    if (zavWorldObject *puppet = PlayerHooks().Puppet()) {
        x = puppet->Origin().x;
        y = puppet->Origin().y;
        z = puppet->Origin().z;
        sector = puppet->SectorIndex();
        yaw = puppet->Yaw();
        pitch = puppet->Pitch();
        roll = puppet->Roll();
    }
    std::fprintf(f, "bugitgo %f %f %f %i %f %f %f\n", static_cast<double>(x), static_cast<double>(y),
                 static_cast<double>(z), sector, static_cast<double>(yaw), static_cast<double>(pitch),
                 static_cast<double>(roll));
    std::fprintf(f, "\n");
    PlayerHooks().PrintInfo(f);

    std::fprintf(f, "\n------------Game Info-------------\n");
    std::fprintf(f, "Map = %s\n", GetMapNameFromID(m_currentMapId));
    std::fprintf(f, "Hub = %s\n", GetHubNameFromID(m_currentMapId));
    std::fprintf(f, "Difficulty = %i\n", GetDifficulty());

    std::fprintf(f, "\n------------Game Variables-------------\n");
    for (unsigned b = 0; b < m_gameVariables.BucketCount(); b++) {
        const zavArray<zavKeyValue> &bucket = m_gameVariables.Bucket(b);
        for (unsigned i = 0; i < bucket.Length(); i++) {
            std::fprintf(f, "%s = ", bucket[i].key.c_str());
            std::fprintf(f, "%s\n", bucket[i].value.c_str());
        }
    }

    std::fprintf(f, "\n------------Game Objects-------------\n");
    int number = 0;
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->m_link.Next()) {
        std::fprintf(f, "\n\n------------%04d (%s)-------------\n", number++, zavPointerText(obj).text);
        obj->PrintInfo(f);
    }
}

// --- Persistent bits ---

namespace {

// Bit number of a record of the loaded map in the persistent actor mask; -1
// for anything else.
int PersistentIndex(const zavWorldPersistentMasks *data, const zavSpawnRecord *record) {
    if (data == nullptr || record == nullptr || world == nullptr) {
        return -1;
    }
    const zavSpawnRecord *first = world->SpawnRecords();
    if (first == nullptr || record < first || record >= first + world->NumActors()) {
        return -1;
    }
    const long index = record - first;
    if (static_cast<unsigned long>(index) >= data->actorMask.Bits()) {
        return -1;
    }
    return static_cast<int>(index);
}

}  // namespace

void zavGameLocal::MarkPersistentBit(const zavSpawnRecord *record, bool clear) {
    const int index = PersistentIndex(m_pPersistentData, record);
    if (index < 0) {
        return;
    }
    if (clear) {
        m_pPersistentData->actorMask.Unset(index);
    } else {
        m_pPersistentData->actorMask.Set(index);
    }
}

bool zavGameLocal::IsPersistentMarked(const zavSpawnRecord *record) const {
    const int index = PersistentIndex(m_pPersistentData, record);
    return index >= 0 && m_pPersistentData->actorMask.Check(index);
}
namespace {

// Marks the object walk, so a level unload started from inside an object's
// tick stops with a clear message instead of freeing the walk's objects.
class zavUpdateGuard {
public:
    explicit zavUpdateGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~zavUpdateGuard() { m_flag = false; }
    zavUpdateGuard(const zavUpdateGuard &) = delete;
    zavUpdateGuard &operator=(const zavUpdateGuard &) = delete;

private:
    bool &m_flag;
};

}  // namespace

void zavGameLocal::UpdateGameObjects() {
    zavCheck(!m_bUpdatingObjects);
    zavUpdateGuard guard(m_bUpdatingObjects);

    // While "freezeobjects" holds the world still only the player's pawn
    // moves; until its class is registered, nothing ticks then. A cinematic
    // never freezes the world: its actors, movers and effects play on.
    const bool frozen = gameCommandFlags.freezeObjects;
    const zavRTTI *frozenClass = frozen ? zavRTTI::Get("zavPuppet") : nullptr;

    m_numTickedObjects = 0;
    zavGameObject *obj = gameObjectList.Next();
    while (obj != nullptr) {
        if (frozen && !obj->InstanceOf(frozenClass)) {
            obj = obj->m_link.Next();
            continue;
        }
        obj->Tick();
        // Whatever the tick (or a script in it) did to the object's place
        // or shape, the sweeps' records of it now agree.
        if (obj->InstanceOf(&zavWorldObject::Type)) {
            static_cast<zavWorldObject *>(obj)->RefreshTreeRecord();
        }
        m_numTickedObjects++;
        // Taken after the tick (objects spawned by it sit in front of this
        // one) and before the release (which unlinks this one).
        zavGameObject *next = obj->m_link.Next();
        if (obj->IsStale() && obj->RefCount() <= 0) {
            ReleaseObject(obj);
        }
        obj = next;
    }
}

void zavGameLocal::RemoveAllObjects() {
    zavCheck(!m_bUpdatingObjects);

    // First every counted reference between objects goes, so the second
    // pass finds them all unreferenced.
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->m_link.Next()) {
        obj->SetTarget(nullptr);
        obj->Remove();
    }
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr;) {
        zavGameObject *next = obj->m_link.Next();
        ReleaseObject(obj);
        obj = next;
    }
    gameObjectList.Clear();
    // The pawn has just been freed with the rest.
    m_pPlayerPuppet = nullptr;
}

bool zavGameLocal::ReleaseObject(zavGameObject *obj) {
    obj->Unlink();
    if (obj->RefCount() != 0) {
        // Still held: out of the list, alive until the holder lets go.
        return false;
    }
    // Effects (zavFx), trails (zavTrail) and trail edges (zavTrailEdge) go
    // back to their managers' pools; the managers install these hooks.
    for (const zavObjectPool &pool : m_pools) {
        if (pool.release != nullptr && obj->InstanceOf(pool.type)) {
            pool.release(obj);
            return true;
        }
    }
    delete obj;
    return true;
}

zavGameObject *zavGameLocal::ConstructObject(const char *className) {
    const char *name = className != nullptr ? className : "(null)";
    const zavRTTI *info = zavRTTI::Get(className);
    if (info == nullptr) {
        sys->Error("zavGameLocal::ConstructObject: unknown class (\"%s\")\n", name);
    }
    zavObject *obj = info->GetCreate() != nullptr ? info->GetCreate()() : nullptr;
    // A class outside the game-object tree cannot live in the object list.
    if (obj != nullptr && !obj->InstanceOf(&zavGameObject::Type)) {
        delete obj;
        obj = nullptr;
    }
    if (obj == nullptr) {
        sys->Error("zavGameLocal::ConstructObject: could not spawn (\"%s\")\n", name);
    }
    return static_cast<zavGameObject *>(obj);
}

void zavGameLocal::SetObjectPool(const zavRTTI *type, zavObjectPoolFree release) {
    zavCheck(type != nullptr);
    zavObjectPool *empty = nullptr;
    for (zavObjectPool &pool : m_pools) {
        if (pool.type == type) {
            pool.release = release;
            return;
        }
        if (empty == nullptr && pool.release == nullptr) {
            empty = &pool;
        }
    }
    if (release == nullptr) {
        return;
    }
    zavCheck(empty != nullptr);
    empty->type = type;
    empty->release = release;
}
