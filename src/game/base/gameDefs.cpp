// The game's definitions: loading the tables of "defs/", the file lookup,
// and the ammunition, weapon-slot and environment tables built from them.
#include "game/base/gameDefs.h"

#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "framework/lexer.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "platform/system.h"

// Loads the definition tables from text files, parses the lookup that maps numbers to sound, music
// and effect names, and derives the ammunition and environment tables. LoadDefinitions clears the
// parsed tables, fills them again and reads the lookup last. BuildAmmoTable and
// BuildEnvironmentTable copy values out of the parsed tables, so they have to run after it, and
// again after a reload, which leaves the derived tables as they were.
zavGameDefs gameDefs;

zavGameDefs::~zavGameDefs() {
    // The ammunition nodes live in the "static" heap, purged before static
    // objects go; the other lists free their own storage.
    m_environmentList.Reset();
    m_soundLookup.Reset();
    m_musicLookup.Reset();
    m_fxLookup.Reset();
}

void zavGameDefs::Clear() {
    ClearDefinitions();
    // Unlike the destructor, this frees the ammunition nodes itself, so it has to run while their
    // heap still exists.
    m_ammoTable.DeleteAll();
    m_environmentList.Reset();
    m_soundLookup.Reset();
    m_musicLookup.Reset();
    m_fxLookup.Reset();
}

void zavGameDefs::ClearDefinitions() {
    m_actorDefs.Clear();
    m_weaponDefs.Clear();
    m_mapDefs.Clear();
    m_bossWarpDefs.Clear();
    m_environmentDefs.Clear();
    m_animActionDefs.Clear();
    m_ammoDefs.Clear();
    m_damageDefs.Clear();
    m_footstepDefs.Clear();
    m_headTrackDefs.Clear();
}

void zavGameDefs::LoadDefinitions() {
    // Said before the first file is read: a test sends its quit signal into this load only once the line is out.
    sys->Printf("zavGameDefs::LoadDefinitions: loading the definitions\n");
    // A second load (tests) starts over.
    ClearDefinitions();
    m_actorDefs.LoadDirectory("defs/actors/");
    m_weaponDefs.LoadFile(WEAPON_DEFINITIONS);
    // The fallback needs both tests: a file that is present but yields no names is replaced, while
    // a missing file skips this branch and leaves the table as LoadFile left it.
    if (m_weaponDefs.GetNames().Length() == 0 && zavPakFile::FileExists(WEAPON_DEFINITIONS)) {
        // A mod's file without a weapon would leave the player none.
        sys->Warning("zavGameDefs::LoadDefinitions: %s defines no weapon: the game's own copy is used\n",
                     WEAPON_DEFINITIONS);
        m_weaponDefs.Clear();
        m_weaponDefs.LoadOwnFile(WEAPON_DEFINITIONS);
    }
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

const zavStr *zavGameDefs::SoundEntry(int index, const char *asker) {
    // The sign is tested before the cast, since -1 as unsigned would be a huge index. A number
    // inside the table can still be a gap: with only $0 and $5 defined the length is 6, and id 3
    // finds an empty string, is noted as missing with its asker and gives null. A returned pointer
    // lasts only until the lookup is reloaded.
    if (index >= 0 && static_cast<unsigned>(index) < m_soundLookup.Length() &&
        m_soundLookup[static_cast<unsigned>(index)].Length() > 0) {
        return &m_soundLookup[static_cast<unsigned>(index)];
    }
    m_missingSounds.Name(zavStr::Format("sound id %d", index), asker);
    return nullptr;
}

void zavGameDefs::LoadFileLookup(const char *fileName) {
    m_soundLookup.Reset();
    // The missing ids were judged against the old table, so they are forgotten together with it.
    m_missingSounds.Clear();
    m_musicLookup.Reset();
    m_fxLookup.Reset();

    zavLexer *lexer = zavParser::Open(fileName);
    if (lexer == nullptr) {
        return;
    }
    // The entries read before a syntax error stay; the rest are refused.
    if (!zavParser::Recover([&] { ParseFileLookup(lexer); })) {
        sys->Warning("zavGameDefs::LoadFileLookup: %s is damaged: the entries after the error are refused\n", fileName);
    }
    // Reached after a syntax error too, because Recover returns false rather than letting the
    // error leave this method; each successful Open is thus paired with a Close.
    zavParser::Close();
}

// Expects sections such as Sounds { $12 = "name" }: the identifier selects the list, the brace
// opens its entries and the number is the slot to fill. Errors raised in here end the parse and
// surface in LoadFileLookup through Recover, so entries are stored one by one as they are read.
void zavGameDefs::ParseFileLookup(zavLexer *lexer) {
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
            // Anything that does not start an entry is passed over, so stray tokens between
            // entries are harmless.
            if (lexer->tokenType != TT_DOLLAR) {
                continue;
            }
            // Asked once per entry, so a quit need not wait for the whole file. This is an
            // ordinary return, not a parser error: the entries so far stay and the file is closed
            // as usual.
            if (zavSystem::QuitSignalled()) {
                sys->Warning("zavGameDefs::LoadFileLookup: %s: loading stopped, the program is quitting\n",
                             zavParser::CurrentFileName());
                return;
            }
            lexer->ExpectNextToken(TT_NUMBER);
            const long index = std::strtol(lexer->token, nullptr, 10);
            // Checked while still a long, before the narrowing below; strtol caps an overlong
            // number at the largest long, which fails here as well. The bound also limits how far
            // one entry can grow the list.
            if (index < 0 || index >= MAX_FILE_LOOKUP) {
                zavParser::Error("file lookup number %s out of range (0 to %i)", lexer->token, MAX_FILE_LOOKUP - 1);
            }
            lexer->ExpectNextToken(TT_EQUALS);
            lexer->ExpectNextToken(TT_STRING);
            const unsigned n = static_cast<unsigned>(index);
            // Grows only when needed, as numbers may come in any order: $5 first makes 6 slots,
            // and a later $2 fills its gap without resizing. A repeated number overwrites the
            // earlier name.
            if (list->Length() < n + 1) {
                list->Resize(n + 1);
            }
            (*list)[n] = lexer->stringToken;
        }
    }
}

// --- Tables ---

void zavGameDefs::BuildAmmoTable() {
    // Pointers to records from an earlier build end here.
    m_ammoTable.DeleteAll();
    const zavArray<zavStr> &names = m_ammoDefs.GetNames();
    for (unsigned i = 0; i < names.Length(); i++) {
        const zavDict *dict = m_ammoDefs.Find(names[i].c_str());
        // The name was just taken from the same table, so a failed lookup means the table itself
        // is inconsistent.
        zavCheck(dict != nullptr);
        ammoInfo_s *ammo = m_ammoTable.Add(names[i].c_str());
        // Ammunition that gives no limits gets 1 for both, not 0.
        dict->GetInt("max", ammo->max, 1);
        dict->GetInt("maxBackpack", ammo->maxBackpack, 1);
        dict->GetFloat("offset", ammo->offset, 0.0f);
        dict->GetFloat("yoffset", ammo->yoffset, 0.0f);
        dict->GetFloat("icon_width", ammo->iconWidth, 0.0f);
        dict->GetFloat("icon_height", ammo->iconHeight, 0.0f);
        dict->GetString("icon", ammo->icon);
    }
}

void zavGameDefs::BuildEnvironmentTable() {
    m_environmentList.Reset();
    unsigned count = 0;
    // Counts by probing until the first null: with three entries, indices 0 to 2 succeed, 3 fails
    // and count is 3. The list can then be sized once, and its index i matches definition i.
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
        // The default -1 keeps an entry without a reverb type distinct from one that asks for type
        // 0.
        dict->GetInt("reverbType", env.reverbType, -1);
        // An entry without sounds must end with an empty list, whatever its slot held before.
        env.sounds.Reset();
        dict->GetStringArray("sound", env.sounds);
    }
}
