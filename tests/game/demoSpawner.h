// Map actors of the generated package, spawned by the game's actor factory
// from their map records and the package's definitions, but only those of
// the named definitions: a test meets the actors it is about and no others.
//
//   gameDefs.ActorDefs().LoadDirectory("defs/actors/");
//   DemoActorSpawner spawner({"player", "warpDestination"});
//   world.SetActorSpawner(&spawner);
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "game/actors/actorFactory.h"
#include "game/base/gameDefs.h"
#include "game/world/world.h"

class DemoActorSpawner final : public zavWorldActorSpawner {
public:
    DemoActorSpawner(std::initializer_list<const char *> definitions)
        : m_names(definitions.begin(), definitions.end()) {}
    explicit DemoActorSpawner(std::vector<std::string> definitions) : m_names(std::move(definitions)) {}

    bool SpawnMapActor(zavSpawnRecord &record, const char *modelName, const char *modelName2) override {
        const zavIndexDefManager &defs = gameDefs.ActorDefs();
        for (const std::string &name : m_names) {
            if (defs.GetEntries().GetIndex(name.c_str()) == record.type) {
                return actorFactory.SpawnMapActor(record, modelName, modelName2);
            }
        }
        return true;
    }

private:
    std::vector<std::string> m_names;
};
