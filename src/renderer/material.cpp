/*
 * Reads a material from its text block and applies it when something is drawn with it. Parse
 * handles the statements, ParseSampler fills one texture slot, and ApplyTextureSet adds the
 * alternative or animated textures registered under that texture's name. Bind then sets the render
 * state, the textures and the program's uniforms from those fields and from the shared
 * materialEnvironment. UpdateAnimation advances the frame that later Binds show, and
 * ComputeStateHash condenses the state into a key. In a block the shader must be named before the
 * samplers, whose uniforms are set on it while parsing.
 */
#include "renderer/material.h"

#include <cstdlib>
#include <cstring>

#include "framework/crc.h"
#include "framework/dict.h"
#include "framework/lexer.h"
#include "framework/parser.h"
#include "framework/session.h"
#include "platform/system.h"
#include "renderer/materialManager.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "rhi/rhiTexture.h"

// Shared by all materials and read afresh by Bind, so a change shows from a material's next Bind
// on.
zavMaterialEnvironment materialEnvironment;

namespace {

// Identifier-like tokens; the lexer gives a few reserved words their own types.
bool IsWord(int type) {
    return type == TT_IDENTIFIER || type == TT_DEFINE || type == TT_UNDEF || type == TT_INCLUDE || type == TT_SETDIR;
}

uint32_t Crc32(int32_t value) { return zavCRC::Compute(&value, sizeof(value)); }

// The session clock plus a delay, wrapping like the 32-bit counter itself.
int32_t ClockPlus(int32_t delay) {
    return static_cast<int32_t>(static_cast<uint32_t>(session.m_time) + static_cast<uint32_t>(delay));
}

// Parse uses one number both as an index into this table and as the sort value, so the rows must
// stand in the order of their SORT_ values, counted from 0. The -1 row marks the end and stands
// for an unknown word.
const zavKeyword s_sortNames[] = {
    {SORT_DEFAULT, "default"}, {SORT_MASKED, "masked"},   {SORT_TRANSLUCENT, "translucent"}, {SORT_WATER, "water"},
    {SORT_CUSTOM1, "custom1"}, {SORT_CUSTOM2, "custom2"}, {SORT_CUSTOM3, "custom3"},         {-1, nullptr},
};

}  // namespace

zavMaterial::zavMaterial(zavLinkList<zavResource> &head, const char *name) : zavResource(head, name) {}

zavMaterial::~zavMaterial() {
    // The samplers, the texture set and the parameters release themselves;
    // zavResource unlinks the node from the cache.
}

// Parse changes only what a statement names, so everything else keeps these values. With no flags
// set, blending, culling and the depth test are off until the block asks for them, while depth
// writes are on.
void zavMaterial::SetDefaults() {
    m_program = nullptr;
    for (zavMaterialSampler &s : m_samplers) {
        s.name = "";
        s.unit = 0;
        s.texture = nullptr;
        s.wrap = MSW_CLAMP;
        s.filter = MSF_LINEAR;
    }
    m_stateFlags = 0;
    m_cullFace = RHI_CULL_FRONT;
    m_alphaFunc = RHI_CMP_GEQUAL;
    m_depthMask = 1;
    m_sort = SORT_DEFAULT;
    m_alphaMask = 0.01f;
    m_diffuseColor = zavVec4(1, 1, 1, 1);
    m_environmentColor = zavVec4(0, 0, 0, 1);
    m_flags = 0;
    m_unitsUsed = 0;
    m_animationSpeed = 0;
    m_nextFrameTime = 0;
    m_currentFrame = 0;
    m_textureSet.Reset();
    m_params.Reset();
    m_stateKey = 0;
}

zavMaterialSampler &zavMaterial::GetSampler(int which) {
    zavCheck(which >= 0 && which < MAX_SAMPLER_UNITS);
    return m_samplers[which];
}

const zavMaterialSampler &zavMaterial::GetSampler(int which) const {
    zavCheck(which >= 0 && which < MAX_SAMPLER_UNITS);
    return m_samplers[which];
}

// Red is the lowest byte and alpha the highest: 0x80FF0000 gives blue 1 and alpha 128 / 255, about
// 0.5. Unlike in the color_diffuse statement, an alpha below 1 changes neither the sort nor the
// depth mask here.
void zavMaterial::SetDiffuseColor(uint32_t packed) {
    m_diffuseColor =
        zavVec4(static_cast<float>(packed & 0xFF) / 255.0f, static_cast<float>((packed >> 8) & 0xFF) / 255.0f,
                static_cast<float>((packed >> 16) & 0xFF) / 255.0f, static_cast<float>((packed >> 24) & 0xFF) / 255.0f);
}

// ---------------------------------------------------------------------------
// Parsing

void zavMaterial::Parse(zavLexer *lexer) {
    lexer->ExpectNextToken(TT_LBRACE);
    while (lexer->Find()) {
        if (lexer->tokenType == TT_RBRACE) {
            // Replaces the program that a shader statement left bound.
            rhiShaderManager->BindDefaultShader();
            return;
        }
        // Each statement must read its own values. An unknown word is skipped alone, so a value
        // after it that is not itself a word ends up here as an error.
        if (!IsWord(lexer->tokenType)) {
            zavParser::Error("zavMaterial::Parse - Unknown token: %s\n", lexer->token);
        }
        if (lexer->Matches("shader")) {
            m_program = rhiShaderManager->Compile(lexer->GetString());
            // Bound now so that the sampler statements can set its uniforms.
            if (m_program != nullptr && !m_program->HasLinkError()) {
                m_program->Bind();
            }
        } else if (lexer->Matches("fullbright")) {
            m_flags |= MF2_FULLBRIGHT;
        } else if (lexer->Matches("nodraw")) {
            m_flags |= MF2_NODRAW;
        } else if (lexer->Matches("blend")) {
            m_stateFlags |= MF_BLEND;
        } else if (lexer->Matches("alphatest")) {
            m_stateFlags |= MF_ALPHATEST;
        } else if (lexer->Matches("depthtest")) {
            m_stateFlags |= MF_DEPTHTEST;
        } else if (lexer->Matches("cull")) {
            lexer->Find();
            if (lexer->Matches("back")) {
                m_stateFlags |= MF_CULL;
                m_cullFace = RHI_CULL_BACK;
            } else if (lexer->Matches("front")) {
                m_stateFlags |= MF_CULL;
                m_cullFace = RHI_CULL_FRONT;
            }
        } else if (lexer->Matches("sort")) {
            lexer->Find();
            const int id = zavLexer::GetIDForTokenList(s_sortNames, lexer->token);
            if (s_sortNames[id].id != -1) {
                m_sort = id;
            }
        } else if (lexer->Matches("alphafunc")) {
            lexer->Find();
            if (lexer->Matches("lequal")) {
                m_alphaFunc = RHI_CMP_LEQUAL;
            } else if (lexer->Matches("gequal")) {
                m_alphaFunc = RHI_CMP_GEQUAL;
            } else if (lexer->Matches("equal")) {
                m_alphaFunc = RHI_CMP_EQUAL;
            } else if (lexer->Matches("always")) {
                m_alphaFunc = RHI_CMP_ALWAYS;
            } else {
                // Unlike with cull and sort, an unknown word does not keep the earlier value.
                m_alphaFunc = RHI_CMP_NEVER;
            }
        } else if (lexer->Matches("alphamask")) {
            m_alphaMask = lexer->GetFloat();
        } else if (lexer->Matches("color_diffuse")) {
            lexer->GetVectorString4(m_diffuseColor);
            // A see-through colour such as 1 1 1 0.5 moves the material to the translucent sort,
            // unless it is sorted as water, and stops depth writes so that it does not hide what
            // is drawn behind it later. Blending still needs its own statement, and a later sort
            // statement replaces the sort but not the depth mask.
            if (m_diffuseColor.w < 1.0f) {
                if (m_sort != SORT_TRANSLUCENT && m_sort != SORT_WATER) {
                    m_sort = SORT_TRANSLUCENT;
                }
                m_depthMask = 0;
            }
        } else if (lexer->Matches("nodepthmask")) {
            m_depthMask = 0;
        } else if (lexer->Matches("param")) {
            zavMaterialParam param;
            param.name = lexer->GetString();
            param.type = lexer->GetNumber();
            // Kept as text; Bind converts it by its type each time.
            param.value = lexer->GetString();
            m_params.Push(param);
        } else if (lexer->Matches("sampler")) {
            ParseSampler(lexer);
        }
        // Any other word is skipped.
    }
}

void zavMaterial::ParseSampler(zavLexer *lexer) {
    const zavStr uniform = lexer->GetString();
    const int unit = lexer->GetNumber();
    const zavStr textureName = lexer->GetString();
    // Material files come from packages and mods: a bad unit is a parse
    // error naming the file and line, never an index out of the table.
    if (unit < 0 || unit >= MAX_SAMPLER_UNITS) {
        zavParser::Error("zavMaterial::ParseSampler - sampler unit %i is not 0 to %i", unit, MAX_SAMPLER_UNITS - 1);
    }
    zavMaterialSampler &s = GetSampler(unit);
    s.name = uniform;
    s.wrap = MSW_CLAMP;
    s.filter = MSF_LINEAR;
    s.unit = unit;
    if (m_program != nullptr) {
        // Acts on the program Parse bound at the shader statement. A sampler placed before that
        // statement finds no program here, and its uniform is not set.
        m_program->SetUniformIntByName(uniform.c_str(), unit);
    }
    // The highest unit plus one, not a count: a lone sampler on unit 3 gives 4.
    if (m_unitsUsed < static_cast<uint32_t>(unit + 1)) {
        m_unitsUsed = static_cast<uint32_t>(unit + 1);
    }

    lexer->ExpectNextToken(TT_LBRACE);
    while (lexer->Find() && lexer->tokenType != TT_RBRACE) {
        const bool isFilter = lexer->Matches("filter");
        const bool isWrap = lexer->Matches("wrap");
        if (!isFilter && !isWrap) {
            continue;
        }
        if (!lexer->Find() || lexer->tokenType == TT_RBRACE) {
            break;  // a value missing before the closing brace
        }
        if (isFilter) {
            if (lexer->Matches("linear")) {
                s.filter = MSF_LINEAR;
            } else if (lexer->Matches("nearest")) {
                s.filter = MSF_NEAREST;
            }
        } else {
            if (lexer->Matches("clamp")) {
                s.wrap = MSW_CLAMP;
            } else if (lexer->Matches("repeat")) {
                s.wrap = MSW_REPEAT;
            } else if (lexer->Matches("mirrored")) {
                s.wrap = MSW_MIRRORED;
            }
        }
    }

    // One bit per unit in use, so unit 2 sets MF_UNIT0 << 2; the state key takes these bits in
    // with the other flags.
    m_stateFlags |= static_cast<uint32_t>(MF_UNIT0) << unit;
    // Requested only after the options are read, since wrap and filter are part of the request.
    s.texture = renderResources.CacheTexture(textureName, s.wrap, s.filter);
    if (s.texture.Get() == nullptr && materialManager.FirstReport(textureName.c_str())) {
        sys->Warning(
            "zavMaterial: material %s: texture %s could not be found (or was refused); drawn with the "
            "default texture, a cyan and white check\n",
            Name(), textureName.c_str());
    }
    ApplyTextureSet(textureName.c_str(), s);
}

// Textures of the set are requested with this sampler's wrap and filter. A material holds one set,
// so a later sampler whose texture has its own list replaces the earlier list.
void zavMaterial::ApplyTextureSet(const char *textureName, const zavMaterialSampler &sampler) {
    const zavDict *entry = materialManager.GetTextureSets().Find(textureName);
    if (entry == nullptr) {
        return;
    }
    int animated = 0;
    if (entry->GetInt("animated", animated) && animated != 0) {
        m_flags |= MF2_ANIMATED;
        // The speed is the delay between frames in session clock units, so a larger number is
        // slower.
        entry->GetInt("speed", m_animationSpeed, 0);
        m_nextFrameTime = ClockPlus(m_animationSpeed);
    }
    zavArray<zavStr> names;
    if (entry->GetStringArray("texture", names) && names.Length() > 0) {
        m_textureSet.Reset();
        m_textureSet.Resize(names.Length());
        for (unsigned i = 0; i < names.Length(); i++) {
            m_textureSet[i] = renderResources.CacheTexture(names[i], sampler.wrap, sampler.filter);
        }
    }
}

// ---------------------------------------------------------------------------
// Binding

void zavMaterial::SetRenderState() {
    // Each switch is set either way, on or off, so these settings do not carry over from the
    // material bound before.
    rhiState->SetCull((m_stateFlags & MF_CULL) != 0);
    rhiState->SetBlend((m_stateFlags & MF_BLEND) != 0);
    rhiState->SetDepthTest((m_stateFlags & MF_DEPTHTEST) != 0);
    rhiState->SetCullFace(m_cullFace);
    rhiState->SetDepthMask(m_depthMask);
}

// Picks the texture for each unit in a fixed order: the default when the sampler has none, a copy
// of the screen for the framebuffer and depth textures, the set entry the caller asked for (unit 0
// only), the current animation frame, and last the sampler's own texture.
void zavMaterial::BindSamplers(int index) {
    const zavTexture *framebuffer = renderResources.GetFramebufferTexture();
    const zavTexture *depthbuffer = renderResources.GetDepthbufferTexture();
    const int setSize = static_cast<int>(m_textureSet.Length());
    // A set entry whose file did not load draws like a sampler without texture.
    auto bindSetEntry = [this](int i) {
        const zavTexture *t = m_textureSet[static_cast<unsigned>(i)].Get();
        zavTexture::Bind(t != nullptr ? t : renderResources.defaultTexture.Get());
    };
    for (uint32_t u = 0; u < m_unitsUsed && u < static_cast<uint32_t>(MAX_SAMPLER_UNITS); u++) {
        const zavMaterialSampler &s = m_samplers[u];
        rhiState->SetTextureUnit(s.unit);
        if (s.texture.Get() == nullptr) {
            zavTexture::Bind(renderResources.defaultTexture.Get());
            continue;
        }
        zavRHITexture *own = s.texture->RHITexture();
        if (s.texture.Get() == framebuffer || s.texture.Get() == depthbuffer) {
            if (own != nullptr) {
                own->CopyFramebuffer(nullptr);
            }
        } else if (u == 0 && index >= 0 && index < setSize) {
            bindSetEntry(index);
        } else if ((m_flags & MF2_ANIMATED) != 0 && m_currentFrame > 0 && m_currentFrame < setSize) {
            // Frame 0 shows the sampler's own texture, so a set of three runs own, entry 1, entry
            // 2; entry 0 is drawn only when the caller passes index 0.
            bindSetEntry(m_currentFrame);
        } else {
            zavTexture::Bind(s.texture.Get());
        }
        if (own != nullptr) {
            own->SetParameters(s.wrap, s.filter);
        }
    }
    rhiState->SetTextureUnit(0);
}

void zavMaterial::Bind(int index) {
    SetRenderState();
    BindSamplers(index);
    // Render state and textures are already set at this point. Without a usable program the
    // uniforms are left out and no program is bound here.
    if (m_program == nullptr || m_program->HasLinkError()) {
        return;
    }
    const zavMaterialEnvironment &env = materialEnvironment;
    m_program->Bind();
    m_program->SetUniformVec4(RSU_DIFFUSE_COLOR, m_diffuseColor);
    m_program->SetUniformVec4(RSU_ENVIRONMENT_COLOR, m_environmentColor);
    m_program->SetUniformInt(RSU_FULL_BRIGHT, (m_flags & MF2_FULLBRIGHT) != 0 ? 1 : 0);
    m_program->SetUniformVec3(RSU_FOG_COLOR, env.fogColor);
    m_program->SetUniformFloat(RSU_FOG_NEAR, env.fogNear);
    m_program->SetUniformFloat(RSU_SKY_MAX_HEIGHT, env.skyMaxHeight);
    m_program->SetUniformFloat(RSU_FOG_FAR, env.fogFar);
    m_program->SetUniformVec3(RSU_LIGHT_DIRECTION, env.lightDirection);
    m_program->SetUniformVec4(RSU_LIGHT_DIRECTION_COLOR, env.lightDirectionColor);
    m_program->SetUniformVec4(RSU_LIGHT_AMBIENCE, env.lightAmbience);
    // atoi and atof give 0 for text that does not start with a number. A type other than int or
    // float sets nothing.
    for (unsigned i = 0; i < m_params.Length(); i++) {
        const zavMaterialParam &p = m_params[i];
        if (p.type == MPT_INT) {
            m_program->SetUniformIntByName(p.name.c_str(), std::atoi(p.value.c_str()));
        } else if (p.type == MPT_FLOAT) {
            m_program->SetUniformFloatByName(p.name.c_str(), static_cast<float>(std::atof(p.value.c_str())));
        }
    }
}

void zavMaterial::UpdateAnimation() {
    // The frame changes only once the clock is past the due time: with speed 100 set at time 1000,
    // an update at 1100 does nothing and one at 1101 advances.
    if ((m_flags & MF2_ANIMATED) == 0 || m_textureSet.Length() == 0 || !(m_nextFrameTime < session.m_time)) {
        return;
    }
    m_currentFrame++;
    if (m_currentFrame >= static_cast<int32_t>(m_textureSet.Length())) {
        m_currentFrame = 0;
    }
    // Counted from now, not from the missed due time, so a long pause moves the animation on by
    // one frame instead of several.
    m_nextFrameTime = ClockPlus(m_animationSpeed);
}

// The key is a snapshot and must be computed again after the state or a texture changes. It covers
// the depth mask, cull face, flags and textures, but not the program, colours, parameters or sort.
void zavMaterial::ComputeStateHash() {
    uint32_t key = Crc32(m_depthMask) ^ Crc32(m_cullFace) ^ Crc32(static_cast<int32_t>(m_stateFlags));
    for (uint32_t u = 0; u < m_unitsUsed && u < static_cast<uint32_t>(MAX_SAMPLER_UNITS); u++) {
        const zavTexture *t = m_samplers[u].texture.Get();
        if (t == nullptr) {
            continue;
        }
        // The GPU texture object's address: equal for the same texture, and
        // only ever compared within one run.
        const uintptr_t id = reinterpret_cast<uintptr_t>(t->RHITexture());
        key ^= zavCRC::Compute(&id, sizeof(id));
    }
    m_stateKey = key;
}
