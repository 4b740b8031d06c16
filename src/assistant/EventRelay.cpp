#include "EventRelay.h"

EventRelay::EventRelay(QObject* parent) : QObject(parent)
{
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
