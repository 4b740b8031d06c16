// Tables of vectors for the hex text and CRC frame codec.

#include "codec/FrameCodec.h"
#include "console/rules/LegacyCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// The most negative 16-bit count, to show that negative counts cover nothing rather than wrapping
// to a large positive one.
constexpr std::int16_t kCountMin = std::numeric_limits<std::int16_t>::min();

// Lets the published check string be written as text rather than as a list of byte codes.
ByteArray ascii(const std::string& text)
{
    return ByteArray(text.begin(), text.end());
}

// ---- CalcCRC ----

struct CrcCase {
    const char* label;
    ByteArray data;
    // The expected CRC split into its low and high bytes; a frame carries crcL before crcH.
    std::uint8_t crcL;
    std::uint8_t crcH;
};

TEST(CalcCRC, KnownFramesOverTheirWholeLength)
{
    const CrcCase cases[] = {
        {"read module baud rate, station 1", {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01}, 0xB5, 0xCC},
        {"detector probe, station 0", {0x00, 0x03, 0x00, 0x00, 0x00, 0x05}, 0x84, 0x18},
        {"write register 0x1E, station 1", {0x01, 0x06, 0x00, 0x1E, 0x00, 0x05}, 0x29, 0xCF},
        {"single byte 01", {0x01}, 0x7E, 0x80},
        {"no bytes: the initial value", {}, 0xFF, 0xFF},
        // The published CRC-16/MODBUS check value 0x4B37, low byte first.
        {"check value over ASCII 123456789", ascii("123456789"), 0x37, 0x4B},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Start from values the CRC never gives here, so an unwritten output shows.
        std::uint8_t crcL = 0x5A;
        std::uint8_t crcH = 0xA5;
        // The count is the whole array here; CountSelectsTheLeadingBytes covers counts shorter
        // than the array.
        CalcCRC(c.data, static_cast<std::int16_t>(c.data.size()), crcL, crcH);
        EXPECT_EQ(crcL, c.crcL);
        EXPECT_EQ(crcH, c.crcH);
    }
}

struct CountCase {
    const char* label;
    ByteArray data;
    std::int16_t count;
    std::uint8_t crcL;
    std::uint8_t crcH;
};

TEST(CalcCRC, CountSelectsTheLeadingBytes)
{
    // A whole frame with its CRC, so a count of 6 must give the same CRC as the six-byte message
    // alone, ignoring the trailing B5 CC.
    const ByteArray frame = {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC};
    // Every count of zero or below gives FF FF, the same as an empty array.
    const CountCase cases[] = {
        {"count short of the array covers the message only", frame, 6, 0xB5, 0xCC},
        {"count 1 covers the first byte", frame, 1, 0x7E, 0x80},
        {"count 0 covers nothing", frame, 0, 0xFF, 0xFF},
        {"count -1 covers nothing", frame, -1, 0xFF, 0xFF},
        {"most negative count covers nothing", frame, kCountMin, 0xFF, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::uint8_t crcL = 0x5A;
        std::uint8_t crcH = 0xA5;
        CalcCRC(c.data, c.count, crcL, crcH);
        EXPECT_EQ(crcL, c.crcL);
        EXPECT_EQ(crcH, c.crcH);
    }
}

// ---- AppendCRC ----

TEST(AppendCRC, ClosesTheMessageLowCrcByteFirst)
{
    struct Case {
        const char* label;
        ByteArray message;
        ByteArray frame;
    };
    const Case cases[] = {
        {"read module baud rate, station 1", {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01},
         {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC}},
        {"detector probe", {0x00, 0x03, 0x00, 0x00, 0x00, 0x05}, {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18}},
        {"single byte", {0x01}, {0x01, 0x7E, 0x80}},
        {"no bytes", {}, {0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The frame is the message, then crcL, then crcH, so for no bytes it is FF FF alone.
        EXPECT_EQ(AppendCRC(c.message), c.frame);
    }
}

// ---- CheckFrameCRC ----

TEST(CheckFrameCRC, AcceptsOnlyTheRightCrcInTheRightOrder)
{
    struct Case {
        const char* label;
        ByteArray frame;
        std::int16_t count;
        bool expected;
    };
    const ByteArray good = {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC};
    // Not 00 00: a frame followed by 00 00 checks true, a CRC over its own CRC being 0.
    const ByteArray goodThenTail = {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC, 0x12, 0x34};
    // count is how many leading bytes form the frame: its last two are taken as the CRC and the
    // bytes before them as the message, so a count of 10 reads 12 34 as the CRC and fails.
    const Case cases[] = {
        {"good frame, whole length", good, 8, true},
        {"low CRC byte changed", {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB4, 0xCC}, 8, false},
        {"high CRC byte changed", {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCD}, 8, false},
        {"CRC bytes swapped", {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xCC, 0xB5}, 8, false},
        {"message byte changed", {0x01, 0x03, 0x00, 0x1E, 0x00, 0x01, 0xB5, 0xCC}, 8, false},
        {"three bytes: CRC of the first byte alone", {0x01, 0x7E, 0x80}, 3, true},
        {"three bytes, CRC swapped", {0x01, 0x80, 0x7E}, 3, false},
        {"count short of the array checks the leading bytes", goodThenTail, 8, true},
        {"count of the whole array takes the tail as the CRC", goodThenTail, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CheckFrameCRC(c.frame, c.count), c.expected);
    }
}

// Counts beyond the array: CodecBoundsTest.cpp.

// FF FF is the CRC of no bytes, so a check that let count 2 through would accept
// the two bytes FF FF as a frame; the arrays below include that trap.
TEST(CheckFrameCRC, CountBelowThreeIsFalseWhateverTheBytes)
{
    // The arrays run from empty up to a whole good frame, so a small count is refused even where
    // the bytes hold a valid CRC.
    const ByteArray arrays[] = {
        {},
        {0xFF},
        {0xFF, 0xFF},
        {0xFF, 0xFF, 0xFF},
        {0x01, 0x7E, 0x80},
        {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC},
    };
    // A count of 2 or less leaves no room for a message byte plus two CRC bytes.
    const std::int16_t counts[] = {kCountMin, -1, 0, 1, 2};
    for (const auto& frame : arrays) {
        for (const auto count : counts) {
            SCOPED_TRACE("array of " + std::to_string(frame.size()) + " bytes, count " + std::to_string(count));
            EXPECT_FALSE(CheckFrameCRC(frame, count));
        }
    }
}

// ---- HexToBytes ----

struct HexCase {
    const char* label;
    std::string text;
    std::string delimiter;
    // nullopt where HexToBytes must refuse the text as a whole.
    std::optional<ByteArray> bytes;
};

TEST(HexToBytes, ReadsOneBytePerPiece)
{
    // Only blanks at the ends are trimmed before splitting, and a piece may have any number of hex
    // digits if its value fits a byte: 01F reads as 1F.
    const HexCase cases[] = {
        {"request template", "01 03 00 1F 00 01", " ", ByteArray{0x01, 0x03, 0x00, 0x1F, 0x00, 0x01}},
        {"two blanks before and after", "  01 03  ", " ", ByteArray{0x01, 0x03}},
        {"single byte", "AB", " ", ByteArray{0xAB}},
        {"lower-case digits", "ff 0a 1f", " ", ByteArray{0xFF, 0x0A, 0x1F}},
        {"piece 1f", "1f", " ", ByteArray{0x1F}},
        {"piece 01F", "01F", " ", ByteArray{0x1F}},
        {"piece 5", "5", " ", ByteArray{0x05}},
        {"zero", "00", " ", ByteArray{0x00}},
        {"many leading zeros", "00000000000000FF", " ", ByteArray{0xFF}},
        {"other delimiter", "01,03,FF", ",", ByteArray{0x01, 0x03, 0xFF}},
        {"delimiter of two characters", "01, 03", ", ", ByteArray{0x01, 0x03}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(HexToBytes(c.text, c.delimiter), c.bytes);
    }
}

TEST(HexToBytes, RejectsTextItCannotConvert)
{
    // A bad piece refuses the whole text rather than giving the bytes before it, so "01 G3" gives
    // nullopt and not 01; only a space counts as a blank, which is why a tab fails.
    const HexCase cases[] = {
        {"empty text", "", " ", std::nullopt},
        {"blanks only", "   ", " ", std::nullopt},
        {"two blanks in a row: empty piece", "01  03", " ", std::nullopt},
        {"leading delimiter after trimming", ",01", ",", std::nullopt},
        {"trailing delimiter after trimming", "01,", ",", std::nullopt},
        {"non-hex letter", "01 G3", " ", std::nullopt},
        {"0x prefix", "0x1F", " ", std::nullopt},
        {"minus sign", "-1", " ", std::nullopt},
        {"plus sign", "+1", " ", std::nullopt},
        {"value 256", "100", " ", std::nullopt},
        {"value FFF", "01 FFF", " ", std::nullopt},
        // Would overflow a plain accumulator back into range.
        {"value of 2^32 + 1", "100000001", " ", std::nullopt},
        {"very long piece", "1000000000000000000000000000001F", " ", std::nullopt},
        {"tab is not a blank", "\t01 03", " ", std::nullopt},
        {"tab as separator", "01\t03", " ", std::nullopt},
        {"case-sensitive delimiter", "01X03", "x", std::nullopt},
        {"full-width digits", "\xEF\xBC\x90\xEF\xBC\x91", " ", std::nullopt},
        // An empty delimiter would split forever.
        {"empty delimiter", "01 03", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(HexToBytes(c.text, c.delimiter), c.bytes);
    }
}

// ---- BytesToHex ----

TEST(BytesToHex, TwoUpperCaseDigitsPerByteSingleBlanks)
{
    struct Case {
        const char* label;
        ByteArray bytes;
        std::string text;
    };
    // Each byte takes two digits and bytes are parted by one blank, so n bytes give 3n - 1
    // characters with no blank at either end.
    const Case cases[] = {
        {"00 0A FF", {0x00, 0x0A, 0xFF}, "00 0A FF"},
        {"single byte, no blank", {0x05}, "05"},
        {"no bytes: empty text", {}, ""},
        {"letters upper case", {0xAB, 0xCD, 0xEF}, "AB CD EF"},
        {"framed request", {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC}, "01 03 00 1F 00 01 B5 CC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(BytesToHex(c.bytes), c.text);
    }
}

TEST(HexText, EveryByteValueSurvivesBothWays)
{
    // Every value from 00 to FF appears once, so the round trip covers every digit pair in both
    // directions.
    ByteArray all(256);
    for (int v = 0; v < 256; ++v)
        all[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);

    const std::string text = BytesToHex(all);
    // 256 bytes give 256 * 3 - 1 = 767 characters, because the last byte has no blank after it.
    EXPECT_EQ(text.size(), 256u * 3 - 1);
    EXPECT_EQ(HexToBytes(text, " "), all);
    // The canonical text maps back to itself.
    EXPECT_EQ(BytesToHex(*HexToBytes("01 06 00 1E 00 05 29 CF", " ")), "01 06 00 1E 00 05 29 CF");
}

// ---- SignedWord (the arithmetic of byte_to_Integer) ----

TEST(SignedWord, HighByteFirstTwosComplement)
{
    struct Case {
        const char* label;
        std::uint8_t a;
        // a is the high byte and B the low byte of the word.
        std::uint8_t B;
        std::int32_t value;
    };
    // The value is a * 256 + B read as a signed 16-bit word: F8 00 is 63488, and less 65536 that
    // gives -2048.
    const Case cases[] = {
        {"F8 00", 0xF8, 0x00, -2048},
        {"FF FF", 0xFF, 0xFF, -1},
        {"80 00: most negative", 0x80, 0x00, -32768},
        {"7F FF: most positive", 0x7F, 0xFF, 32767},
        {"01 2C", 0x01, 0x2C, 300},
        {"00 00", 0x00, 0x00, 0},
        // The low byte is never sign-extended, the high byte alone carries the sign.
        {"00 FF", 0x00, 0xFF, 255},
        {"00 80", 0x00, 0x80, 128},
        {"FF 00", 0xFF, 0x00, -256},
        {"80 01", 0x80, 0x01, -32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SignedWord(c.a, c.B), c.value);
    }
}

// ---- initArr_Long ----

struct LongListCase {
    const char* label;
    std::string text;
    // nullopt where the whole list must be refused.
    std::optional<std::vector<std::int32_t>> numbers;
};

TEST(initArr_Long, ReadsDecimalWholeNumbers)
{
    using Numbers = std::vector<std::int32_t>;
    // The text is split on commas and each piece read as a signed decimal 32-bit number; a leading
    // minus and leading zeros are accepted.
    const LongListCase cases[] = {
        {"detector rate list", "300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200",
         Numbers{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200}},
        {"single number", "9600", Numbers{9600}},
        {"zero", "0", Numbers{0}},
        {"largest 32-bit", "2147483647", Numbers{2147483647}},
        {"smallest 32-bit", "-2147483648", Numbers{std::numeric_limits<std::int32_t>::min()}},
        {"negative among positives", "1,-5,7", Numbers{1, -5, 7}},
        {"leading zeros", "007", Numbers{7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(initArr_Long(c.text), c.numbers);
    }
}

TEST(initArr_Long, RejectsAPieceThatIsNotA32BitWholeNumber)
{
    // One bad piece refuses the whole list, so "300,12a" gives nullopt rather than 300; an empty
    // piece from a doubled, leading or trailing comma counts as bad.
    const LongListCase cases[] = {
        {"empty text", "", std::nullopt},
        {"empty piece between commas", "300,,600", std::nullopt},
        {"trailing comma", "300,600,", std::nullopt},
        {"leading comma", ",300", std::nullopt},
        {"letter after digits", "300,12a", std::nullopt},
        {"one above the largest", "2147483648", std::nullopt},
        {"one below the smallest", "-2147483649", std::nullopt},
        {"beyond 64 bits", "99999999999999999999", std::nullopt},
        {"sign alone", "-", std::nullopt},
        {"decimal point", "1.5", std::nullopt},
        {"exponent", "1e3", std::nullopt},
        {"hexadecimal", "0x10", std::nullopt},
        {"two signs", "+-5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(initArr_Long(c.text), c.numbers);
    }
}

} // namespace
