// Start-up on a machine where OpenAL can open no device at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sound/openal/soundOAL.h"
#include "support/fatalCapture.h"

namespace {

// A driver list naming no backend that exists; set before OpenAL first starts,
// and over whatever the environment chose.
const int s_noDriver = setenv("ALSOFT_DRIVERS", "no-such-backend", 1);

TEST(SoundNoDevice, InitWithoutADeviceIsFatal) {
    ASSERT_EQ(s_noDriver, 0);
    // The start-up's thread gets the failure to hand back, nothing fatal there.
    std::string failure;
    EXPECT_EQ(zavCatchFatal([&] {
                  const char *f = soundSystem->Start();
                  failure = f != nullptr ? f : "";
              }),
              "<no fatal error>");
    EXPECT_EQ(failure, "zavSoundOAL::Init: Failed to create OpenAL device");
    EXPECT_FALSE(soundSystem->IsInitialized());
    EXPECT_EQ(zavCatchFatal([] { soundSystem->Init(); }), "zavSoundOAL::Init: Failed to create OpenAL device");
    EXPECT_FALSE(soundSystem->IsInitialized());
    // Nothing works, nothing breaks.
    EXPECT_EQ(soundSystem->GetSourceSerial(0), 0u);
    EXPECT_FALSE(soundSystem->SoundPlaying(0));
    soundSystem->Update();
    soundSystem->StopMusic();
    soundSystem->PlayMovieAudio(22050, 2);
    soundSystem->StopMovieAudio();
    soundSystem->Shutdown();
}

}  // namespace
