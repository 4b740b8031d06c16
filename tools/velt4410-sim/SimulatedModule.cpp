/*
 * Emulates one module's Modbus RTU side: checking frames, answering register reads and
 * single-register writes, and deriving live readings from the simulated input at a given moment.
 * HandleRequest filters on size, CRC and address, then hands the request to ReadReply or
 * WriteReply, which work register by register through ReadRegister and WriteRegister.
 * Communication settings are held twice: writes change stored_, while active_ governs the line
 * until ReplySent copies stored_ over after a restart or reset. That is why a reply goes out on
 * the settings its request arrived with. The constructor draws the per-module hardware ID and
 * ambient temperature from the seed's generator.
 */
#include "SimulatedModule.h"

#include "RegisterMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace sim {

namespace {

constexpr std::size_t kRequestLength = 6;       // address, function, two words, before the CRC
constexpr std::size_t kLongestFrame = 256;      // the longest RTU frame
constexpr std::uint16_t kMostRegistersRead = 125;
constexpr std::uint16_t kHighestAddress = 247;  // 248 to 255 are reserved in Modbus
constexpr std::uint16_t kSamplingRates = 7;     // "20HZ" ... "1000HZ"
constexpr std::int16_t kLowestOffset = -128;    // -12.8
constexpr std::int16_t kHighestOffset = 127;    // 12.7

constexpr double kPi = 3.14159265358979323846;

// Big-endian: bytes 0x01 0x2C give 300. The caller must supply at + 1 inside the frame, and the
// fixed request length ensures this for offsets 2 and 4.
std::uint16_t Word(const ByteArray& frame, std::size_t at)
{
    return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

void AppendWord(ByteArray& message, std::uint16_t value)
{
    message.push_back(static_cast<std::uint8_t>(value >> 8));
    message.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// The exception reply echoes the address as received, so a request to station 0 is answered from
// 0.
ByteArray ExceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code)
{
    return WithCrc({address, static_cast<std::uint8_t>(function | function::kExceptionFlag), code});
}

// A slow swing that keeps successive reads consistent: at most 2 pi x 30 / 600 s,
// about 0.3 hundredths of a degree per second.
double Swing(Milliseconds now, double amplitude, Milliseconds period)
{
    // Taking now modulo the period keeps the sine's argument small for long run times; the swing
    // is 0 at every whole period.
    return amplitude * std::sin(2 * kPi * static_cast<double>(now % period) / static_cast<double>(period));
}

// Tenths from hundredths, a half away from zero: 2535 -> 254, -2535 -> -254.
std::int16_t TenthsOf(std::int32_t hundredths)
{
    // Integer division truncates toward zero, so adding 5 away from zero first rounds halves
    // outward: 2534 -> 253.
    const std::int32_t tenths = (hundredths + (hundredths >= 0 ? 5 : -5)) / 10;
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(tenths, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

std::uint16_t ClampedWord(std::int32_t value)
{
    // Out-of-range values saturate rather than wrap: -40000 gives 0 and 70000 gives 0xFFFF.
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(value, 0, 0xFFFF));
}

std::int16_t ClampedShort(std::int32_t value)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

bool IsWritable(std::uint16_t reg)
{
    // These are the fourteen registers WriteRegister handles. Checking them first lets an unknown
    // register fail as an illegal address before the fault register is considered.
    switch (reg) {
    case registers::kAutoSendOn:
    case registers::kAutoSendInterval:
    case registers::kAutoSendProtocol:
    case registers::kStationAddress:
    case registers::kBaudRate:
    case registers::kStopBits:
    case registers::kParity:
    case registers::kRestart:
    case registers::kUpperLimit:
    case registers::kLowerLimit:
    case registers::kSensorType:
    case registers::kResetComm:
    case registers::kSamplingRate:
    case registers::kOffset:
        return true;
    default:
        return false;
    }
}

} // namespace

SimulatedModule::SimulatedModule(const ModuleConfig& config, Milliseconds powerUp)
    : active_(config.comm), stored_(config.comm),
      input_(config.input, config.lagSeconds, config.inputNoise, config.seed), exceptionRegister_(config.exceptionRegister),
      powerUp_(powerUp)
{
    // An unknown sensor code falls back to 0, so later lookups of the settings' code never start
    // from an unknown one.
    settings_.sensorType = SensorByCode(config.sensorType) ? config.sensorType : 0;
    // The seed fixes what differs from one module to the next.
    std::mt19937 rng(config.seed);
    // The order of draws matters: the ID comes first and the ambient second, and ModulesOnBuses
    // relies on the ID following from the seed. The result lies in 1 to 65535, never 0.
    hardwareId_ = static_cast<std::uint16_t>(1 + rng() % 0xFFFF);
    // rng() % 301 is 0 to 300, so 150 is subtracted to centre the spread on 2500 hundredths.
    ambientHundredths_ = 2500 + static_cast<std::int32_t>(rng() % 301) - 150; // 23.50 to 26.50
}

std::optional<ByteArray> SimulatedModule::HandleRequest(const ByteArray& frame, Milliseconds now)
{
    // Four bytes is the least that holds an address, a function and the two CRC bytes. Short,
    // overlong or corrupted frames get no answer at all, as line noise would.
    if (frame.size() < 4 || frame.size() > kLongestFrame ||
        !CrcIsValid(frame))
        return std::nullopt;
    // Address 0 is answered like the module's own: the module temperature read and
    // the tool's auto-detect probe go to address 0.
    const std::uint8_t address = frame[0];
    // Frames for other stations are ignored silently, which is what lets several modules share one
    // bus.
    if (address != active_.address && address != 0)
        return std::nullopt;

    const std::uint8_t function = frame[1];
    if (function != function::kReadHolding && function != function::kReadInput && function != function::kWriteSingle)
        return ExceptionReply(address, function, exception::kIllegalFunction);
    // The request without its CRC; a valid frame of any length other than 8 bytes is refused
    // below.
    const ByteArray request(frame.begin(), frame.end() - 2);
    if (request.size() != kRequestLength)
        return ExceptionReply(address, function, exception::kIllegalValue);
    return function == function::kWriteSingle ? WriteReply(request, now) : ReadReply(request, now);
}

void SimulatedModule::ReplySent(Milliseconds now)
{
    if (resetPending_) {
        // Reset runs before restart, so when both are pending the restart copies the defaults into
        // active_ and also restarts the power-up clock.
        stored_ = CommSettings{};
        active_ = stored_;
        resetPending_ = false;
    }
    if (restartPending_) {
        active_ = stored_;
        // A restart reopens the window in which a communication reset is accepted.
        powerUp_ = now;
        restartPending_ = false;
    }
}

ByteArray SimulatedModule::ReadReply(const ByteArray& request, Milliseconds now) const
{
    const std::uint8_t address = request[0];
    const std::uint8_t function = request[1];
    const std::uint16_t first = Word(request, 2);
    const std::uint16_t count = Word(request, 4);
    // A count of 0 or above 125 is refused. Within that range the byte count of at most 250 fits
    // in one byte.
    if (count == 0 || count > kMostRegistersRead)
        return ExceptionReply(address, function, exception::kIllegalValue);

    // The live values are computed once, so every register in one reply comes from the same
    // instant.
    const LiveValues live = LiveAt(now);
    ByteArray reply{address, function, static_cast<std::uint8_t>(count * 2)};
    // The 32-bit counter lets a range run past 0xFFFF without wrapping: first 0xFFFF with count 2
    // reaches 0x10000 and is answered as an illegal address.
    for (std::uint32_t reg = first; reg < std::uint32_t{first} + count; ++reg) {
        const std::optional<std::uint16_t> value =
            reg <= 0xFFFF ? ReadRegister(function, static_cast<std::uint16_t>(reg), live) : std::nullopt;
        if (!value)
            return ExceptionReply(address, function, exception::kIllegalAddress);
        AppendWord(reply, *value);
    }
    // The fault check comes after the address check. An unknown register therefore takes
    // precedence, and the device failure only comes when every register in the range is readable.
    if (TouchesFaultRegister(first, count))
        return ExceptionReply(address, function, exception::kDeviceFailure);
    return WithCrc(reply);
}

ByteArray SimulatedModule::WriteReply(const ByteArray& request, Milliseconds now)
{
    const std::uint8_t address = request[0];
    const std::uint8_t function = request[1];
    const std::uint16_t reg = Word(request, 2);
    if (!IsWritable(reg))
        return ExceptionReply(address, function, exception::kIllegalAddress);
    if (TouchesFaultRegister(reg, 1))
        return ExceptionReply(address, function, exception::kDeviceFailure);
    if (const std::optional<std::uint8_t> refused = WriteRegister(reg, Word(request, 4), now))
        return ExceptionReply(address, function, *refused);
    // The request is re-signed with its CRC, which reproduces the received frame, since its CRC
    // was already checked.
    return WithCrc(request); // the echo
}

std::optional<std::uint16_t> SimulatedModule::ReadRegister(std::uint8_t function, std::uint16_t reg,
                                                           const LiveValues& live) const
{
    switch (reg) {
    case registers::kAdValue:
        // The same register gives the protocol-2 counts to an input read and the protocol-1 counts
        // to a holding read.
        return function == function::kReadInput ? live.counts.protocol2 : live.counts.protocol1;
    case registers::kAutoSendOn:
        return settings_.autoSendOn;
    case registers::kAutoSendInterval:
        return settings_.autoSendInterval;
    case registers::kAutoSendProtocol:
        return settings_.autoSendProtocol;
    case registers::kStationAddress:
        // Communication registers report the stored settings, so a written address or baud rate
        // reads back at once even before it takes effect.
        return stored_.address;
    case registers::kBaudRate:
        // Reads 0 when the stored baud rate has no position in the table.
        return PositionOfBaud(stored_.line.baud).value_or(0);
    case registers::kModuleTemperature:
        // Signed values go out as two's-complement words: -2.5 degrees, held as -25 tenths, reads
        // 0xFFE7.
        return static_cast<std::uint16_t>(live.moduleTenths);
    case registers::kHardwareId:
        return hardwareId_;
    case registers::kStopBits:
        return static_cast<std::uint16_t>(stored_.line.stopBits);
    case registers::kParity:
        return static_cast<std::uint16_t>(stored_.line.parity);
    case registers::kRestart:   // write-only: reads as 0
    case registers::kResetComm:
        return 0;
    case registers::kTemperatureTenths:
        return static_cast<std::uint16_t>(live.temperatureTenths);
    case registers::kUpperLimit:
        return static_cast<std::uint16_t>(settings_.upperLimit);
    case registers::kLowerLimit:
        return static_cast<std::uint16_t>(settings_.lowerLimit);
    case registers::kSensorType:
        return settings_.sensorType;
    case registers::kChannel1Ad16:
        return static_cast<std::uint16_t>(live.counts.channel16);
    case registers::kSamplingRate:
        return settings_.samplingRate;
    case registers::kTemperatureHundredths:
        // The 32-bit hundredths are split high word first: 2535 reads 0x0000 then 0x09E7, and -1
        // reads 0xFFFF twice.
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(live.temperatureHundredths) >> 16);
    case registers::kTemperatureHundredths + 1:
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(live.temperatureHundredths) & 0xFFFF);
    case registers::kOffset:
        return static_cast<std::uint16_t>(settings_.offset);
    case registers::kChannel1Ad32:
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(live.counts.channel32) >> 16);
    case registers::kChannel1Ad32 + 1:
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(live.counts.channel32) & 0xFFFF);
    default:
        return std::nullopt;
    }
}

std::optional<std::uint8_t> SimulatedModule::WriteRegister(std::uint16_t reg, std::uint16_t value, Milliseconds now)
{
    // The word read as signed, as the limit and offset registers hold it: 0xFF80 is -128.
    const auto signedValue = static_cast<std::int16_t>(value);
    switch (reg) {
    case registers::kAutoSendOn:
        if (value > 1)
            return exception::kIllegalValue;
        settings_.autoSendOn = value;
        return std::nullopt;
    case registers::kAutoSendInterval:
        settings_.autoSendInterval = value;
        return std::nullopt;
    case registers::kAutoSendProtocol:
        if (value > 1)
            return exception::kIllegalValue;
        settings_.autoSendProtocol = value;
        return std::nullopt;
    case registers::kStationAddress:
        // Only 1 to 247 are accepted. The new address goes to stored_ and takes effect only after
        // a restart.
        if (value < 1 || value > kHighestAddress)
            return exception::kIllegalValue;
        stored_.address = static_cast<std::uint8_t>(value);
        return std::nullopt;
    case registers::kBaudRate:
        if (!IsSelectableBaudPosition(value))
            return exception::kIllegalValue;
        stored_.line.baud = *BaudOfPosition(value);
        return std::nullopt;
    case registers::kStopBits:
        if (value > static_cast<std::uint16_t>(StopBits::Two))
            return exception::kIllegalValue;
        stored_.line.stopBits = static_cast<StopBits>(value);
        return std::nullopt;
    case registers::kParity:
        if (value > static_cast<std::uint16_t>(Parity::Even))
            return exception::kIllegalValue;
        stored_.line.parity = static_cast<Parity>(value);
        return std::nullopt;
    case registers::kRestart:
        // The write only schedules the restart; ReplySent carries it out once the echo has gone
        // out at the old settings.
        if (value != kRestartGuard)
            return exception::kIllegalValue;
        restartPending_ = true;
        return std::nullopt;
    case registers::kUpperLimit:
        settings_.upperLimit = signedValue;
        return std::nullopt;
    case registers::kLowerLimit:
        settings_.lowerLimit = signedValue;
        return std::nullopt;
    case registers::kSensorType:
        if (value > 0xFF || !SensorByCode(static_cast<std::uint8_t>(value)))
            return exception::kIllegalValue;
        settings_.sensorType = static_cast<std::uint8_t>(value);
        return std::nullopt;
    case registers::kResetComm:
        if (value != kResetGuard)
            return exception::kIllegalValue;
        // A reset is accepted only within kResetWindow of power-up or of the last restart; later
        // it is refused as a device failure.
        if (now - powerUp_ >= kResetWindow)
            return exception::kDeviceFailure;
        resetPending_ = true;
        return std::nullopt;
    case registers::kSamplingRate:
        if (value >= kSamplingRates)
            return exception::kIllegalValue;
        settings_.samplingRate = value;
        return std::nullopt;
    case registers::kOffset:
        // Limits are in tenths: 0xFF7F, that is -129, is refused, and 0x007F, that is 12.7
        // degrees, is accepted.
        if (signedValue < kLowestOffset || signedValue > kHighestOffset)
            return exception::kIllegalValue;
        settings_.offset = signedValue;
        return std::nullopt;
    default:
        return exception::kIllegalAddress;
    }
}

bool SimulatedModule::TouchesFaultRegister(std::uint16_t first, std::uint16_t count) const
{
    // The comparison is done in 32 bits so first + count cannot wrap: a fault register 0xFFFF lies
    // inside first 0xFFFF, count 1.
    return exceptionRegister_ && *exceptionRegister_ >= first &&
           std::uint32_t{*exceptionRegister_} < std::uint32_t{first} + count;
}

LiveValues SimulatedModule::LiveAt(Milliseconds now) const
{
    LiveValues live;
    // The constructor and the sensor-type write only ever store a code SensorByCode knows.
    const SensorType& type = *SensorByCode(settings_.sensorType);
    // Tenths to hundredths: an offset of 127 (12.7 degrees) adds 1270.
    const std::int32_t offsetHundredths = settings_.offset * 10;
    const std::optional<InputSignal> input = input_.At(now);
    if (type.kind == SensorKind::Analog) {
        const double signal = SignalInTypeUnit(type, input);
        live.counts = CountsForSignal(type, signal);
        // An abnormal loop reports the failure values and skips the offset.
        if (LoopStateOf(type, signal) != LoopState::Normal) {
            live.temperatureHundredths = kFailedHundredths;
            live.temperatureTenths = kFailedTenths;
        } else {
            // The range limits map the signal onto the physical quantity.
            const double tenths = settings_.lowerLimit +
                                  RangeFraction(type, signal) * (settings_.upperLimit - settings_.lowerLimit);
            // Kept far inside 32 bits for absurd signals such as --input 1e9mA.
            const double hundredths = std::clamp(tenths * 10, -1e9, 1e9);
            live.temperatureHundredths = static_cast<std::int32_t>(std::lround(hundredths)) + offsetHundredths;
            live.temperatureTenths = TenthsOf(live.temperatureHundredths);
        }
    } else {
        // A temperature sensor: the counts follow the measured temperature, before the
        // offset. A temperature on the input is held as a calibrator holds it; without
        // one the sensor sees the surroundings, which drift slowly.
        const std::int32_t measured =
            input && input->quantity == Quantity::Temperature
                ? static_cast<std::int32_t>(std::lround(std::clamp(input->value * 100, -1e9, 1e9)))
                : ambientHundredths_ + static_cast<std::int32_t>(std::lround(Swing(now, 30, 600'000)));
        // Protocol 1 shifts by 32767 and saturates: 2500 hundredths gives 35267. Protocol 2 is the
        // signed value as a word.
        live.counts.protocol1 = ClampedWord(32767 + measured);
        live.counts.protocol2 = static_cast<std::uint16_t>(ClampedShort(measured));
        live.counts.channel16 = TenthsOf(measured);
        live.counts.channel32 = measured;
        live.temperatureHundredths = measured + offsetHundredths;
        live.temperatureTenths = TenthsOf(live.temperatureHundredths);
    }
    // The electronics run some 6.5 degrees above the surroundings.
    const std::int32_t moduleHundredths =
        ambientHundredths_ + 650 + static_cast<std::int32_t>(std::lround(Swing(now, 20, 900'000)));
    live.moduleTenths = TenthsOf(moduleHundredths);
    return live;
}

std::optional<Milliseconds> SimulatedModule::AutoSendPeriod() const
{
    // Auto-send is off when either the switch or the interval is 0.
    if (settings_.autoSendOn == 0 || settings_.autoSendInterval == 0)
        return std::nullopt;
    // The interval counts units of 100 ms: 10 gives one frame a second.
    return Milliseconds{settings_.autoSendInterval} * 100;
}

ByteArray SimulatedModule::AutoSendFrame(Milliseconds now) const
{
    const LiveValues live = LiveAt(now);
    const bool protocol2 = settings_.autoSendProtocol == 1;
    // Laid out like a one-register read reply. It uses the active address, not a stored one still
    // waiting for a restart, and the chosen protocol picks both the function code and the counts.
    ByteArray frame{active_.address, protocol2 ? function::kReadInput : function::kReadHolding, 2};
    AppendWord(frame, protocol2 ? live.counts.protocol2 : live.counts.protocol1);
    return WithCrc(frame);
}

} // namespace sim
