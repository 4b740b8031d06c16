#include "cComm.h"

#include "Global.h"

#include <algorithm>
#include <cmath>

cComm::cComm(SerialLibrary& sio, TickCounter& ticks) : sio_(sio), ticks_(ticks)
{
    InitTables();
    // Both buffers are sized once; the collect buffer is never resized.
    ReadBuf_.assign(kReadBufSize, 0);
    CollectBuf_.assign(kCollectBufSize, 0);
}

cComm::~cComm()
{
    // The window that lent the timer outlives this object.
    if (oTimer_)
        oTimer_->setEnabled(false);
    CloseComm();
}

void cComm::InitObject(WindowTimer& oFrmTimer)
{
    oFrmTimer.setEnabled(false);
    oFrmTimer.setInterval(kPollIntervalMs);
    oTimer_ = &oFrmTimer;
    timerSubscription_ = oFrmTimer.Tick.subscribe([this] { PollTick(); });
}

std::int32_t cComm::GetComPortList(std::vector<std::int32_t>& outComPortList)
{
    constexpr std::int32_t kHighestPort = 100;
    outComPortList.assign(kHighestPort, 0);
    std::int32_t count = 0;
    for (std::int32_t port = 1; port <= kHighestPort; ++port) {
        if (sio_.sio_open(port) == sio::kOk)
            outComPortList[static_cast<std::size_t>(count++)] = port;
        sio_.sio_close(port);
    }
    return count;
}

std::int32_t cComm::OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit, std::int32_t Parity)
{
    if (PortSettings_.PortOpen)
        return 2;

    // The settings are stored before the rate is checked, so a refused rate still
    // leaves the new port and codes behind.
    PortSettings_.Port = ComPort;
    PortSettings_.BaudCode = static_cast<std::int16_t>(BaudToCode(Baudrate));
    if (StopBit == 0)
        PortSettings_.StopBitsCode = sio::kStopBits1;
    else if (StopBit == 1)
        PortSettings_.StopBitsCode = sio::kStopBits2;
    if (Parity == 0)
        PortSettings_.ParityCode = sio::kParityNone;
    else if (Parity == 1)
        PortSettings_.ParityCode = sio::kParityOdd;
    else if (Parity == 2)
        PortSettings_.ParityCode = sio::kParityEven;

    if (PortSettings_.BaudCode == -1)
        return 3;

    if (oTimer_)
        oTimer_->setEnabled(false);
    if (sio_.sio_open(PortSettings_.Port) != sio::kOk) {
        sio_.sio_close(PortSettings_.Port);
        return 1;
    }
    if (!SetupLine()) {
        sio_.sio_close(PortSettings_.Port);
        return 1;
    }
    PortSettings_.PortOpen = true;
    DeviceGoneReported_ = false;
    if (oTimer_)
        oTimer_->setEnabled(true);
    return 0;
}

bool cComm::SetupLine()
{
    const PortSettingsRecord& s = PortSettings_;
    const std::int32_t lineMode = s.ParityCode | s.DataBitsCode | s.StopBitsCode;
    const std::int32_t flowMode = (s.HwFlow == 1 ? sio::kFlowHardware : 0) | (s.SwFlow == 1 ? sio::kFlowSoftware : 0);

    if (sio_.sio_ioctl(s.Port, s.BaudCode, lineMode) != sio::kOk)
        return false;
    if (sio_.sio_flowctrl(s.Port, flowMode) != sio::kOk)
        return false;
    if (sio_.sio_DTR(s.Port, s.DtrLevel) != sio::kOk)
        return false;
    // Under hardware flow control the driver owns RTS.
    if (s.HwFlow == 0 && sio_.sio_RTS(s.Port, s.RtsLevel) != sio::kOk)
        return false;

    // Three character times, at least 100 ms: 1000/50 baud = 20, x 3 = 60 -> 100, so
    // every rate of the table ends at 100 ms.
    const std::int32_t rate = sio_.sio_getbaud(s.Port);
    std::int32_t t = rate > 0 ? static_cast<std::int32_t>(std::lround(1000.0 / rate)) : 1;
    t = std::max(t, 1) * 3;
    t = std::max(t, 100);
    sio_.sio_SetWriteTimeouts(s.Port, t);
    return true;
}

void cComm::CloseComm()
{
    sio_.sio_close(PortSettings_.Port);
    PortSettings_.PortOpen = false;
}

bool cComm::SendData(const ByteArray& arrData)
{
    const std::int32_t port = PortSettings_.Port;
    std::int32_t standingTimeoutMs = 0;
    sio_.sio_GetWriteTimeouts(port, standingTimeoutMs);

    // Room for 512 bit times: 9600 baud -> 1000/9600 < 1 -> 1 x 512 = 512 ms;
    // 300 baud -> 3.333 x 512 = 1707 ms.
    const std::int32_t rate = sio_.sio_getbaud(port);
    double msPerBit = rate > 0 ? 1000.0 / rate : 1.0;
    msPerBit = std::max(msPerBit, 1.0);
    sio_.sio_SetWriteTimeouts(port, static_cast<std::int32_t>(std::lround(msPerBit * 512.0)));
    const std::int32_t written = sio_.sio_write(port, arrData.data(), static_cast<std::int32_t>(arrData.size()));
    sio_.sio_SetWriteTimeouts(port, standingTimeoutMs);

    // Any other result of the write is left alone: only a device that is gone counts.
    if (written == sio::kDeviceGone) {
        ReportDeviceGone();
        return false;
    }
    OnSend.raise(arrData);
    return true;
}

void cComm::ReportDeviceGone()
{
    if (DeviceGoneReported_)
        return;
    DeviceGoneReported_ = true;
    OnDeviceGone.raise();
}

ByteArray cComm::GetData()
{
    // With nothing collected the caller still gets one byte: whatever sits at the
    // start of the buffer.
    const std::int32_t length = std::max(DataLen_, 1);
    ByteArray data(CollectBuf_.begin(), CollectBuf_.begin() + length);
    DataLen_ = 0;
    return data;
}

void cComm::PollTick()
{
    const std::int32_t n = sio_.sio_read(PortSettings_.Port, ReadBuf_.data(), kReadBufSize);
    if (n == sio::kDeviceGone && !DeviceGoneReported_) {
        // The last thing this tick does: the handler may end this object. A reply
        // being collected is still announced, on a later tick.
        ReportDeviceGone();
        return;
    }
    if (sio_.echoNewlyFound(PortSettings_.Port))
        OnEchoFound.raise();
    if (n > 0) {
        // Bytes beyond the collect buffer are dropped; what is held stays intact.
        const std::int32_t read = std::min(n, kReadBufSize);
        const std::int32_t kept = std::min(read, kCollectBufSize - DataLen_);
        std::copy_n(ReadBuf_.begin(), kept, CollectBuf_.begin() + DataLen_);
        DataLen_ += kept;
        Idle_ = false;
        LastDataTick_ = ticks_.GetTickCount();
    }
    if (Idle_)
        return;
    // Unsigned difference: right across the wrap of the 32-bit tick count.
    const std::uint32_t silentFor = ticks_.GetTickCount() - LastDataTick_;
    if (silentFor > static_cast<std::uint32_t>(SilenceMs_)) {
        Idle_ = true;
        OnComm.raise();
    }
}
