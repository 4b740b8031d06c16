// The readable output: columns that line up on a terminal, Chinese captions included,
// and timestamps to the millisecond.

#include "cli/Output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

namespace {

// DisplayWidth counts terminal columns, not bytes or characters: a wide character takes two and
// any other one. "±" is two bytes in UTF-8 but one column, so "±15mV" is 5. In "实时AD值（16Bit)协议1"
// the five CJK characters and the full-width bracket give 6 × 2 = 12, and the nine narrow
// characters give 9, for 21.
TEST(Output, DisplayWidthCountsWideCharactersTwice)
{
    struct Case {
        const char* text;
        std::size_t width;
    };
    const Case cases[] = {
        {"temperature", 11}, {"站地址设置", 10}, {"±15mV", 5}, {"实时AD值（16Bit)协议1", 21}, {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

// Each column is as wide as its widest cell by display width, plus two spaces, and the last column
// is not padded. The first column is 18 ("auto-send-protocol") + 2 = 20. The caption column is 14
// ("window caption") + 2 = 16, so "站地址设置" (width 10) takes 6 spaces and "自动发送协议" (width 12) takes
// 4.
TEST(Output, TableColumnsLineUpWhateverTheScript)
{
    const Table table{{"parameter", "window caption", "values"},
                      {{"address", "站地址设置", "1 to 247"}, {"auto-send-protocol", "自动发送协议", "协议1, 协议2"}}};
    EXPECT_EQ(FormatTable(table), "parameter           window caption  values\n"
                                  "address             站地址设置      1 to 247\n"
                                  "auto-send-protocol  自动发送协议    协议1, 协议2\n");
}

// An empty header prints no header line, so the widest label, "received" (8), sets the first
// column at 10.
TEST(Output, RowsWithTheirOwnLabelsHaveNoHeaderLine)
{
    const Table table{{}, {{"sent", "01 03 00 28 00 01 84 02"}, {"received", "01 03 02 00 FA 38 07"}}};
    EXPECT_EQ(FormatTable(table), "sent      01 03 00 28 00 01 84 02\n"
                                  "received  01 03 02 00 FA 38 07\n");
}

// With --json, one document whatever happened: the result's, or one of its own, with
// "error" and "exit-code" when the run failed.
TEST(Output, JsonIsOneDocumentThatSaysAFailure)
{
    struct Case {
        const char* label;
        std::optional<Json> result;
        std::vector<std::string> errors; // said by error()
        int exitCode;
        Json expected;
    };
    // Only the first error() goes into the document; "a later one" still reaches err. A result
    // that carries its own "error" keeps it. A non-object result is wrapped under "result". A
    // failure with no message gets a generic one naming the exit status, and a clean run with
    // nothing to say is an empty object.
    const std::vector<Case> cases = {
        {"a result", Json{{"upper", 100}}, {}, 0, Json{{"upper", 100}}},
        {"no result, a usage error", std::nullopt, {"unknown parameter uper", "a later one"}, 2,
         Json{{"error", "unknown parameter uper"}, {"exit-code", 2}}},
        {"a result and a failure", Json{{"stations", Json::array()}}, {"COM5: no such device"}, 3,
         Json{{"stations", Json::array()}, {"error", "COM5: no such device"}, {"exit-code", 3}}},
        {"a result that says its error", Json{{"error", "verify mismatch"}, {"exit-code", 7}}, {"said"}, 7,
         Json{{"error", "verify mismatch"}, {"exit-code", 7}}},
        {"a failure no one named", std::nullopt, {}, 4,
         Json{{"error", "failed with exit status 4"}, {"exit-code", 4}}},
        {"a list", Json::array({1, 2}), {"x"}, 5, Json{{"result", {1, 2}}, {"error", "x"}, {"exit-code", 5}}},
        {"no result, no failure", std::nullopt, {}, 0, Json::object()},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        Output output(out, err, true, false);
        if (c.result)
            output.result(*c.result, {});
        for (const auto& message : c.errors)
            output.error(message);
        output.finish(c.exitCode);
        // The second finish must print nothing, or the output would hold two documents.
        output.finish(c.exitCode); // once only
        EXPECT_EQ(out.str(), c.expected.dump(2) + "\n") << c.label;
        // Every message said by error() still goes to err, the later ones that the document drops
        // included.
        for (const auto& message : c.errors)
            EXPECT_NE(err.str().find(message), std::string::npos) << c.label;
    }
}

// The time is printed in UTC with three digits of milliseconds. Adding 993 ms to .007 carries into
// the next second and gives .000.
TEST(Output, TimestampsInUtcToTheMillisecond)
{
    using namespace std::chrono;
    const system_clock::time_point at{seconds(1767323045) + milliseconds(7)};
    EXPECT_EQ(IsoTimestamp(at), "2026-01-02T03:04:05.007Z");
    EXPECT_EQ(IsoTimestamp(at + milliseconds(993)), "2026-01-02T03:04:06.000Z");
    // Local time depends on the machine's zone, so only its length is checked.
    EXPECT_EQ(LocalTimeOfDay(at).size(), 12u);
}

// Progress as each console shows it: redrawn where the terminal takes cursor
// movements, plain lines where it does not, nothing where no person watches.
struct ProgressRun {
    std::string err;
    std::size_t lines = 0;
};

// Draws a bar for each step from 0 to total and then four port updates, one of them a repeat. It
// returns everything written to err with its count of line breaks.
ProgressRun RunProgress(ProgressStyle style, std::size_t total)
{
    std::ostringstream out;
    std::ostringstream err;
    Output output(out, err, false, style);
    for (std::size_t done = 0; done <= total; ++done)
        output.progress("读取", done, total);
    output.endProgress();
    output.portProgress(0, 2, "COM3: 1/4");
    output.portProgress(1, 2, "COM4: 1/4");
    output.portProgress(0, 2, "COM3: 1/4"); // unchanged
    output.portProgress(0, 2, "COM3: 2/4");
    output.endProgress();
    // Progress never goes to out, which is left for results.
    EXPECT_TRUE(out.str().empty());
    const std::string text = err.str();
    return {text, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))};
}

// With 100 steps the Lines style prints at 0 and at each tenth, which makes 11 lines. The repeated
// "COM3: 1/4" adds no line, so only three port lines are printed.
TEST(Output, PlainLinesCarryNoCursorMovements)
{
    const ProgressRun run = RunProgress(ProgressStyle::Lines, 100);
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    // None done, each tenth, then the three port lines that changed.
    EXPECT_EQ(run.lines, 11u + 3u) << run.err;
    // The caption comes first, with no byte order mark in front of it.
    EXPECT_EQ(run.err.rfind("读取 [", 0), 0u) << "UTF-8 as written, no byte order mark";
    // A full bar is 30 '#' characters followed by done/total.
    EXPECT_NE(run.err.find("读取 [##############################] 100/100\n"), std::string::npos);
    EXPECT_NE(run.err.find("COM3: 1/4\nCOM4: 1/4\nCOM3: 2/4\n"), std::string::npos) << run.err;
}

// With only 3 steps, each of 0 to 3 gets its own line: 4 lines, plus the same 3 port lines.
TEST(Output, PlainLinesOfAShortRunShowEveryStep)
{
    EXPECT_EQ(RunProgress(ProgressStyle::Lines, 3).lines, 4u + 3u);
}

// The Redrawn style returns the cursor for every step, 0 to 10. It also redraws both port lines at
// each of the four port calls, the unchanged one included, and moves up two lines with an escape
// code to do so.
TEST(Output, RedrawnProgressStaysOnItsLine)
{
    const ProgressRun run = RunProgress(ProgressStyle::Redrawn, 10);
    // Each of the 11 steps, and both port lines at each of the four port calls.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\r'), 11 + 4 * 2);
    EXPECT_NE(run.err.find("\x1b[2A"), std::string::npos) << "the port lines are redrawn in place";
}

TEST(Output, NoProgressWhereNoPersonWatches)
{
    EXPECT_TRUE(RunProgress(ProgressStyle::None, 10).err.empty());
}

} // namespace
