// The HUD's events and the requests to the flow and to the level's rules.
#include "game/base/flowEvents.h"

#include "core/fatal.h"
#include "game/base/translation.h"

// Collects what gameplay code reports into three per-run objects, each with its own rule when more
// arrives than is taken. HUD events go into a fixed array that drops newcomers once full, a
// confirm or message box overwrites the one still waiting, and level requests are appended in
// order. Nothing here acts on an entry: a reader walks Num() and At(), then calls Clear().
ZAV_RUN_OBJECT(zavHudEvents, hudEvents);
ZAV_RUN_OBJECT(zavFlowRequests, flowRequests);
ZAV_RUN_OBJECT(zavLevelRequests, levelRequests);

void zavHudEvents::Add(int32_t kind, int32_t value) {
    if (m_num >= MAX_EVENTS) {
        return;
    }
    hudEvent_s &ev = m_events[m_num++];
    ev.kind = kind;
    ev.value = value;
    // Clear() only resets the count, so a reused slot still holds the text of an older message.
    ev.text.Clear();
}

void zavHudEvents::AddMessage(const char *text, int ticks) {
    // Add drops silently when full, so the test is repeated here: with 32 events waiting, the text
    // below would otherwise overwrite that of event 31.
    if (m_num >= MAX_EVENTS) {
        return;
    }
    Add(HUDEV_MESSAGE, ticks);
    // A key past the language table shows as an empty line, as on the HUD.
    m_events[m_num - 1].text = text != nullptr ? text : "";
}

void zavHudEvents::AddTranslatedMessage(const char *key, int ticks) {
    AddMessage(translation != nullptr ? translation->Translate(key) : key, ticks);
}

const hudEvent_s &zavHudEvents::At(int index) const {
    zavCheck(index >= 0 && index < m_num);
    return m_events[index];
}

void zavFlowRequests::AskConfirm(const char *titleKey, const char *textKey, void (*yes)(zavMenuObject *widget)) {
    // One slot only: a second question asked before the first is taken replaces its keys and
    // callback.
    confirm.pending = true;
    confirm.titleKey = titleKey != nullptr ? titleKey : "";
    confirm.textKey = textKey != nullptr ? textKey : "";
    confirm.yes = yes;
}

void zavFlowRequests::AskMessageBox(const char *titleKey, const char *textKey) {
    messageBox.pending = true;
    messageBox.titleKey = titleKey != nullptr ? titleKey : "";
    messageBox.textKey = textKey != nullptr ? textKey : "";
    messageBox.yes = nullptr;
}

levelRequest_s &zavLevelRequests::Add(int32_t kind, int32_t a, int32_t b) {
    // The slots are reused: each field is set.
    levelRequest_s &r = *m_requests.Alloc();
    r.kind = kind;
    r.a = a;
    r.b = b;
    r.key = levelKey_s();
    return r;
}

void zavLevelRequests::KeyPickup(const levelKey_s &key) { Add(LEVELREQ_KEY, 0, 0).key = key; }

const levelRequest_s &zavLevelRequests::At(int index) const {
    zavCheck(index >= 0 && index < Num());
    return m_requests[static_cast<unsigned>(index)];
}
