#pragma once
// What a session and the workflows over it are given by their front end: the links,
// the clock, threads, the one cancellation, and where their events go. Plain C++.

#include "Cancellation.h"
#include "master/ModbusMaster.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Link.h"

#include <cstddef>
#include <string>

// What a run tells while it works. Called from the thread of the port concerned: a
// front end with a window queues them to its own thread.
class SessionEvents {
public:
    virtual ~SessionEvents() = default;
    // With BusOptions::verbose: each frame on a port, and whether its adapter echoes.
    virtual void frame(const std::string& /*port*/, const FrameEvent& /*event*/) {}
    virtual void echoDecided(const std::string& /*port*/, bool /*echoes*/) {}
    // A run's steps over all its ports ("scan": 12 of 247), as they are done.
    virtual void progress(const std::string& /*label*/, std::size_t /*done*/, std::size_t /*total*/) {}
    // Every port's job has ended.
    virtual void endProgress() {}
};

struct SessionEnv {
    LinkOpener& links;
    Clock& clock;
    // Runs a job per port side by side (one thread each).
    Console& console;
    const Cancellation& cancellation;
    SessionEvents& events;
};
