#pragma once
// What the two TCP links share, a serial device server's (DeviceServerLink.*) and a
// Modbus TCP gateway's (ModbusTcpLink.*): the connection, their opening from a URL, and
// a bus whose line the far end's own configuration sets. Line settings given to them
// count as applied (the rate is remembered), and they have no modem lines of their own.

#include "TcpStream.h"
#include "platform/Link.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class TcpBusLink : public Link {
public:
    // traits: what the kind of link has of its own; the bus behind the far end and no
    // modem lines are set here.
    TcpBusLink(TcpStream stream, std::string url, const LinkTraits& traits)
        : stream_(std::move(stream)), url_(std::move(url)), traits_(traits)
    {
        traits_.busRunsAtGivenLine = false;
        traits_.hasModemLines = false;
    }
    ~TcpBusLink() override { close(); }

    bool gone() const override { return stream_.gone(); }
    void close() override { stream_.close(); }
    std::string where() const override { return url_; }

    bool applyLine(const LineSettings& line) override
    {
        baudRate_ = line.baudRate;
        return true;
    }
    bool setFlow(FlowControl) override { return true; }
    bool setModemLine(ModemLine, bool) override { return true; }
    std::int32_t baudRate() const override { return baudRate_; }
    LinkTraits traits() const override { return traits_; }

protected:
    TcpStream stream_;

private:
    std::string url_;
    LinkTraits traits_;
    std::int32_t baudRate_ = 9600;
};

// Connects to the address read from a URL and puts the link `makeLink` makes over the
// connection. NoSuchPort, with the reason, when the URL is not of its form (`form`:
// "tcp://HOST:PORT") or nothing accepts the connection within connectTimeoutMs.
LinkOpening OpenTcpLink(const std::string& url, const std::optional<TcpAddress>& address, const char* form,
                        int connectTimeoutMs, const std::function<std::unique_ptr<Link>(TcpStream)>& makeLink);
