// The reply decoder and the analog readings over arbitrary replies, with every
// request code, any window state and any working values left by an earlier reply.
// The input is exactly the reply, so a read past its end stops the run.
//
// Properties:
// - a reply is accepted exactly when it has at least three bytes and its last two are
//   the CRC of the others;
// - an exception reply gives the exception line alone and changes no working value;
//   a code without a decoding gives nothing and changes nothing;
// - every text is valid UTF-8 of the shape its control shows: a whole number, tenths
//   or hundredths without trailing zeros, "0.000" with a unit, or one of the fixed
//   words; a temperature in tenths shows exactly the register's value / 10;
// - a clamped input type never shows beyond its limit;
// - a list gets only a position it has;
// - the reset is confirmed only by its echo.

#include "FuzzCheck.h"
#include "module/ModuleRegisters.h"
#include "module/ModuleTexts.h"
#include "console/rules/WindowReplies.h"
#include "module/TypedNumbers.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace {

constexpr std::int32_t kCodes[] = {-1, 0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 26, 31, 36, 37, 50, 51, 60, 61};

bool IsValidUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

bool IsDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A number as the window writes one: an optional minus sign, the whole part without
// leading zeros, and a fraction after a point. "-0" and "-0.000" never appear.
struct Shown {
    bool valid = false;
    bool negative = false;
    std::string whole;
    std::string fraction; // without the point; empty when there is none
};

Shown ReadShown(const std::string& text)
{
    Shown shown;
    std::size_t at = 0;
    if (at < text.size() && text[at] == '-') {
        shown.negative = true;
        ++at;
    }
    const std::size_t point = text.find('.', at);
    shown.whole = text.substr(at, point == std::string::npos ? std::string::npos : point - at);
    if (point != std::string::npos) {
        shown.fraction = text.substr(point + 1);
        if (!IsDigits(shown.fraction))
            return shown;
    }
    const bool zero = shown.whole == "0" && shown.fraction.find_first_not_of('0') == std::string::npos;
    shown.valid = IsDigits(shown.whole) && (shown.whole == "0" || shown.whole[0] != '0') && !(shown.negative && zero);
    return shown;
}

bool IsWholeNumberText(const std::string& text)
{
    const Shown shown = ReadShown(text);
    return shown.valid && shown.fraction.empty() && text.find('.') == std::string::npos;
}

// Tenths and hundredths: no trailing zeros, and no point without a fraction.
bool IsShortestText(const std::string& text)
{
    const Shown shown = ReadShown(text);
    return shown.valid && (text.find('.') == std::string::npos || (!shown.fraction.empty() && shown.fraction.back() != '0'));
}

// "0.000" or "0.0000" and a unit; the value is left in *value.
bool IsFixedWithUnit(const std::string& text, double& value)
{
    for (const char* unit : {"mV", "mA", "V"}) {
        const std::size_t unitLength = std::strlen(unit);
        if (text.size() <= unitLength || text.compare(text.size() - unitLength, unitLength, unit) != 0)
            continue;
        const std::string number = text.substr(0, text.size() - unitLength);
        const Shown shown = ReadShown(number);
        if (shown.valid && (shown.fraction.size() == 3 || shown.fraction.size() == 4)) {
            value = std::strtod(number.c_str(), nullptr);
            return true;
        }
    }
    return false;
}

// Where the 16-bit readings of the ± input types stop: "±15mV" ... "±20mA", and
// "0~20mA" in protocol 1, which reads it like "±20mA".
std::optional<double> ClampOf(std::int32_t code, int inTypePosition)
{
    static const std::map<int, double> limits{{20, 15}, {22, 100}, {24, 1}, {26, 2}, {28, 20}};
    if (code == 60 && inTypePosition == 27)
        return 20;
    const auto it = limits.find(inTypePosition);
    if (code == 37 || it == limits.end())
        return std::nullopt;
    return it->second;
}

bool IsError(const std::string& text)
{
    return text == module_text::kError;
}

// The tenths a temperature text shows, compared with the register it came from.
void CheckTenths(const std::string& text, std::int32_t registerValue)
{
    FUZZ_CHECK(IsShortestText(text));
    FUZZ_CHECK(RoundTypedNumber(text, 1) == registerValue);
}

void CheckText(const std::string& control, const std::string& text, std::int32_t code, const WindowState& ws,
               const WorkingValues& after)
{
    FUZZ_CHECK(IsValidUtf8(text));
    const auto tenths = static_cast<std::int32_t>(after.Nums);
    if (control == "TC" || control == "NtcTemp") {
        FUZZ_CHECK(IsError(text) == (tenths == -2048)); // F800, a failed measurement
        if (!IsError(text))
            CheckTenths(text, tenths);
    } else if (control == "Conversion_H" || control == "Conversion_L" || control == "tadjust") {
        CheckTenths(text, tenths);
    } else if (control == "tempdata") {
        FUZZ_CHECK(IsError(text) == (after.WorkLong == -20480)); // FFFFB000, a failed measurement
        if (!IsError(text)) {
            FUZZ_CHECK(IsShortestText(text));
            FUZZ_CHECK(RoundTypedNumber(text, 2) == after.WorkLong);
        }
    } else if (control == "random_ID" || control == "fhGPRSaddr" || control == "SNEDTIME") {
        FUZZ_CHECK(IsWholeNumberText(text) && std::stol(text) >= 0 && std::stol(text) <= 0xFFFF);
    } else if (control == "CH_data16Bit" || control == "CH_data16BitX2") {
        FUZZ_CHECK(IsWholeNumberText(text));
    } else if (control == "ADCH1") {
        FUZZ_CHECK(IsError(text) || IsWholeNumberText(text));
    } else if (control == "MAV") {
        if (text == module_text::kOpenCircuit || text == module_text::kShortCircuit) {
            FUZZ_CHECK(code == 37 && ws.inTypePosition == 29);
            return;
        }
        double value = 0;
        FUZZ_CHECK(IsFixedWithUnit(text, value));
        if (const auto clamp = ClampOf(code, ws.inTypePosition))
            FUZZ_CHECK(std::fabs(value) <= *clamp);
    } else {
        FUZZ_CHECK(!"a control the decoder does not write");
    }
}

void CheckSelection(const std::string& list, int position)
{
    static const std::map<std::string, int> sizes{{"protocol", 2},   {"bt", 12},       {"UP_speed1", 7},
                                                  {"usart_stop", 3}, {"usart_PS", 3}, {"IN_Type", 30}};
    const auto it = sizes.find(list);
    FUZZ_CHECK(it != sizes.end());
    FUZZ_CHECK(position >= 0 && position < it->second);
}

bool Same(const WorkingValues& a, const WorkingValues& b)
{
    return a.Nums == b.Nums && a.WorkLong == b.WorkLong && a.WorkInt == b.WorkInt;
}

bool NoUpdates(const ReplyUpdates& updates)
{
    return updates.texts.empty() && updates.selections.empty() && !updates.lampColour && !updates.resetConfirmed;
}

void CheckExceptionLine(const ByteArray& reply, const std::string& line)
{
    const std::string code = reply.size() >= 5 ? BytesToHex({reply[2]}) : "??";
    const std::string expected = std::string("异常应答: 功能码 ") + BytesToHex({reply[1]}) + ", 异常码 " + code;
    FUZZ_CHECK(line == expected);
}

void CheckAcceptance(const ByteArray& reply)
{
    const bool closes = reply.size() >= 3 && reply.size() <= INT16_MAX &&
                        AppendCRC(ByteArray(reply.begin(), reply.end() - 2)) == reply;
    FUZZ_CHECK(AcceptReply(reply) == closes);
}

void CheckDecoding(const ByteArray& reply, std::int32_t code, const WindowState& ws, const WorkingValues& before)
{
    WorkingValues after = before;
    const ReplyUpdates updates = DecodeReplyFrame(reply, code, after, ws);

    if (reply.size() >= 4 && (reply[1] & module::kExceptionFlag) != 0) {
        FUZZ_CHECK(NoUpdates(updates) && updates.exceptionLine && Same(after, before));
        CheckExceptionLine(reply, *updates.exceptionLine);
        return;
    }
    FUZZ_CHECK(!updates.exceptionLine);
    if (std::find(std::begin(kCodes) + 2, std::end(kCodes), code) == std::end(kCodes)) {
        FUZZ_CHECK(NoUpdates(updates) && Same(after, before));
        return;
    }

    for (const auto& [control, text] : updates.texts)
        CheckText(control, text, code, ws, after);
    for (const auto& [list, position] : updates.selections)
        CheckSelection(list, position);
    if (updates.lampColour)
        FUZZ_CHECK(*updates.lampColour % 255 == 0 && *updates.lampColour <= 255 * 255);
    if (updates.resetConfirmed)
        FUZZ_CHECK(code == 4 && reply.size() >= 6 && reply[4] == 0xA5 && reply[5] == 0x5A);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::int32_t code = input.ConsumeBool() ? input.PickValueInArray(kCodes) : input.ConsumeIntegral<std::int32_t>();
    WindowState ws;
    ws.inTypePosition = input.ConsumeBool() ? input.ConsumeIntegralInRange(-1, 31) : input.ConsumeIntegral<int>();
    ws.adHigh = input.ConsumeBool();
    // What an earlier reply may have left: Nums only ever holds a 16-bit register.
    WorkingValues before;
    before.Nums = static_cast<float>(input.ConsumeIntegral<std::int16_t>());
    before.WorkLong = input.ConsumeIntegral<std::int32_t>();
    before.WorkInt = input.ConsumeIntegral<std::int16_t>();
    const bool closeWithCrc = input.ConsumeBool();
    ByteArray bytes = input.ConsumeRemainingBytes<std::uint8_t>();
    const ByteArray reply = fuzz::Exact(closeWithCrc ? AppendCRC(bytes) : bytes);

    CheckAcceptance(reply);
    CheckDecoding(reply, code, ws, before);
    return 0;
}
