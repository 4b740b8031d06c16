/*
 * Registers the options of check and calibrate on a CLI11 command and binds each one to a field of
 * CalibrationOptions, so parsing fills that struct directly. The trims flag, true for calibrate,
 * changes the help text of --point and --up-down, and it alone adds --adjust-always. The settling
 * options go through kPlainNumber and a range check before they are stored. --points is kept as
 * raw text and cannot be given with --point, so its parsing is left to the command. --tolerance is
 * the only option marked required, so a command line without it is rejected before any code of the
 * command runs.
 */
#pragma once
// The command lines of check and calibrate, for the program's parser (CLI11).

#include "CalibrateCommand.h"
#include "workflow/Calibration.h"

#include <CLI/CLI.hpp>

// A number as ParseNumber takes it: not empty, not hex, not "nan" or "inf".
inline const CLI::Validator kPlainNumber(
    [](std::string& text) {
        // CLI11 treats an empty returned string as valid and any other string as the error to
        // show. ParseNumber's result is only tested, so the text passes through unchanged and the
        // bound field does its own conversion.
        return ParseNumber(text) ? std::string() : "\"" + text + "\" is not a number";
    },
    "NUMBER");

inline void AddCalibrationOptions(CLI::App& command, CalibrationOptions& calibration, bool trims)
{
    // The option pointer is kept so that --points can exclude it. Giving --point several times
    // appends each value to calibration.points.
    CLI::Option* point =
        command.add_option("--point", calibration.points,
                           trims ? "reference value in the reading's unit; the first is trimmed, the others checked "
                                   "(repeat for more)"
                                 : "reference value in the reading's unit (repeat for more)")
            ->type_name("VALUE")
            ->check(kPlainNumber);
    // The list is stored unparsed; RunCalibration later turns it into points or percentPoints. The
    // exclusion makes the parser reject a command line that gives both --points and --point.
    command.add_option("--points", calibration.pointList,
                       "the points as one list: 20,30,40 in the reading's unit, or 0,25,50,75,100% of the span "
                       "(the temperature range; an mA, mV or V type's signal span)")
        ->type_name("LIST[%]")
        ->excludes(point);
    command.add_flag("--up-down", calibration.upAndDown,
                     trims ? "measure the points rising, then falling (the top once), and the hysteresis at each "
                             "point met twice; the lowest point is trimmed"
                           : "measure the points rising, then falling (the top once), and the hysteresis at each "
                             "point met twice");
    command.add_option("--hysteresis-limit", calibration.hysteresisLimit,
                       "largest hysteresis that passes (with --up-down): 0.1 in the reading's unit, or 0.1% of the span")
        ->type_name("H[%]");
    // Only calibrate registers --adjust-always. Under check the flag is unknown to the parser, so
    // adjustAlways keeps its default.
    if (trims) {
        command.add_flag("--adjust-always", calibration.adjustAlways,
                         "trim the offset even when as found passes (a clean pass is otherwise left as found)");
    }
    command.add_option("--tolerance", calibration.tolerance,
                       "largest error that passes: 0.2 in the reading's unit, or 0.25% of the span upper - lower")
        ->required()
        ->type_name("T[%]");
    // Combined with &, both validators must accept the text. kPlainNumber rejects empty, hex, nan
    // and inf before the bounds are tested, and a width of 0 is within the range.
    command.add_option("--band", calibration.band, "settled: the reading stays within this band (default 0.05)")
        ->type_name("WIDTH")
        ->check(kPlainNumber & CLI::Range(0.0, 1e6));
    // --settle and --settle-timeout share the range 0 to 86400 seconds, one day, and both accept
    // zero.
    command.add_option("--settle", calibration.settleSeconds, "... for this many seconds (default 10)")
        ->type_name("SECONDS")
        ->check(kPlainNumber & CLI::Range(0.0, 86400.0));
    command.add_option("--settle-timeout", calibration.settleTimeoutSeconds,
                       "seconds before a point is given up as \"did not settle\" (default 300)")
        ->type_name("SECONDS")
        ->check(kPlainNumber & CLI::Range(0.0, 86400.0));
    command.add_flag("--no-prompt", calibration.noPrompt,
                     "do not ask to set each point and press Enter (no terminal: never asked)");
    command.add_option("--record", calibration.recordPath, "append one JSON line for the run to this file")
        ->type_name("FILE");
    command.add_option("--reference", calibration.reference, "the reference instrument, for the record")
        ->type_name("TEXT");
    command.add_option("--reference-serial", calibration.referenceSerial, "the reference's serial number")
        ->type_name("TEXT");
    command.add_option("--reference-cert", calibration.referenceCert, "the number of the reference's own certificate")
        ->type_name("TEXT");
    command.add_option("--reference-uncertainty", calibration.uncertainty,
                       "the measurement's uncertainty: 0.05 in the reading's unit, or 0.1% of the span; a reading "
                       "closer to the tolerance's edge than this is \"pass/fail, within uncertainty\"")
        ->type_name("U[%]");
    // This is kept as text only. OptionsProblem reads it as a date and compares it with today, so
    // a malformed date is a usage error from the command, not from the parser.
    command.add_option("--reference-due", calibration.referenceDue,
                       "the reference's calibration due date, 2027-03-01; a reference overdue (UTC) is refused")
        ->type_name("DATE");
    command.add_flag("--allow-overdue-reference", calibration.allowOverdueReference,
                     "run with a reference past its due date; the certificate says so");
    command.add_option("--tag", calibration.tag, "the unit under test's tag, as the plant names it")->type_name("TEXT");
    command.add_option("--location", calibration.location, "where the unit under test is")->type_name("TEXT");
    command.add_option("--customer", calibration.customer, "whose the unit under test is")->type_name("TEXT");
    command.add_option("--procedure", calibration.procedure,
                       "the procedure followed, name and revision (default: the tool's own, with its version)")
        ->type_name("TEXT");
    command.add_option("--by", calibration.by, "the technician, who signs the certificate")->type_name("NAME");
    command.add_option("--role", calibration.role, "the signatory's role: \"Calibration technician\"")
        ->type_name("TEXT");
    command.add_option("--ambient", calibration.ambient, "the conditions: \"22 °C 45 %RH\"")->type_name("TEXT");
    // The range 1 to 120 rejects 0 at parse time. intervalMonthsGiven therefore stays 0 only when
    // the option is absent, which is the value RunCalibration treats as not given.
    command.add_option("--interval-months", calibration.intervalMonthsGiven,
                       "recommend the next calibration this many months on (the certificate names no date otherwise)")
        ->type_name("N")
        ->check(CLI::Range(1, 120));
}
