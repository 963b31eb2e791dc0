// The social service manager: connects the game to the online platform's
// client (sign-in, achievements). Nothing depends on it being there: every
// failure is logged and the game runs on without the service.
//
// One static zavSocialManagerGOG is reached through `socialManager`. The
// program calls Init before the system's Main, the main loop calls Update once
// per pass (listener callbacks run inside it, on the main thread), and the
// quit calls Shutdown after SDL has been shut down.
//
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
};

extern zavSocialManager *socialManager;
