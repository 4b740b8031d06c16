#include "QtWindowTimer.h"

QtWindowTimer::QtWindowTimer()
{
    // Precise: a coarse QTimer may fire up to 5 % off its interval to share wake-ups,
    // which puts the 300 ms reply delay up to 15 ms late.
    timer_.setTimerType(Qt::PreciseTimer);
    // A handler may end this timer while Tick is being raised; nothing here touches
    // the timer after raising.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tick.raise(); });
}

void QtWindowTimer::setEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    if (on)
        restart();
    else
        timer_.stop();
}

void QtWindowTimer::setInterval(std::int32_t milliseconds)
{
    interval_ = milliseconds;
    if (enabled_)
        restart();
}

void QtWindowTimer::restart()
{
    if (interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

std::unique_ptr<WindowTimer> QtTimerFactory::createTimer()
{
    return std::make_unique<QtWindowTimer>();
}
