#pragma once
// Debian's pymodbus playing the module (tests/peers/pymodbus_module.py), as an RTU
// server on one end of a socat pseudo-terminal pair or as a Modbus TCP server on
// 127.0.0.1, for the tests of both programs against an independent Modbus slave.
// SOCAT_PATH and PYMODBUS_MODULE_PATH come from the build.

#include "SimProcess.h"

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace pymodbus_peer {

// A socat pseudo-terminal pair: the module's end and the tool's end.
struct SocatPair {
    SimProcess socat{SimProcess::ProgramStart{{SOCAT_PATH, "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"},
                                              "starting data transfer loop", true},
                     std::chrono::seconds(10)};
    std::vector<std::string> ends; // as socat names them: "PTY is /dev/pts/3"

    SocatPair()
    {
        const std::string marker = "PTY is ";
        std::istringstream printed(socat.Printed());
        for (std::string line; std::getline(printed, line);) {
            if (line.find(marker) != std::string::npos)
                ends.push_back(line.substr(line.find(marker) + marker.size()));
        }
    }
    bool ok() const { return socat.Ready() && ends.size() == 2; }
    const std::string& moduleEnd() const { return ends[0]; }
    const std::string& toolEnd() const { return ends[1]; }
};

// pymodbus's server with the module's registers, started with these options
// (--rtu DEVICE or --tcp PORT); Ready() once it has printed its READY line.
inline std::unique_ptr<SimProcess> StartPymodbus(const std::vector<std::string>& options)
{
    std::vector<std::string> argv{"/usr/bin/python3", PYMODBUS_MODULE_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    return std::make_unique<SimProcess>(SimProcess::ProgramStart{argv, "\n", false}, std::chrono::seconds(20));
}

// The port of a Modbus TCP server's READY line ("READY tcp://127.0.0.1:PORT"), or 0.
inline int TcpPortOf(const SimProcess& server)
{
    const std::string ready = "READY tcp://127.0.0.1:";
    if (server.Printed().rfind(ready, 0) != 0)
        return 0;
    return std::stoi(server.Printed().substr(ready.size()));
}

} // namespace pymodbus_peer
