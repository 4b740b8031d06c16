#pragma once
// check and calibrate: a module's reading compared with a reference at one or more
// points, as found and, after a one-point offset trim, as left; one calibration
// record per run.

#include "Cli.h"

#include <string>
#include <vector>

struct CalibrationOptions {
    std::vector<double> points;   // --point, in the reading's unit; calibrate trims at the first
    double band = 0.05;           // --band
    double settleSeconds = 10;    // --settle
    double settleTimeoutSeconds = 300; // --settle-timeout
    std::string tolerance;        // --tolerance: "0.2" or "0.25%"
    bool noPrompt = false;
    std::string recordPath;
    std::string reference;        // --reference: the reference instrument
    std::string referenceDue;     // a calendar date, 2027-03-01
    bool allowOverdueReference = false;
    std::string by;
    std::string ambient;
};

ExitCode RunCheck(CliEnv& env, const CommonOptions& options, const CalibrationOptions& calibration);
ExitCode RunCalibrate(CliEnv& env, const CommonOptions& options, const CalibrationOptions& calibration);
