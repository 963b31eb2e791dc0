// The social service manager: connects the game to the online platform's
// client (sign-in, achievements). Nothing depends on it being there: every
// failure is logged and the game runs on without the service.
//
// One static zavSocialManagerGOG is reached through `socialManager`. The
// program calls Init before the system's Main, the main loop calls Update once
// per pass (listener callbacks run inside it, on the main thread), and the
// quit calls Shutdown after SDL has been shut down.
//
//   socialManager->SetAppCredentials(id, secret);
//   socialManager->Init();
//   socialManager->Update();          // every main-loop pass
//   if (socialManager->IsOverlayActive()) ...
#pragma once

#include <cstdint>

// The application's credentials for a service.
struct zavSocialCredentials {
    int32_t service;  // 0 none, 2 GOG Galaxy
    const char *clientId;
    const char *clientSecret;
};

constexpr int32_t SOCIAL_SERVICE_NONE = 0;
constexpr int32_t SOCIAL_SERVICE_GOG = 2;

// The game's own id and secret on GOG Galaxy (the program's hidden cvars
// cl_gogclientid and cl_gogclientsecret start from them).
constexpr const char *SOCIAL_GOG_CLIENT_ID = "30917264851203948";
constexpr const char *SOCIAL_GOG_CLIENT_SECRET = "5f0c2a9e71d4b8630e9a2c7f15b4d806a3e9c12f7b5d40e86c1a9f3e2d7b0c54";

class zavSocialManager {
public:
    virtual ~zavSocialManager() = default;
    // True when the service started and the sign-in was begun.
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    // Delivers the service's pending callbacks.
    virtual void Update() = 0;
    virtual bool IsInitialized() = 0;
    // Whether the service's overlay has taken the input focus away.
    virtual bool IsOverlayActive() = 0;
    // The service and the application's id and secret for it.
    virtual const zavSocialCredentials *GetAppCredentials() = 0;
    // The id and secret Init signs in with (the program's settings); both
    // must outlive the manager's use of them.
    void SetAppCredentials(const char *clientId, const char *clientSecret) {
        m_clientId = clientId;
        m_clientSecret = clientSecret;
    }

protected:
    const char *m_clientId = SOCIAL_GOG_CLIENT_ID;
    const char *m_clientSecret = SOCIAL_GOG_CLIENT_SECRET;
};

extern zavSocialManager *socialManager;
