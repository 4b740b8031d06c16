#pragma once
#include "platform/EventPump.h"

#include <QObject>

// The window thread's Qt event loop.
class QtEventPump : public EventPump {
public:
    void DoEvents() override;
    // The call is dropped if the pump ends before it runs.
    void post(std::function<void()> call) override;

private:
    QObject context_;
};
