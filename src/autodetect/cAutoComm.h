#pragma once
// The port and baud-rate auto-detector. It is lent the window's serial port object
// and a window timer, probes ports 1 to 16 at each rate of its list, and reports
// every step through its events.
//
// A step lets window events run twice. Whatever runs there may let go of this
// detector (the window closing, a new scan replacing this one); the step then ends
// without touching anything more.

#include "codec/FrameCodec.h"
#include "platform/Event.h"
#include "platform/EventPump.h"
#include "platform/WindowTimer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cComm;

class cAutoComm {
public:
    static constexpr std::int32_t kLastPort = 16;
    static constexpr const char* kBaudListText = "300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200";

    // DetectState values.
    static constexpr std::int32_t kPrepared = 0;
    static constexpr std::int32_t kNextStepDue = 1;
    static constexpr std::int32_t kWaitingForReply = 2;
    static constexpr std::int32_t kReplyArrived = 3;

    explicit cAutoComm(EventPump& events);
    ~cAutoComm();
    cAutoComm(const cAutoComm&) = delete;
    cAutoComm& operator=(const cAutoComm&) = delete;

    void InitComm(cComm& oFrmComm, WindowTimer& oFrmTimer, const ByteArray& arrSendBuff);
    void StartAutoDetect();
    std::string GetHEXString(const ByteArray& bData) const;

    std::int32_t ComPort() const { return ComPort_; }
    std::int32_t Baudrate() const;
    std::int32_t DetectState() const { return DetectState_; }
    // From StartAutoDetect until AllOK is raised.
    bool Scanning() const { return Scanning_; }

    // How long to wait for a reply to a probe of probeBytes bytes at a rate.
    static std::int32_t ReplyWaitMs(std::int32_t probeBytes, std::int32_t rate);

    Event<ByteArray&, bool&> RecvData;                 // outData, isContinue
    Event<std::int32_t, std::int32_t> StartDetect;     // CurCommPort, CurBaudrate
    Event<std::int32_t, std::int32_t, bool> EndDetect; // CurCommPort, CurBaudrate, isOK
    Event<> AllOK;

private:
    void OnTimerTick();
    void OnCommReply();
    void OnDeviceGone();
    void NextStep(); // state 1
    // State 2: the wait ran out; also bytes that do not answer, and a device gone.
    // passOverPort skips this port's other rates.
    void EndStepWithoutAnswer(bool passOverPort = false);
    void ReplyArrived(); // state 3
    void Rearm(std::int32_t milliseconds);
    void RaiseAllOK();
    // Lets window events run; false when this detector ended meanwhile.
    bool YieldAndSurvive();

    EventPump& events_;
    cComm* oComm_ = nullptr;
    WindowTimer* oTimer_ = nullptr;
    Subscription tickSubscription_;
    Subscription commSubscription_;
    Subscription goneSubscription_;
    // False once this detector has ended; a step that let window events run holds a
    // copy to find out.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::int32_t DetectState_ = 0;
    std::vector<std::int32_t> BaudList_;
    std::int32_t ComPort_ = 0;
    std::int32_t BaudIndex_ = -1;
    ByteArray ProbeBuff_;
    ByteArray RecvBuff_;
    bool ContinueScan_ = false;
    bool Scanning_ = false;
};
