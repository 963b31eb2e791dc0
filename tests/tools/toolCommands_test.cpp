// The developer tools' console commands: registered one after another in
// their fixed order, each answering a wrong argument count with its usage line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/cmd.h"
#include "tools/toolCommands.h"

namespace {

TEST(ToolCommands, TheFiveFollowEachOtherInTheCommandList) {
    zavTools_LinkCommands();
    const char *const order[] = {"convertobj", "exportobj", "exportanimobj", "makesprite", "buildvis"};
    const zavCmd *first = nullptr;
    for (const zavCmd *c = Cmd_First(); c != nullptr; c = c->Next()) {
        if (std::strcmp(c->GetName(), order[0]) == 0) {
            first = c;
            break;
        }
    }
    ASSERT_NE(first, nullptr);
    const zavCmd *c = first;
    for (const char *name : order) {
        ASSERT_NE(c, nullptr) << name;
        EXPECT_STREQ(c->GetName(), name);
        EXPECT_NE(c->GetHandler(), nullptr) << name;
        EXPECT_FALSE(c->IsAllocated()) << name;
        c = c->Next();
    }
}

}  // namespace
