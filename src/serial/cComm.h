#pragma once
// The serial port object: the tool's only gateway to a serial port. It opens one
// port with a rate, parity and stop bits, writes frames, polls the port on a lent
// window timer and announces a reply once the line has been silent for longer than
// SilenceMs.
//
// Of the library's results it looks at one besides the opening ones: a device that
// went away (kDeviceGone), from a write or a poll. That is announced once per opening
// by OnDeviceGone; the port stays open until its holder closes it.

#include "codec/FrameCodec.h"
#include "platform/Event.h"
#include "platform/SerialLibrary.h"
#include "platform/TickCounter.h"
#include "platform/WindowTimer.h"

#include <cstdint>
#include <vector>

class cComm {
public:
    struct PortSettingsRecord {
        bool PortOpen = false;
        std::int32_t Port = 1;
        std::int16_t BaudCode = 12; // 9600
        std::int16_t ParityCode = 0;
        std::int16_t DataBitsCode = 3; // 8 data bits
        std::int16_t StopBitsCode = 0;
        std::int16_t HwFlow = 0;
        std::int16_t SwFlow = 0;
        std::int16_t DtrLevel = 1;
        std::int16_t RtsLevel = 1;
    };

    static constexpr std::int32_t kReadBufSize = 1024;
    static constexpr std::int32_t kCollectBufSize = 20480;
    static constexpr std::int32_t kPollIntervalMs = 50;

    cComm(SerialLibrary& sio, TickCounter& ticks);
    ~cComm();
    cComm(const cComm&) = delete;
    cComm& operator=(const cComm&) = delete;

    void InitObject(WindowTimer& oFrmTimer);
    // Port numbers 1..100 that can be opened, ascending; the list is 100 entries long,
    // 0 from the count on.
    std::int32_t GetComPortList(std::vector<std::int32_t>& outComPortList);
    // 0 opened, 1 the port or its settings failed, 2 already open, 3 no code for the rate.
    std::int32_t OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit, std::int32_t Parity);
    void CloseComm();
    // Writes the whole frame and raises OnSend. False when the device went away: then
    // OnDeviceGone has been raised instead, and nothing of this object is touched
    // after it, so that its handler may even end this object.
    bool SendData(const ByteArray& arrData);
    ByteArray GetData();
    // What came back after the last frame sent was one copy of it, which the port could
    // not tell from its adapter's echo: it confirms no write.
    bool ReplyMayBeEcho() { return PortSettings_.PortOpen && sio_.soleCopyCame(PortSettings_.Port); }

    std::int32_t DataLen() const { return DataLen_; }
    bool PortOpen() const { return PortSettings_.PortOpen; }
    const PortSettingsRecord& PortSettings() const { return PortSettings_; }

    Event<> OnComm;
    Event<const ByteArray&> OnSend;
    Event<> OnDeviceGone;
    // The port's adapter was found to echo what it sends; once per opening.
    Event<> OnEchoFound;

private:
    bool SetupLine();
    void PollTick();
    // Raises OnDeviceGone unless this opening has done so already.
    void ReportDeviceGone();

    SerialLibrary& sio_;
    TickCounter& ticks_;
    WindowTimer* oTimer_ = nullptr;
    Subscription timerSubscription_;

    ByteArray ReadBuf_;
    ByteArray CollectBuf_;
    std::int32_t DataLen_ = 0;
    std::uint32_t LastDataTick_ = 0;
    bool Idle_ = true;
    std::int32_t SilenceMs_ = 100;
    PortSettingsRecord PortSettings_;
    bool DeviceGoneReported_ = false;
};
