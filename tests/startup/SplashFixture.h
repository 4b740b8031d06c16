#pragma once
// A splash on the virtual clock, with a counting stand-in for the main window.

#include "FakePlatform.h"
#include "startup/Module1.h"
#include "startup/frmSplash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

class SplashFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Module1::StartupPending = true;
        splash = std::make_unique<frmSplash>(platform, [this] { mainShownAt.push_back(fake.clock.elapsed()); });
    }

    // What Main does: show the splash, which then becomes the active window (the
    // offscreen platform activates it on showing already; a second activation
    // while counting changes nothing).
    void start()
    {
        splash->show();
        splash->Form_Activate();
    }

    // Advances the clock to an absolute time since the splash was made.
    void advanceTo(std::uint64_t milliseconds) { fake.clock.advance(std::int64_t(milliseconds - fake.clock.elapsed())); }

    FakePlatform fake;
    Platform platform = fake.platform();
    std::vector<std::uint64_t> mainShownAt;
    std::unique_ptr<frmSplash> splash;
};
