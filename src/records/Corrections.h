#pragma once
// `correct`: a record is never changed in place; a correction line appended after it
// names the run it corrects, when, by whom and why, and the fields it sets. Only what
// the operator typed may be corrected; what the run measured or decided, and the
// checksums, never. Plain C++.
//
//   {"kind": "correction", "corrects": "<run>", "time": "<ISO UTC>", "by": text|null,
//    "reason": text, "fields": {"tag": "TT-102", ...}, "checksum": "sha256:..."}

#include "Records.h"
#include "module/Parameters.h"

#include <chrono>
#include <string>
#include <variant>
#include <vector>

// The fields of a calibration record the operator typed, in the order its page shows them.
const std::vector<std::string>& CorrectableFields();
// "tag, location, ...", for a help text or a refusal.
std::string CorrectableFieldsText();

struct CorrectionRequest {
    std::string run;
    std::string reason;
    std::string by;                       // who corrects; empty: not said
    std::vector<std::string> assignments; // FIELD=VALUE, as typed
    std::chrono::system_clock::time_point time;
};

struct CorrectionPlan {
    Json line;                        // the correction line, before it is sealed
    std::vector<FieldChange> changes; // what each field held, and holds after it
};

// The correction of `request.run` among the records read, or why not: a field that is
// not typed, unknown or given twice, a value the field does not take or already holds,
// no reason, a run no calibration record here has.
std::variant<CorrectionPlan, Refusal> PlanCorrection(const RecordsRead& records, const CorrectionRequest& request);
