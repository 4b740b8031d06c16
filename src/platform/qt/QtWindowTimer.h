#pragma once
// Window timers on QTimer, ticking on the thread that made them (the window's).

#include "platform/WindowTimer.h"

#include <QTimer>

class QtWindowTimer : public WindowTimer {
public:
    QtWindowTimer();

    void setEnabled(bool on) override;
    bool enabled() const override { return enabled_; }
    void setInterval(std::int32_t milliseconds) override;
    std::int32_t interval() const override { return interval_; }

private:
    // Runs the QTimer when the window timer is on with an interval that ticks.
    void restart();

    QTimer timer_;
    bool enabled_ = false;
    std::int32_t interval_ = 0;
};

class QtTimerFactory : public TimerFactory {
public:
    std::unique_ptr<WindowTimer> createTimer() override;
};
