/*
 * Turns key names into codes and back, and keeps for each key code a list of bound texts that
 * input events run. A text that names an action when it is bound stores that action's id and
 * drives the action's state; other texts are executed as commands. Key_Bind and FreeBinding keep
 * three things in step: the lists, the per-key text counts behind Key_IsBoundTo, and the change
 * counter by which Key_HandleEvent notices that a command altered the bindings during its walk.
 * Key_WriteBindings prints the lists as bind lines, the form Cmd_Bind_f takes.
 */
#include "framework/keys.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "framework/actions.h"
#include "framework/cmd.h"
#include "framework/keyedHash.h"
#include "framework/linkList.h"
#include "framework/memHeap.h"
#include "platform/system.h"

namespace {

constexpr uint32_t COLOUR_GREEN = 0xFF00FF00u;

// Event types of the input layer that carry a button rather than a key code.
constexpr int EVENT_MOUSE_DOWN = 3;
constexpr int EVENT_MOUSE_UP = 4;
constexpr int EVENT_JOY_BUTTON_UP = 6;
constexpr int EVENT_JOY_BUTTON_DOWN = 7;

// One row of a name table. A null name ends the table, so the loops need no length.
struct zavKeyName {
    int code;
    const char *name;
};

// Names stand in lower case because Key_GetCode lowers its input before an exact compare: a
// capital here could not be matched. Codes must differ across all three tables, since a lookup
// stops at the first hit.
constexpr zavKeyName s_keyboardNames[] = {
    {13, "enter"},      {27, "escape"},    {8, "backspace"},    {9, "tab"},         {32, "space"},
    {48, "0"},          {49, "1"},         {50, "2"},           {51, "3"},          {52, "4"},
    {53, "5"},          {54, "6"},         {55, "7"},           {56, "8"},          {57, "9"},
    {59, "semicolon"},  {60, "less"},      {61, "equals"},      {62, "greater"},    {63, "question mark"},
    {91, "left brack"}, {92, "backslash"}, {93, "right brack"}, {94, "caret"},      {97, "a"},
    {98, "b"},          {99, "c"},         {100, "d"},          {101, "e"},         {102, "f"},
    {103, "g"},         {104, "h"},        {105, "i"},          {106, "j"},         {107, "k"},
    {108, "l"},         {109, "m"},        {110, "n"},          {111, "o"},         {112, "p"},
    {113, "q"},         {114, "r"},        {115, "s"},          {116, "t"},         {117, "u"},
    {118, "v"},         {119, "w"},        {120, "x"},          {121, "y"},         {122, "z"},
    {256, "caps_lock"}, {257, "f1"},       {258, "f2"},         {259, "f3"},        {260, "f4"},
    {261, "f5"},        {262, "f6"},       {263, "f7"},         {264, "f8"},        {265, "f9"},
    {266, "f10"},       {267, "f11"},      {268, "f12"},        {269, "prnscreen"}, {270, "scrlock"},
    {271, "pause"},     {272, "insert"},   {273, "home"},       {274, "pageup"},    {275, "delete"},
    {276, "end"},       {277, "pagedown"}, {278, "right"},      {279, "left"},      {280, "down"},
    {281, "up"},        {282, "numlock"},  {283, "kp_divide"},  {284, "kp_mul"},    {285, "kp_minus"},
    {286, "kp_plus"},   {287, "kp_enter"}, {288, "kp_1"},       {289, "kp_2"},      {290, "kp_3"},
    {291, "kp_4"},      {292, "kp_5"},     {293, "kp_6"},       {294, "kp_7"},      {295, "kp_8"},
    {296, "kp_9"},      {297, "kp_0"},     {298, "kp_period"},  {299, "lctrl"},     {300, "lshift"},
    {301, "lalt"},      {302, "rctrl"},    {303, "rshift"},     {304, "ralt"},      {45, "minus"},
    {44, "comma"},      {46, "period"},    {47, "slash"},       {39, "quote"},      {0, nullptr},
};

// A mouse button reaches these rows as KEY_MOUSE_BASE plus its number; a sum that has no row here
// is no valid button.
constexpr zavKeyName s_mouseNames[] = {
    {306, "mouse_left"},     {307, "mouse_middle"},     {308, "mouse_right"},
    {309, "mouse_wheel_up"}, {310, "mouse_wheel_down"}, {311, "mouse_misc1"},
    {312, "mouse_misc2"},    {313, "mouse_misc3"},      {0, nullptr},
};

constexpr zavKeyName s_joystickNames[] = {
    {314, "joy_0"},  {315, "joy_1"},  {316, "joy_2"},  {317, "joy_3"},  {318, "joy_4"},  {319, "joy_5"},
    {320, "joy_6"},  {321, "joy_7"},  {322, "joy_8"},  {323, "joy_9"},  {324, "joy_10"}, {325, "joy_11"},
    {326, "joy_12"}, {327, "joy_13"}, {328, "joy_14"}, {329, "joy_15"}, {330, "joy_16"}, {331, "joy_17"},
    {332, "joy_18"}, {333, "joy_19"}, {334, "joy_20"}, {335, "joy_21"}, {336, "joy_22"}, {337, "joy_23"},
    {338, "joy_24"}, {339, "joy_25"}, {340, "joy_26"}, {341, "joy_27"}, {342, "joy_28"}, {343, "joy_29"},
    {344, "joy_30"}, {345, "joy_31"}, {0, nullptr},
};

// The counts include the closing null row: 104 names and one terminator make 105.
static_assert(sizeof(s_keyboardNames) / sizeof(s_keyboardNames[0]) == 105, "104 keyboard names");
static_assert(sizeof(s_joystickNames) / sizeof(s_joystickNames[0]) == 33, "32 joystick names");

constexpr const zavKeyName *s_tables[] = {s_keyboardNames, s_mouseNames, s_joystickNames};

// A linear scan that gives null for a code without a row, so it also serves as the membership test
// of the Key_Get...Code functions.
const char *FindName(const zavKeyName *table, int code) {
    for (const zavKeyName *k = table; k->name != nullptr; k++) {
        if (k->code == code) {
            return k->name;
        }
    }
    return nullptr;
}

// A binding, in the "static" heap.
struct zavKeyBinding {
    // The binding's own copy, released in FreeBinding. Its first character steers Key_HandleEvent:
    // '+' matters for an action, '*' for a command.
    char *text;
    // Action id rather than a pointer into the action list, which moves when
    // it grows; -1 for a command binding.
    int action;
    // Place in the key's list. Key_Bind sets the owner, so that Next() leads from binding to
    // binding.
    zavLinkList<zavKeyBinding> node;
};

// One list head per key code, built on first use.
zavLinkList<zavKeyBinding> *Heads() {
    // Being local to the function, the array is ready even for a bind made while static objects
    // elsewhere are still being constructed. Index it with codes that ValidKey accepts.
    static zavLinkList<zavKeyBinding> heads[KEY_COUNT];
    return heads;
}

// Per key, each bound text (exact case) and how many of the key's bindings
// have it: a bind finds its duplicate without walking the key's list, so a
// configuration of many binds reads in linear time. The texts are copies: a
// text bound twice outlives the binding that first brought it.
// Keyed: std::hash has a fixed seed, so a config could pick texts that share a bucket.
struct boundTextHash_s {
    size_t operator()(const std::string &s) const { return zavKeyedHash::Process().Bytes(s.data(), s.size()); }
};
using zavBoundTexts = std::unordered_map<std::string, int, boundTextHash_s>;

zavBoundTexts *BoundTexts() {
    static zavBoundTexts texts[KEY_COUNT];
    return texts;
}

// A text new to the key starts at 0 and becomes 1. Key_Bind does not refuse duplicates, so the
// same text bound twice counts 2, and freeing one of the two leaves it bound.
void CountText(int key, const char *text) { BoundTexts()[key][text]++; }

// The entry has to go when its count reaches 0, because Key_IsBoundTo tests for presence and not
// for the number.
void UncountText(int key, const char *text) {
    zavBoundTexts &texts = BoundTexts()[key];
    const auto found = texts.find(text);
    if (found != texts.end() && --found->second <= 0) {
        texts.erase(found);
    }
}

// Guards the per-key arrays; the -1 of a failed name or button lookup is refused here too.
bool ValidKey(int key) { return key >= 0 && key < KEY_COUNT; }

// Changes whenever a binding is made or removed, so that event handling can
// tell when a command it ran changed the list it is walking, and the
// configuration when it is due to be written.
unsigned s_bindingChanges = 0;

// Key must be the one whose list holds b, or the wrong count drops. The text is uncounted before
// it is freed, and the node leaves the list before its memory goes. The destructor is called by
// hand because the binding was built by placement new in zavMalloc memory.
void FreeBinding(int key, zavKeyBinding *b) {
    s_bindingChanges++;
    UncountText(key, b->text);
    b->node.Remove();
    zavFree(b->text);
    b->~zavKeyBinding();
    zavFree(b);
}

void Cmd_Bind_f() {
    if (Cmd_Argc() < 3) {
        sys->Printf("bind <key> <command>\n");
        return;
    }
    int key = Key_GetCode(Cmd_Argv(1));
    if (key < 0) {
        sys->Warning("\"%s\" isn't a valid key\n", Cmd_Argv(1));
        return;
    }
    // The blanks between the words can make the joined text longer than one
    // command's characters: it is cut to fit the buffer.
    char text[CMD_MAX_STRING];
    text[0] = '\0';
    size_t used = 0;
    for (int i = 2; i < Cmd_Argc(); i++) {
        const char *word = Cmd_Argv(i);
        // Later words bring a blank in front: "say" needs 3 and "hi" needs 3, giving "say hi" with
        // used at 6.
        size_t need = std::strlen(word) + (i > 2 ? 1 : 0);
        // One byte stays reserved for the terminator. Once used is sizeof(text) - 1, need becomes
        // 0 and the loop ends.
        if (used + need >= sizeof(text)) {
            need = sizeof(text) - 1 - used;
        }
        if (need == 0) {
            break;
        }
        // The blank was counted in need, so it is taken off again to leave the number of bytes to
        // copy from the word.
        if (i > 2) {
            text[used++] = ' ';
            need--;
        }
        std::memcpy(text + used, word, need);
        used += need;
        text[used] = '\0';
    }
    // Key_Bind would add the text a second time, and one press would then run it twice.
    if (Key_IsBoundTo(key, text)) {
        sys->Warning("\"%s\" is already binded to %s\n", Cmd_Argv(1), text);
        return;
    }
    Key_Bind(key, text);
}

// The text to remove must arrive as one argument: any other argument count prints the usage, so a
// command of several words needs quotes.
void Cmd_Unbind_f() {
    if (Cmd_Argc() != 3) {
        sys->Printf("unbind <key> <command>\n");
        return;
    }
    int key = Key_GetCode(Cmd_Argv(1));
    if (key < 0) {
        sys->Warning("\"%s\" isn't a valid key\n", Cmd_Argv(1));
        return;
    }
    Key_Unbind(key, Cmd_Argv(2));
}

// Codes without a name are passed over; Cmd_Bind_f cannot bind those, as it starts from a name.
void Cmd_ListBinds_f() {
    sys->Printf("\n");
    for (int key = 0; key < KEY_COUNT; key++) {
        const char *name = Key_GetName(key);
        if (name == nullptr) {
            continue;
        }
        for (zavKeyBinding *b = Heads()[key].Next(); b != nullptr; b = b->node.Next()) {
            sys->CPrintf(COLOUR_GREEN, "%s : \"%s\"\n", name, b->text);
        }
    }
}

ZAV_SETTING_COMMAND(s_cmdBind, "bind", Cmd_Bind_f, "bind <key> <command>: binds a key to a command or an action");
ZAV_SETTING_COMMAND(s_cmdUnbind, "unbind", Cmd_Unbind_f, "unbind <key>: removes a key's binding");
ZAV_COMMAND(s_cmdListBinds, "listbinds", Cmd_ListBinds_f, "lists the key bindings");

}  // namespace

// Ignores case: "ESCAPE" is lowered to "escape" and gives 27. Null, unknown and overlong names
// give -1.
int Key_GetCode(const char *name) {
    if (name == nullptr) {
        return -1;
    }
    char lower[64];
    size_t n = std::strlen(name);
    if (n >= sizeof(lower)) {
        return -1;  // longer than any key name
    }
    // Runs to n inclusive so that the terminator is copied too. The cast matters: tolower is
    // undefined for a negative char.
    for (size_t i = 0; i <= n; i++) {
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    for (const zavKeyName *table : s_tables) {
        for (const zavKeyName *k = table; k->name != nullptr; k++) {
            if (std::strcmp(k->name, lower) == 0) {
                return k->code;
            }
        }
    }
    return -1;
}

// The result points into the constant tables, so callers must not free it. Null means that no
// table has the code.
const char *Key_GetName(int code) {
    for (const zavKeyName *table : s_tables) {
        if (const char *name = FindName(table, code)) {
            return name;
        }
    }
    return nullptr;
}

const char *Key_GetMouseName(int button) { return Key_GetName(KEY_MOUSE_BASE + button); }

const char *Key_GetJoystickName(int button) { return Key_GetName(KEY_JOYSTICK_BASE + button); }

// Gives the code back unchanged when the keyboard table has it. 306 yields -1 here, although
// Key_GetName knows it as "mouse_left".
int Key_GetKeyboardCode(int code) { return FindName(s_keyboardNames, code) ? code : -1; }

int Key_GetMouseCode(int button) {
    int code = KEY_MOUSE_BASE + button;
    return FindName(s_mouseNames, code) ? code : -1;
}

int Key_GetJoystickCode(int button) {
    int code = KEY_JOYSTICK_BASE + button;
    return FindName(s_joystickNames, code) ? code : -1;
}

// Adds a binding without looking for duplicates; Cmd_Bind_f checks before it calls. Null text or
// an invalid key is ignored.
void Key_Bind(int key, const char *text) {
    if (!ValidKey(key) || text == nullptr) {
        return;
    }
    zavKeyBinding *b = static_cast<zavKeyBinding *>(zavMalloc(sizeof(zavKeyBinding), &g_heapStatic));
    // zavMalloc gives raw memory, and the list node must be constructed before it is linked.
    new (b) zavKeyBinding();
    int size = static_cast<int>(std::strlen(text)) + 1;
    b->text = static_cast<char *>(zavMalloc(size, &g_heapStatic));
    std::memcpy(b->text, text, static_cast<size_t>(size));
    // Resolved once, at bind time: a text whose action is not known yet stays a command binding.
    b->action = Action_Find(text);
    b->node.SetOwner(b);
    // Adding at the end makes a key's bindings run, list and save in the order they were made.
    b->node.AddToEnd(Heads()[key]);
    CountText(key, b->text);
    s_bindingChanges++;
}

// Removes each binding of the key that ICompare finds equal, not just the first. Key_IsBoundTo, by
// contrast, looks up the exact text.
void Key_Unbind(int key, const char *text) {
    if (!ValidKey(key) || text == nullptr) {
        return;
    }
    for (zavKeyBinding *b = Heads()[key].Next(); b != nullptr;) {
        // Fetched first, because FreeBinding may release b.
        zavKeyBinding *next = b->node.Next();
        if (!zavStr::ICompare(b->text, text)) {
            FreeBinding(key, b);
        }
        b = next;
    }
}

// Callers keep the value and test for a difference; the size of the step says little, as unbinding
// ten texts moves it by ten.
unsigned Key_BindingChanges() { return s_bindingChanges; }

// Goes through FreeBinding one by one so that the text counts and the change counter follow.
void Key_UnbindAll() {
    for (int key = 0; key < KEY_COUNT; key++) {
        for (zavKeyBinding *b = Heads()[key].Next(); b != nullptr;) {
            zavKeyBinding *next = b->node.Next();
            FreeBinding(key, b);
            b = next;
        }
    }
}

bool Key_IsBoundTo(int key, const char *text) {
    if (!ValidKey(key) || text == nullptr) {
        return false;
    }
    return BoundTexts()[key].count(text) > 0;
}

// Appends to names without clearing it. The break after a match lists a key once, however many of
// its bindings share the action.
void Key_GetActionKeys(int action, zavArray<zavStr> &names) {
    for (int key = 0; key < KEY_COUNT; key++) {
        for (zavKeyBinding *b = Heads()[key].Next(); b != nullptr; b = b->node.Next()) {
            // Without the first test, a caller passing -1 would match the command bindings.
            if (b->action >= 0 && b->action == action) {
                if (const char *name = Key_GetName(key)) {
                    names.Push(zavStr(name));
                }
                break;
            }
        }
    }
}

// Compares texts, so action bindings match as well as commands. Appends like Key_GetActionKeys,
// each key once.
void Key_GetCommandKeys(const char *text, zavArray<zavStr> &names) {
    if (text == nullptr) {
        return;
    }
    for (int key = 0; key < KEY_COUNT; key++) {
        for (zavKeyBinding *b = Heads()[key].Next(); b != nullptr; b = b->node.Next()) {
            if (!zavStr::ICompare(b->text, text)) {
                if (const char *name = Key_GetName(key)) {
                    names.Push(zavStr(name));
                }
                break;
            }
        }
    }
}

// Mouse and joystick events carry a button number, which is first turned into a key code; an
// unknown button becomes -1 and is dropped by ValidKey. Other event types pass their key through
// unchanged.
void Key_HandleEvent(int eventType, int key, bool released) {
    if (eventType == EVENT_MOUSE_DOWN || eventType == EVENT_MOUSE_UP) {
        key = Key_GetMouseCode(key);
    } else if (eventType == EVENT_JOY_BUTTON_UP || eventType == EVENT_JOY_BUTTON_DOWN) {
        key = Key_GetJoystickCode(key);
    }
    if (!ValidKey(key)) {
        return;
    }
    unsigned changes = s_bindingChanges;
    for (zavKeyBinding *b = Heads()[key].Next(); b != nullptr; b = b->node.Next()) {
        if (b->action >= 0) {
            // A '+' text sets the action's state directly; other action texts leave press and
            // release to Action_Hold and Action_Release.
            if (b->text[0] == '+') {
                if (!released) {
                    Action_SetState(b->action, ACTION_PRESSED_ONCE);
                } else if (Action_PeekState(b->action) != ACTION_PRESSED_ONCE) {
                    // A press not yet read stays for the next tick.
                    Action_SetState(b->action, ACTION_IDLE);
                }
            } else if (released) {
                Action_Release(b->action);
            } else {
                Action_Hold(b->action);
            }
            continue;
        }
        // The text is copied: its commands may unbind and free this binding.
        if (b->text[0] == '*') {
            // A '*' command runs on press and on release, with the phase as its argument: "*zoom"
            // executes "zoom 0" on press and "zoom 1" on release.
            char line[CMD_MAX_STRING + 8];
            zavStr::SNPrintf(line, sizeof(line), "%s %i", b->text + 1, released ? 1 : 0);
            Cmd_Execute(line);
        } else if (!released) {
            zavStr line(b->text);
            Cmd_Execute(line.c_str());
        } else {
            // A plain command does nothing on release, so there is no change to check for.
            continue;
        }
        // A command that bound or unbound keys may have freed the rest of this walk.
        if (s_bindingChanges != changes) {
            // Even b itself may be gone, so its Next() cannot be asked. The key's remaining
            // bindings are skipped for this event.
            break;
        }
    }
}

// Writes by key code, then in binding order, so reading the lines back restores each key's order.
// The caller opens and closes the stream.
void Key_WriteBindings(FILE *f) {
    if (f == nullptr) {
        return;
    }
    for (int key = 0; key < KEY_COUNT; key++) {
        const char *name = Key_GetName(key);
        if (name == nullptr) {
            continue;
        }
        // Names with a blank are quoted, so the line reads back as one key.
        bool quoteName = std::strchr(name, ' ') != nullptr;
        for (zavKeyBinding *b = Heads()[key].Next(); b != nullptr; b = b->node.Next()) {
            if (!Cmd_IsQuotable(b->text)) {
                sys->Warning("Key_WriteBindings: binding of %s not saved: its text cannot be read back\n", name);
                continue;
            }
            // Code 91 with "+use" gives bind "left brack" "+use", while code 97 gives bind a
            // "+use".
            std::fprintf(f, quoteName ? "bind \"%s\" \"%s\"\n" : "bind %s \"%s\"\n", name, b->text);
        }
    }
}
