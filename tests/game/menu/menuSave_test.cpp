// The save and load pages: slot rows, summaries, when saving asks first,
// how loading answers each state of a save file, and where rows and the
// highlight are drawn.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/cvar.h"
#include "framework/session.h"
#include "game/actors/puppet.h"
#include "game/base/flowEvents.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/flow/playLoop.h"
#include "game/game.h"
#include "game/menu/menu.h"
#include "game/menu/menuConfirm.h"
#include "game/menu/menuSave.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/save/saveGame.h"
#include "game/saveWriter.h"
#include "menuFixture.h"
#include "platform/system.h"
#include "support/fakeSystem.h"
#include "support/hubTableAccess.h"
#include "support/scratchBasePath.h"
#include "support/translationFakes.h"

namespace {

// The moment of each save is its description: "saved 1", "saved 2", ...
class CountingClock : public zavFakeSystem {
public:
    void GetLocalTime(zavLocalTime &time) override {
        time = {};
        std::snprintf(time.text, sizeof(time.text), "saved %i", ++saves);
    }
    void Warning(const char *, ...) override {}
    int saves = 0;
};

// The game's hubs, each listing one map: a save of map id n + 1 shows hub
// n's title.
const char *const HUB_TITLES[] = {"Hub One", "Hub two", "Old hub", "Hub"};

class SaveMenus : public MenuFixture {
protected:
    void SetUp() override {
        InitMenus();
        MenuFixture::SetUp();
        saved = translation;
        translation = &keys;
        ASSERT_FALSE(m_dir.empty());
        m_previousSys = sys;
        sys = &clock;
        zavArray<zavHubInfo> &hubs = zavHubTableTestAccess::Hubs(hubTable);
        hubs.Resize(std::size(HUB_TITLES));
        for (size_t i = 0; i < hubs.Length(); i++) {
            hubs[i].title = HUB_TITLES[i];
            hubs[i].maps.Push(zavStr::Format("maps/hub%i.map", static_cast<int>(i)));
            hubs[i].mapIds.Push(static_cast<uint16_t>(i + 1));
        }
        // A player to save: out of a level, not spawned.
        levelPawn.Set(&pawn);
        saveGames.CreateSaveDirectory();
    }
    void TearDown() override {
        saveGames.CancelLoad();
        runState.SetPendingState(0);
        levelPawn.Set(nullptr);
        sys = m_previousSys;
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

    std::string SlotPath(int slot) const { return m_dir + "/" + SaveGame_FileName(slot); }
    // A save of hub's map with that description; check: 1 valid, 0 of another
    // version, -2 of another game, -1 an empty file.
    void PutSlot(int slot, int hub, const char *description, int check = 1) const {
        saveWriter::Save save;
        save.mapId = static_cast<uint16_t>(hub + 1);
        save.description = description;
        save.hubs.resize(std::size(HUB_TITLES));
        if (check == 0) {
            save.version[1] = 5;
        }
        std::vector<std::string> blocks = saveWriter::Blocks(save);
        if (check == -2) {
            blocks.pop_back();
        }
        std::ofstream(SlotPath(slot), std::ios::binary) << (check == -1 ? "" : saveWriter::Lump(blocks));
    }
    void ClearSlots() const {
        for (int n = 0; n < MAX_SAVE_GAMES; n++) {
            std::filesystem::remove(SlotPath(n));
        }
    }
    // The slots the game wrote during the test.
    std::vector<int> SavedSlots() const {
        std::vector<int> out;
        for (int n = 0; n < MAX_SAVE_GAMES; n++) {
            zavStr hub;
            zavStr description;
            if (saveGames.GetSaveGameInfo(n, hub, description) &&
                std::string(description.c_str()).rfind("saved ", 0) == 0) {
                out.push_back(n);
            }
        }
        return out;
    }
    void MakeFolderUnreadable() const {
        std::filesystem::remove_all(m_dir + "/saves");
        std::ofstream(m_dir + "/saves") << "a file in the way";
    }
    // A game running (a level is the current loop) or none (the title).
    void SetGameRunning(bool running) {
        game.SetPlayLoop(running ? static_cast<zavGameLoop *>(&m_level) : &playLoop);
        runState.SetPendingState(running ? GS_LEVEL : GS_NONE);
        game.Tick();
        ASSERT_EQ(runState.GameState() == GS_LEVEL, running);
        game.SetPlayLoop(&playLoop);
    }
    // The map a load request asked for; empty: none.
    std::string LoadRequest() const {
        return saveGames.LoadRequested() && runState.PendingState() == GS_LOADMAP ? hubTable.PendingMapName().c_str()
                                                                                  : "";
    }

    zavUntranslated keys;
    zavTranslation *saved = nullptr;
    zavScratchBasePath m_base;
    const std::string &m_dir = m_base.dir;
    CountingClock clock;
    zavSystem *m_previousSys = nullptr;
    zavPuppet pawn;
    zavNullLoop m_level;  // a loop that does nothing: the game runs while it is current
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
        OpenRoot();
        Press(back);
        EXPECT_EQ(Closed(), 1);
    }
}

TEST_F(SaveMenus, FreeSlotSavesAtOnceAndShowsOnNextTick) {
    Save()->Show();
    Save()->Tick();
    EXPECT_STREQ(Save()->Widget(3)->label.c_str(), "$str_083");
    Press(Save()->Widget(3));
    EXPECT_EQ(SavedSlots(), std::vector<int>{3});
    EXPECT_TRUE(Opened().empty());
    EXPECT_TRUE(zavMenuSave::RefreshPending());
    EXPECT_STREQ(Save()->Widget(3)->label.c_str(), "$str_083");
    Save()->Tick();
    EXPECT_STREQ(Save()->Widget(3)->label.c_str(), "Hub One");
    EXPECT_STREQ(Save()->descriptions[3].c_str(), "saved 1");
    EXPECT_FALSE(zavMenuSave::RefreshPending());
}

TEST_F(SaveMenus, OccupiedSlotAsksBeforeOverwriting) {
    PutSlot(5, 2, "old");
    Press(Save()->Widget(5));
    EXPECT_TRUE(SavedSlots().empty());
    ASSERT_EQ(Opened(), std::vector<int>{MENU_CONFIRM});
    EXPECT_STREQ(Box()->line1.c_str(), "$str_084");
    EXPECT_STREQ(Box()->line2.c_str(), "$str_085");
    EXPECT_EQ(zavMenuSave::PendingSlot(), 5);
    Yes();
    EXPECT_EQ(SavedSlots(), std::vector<int>{5});
    // Back to the save page: one level closed.
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(Closed(), 0);
    Save()->Tick();
    EXPECT_STREQ(Save()->descriptions[5].c_str(), "saved 1");
}

// A save area's prompt, as the player's tick asks it over play: its "yes"
// opens the save page in the prompt's place, on its first slot with the
// pointer hidden however the player answered, and a save written there (into
// a free slot, or over an old one) closes every menu, back to play. A save
// that fails leaves the page open.
TEST_F(SaveMenus, ASaveAreaPageOpensOnItsFirstSlotAndClosesOnceSaved) {
    const struct {
        const char *what;
        bool pointer;   // the player used the mouse in the prompt
        bool occupied;  // the slot holds a save: the overwrite question first
        bool unwritable;
    } cases[] = {
        {"free slot, pointer shown", true, false, false},
        {"free slot, by the keys", false, false, false},
        {"old save overwritten", true, true, false},
        {"the save fails", true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ClearSlots();
        if (c.occupied) {
            PutSlot(6, 1, "old");
        }
        if (c.unwritable) {
            MakeFolderUnreadable();
        }
        menuStack.CloseMenu(true);
        flowRequests.AskConfirm("$str_108", "$str_107", [](zavMenuObject *) { flowRequests.openSaveMenu = true; });
        menuStack.TakeRequests();
        ASSERT_EQ(menuStack.MenuDepth(), 1);
        ASSERT_TRUE(runState.Paused());
        zavMenu::SetPointer(c.pointer ? zavMenu::POINTER_FOLLOWS : zavMenu::POINTER_HIDDEN);
        Yes();
        menuStack.TakeRequests();
        ASSERT_EQ(menuStack.CurrentMenu(), Save());
        EXPECT_EQ(menuStack.MenuDepth(), 1);
        // A new page: its first slot lit, the pointer hidden until it moves.
        EXPECT_FALSE(zavMenu::CursorShown()) << "the prompt's pointer carried over to the save page";
        Save()->Tick();
        EXPECT_FALSE(session.CursorShown());
        EXPECT_EQ(Save()->selected, 0);

        Press(Save()->Widget(6));
        if (c.occupied) {
            ASSERT_EQ(menuStack.CurrentMenu(), zavMenu::Get(MENU_CONFIRM));
            Yes();
        }
        if (c.unwritable) {
            EXPECT_EQ(menuStack.CurrentMenu(), Save()) << "nothing saved: the page stays";
            std::filesystem::remove(m_dir + "/saves");
            saveGames.CreateSaveDirectory();
            continue;
        }
        EXPECT_EQ(SavedSlots(), std::vector<int>{6});
        EXPECT_EQ(menuStack.MenuDepth(), 0) << "the save area's page stays open after the save";
        EXPECT_FALSE(runState.Paused());
        EXPECT_FALSE(session.CursorShown());
    }
    // Over the pause menu the page stays, for another save or a look.
    OpenRoot();
    menuStack.ShowMenu(MENU_SAVE);
    Press(Save()->Widget(7));
    EXPECT_EQ(menuStack.CurrentMenu(), Save());
    EXPECT_EQ(Opened(), std::vector<int>{MENU_SAVE});
}

TEST_F(SaveMenus, NoToOverwriteChangesNothing) {
    PutSlot(5, 2, "old");
    Save()->Show();
    Save()->Tick();
    Press(Save()->Widget(5));
    zavMenuConfirm::OnButton(zavMenu::Get(MENU_CONFIRM)->Widget(1));  // no
    EXPECT_TRUE(SavedSlots().empty());
    Save()->Tick();
    EXPECT_STREQ(Save()->Widget(5)->label.c_str(), "Old hub");
    EXPECT_STREQ(Save()->descriptions[5].c_str(), "old");
}

TEST_F(SaveMenus, UnreadableDirectorySavesNothing) {
    MakeFolderUnreadable();
    Press(Save()->Widget(0));
    EXPECT_EQ(clock.saves, 0);
    EXPECT_TRUE(Opened().empty());
}

TEST_F(SaveMenus, LoadPageRereadsAtOnceWhenShown) {
    PutSlot(2, 1, "two");
    Load()->Show();
    EXPECT_STREQ(Load()->Widget(2)->label.c_str(), "Hub two");
    EXPECT_STREQ(Load()->descriptions[2].c_str(), "two");
    ClearSlots();
    Load()->Show();
    EXPECT_STREQ(Load()->Widget(2)->label.c_str(), "$str_083");
    EXPECT_TRUE(Load()->descriptions[2].IsEmpty());
    EXPECT_EQ(zavMenuLoad::PendingSlot(), -1);
}

// How the load page answers each state of a slot. The warning that unsaved
// progress is lost comes only while a game runs: from the title there is none.
TEST_F(SaveMenus, LoadPageAnswersEachSlotStateWarningOnlyInAGame) {
    const struct {
        const char *what;
        bool unreadable, present;
        int check;
        bool gameRunning;
        int menu;  // -1: nothing opens
        const char *line1, *line2;
        int pending;
    } cases[] = {
        {"unreadable directory", true, false, 1, true, MENU_MESSAGEBOX, "$str_087", "$str_088", -1},
        {"empty slot", false, false, 1, true, -1, nullptr, nullptr, -1},
        {"unreadable file", false, true, -1, true, -1, nullptr, nullptr, -1},
        {"valid, during a game", false, true, 1, true, MENU_CONFIRM, "$str_089", "$str_090", 4},
        {"valid, from the title", false, true, 1, false, MENU_CONFIRM, "$str_089", "$str_095", 4},
        {"wrong block count", false, true, -2, true, MENU_MESSAGEBOX, "$str_091", "$str_092", 4},
        {"other version", false, true, 0, true, MENU_CONFIRM, "$str_093", "$str_094", 4},
        {"other version, from the title", false, true, 0, false, MENU_CONFIRM, "$str_093", "$str_094", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetGameRunning(c.gameRunning);
        OpenRoot();
        ClearSlots();
        if (c.present)
            PutSlot(4, 3, "d", c.check);
        if (c.unreadable)
            MakeFolderUnreadable();
        Load()->Show();
        Press(Load()->Widget(4));
        if (c.menu < 0) {
            EXPECT_TRUE(Opened().empty());
        } else {
            ASSERT_EQ(Opened(), std::vector<int>{c.menu});
            const zavStr &l1 = c.menu == MENU_CONFIRM ? Box()->line1 : Message()->line1;
            const zavStr &l2 = c.menu == MENU_CONFIRM ? Box()->line2 : Message()->line2;
            EXPECT_STREQ(l1.c_str(), c.line1);
            EXPECT_STREQ(l2.c_str(), c.line2);
        }
        EXPECT_EQ(zavMenuLoad::PendingSlot(), c.pending);
        EXPECT_EQ(LoadRequest(), "");
        if (c.unreadable) {
            std::filesystem::remove(m_dir + "/saves");
            saveGames.CreateSaveDirectory();
        }
    }
    SetGameRunning(false);
}

TEST_F(SaveMenus, YesToLoadLoadsAndClosesEveryMenu) {
    PutSlot(7, 3, "d", 0);
    Load()->Show();
    Press(Load()->Widget(7));
    EXPECT_EQ(LoadRequest(), "");
    Yes();
    EXPECT_EQ(LoadRequest(), "maps/hub3.map");
    EXPECT_EQ(menuStack.MenuDepth(), 0);
}

TEST_F(SaveMenus, LoadWithoutPendingSlotDoesNothing) {
    Load()->Show();
    zavMenuLoad::OnLoad(nullptr);
    EXPECT_EQ(LoadRequest(), "");
    EXPECT_EQ(Closed(), 0);
}

TEST_F(SaveMenus, DrawTitlesRowsAndHighlight) {
    UseFonts();
    PutSlot(1, 0, "the description");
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
        screen.texts.clear();
        rhi.draws.clear();
        p.m->Draw();
        ASSERT_FALSE(screen.texts.empty());
        EXPECT_EQ(screen.texts[0].text, p.title);
        EXPECT_FLOAT_EQ(screen.texts[0].y, 22.0f);
        EXPECT_EQ(screen.texts[0].colour1, 0xFF32FF32u);
        // The description in the small font, right-aligned in its row.
        bool found = false;
        for (const DrawnText &t : screen.texts) {
            if (t.text == "the description") {
                EXPECT_FALSE(t.big);
                found = true;
            }
        }
        EXPECT_TRUE(found);
        // The highlight of slot 3 at y 111.2 + 60.
        const FakeDraw *h = nullptr;
        for (const FakeDraw &d : rhi.draws) {
            if (d.nVertices == 16 && d.nIndices == 54)
                h = &d;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_FLOAT_EQ(h->vertices[0].x, 32.0f);
        EXPECT_NEAR(h->vertices[0].y, 171.2f, 1e-3f);
    }
}

}  // namespace
