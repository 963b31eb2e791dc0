#include "platform/socialService.h"

namespace {

// There is no client library in this build: an instance can be made but
// refuses to start, which the social manager takes as the service being
// unavailable, so the game runs on without it.
class zavSocialInstanceOffline : public zavSocialInstance {
public:
    void Init(const char *, const char *, bool) override {
        throw zavSocialError("no GOG Galaxy client is available on this platform");
    }
    void Shutdown() override {}
    zavSocialUser *User() override { return nullptr; }
    zavSocialFriends *Friends() override { return nullptr; }
    zavSocialStats *Stats() override { return nullptr; }
    zavSocialListenerRegistrar *ListenerRegistrar() override { return nullptr; }
    void ProcessData() override {}
};

class zavSocialServiceOffline : public zavSocialService {
public:
    void CreateInstance() override { m_instance = &m_offline; }
    zavSocialInstance *GetInstance() override { return m_instance; }
    void ResetInstance() override { m_instance = nullptr; }
    const char *GetLastError() override { return nullptr; }

private:
    zavSocialInstanceOffline m_offline;
    zavSocialInstance *m_instance = nullptr;
};

zavSocialServiceOffline s_offlineService;
zavSocialService *s_service = &s_offlineService;

template <typename T>
T &Present(T *part) {
    if (part == nullptr) {
        throw zavSocialFault();
    }
    return *part;
}

}  // namespace

zavSocialService &Social_GetService() { return *s_service; }

void Social_SetService(zavSocialService *service) { s_service = service != nullptr ? service : &s_offlineService; }

zavSocialInstance &Social_Instance() { return Present(s_service->GetInstance()); }
zavSocialUser &Social_User() { return Present(Social_Instance().User()); }
zavSocialFriends &Social_Friends() { return Present(Social_Instance().Friends()); }
zavSocialStats &Social_Stats() { return Present(Social_Instance().Stats()); }
