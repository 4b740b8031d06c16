#pragma once
// A conversation with one module over one master: reads a parameter and says what
// the window would show, writes a value and proves it by reading it back.

#include "Cancellation.h"
#include "Failure.h"
#include "module/Parameters.h"
#include "master/ModbusMaster.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ReadOutcome {
    const Parameter* parameter = nullptr;
    Reading reading;
    // The exchange the value came in. Its reply is the parameter's own: cut from the
    // block's reply when it was read together with others.
    Exchange exchange;
    ByteArray request; // the request that was sent: the parameter's own, or a block's
    std::optional<Failure> failure;
};

struct WriteOutcome {
    PlannedWrite write;
    Exchange exchange;
    std::optional<ReadOutcome> readBack; // for values; actions have none
    bool verified = false;               // the echo matched and the read-back holds the value written
    std::optional<std::string> message;  // what the window would show: "复位成功"
    std::optional<Failure> failure;
};

// The probe every module answers, harmless to any: a read of the hardware ID at
// `station` (at station 0, by every module on the line).
ByteArray IdRead(std::uint8_t station);
// The hardware ID an answer to IdRead carries.
std::optional<std::uint16_t> IdOf(const Exchange& x);

// The failure an exchange ends in, or nothing for an answer.
std::optional<Failure> FailureOf(const Exchange& exchange, const std::string& what);

class ModuleSession {
public:
    // The cancellation is asked before each exchange; once it is requested, nothing
    // more is sent and each read or write ends as interrupted. A write already sent is
    // still read back, so that what it left in the module is known. None: never.
    ModuleSession(ModbusMaster& master, int address, bool wideAd, const Cancellation* cancellation = nullptr)
        : master_(master), address_(address), wideAd_(wideAd), cancellation_(cancellation)
    {
    }

    ReadOutcome read(const Parameter& p);
    // Several parameters, those whose registers lie together in one request each. A
    // block the module refuses is read again one parameter at a time.
    std::vector<ReadOutcome> readMany(const std::vector<const Parameter*>& parameters);
    // The write, its echo, then a read-back compared with the value written.
    WriteOutcome write(const PlannedWrite& planned);

    int address() const { return address_; }
    ModbusMaster& master() { return master_; }

private:
    // A read the module refused at its address is asked again at station 0, when the
    // window reads the parameter there.
    void askStationZeroIfRefused(ReadOutcome& outcome);
    // The sensor type's list position, read once, for the AD conversions.
    std::optional<int> sensorPosition();
    bool stopped() const { return cancellation_ && cancellation_->requested(); }
    // A read sent whatever interrupted() says.
    ReadOutcome readNow(const Parameter& p);

    ModbusMaster& master_;
    int address_ = 1;
    bool wideAd_ = true;
    const Cancellation* cancellation_ = nullptr;
    std::optional<std::optional<int>> sensorPosition_; // read (possibly without an answer)
};
