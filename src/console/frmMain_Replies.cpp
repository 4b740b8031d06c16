// The reply decoder's window side: take the collected bytes, let the decoding rules
// decide, and show what they decided.

#include "frmMain.h"

#include "console/UiTexts.h"
#include "module/ModuleTexts.h"
#include "OvalShape.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

void frmMain::DecodeReply()
{
    if (PendingCmd == -1)
        return; // the auto-detector owns the collected bytes
    RecvBytes = oComm->GetData();
    if (!AcceptReply(RecvBytes))
        return;
    if (oComm->ReplyMayBeEcho()) {
        // Perhaps only the adapter's echo of the request: shown as received, and
        // taken for nothing done.
        ApplyReply({});
        return;
    }

    const WindowState state{ui->IN_Type->currentIndex(), ui->AD_High->isChecked()};
    ApplyReply(DecodeReplyFrame(RecvBytes, PendingCmd, Work, state));
}

void frmMain::ApplyReply(const ReplyUpdates& updates)
{
    for (const auto& [name, text] : updates.texts) {
        const QString control = QString::fromStdString(name);
        const QString value = QString::fromStdString(text);
        if (auto* box = findChild<QLineEdit*>(control))
            box->setText(value);
        else if (auto* label = findChild<QLabel*>(control))
            label->setText(value);
    }
    for (const auto& [name, position] : updates.selections) {
        if (auto* list = findChild<QComboBox*>(QString::fromStdString(name)))
            list->setCurrentIndex(position);
    }
    if (updates.lampColour) {
        const std::uint32_t colour = *updates.lampColour; // red in the lowest byte
        ui->autosenden->setFillColor(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    }
    // Modal: the monitor line follows once the operator has closed the box.
    if (updates.resetConfirmed)
        platform_.messages.show(QString::fromUtf8(module_text::kResetDone), MessageIcon::None);

    if (AllowMonitor) {
        LogLine(QString::fromUtf8(ui_text::kReceivedHeading) + "\r\n" + QString::fromStdString(BytesToHex(RecvBytes)));
        if (updates.exceptionLine)
            LogLine(QString::fromStdString(*updates.exceptionLine));
    }
}
