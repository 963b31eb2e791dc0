// The game object: the one instance through which the session drives the
// game. It owns the game state and the current game loop (the play loop in a
// level, the null loop otherwise), the definition tables read from "defs/",
// the hub, environment and ammunition tables built from them, the game
// variables, the game speed, the pause and cheat flags, the menu stack's
// fields and the list of live game objects: their tick, their release once
// stale and unreferenced, and their construction by class name.
//
//   gameLocal.Init();     // start-up: actions, config, packages, definitions
//   gameLocal.Start();    // once render resources exist: tables, menus
//   gameLocal.Tick();     // 60 Hz; a pending state switches first
//   gameLocal.ChangeMap("maps/map01.map");   // loaded by the next tick
//   zavGameObject *o = gameLocal.ConstructObject("zavActor");
//   gameLocal.UpdateGameObjects();           // once per play tick
//
// Pieces of gameplay that live elsewhere plug in through the hook classes
// below: the script manager (src/script, which sits above the game), the
// play loop with its heads-up display and the scene renderer, and the
// screen drawing of the start-up. Each hook's bodies do what a game without
// that piece does. The player object (gamePlayer) is called directly.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/array.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/hashList.h"
#include "framework/str.h"
#include "game/game.h"
#include "game/menu/menu.h"

class zavActor;
class zavFont;
class zavFx;
class zavGameObject;
class zavLexer;
class zavMenu;
class zavPuppet;
class zavRenderView;
class zavRTTI;
class zavWorldObject;
struct zavSector;
struct zavSpawnRecord;
class zavVec3;
struct zavWorldPersistentMasks;

// Bits of zavGameLocal::m_cheatFlags.
enum : uint32_t {
    GCF_BIGHEADS = 0x1,     // render models scale head-tracked nodes
    GCF_TINYENEMIES = 0x2,  // actors that allow it shrink to 0.4
    GCF_INFINITEAMMO = 0x4,
    GCF_PURDYCOLORS = 0x8,  // static meshes drawn in debug colours
    GCF_SPIRITMODE = 0x10,
    GCF_INVINCIBLE = 0x20,
    GCF_FLY = 0x40,
    GCF_DISCO = 0x80,
    GCF_INFINITELIVES = 0x100,
    GCF_MAPALL = 0x200,
    GCF_SHOWENEMIES = 0x400,
};

// Hands a released object back to its class's pool instead of deleting it.
using zavObjectPoolFree = void (*)(zavGameObject *obj);

// What the start-up, the statistics overlays and the game's text draw. The
// default draws through the render resources; tests put in their own.
class zavGameScreen {
public:
    virtual ~zavGameScreen() = default;
    virtual zavFont *LoadFont(const char *name);
    // Clears the frame, draws picture over a 320 x 240 screen and "LOADING"
    // in the big font, and presents it. The picture is held until
    // EndLoadingScreen.
    virtual void ShowLoadingScreen(const char *picture, zavFont *bigFont);
    virtual void EndLoadingScreen();
    virtual void DrawStatLine(const char *label, int value);
    virtual void MoveStatLine(float dy);
    // Text in a game font (big or small) with its drop shadow; nothing
    // while the font is missing.
    virtual void DrawShadowedText(bool big, zavFont *font, const char *text, float x, float y, float scale, bool centre,
                                  uint32_t colour1, uint32_t colour2);
};

// A hub: maps grouped under one title, from one block of "defs/mapInfo.txt".
struct zavHubInfo {
    zavStr title;
    zavArray<zavStr> maps;
    zavArray<zavStr> scripts;
    zavArray<uint16_t> mapIds;
    zavArray<uint16_t> secrets;  // per map
    int32_t keyCount = 0;
    int32_t remainingKeys = 0;
    int32_t keyBits = 0;
    zavArray<float> drawDistances;  // "maxDistance", may be fewer than the maps
    // One persistent record per map, filled by the map load.
    std::unique_ptr<zavWorldPersistentMasks[]> persistData;
    uint32_t numPersistData = 0;

    zavHubInfo();
    ~zavHubInfo();
    zavHubInfo(zavHubInfo &&) noexcept;
    zavHubInfo &operator=(zavHubInfo &&) noexcept;
};

// One ammunition kind of "defs/ammoInfo.txt".
struct ammoInfo_t {
    int32_t amount = 0;  // the player's count
    int32_t max = 1;
    int32_t unused = 0;
    int32_t maxBackpack = 1;  // the limit with the backpack
    float offset = 0.0f;
    float yoffset = 0.0f;
    float iconWidth = 0.0f;
    float iconHeight = 0.0f;
    zavStr icon;
};

// One environment of "defs/environmentInfo.txt": ambient sounds and reverb.
struct zavEnvironmentInfo {
    int32_t randomFactor = 0;
    int32_t reverbType = -1;
    zavArray<zavStr> sounds;
};

class zavGameLocal : public zavSessionGame, public zavGameLoop {
public:
    static constexpr int MAX_OBJECT_POOLS = 4;
    // Hub indices and file lookup numbers from outside data stop here.
    static constexpr int MAX_HUBS = 1024;
    static constexpr int MAX_FILE_LOOKUP = 65536;

    zavGameLocal();
    ~zavGameLocal() override;
    zavGameLocal(const zavGameLocal &) = delete;
    zavGameLocal &operator=(const zavGameLocal &) = delete;

    // Start-up: "saves", the ten input actions, "config.cfg", the packages,
    // "default.cfg" when there was no config, game variables, definitions,
    // localisation, trails, scripts; "-runmap <map>" requests that map.
    void Init() override;
    // The input actions key bindings drive (attack, jump ...), once; Init
    // adds them before the configuration's bind lines are read.
    void AddActions();
    // Intro movie, fonts, loading screen, animations, sound shaders, actor
    // effects, the tables, the menus, the play loop and the player.
    void Start() override;
    // A pending state switches (and ends the tick); else menus or the player
    // command, the current loop, game speed, listener, tick count.
    void Tick() override;
    // Nothing while a switch is pending; else the loop, the menus, overlays.
    void Draw() override;
    // Key bindings and player input first, then the open menu or the loop.
    bool ProcessInput(const gameEvent *ev) override;
    // Sounds, scene, player, camera, scripts, data, then the configuration.
    void Stop() override;
    // The bug report's game part; only in a level.
    void PrintInfo(FILE *f) override;

    // --- State ---
    int GameState() const { return m_gameState; }
    int PendingState() const { return m_pendingState; }
    void SetPendingState(int state) { m_pendingState = state; }
    const zavStr &PendingMapName() const { return m_pendingMapName; }
    // Requests the map for the next tick (GS_LOADMAP).
    void ChangeMap(const char *mapName);
    // The GS_LOADMAP tick's load: hub and persistent record of the pending
    // map, the world's load; pending state GS_LEVEL or GS_NONE.
    void LoadNewMap();
    // The hub listing mapName becomes the current one, with its map id and
    // the map's persistent record; none when no hub keeps a record for it.
    void EnterHubOf(const char *mapName);
    // The map of the running level (the last one loaded); empty before any.
    const zavStr &CurrentMapName() const { return m_currentMapName; }
    // A level that cannot be played (its map failed to load, it has no
    // player start): out of it next tick, to the title with the failure box.
    void AbandonLevel();
    // Out of the level next tick to the title menu, as at start-up (the end
    // of the credits).
    void LeaveLevelForTitle();
    zavGameLoop *CurrentLoop() const { return m_pCurrentLoop; }
    zavGameLoop *NullLoop() { return &m_nullLoop; }
    int TickCount() const { return m_tickCount; }

    bool Paused() const { return m_bPaused; }
    void SetPaused(bool paused) { m_bPaused = paused; }
    // Target clamped to 0..1, blend at least 1; the speed eases there per tick.
    void SetGameSpeed(float target, float blend);
    float TargetGameSpeed() const { return m_targetGameSpeed; }
    float GameSpeedBlend() const { return m_gameSpeedBlend; }
    // Game variable "g_difficulty"; 1 when missing.
    int GetDifficulty() const;
    // Marks the game as cheated (once: a warning); achievements stop.
    void EnableCheats();
    // Bit 0 of the system's cheat word, which the achievements read.
    bool CheatsUsed() const;
    void SetCheatsUsed(bool used);
    // Every sound shader instance, then every sound source.
    void StopAllSounds();
    // The listener (the camera's view during a cinematic, else the pawn's)
    // and the playing sound shaders, every tick.
    void UpdateSoundListener();
    // Plays a sound shader with no source at full volume (menus, scripts).
    void PlaySound(const char *shader);
    // Starts entry index of the music list, looping; nothing for an entry
    // outside the list or an empty one.
    void PlayMusicByIndex(int index);

    // --- Map requests ---
    // The first hub map with the id (hubs and their ids in order); no match:
    // nothing.
    void ChangeMapFromID(uint16_t id);
    // Closes every menu, resets the hubs for a new game, sets "g_newgame",
    // runs the scripts' newgame() and requests the map that the game
    // variable names (in a level through the play loop's fade). With
    // orCurrentMap, a variable that names no map ("none", empty) starts the
    // current map again.
    void NewGame(const char *variable, bool orCurrentMap = false);
    void StartNewGame() { NewGame("g_startmap"); }
    // A new game at the map "g_restartmap" names. Without one, "Restart
    // level" starts the level being played again as it began, with what the
    // player had then (else, with no level start kept, as a new game).
    void Restart();
    // Game over: a new game at "g_restartmap"; when that names no map, at
    // the map the game being played began on (a level restart would give
    // back the level with no life left), else at "g_startmap", else at the
    // current map.
    void RestartAfterGameOver();
    void StartTraining() { NewGame("g_trainingmap"); }
    // Per-map secrets 0, keys back to the hub's count, key bits and both
    // persistent masks of every map cleared.
    void ResetHubPersistence();
    // False for an index past the hub list.
    bool GetHubKeyInfo(int hub, int &keyCount, int &remainingKeys, int &keyBits) const;
    // With g_extendeddrawdistance on: the current map's "maxDistance"; else 0.
    float ExtendedDrawDistance() const;
    float ExtendedDrawDistanceSquared() const;

    // --- Menus ---
    // Opens menu id over the current one; closes one level or all.
    void ShowMenu(int id);
    void CloseMenu(bool all);
    zavMenu *CurrentMenu() const { return m_pCurrentMenu; }
    zavMenu *PreviousMenu() const { return m_pPreviousMenu; }
    int MenuDepth() const { return static_cast<int>(m_menuStack.Length()); }
    // The open menus' ids, the bottom one first.
    const zavArray<int> &MenuStack() const { return m_menuStack; }
    uint32_t MenuFlags() const { return m_menuFlags; }
    void SetMenuFlags(uint32_t flags) { m_menuFlags = flags; }
    zavFont *SmallFont() const { return m_pSmallFont; }
    zavFont *BigFont() const { return m_pBigFont; }
    void SetFonts(zavFont *small, zavFont *big) {
        m_pSmallFont = small;
        m_pBigFont = big;
    }
    // The dialogs: lines translated, then opened (menu 1 and menu 2).
    void ShowConfirmMenu(const char *titleKey, const char *textKey, zavMenuCallback yes);
    void ShowMessageBox(const char *titleKey, const char *textKey);
    // Text in a game font with a drop shadow at a quarter of the brightness
    // (offset 4 x scale big, 2 x scale small); colours 0xAABBGGRR. Nothing
    // while the font is missing.
    void DrawBigText(const char *text, float x, float y, float scale, bool centre, uint32_t colour1, uint32_t colour2);
    void DrawSmallText(const char *text, float x, float y, float scale, bool centre, uint32_t colour1,
                       uint32_t colour2);
    // The localised string of that index.
    void DrawBigTextByIndex(int index, float x, float y, float scale, bool centre, uint32_t colour1, uint32_t colour2);
    void DrawSmallTextByIndex(int index, float x, float y, float scale, bool centre, uint32_t colour1,
                              uint32_t colour2);
    // The colour of a text's shadow: red, green and blue at a quarter, alpha kept.
    static uint32_t ShadowColour(uint32_t colour);

    // --- Hooks (null empties a slot; the screen falls back to the render
    // resources' own drawing, which is real code below the game) ---
    // The loop a level runs: the game's play loop unless a test puts in its
    // own; null runs the null loop in a level too.
    void SetPlayLoop(zavGameLoop *loop) { m_pPlayLoop = loop; }
    zavGameLoop *PlayLoop() const { return m_pPlayLoop; }
    void SetScreen(zavGameScreen *screen);

    // --- Game objects ---
    // Ticks every object of gameObjectList from the front (only the player's
    // puppet while "freezeobjects" holds the world still) and releases each ticked
    // object that is stale and unreferenced right after its tick.
    void UpdateGameObjects();
    // Objects ticked by the last UpdateGameObjects.
    int NumTickedObjects() const { return m_numTickedObjects; }
    // Level end: drops every target and removes every object, then releases
    // them all and empties the list. Clears the puppet pointer too.
    void RemoveAllObjects();
    // Unlinks obj, then, unless someone still holds it, hands it to its pool or
    // deletes it. True when it was freed or pooled.
    bool ReleaseObject(zavGameObject *obj);
    // A new, not yet spawned object of a registered game-object class; an
    // unknown class or one that creates nothing is fatal.
    zavGameObject *ConstructObject(const char *className);
    // Released objects of type (or a subclass) go to release instead of delete.
    // The effect and trail managers install theirs; null removes the hook.
    void SetObjectPool(const zavRTTI *type, zavObjectPoolFree release);

    // --- Definitions (read by Init) ---
    void LoadDefinitions();
    // "defs/fileLookup.txt": "Sounds", "Music" and "Fx" blocks of
    // "$N = \"file\"" entries.
    void LoadFileLookup(const char *fileName);
    // The same over an open lexer (appends to the lists; the caller closes it).
    void ParseFileLookup(zavLexer *lexer);
    zavIndexDefManager &ActorDefs() { return m_actorDefs; }
    zavIndexDefManager &WeaponDefs() { return m_cWeaponDefs; }
    zavIndexDefManager &MapDefs() { return m_mapDefs; }
    zavIndexDefManager &BossWarpDefs() { return m_bossWarpDefs; }
    zavIndexDefManager &EnvironmentDefs() { return m_environmentDefs; }
    // Animation action definitions by action type ("defs/animActions.txt").
    zavIndexDefManager &AnimActionDefs() { return m_animActionDefs; }
    zavDefManager &AmmoDefs() { return m_ammoDefs; }
    zavDefManager &DamageDefs() { return m_damageDefs; }
    zavDefManager &FootstepDefs() { return m_footstepDefs; }
    zavDefManager &HeadTrackDefs() { return m_headTrackDefs; }
    // The damage definition of that name, or null.
    zavDict *GetDamageDef(const char *name) const { return name != nullptr ? m_damageDefs.Find(name) : nullptr; }
    // The file lookup lists, indexed by number; unset entries are empty.
    zavArray<zavStr> &SoundLookup() { return m_soundLookup; }
    const zavArray<zavStr> &SoundLookup() const { return m_soundLookup; }
    zavArray<zavStr> &MusicLookup() { return m_musicLookup; }
    zavArray<zavStr> &FxLookup() { return m_fxLookup; }
    zavDict &GameVariables() { return m_gameVariables; }

    // --- Tables (built by Start) ---
    void BuildAmmoTable();
    void BuildWeaponSlots();
    void BuildHubTable();
    void BuildEnvironmentTable();
    ammoInfo_t *FindAmmo(const char *name) const { return m_ammoTable.Find(name); }
    std::vector<zavHubInfo> &HubInfoList() { return m_hubInfoList; }
    zavArray<zavEnvironmentInfo> &Environments() { return m_environmentList; }
    zavHubInfo *CurrentHub() const { return m_pCurrentHub; }
    uint16_t CurrentMapId() const { return m_currentMapId; }
    // File name of the first hub map with the id (else the first hub's first
    // map); title of the first hub listing it (else the first hub's).
    const char *GetMapNameFromID(uint16_t id) const;
    const char *GetHubNameFromID(uint16_t id) const;

    // The current map's persistent bits of spawn records. Nothing happens
    // (and nothing reads as set) without persistent data, for a record that
    // is not one of the loaded map's, or for a bit beyond the mask.
    void MarkPersistentBit(const zavSpawnRecord *record, bool clear);
    bool IsPersistentMarked(const zavSpawnRecord *record) const;

    // State the game world reads and writes.
    float m_gameSpeed = 1.0f;   // current game speed: scales gravity and actor movement
    float m_timeScale = 1.0f;   // scales effect and animation steps
    uint32_t m_randomSeed = 0;  // reseeded with the shared generator
    uint32_t m_cheatFlags = 0;  // GCF_ bits
    // The current map's persistent data; null when it has none.
    zavWorldPersistentMasks *m_pPersistentData = nullptr;
    // A save game read by a load request, applied by the next map load.
    uint8_t *m_pSaveGameBuffer = nullptr;

private:
    struct zavObjectPool {
        const zavRTTI *type;
        zavObjectPoolFree release;
    };

    void SwitchState();
    // Out of a level with no menu open: the title, and the failure box when
    // the level was abandoned.
    void ShowTitleAfterLevel();
    // Game variables name no map with "none" or nothing.
    static bool NamesMap(const zavStr &value);
    // NewGame, going to instead when the variable names no map.
    void BeginNewGame(const char *variable, const zavStr &instead, bool orCurrentMap);
    void TickSpeed();
    void DrawGameStats();
    void CreateSaveDirectory();

    zavFont *m_pSmallFont = nullptr;
    zavFont *m_pBigFont = nullptr;
    int m_tickCount = 0;
    int m_gameState = 0;
    int m_pendingState = 0;
    zavNullLoop m_nullLoop;
    zavGameLoop *m_pCurrentLoop = &m_nullLoop;
    uint32_t m_menuFlags = 0;

    zavIndexDefManager m_actorDefs;
    zavIndexDefManager m_cWeaponDefs;
    zavIndexDefManager m_mapDefs;
    zavIndexDefManager m_environmentDefs;
    zavIndexDefManager m_animActionDefs;
    zavIndexDefManager m_bossWarpDefs;
    zavDefManager m_ammoDefs;
    zavDefManager m_damageDefs;
    zavDefManager m_footstepDefs;
    zavDefManager m_headTrackDefs;
    zavArray<zavStr> m_soundLookup;
    zavArray<zavStr> m_musicLookup;
    zavArray<zavStr> m_fxLookup;
    zavDict m_gameVariables;

    float m_targetGameSpeed = 1.0f;
    float m_gameSpeedBlend = 1.0f;

    zavMenu *m_pCurrentMenu = nullptr;
    zavMenu *m_pPreviousMenu = nullptr;
    zavArray<int> m_menuStack;
    zavArray<bool> m_mouseStateStack;

    int m_numTickedObjects = 0;
    bool m_bUpdatingObjects = false;
    zavObjectPool m_pools[MAX_OBJECT_POOLS] = {};

    zavStr m_pendingMapName;
    zavStr m_currentMapName;
    // The map the last new game was started on; empty before one.
    zavStr m_newGameMapName;
    // The last level was abandoned: the title shows the failure box.
    bool m_bLevelFailed = false;
    std::vector<zavHubInfo> m_hubInfoList;
    zavArray<zavEnvironmentInfo> m_environmentList;
    zavHashList<ammoInfo_t> m_ammoTable;
    zavHubInfo *m_pCurrentHub = nullptr;
    uint16_t m_currentMapId = 0xFFFF;
    bool m_bPaused = false;
    bool m_actionsAdded = false;

    zavGameLoop *m_pPlayLoop;
    zavGameScreen *m_pScreen;
};
