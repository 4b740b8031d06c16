#pragma once
// The tool's working window. It owns the serial port object and the auto-detector,
// shows what they report, and hands every decision to the pure pieces beside it
// (command table, reply decoder, analog readings).
//
// The window's routines are spread over a few files by concern:
//   frmMain.cpp               layout, load and unload, the port group
//   frmMain_Channel.cpp       SendCommand, LogLine, OnComm, Timer1, CLR
//   frmMain_Commands.cpp      the read and set buttons
//   frmMain_Replies.cpp       DecodeReply and applying what it decided
//   frmMain_AutoDetect.cpp    the auto-detect button and the detector's events

#include "codec/FrameCodec.h"
#include "console/rules/WindowReplies.h"
#include "platform/Event.h"
#include "platform/Platform.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class cComm;
class cAutoComm;
class QComboBox;
struct CommandRow;

namespace Ui {
class frmMain;
}

class frmMain : public QWidget {
    Q_OBJECT

public:
    // Timer1's interval: the pause after the last burst of a reply before it is decoded.
    static constexpr std::int32_t kReplyDelayMs = 300;

    explicit frmMain(Platform& platform, QWidget* parent = nullptr);
    ~frmMain() override;

    // Load runs once, on the first showing of the window (or when a test calls it).
    void Form_Load();
    bool loaded() const { return loaded_; }

    Ui::frmMain& form() { return *ui; }
    cComm& comm() { return *oComm; }
    cAutoComm* detector() { return oAC.get(); }
    WindowTimer& replyTimer() { return *Timer1; }
    std::int32_t pendingCmd() const { return PendingCmd; }

    // Monitor log
    void LogLine(const QString& text);
    QString monitorText() const;

    // Request channel
    void SendCommand(const std::string& hexText);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // frmMain.cpp
    void buildForm();
    void Form_Unload();
    void SetButtonState();
    void cmdOpenPort_Click();
    void cmdClosePort_Click();
    void oComm_OnDeviceGone();
    void GuardModuleBaudPosition();

    // frmMain_Channel.cpp
    void connectChannel();
    void oComm_OnComm();
    void Timer1_Timer();
    void Command23_Click();

    // frmMain_Commands.cpp
    void connectCommands();
    void RunCommand(const CommandRow& row);

    // frmMain_Replies.cpp
    void DecodeReply();
    void ApplyReply(const ReplyUpdates& updates);

    // frmMain_AutoDetect.cpp
    void connectAutoDetect();
    void Command1_Click();
    void oAC_RecvData(ByteArray& outData, bool& isContinue);
    void oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void oAC_AllOK();
    void subscribeDetector();
    void ShowDetectedPort(std::int32_t port);

    Platform& platform_;
    std::unique_ptr<Ui::frmMain> ui;
    std::unique_ptr<WindowTimer> timerPCComm;
    std::unique_ptr<WindowTimer> Timer1;
    std::unique_ptr<cAutoComm> oAC;
    std::unique_ptr<cComm> oComm;
    Subscription onCommSubscription_;
    Subscription echoFoundSubscription_;
    Subscription deviceGoneSubscription_;
    Subscription timer1Subscription_;
    Subscription detectorSubscriptions_[4];

    bool loaded_ = false;
    bool unloaded_ = false;
    bool AllowMonitor = false;
    std::int32_t PendingCmd = 0;

    // The decoder's working values Nums, WorkLong and WorkInt; they keep their
    // contents from one reply to the next.
    WorkingValues Work;
    ByteArray RecvBytes;
};
