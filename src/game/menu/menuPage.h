// Small pieces shared by the settings pages: the title text, the grey
// settings colours and the highlight rule "behind the selected widget".
//
//   zavMenuPage::DrawTitle("$str_034", 160, 32, 0.5f, fade);
//   zavMenuPage::SetSettingsColours(toggle);
#pragma once

#include <cstdint>

class zavMenu;
class zavMenuObject;

namespace zavMenuPage {

// truncate(fade x 255) in the top byte, as the menu texts use it.
uint32_t FadeAlpha(float fade);
// The translation of text; a key without a string reads as empty text.
const char *Translated(const char *text);
// The title: translated, centred, big font, green at the top shading to
// yellow at the bottom.
void DrawTitle(const char *text, float x, float y, float scale, float fade);
// Settings widgets: (200, 200, 200, 255) and (100, 100, 100, 255).
void SetSettingsColours(zavMenuObject *widget);
// The selected widget, or null when the selection is no valid index.
zavMenuObject *SelectedWidget(const zavMenu &menu);

}  // namespace zavMenuPage
