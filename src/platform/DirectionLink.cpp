#include "DirectionLink.h"

DirectionLink::DirectionLink(std::unique_ptr<Link> inner, Clock& clock, std::chrono::microseconds delayBefore,
                             std::chrono::microseconds delayAfter)
    : inner_(std::move(inner)), clock_(clock), delayBefore_(delayBefore), delayAfter_(delayAfter)
{
    inner_->setModemLine(ModemLine::Rts, false);
}

LinkWrite DirectionLink::send(const std::uint8_t* data, std::size_t count, std::chrono::milliseconds limit)
{
    // With the transmitter off the request would go nowhere.
    if (!inner_->setModemLine(ModemLine::Rts, true))
        return {inner_->gone() ? LinkStatus::Gone : LinkStatus::Failed, 0};
    clock_.sleepFor(delayBefore_);
    const LinkWrite written = inner_->send(data, count, limit);
    if (written.status != LinkStatus::Gone && !inner_->drain()) {
        // The driver cannot tell when the last bit has left: wait the bytes' longest
        // line time, so that dropping RTS does not cut them off.
        clock_.sleepFor(std::chrono::duration_cast<std::chrono::microseconds>(
            LongestLineTime(static_cast<std::int64_t>(written.written), inner_->baudRate())));
    }
    clock_.sleepFor(delayAfter_);
    inner_->setModemLine(ModemLine::Rts, false);
    return written;
}

bool DirectionLink::setFlow(FlowControl flow)
{
    return flow != FlowControl::Hardware && inner_->setFlow(flow);
}

bool DirectionLink::setModemLine(ModemLine line, bool raised)
{
    if (line == ModemLine::Rts)
        return true;
    return inner_->setModemLine(line, raised);
}
