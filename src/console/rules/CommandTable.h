#pragma once
// The window's module commands as data: one row per read or set button of the main
// window, binding the button, its request code PendingCmd and its widgets onto the
// module's parameter it reads or sets (src/module/Parameters.h), with what the click
// clears; and the one routine that turns a click on a row into the request to send
// (or a reason not to send). The operation, the station and the 32-bit read come
// from the parameter. Plain C++: the window reads its widgets into CommandInputs,
// calls PlanCommand, and applies the plan.

#include "module/Operations.h"
#include "module/Parameters.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using module::ValueEncoding;

// Which kind of control valueControl names, so the window knows what to read.
enum class ValueControlKind { None, TextBox, List };
ValueControlKind ValueControlKindOf(ValueEncoding encoding);

// What a click does to a control before the request goes out.
enum class ClearKind {
    EmptyText,   // a text box shows nothing
    NoSelection, // a list loses its selection
    NoReading,   // the label shows module_text::kNoReading ("---")
};

struct ClearAction {
    std::string_view control; // the control's name in the window
    ClearKind kind = ClearKind::EmptyText;
};
bool operator==(const ClearAction& a, const ClearAction& b);

// Where a request goes.
enum class Station {
    Slaveaddr, // the station address typed in Slaveaddr
    Zero,      // always 00, whatever Slaveaddr holds
};

// Which of its parameter's operations a button asks for.
enum class ParameterUse {
    Read,      // its read
    Set,       // its write: auto-send's switch on, an action's guarded write
    SwitchOff, // auto-send's switch off
};

struct CommandRow {
    std::string_view button;        // "Command8"
    std::string_view group;         // "Frame3"; empty for a free-standing button
    std::string_view caption;       // UTF-8, as shown on the button; a free-standing one shows its parameter's
    std::int32_t code = 0;          // the new PendingCmd
    const Parameter* parameter = nullptr; // what it reads or sets
    ParameterUse use = ParameterUse::Read;
    std::string_view valueControl;   // the box or list the value comes from; empty for Fixed
    std::string_view selectionCheck; // the list that must have a selection; empty for none
    std::vector<ClearAction> clears; // before sending, in order

    // From the parameter:
    module::Operation operation{};  // what it asks of the module
    Station station = Station::Slaveaddr; // Zero for the read of a parameter the window reads at station 0
    std::optional<module::Operation> whenAdHighChecked{}; // Command18: the parameter's 32-bit read instead
};

// The 34 rows, visible and hidden buttons alike.
const std::vector<CommandRow>& CommandTable();

// The row of a button, or nullptr for a name without one.
const CommandRow* FindCommand(std::string_view button);

// The button whose click sets this request code, or nullptr for 0 (every write and
// action sets it) and codes no button sets.
const CommandRow* FindCommandByCode(std::int32_t code);

// The first button that asks the module for this operation (Command18 for both of its
// reads), or nullptr when no button does.
const CommandRow* FindCommandFor(const module::Operation& operation);

// The window's values at the moment of the click.
struct CommandInputs {
    std::string slaveaddr;      // text of Slaveaddr
    std::string valueText;      // text of the row's value box (TextBox rows)
    int selectedPosition = -1;  // selected position of the row's list, -1 for none (List rows)
    bool adHigh = false;        // AD_High is checked
};

enum class PlanOutcome {
    Send,           // set PendingCmd to code, apply clears, then SendCommand(request)
    NeedsSelection, // show message with no icon and the application title; change nothing, send nothing
    InvalidNumber,  // show message with the information icon and the application title; change nothing, send nothing
};

struct CommandPlan {
    PlanOutcome outcome = PlanOutcome::Send;
    std::int32_t code = 0;           // Send only
    ByteArray requestBytes;          // Send only: the request without its CRC
    std::string request;             // Send only: requestBytes as hex text, e.g. "01 03 00 28 00 01"
    std::vector<ClearAction> clears; // Send only, in order
    std::string message;             // NeedsSelection and InvalidNumber: the message box text
};

// One click on a row. The selection check comes first, then the numbers (station
// address and value) are checked, all before anything in the window changes.
CommandPlan PlanCommand(const CommandRow& row, const CommandInputs& inputs);
