#pragma once
// Profiles and fleet files: INI text, read with inih and checked whole before anything
// is written. Plain C++; the caller reads the files.
//
// A profile sets one module: `name = value` lines whose names are parameters
// (`list` shows them), values as `set` takes them. It has no [section] lines; a name
// may appear once.
//
// A fleet file lists modules, one section each, named as the operator likes:
//   [cabinet-3/left]
//   port = COM5            ; a COM number or device path
//   address = 1            ; where the module answers now...
//   baud = 9600            ; ...and at which line settings (defaults: 9600, none, 1)
//   parity = none
//   stop-bits = 1
//   profile = transmitter.ini   ; relative to the fleet file
//   new-address = 8        ; the address the module takes, instead of the profile's
//
// Modules on one bus (every name of one device: COM5, com5, /dev/ttyUSB0 and its
// /dev/serial/by-id link) are commissioned one after another, in the file's order,
// on one open port. A fleet is refused when two modules on one bus would end at one address, or
// answer at one address now, or when a module would take the address another module
// on its bus answers at until that module moves later in the order.

#include "module/Parameters.h"
#include "platform/Line.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct Profile {
    struct Setting {
        const Parameter* parameter = nullptr;
        std::string value;
    };
    std::vector<Setting> settings; // in the file's order
};

// The profile, or every problem found in it ("line 3: ...", "baud: ... is not accepted").
struct ProfileParse {
    std::optional<Profile> profile;
    std::vector<std::string> problems;
};
ProfileParse ParseProfile(const std::string& text);

struct FleetModule {
    std::string name;    // the section
    std::string port;
    std::string bus; // the device the port reaches: one text for every name of one device
    int address = 1;
    LinkLine line;
    std::string profilePath; // as written, relative to the fleet file
    Profile profile;         // with the section's new-address in place of the profile's
    std::optional<std::string> newAddress; // the section's new-address, as written
    int finalAddress = 1;    // where the module answers once commissioned
};

struct FleetParse {
    std::vector<FleetModule> modules; // in the file's order
    std::vector<std::string> problems;
};

// readFile(path relative to the fleet file, problem) gives a profile's text, or
// nothing with why in `problem` when it cannot be read. Every profile is parsed and
// checked too. busOf(port) names the device a port reaches (LinkOpener::deviceOf);
// without it, a port is its own bus.
FleetParse ParseFleet(const std::string& text,
                      const std::function<std::optional<std::string>(const std::string&, std::string&)>& readFile,
                      const std::function<std::string(const std::string&)>& busOf = {});
