#pragma once
// The module's parameters by name, for every front end and workflow: every value the
// window reads or sets, and the two actions. The table is data over the module's
// operations (Operations.h), the same ones the window's buttons name: a parameter names
// the operations that read and set it, so its requests are framed from them and its
// replies decoded by them, with the texts the window shows. Plain C++.

#include "codec/FrameCodec.h"
#include "Operations.h"
#include "ReplyValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class ParameterKind {
    Number,    // a text box: the whole number or tenths the window shows
    List,      // a list: the register holds a position (or, for the sensor, a type code)
    OnOff,     // auto-send: the window's lamp
    AdReading, // a count and, for an analog input type, its signal in mV, V or mA
    Action,    // a guarded write: restart, reset-comm
};

// Station addresses. A module holds one of 1 to 247. Station 0 reaches every module on
// the bus: each takes a write to it, and each answers a read, so that the replies of
// several collide.
inline constexpr int kBroadcastStation = 0;
inline constexpr int kLowestStationAddress = 1;
inline constexpr int kHighestStationAddress = 247;

// The offset register's range, in tenths: -12.8 to 12.7.
inline constexpr int kLowestOffsetTenths = -128;
inline constexpr int kHighestOffsetTenths = 127;

struct Parameter {
    std::string_view name;        // stable English name, for scripts: "temperature"
    std::string_view caption;     // the window's caption for it
    ParameterKind kind = ParameterKind::Number;
    const module::Operation* read = nullptr; // the read; none for actions
    const module::Operation* set = nullptr;  // the write (auto-send: switches it on); none when read-only
    const module::Operation* off = nullptr;  // auto-send: the write that switches it off
    bool communication = false;   // a communication setting: it takes effect only after a restart
    // Numbers: the range accepted for a set, in the unit the window shows.
    double lowest = 0;
    double highest = 0;
    std::string_view note;        // one line for `list`, where the table needs a word; `list` says
                                  // itself which settings wait for a restart
    const module::Operation* wideRead = nullptr; // ad-ch1: the 32-bit read, read unless told otherwise
    // The window reads it at station 0, whatever the station address (module-temperature).
    bool stationZeroWhenRefused = false;
};

// The list a list parameter's register holds a position of; ValueList::None for others.
ValueList ListOf(const Parameter& p);

const std::vector<Parameter>& Parameters();
// By name, without regard to case: "Upper" is upper.
const Parameter* FindParameter(std::string_view name);

// The parameters `read all` reads, in the table's order.
std::vector<const Parameter*> ReadableParameters();
// The communication settings (address, line), in the table's order.
std::vector<const Parameter*> CommunicationParameters();

bool IsReadable(const Parameter& p);
bool IsSettable(const Parameter& p);

// ---- Sets ----

// A value ready to write: the request and the register value it carries.
struct PlannedWrite {
    const Parameter* parameter = nullptr;
    std::string valueText;        // as given
    const module::Operation* operation = nullptr; // the write: its echo is decoded by it
    ByteArray request;            // with its CRC
    std::uint16_t registerValue = 0;
    // The module's text of the value written, as a read of it shows it: "12.7" for
    // an offset given as 12.74. The given text for actions.
    std::string writtenAs;
    // "offset: 12.74 is written as 12.7" when the number written is not the number
    // given (the module's tenths and whole numbers); empty otherwise.
    std::string note;
};

struct Refusal {
    std::string message; // names the parameter and what it accepts
};

// What a set of `text` writes to the module at `address`, or why not. Takes what the
// window's box or list takes, list texts without regard to case, and refuses what the
// window refuses, what a list does not hold, and values the module cannot use (a
// station address outside 1 to 247, an offset outside -12.8 to 12.7, baud rates a PC
// cannot set). Actions take no value.
std::variant<PlannedWrite, Refusal> PlanSet(const Parameter& p, const std::string& text, int address);

// What a set accepts, for messages and `list`: "1 to 247", "NONE, ODD, EVEN".
std::string AcceptedValues(const Parameter& p);
// The texts a set of a list or an on/off parameter accepts, as the window shows them
// ("NONE", "ODD", "EVEN"); empty for the other kinds.
std::vector<std::string> AcceptedTexts(const Parameter& p);

// ---- Reads ----

// The request that reads a parameter from the module at `address`. ad-ch1 reads the
// 32-bit register, as the window does with "32位" ticked, unless wideAd is false.
// module-temperature goes to `address` too: the window sends it to station 0, where on
// a bus of several modules every one answers and the replies collide.
ByteArray ReadRequest(const Parameter& p, int address, bool wideAd);
// The window's request to station 0, for a parameter the window reads there
// (module-temperature); nothing for the others. What to ask when a module refuses the
// read at its own address.
std::optional<ByteArray> StationZeroRequest(const Parameter& p, bool wideAd);
// The operation ReadRequest frames: the 32-bit read of ad-ch1 when wideAd.
const module::Operation& ReadOperation(const Parameter& p, bool wideAd);

// What the window shows for an accepted reply to that read, decoded by the read's
// operation.
struct Reading {
    std::optional<std::string> text;      // the window's text; nothing when the window shows nothing new
    std::optional<std::string> converted; // AD readings: the signal label, when the input type has one
    std::vector<std::uint16_t> raw;       // the register values in the reply
    std::optional<int> listPosition;      // lists: the position the module reported
};

// The sensor type of a code the catalogue does not have: "unknown (type code 48)".
// It has no list position.
std::string UnknownInputTypeText(std::uint8_t typeCode);

// sensorPosition: the sensor type's list position as the module reports it (for the
// AD conversions); nothing when unknown.
Reading ReadingOf(const Parameter& p, const ByteArray& reply, std::optional<int> sensorPosition, bool wideAd);

// The register values of a read reply (positions 3 on, two bytes each).
std::vector<std::uint16_t> RegisterValues(const ByteArray& reply);
