// What every subcommand shares: the session's events on the console, and the
// one-module run.

#include "Cli.h"

void OutputEvents::frame(const std::string& port, const FrameEvent& event)
{
    // Any kind other than Sent, Received or Late is labelled dropped. Each label is eight
    // characters wide, so the hex bytes start in the same column.
    const char* what = event.kind == FrameEvent::Kind::Sent       ? "sent    "
                       : event.kind == FrameEvent::Kind::Received ? "received"
                       : event.kind == FrameEvent::Kind::Late     ? "late    "
                                                                  : "dropped ";
    output_.note(LocalTimeOfDay(clock_.wallNow()) + " " + port + " " + what + " " + BytesToHex(event.bytes));
}

void OutputEvents::echoDecided(const std::string& port, bool echoes)
{
    output_.note(LocalTimeOfDay(clock_.wallNow()) + " " + port +
                 (echoes ? " the adapter echoes what it sends; its echo is removed" : " the adapter does not echo"));
}

void OutputEvents::progress(const std::string& label, std::size_t done, std::size_t total)
{
    output_.progress(label, done, total);
}

void OutputEvents::endProgress()
{
    output_.endProgress();
}

bool DescriptorsSuffice(CliEnv& env, std::size_t ports)
{
    // The shortage message is printed here, and the caller receives false only when
    // DescriptorShortage reports a shortage.
    const std::optional<Failure> shortage = DescriptorShortage(ports);
    if (shortage)
        env.output.error(shortage->message);
    return !shortage;
}

ExitCode RunOnFirstPort(CliEnv& env, const CommonOptions& options, const std::function<ExitCode(PortJob&, Bus&)>& job)
{
    // Only the front of PortsOf is used, so it must return at least one port.
    PortRunner runner(env.session(), {PortsOf(options).front()});
    const auto ran = runner.run<ExitCode>([&](PortJob& portJob) {
        auto bus = portJob.open(options);
        // A bus that does not open makes the job yield Ok, but a failure recorded by the runner is
        // checked first and takes precedence over that result.
        return bus ? job(portJob, *bus) : ExitCode::Ok;
    });
    if (const auto& failure = ran.front().failure) {
        env.output.error(failure->message);
        return ExitCodeOf(failure->kind);
    }
    return ran.front().result;
}
