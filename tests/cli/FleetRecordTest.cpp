// A fleet whose record file stops taking lines in the middle of the run (a disk that
// fills up): the module being done finishes, and no module starts after it. The
// disk fills up through the process's file-size limit, so POSIX only.

#include "FakeBus.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace fake_bus;

// Files of this process grow to `bytes` at most while it lives: a write beyond fails
// (EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit before_{};
    void (*previousHandler_)(int) = nullptr;
};

std::vector<std::string> LinesOf(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

TEST(FleetRecords, ALineLostStopsTheFleetBeforeItsNextModule)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velt-fleet-records-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "tx.ini") << "upper = 150\n";
    std::ofstream(dir / "cabinet.ini") << "[A/1]\nport = A\naddress = 1\nprofile = tx.ini\n"
                                          "[A/2]\nport = A\naddress = 2\nprofile = tx.ini\n"
                                          "[B]\nport = B\nprofile = tx.ini\n";
    const std::filesystem::path record = dir / "cabinet.jsonl";

    FakeClock clock;
    std::vector<FakeModule> modules(3);
    modules[0].port = "A";
    modules[1].port = "A";
    modules[1].address = 2;
    modules[2].port = "B";
    FakeBus bus(clock, modules);
    OneAtATime console; // port A's modules, then port B's
    std::ostringstream out;
    std::ostringstream err;
    Output output(out, err, true, false);
    CliEnv env{bus, clock, console, output};
    ApplyOptions apply;
    apply.fleetPath = (dir / "cabinet.ini").string();
    apply.recordPath = record.string();

    ExitCode code = ExitCode::Ok;
    {
        // Room for the first module's intent (some 300 bytes), not for its result.
        const FileSizeLimit limit(450);
        code = RunApply(env, CommonOptions{}, apply);
    }
    EXPECT_EQ(code, ExitCode::Other) << err.str();
    EXPECT_NE(err.str().find("cannot write the record to " + record.string()), std::string::npos) << err.str();

    // A/1 was being done: it was written and verified. Nothing started after it.
    const std::uint16_t upper = WrittenRegister("upper", "150");
    EXPECT_EQ(modules[0].registers[upper], 1500);
    EXPECT_EQ(modules[1].registers[upper], 0);
    EXPECT_EQ(modules[2].registers[upper], 0);
    ASSERT_EQ(bus.writes.size(), 1u);
    output.finish(static_cast<int>(code));
    const Json document = Json::parse(out.str());
    EXPECT_EQ(document["modules"][0]["result"], "verified");
    for (const int later : {1, 2}) {
        EXPECT_EQ(document["modules"][later]["error"], "not started: the record file cannot be written")
            << document["modules"][later];
    }

    // The intent is whole; of the result at most a part is there, which a reader skips.
    const std::vector<std::string> lines = LinesOf(record);
    ASSERT_GE(lines.size(), 1u);
    const Json intent = Json::parse(lines[0]);
    EXPECT_EQ(intent["entry"], "intent");
    EXPECT_EQ(intent["module"], "A/1");
    std::filesystem::remove_all(dir);
}

} // namespace
