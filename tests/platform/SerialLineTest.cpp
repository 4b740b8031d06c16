// The serial driver's pieces beyond Qt: the driver's delays in whole milliseconds.
#include "platform/os/SerialLine.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;

// The driver's RS-485 delays are whole milliseconds; a delay asked for in microseconds
// is rounded up, never dropped, so that a converter given 0.5 ms gets 1 ms, not 0.
TEST(KernelRs485Delays, RoundUpToWholeMilliseconds)
{
    struct Case {
        microseconds asked;
        unsigned milliseconds;
    };
    const Case cases[] = {{microseconds(0), 0},    {microseconds(1), 1},    {microseconds(500), 1},
                          {microseconds(1000), 1}, {microseconds(1001), 2}, {microseconds(250'000), 250},
                          {microseconds(-5), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(WholeMillisecondsUp(c.asked), c.milliseconds) << c.asked.count() << " us";
}

} // namespace
