// The hidden auto-detect button and the window's side of the detector's events.

#include "frmMain.h"

#include "autodetect/cAutoComm.h"
#include "console/UiTexts.h"
#include "ui_frmMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
const char* kProbeText = "00 03 00 00 00 05";

QString detectLine(const char* heading, std::int32_t port, std::int32_t rate)
{
    return QString::fromUtf8(heading) + QString::number(port) + QString::fromUtf8(ui_text::kDetectBaud) +
           QString::number(rate);
}
} // namespace

void frmMain::connectAutoDetect()
{
    connect(ui->Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
}

void frmMain::Command1_Click()
{
    ui->bt->setCurrentIndex(0);
    ui->fhGPRSaddr->setText(" ");
    const ByteArray probe = AppendCRC(*HexToBytes(kProbeText, " "));
    ui->Command1->setEnabled(false);
    PendingCmd = -1;

    for (auto& subscription : detectorSubscriptions_)
        subscription.reset();
    oAC = std::make_unique<cAutoComm>(platform_.events);
    subscribeDetector();
    oAC->InitComm(*oComm, *Timer1, probe);
    oAC->StartAutoDetect();
}

void frmMain::subscribeDetector()
{
    detectorSubscriptions_[0] = oAC->RecvData.subscribe(
        [this](ByteArray& outData, bool& isContinue) { oAC_RecvData(outData, isContinue); });
    detectorSubscriptions_[1] = oAC->StartDetect.subscribe(
        [this](std::int32_t port, std::int32_t rate) { oAC_StartDetect(port, rate); });
    detectorSubscriptions_[2] = oAC->EndDetect.subscribe(
        [this](std::int32_t port, std::int32_t rate, bool isOK) { oAC_EndDetect(port, rate, isOK); });
    detectorSubscriptions_[3] = oAC->AllOK.subscribe([this] { oAC_AllOK(); });
}

void frmMain::oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate)
{
    LogLine(detectLine(ui_text::kDetectStart, CurCommPort, CurBaudrate));
}

void frmMain::oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK)
{
    LogLine(detectLine(ui_text::kDetectEnd, CurCommPort, CurBaudrate) + ", " +
            QString::fromUtf8(isOK ? ui_text::kDetectOk : ui_text::kDetectTimeout));
}

void frmMain::oAC_RecvData(ByteArray& outData, bool& isContinue)
{
    LogLine(QString::fromUtf8(ui_text::kDetectReceived) + "\r\n    " +
            QString::fromStdString(oAC->GetHEXString(outData)));
    isContinue = false;
    ShowDetectedPort(oAC->ComPort());

    const QString rate = QString::number(oAC->Baudrate());
    for (int i = 0; i < ui->Combt->count(); ++i) {
        if (ui->Combt->itemText(i) == rate) {
            ui->Combt->setCurrentIndex(i);
            break;
        }
    }
}

// The port list holds the ports that could be opened when the window loaded. A port
// that answers now but was not listed then (plugged in since) gets its entry, in
// ascending order, so that the open button can use it.
void frmMain::ShowDetectedPort(std::int32_t port)
{
    QComboBox* list = ui->ComboPort;
    const QString entry = QStringLiteral("COM") + QString::number(port);
    int at = 0;
    for (; at < list->count(); ++at) {
        if (list->itemText(at) == entry) {
            list->setCurrentIndex(at);
            return;
        }
        if (list->itemText(at).mid(3).toInt() > port)
            break;
    }
    list->insertItem(at, entry);
    list->setItemData(at, QString::fromStdString(platform_.serial.devicePath(port)), Qt::ToolTipRole);
    list->setCurrentIndex(at);
}

void frmMain::oAC_AllOK()
{
    LogLine(QString::fromUtf8(ui_text::kDetectDone));
    // The detector leaves Timer1 at the interval it set last (10 ms after a scan that
    // found nothing), at which a reply's first burst would be decoded alone.
    Timer1->setInterval(kReplyDelayMs);
    // The detector is still inside its own tick handler here: release it once that
    // handler has returned.
    platform_.events.post([window = QPointer<frmMain>(this), finished = oAC.get()] {
        if (window && window->oAC.get() == finished) {
            for (auto& subscription : window->detectorSubscriptions_)
                subscription.reset();
            window->oAC.reset();
        }
    });
    ui->Command1->setEnabled(true);
}
