// The splash's window, band and labels as laid out, and the address's hover colour.
#include "SplashFixture.h"

#include "console/UiTexts.h"
#include "startup/SplashPicture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

class SplashForm : public SplashFixture {
protected:
    // Reads the WindowText role of the label's palette, which is the colour the hover handlers
    // change.
    QColor urlColour() const { return splash->labUrl()->palette().color(QPalette::WindowText); }

    // A pointer move with no button held, delivered as the window system would:
    // to the widget under the pointer, passed on to its parents if it ignores it.
    static void moveOver(QWidget* widget, QPoint pos)
    {
        // With no button held the move is a plain hover. The global position comes from the
        // widget's own mapping.
        QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
};

TEST_F(SplashForm, WindowIsBorderlessOutOfTheTaskBarAndSizedFromTwips)
{
    EXPECT_EQ(splash->size(), QSize(801, 712));  // 12015 x 10680 twips at 15 twips a pixel
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(splash->windowType(), Qt::SplashScreen);
    EXPECT_EQ(splash->picture()->geometry(), splash->rect()) << "the picture fills the window";
}

struct TwipsPlace {
    const char* label;
    QWidget* (*widget)(const frmSplash&);
    // Dividing by 15 converts twips to pixels. For Label1: 135, 270, 7260 and 285 give 9, 18, 484
    // and 19.
    int left, top, width, height;  // twips
};

TEST_F(SplashForm, BandAndTitleSitWhereTheTwipsPutThem)
{
    const TwipsPlace places[] = {
        {"Frame1", [](const frmSplash& s) -> QWidget* { return s.frame1(); }, 0, 9630, 12030, 1005},
        {"Label1", [](const frmSplash& s) -> QWidget* { return s.label1(); }, 135, 270, 7260, 285},
    };
    for (const TwipsPlace& place : places) {
        SCOPED_TRACE(place.label);
        EXPECT_EQ(place.widget(*splash)->geometry(),
                  QRect(place.left / 15, place.top / 15, place.width / 15, place.height / 15));
    }
}

TEST_F(SplashForm, AddressStartsAtItsPlaceAndFitsItsText)
{
    const QLabel* url = splash->labUrl();
    // Only the position comes from twips: 5190 and 540 give 346 and 36. The size only has to hold
    // the text as measured in the label's own font.
    EXPECT_EQ(url->pos(), QPoint(5190 / 15, 540 / 15));
    const QFontMetrics metrics(url->font());
    EXPECT_GE(url->width(), metrics.horizontalAdvance(url->text()));
    EXPECT_GE(url->height(), metrics.height());
    // QRect::right() is left + width - 1, so a label ending exactly at the band's width still
    // passes.
    EXPECT_LE(url->geometry().right(), splash->frame1()->width()) << "the whole address is inside the band";
}

TEST_F(SplashForm, TextsFontsAndAlignment)
{
    EXPECT_EQ(splash->frame1()->title(), QString::fromUtf8("版权信息"));
    EXPECT_EQ(splash->label1()->text(),
              QString::fromUtf8("VELT3170 变送模块调试软件 ") + QString::fromUtf8(ui_text::kMakerName)
                  + QStringLiteral(" V1.0"));
    EXPECT_EQ(splash->labUrl()->text(), QString::fromUtf8(ui_text::kMakerUrl));
    // https is one of the web schemes OpenWithShell is shown to hand to the shell.
    EXPECT_TRUE(QString::fromUtf8(ui_text::kMakerUrl).startsWith(QStringLiteral("https://")));

    for (const QLabel* label : {splash->label1(), splash->labUrl()}) {
        SCOPED_TRACE(label == splash->label1() ? "Label1" : "labURL");
        EXPECT_EQ(label->font().family(), QString::fromUtf8("宋体"));
        EXPECT_EQ(label->font().pointSize(), 9);
    }
    // testFlag looks only at the horizontal flag, so a vertical alignment combined with it still
    // passes.
    EXPECT_TRUE(splash->label1()->alignment().testFlag(Qt::AlignLeft));
    EXPECT_TRUE(splash->labUrl()->alignment().testFlag(Qt::AlignRight));
}

TEST_F(SplashForm, AddressStartsInTheDefaultLabelColour)
{
    // Compared with a freshly made QLabel, so the expected colour follows the platform's default
    // rather than a fixed value.
    EXPECT_EQ(urlColour(), QLabel().palette().color(QPalette::WindowText));
}

TEST_F(SplashForm, HoverHandlersSetBlueAndBlack)
{
    // Calls the handlers directly, with no events: the address handler sets pure blue, the band
    // handler pure black.
    splash->labURL_MouseMove();
    EXPECT_EQ(urlColour(), QColor(0, 0, 255));
    splash->Frame1_MouseMove();
    EXPECT_EQ(urlColour(), QColor(0, 0, 0));
}

// Pointer moves through the real widgets: onto the address, across the title line,
// onto the bare band, over the picture, and back; each step with the colour after it.
TEST_F(SplashForm, AddressTurnsBlueOnHoverStaysBlueOverTheTitleAndBlackOnTheBareBand)
{
    start();
    QLabel* url = splash->labUrl();
    QLabel* title = splash->label1();
    QGroupBox* band = splash->frame1();
    // A point 20 px in from the band's right edge, halfway down. The assert confirms no child
    // widget covers it, so the move lands on the band itself.
    const QPoint bareBand(band->width() - 20, band->height() / 2);
    ASSERT_EQ(band->childAt(bareBand), nullptr);
    // Captured rather than assumed, since until the first hover the label keeps its default
    // colour.
    const QColor initial = urlColour();

    struct Step {
        const char* label;
        QWidget* widget;
        QPoint pos;
        QColor expected;
    };
    // The order matters. Before the address is touched, the picture and title leave the colour
    // alone. Afterwards only the bare band turns it black, and the title and picture keep it blue.
    const Step steps[] = {
        {"picture leaves it alone", splash->picture(), QPoint(100, 100), initial},
        {"title line leaves it alone", title, QPoint(10, 5), initial},
        {"onto the address", url, QPoint(5, 5), QColor(0, 0, 255)},
        {"across the title line", title, QPoint(10, 5), QColor(0, 0, 255)},
        {"over the picture", splash->picture(), QPoint(100, 100), QColor(0, 0, 255)},
        {"onto the bare band", band, bareBand, QColor(0, 0, 0)},
        {"back onto the address", url, QPoint(5, 5), QColor(0, 0, 255)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        moveOver(step.widget, step.pos);
        EXPECT_EQ(urlColour(), step.expected);
    }
}

TEST(SplashPictureDrawing, FillsItsSizeWithMoreThanAFlatColour)
{
    QImage image(801, 712, QImage::Format_RGB32);
    // Magenta stays wherever the drawing leaves a pixel untouched, which the sampling then
    // detects.
    image.fill(Qt::magenta);
    {
        // The inner scope ends the painter before any pixel is read.
        QPainter painter(&image);
        SplashPicture::draw(painter, image.size());
    }
    QSet<QRgb> colours;
    bool untouched = false;
    // Sampling every 8th pixel gives 101 columns (0..800) by 89 rows (0..704).
    for (int y = 0; y < image.height(); y += 8) {
        for (int x = 0; x < image.width(); x += 8) {
            colours.insert(image.pixel(x, y));
            untouched = untouched || image.pixel(x, y) == QColor(Qt::magenta).rgb();
        }
    }
    EXPECT_FALSE(untouched) << "the picture covers the whole window";
    // More than 50 distinct sampled colours rules out a flat fill or a few plain bands.
    EXPECT_GT(colours.size(), 50);
}
