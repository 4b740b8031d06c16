#pragma once
// A serial port through Qt SerialPort: opened exclusively by its real path, read with
// a wait, watched for going away (an adapter pulled out, a terminal hung up), and able
// to hand RTS to the driver's RS-485 mode.

#include "platform/Link.h"
#include "platform/LinkOptions.h"
#include "platform/os/SerialLine.h"

#include <QSerialPort>

#include <memory>
#include <string>

class SerialPortLink : public Link {
public:
    // path: the device as mapped or named, watched for going away; the device itself
    // was opened at its real path.
    SerialPortLink(std::unique_ptr<QSerialPort> device, const std::string& path, const LinkTraits& traits);
    ~SerialPortLink() override;

    LinkWrite send(const std::uint8_t* data, std::size_t count, std::chrono::milliseconds limit) override;
    LinkRead read(ByteArray& into, std::chrono::microseconds wait) override;
    void flush() override;
    bool drain() override;
    // The device hung up or went away. A wait that merely timed out says nothing about
    // the device.
    bool gone() const override;
    void close() override;

    bool applyLine(const LineSettings& line) override;
    bool setFlow(FlowControl flow) override;
    bool setModemLine(ModemLine line, bool raised) override;
    std::int32_t baudRate() const override;
    std::string where() const override { return where_; }
    LinkTraits traits() const override { return traits_; }

    // Hands RTS to the driver's RS-485 mode for as long as the link is open; why not,
    // when the driver cannot.
    std::string useKernelRs485(const KernelRs485Request& request);

private:
    std::unique_ptr<QSerialPort> device_;
    std::string where_;
    QString path_;
    LinkTraits traits_;
    std::unique_ptr<KernelRs485> kernelRs485_; // held while the driver is in RS-485 mode
};

// Opens the device a path names, exclusively, without line settings. It is locked by
// its real path, whichever link or spelling named it. lineTiming: whether its bytes
// take their line time (on Auto not on a pseudo-terminal).
LinkOpening OpenSerialPortLink(const std::string& path, LineTiming lineTiming);
