// When the splash brings up the main window and when it closes, on the virtual clock.
#include "SplashFixture.h"

#include "console/UiTexts.h"
#include "startup/SplashPicture.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QtTest/QTest>

using ::testing::ElementsAre;

// In these tests advanceTo moves the fixture's virtual clock and runs the splash timer's 100 ms
// ticks that fall due on the way.
class SplashTiming : public SplashFixture {};

TEST_F(SplashTiming, TimerIsOffUntilTheSplashIsActivated)
{
    // Before any activation the timer is set to 100 ms but disabled, so 5 s pass with no tick and
    // no main window.
    EXPECT_FALSE(splash->timer1().enabled());
    EXPECT_EQ(splash->timer1().interval(), 100);

    advanceTo(5000);
    EXPECT_TRUE(mainShownAt.empty());
    EXPECT_EQ(splash->splashTicks(), 0);
}

TEST_F(SplashTiming, WithoutInputMainWindowAt1500AndSplashClosesAt2000)
{
    start();

    advanceTo(1499);
    EXPECT_TRUE(mainShownAt.empty());
    // StartupPending stays raised until the main window is shown and drops at that moment.
    EXPECT_TRUE(Module1::StartupPending);
    advanceTo(1500);
    EXPECT_THAT(mainShownAt, ElementsAre(1500u));
    EXPECT_FALSE(Module1::StartupPending);
    EXPECT_TRUE(splash->isVisible()) << "the splash stays beside the main window";

    advanceTo(1999);
    EXPECT_TRUE(splash->isVisible());
    // Ticks at 100, 200 and on to 1900 make 19. The 20th, at 2000, closes the splash and resets
    // the count to zero.
    EXPECT_EQ(splash->splashTicks(), 19);
    advanceTo(2000);
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(splash->timer1().enabled());
    EXPECT_EQ(splash->splashTicks(), 0);

    advanceTo(10000);
    EXPECT_THAT(mainShownAt, ElementsAre(1500u));
}

TEST_F(SplashTiming, ActivationWhilePendingDoesNotRestartTheCount)
{
    start();
    advanceTo(1050);
    splash->Form_Activate();  // e.g. the operator clicked the band
    // Activating while the main window is pending does not restart the count, so tick 15 still
    // lands at 1500, not at 2550.
    advanceTo(1500);
    EXPECT_THAT(mainShownAt, ElementsAre(1500u));
}

TEST_F(SplashTiming, AddressClickOpensItOnceAndTheCountGoesOn)
{
    start();
    advanceTo(500);
    splash->labURL_Click();
    EXPECT_EQ(fake.shell.opened, QStringList{QString::fromUtf8(ui_text::kMakerUrl)});
    // The click opens the address through the fake shell and leaves the timer running.
    EXPECT_TRUE(splash->timer1().enabled());

    advanceTo(1500);
    EXPECT_THAT(mainShownAt, ElementsAre(1500u));
    advanceTo(2000);
    EXPECT_FALSE(splash->isVisible());
    EXPECT_EQ(fake.shell.opened.size(), 1);
}

TEST_F(SplashTiming, ReactivationAfterMainWindowStopsTheCountUntilThePictureIsClicked)
{
    start();
    advanceTo(1600);
    splash->Form_Activate();
    // Once the main window has been shown, activation disables the timer. The count then stays at
    // 16 (ticks 100 to 1600), and only a picture click closes the splash.
    EXPECT_FALSE(splash->timer1().enabled());

    advanceTo(10000);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->splashTicks(), 16);

    splash->picture_Click();
    EXPECT_FALSE(splash->isVisible());
    EXPECT_THAT(mainShownAt, ElementsAre(1500u)) << "the main window is shown once only";
}

TEST_F(SplashTiming, ClosingOtherwiseEndsTheTimer)
{
    start();
    advanceTo(500);
    splash->close();
    advanceTo(5000);
    EXPECT_TRUE(mainShownAt.empty());
}

// A click on the picture at a given time: the splash closes then, and the main
// window is shown exactly once, at the click or at 1.5 s, whichever came first.
struct PictureClickCase {
    const char* label;
    std::uint64_t clickAt;
    std::uint64_t mainShownAt;
};

class SplashPictureClick : public SplashFixture, public ::testing::WithParamInterface<PictureClickCase> {};

TEST_P(SplashPictureClick, ClosesAtOnceAndShowsTheMainWindowOnce)
{
    const PictureClickCase& c = GetParam();
    start();
    advanceTo(c.clickAt);
    // Kept so that the later 5 s advance can show that no tick came after the click.
    const std::int32_t ticksBefore = splash->splashTicks();

    splash->picture_Click();
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(splash->timer1().enabled());
    EXPECT_FALSE(Module1::StartupPending);
    // The expected time is the click time when the click comes before tick 15, and 1500 otherwise.
    // A click at 1700 finds the main window already shown at 1500, so it only closes the splash.
    EXPECT_THAT(mainShownAt, ElementsAre(c.mainShownAt));

    advanceTo(c.clickAt + 5000);
    EXPECT_EQ(splash->splashTicks(), ticksBefore) << "no tick after the click";
    EXPECT_THAT(mainShownAt, ElementsAre(c.mainShownAt));
}

// In At1500AfterTick, advanceTo(1500) fires tick 15 before the click, so the tick shows the
// window. Each case takes its label as its test name.
INSTANTIATE_TEST_SUITE_P(
    Times, SplashPictureClick,
    ::testing::Values(PictureClickCase{"AtOnce", 0, 0}, PictureClickCase{"Before1500", 700, 700},
                      PictureClickCase{"JustBefore1500", 1499, 1499}, PictureClickCase{"At1500AfterTick", 1500, 1500},
                      PictureClickCase{"Between1500And2000", 1700, 1500},
                      PictureClickCase{"JustBefore2000", 1999, 1500}),
    [](const ::testing::TestParamInfo<PictureClickCase>& info) { return std::string(info.param.label); });

// The real widgets route their input to the handlers.
TEST_F(SplashTiming, MouseClickOnThePictureClosesTheSplash)
{
    start();
    advanceTo(300);
    // The left click reaches picture_Click through the widget, so the main window is shown at the
    // click time, 300.
    QTest::mouseClick(splash->picture(), Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_FALSE(splash->isVisible());
    EXPECT_THAT(mainShownAt, ElementsAre(300u));
}

TEST_F(SplashTiming, RightClickOnThePictureIsNotAClick)
{
    start();
    // A right click does not reach picture_Click, so the splash stays up.
    QTest::mouseClick(splash->picture(), Qt::RightButton, {}, QPoint(200, 300));
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(mainShownAt.empty());
}

TEST_F(SplashTiming, MouseClicksOnTheBandAndTitleAreNotPictureClicks)
{
    start();
    // Clicks on the band and the title leave the splash up and the count going, so the main window
    // still comes at 1500.
    QTest::mouseClick(splash->frame1(), Qt::LeftButton, {}, QPoint(700, 55));
    QTest::mouseClick(splash->label1(), Qt::LeftButton);
    EXPECT_TRUE(splash->isVisible());
    advanceTo(1500);
    EXPECT_THAT(mainShownAt, ElementsAre(1500u));
}

TEST_F(SplashTiming, MouseClickOnTheAddressOpensIt)
{
    start();
    QTest::mouseClick(splash->labUrl(), Qt::LeftButton);
    EXPECT_EQ(fake.shell.opened, QStringList{QString::fromUtf8(ui_text::kMakerUrl)});
    EXPECT_TRUE(splash->isVisible());
}

TEST_F(SplashTiming, WindowActivationEventRunsTheActivationHandler)
{
    splash->show();
    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers the event synchronously. While the main window is pending, WindowActivate
    // enables the timer; at 1500 the same event disables it.
    QCoreApplication::sendEvent(splash.get(), &activate);
    EXPECT_TRUE(splash->timer1().enabled());

    advanceTo(1500);
    QCoreApplication::sendEvent(splash.get(), &activate);
    EXPECT_FALSE(splash->timer1().enabled());
}

TEST(StartupMain, RaisesTheFlagAndShowsTheSplashWhichStartsCountingWhenActive)
{
    FakePlatform fake;
    Platform platform = fake.platform();
    // Lowered first, so that the check below sees Main raise the flag.
    Module1::StartupPending = false;
    int mainShown = 0;

    QPointer<frmSplash> splash = Module1::Main(platform, [&] { ++mainShown; });
    ASSERT_TRUE(splash);
    EXPECT_TRUE(Module1::StartupPending);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->testAttribute(Qt::WA_DeleteOnClose));

    // The timer is enabled only once the window is actually active, hence the wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(splash));
    EXPECT_TRUE(splash->timer1().enabled());
    // This covers both the 1500 and the 2000 points; the check straight after it relies on the
    // virtual clock firing the due ticks within advance.
    fake.clock.advance(2000);
    EXPECT_EQ(mainShown, 1);
    // With WA_DeleteOnClose, Qt deletes the widget through deleteLater, so the QPointer becomes
    // null only after the event loop runs, which qWaitFor does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); })) << "it deletes itself on closing";
}
