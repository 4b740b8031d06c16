#pragma once
// The fake bus with a gate at every request: the worker's thread waits at each write
// until the test lets one through, so that a test knows which exchange is in
// progress when it presses Cancel.

#include "FakeModuleBus.h"

#include <QSemaphore>

#include <atomic>

class GatedBus : public LinkOpener {
public:
    explicit GatedBus(fake_bus::FakeBus& bus) : bus_(bus) {}

    PortName readName(const std::string& port) const override { return bus_.readName(port); }
    std::string deviceOf(const std::string& port) override { return bus_.deviceOf(port); }
    LinkOpening open(const std::string& port, const LinkLine& line) override
    {
        LinkOpening opening = bus_.open(port, line);
        auto* link = static_cast<FakeLink*>(opening.link.get());
        link->onWrite = [this, answer = link->onWrite](const ByteArray& frame) {
            ++waiting;
            gate.acquire();
            answer(frame);
        };
        return opening;
    }

    // Lets every request through from now on: a test that failed half way must not
    // leave the worker's thread waiting at the gate.
    void openUp() { gate.release(1 << 20); }

    QSemaphore gate;
    std::atomic<int> waiting{0}; // requests that came to the gate, let through or not

private:
    fake_bus::FakeBus& bus_;
};

// A module's register that the named parameter is read from.
inline std::uint16_t ReadRegister(const char* name)
{
    return fake_bus::RegisterOf(ReadRequest(*FindParameter(name), 1, false));
}
