/*
 * Keeps the module's parameter table and turns a parameter with a typed text into a planned write,
 * or a reply into a reading. Parameters() builds one static table on its first call, and
 * FindParameter, ReadableParameters and CommunicationParameters hand out pointers into it. PlanSet
 * checks the trimmed text by the parameter's kind (number range, list spelling, on/off word),
 * encodes it with OperationValue and frames the request. It then decodes a reply that register
 * would bring through ReadingOf, to show the value as the module will hold it. ReadingOf decodes a
 * real reply by the parameter's read operation and shapes its text by kind.
 */
#include "Parameters.h"

#include "Text.h"
#include "AnalogReadings.h"
#include "InputTypes.h"
#include "NumberText.h"
#include "ReplyDecoder.h"
#include "TypedNumbers.h"
#include "ValueLists.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

using K = ParameterKind;

// Baud-rate list positions a set refuses: the window's "不支持" (300, 600), and the rates a
// PC port cannot run at (43000, 56000), so that a module set to them could not be reached
// again.
bool Refused(const Parameter& p, int position)
{
    // Only the module baud list refuses positions; every position of the other lists is accepted.
    if (ListOf(p) != ValueList::ModuleBaud)
        return false;
    const auto& rates = value_lists::BaudRates();
    // Positions before kFirstOfferedBaudPosition are refused; the size check keeps the index
    // inside the rates list before pcCanSet is read.
    return position < value_lists::kFirstOfferedBaudPosition ||
           (position < static_cast<int>(rates.size()) && !rates[static_cast<std::size_t>(position)].pcCanSet);
}

// The list position a text names, without regard to case, with the spellings a
// keyboard offers: "+-15mV" for "±15mV", "20" for "20HZ", "1" for "1.0", "2" for "协议2".
std::optional<int> ListPositionOf(const Parameter& p, const std::string& text)
{
    const ValueList list = ListOf(p);
    const std::vector<std::string>& texts = ValueListTexts(list);
    // Both sides are lowered before comparison, and the first "+-" in the typed text becomes "±",
    // so "+-15mv" meets the lowered "±15mV".
    std::string wanted = ToLower(text);
    if (const auto at = wanted.find("+-"); at != std::string::npos)
        wanted.replace(at, 2, "±");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // A refused position is skipped even when spelled exactly, so its text names no position.
        if (Refused(p, static_cast<int>(i)))
            continue;
        const std::string candidate = ToLower(texts[i]);
        // Typing "20" against the sampling-rate text "20HZ" matches, since "20hz" equals "20" plus
        // "hz". For the auto-send protocol the typed number is the position plus one: "2" names
        // position 1.
        const bool aliased =
            (list == ValueList::SamplingRate && candidate == wanted + "hz") ||
            (list == ValueList::StopBits && candidate == wanted + ".0") ||
            (list == ValueList::AutoSendProtocol && wanted == std::to_string(i + 1));
        // The scan runs from position 0, so the first matching position wins.
        if (candidate == wanted || aliased)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const auto& text : texts)
        joined += (joined.empty() ? "" : ", ") + text;
    return joined;
}

// An end of a number's range as the window shows it: tenths where the module keeps
// them (-12.8), whole numbers elsewhere (247).
std::string RangeEndText(const Parameter& p, double end)
{
    // Only TenthsMultipliedFirst shows tenths: -3276.8 gives lround(-32768.0) = -32768, and
    // TenthsText shows "-3276.8". The lower limit writes TenthsRoundedFirst, so its ends show as
    // whole numbers, 3276 as "3276".
    if (p.set->encoding == module::ValueEncoding::TenthsMultipliedFirst)
        return TenthsText(static_cast<float>(std::lround(end * 10)));
    return DecimalText(std::llround(end));
}

Refusal RefusalFor(const Parameter& p, const std::string& text)
{
    // An empty text is named in words so the message shows no empty quotes.
    const std::string shown = text.empty() ? "an empty value" : "\"" + text + "\"";
    return {std::string(p.name) + ": " + shown + " is not accepted; it takes " + AcceptedValues(p)};
}

// The station byte of a request. Addresses are 0 to 247 (checked where they are
// given), so the low byte is the address.
std::uint8_t StationByte(int address)
{
    return static_cast<std::uint8_t>(address & 0xFF);
}

// What a read of the parameter shows once the module holds `registerValue`: the
// read's decoding given the reply that read would bring.
std::optional<std::string> TextOfRegister(const Parameter& p, std::uint16_t registerValue)
{
    // Builds the reply a read would bring: station 1, the read's function, a byte count of two per
    // register, the value in the first register and zeros in any further one. For the two-register
    // fine temperature read that is 01, function, 04, high, low, 00, 00 and the CRC.
    const module::Operation& read = ReadOperation(p, true);
    const std::size_t count = read.countOrValue;
    ByteArray reply{1, read.function, static_cast<std::uint8_t>(2 * count)};
    reply.push_back(static_cast<std::uint8_t>(registerValue >> 8));
    reply.push_back(static_cast<std::uint8_t>(registerValue & 0xFF));
    // Pads the registers after the first with zero bytes; with one register it adds nothing.
    reply.resize(3 + 2 * count, 0);
    // No sensor position is given, so the decode does not depend on the window's sensor choice.
    return ReadingOf(p, AppendCRC(reply), std::nullopt, true).text;
}

// Whether two texts of a number name different numbers: "100.0" and "100" do not.
bool DifferentNumbers(const std::string& given, const std::string& written)
{
    // In millionths, exactly: far finer than any value the module holds.
    const auto a = RoundTypedNumber(given, 6);
    // "100.0" and "100" both round to 100000000 millionths, so they are the same number; a text
    // that is not a number makes the two count as not different.
    const auto b = RoundTypedNumber(written, 6);
    return a && b && *a != *b;
}

} // namespace

const std::vector<Parameter>& Parameters()
{
    using namespace module::op;
    // Offsets in the unit the window shows.
    constexpr double kLowestOffset = kLowestOffsetTenths / 10.0;
    constexpr double kHighestOffset = kHighestOffsetTenths / 10.0;
    // name, caption, kind, read, set, off, communication, lowest, highest, note, wide read, station 0
    static const std::vector<Parameter> table{
        {"address", "站地址设置", K::Number, &kReadStationAddress, &kSetStationAddress, nullptr, true,
         kLowestStationAddress, kHighestStationAddress, ""},
        {"baud", "波特率", K::List, &kReadBaudRate, &kSetBaudRate, nullptr, true, 0, 0, ""},
        {"parity", "校验", K::List, &kReadParity, &kSetParity, nullptr, true, 0, 0, ""},
        {"stop-bits", "停止位", K::List, &kReadStopBits, &kSetStopBits, nullptr, true, 0, 0,
         "a PC sends 2.0 to a module at 1.5"},
        {"sensor", "传感器类型", K::List, &kReadSensorType, &kSetSensorType, nullptr, false, 0, 0,
         "the register holds the type code"},
        {"sampling-rate", "速率设置", K::List, &kReadSamplingRate, &kSetSamplingRate, nullptr, false, 0, 0, ""},
        {"offset", "偏移值设置(-12.8-12.7)", K::Number, &kReadOffset, &kSetOffset, nullptr, false, kLowestOffset,
         kHighestOffset, "tenths"},
        {"upper", "物理量设置 上限", K::Number, &kReadUpperLimit, &kSetUpperLimit, nullptr, false, -3276.8, 3276.7,
         "tenths"},
        {"lower", "物理量设置 下限", K::Number, &kReadLowerLimit, &kSetLowerLimit, nullptr, false, -3276, 3276,
         "whole numbers: the window rounds before it writes tenths"},
        {"temperature", "实时温度(0.1)", K::Number, &kReadTemperature01, nullptr, nullptr, false, 0, 0, ""},
        {"temperature-fine", "实时温度(0.01)", K::Number, &kReadTemperature001, nullptr, nullptr, false, 0, 0,
         "two registers"},
        {"module-temperature", "模块温度", K::Number, &kReadModuleTemperature, nullptr, nullptr, false, 0, 0,
         "read at the module's address; at station 0, as the window does, only if the module refuses that",
         nullptr, true},
        {"id", "ID", K::Number, &kReadHardwareId, nullptr, nullptr, false, 0, 0, "hardware ID"},
        {"ad-ch1", "实时AD值(0.1) CH1", K::AdReading, &kReadChannel1, nullptr, nullptr, false, 0, 0,
         "32-bit register 0x0334; --ad16 reads the 16-bit 0x0190", &kReadChannel1Wide},
        {"ad-p1", "实时AD值（16Bit)协议1", K::AdReading, &kReadAdProtocol1, nullptr, nullptr, false, 0, 0, ""},
        {"ad-p2", "实时AD值（16Bit)协议2", K::AdReading, &kReadAdProtocol2, nullptr, nullptr, false, 0, 0, ""},
        {"auto-send", "自动发送功能", K::OnOff, &kReadAutoSend, &kSwitchAutoSendOn, &kSwitchAutoSendOff, false, 0, 0,
         ""},
        {"auto-send-interval", "自动发送时间间隔（0.1S）", K::Number, &kReadAutoSendInterval, &kSetAutoSendInterval,
         nullptr, false, 0, 65535, "tenths of a second"},
        {"auto-send-protocol", "自动发送协议", K::List, &kReadAutoSendProtocol, &kSetAutoSendProtocol, nullptr, false,
         0, 0, ""},
        {"restart", "重启模块", K::Action, nullptr, &kRestartModule, nullptr, false, 0, 0, "the module restarts"},
        {"reset-comm", "复位通信参数", K::Action, nullptr, &kResetCommunication, nullptr, false, 0, 0,
         "within 2 s of power-up: 9600, 8 N 1, address 1"},
    };
    // Built on the first call and never changed, so pointers into the table stay valid.
    return table;
}

const Parameter* FindParameter(std::string_view name)
{
    // Every name in the table is lowercase, so lowering the wanted name lets "Baud" find "baud".
    const std::string wanted = ToLower(std::string(name));
    for (const Parameter& p : Parameters()) {
        if (p.name == wanted)
            return &p;
    }
    return nullptr;
}

bool IsReadable(const Parameter& p)
{
    return p.read != nullptr;
}

bool IsSettable(const Parameter& p)
{
    return p.set != nullptr;
}

ValueList ListOf(const Parameter& p)
{
    // Only List parameters with a read have a list; the other kinds give None even when their
    // operations carry one.
    return p.kind == K::List && p.read ? p.read->list : ValueList::None;
}

std::vector<const Parameter*> ReadableParameters()
{
    std::vector<const Parameter*> readable;
    for (const Parameter& p : Parameters()) {
        if (IsReadable(p))
            readable.push_back(&p);
    }
    return readable;
}

std::vector<const Parameter*> CommunicationParameters()
{
    std::vector<const Parameter*> communication;
    for (const Parameter& p : Parameters()) {
        // Only address, baud, parity and stop-bits are marked as communication parameters in the
        // table.
        if (p.communication)
            communication.push_back(&p);
    }
    return communication;
}

std::vector<std::string> AcceptedTexts(const Parameter& p)
{
    // PlanSet also takes "1" and "0", but only the words are listed.
    if (p.kind == K::OnOff)
        return {"on", "off"};
    std::vector<std::string> texts;
    // Numbers, readings and actions have no list of texts.
    if (p.kind != K::List)
        return texts;
    const auto& all = ValueListTexts(ListOf(p));
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!Refused(p, static_cast<int>(i)))
            texts.push_back(all[i]);
    }
    return texts;
}

std::string AcceptedValues(const Parameter& p)
{
    switch (p.kind) {
    case K::Number:
        // A read-only number shows no range; a settable one shows its lowest and highest ends,
        // such as "0 to 65535" for the auto-send interval.
        return IsSettable(p) ? RangeEndText(p, p.lowest) + " to " + RangeEndText(p, p.highest) : "";
    case K::List:
    case K::OnOff:
        return Joined(AcceptedTexts(p));
    case K::AdReading:
        return "nothing: it is read only";
    case K::Action:
        return "no value";
    }
    return {};
}

std::variant<PlannedWrite, Refusal> PlanSet(const Parameter& p, const std::string& givenText, int address)
{
    const std::string text = Trimmed(givenText);
    // The trimmed text is the one checked, written and shown in any refusal.
    if (!IsSettable(p))
        return Refusal{std::string(p.name) + " is read only"};
    // An action accepts only an empty text.
    if (p.kind == K::Action && !text.empty())
        return Refusal{std::string(p.name) + " takes no value"};

    const module::Operation* operation = p.set;
    module::WriteValue value;

    switch (p.kind) {
    case K::Number: {
        // The number as the module will hold it, in the unit the window shows.
        std::optional<double> shown;
        // The range check uses the value as the module will hold it. With TenthsMultipliedFirst,
        // upper "3276.74" rounds to 32767 tenths, 3276.7, and is accepted, while "3276.76" gives
        // 3276.8 and is refused. Other encodings round to a whole number first, so lower "3276.4"
        // becomes 3276 and passes.
        switch (operation->encoding) {
        case module::ValueEncoding::TenthsMultipliedFirst:
            if (const auto tenths = RoundTypedNumber(text, 1))
                shown = static_cast<double>(*tenths) / 10;
            break;
        case module::ValueEncoding::TenthsRoundedFirst:
        default:
            if (const auto whole = RoundTypedNumber(text))
                shown = static_cast<double>(*whole);
            break;
        }
        // A text that is not a number gives nothing here and is refused before any encoding.
        if (!shown || *shown < p.lowest || *shown > p.highest)
            return RefusalFor(p, text);
        // The text itself goes on, because OperationValue encodes from the text and not from the
        // checked value.
        value.text = text;
        break;
    }
    case K::List: {
        const auto position = ListPositionOf(p, text);
        if (!position)
            return RefusalFor(p, text);
        value.position = *position;
        break;
    }
    case K::OnOff: {
        const std::string lower = ToLower(text);
        // "off" or "0" switch to the off operation; "on" or "1" keep p.set, the switch-on write.
        if (lower == "off" || lower == "0")
            operation = p.off;
        else if (lower != "on" && lower != "1")
            return RefusalFor(p, text);
        break;
    }
    case K::AdReading:
        return RefusalFor(p, text);
    case K::Action:
        break;
    }

    // The encoding can still refuse a text that passed the range check, such as a whole-number
    // text it cannot encode.
    const std::optional<std::uint16_t> registerValue = module::OperationValue(*operation, value);
    if (!registerValue)
        return RefusalFor(p, text);
    PlannedWrite write;
    write.parameter = &p;
    write.valueText = text;
    write.operation = operation;
    // The frame goes to the station given as address, whatever value it carries; for the address
    // parameter the new address travels only as the value.
    write.request = module::RequestFrame(StationByte(address), *operation, *registerValue);
    write.registerValue = *registerValue;
    write.writtenAs = text;
    // writtenAs starts as the typed text and, except for actions, becomes what a read of the
    // written register would show.
    if (p.kind != K::Action) {
        if (const auto shownText = TextOfRegister(p, write.registerValue))
            write.writtenAs = *shownText;
    }
    // Lower "12.6" rounds first to 13 and is written as 130 tenths; a read shows "13", so the note
    // says 12.6 is written as 13.
    if (p.kind == K::Number && DifferentNumbers(text, write.writtenAs))
        write.note = std::string(p.name) + ": " + text + " is written as " + write.writtenAs;
    return write;
}

const module::Operation& ReadOperation(const Parameter& p, bool wideAd)
{
    // The wide read is taken only when asked for and when the parameter has one, which in the
    // table is only ad-ch1. Every other case dereferences p.read, so the parameter must be
    // readable.
    return wideAd && p.wideRead ? *p.wideRead : *p.read;
}

ByteArray ReadRequest(const Parameter& p, int address, bool wideAd)
{
    const module::Operation& read = ReadOperation(p, wideAd);
    return module::RequestFrame(StationByte(address), read, read.countOrValue);
}

std::optional<ByteArray> StationZeroRequest(const Parameter& p, bool wideAd)
{
    // Only module-temperature sets stationZeroWhenRefused, so only its read has a station-0
    // request.
    if (!p.stationZeroWhenRefused)
        return std::nullopt;
    return ReadRequest(p, 0, wideAd);
}

std::vector<std::uint16_t> RegisterValues(const ByteArray& reply)
{
    std::vector<std::uint16_t> values;
    // Address, function, byte count, then the registers, then the CRC.
    for (std::size_t at = 3; at + 3 < reply.size(); at += 2)
        values.push_back(static_cast<std::uint16_t>(reply[at] << 8 | reply[at + 1]));
    return values;
}

std::string UnknownInputTypeText(std::uint8_t typeCode)
{
    return "unknown (type code " + std::to_string(typeCode) + ")";
}

Reading ReadingOf(const Parameter& p, const ByteArray& reply, std::optional<int> sensorPosition, bool wideAd)
{
    Reading reading;
    reading.raw = RegisterValues(reply);
    // Without a read, or for an exception reply, the reading carries only the raw register words
    // and no text.
    if (!p.read || IsExceptionReply(reply))
        return reading;
    WorkingValues working;
    // A missing sensor position is passed on as -1.
    const WindowState state{sensorPosition.value_or(-1), wideAd};
    const DecodedValue value = DecodeValue(ReadOperation(p, wideAd), reply, working, state);

    switch (p.kind) {
    case K::Number:
        reading.text = value.text;
        break;
    case K::AdReading:
        reading.text = value.text;
        reading.converted = value.signal;
        // The tools read the signal as a measurement: its number's own unit, not the
        // window's label.
        if (value.signal && ReadOperation(p, wideAd).decoding == module::Decoding::Channel1)
            reading.converted = Channel1SignalInItsUnit(*value.signal, state.inTypePosition);
        break;
    case K::List:
        if (value.unknownTypeCode) {
            // Not a type the tool can measure or convert: never taken for position 0.
            reading.text = UnknownInputTypeText(*value.unknownTypeCode);
        } else if (value.listPosition) {
            const int position = *value.listPosition;
            const ValueList list = ListOf(p);
            // Baud positions pass through GuardedBaudPosition before the text lookup, while
            // listPosition keeps the position the module reported.
            const int shown = list == ValueList::ModuleBaud ? value_lists::GuardedBaudPosition(position) : position;
            reading.listPosition = position;
            reading.text = ValueListTexts(list)[static_cast<std::size_t>(shown)];
        }
        break;
    case K::OnOff:
        // The window's lamp: lit red when the module reports anything but 0.
        if (value.switchState)
            reading.text = *value.switchState != 0 ? "on" : "off";
        break;
    case K::Action:
        break;
    }
    return reading;
}
