#include "AnalogReadings.h"

#include "NumberText.h"
#include "module/ModuleRegisters.h"
#include "module/ModuleTexts.h"

#include <optional>

namespace {

// ---- The 16-bit readings, codes 60 and 61 ----

// Which count a row converts: U - 32767 (protocol 1's offset count), U or S.
enum class Count { OffsetU, U, S };

// value = scale * count / divisor + add, in double precision, shown as "0.000" + unit;
// a row with a clamp limits the shown value to +-clamp.
struct SixteenBitRow {
    int position = 0;
    double scale = 1;
    Count count = Count::U;
    double divisor = 1;
    double add = 0;
    const char* unit = "";
    std::optional<double> clamp;
};

constexpr std::optional<double> kNoClamp;

constexpr SixteenBitRow kProtocol1Rows[] = {
    // pos  scale  count          divisor  add  unit  clamp
    {19, 15, Count::OffsetU, 32768, 0, "mV", kNoClamp}, // "0~15mV"
    {20, 15, Count::OffsetU, 32767, 0, "mV", 15},       // "±15mV"
    {21, 100, Count::OffsetU, 32768, 0, "mV", kNoClamp}, // "0~100mV"
    {22, 100, Count::OffsetU, 32767, 0, "mV", 100},      // "±100mV"
    {23, 1, Count::OffsetU, 32768, 0, "V", kNoClamp},    // "0~1V"
    {24, 1, Count::OffsetU, 32767, 0, "V", 1},           // "±1V"
    {25, 2, Count::OffsetU, 32768, 0, "V", kNoClamp},    // "0~2V"
    {26, 2, Count::OffsetU, 32767, 0, "V", 2},           // "±2V"
    // "0~20mA" is converted exactly like "±20mA": a count of 0 shows -20.000mA.
    {27, 20, Count::OffsetU, 32767, 0, "mA", 20},     // "0~20mA"
    {28, 20, Count::OffsetU, 32767, 0, "mA", 20},     // "±20mA"
    {29, 16, Count::U, 65535, 4, "mA", kNoClamp},     // "4~20mA"
};

constexpr SixteenBitRow kProtocol2Rows[] = {
    // pos  scale  count     divisor  add  unit  clamp
    {19, 15, Count::U, 65535, 0, "mV", kNoClamp},  // "0~15mV"
    {20, 15, Count::S, 32767, 0, "mV", 15},        // "±15mV"
    {21, 100, Count::U, 65535, 0, "mV", kNoClamp}, // "0~100mV"
    {22, 100, Count::S, 32767, 0, "mV", 100},      // "±100mV"
    {23, 1, Count::U, 65535, 0, "V", kNoClamp},    // "0~1V"
    {24, 1, Count::S, 32767, 0, "V", 1},           // "±1V"
    {25, 2, Count::U, 65535, 0, "V", kNoClamp},    // "0~2V"
    {26, 2, Count::S, 32767, 0, "V", 2},           // "±2V"
    {27, 20, Count::U, 65535, 0, "mA", kNoClamp},  // "0~20mA"
    {28, 20, Count::S, 32767, 0, "mA", 20},        // "±20mA"
    {29, 16, Count::U, 65535, 4, "mA", kNoClamp},  // "4~20mA"
};

// ---- Channel 1, code 37 ----

// value = scale * P / divisor + add, shown with the row's decimals and unit.
// The volt types show "mV" as well, over a number in volts (P / 10000): `measuredUnit`
// is the unit the number is in.
struct Channel1Row {
    int position = 0;
    double scale = 1;
    double divisor = 1;
    double add = 0;
    int decimals = 3; // "0.000" or "0.0000"
    const char* unit = "";
    const char* measuredUnit = "";
};

constexpr Channel1Row kChannel1Rows[] = {
    // pos  scale  divisor  add  decimals  unit  measured in
    {19, 1, 1000, 0, 4, "mV", "mV"},   // "0~15mV"
    {20, 1, 1000, 0, 4, "mV", "mV"},   // "±15mV"
    {21, 1, 100000, 0, 3, "mV", "mV"}, // "0~100mV"
    {22, 1, 100000, 0, 3, "mV", "mV"}, // "±100mV"
    {23, 1, 10000, 0, 3, "mV", "V"},   // "0~1V"
    {24, 1, 10000, 0, 3, "mV", "V"},   // "±1V"
    {25, 1, 10000, 0, 3, "mV", "V"},   // "0~2V"
    {26, 1, 10000, 0, 3, "mV", "V"},   // "±2V"
    {27, 1, 1000, 0, 3, "mA", "mA"},   // "0~20mA"
    {28, 1, 1000, 0, 3, "mA", "mA"},   // "±20mA"
    {29, 16, 20000, 4, 3, "mA", "mA"}, // "4~20mA", after the open and short circuit codes
};
constexpr int kCurrentLoopPosition = 29; // "4~20mA"

constexpr std::int32_t kMaxChannel1Count16 = 30000;
constexpr std::int32_t kMaxChannel1Count32 = 300000;

template <typename Row, std::size_t N>
const Row* RowAt(const Row (&rows)[N], int position)
{
    for (const Row& row : rows) {
        if (row.position == position)
            return &row;
    }
    return nullptr;
}

void ShowLabel(DecodedValue& value, std::string label)
{
    value.signal = std::move(label);
}

void WriteSixteenBitLabel(const SixteenBitRow* row, const WorkingValues& wv, DecodedValue& decoded)
{
    if (!row)
        return;
    const double U = wv.WorkLong;
    const double S = wv.WorkInt;
    const double count = row->count == Count::OffsetU ? U - 32767 : row->count == Count::U ? U : S;
    const double value = row->scale * count / row->divisor + row->add;
    std::string label = FixedDecimalsText(value, 3) + row->unit;
    if (row->clamp)
        label = ClampedLabel(label, *row->clamp, row->unit);
    ShowLabel(decoded, std::move(label));
}

void DecodeSixteenBit(const ByteArray& reply, WorkingValues& wv, const SixteenBitRow* row, DecodedValue& value)
{
    UnsignedWordFromReply(reply, wv);
    SignedWordFromReply(reply, wv);
    value.text = DecimalText(wv.WorkLong);
    WriteSixteenBitLabel(row, wv, value);
}

// R / 10 to the nearest whole number, a half to the even neighbour:
// 150005 -> 15000, 150015 -> 15002, -150005 -> -15000.
std::int32_t TenthRoundedHalfEven(std::int32_t R)
{
    std::int32_t quotient = R / 10;
    const std::int32_t remainder = R % 10; // carries the sign of R
    const std::int32_t awayFromZero = R < 0 ? -1 : 1;
    const std::int32_t distance = remainder < 0 ? -remainder : remainder;
    if (distance > 5 || (distance == 5 && quotient % 2 != 0))
        quotient += awayFromZero;
    return quotient;
}

} // namespace

void DecodeAdProtocol1(const ByteArray& reply, WorkingValues& wv, const WindowState& ws, DecodedValue& value)
{
    DecodeSixteenBit(reply, wv, RowAt(kProtocol1Rows, ws.inTypePosition), value);
}

void DecodeAdProtocol2(const ByteArray& reply, WorkingValues& wv, const WindowState& ws, DecodedValue& value)
{
    DecodeSixteenBit(reply, wv, RowAt(kProtocol2Rows, ws.inTypePosition), value);
}

void DecodeChannel1(const ByteArray& reply, WorkingValues& wv, const WindowState& ws, DecodedValue& value)
{
    // The raw box, and P left in WorkLong.
    if (ws.adHigh) {
        SignedLongFromReply(reply, wv);
        const std::int32_t R = wv.WorkLong;
        value.text = (R > kMaxChannel1Count32 ? module_text::kError : DecimalText(R));
        wv.WorkLong = TenthRoundedHalfEven(R);
    } else {
        SignedWordFromReply(reply, wv);
        const std::int16_t S = wv.WorkInt;
        value.text = (S > kMaxChannel1Count16 ? module_text::kError : DecimalText(S));
        wv.WorkLong = S;
    }

    const Channel1Row* row = RowAt(kChannel1Rows, ws.inTypePosition);
    if (!row)
        return;
    const std::int32_t P = wv.WorkLong;
    if (row->position == kCurrentLoopPosition && P == module::kOpenCircuitCode)
        ShowLabel(value, module_text::kOpenCircuit);
    else if (row->position == kCurrentLoopPosition && P == module::kShortCircuitCode)
        ShowLabel(value, module_text::kShortCircuit);
    else
        ShowLabel(value, FixedDecimalsText(row->scale * P / row->divisor + row->add, row->decimals) + row->unit);
}

std::string Channel1SignalInItsUnit(const std::string& label, int inTypePosition)
{
    const Channel1Row* row = RowAt(kChannel1Rows, inTypePosition);
    const std::string shownUnit = row ? row->unit : "";
    if (!row || shownUnit == row->measuredUnit || label.size() < shownUnit.size() ||
        label.compare(label.size() - shownUnit.size(), shownUnit.size(), shownUnit) != 0)
        return label;
    return label.substr(0, label.size() - shownUnit.size()) + row->measuredUnit;
}

std::string ClampedLabel(const std::string& label, double limit, const std::string& unit)
{
    std::string clamped = label;
    const std::optional<double> shown = LeadingNumber(clamped);
    if (shown && *shown > limit)
        clamped = FixedDecimalsText(limit, 3) + unit;
    const std::optional<double> shownNow = LeadingNumber(clamped);
    if (shownNow && *shownNow < -limit)
        clamped = FixedDecimalsText(-limit, 3) + unit;
    return clamped;
}
