// The window itself: its frame and fonts, load and unload, and the port group.

#include "frmMain.h"

#include "PortGroupSettings.h"
#include "UiTexts.h"
#include "WindowIcon.h"
#include "autodetect/cAutoComm.h"
#include "serial/cComm.h"
#include "module/ValueLists.h"
#include "platform/qt/Fonts.h"
#include "ui_frmMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The client area is 10545 x 9255 twips; at 15 twips a pixel that is 703 x 617.
constexpr int kClientWidth = 10545 / 15;
constexpr int kClientHeight = 9255 / 15;

// OpenComm results that leave the port closed and need the operator to act.
constexpr std::int32_t kOpenFailed = 1;
constexpr std::int32_t kRateWithoutCode = 3;

// Fonts live here rather than in the form because Designer's font property holds
// whole point sizes only. The sizes are whole pixels at 96 dpi: 14.25 pt = 19 px,
// 10.5 pt = 14 px, 27.75 pt = 37 px, 21.75 pt = 29 px.
constexpr double kWindowPoints = 14.25;
constexpr double kGroupCaptionPoints = 10.5;

struct ControlFont {
    const char* control;
    double points;
    bool bold = false;
};

// Every control whose font differs from the window's; Frame1's caption is the one
// group caption that is not kGroupCaptionPoints.
constexpr ControlFont kControlFonts[] = {
    {"Label5", 27.75, true},
    {"Frame1", 9},
    {"ComboPort", 9},
    {"Combt", 10.5},
    {"StopBit", 10.5},
    {"Parity", 10.5},
    {"cmdClosePort", 9},
    {"cmdOpenPort", 9},
    {"Command28", 9},
    {"bt", 10.5},
    {"Command15", 10.5},
    {"Command14", 10.5},
    {"Command17", 10.5},
    {"Command16", 10.5},
    {"usart_stop", 10.5},
    {"AD_High", 12},
    {"Command18", 10.5},
    {"IN_Type", 10.5},
    {"usart_PS", 10.5},
    {"UP_speed1", 10.5},
    {"protocol", 10.5},
    {"MAV", 21.75},
    {"txtMonitor", 9},
};

QFont songTi(double points, bool bold = false)
{
    QFont font(QString::fromUtf8(kSongTiFamily));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void applyFonts(QWidget& window)
{
    window.setFont(songTi(kWindowPoints));
    for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
        group->setFont(songTi(kGroupCaptionPoints));
        // A group passes its font on to what it holds; its controls keep the
        // window's font unless the table below gives them another.
        for (QWidget* control : group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            control->setFont(songTi(kWindowPoints));
    }
    for (const ControlFont& entry : kControlFonts) {
        if (auto* control = window.findChild<QWidget*>(QString::fromLatin1(entry.control)))
            control->setFont(songTi(entry.points, entry.bold));
    }
}

// "COM12" -> 12: the decimal number after "COM".
std::int32_t portNumberOfEntry(const QString& entry)
{
    return entry.mid(3).toInt();
}

// Calls back when the watched widget is about to lose the input focus.
class FocusLossWatcher : public QObject {
public:
    FocusLossWatcher(QObject* watched, std::function<void()> onFocusLoss)
        : QObject(watched), onFocusLoss_(std::move(onFocusLoss))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
            onFocusLoss_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onFocusLoss_;
};

// The closed port list shows the device behind the selected entry, as each entry
// in the open list does.
void showSelectedPortPath(QComboBox& ports)
{
    ports.setToolTip(ports.currentData(Qt::ToolTipRole).toString());
}

// The PC line-setting lists and the auto-detect button: locked while the port is
// open, since they only take effect at the next open.
void setLineSettingsEnabled(Ui::frmMain& form, bool enabled)
{
    form.Command1->setEnabled(enabled);
    form.Combt->setEnabled(enabled);
    form.StopBit->setEnabled(enabled);
    form.Parity->setEnabled(enabled);
}

} // namespace

frmMain::frmMain(Platform& platform, QWidget* parent)
    : QWidget(parent), platform_(platform), ui(std::make_unique<Ui::frmMain>())
{
    buildForm();
    timerPCComm = platform_.timers.createTimer();
    Timer1 = platform_.timers.createTimer();
    Timer1->setEnabled(false);
    Timer1->setInterval(kReplyDelayMs);
}

frmMain::~frmMain()
{
    Form_Unload();
}

void frmMain::buildForm()
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("%1 %2 %3")
                       .arg(QString::fromUtf8(ui_text::kMainCaptionStart), QString::fromUtf8(ui_text::kMakerUrl),
                            QString::fromUtf8(ui_text::kVersion)));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    setWindowIcon(QIcon(QPixmap::fromImage(DrawWindowIcon(64))));
    // Centred by its client area; the frame is not known before the first showing.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    applyFonts(*this);
    ui->Label5->setText(QString::fromUtf8(ui_text::kTitleLabel));
    QPalette titlePalette = ui->Label5->palette();
    titlePalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    ui->Label5->setPalette(titlePalette);

    ui->txtMonitor->setPlainText(QString::fromUtf8(ui_text::kMonitorIntro1) + QLatin1Char('\n') +
                                 QString::fromUtf8(ui_text::kMonitorIntro2) + QLatin1Char('\n'));
    const std::pair<QComboBox*, ValueList> lists[] = {
        {ui->bt, ValueList::ModuleBaud},           {ui->usart_stop, ValueList::StopBits},
        {ui->usart_PS, ValueList::Parity},         {ui->UP_speed1, ValueList::SamplingRate},
        {ui->protocol, ValueList::AutoSendProtocol}, {ui->IN_Type, ValueList::SensorType},
    };
    for (const auto& [box, list] : lists) {
        for (const std::string& text : ValueListTexts(list))
            box->addItem(QString::fromStdString(text));
        box->setCurrentIndex(-1);
    }
    // Taking away the selection, as the form does, empties an editable list; the
    // prompt goes in afterwards.
    ui->protocol->setEditText(QString::fromUtf8(ui_text::kProtocolPrompt));

    connect(ui->cmdOpenPort, &QPushButton::clicked, this, &frmMain::cmdOpenPort_Click);
    connect(ui->cmdClosePort, &QPushButton::clicked, this, &frmMain::cmdClosePort_Click);
    connect(ui->ComboPort, &QComboBox::currentIndexChanged, this, [this] { showSelectedPortPath(*ui->ComboPort); });
    connect(ui->bt, &QComboBox::currentIndexChanged, this, &frmMain::GuardModuleBaudPosition);
    new FocusLossWatcher(ui->bt, [this] { GuardModuleBaudPosition(); });
}

void frmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!loaded_)
        Form_Load();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    QWidget::closeEvent(event);
}

void frmMain::Form_Load()
{
    if (loaded_)
        return;
    loaded_ = true;

    AllowMonitor = true;
    oAC = std::make_unique<cAutoComm>(platform_.events);
    oComm = std::make_unique<cComm>(platform_.serial, platform_.ticks);
    oComm->InitObject(*timerPCComm);
    // Before any detector subscribes: during a scan this handler leaves the port to it.
    deviceGoneSubscription_ = oComm->OnDeviceGone.subscribe([this] { oComm_OnDeviceGone(); });
    SetButtonState();
    ui->StopBit->setCurrentIndex(0);
    ui->Parity->setCurrentIndex(0);

    const PortGroupSettings settings(platform_.settings);
    std::vector<std::int32_t> ports;
    const std::int32_t portCount = oComm->GetComPortList(ports);
    if (portCount == 0) {
        platform_.messages.show(QString::fromUtf8(ui_text::kNoPortFound), MessageIcon::Information,
                                QString::fromUtf8(ui_text::kWarningTitle));
    } else {
        ui->ComboPort->clear();
        for (std::int32_t i = 0; i < portCount; ++i) {
            const std::int32_t port = ports[static_cast<std::size_t>(i)];
            ui->ComboPort->addItem(QStringLiteral("COM%1").arg(port));
            ui->ComboPort->setItemData(i, QString::fromStdString(platform_.serial.devicePath(port)),
                                       Qt::ToolTipRole);
        }
        ui->ComboPort->setCurrentIndex(settings.comPortPosition(portCount));
        // The first entry became current before its path was attached.
        showSelectedPortPath(*ui->ComboPort);
    }
    ui->Combt->setCurrentIndex(settings.baudratePosition(ui->Combt->count()));

    // The other concerns hook into oComm and Timer1, so they connect once both exist.
    connectChannel();
    connectCommands();
    connectAutoDetect();
}

void frmMain::Form_Unload()
{
    if (!loaded_ || unloaded_)
        return;
    unloaded_ = true;
    // A reply delay still running must not reach a port object that is gone.
    Timer1->setEnabled(false);
    timer1Subscription_.reset();
    onCommSubscription_.reset();
    echoFoundSubscription_.reset();
    deviceGoneSubscription_.reset();
    oComm->CloseComm();
    // The detector may hold oComm, so it goes first.
    oAC.reset();
    oComm.reset();
}

void frmMain::SetButtonState()
{
    const bool open = oComm->PortOpen();
    ui->ComboPort->setEnabled(!open);
    ui->cmdOpenPort->setEnabled(!open);
    ui->cmdClosePort->setEnabled(open);
}

void frmMain::cmdOpenPort_Click()
{
    if (ui->ComboPort->currentText().isEmpty())
        return;
    const std::int32_t port = portNumberOfEntry(ui->ComboPort->currentText());
    const std::int32_t rate = ui->Combt->currentText().toInt();
    const std::int32_t status =
        oComm->OpenComm(port, rate, ui->StopBit->currentIndex(), ui->Parity->currentIndex());
    SetButtonState();
    PortGroupSettings(platform_.settings).save(ui->ComboPort->currentIndex(), ui->Combt->currentIndex());

    // A refused open leaves the line settings open to change, so the operator can
    // try another rate or port without restarting the tool.
    if (status == kOpenFailed) {
        platform_.messages.show(QString::fromUtf8(ui_text::kOpenFailed), MessageIcon::Information);
        return;
    }
    if (status == kRateWithoutCode) {
        platform_.messages.show(QString::fromUtf8(ui_text::kBaudNotSupported), MessageIcon::Information);
        return;
    }
    setLineSettingsEnabled(*ui, false);
}

void frmMain::cmdClosePort_Click()
{
    oComm->CloseComm();
    SetButtonState();
    setLineSettingsEnabled(*ui, true);
}

// The device behind the open port went away (an adapter pulled out). The port is
// closed as the close button closes it, before the message, so that the polls that
// run while the message is open find it closed. The selections stay, so that the open
// button opens the same port again once the device is back. A scan closes its own
// port quietly and goes on.
void frmMain::oComm_OnDeviceGone()
{
    if (oAC && oAC->Scanning())
        return;
    cmdClosePort_Click();
    platform_.messages.show(QString::fromUtf8(ui_text::kPortGone), MessageIcon::Information);
}

void frmMain::GuardModuleBaudPosition()
{
    const int position = ui->bt->currentIndex();
    if (value_lists::GuardedBaudPosition(position) != position)
        ui->bt->setCurrentIndex(value_lists::GuardedBaudPosition(position));
}
