#include "game/menu/menuGameLink.h"

#include "framework/str.h"
#include "game/menu/menu.h"
#include "game/menu/menuConfirm.h"
#include "game/soundShaderPlay.h"
#include "renderer/font.h"

namespace {

zavMenuGameLink s_standIn;
zavMenuGameLink *s_link = &s_standIn;

void Unpack(uint32_t colour, uint8_t out[4]) {
    out[0] = static_cast<uint8_t>(colour & 0xFF);
    out[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
    out[2] = static_cast<uint8_t>((colour >> 16) & 0xFF);
    out[3] = static_cast<uint8_t>(colour >> 24);
}

}  // namespace

void Menu_SetGameLink(zavMenuGameLink *link) { s_link = link != nullptr ? link : &s_standIn; }

zavMenuGameLink &Menu_GameLink() { return *s_link; }

void zavMenuGameLink::ShowConfirmMenu(const zavStr &key1, const zavStr &key2, zavMenuCallback yes) {
    zavMenuConfirm::Fill(key1, key2, yes);
    ShowMenu(MENU_CONFIRM);
}

void zavMenuGameLink::ShowMessageBox(const zavStr &key1, const zavStr &key2) {
    zavMenuMessageBox::Fill(key1, key2);
    ShowMenu(MENU_MESSAGEBOX);
}

void zavMenuGameLink::PlaySound(const char *shader) {
    if (shader != nullptr) {
        Snd_PlayShader(zavStr(shader), 1.0f, nullptr, nullptr, false, false);
    }
}

void zavMenuGameLink::DrawShadowedText(zavFont *font, float shadowOffset, const char *text, float x, float y,
                                       float scale, bool centre, uint32_t colour1, uint32_t colour2) {
    if (font == nullptr || text == nullptr) {
        return;
    }
    uint8_t top[4], bottom[4];
    Unpack(colour1, top);
    Unpack(colour2, bottom);
    uint8_t shadowTop[4] = {static_cast<uint8_t>(top[0] >> 2), static_cast<uint8_t>(top[1] >> 2),
                            static_cast<uint8_t>(top[2] >> 2), top[3]};
    uint8_t shadowBottom[4] = {static_cast<uint8_t>(bottom[0] >> 2), static_cast<uint8_t>(bottom[1] >> 2),
                               static_cast<uint8_t>(bottom[2] >> 2), bottom[3]};
    font->DrawString(text, x + shadowOffset * scale, y + shadowOffset * scale, scale, centre, shadowTop,
                     shadowBottom);
    font->DrawString(text, x, y, scale, centre, top, bottom);
}

void zavMenuGameLink::DrawBigText(const char *text, float x, float y, float scale, bool centre, uint32_t colour1,
                                  uint32_t colour2) {
    DrawShadowedText(BigFont(), 4.0f, text, x, y, scale, centre, colour1, colour2);
}

void zavMenuGameLink::DrawSmallText(const char *text, float x, float y, float scale, bool centre,
                                    uint32_t colour1, uint32_t colour2) {
    DrawShadowedText(SmallFont(), 2.0f, text, x, y, scale, centre, colour1, colour2);
}
