// detect: which port, line and station a module answers at, over the detect workflow.

#include "Cli.h"
#include "workflow/Detect.h"

namespace {

std::string CellOf(const Json& value)
{
    if (value.is_null())
        return "-";
    return value.is_string() ? value.get<std::string>() : value.dump();
}

} // namespace

ExitCode RunDetect(CliEnv& env, const CommonOptions& options)
{
    const DetectSettings settings{DetectPorts(options)};
    if (!DescriptorsSuffice(env, settings.ports.size()))
        return ExitCode::Usage;
    DetectEvents quiet; // the progress bar says how far it is
    const DetectResult result = Detect(env.session(), options, settings, quiet);

    // A port that did not open is an error only where it was asked for (or with -v).
    for (const Failure& failure : result.portFailures) {
        if (options.verbose || !options.ports.empty())
            env.output.error(failure.message);
        else
            env.output.failed(failure.message);
    }
    if (!result.find) {
        // A port's own failure was said above, with its port.
        if (result.failure->kind != FailureKind::Port)
            env.output.error(result.failure->message);
        return ExitCodeOf(result.failure->kind);
    }
    const DetectFind& find = *result.find;
    const Json id = find.id ? Json(*find.id) : Json(nullptr);
    const Json document = {{"port", find.port},
                           {"baud", find.line.baud},
                           {"parity", find.line.parity},
                           {"stop-bits", find.line.stopBits},
                           {"id", id}};
    const Table table{{"port", "baud", "parity", "stop bits", "id"},
                      {{find.port, CellOf(find.line.baud), CellOf(find.line.parity), CellOf(find.line.stopBits),
                        CellOf(id)}}};
    env.output.result(document, table);
    return ExitCode::Ok;
}
