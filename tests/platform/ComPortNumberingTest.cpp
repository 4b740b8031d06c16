/*
 * Checks two functions through tables: AssignComNumbers, which gives serial devices COM numbers,
 * and NaturalLess, which orders device paths. Each numbering case pairs a device listing and
 * stored numbers with the exact map expected back. The two helpers build a listing of twenty
 * devices and the numbering expected for them. Each case is checked in turn, labelled so that a
 * failure names it.
 */
#include "platform/qt/ComPortMap.h"

#include <gtest/gtest.h>

namespace {

using Numbers = std::map<std::int32_t, std::string>;

struct NumberingCase {
    const char* label;
    std::vector<std::string> devices;
    Numbers stored;
    Numbers expected;
};

// Lists the devices from the highest index down, so a match shows numbering follows natural order
// and not listing order; count 3 gives ttyUSB2, ttyUSB1, ttyUSB0.
std::vector<std::string> manyDevices(int count)
{
    std::vector<std::string> devices;
    for (int i = count - 1; i >= 0; --i)
        devices.push_back("/dev/ttyUSB" + std::to_string(i));
    return devices;
}

// Gives ports first to last the devices ttyUSB0 upward, skipping port skip without using up a
// device; numbered(1, 4, 3) gives 1 to ttyUSB0, 2 to ttyUSB1 and 4 to ttyUSB2.
Numbers numbered(int first, int last, int skip = 0)
{
    Numbers n;
    int device = 0;
    for (int port = first; port <= last; ++port) {
        if (port != skip)
            n[port] = "/dev/ttyUSB" + std::to_string(device++);
    }
    return n;
}

const NumberingCase kNumberingCases[] = {
    {"nothing at all", {}, {}, {}},
    {"devices in natural order whatever the listing order",
     {"/dev/ttyUSB1", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyACM0"},
     {},
     {{1, "/dev/ttyACM0"}, {2, "/dev/ttyS2"}, {3, "/dev/ttyS10"}, {4, "/dev/ttyUSB1"}}},
    {"the same devices listed the other way round get the same numbers",
     {"/dev/ttyACM0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB1"},
     {},
     {{1, "/dev/ttyACM0"}, {2, "/dev/ttyS2"}, {3, "/dev/ttyS10"}, {4, "/dev/ttyUSB1"}}},
    {"a device listed twice is numbered once",
     {"/dev/ttyS0", "/dev/ttyS0"},
     {},
     {{1, "/dev/ttyS0"}}},
    {"a stored entry takes its number; the devices fill the free ones",
     {"/dev/ttyS0", "/dev/ttyS1"},
     {{1, "/dev/pts/7"}},
     {{1, "/dev/pts/7"}, {2, "/dev/ttyS0"}, {3, "/dev/ttyS1"}}},
    {"a device with a stored number is not numbered again",
     {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"},
     {{5, "/dev/ttyUSB0"}},
     {{1, "/dev/ttyS0"}, {2, "/dev/ttyUSB1"}, {5, "/dev/ttyUSB0"}}},
    {"a stored bare name is the device of that name",
     {"/dev/ttyUSB0"},
     {{9, "ttyUSB0"}},
     {{9, "/dev/ttyUSB0"}}},
    {"stored numbers reach 100; a device stored beyond 16 keeps only that number",
     {"/dev/ttyUSB0", "/dev/ttyUSB1"},
     {{40, "/dev/ttyUSB0"}, {100, "/dev/pts/3"}},
     {{1, "/dev/ttyUSB1"}, {40, "/dev/ttyUSB0"}, {100, "/dev/pts/3"}}},
    {"stored numbers outside 1..100 and empty paths are ignored",
     {"/dev/ttyS0"},
     {{0, "/dev/pts/1"}, {101, "/dev/pts/2"}, {-3, "/dev/pts/3"}, {2, ""}},
     {{1, "/dev/ttyS0"}}},
    {"only 16 devices get default numbers", manyDevices(20), {}, numbered(1, 16)},
    {"a stored number among 1..16 leaves room for one device fewer",
     manyDevices(20),
     {{3, "/dev/pts/4"}},
     [] {
         // Only 15 ports are free, so devices ttyUSB0 to ttyUSB14 are numbered and ttyUSB14 lands
         // on 16.
         auto n = numbered(1, 16, 3);
         n[3] = "/dev/pts/4";
         return n;
     }()},
};

TEST(ComPortNumbering, Table)
{
    for (const auto& c : kNumberingCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AssignComNumbers(c.devices, c.stored), c.expected);
    }
}

TEST(ComPortNumbering, NaturalOrder)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Paths whose numbers have the same value still compare one way only, so the order stays
    // strict for sorting.
    const Case cases[] = {
        {"/dev/ttyS2", "/dev/ttyS10", true},
        {"/dev/ttyS10", "/dev/ttyS2", false},
        {"/dev/ttyACM9", "/dev/ttyS0", true},
        {"/dev/ttyS1", "/dev/ttyS1", false},
        {"/dev/ttyS", "/dev/ttyS0", true},
        {"/dev/ttyS01", "/dev/ttyS1", true}, // equal value: a fixed order all the same
        {"/dev/ttyS1", "/dev/ttyS01", false},
        {"/dev/ttyUSB0", "/dev/ttyUSB0.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_EQ(NaturalLess(c.a, c.b), c.less);
    }
}

} // namespace
