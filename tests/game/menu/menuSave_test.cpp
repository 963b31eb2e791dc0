// The save and load pages: slot rows, summaries, when saving asks first,
// how loading answers each state of a save file, and where rows and the
// highlight are drawn.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/menu/menuConfirm.h"
#include "game/menu/menuSave.h"
#include "menuFixture.h"
#include "support/translationFakes.h"

namespace {

// Sixteen slots in memory.
class FakeSaves : public zavFakeMenuSaveGames {
public:
    struct Slot {
        std::string hub, description;
        int check = 1;
    };
    int SaveGameExists(int slot) override {
        if (unreadable || slot < 0 || slot >= MAX_SAVE_GAMES) return -1;
        return slots.count(slot) ? 1 : 0;
    }
    bool GetSaveGameInfo(int slot, zavStr &hub, zavStr &description) override {
        auto it = slots.find(slot);
        if (it == slots.end()) return false;
        hub = it->second.hub.c_str();
        description = it->second.description.c_str();
        return true;
    }
    void SaveGame(int slot) override {
        saved.push_back(slot);
        slots[slot] = {"Hub " + std::to_string(slot), "saved " + std::to_string(++counter), 1};
    }
    int CheckSaveGame(int slot) override { return slots.count(slot) ? slots[slot].check : -1; }
    void LoadGame(int slot) override { loaded.push_back(slot); }

    std::map<int, Slot> slots;
    bool unreadable = false;
    std::vector<int> saved, loaded;
    int counter = 0;
};

class SaveMenus : public MenuFixture {
protected:
    static void SetUpTestSuite() { InitMenus(); }
    void SetUp() override {
        MenuFixture::SetUp();
        saved = translation;
        translation = &keys;
        Menu_SetSaveGames(&saves);
    }
    void TearDown() override {
        Menu_SetSaveGames(nullptr);
        translation = saved;
        MenuFixture::TearDown();
    }
    zavMenuSave *Save() { return static_cast<zavMenuSave *>(zavMenu::Get(MENU_SAVE)); }
    zavMenuLoad *Load() { return static_cast<zavMenuLoad *>(zavMenu::Get(MENU_LOAD)); }
    static void Press(zavMenuObject *w) { w->callback(w); }
    static void Yes() { zavMenuConfirm::Callback()(nullptr); }
    static const zavMenuConfirm *Box() { return static_cast<zavMenuConfirm *>(zavMenu::Get(MENU_CONFIRM)); }
    static const zavMenuMessageBox *Message() {
        return static_cast<zavMenuMessageBox *>(zavMenu::Get(MENU_MESSAGEBOX));
    }

    FakeSaves saves;
    zavUntranslated keys;
    zavTranslation *saved = nullptr;
};

TEST_F(SaveMenus, SlotRowsAndBackButton) {
    for (zavMenu *m : {static_cast<zavMenu *>(Save()), static_cast<zavMenu *>(Load())}) {
        ASSERT_EQ(m->NumWidgets(), 17);
        for (int n = 0; n < 16; n++) {
            SCOPED_TRACE(n);
            zavMenuObject *b = m->Widget(n);
            EXPECT_FLOAT_EQ(b->rect.x1, 32.0f);
            EXPECT_FLOAT_EQ(b->rect.y1, 115.2f + 20.0f * n);
            EXPECT_FLOAT_EQ(b->rect.x2, 480.0f);
            EXPECT_FLOAT_EQ(b->rect.y2, 133.2f + 20.0f * n);
            EXPECT_EQ(b->align, 0);
            EXPECT_EQ(zavMenuObject::PackColour(b->color1), 0xFF969696u);
            EXPECT_EQ(zavMenuObject::PackColour(b->color2), 0xFF960096u);
        }
        zavMenuObject *back = m->Widget(16);
        EXPECT_STREQ(back->label.c_str(), "$str_026");
        EXPECT_FLOAT_EQ(back->rect.y1, 439.466675f);
        EXPECT_FLOAT_EQ(back->rect.y2, 457.466675f);
        EXPECT_EQ(back->align, 1);
        link.closed.clear();
        Press(back);
        EXPECT_EQ(link.closed, std::vector<bool>{false});
    }
}

TEST_F(SaveMenus, FreeSlotSavesAtOnceAndShowsOnNextTick) {
    Save()->Show();
    Save()->Tick();
    EXPECT_STREQ(Save()->Widget(3)->label.c_str(), "$str_083");
    Press(Save()->Widget(3));
    EXPECT_EQ(saves.saved, std::vector<int>{3});
    EXPECT_TRUE(link.shown.empty());
    EXPECT_TRUE(zavMenuSave::RefreshPending());
    Save()->Tick();
    EXPECT_STREQ(Save()->Widget(3)->label.c_str(), "Hub 3");
    EXPECT_STREQ(Save()->descriptions[3].c_str(), "saved 1");
    EXPECT_FALSE(zavMenuSave::RefreshPending());
}

TEST_F(SaveMenus, OccupiedSlotAsksBeforeOverwriting) {
    saves.slots[5] = {"Old hub", "old", 1};
    Press(Save()->Widget(5));
    EXPECT_TRUE(saves.saved.empty());
    ASSERT_EQ(link.shown, std::vector<int>{MENU_CONFIRM});
    EXPECT_STREQ(Box()->line1.c_str(), "$str_084");
    EXPECT_STREQ(Box()->line2.c_str(), "$str_085");
    EXPECT_EQ(zavMenuSave::PendingSlot(), 5);
    Yes();
    EXPECT_EQ(saves.saved, std::vector<int>{5});
    EXPECT_EQ(link.closed, std::vector<bool>{false});   // back to the save page
    Save()->Tick();
    EXPECT_STREQ(Save()->descriptions[5].c_str(), "saved 1");
}

TEST_F(SaveMenus, NoToOverwriteChangesNothing) {
    saves.slots[5] = {"Old hub", "old", 1};
    Save()->Show();
    Save()->Tick();
    Press(Save()->Widget(5));
    zavMenuConfirm::OnButton(zavMenu::Get(MENU_CONFIRM)->Widget(1));   // no
    EXPECT_TRUE(saves.saved.empty());
    Save()->Tick();
    EXPECT_STREQ(Save()->Widget(5)->label.c_str(), "Old hub");
    EXPECT_STREQ(Save()->descriptions[5].c_str(), "old");
}

TEST_F(SaveMenus, UnreadableDirectorySavesNothing) {
    saves.unreadable = true;
    Press(Save()->Widget(0));
    EXPECT_TRUE(saves.saved.empty());
    EXPECT_TRUE(link.shown.empty());
}

TEST_F(SaveMenus, LoadPageRereadsAtOnceWhenShown) {
    saves.slots[2] = {"Hub two", "two", 1};
    Load()->Show();
    EXPECT_STREQ(Load()->Widget(2)->label.c_str(), "Hub two");
    EXPECT_STREQ(Load()->descriptions[2].c_str(), "two");
    saves.slots.erase(2);
    Load()->Show();
    EXPECT_STREQ(Load()->Widget(2)->label.c_str(), "$str_083");
    EXPECT_TRUE(Load()->descriptions[2].IsEmpty());
    EXPECT_EQ(zavMenuLoad::PendingSlot(), -1);
}

// How the load page answers each state of a slot.
TEST_F(SaveMenus, LoadAnswers) {
    const struct {
        const char *what;
        bool unreadable, present;
        int check;
        int menu;                    // -1: nothing opens
        const char *line1, *line2;
        int pending;
    } cases[] = {
        {"unreadable directory", true, false, 1, MENU_MESSAGEBOX, "$str_087", "$str_088", -1},
        {"empty slot", false, false, 1, -1, nullptr, nullptr, -1},
        {"unreadable file", false, true, -1, -1, nullptr, nullptr, -1},
        {"valid", false, true, 1, MENU_CONFIRM, "$str_089", "$str_090", 4},
        {"wrong block count", false, true, -2, MENU_MESSAGEBOX, "$str_091", "$str_092", 4},
        {"other version", false, true, 0, MENU_CONFIRM, "$str_093", "$str_094", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        link.shown.clear();
        saves.slots.clear();
        saves.unreadable = c.unreadable;
        if (c.present) saves.slots[4] = {"Hub", "d", c.check};
        Load()->Show();
        Press(Load()->Widget(4));
        if (c.menu < 0) {
            EXPECT_TRUE(link.shown.empty());
        } else {
            ASSERT_EQ(link.shown, std::vector<int>{c.menu});
            const zavStr &l1 = c.menu == MENU_CONFIRM ? Box()->line1 : Message()->line1;
            const zavStr &l2 = c.menu == MENU_CONFIRM ? Box()->line2 : Message()->line2;
            EXPECT_STREQ(l1.c_str(), c.line1);
            EXPECT_STREQ(l2.c_str(), c.line2);
        }
        EXPECT_EQ(zavMenuLoad::PendingSlot(), c.pending);
        EXPECT_TRUE(saves.loaded.empty());
    }
}

TEST_F(SaveMenus, YesToLoadLoadsAndClosesEveryMenu) {
    saves.slots[7] = {"Hub", "d", 0};
    Load()->Show();
    Press(Load()->Widget(7));
    Yes();
    EXPECT_EQ(saves.loaded, std::vector<int>{7});
    EXPECT_EQ(link.closed, std::vector<bool>{true});
}

TEST_F(SaveMenus, LoadWithoutPendingSlotDoesNothing) {
    Load()->Show();
    zavMenuLoad::OnLoad(nullptr);
    EXPECT_TRUE(saves.loaded.empty());
    EXPECT_TRUE(link.closed.empty());
}

TEST_F(SaveMenus, DrawTitlesRowsAndHighlight) {
    UseFonts();
    saves.slots[1] = {"Hub one", "the description", 1};
    const struct {
        zavMenu *m;
        const char *title;
    } pages[] = {{Save(), "$str_086"}, {Load(), "$str_089"}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.title);
        p.m->Show();
        p.m->Tick();
        p.m->fade = 1.0f;
        p.m->DeselectItems();
        p.m->selected = 3;
        p.m->Widget(3)->selected = true;
        link.texts.clear();
        rhi.draws.clear();
        p.m->Draw();
        ASSERT_FALSE(link.texts.empty());
        EXPECT_EQ(link.texts[0].text, p.title);
        EXPECT_FLOAT_EQ(link.texts[0].y, 22.0f);
        EXPECT_EQ(link.texts[0].colour1, 0xFF32FF32u);
        // The description in the small font, right-aligned in its row.
        bool found = false;
        for (const DrawnText &t : link.texts) {
            if (t.text == "the description") {
                EXPECT_FALSE(t.big);
                found = true;
            }
        }
        EXPECT_TRUE(found);
        // The highlight of slot 3 at y 111.2 + 60.
        const FakeDraw *h = nullptr;
        for (const FakeDraw &d : rhi.draws) {
            if (d.nVertices == 16 && d.nIndices == 54) h = &d;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_FLOAT_EQ(h->vertices[0].x, 32.0f);
        EXPECT_NEAR(h->vertices[0].y, 171.2f, 1e-3f);
    }
}

}  // namespace
