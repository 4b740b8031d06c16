#include "cAutoComm.h"

#include "console/rules/LegacyCodec.h"
#include "module/ReplyFraming.h"
#include "serial/cComm.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t kFirstTickMs = 300;
constexpr std::int32_t kSettleAfterOnCommMs = 300;
constexpr std::int32_t kStepGapMs = 10;
constexpr std::int32_t kNoCodeForRate = 3; // OpenComm status

// The reply wait, piece by piece (see ReplyWaitMs).
constexpr double kBitsPerByte = 10.0;   // the detector opens 8N1
constexpr std::int32_t kReplyBytes = 15; // 00 03 0A, five registers, CRC
constexpr std::int32_t kTurnaroundMs = 100;
constexpr std::int32_t kPollMs = cComm::kPollIntervalMs;
constexpr std::int32_t kSilenceMs = 100;
// The poll that reads the last byte comes up to one poll after it; OnComm comes on
// the first poll more than kSilenceMs after that read.
constexpr std::int32_t kSilenceDetectionMs = kPollMs + kSilenceMs + kPollMs;
constexpr std::int32_t kSpareMs = kPollMs;

} // namespace

cAutoComm::cAutoComm(EventPump& events) : events_(events)
{
    BaudList_ = initArr_Long(kBaudListText).value_or(std::vector<std::int32_t>{});
}

cAutoComm::~cAutoComm()
{
    *alive_ = false;
}

void cAutoComm::InitComm(cComm& oFrmComm, WindowTimer& oFrmTimer, const ByteArray& arrSendBuff)
{
    oFrmComm.CloseComm();
    oFrmTimer.setEnabled(false);
    oFrmTimer.setInterval(kFirstTickMs);
    oComm_ = &oFrmComm;
    oTimer_ = &oFrmTimer;
    // The window subscribed its own Timer1 handler when it loaded, so on a shared tick
    // it runs first: it switches the timer off, and the re-arming done here at the end
    // of a step is what remains.
    tickSubscription_ = oFrmTimer.Tick.subscribe([this] { OnTimerTick(); });
    commSubscription_ = oFrmComm.OnComm.subscribe([this] { OnCommReply(); });
    goneSubscription_ = oFrmComm.OnDeviceGone.subscribe([this] { OnDeviceGone(); });
    ProbeBuff_ = arrSendBuff;
    DetectState_ = kPrepared;
    ComPort_ = 0;
    BaudIndex_ = -1;
}

void cAutoComm::StartAutoDetect()
{
    DetectState_ = kNextStepDue;
    ComPort_ = 0;
    BaudIndex_ = -1;
    Scanning_ = true;
    oTimer_->setEnabled(true);
}

std::string cAutoComm::GetHEXString(const ByteArray& bData) const
{
    return BytesToHex(bData);
}

std::int32_t cAutoComm::Baudrate() const
{
    if (BaudIndex_ < 0 || BaudIndex_ >= static_cast<std::int32_t>(BaudList_.size()))
        return 0;
    return BaudList_[static_cast<std::size_t>(BaudIndex_)];
}

// The reply's OnComm must come inside the wait, so the wait covers the whole chain,
// at 10 bits a byte:
//   probe on the line     probeBytes x 10 / rate
//   module turnaround     100 ms allowance
//   reply on the line     15 bytes x 10 / rate
//   silence detection     the read comes up to 50 ms after the last byte, OnComm up
//                         to 100 + 50 ms after that read: 200 ms
//   spare                 one poll, 50 ms
// = (probeBytes + 15) x 10000 / rate + 350 ms. It never drops below 4.5 probe times
// (at least 100 ms). For the 8-byte probe:
//   300 baud:  23 x 10000 / 300  = 766.7 + 350 = 1117, but 8 x 10 / 300 x 4.5 = 1200 ms
//   2400 baud: 23 x 10000 / 2400 =  95.8 + 350 =  446 ms
//   9600 baud: 23 x 10000 / 9600 =  24.0 + 350 =  374 ms
std::int32_t cAutoComm::ReplyWaitMs(std::int32_t probeBytes, std::int32_t rate)
{
    const double bitsPerMs = std::max(rate, 1) / 1000.0;
    const double lineMs = (probeBytes + kReplyBytes) * kBitsPerByte / bitsPerMs;
    const auto chainMs = std::lround(lineMs + kTurnaroundMs + kSilenceDetectionMs + kSpareMs);
    const auto probeTimesMs = std::max(100L, std::lround(probeBytes * kBitsPerByte / bitsPerMs * 4.5));
    return static_cast<std::int32_t>(std::max(chainMs, probeTimesMs));
}

void cAutoComm::Rearm(std::int32_t milliseconds)
{
    oTimer_->setEnabled(false);
    oTimer_->setInterval(milliseconds);
    oTimer_->setEnabled(true);
}

void cAutoComm::RaiseAllOK()
{
    Scanning_ = false;
    // The window may let go of this detector from its AllOK handler: nothing of it may
    // be touched after the raise.
    AllOK.raise();
}

bool cAutoComm::YieldAndSurvive()
{
    const std::shared_ptr<bool> alive = alive_;
    events_.DoEvents();
    return *alive;
}

void cAutoComm::OnTimerTick()
{
    oTimer_->setEnabled(false);
    switch (DetectState_) {
    case kNextStepDue:
        NextStep();
        break;
    case kWaitingForReply:
        EndStepWithoutAnswer();
        break;
    case kReplyArrived:
        ReplyArrived();
        break;
    default: // prepared, not started: the scan stays halted
        break;
    }
}

void cAutoComm::OnCommReply()
{
    // Nothing collected means the announcement is of bytes this step already threw
    // away (a late reply to an earlier rate): it must not count as a reply here.
    if (oComm_->DataLen() == 0)
        return;
    Rearm(kSettleAfterOnCommMs);
    DetectState_ = kReplyArrived;
}

void cAutoComm::OnDeviceGone()
{
    if (!Scanning_)
        return;
    // The port is closed quietly; the scan tells of it only as a step without an
    // answer. A probe still waiting for its reply need not wait any longer, and this
    // port's other rates are passed over, as for a port that does not open.
    oComm_->CloseComm();
    if (DetectState_ == kWaitingForReply)
        EndStepWithoutAnswer(true);
}

void cAutoComm::NextStep()
{
    const auto lastIndex = static_cast<std::int32_t>(BaudList_.size()) - 1;
    if (BaudIndex_ == lastIndex || ComPort_ == 0) {
        BaudIndex_ = -1;
        ++ComPort_;
        if (ComPort_ > kLastPort) {
            RaiseAllOK();
            return;
        }
    }
    ++BaudIndex_;
    const std::int32_t rate = Baudrate();

    try {
        StartDetect.raise(ComPort_, rate);
    } catch (...) {
        // A failing handler does not stop the scan.
    }
    oComm_->CloseComm();
    if (!YieldAndSurvive())
        return;
    const std::int32_t status = oComm_->OpenComm(ComPort_, rate, 0, 0);

    if (oComm_->PortOpen()) {
        // Whatever was collected before the probe belongs to an earlier rate; drop it
        // so that only an answer to this probe can be reported at this rate.
        oComm_->GetData();
        if (oComm_->SendData(ProbeBuff_)) {
            if (!YieldAndSurvive())
                return;
            DetectState_ = kWaitingForReply;
            Rearm(ReplyWaitMs(static_cast<std::int32_t>(ProbeBuff_.size()), rate));
            return;
        }
        // The device went away as the probe was written: its port is closed, and the
        // port is passed over like one that does not open.
    }

    EndDetect.raise(ComPort_, rate, false);
    // A rate the port object has no code for (56000) is passed over alone, so that
    // the faster rates of this port are still probed. A port that does not open ends
    // its scan here.
    if (status != kNoCodeForRate)
        BaudIndex_ = lastIndex;
    Rearm(kStepGapMs);
    DetectState_ = kNextStepDue;
}

void cAutoComm::EndStepWithoutAnswer(bool passOverPort)
{
    const std::int32_t rate = Baudrate();
    oComm_->CloseComm();
    if (passOverPort)
        BaudIndex_ = static_cast<std::int32_t>(BaudList_.size()) - 1;
    Rearm(kStepGapMs);
    DetectState_ = kNextStepDue;
    EndDetect.raise(ComPort_, rate, false);
}

void cAutoComm::ReplyArrived()
{
    RecvBuff_ = oComm_->GetData();
    ContinueScan_ = false;
    // Only a whole frame that answers the probe counts: its data, from the station
    // asked and with the byte count of the registers asked, or its exception frame.
    // Any bytes used to count, and so a late reply to a slower rate, which arrives
    // garbled at this one, made this rate the module's. Anything else ends the step
    // as silence does.
    if (!CheckReply(ProbeBuff_, RecvBuff_).answers()) {
        EndStepWithoutAnswer();
        return;
    }
    oComm_->CloseComm();
    RecvData.raise(RecvBuff_, ContinueScan_);
    EndDetect.raise(ComPort_, Baudrate(), true);
    if (ContinueScan_) {
        Rearm(kStepGapMs);
        DetectState_ = kNextStepDue;
        return;
    }
    RaiseAllOK();
}
