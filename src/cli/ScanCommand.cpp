// scan: the stations that answer on a bus, over the scan workflow.

#include "Cli.h"
#include "workflow/Scan.h"

ExitCode RunScan(CliEnv& env, const CommonOptions& options, const ScanOptions& scan)
{
    if (!DescriptorsSuffice(env, PortsOf(options).size()))
        return ExitCode::Usage;
    ScanEvents quiet; // the progress bar says how far it is; the table, what was found
    const ScanResult result = Scan(env.session(), options, ScanSettings{scan.from, scan.to}, quiet);

    // With several ports, each entry and row gains the port.
    const bool several = result.ports.size() > 1;
    ExitCode code = ExitCode::Ok;
    Json stations = Json::array();
    Table table{several ? std::vector<std::string>{"port", "address", "id"} : std::vector<std::string>{"address", "id"},
                {}};
    for (const auto& [port, failure, found] : result.ports) {
        // A port's failure is reported and remembered, yet any stations listed for that port still
        // go into the result.
        if (failure) {
            env.output.error(failure->message);
            Remember(code, ExitCodeOf(failure->kind));
        }
        for (const ScanStation& station : found) {
            Json entry = {{"address", station.address}, {"id", station.id ? Json(*station.id) : Json(nullptr)}};
            // A station that answered without an ID shows a dash and its note in the table, and
            // null in JSON.
            std::vector<std::string> row{std::to_string(station.address),
                                         station.id ? std::to_string(*station.id) : "- (" + station.note + ")"};
            if (several) {
                entry["port"] = port;
                row.insert(row.begin(), port);
            }
            stations.push_back(entry);
            table.rows.push_back(row);
        }
    }
    env.output.result({{"stations", stations}}, table);
    // An overall failure is reported after the table, and its exit status replaces the per-port
    // one.
    if (result.failure) {
        env.output.error(result.failure->message);
        return ExitCodeOf(result.failure->kind);
    }
    return code;
}
