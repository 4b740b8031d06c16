#pragma once
// One simulated module (the simulator's own core) behind a fake link on a virtual
// clock: check and calibrate run against it without waiting. Link velt4410_sim_core.

#include "FakeLink.h"
#include "SimulatedModule.h"
#include "codec/FrameCodec.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace sim_bench {

// Opens a fake link to one simulated module; the module answers 20 ms after a request.
class ModuleBench : public LinkOpener {
public:
    ModuleBench(FakeClock& clock, const sim::ModuleConfig& config) : clock_(clock), module_(config, Now()) {}

    PortName readName(const std::string& port) const override { return {port, {}}; }

    LinkOpening open(const std::string& port, const LinkLine&) override
    {
        auto link = std::make_unique<FakeLink>(clock_, port);
        FakeLink* raw = link.get();
        raw->onWrite = [this, raw](const ByteArray& request) {
            ++requests;
            if (const auto reply = module_.HandleRequest(request, Now()))
                raw->arriveIn(std::chrono::milliseconds(20), *reply);
        };
        return {std::move(link), LinkOpenError::None, ""};
    }

    sim::Milliseconds Now() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.elapsed()).count();
    }
    sim::SimulatedModule& module() { return module_; }

    int requests = 0; // heard by the module, in all

    // The offset register, in tenths, as the module holds it.
    int offsetTenths()
    {
        const auto reply = module_.HandleRequest(AppendCRC({1, 0x03, 0x02, 0xF8, 0x00, 0x01}), Now());
        return static_cast<std::int16_t>((*reply)[3] << 8 | (*reply)[4]);
    }

private:
    FakeClock& clock_;
    sim::SimulatedModule module_;
};

inline sim::ModuleConfig Thermocouple(double celsius)
{
    sim::ModuleConfig config;
    config.sensorType = 16; // K
    config.input = sim::InputSignal{sim::Quantity::Temperature, celsius};
    config.lagSeconds = 0;
    return config;
}

inline sim::ModuleConfig CurrentLoop(double milliamperes)
{
    sim::ModuleConfig config;
    config.sensorType = 66; // 4~20mA
    config.input = sim::InputSignal{sim::Quantity::Current, milliamperes};
    config.lagSeconds = 0;
    return config;
}

} // namespace sim_bench
