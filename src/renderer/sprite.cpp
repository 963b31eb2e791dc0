/*
 * Loads sprite sheet files into a name-keyed cache and serves their records by position. Load
 * reduces a name to its key, returns the cached sheet if there is one, and otherwise adds a sheet
 * and lets Parse fill it through AddRecord. Init must run first for the fallback to be of use:
 * until then DefaultInfo can only offer an all-zero record. Sheets belong to the cache, so
 * pointers and records taken from them end with Shutdown.
 */
#include "renderer/sprite.h"

#include <vector>

#include "framework/hashList.h"
#include "framework/parser.h"
#include "platform/system.h"
#include "renderer/renderResources.h"

namespace {

const char *const DEFAULT_SHEET = "sprites/_default";

// A function-local static is built on first use, so the cache does not depend on the order in
// which static objects are set up.
zavHashList<zavSprite> &Sheets() {
    static zavHashList<zavSprite> s_sheets;
    return s_sheets;
}

// Points into the cache and does not own the sheet; null before Init and after Shutdown.
zavSprite *s_defaultSheet = nullptr;
const zavSpriteInfo s_zeroInfo = {0, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace

zavSprite::~zavSprite() { m_texture = nullptr; }

void zavSprite::Init() {
    // A second call keeps the existing default sheet instead of pushing another record.
    if (s_defaultSheet != nullptr) {
        return;
    }
    zavSprite *sheet = Sheets().Add(DEFAULT_SHEET);
    sheet->m_name = DEFAULT_SHEET;
    sheet->m_texture = renderResources.defaultTexture.Get();
    const zavTexture *texture = sheet->m_texture.Get();
    // Texture coordinates 0 to 1 cover the whole texture. They stay so without a texture, when
    // width and height remain 0.
    zavSpriteInfo info = {0, 0, 0, 0, 0, 0.0f, 1.0f, 0.0f, 1.0f};
    if (texture != nullptr) {
        info.width = texture->OrigWidth();
        info.height = texture->OrigHeight();
    }
    sheet->m_sprites.Push(info);
    s_defaultSheet = sheet;
}

void zavSprite::Shutdown() {
    // Cleared before the sheets are deleted, so DefaultInfo falls back to the zero record and a
    // later Init builds the sheet anew.
    s_defaultSheet = nullptr;
    Sheets().DeleteAll();
}

zavSprite *zavSprite::GetDefault() { return s_defaultSheet; }

const zavSpriteInfo &zavSprite::DefaultInfo() {
    if (s_defaultSheet == nullptr || s_defaultSheet->m_sprites.Length() == 0) {
        return s_zeroInfo;
    }
    return s_defaultSheet->m_sprites[0];
}

zavStr zavSprite::KeyOf(const char *name) {
    if (name == nullptr) {
        name = "";
    }
    const char *key = name;
    const int dir = zavStr::IndexOf(name, "sprites/");
    if (dir >= 0) {
        // Skips the 8 characters of "sprites/". For "sprites/smoke_sprite.txt" the key text is
        // then "smoke_sprite.txt", "_sprite." is found at 5, and the first 5 characters give
        // "smoke".
        key = name + dir + 8;
    }
    const int suffix = zavStr::IndexOf(key, "_sprite.");
    if (suffix >= 0) {
        return zavStr(key, suffix);
    }
    return zavStr(key);
}

zavSprite *zavSprite::Find(const char *name) { return Load(name); }

zavSprite *zavSprite::Load(const char *name) {
    if (name == nullptr) {
        name = "";
    }
    const zavStr key = KeyOf(name);
    // The lookup uses the key alone, so different spellings of one sheet share an entry, and the
    // first one loaded stays.
    if (zavSprite *sheet = Sheets().Find(key)) {
        return sheet;
    }
    zavStr fileName;
    // A name that already holds "_sprite." is opened as given; any other is rebuilt from its key,
    // so "smoke" opens "sprites/smoke_sprite.txt".
    if (zavStr::IndexOf(name, "_sprite.") >= 0) {
        fileName = name;
    } else {
        fileName = "sprites/";
        fileName += key;
        fileName += "_sprite.txt";
    }
    zavLexer *lex = zavParser::Open(fileName);
    if (lex == nullptr) {
        sys->Warning("zavSprite::Load: %s not found\n", fileName.c_str());
        // Nothing is cached for a missing file, so the next request tries to open it again.
        return nullptr;
    }
    // The sheet enters the cache before it is parsed. A damaged one therefore stays there, and
    // later calls return it without reading the file again.
    zavSprite *sheet = Sheets().Add(key);
    sheet->m_name = key;
    // A damaged sheet keeps no sprites: every lookup gets the default record.
    if (!zavParser::Recover([&] { sheet->Parse(); })) {
        // Parse closes the parser only when it reaches the end of the file, so after an error it
        // has to be closed here.
        zavParser::Close();
        sheet->m_sprites.Reset();
        sys->Warning("zavSprite::Load: %s refused\n", fileName.c_str());
    }
    return sheet;
}

void zavSprite::AddRecord(int index, int x, int y, int w, int h, zavSpriteInfo *out) const {
    const zavTexture *texture = m_texture.Get();
    const int texW = texture != nullptr ? texture->Width() : 0;
    const int texH = texture != nullptr ? texture->Height() : 0;
    // Without a texture size (no texture line yet, or an empty texture) there
    // is nothing to divide by: the record borrows the default one.
    if (texW == 0 || texH == 0) {
        sys->DPrintf("zavSprite::Load: %s: sprite %i has no texture size\n", m_name.c_str(), index);
        *out = DefaultInfo();
        return;
    }
    out->index = index;
    out->x = x;
    out->y = y;
    out->width = w;
    out->height = h;
    // In double so texel values far outside the texture give finite floats.
    const double fw = texW;
    const double fh = texH;
    // On a 64 by 64 texture, x 32, y 0, w 32, h 32 gives s1 0.5, s2 1, t1 0 and t2 0.5.
    out->s1 = static_cast<float>(x / fw);
    out->s2 = static_cast<float>((static_cast<double>(x) + w) / fw);
    out->t1 = static_cast<float>(y / fh);
    out->t2 = static_cast<float>((static_cast<double>(y) + h) / fh);
}

void zavSprite::Parse() {
    zavLexer *lex = zavParser::Current();
    // Records gather in an amortised list and go into the exactly-sized array
    // once, so a long file costs linear time.
    std::vector<zavSpriteInfo> records;
    while (lex->Find()) {
        if (lex->tokenType != TT_IDENTIFIER) {
            continue;
        }
        if (lex->Matches("texture")) {
            const zavStr path(lex->GetString());
            zavTexture *texture = renderResources.CacheTexture(path, 2, 1);
            // Affects only the sprite lines that follow; records already gathered keep the
            // coordinates worked out from the earlier texture.
            m_texture = texture != nullptr ? texture : renderResources.defaultTexture.Get();
        } else if (lex->Matches("sprite")) {
            // Each number is read in its own statement because the calls consume tokens and must
            // run in file order.
            const int index = lex->GetNumber();
            const int x = lex->GetNumber();
            const int y = lex->GetNumber();
            const int w = lex->GetNumber();
            const int h = lex->GetNumber();
            zavSpriteInfo info;
            AddRecord(index, x, y, w, h, &info);
            // Pushed even when AddRecord fell back to the default record, so later sprites keep
            // their positions.
            records.push_back(info);
        }
    }
    zavParser::Close();
    m_sprites.Reset();
    if (!records.empty()) {
        m_sprites.Resize(static_cast<unsigned>(records.size()));
        for (size_t i = 0; i < records.size(); i++) {
            m_sprites[static_cast<unsigned>(i)] = records[i];
        }
    }
}

// The position counts sprite lines in file order; the index written in the file is not consulted.
// With 4 records, 0 to 3 are found, while -1 and 4 give the default record.
const zavSpriteInfo &zavSprite::GetSprite(int position) const {
    if (position < 0 || static_cast<unsigned>(position) >= m_sprites.Length()) {
        return DefaultInfo();
    }
    return m_sprites[static_cast<unsigned>(position)];
}
