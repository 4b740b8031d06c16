#include "frmSplash.h"

#include "ModOpenFile.h"
#include "Module1.h"
#include "SplashPicture.h"
#include "console/UiTexts.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace {

// The window was laid out in twips; 15 twips make a pixel at 96 dpi.
constexpr int Twips(int twips)
{
    return twips / 15;
}

QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

// 100 ms a tick: the main window comes at 1.5 s and the splash goes at 2 s.
constexpr std::int32_t kTickMilliseconds = 100;
constexpr std::int32_t kTickShowMain = 15;
constexpr std::int32_t kTickClose = 20;

QFont LabelFont()
{
    return QFont(QStringLiteral("宋体"), 9);
}

bool IsLeftClick(const QEvent* event, const QWidget* widget)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    // Released over the widget it was pressed on, as a click is.
    return mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint());
}

} // namespace

frmSplash::frmSplash(Platform& platform, std::function<void()> showMainWindow, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      platform_(platform),
      showMainWindow_(std::move(showMainWindow))
{
    buildForm();

    Timer1 = platform_.timers.createTimer();
    Timer1->setInterval(kTickMilliseconds);
    Timer1->setEnabled(false);
    timer1Subscription_ = Timer1->Tick.subscribe([this] { Timer1_Timer(); });

    Form_Load();
}

frmSplash::~frmSplash() = default;

void frmSplash::buildForm()
{
    setFixedSize(Twips(12015), Twips(10680));

    picture_ = new SplashPicture(this);
    picture_->setGeometry(rect());
    picture_->installEventFilter(this);

    // The band is 15 twips wider than the window, as it was laid out.
    Frame1 = new QGroupBox(QString::fromUtf8(ui_text::kSplashFrameCaption), this);
    Frame1->setGeometry(TwipsRect(0, 9630, 12030, 1005));
    Frame1->setAutoFillBackground(true);
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);

    Label1 = new QLabel(Frame1);
    Label1->setGeometry(TwipsRect(135, 270, 7260, 285));
    Label1->setFont(LabelFont());
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    labURL = new QLabel(QString::fromUtf8(ui_text::kMakerUrl), Frame1);
    labURL->setFont(LabelFont());
    labURL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labURL->setCursor(Qt::PointingHandCursor);
    labURL->setMouseTracking(true);
    labURL->installEventFilter(this);
    // Sized to fit its text from its place in the band.
    labURL->setGeometry(QRect(TwipsRect(5190, 540, 2160, 180).topLeft(), labURL->sizeHint()));

    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmSplash::Form_Load()
{
    Label1->setText(QString::fromUtf8(ui_text::kSplashTitleStart) + QLatin1Char(' ')
                    + QString::fromUtf8(ui_text::kMakerName) + QLatin1Char(' ')
                    + QString::fromUtf8(ui_text::kVersion));
}

void frmSplash::Form_Activate()
{
    // Once the main window is up, an activated splash stops counting and waits for
    // a click on its picture.
    Timer1->setEnabled(Module1::StartupPending);
}

void frmSplash::Timer1_Timer()
{
    SplashTicks = SplashTicks + 1;
    if (SplashTicks == kTickShowMain) {
        Module1::StartupPending = false;
        showMainWindow_();
    } else if (SplashTicks == kTickClose) {
        Timer1->setEnabled(false);
        SplashTicks = 0;
        close();
    }
}

void frmSplash::picture_Click()
{
    Timer1->setEnabled(false);
    if (Module1::StartupPending) {
        Module1::StartupPending = false;
        showMainWindow_();
    }
    close();
}

void frmSplash::labURL_Click()
{
    // The program's own address, never text read back from a widget.
    OpenWithShell(platform_.shell, QString::fromUtf8(ui_text::kMakerUrl), SW_SHOWNOACTIVATE);
}

void frmSplash::labURL_MouseMove()
{
    setUrlColour(QColor(0, 0, 255));
}

void frmSplash::Frame1_MouseMove()
{
    setUrlColour(QColor(0, 0, 0));
}

void frmSplash::setUrlColour(const QColor& colour)
{
    QPalette palette = labURL->palette();
    palette.setColor(QPalette::WindowText, colour);
    labURL->setPalette(palette);
}

bool frmSplash::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(event);
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picture_ && IsLeftClick(event, picture_)) {
        picture_Click();
    } else if (watched == labURL) {
        if (event->type() == QEvent::MouseMove)
            labURL_MouseMove();
        else if (IsLeftClick(event, labURL))
            labURL_Click();
    } else if (watched == Frame1 && event->type() == QEvent::MouseMove) {
        // A move over a label that the label passes on reaches the band too; only
        // the bare band counts.
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (!Frame1->childAt(mouse->position().toPoint()))
            Frame1_MouseMove();
    }
    return QWidget::eventFilter(watched, event);
}

void frmSplash::closeEvent(QCloseEvent* event)
{
    // Closing unloads the splash, and its timer ends with it.
    Timer1->setEnabled(false);
    QWidget::closeEvent(event);
}
