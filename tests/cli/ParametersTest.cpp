// The parameter table's sets: what a value writes, and what is refused before anything
// is sent.

#include "module/Parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

// A value as typed and the 16-bit word its set must write.
struct Accepted {
    const char* parameter;
    const char* value;
    std::uint16_t registerValue;
};

// Lists match without regard to case ("EVEN", "4~20MA", "OFF"). Baud is written as its position in
// the module's baud list, so 19200 is 6. Signed tenths are written as two's complement: offset
// -1.5 is -15, which is 0xFFF1, and lower -3276 is -32760, which is 0x8008. The protocol list
// takes its caption or a 1-based number.
TEST(ParameterSets, TakeWhatTheWindowTakes)
{
    const Accepted cases[] = {
        {"address", "17", 17},
        {"address", "2.5", 2}, // rounded as the window rounds, a half to even
        {"baud", "19200", 6},
        {"baud", "115200", 11},
        {"parity", "odd", 1},
        {"parity", "EVEN", 2},
        {"stop-bits", "2", 2},
        {"stop-bits", "1.5", 1},
        {"stop-bits", "1.0", 0},
        {"sensor", "4~20mA", 0x42},
        {"sensor", "4~20MA", 0x42},
        {"sensor", "k", 0x10},
        {"sensor", "+-15mV", 0x21},
        {"sensor", "±15mV", 0x21},
        {"sampling-rate", "1000hz", 6},
        {"sampling-rate", "300", 4},
        {"offset", "-1.5", 0xFFF1},
        {"offset", "12.7", 127},
        {"offset", "-12.8", 0xFF80},
        {"upper", "100.0", 1000},
        {"upper", "-0.5", 0xFFFB},
        {"lower", "12.3", 120}, // the window rounds first
        {"lower", "-3276", 0x8008},
        {"auto-send", "on", 1},
        {"auto-send", "OFF", 0},
        {"auto-send-interval", "50", 50},
        {"auto-send-protocol", "协议2", 1},
        {"auto-send-protocol", "1", 0},
        {"restart", "", 0x5AA5},
        {"reset-comm", "", 0xA55A},
    };
    for (const auto& c : cases) {
        // The writes go to station 3, which must reach byte 0 of the request.
        const auto planned = PlanSet(*FindParameter(c.parameter), c.value, 3);
        ASSERT_TRUE(std::holds_alternative<PlannedWrite>(planned))
            << c.parameter << "=" << c.value << ": " << std::get<Refusal>(planned).message;
        const PlannedWrite& write = std::get<PlannedWrite>(planned);
        EXPECT_EQ(write.registerValue, c.registerValue) << c.parameter << "=" << c.value;
        ASSERT_EQ(write.request.size(), 8u);
        EXPECT_EQ(write.request[0], 3) << "station";
        EXPECT_EQ(write.request[1], 0x06) << "write single register";
        // A write-single-register frame is always 8 bytes, and its CRC is checked over all of
        // them.
        EXPECT_TRUE(CheckFrameCRC(write.request, 8));
    }
}

TEST(ParameterSets, AWriteThatLosesItsTenthsSaysSo)
{
    // lower keeps whole numbers: 12.3 is rounded to 12 and written as 120 tenths, and the note
    // says what was lost.
    const auto planned = std::get<PlannedWrite>(PlanSet(*FindParameter("lower"), "12.3", 1));
    EXPECT_EQ(planned.note, "lower: 12.3 is written as 12");
    EXPECT_TRUE(std::get<PlannedWrite>(PlanSet(*FindParameter("lower"), "12", 1)).note.empty());
}

// The value written, in the module's text, wherever it is not the number given: the
// module keeps tenths of an offset or a limit, whole tenths of a second, whole lower
// limits and station addresses. Equal numbers in other spellings are no change.
TEST(ParameterSets, EveryNumberWrittenOtherwiseThanGivenSaysWhatIsWritten)
{
    struct Case {
        const char* parameter;
        const char* value;
        const char* writtenAs;
        bool noted;
    };
    // Rounding is half to even, in the unit the module keeps. For offset -1.25, -12.5 tenths
    // becomes -12, shown as "-1.2". For upper 150.05, 1500.5 becomes 1500, shown as "150". For the
    // interval "1.5", the result is 2. "150.0" and "007" are the same number, so they carry no
    // note.
    const Case cases[] = {
        {"offset", "12.74", "12.7", true},
        {"offset", "-1.25", "-1.2", true}, // half to even
        {"offset", "1.5", "1.5", false},
        {"upper", "150.05", "150", true},
        {"upper", "150.0", "150", false},
        {"upper", "99.9", "99.9", false},
        {"lower", "10.5", "10", true},
        {"lower", "-10", "-10", false},
        {"auto-send-interval", "1.5", "2", true},
        {"auto-send-interval", "20", "20", false},
        {"address", "2.5", "2", true},
        {"address", "007", "7", false},
        {"parity", "odd", "ODD", false}, // a list's own spelling is no other value
        {"sensor", "k", "K", false},
    };
    for (const auto& c : cases) {
        const auto planned = std::get<PlannedWrite>(PlanSet(*FindParameter(c.parameter), c.value, 1));
        EXPECT_EQ(planned.writtenAs, c.writtenAs) << c.parameter << "=" << c.value;
        // The note has the form "parameter: given is written as written".
        const std::string note = c.noted ? std::string(c.parameter) + ": " + c.value + " is written as " + c.writtenAs
                                         : std::string();
        EXPECT_EQ(planned.note, note) << c.parameter << "=" << c.value;
    }
}

TEST(ParameterSets, RefusalsNameTheParameterAndWhatItTakes)
{
    struct Refused {
        const char* parameter;
        const char* value;
        const char* says; // part of the message
    };
    // 43000 and 56000 are in the module's list but not among the PC rates. 300 is a PC rate the
    // module's list lacks. "不支持" is a list entry that no set takes. The 18-digit lower must be
    // refused with its range even though its tenths would not fit 64 bits. "1,5" is not read as a
    // decimal.
    const Refused cases[] = {
        {"baud", "43000", "baud: \"43000\" is not accepted; it takes 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"},
        {"baud", "不支持", "baud: \"不支持\""},
        {"baud", "56000", "baud: \"56000\""},
        {"baud", "300", "baud: \"300\""},
        {"parity", "mark", "NONE, ODD, EVEN"},
        {"stop-bits", "3", "1.0, 1.5, 2.0"},
        {"sensor", "PT99", "PT100, PT1000"},
        {"offset", "13", "-12.8 to 12.7"},
        {"offset", "-12.9", "-12.8 to 12.7"},
        {"offset", "abc", "offset: \"abc\""},
        {"offset", "", "offset: an empty value"},
        {"upper", "3276.8", "-3276.8 to 3276.7"},
        {"lower", "3277", "-3276 to 3276"},
        {"lower", "940000000000777497", "-3276 to 3276"}, // 18 digits, whose tenths would not fit 64 bits
        {"address", "0", "1 to 247"},
        {"address", "248", "1 to 247"},
        {"address", "1,5", "1 to 247"},
        {"auto-send", "maybe", "on, off"},
        {"auto-send-interval", "65536", "0 to 65535"},
        {"auto-send-protocol", "3", "协议1, 协议2"},
        {"temperature", "20", "temperature is read only"},
        {"ad-ch1", "1", "ad-ch1 is read only"},
        {"restart", "1", "restart takes no value"},
    };
    for (const auto& c : cases) {
        const auto planned = PlanSet(*FindParameter(c.parameter), c.value, 1);
        ASSERT_TRUE(std::holds_alternative<Refusal>(planned)) << c.parameter << "=" << c.value;
        // `says` needs only to appear somewhere in the message.
        EXPECT_NE(std::get<Refusal>(planned).message.find(c.says), std::string::npos)
            << c.parameter << "=" << c.value << ": " << std::get<Refusal>(planned).message;
    }
}

// ad-ch1 reads two registers at one address when AD reads are wide and one register at another
// when they are not. ad-p2 uses function 0x04.
TEST(ParameterReads, RequestsFollowTheWindowsButtons)
{
    struct Case {
        const char* parameter;
        bool wideAd;
        const char* request; // without its CRC
    };
    const Case cases[] = {
        {"temperature", true, "05 03 00 28 00 01"},
        {"module-temperature", true, "05 03 00 20 00 01"}, // the window: station 0 (see ModuleSessionTest)
        {"ad-ch1", true, "05 03 03 34 00 02"},
        {"ad-ch1", false, "05 03 01 90 00 01"},
        {"ad-p2", true, "05 04 00 00 00 01"},
        {"temperature-fine", true, "05 03 02 A8 00 02"},
    };
    for (const auto& c : cases) {
        const ByteArray request = ReadRequest(*FindParameter(c.parameter), 5, c.wideAd);
        // The last two bytes, the CRC, are dropped before comparing.
        EXPECT_EQ(BytesToHex(ByteArray(request.begin(), request.end() - 2)), c.request) << c.parameter;
    }
}

TEST(ParameterReads, AListPositionTheWindowDoesNotHoldGivesNoText)
{
    const Parameter& baud = *FindParameter("baud");
    // The reply holds 12, one past the last position of a 12-entry baud list. The reading has no
    // text but keeps the raw word.
    const Reading reading = ReadingOf(baud, AppendCRC({0x01, 0x03, 0x02, 0x00, 0x0C}), std::nullopt, true);
    EXPECT_FALSE(reading.text.has_value());
    EXPECT_EQ(reading.raw, std::vector<std::uint16_t>{12});
}

// Code 0 is PT100 at position 0, so an unknown code must get no position at all. It is named by
// its decimal code instead.
TEST(ParameterReads, ASensorTypeCodeOutsideTheCatalogueIsUnknownNeverPT100)
{
    const Parameter& sensor = *FindParameter("sensor");
    const struct {
        std::uint8_t code;
        std::optional<std::string> text;
        std::optional<int> position;
    } cases[] = {
        {0x00, "PT100", 0}, {0x42, "4~20mA", 29}, {0x0B, "unknown (type code 11)", std::nullopt},
        {0x30, "unknown (type code 48)", std::nullopt}, {0xFF, "unknown (type code 255)", std::nullopt},
    };
    for (const auto& c : cases) {
        const Reading reading = ReadingOf(sensor, AppendCRC({0x01, 0x03, 0x02, 0x00, c.code}), std::nullopt, true);
        EXPECT_EQ(reading.text, c.text) << int(c.code);
        EXPECT_EQ(reading.listPosition, c.position) << int(c.code);
    }
}

TEST(ParameterTable, EveryParameterIsReadableSettableOrBoth)
{
    // 19 parameters can be read. Reads use function 0x03 or 0x04 and sets use 0x06.
    EXPECT_EQ(ReadableParameters().size(), 19u);
    for (const Parameter& p : Parameters()) {
        EXPECT_TRUE(IsReadable(p) || IsSettable(p)) << p.name;
        if (IsReadable(p)) {
            EXPECT_TRUE(p.read->function == 0x03 || p.read->function == 0x04) << p.name;
        }
        if (IsSettable(p)) {
            EXPECT_EQ(p.set->function, 0x06) << p.name;
        }
    }
}

} // namespace
