// The request channel: the window's single road to the wire and back, and the
// monitor log.

#include "frmMain.h"

#include "console/UiTexts.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

void frmMain::connectChannel()
{
    onCommSubscription_ = oComm->OnComm.subscribe([this] { oComm_OnComm(); });
    echoFoundSubscription_ =
        oComm->OnEchoFound.subscribe([this] { LogLine(QString::fromUtf8(ui_text::kPortEchoes)); });
    // Subscribed before any auto-detector borrows Timer1, so this handler runs first
    // on a shared tick and the detector's re-arming comes after it.
    timer1Subscription_ = Timer1->Tick.subscribe([this] { Timer1_Timer(); });
    connect(ui->Command23, &QPushButton::clicked, this, &frmMain::Command23_Click);
}

void frmMain::SendCommand(const std::string& hexText)
{
    const auto message = HexToBytes(hexText, " ");
    if (!message)
        return; // text that is not a frame is never put on the wire
    const ByteArray frame = AppendCRC(*message);

    if (!oComm->PortOpen()) {
        platform_.messages.show(QString::fromUtf8(ui_text::kPortNotOpen), MessageIcon::Information);
        return;
    }
    // A frame the device did not take because it went away is not logged as sent; the
    // port object has told the window of the device (oComm_OnDeviceGone).
    if (!oComm->SendData(frame))
        return;
    if (AllowMonitor)
        LogLine(QString::fromUtf8(ui_text::kSentHeading) + "\r\n" + QString::fromStdString(BytesToHex(frame)));
}

void frmMain::LogLine(const QString& text)
{
    // The box keeps line feeds where the log speaks of CR LF.
    QString line = text;
    line.replace("\r\n", "\n");
    QPlainTextEdit* box = ui->txtMonitor;
    box->moveCursor(QTextCursor::End);
    box->insertPlainText(line + "\n");
    box->moveCursor(QTextCursor::End);
}

QString frmMain::monitorText() const
{
    return ui->txtMonitor->toPlainText();
}

void frmMain::oComm_OnComm()
{
    if (PendingCmd == -1)
        return;
    // Off and on again: the reply delay starts anew from this burst.
    Timer1->setEnabled(false);
    Timer1->setEnabled(true);
}

void frmMain::Timer1_Timer()
{
    Timer1->setEnabled(false);
    if (PendingCmd != -1)
        DecodeReply();
}

void frmMain::Command23_Click()
{
    ui->txtMonitor->setPlainText(" ");
}
