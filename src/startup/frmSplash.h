#pragma once
// The splash window: a borderless picture with the copyright band at its foot. Its
// own 100 ms timer brings up the main window after 1.5 s and closes the splash
// after 2 s; a click on the picture closes it at once. The main window is reached
// only through the callback given at creation, so the splash does not depend on it.

#include "platform/Event.h"
#include "platform/Platform.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class SplashPicture;

class frmSplash : public QWidget {
    Q_OBJECT

public:
    frmSplash(Platform& platform, std::function<void()> showMainWindow, QWidget* parent = nullptr);
    ~frmSplash() override;

    // Handlers; the widgets' events route to them, and tests may call them directly.
    void Form_Activate();
    void Timer1_Timer();
    void picture_Click();
    void labURL_Click();
    void labURL_MouseMove();
    void Frame1_MouseMove();

    SplashPicture* picture() const { return picture_; }
    QGroupBox* frame1() const { return Frame1; }
    QLabel* label1() const { return Label1; }
    QLabel* labUrl() const { return labURL; }
    WindowTimer& timer1() const { return *Timer1; }
    std::int32_t splashTicks() const { return SplashTicks; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildForm();
    void Form_Load();
    void setUrlColour(const QColor& colour);

    Platform& platform_;
    std::function<void()> showMainWindow_;

    SplashPicture* picture_ = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* labURL = nullptr;
    std::unique_ptr<WindowTimer> Timer1;
    Subscription timer1Subscription_;

    // Ticks of Timer1 counted so far; back to 0 when the timer stops at the 20th.
    std::int32_t SplashTicks = 0;
};
