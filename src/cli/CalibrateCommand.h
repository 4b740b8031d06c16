#pragma once
// check and calibrate: a module's reading compared with a reference at one or more
// points, as found and, after a one-point offset trim, as left; one calibration
// record per run.

#include "Cli.h"
#include "workflow/CheckAndCalibrate.h"

#include <string>
#include <vector>

struct CalibrationOptions : CalibrationSettings {
    std::string pointList; // --points, as given: the points or percentPoints once checked
    int intervalMonthsGiven = 0; // --interval-months; 0: not given
    bool noPrompt = false;
    std::string recordPath;
};

ExitCode RunCheck(CliEnv& env, const CommonOptions& options, const CalibrationOptions& calibration);
ExitCode RunCalibrate(CliEnv& env, const CommonOptions& options, const CalibrationOptions& calibration);
