#pragma once
// The simulated VELT4410 module without its line: the register map, the live values,
// the settings and the reply to each request. Plain C++; time comes in as an argument
// so that every rule can be tested without a terminal and without waiting.

#include "LineSettings.h"
#include "MovingInput.h"
#include "SensorInput.h"
#include "RtuFrame.h"

#include <cstdint>
#include <optional>

namespace sim {

// The reset of the communication parameters is accepted only this long after power-up.
constexpr Milliseconds kResetWindow = 2000;

struct CommSettings {
    std::uint8_t address = 1;
    LineConfig line;

    bool operator==(const CommSettings& other) const { return address == other.address && line == other.line; }
};

struct ModuleConfig {
    CommSettings comm;
    std::uint8_t sensorType = 0; // "PT100"
    std::optional<InputSignal> input;
    double lagSeconds = 2;  // how a new input is followed (see MovingInput)
    double inputNoise = 0;  // standard deviation, in mA, mV or °C
    std::uint32_t seed = 1;
    // Fault: every request that touches this register gets exception 04.
    std::optional<std::uint16_t> exceptionRegister;
};

// One snapshot of what the module measures.
struct LiveValues {
    std::int32_t temperatureHundredths = 0; // 0x02A8, offset included
    std::int16_t temperatureTenths = 0;     // 0x0028, the same rounded to tenths
    std::int16_t moduleTenths = 0;          // 0x0020
    AnalogCounts counts;
};

class SimulatedModule {
public:
    SimulatedModule(const ModuleConfig& config, Milliseconds powerUp);

    // The reply to one request frame, CRC included, or nothing when the module keeps
    // silent (bad CRC, another station address, a frame too short to be a request).
    std::optional<ByteArray> HandleRequest(const ByteArray& frame, Milliseconds now);

    // Called once the reply to the last request has gone out (or was lost on the way):
    // a restart or a reset of the communication parameters takes effect now.
    void ReplySent(Milliseconds now);

    // The settings the module talks with now, and those it will use after a restart.
    const CommSettings& ActiveComm() const { return active_; }
    const CommSettings& StoredComm() const { return stored_; }

    LiveValues LiveAt(Milliseconds now) const;
    // A new signal on the input terminals (a line "input 100C" on standard input).
    void SetInput(const InputSignal& signal, Milliseconds now) { input_.Set(signal, now); }
    std::uint16_t HardwareId() const { return hardwareId_; }

    // Auto-send: how often the module sends its AD value unasked (nothing when off),
    // and the frame it sends: the reply to a read of 0x0000, by function 03 for
    // protocol 1 and 04 for protocol 2.
    std::optional<Milliseconds> AutoSendPeriod() const;
    ByteArray AutoSendFrame(Milliseconds now) const;

private:
    struct Settings {
        std::uint16_t autoSendOn = 0;
        std::uint16_t autoSendInterval = 10; // 0.1 s units
        std::uint16_t autoSendProtocol = 0;
        std::int16_t upperLimit = 1000;      // tenths
        std::int16_t lowerLimit = 0;         // tenths
        std::uint8_t sensorType = 0;
        std::uint16_t samplingRate = 0;
        std::int16_t offset = 0;             // tenths
    };

    ByteArray ReadReply(const ByteArray& request, Milliseconds now) const;
    ByteArray WriteReply(const ByteArray& request, Milliseconds now);
    std::optional<std::uint16_t> ReadRegister(std::uint8_t function, std::uint16_t reg, const LiveValues& live) const;
    // Nothing when the write is accepted, else the exception code.
    std::optional<std::uint8_t> WriteRegister(std::uint16_t reg, std::uint16_t value, Milliseconds now);
    bool TouchesFaultRegister(std::uint16_t first, std::uint16_t count) const;

    CommSettings active_;
    CommSettings stored_;
    Settings settings_;
    MovingInput input_;
    std::optional<std::uint16_t> exceptionRegister_;
    std::uint16_t hardwareId_ = 0;
    std::int32_t ambientHundredths_ = 2500;
    Milliseconds powerUp_ = 0;
    bool restartPending_ = false;
    bool resetPending_ = false;
};

} // namespace sim
