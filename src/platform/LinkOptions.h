#pragma once
// How an opened link treats the line beyond its rate: an adapter that echoes what is
// sent, a transmitter switched by RTS, a virtual pair with no line time. Read from the
// settings' [Line] section (both programs); the command-line tool's options override
// it for one run.

#include <chrono>
#include <optional>
#include <string>

// Whether the adapter hands back every byte it sends (RS-485 adapters without echo
// suppression do).
enum class EchoMode {
    Auto, // judged once per opened port, from its first exchange
    On,
    Off,
};

// Who switches an RS-485 transmitter on for a request and off for the reply.
enum class DirectionControl {
    Auto,   // the adapter switches itself
    Rts,    // RTS raised for the request, dropped once its last bit has left
    Kernel, // the driver's RS-485 mode (RTS on send)
};

// Whether bytes on a link take their line time, so that an answer can come too early
// (a frame that met the request on the line).
enum class LineTiming {
    Auto, // they do, except on a pseudo-terminal (a virtual pair)
    On,   // they do (a virtual pair that stands for a real line)
    Off,  // they do not: a virtual pair the opener cannot recognise
};

// Whether bytes take their line time on a link opened with the setting: a device
// server's bus is a real line; a pseudo-terminal (virtualPair) carries bytes at once.
inline bool BytesTakeLineTime(LineTiming setting, bool virtualPair)
{
    switch (setting) {
    case LineTiming::On:
        return true;
    case LineTiming::Off:
        return false;
    case LineTiming::Auto:
        break;
    }
    return !virtualPair;
}

struct LinkOptions {
    EchoMode echo = EchoMode::Auto;
    DirectionControl direction = DirectionControl::Auto;
    // Around a request sent under RTS direction control: after RTS is raised, and
    // after the last bit has left before RTS is dropped.
    std::chrono::microseconds rtsDelayBefore{0};
    std::chrono::microseconds rtsDelayAfter{0};
    LineTiming lineTiming = LineTiming::Auto;
};

// The texts of the settings and of the command-line options: "auto", "on", "off";
// "auto", "rts", "kernel"; "auto", "on", "off". Nothing for any other text.
inline std::optional<EchoMode> EchoModeFrom(const std::string& text)
{
    if (text == "auto")
        return EchoMode::Auto;
    if (text == "on")
        return EchoMode::On;
    if (text == "off")
        return EchoMode::Off;
    return std::nullopt;
}

inline std::optional<DirectionControl> DirectionControlFrom(const std::string& text)
{
    if (text == "auto")
        return DirectionControl::Auto;
    if (text == "rts")
        return DirectionControl::Rts;
    if (text == "kernel")
        return DirectionControl::Kernel;
    return std::nullopt;
}

inline std::optional<LineTiming> LineTimingFrom(const std::string& text)
{
    if (text == "auto")
        return LineTiming::Auto;
    if (text == "on")
        return LineTiming::On;
    if (text == "off")
        return LineTiming::Off;
    return std::nullopt;
}
