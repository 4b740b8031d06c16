/*
 * Each event override turns the workflow's strings and records into Qt strings and plain numbers,
 * then emits one matching signal, or two for a finished module. A connected widget on another
 * thread therefore receives queued copies rather than references into the workflow's data. Module
 * runs are always named through ModuleName, so the step and end signals of one module carry the
 * same text.
 */
#include "EventRelay.h"

EventRelay::EventRelay(QObject* parent) : QObject(parent)
{
    // Registering ScanStation at run time lets a queued connection copy it for the found signal;
    // Q_DECLARE_METATYPE alone only makes the type known at compile time.
    qRegisterMetaType<ScanStation>();
}

void EventRelay::progress(const std::string& label, std::size_t done, std::size_t total)
{
    emit progressed(QString::fromStdString(label), done, total);
}

void EventRelay::endProgress()
{
    emit progressEnded();
}

void EventRelay::stationAsked(const std::string& port, int address)
{
    emit asked(QString::fromStdString(port), address);
}

void EventRelay::stationFound(const std::string& port, const ScanStation& station)
{
    emit found(QString::fromStdString(port), station);
}

// A turn with no target is named by its port alone. A target with a name uses that name; otherwise
// port "COM3" at address 5 gives "COM3 @5".
QString EventRelay::ModuleName(const ModuleTurn& module)
{
    if (!module.target)
        return QString::fromStdString(module.port);
    if (!module.target->name.empty())
        return QString::fromStdString(module.target->name);
    return QString::fromStdString(module.target->port + " @" + std::to_string(module.target->address));
}

void EventRelay::step(const ModuleTurn& module, const std::string& step)
{
    emit stepped(ModuleName(module), QString::fromStdString(step));
}

void EventRelay::moduleDone(const ModuleTurn& module, const CommissionRecord& record)
{
    // moduleEnded and then moduleFinished go out with the same name and result; the second also
    // carries the end state as an int.
    emit moduleEnded(ModuleName(module), QString::fromStdString(record.result()));
    emit moduleFinished(ModuleName(module), static_cast<int>(EndStateOf(record)), QString::fromStdString(record.result()));
}

void EventRelay::round(const WatchRound& round)
{
    QStringList texts;
    // A failed read still adds an empty string, so texts keeps one entry per read, in the order of
    // round.reads.
    for (const ReadOutcome& read : round.reads)
        texts << (read.failure ? QString() : QString::fromStdString(read.reading.text.value_or("")));
    // The round's start is counted from its clock's epoch and truncated to whole milliseconds.
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(round.time.time_since_epoch());
    emit watched(at.count(), texts);
}

// Read failures and port failures both reach widgets through the same failed signal, with the port
// and the failure's message.
void EventRelay::readFailed(const std::string& port, const Failure& failure)
{
    emit failed(QString::fromStdString(port), QString::fromStdString(failure.message));
}

void EventRelay::portFailed(const std::string& port, const Failure& failure)
{
    emit failed(QString::fromStdString(port), QString::fromStdString(failure.message));
}
