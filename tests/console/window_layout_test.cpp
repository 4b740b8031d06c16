// The main window's frame and layout: every group and free-standing control at its
// place (twips / 15 = pixels), captions, lists and fonts; and a rendering of the
// whole window to a PNG for the eye.

#include "FakePlatform.h"
#include "WindowProbe.h"
#include "console/OvalShape.h"
#include "console/UiTexts.h"
#include "console/frmMain.h"
#include "platform/qt/Fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using window_probe::entries;

constexpr int kTwipsPerPixel = 15;

QRect fromTwips(int left, int top, int width, int height)
{
    return QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel);
}

// A fresh fixture is built for every test. Its members are constructed in declaration order: first
// the fake, then the Platform taken from it, then the window built on that Platform, so each is
// ready before the next one needs it.
class WindowLayout : public ::testing::Test {
protected:
    FakePlatform fake;
    Platform platform = fake.platform();
    frmMain window{platform};

    // Finds a child of the window by object name and type through the probe, so each test can
    // reach a control by its form name.
    template <typename T>
    T* control(const QString& name)
    {
        return window_probe::findControl<T>(window, name);
    }
};

} // namespace

TEST_F(WindowLayout, FrameIsFixedWithCloseBoxOnly)
{
    EXPECT_EQ(window.size(), QSize(703, 617)) << "10545 x 9255 twips";
    // Equal minimum and maximum sizes mean the operator cannot resize the frame in either
    // direction, so every geometry below stays where the form placed it.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    // Only the close box is asked for; the minimise and maximise hints must both be absent.
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The title joins a fixed caption, the maker text constant and a version suffix, with single
    // spaces between them.
    EXPECT_EQ(window.windowTitle(),
              QString::fromUtf8("VELT4410 调试软件 ") + QString::fromUtf8(ui_text::kMakerUrl) + " V1.0");
    EXPECT_FALSE(window.windowIcon().isNull());

    const QFont font = window.font();
    EXPECT_EQ(font.family(), QString::fromUtf8("宋体"));
    // 14.25 points is the window-wide size that controls inherit unless they set their own, as the
    // font test below checks control by control.
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 14.25);
}

TEST_F(WindowLayout, GroupsSitWhereTheFormPlacesThem)
{
    // Each row gives a group's object name, its caption, its geometry in twips relative to the
    // window and whether it starts hidden.
    const struct {
        const char* name;
        const char* caption;
        int left, top, width, height; // twips
        bool hidden;
    } groups[] = {
        {"Frame1", "通迅口", 240, 840, 3930, 1095, false},
        {"Frame15", "地址", 5760, 960, 975, 810, false},
        {"Frame3", "实时温度(0.1)", 240, 2040, 3135, 855, false},
        {"Frame7", "波特率", 3600, 2040, 3135, 855, false},
        {"Frame10", "物理量设置", 6960, 2160, 3375, 1335, false},
        {"Frame5", "站地址设置", 240, 3000, 3135, 855, false},
        {"Frame24", "停止位", 3600, 3000, 3135, 855, false},
        {"Frame14", "实时AD值(0.1)", 6960, 3600, 3375, 855, false},
        {"Frame9", "传感器类型", 240, 3960, 3135, 855, false},
        {"Frame23", "校验", 3600, 3960, 3135, 885, false},
        {"Frame8", "实时温度(0.01)", 6960, 4560, 3135, 855, false},
        {"Frame4", "速率设置", 240, 4920, 3135, 810, false},
        {"Frame6", "偏移值设置(-12.8-12.7)", 3600, 4920, 3135, 855, false},
        {"Frame17", "实时AD值（16Bit)协议1", 6960, 5520, 2895, 810, false},
        {"Frame16", "模块温度", 240, 5880, 3135, 855, false},
        {"Frame11", "ID", 3600, 5880, 3135, 810, false},
        {"Frame18", "实时AD值（16Bit)协议2", 6960, 6480, 2895, 810, false},
        {"Frame2", "自动发送功能", 11040, 2160, 3135, 855, true},
        {"Frame13", "自动发送时间间隔（0.1S）", 11040, 3120, 3135, 855, true},
        {"Frame12", "自动发送协议", 11040, 4080, 3135, 855, true},
    };
    for (const auto& g : groups) {
        SCOPED_TRACE(g.name);
        auto* group = control<QGroupBox>(g.name);
        // Every group must be a direct child of the window, so geometry() is measured in window
        // coordinates and can be compared with the twip values.
        EXPECT_EQ(group->parentWidget(), &window);
        EXPECT_EQ(group->title(), QString::fromUtf8(g.caption));
        EXPECT_EQ(group->geometry(), fromTwips(g.left, g.top, g.width, g.height));
        EXPECT_EQ(group->isHidden(), g.hidden);
        // The three hidden auto-send groups start at 11040 twips, which is 736 pixels, past the
        // 703-pixel width. They stay off-screen even if shown.
        if (g.hidden) {
            EXPECT_GE(group->x(), window.width()) << "beyond the right edge";
        }
        // Frame1 alone has a 9-point caption; every other group uses 10.5 points.
        const double captionPoints = QString(g.name) == "Frame1" ? 9 : 10.5;
        EXPECT_DOUBLE_EQ(group->font().pointSizeF(), captionPoints);
    }
}

TEST_F(WindowLayout, FreeStandingControlsSitWhereTheFormPlacesThem)
{
    // Controls placed directly on the window rather than inside a group. The kind is a class name
    // that inherits() must accept, which also admits subclasses.
    const struct {
        const char* name;
        const char* kind;
        int left, top, width, height; // twips
        bool hidden;
    } controls[] = {
        {"Label5", "QLabel", 225, 120, 9960, 615, false},
        {"Command28", "QPushButton", 7320, 1320, 1335, 495, false},
        {"Command38", "QPushButton", 9000, 1200, 1335, 615, false},
        {"MAV", "QLabel", 3600, 6840, 3135, 495, false},
        {"Command23", "QPushButton", 9240, 7320, 825, 330, false},
        {"txtMonitor", "QPlainTextEdit", 240, 7440, 10050, 1605, false},
        {"autosenden", "OvalShape", 14280, 2400, 375, 375, true},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        auto* widget = control<QWidget>(c.name);
        EXPECT_EQ(widget->parentWidget(), &window);
        EXPECT_TRUE(widget->inherits(c.kind));
        EXPECT_EQ(widget->geometry(), fromTwips(c.left, c.top, c.width, c.height));
        EXPECT_EQ(widget->isHidden(), c.hidden);
    }
    // The CLR button straddles the monitor's top edge and must stay above it.
    const QObjectList& stack = window.children();
    // Qt paints siblings in the order of the parent's children list, with later ones on top.
    // Command23 covers pixel rows 488 to 510 and the monitor starts at row 496, so the button must
    // come later in the list.
    EXPECT_GT(stack.indexOf(control<QWidget>("Command23")), stack.indexOf(control<QWidget>("txtMonitor")));
}

TEST_F(WindowLayout, ControlsInsideGroupsArePlacedWithinThem)
{
    // Coordinates here are relative to the group, because geometry() is given in the coordinates
    // of the widget's parent.
    const struct {
        const char* name;
        const char* group;
        int left, top, width, height; // twips, within the group
    } controls[] = {
        {"ComboPort", "Frame1", 120, 240, 975, 300},   {"Combt", "Frame1", 1200, 240, 1215, 330},
        {"StopBit", "Frame1", 2520, 240, 1215, 330},   {"Parity", "Frame1", 2520, 600, 1215, 330},
        {"cmdClosePort", "Frame1", 480, 600, 555, 345}, {"cmdOpenPort", "Frame1", 1440, 585, 585, 345},
        {"Command1", "Frame1", 4320, 240, 1335, 735},  {"Slaveaddr", "Frame15", 105, 315, 735, 375},
        {"TC", "Frame3", 240, 360, 1695, 375},         {"bt", "Frame7", 960, 360, 1215, 330},
        {"Conversion_L", "Frame10", 1320, 840, 855, 375}, {"Command16", "Frame10", 2280, 840, 975, 375},
        {"AD_High", "Frame14", 2280, 0, 855, 285},     {"IN_Type", "Frame9", 960, 360, 1215, 330},
        {"UP_speed1", "Frame4", 1080, 360, 975, 330},  {"CH_data16Bit", "Frame17", 105, 315, 1695, 375},
        {"Command36", "Frame11", 2025, 315, 855, 375}, {"Command46", "Frame18", 1920, 315, 855, 375},
        {"SNEDTIME", "Frame13", 1080, 360, 975, 375},  {"protocol", "Frame12", 960, 360, 1215, 330},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        auto* widget = control<QWidget>(c.name);
        EXPECT_EQ(widget->parentWidget(), control<QGroupBox>(c.group));
        EXPECT_EQ(widget->geometry(), fromTwips(c.left, c.top, c.width, c.height));
    }
    // Command1 sits at x 288 within Frame1, which is only 262 pixels wide, and it starts hidden.
    EXPECT_TRUE(control<QPushButton>("Command1")->isHidden());
    EXPECT_EQ(control<QPushButton>("Command1")->toolTip(), QString::fromUtf8("请先关闭串口"));
}

TEST_F(WindowLayout, ControlsInGroupsKeepTheWindowFontUnlessGivenTheirOwn)
{
    // Controls without a font of their own inherit the window's 14.25 points; the rest carry the
    // sizes the form gives them. Every entry keeps the window's family.
    const struct {
        const char* name;
        double points;
    } fonts[] = {
        {"TC", 14.25},       {"Command8", 14.25},   {"Slaveaddr", 14.25}, {"Command1", 14.25},
        {"ComboPort", 9},    {"cmdOpenPort", 9},    {"cmdClosePort", 9},  {"Combt", 10.5},
        {"StopBit", 10.5},   {"Parity", 10.5},      {"bt", 10.5},         {"Command15", 10.5},
        {"AD_High", 12},     {"Command18", 10.5},   {"IN_Type", 10.5},    {"protocol", 10.5},
        {"Command28", 9},    {"Command38", 14.25},  {"Command23", 14.25}, {"txtMonitor", 9},
        {"MAV", 21.75},      {"Label5", 27.75},
    };
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.name);
        const QFont font = control<QWidget>(f.name)->font();
        EXPECT_EQ(font.family(), QString::fromUtf8("宋体"));
        EXPECT_DOUBLE_EQ(font.pointSizeF(), f.points);
    }
    // Of all the controls listed, only Label5 is also checked for bold weight.
    EXPECT_TRUE(control<QLabel>("Label5")->font().bold());
}

TEST_F(WindowLayout, LabelsMonitorAndTextBoxesStartAsTheFormSays)
{
    auto* title = control<QLabel>("Label5");
    EXPECT_EQ(title->text(), QString::fromUtf8("VELT4410调试软件"));
    EXPECT_EQ(title->alignment(), Qt::AlignCenter);
    // The title colour comes from the label's palette, pure blue as window text.
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0, 0, 255));

    auto* mav = control<QLabel>("MAV");
    EXPECT_EQ(mav->text(), "0");
    EXPECT_EQ(mav->alignment(), Qt::AlignCenter);

    auto* monitor = control<QPlainTextEdit>("txtMonitor");
    // The monitor starts with two lines of notice, each ending in a newline.
    EXPECT_EQ(monitor->toPlainText(), QString::fromUtf8("本软件不支持43000波特率\n自动查找功能只能接一个设备\n"));
    EXPECT_EQ(monitor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(monitor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The monitor is not read-only; the operator can type into it.
    EXPECT_FALSE(monitor->isReadOnly());

    // Initial text and tooltip for each line edit, where an empty tooltip means none is set. Every
    // one of them is centred.
    const struct {
        const char* name;
        const char* text;
        const char* toolTip;
    } boxes[] = {
        {"Slaveaddr", "0", "需要配置的设备的站地址"},
        {"TC", "1", ""},
        {"fhGPRSaddr", "1", ""},
        {"tempdata", "1", ""},
        {"tadjust", "1", ""},
        {"NtcTemp", "1", ""},
        {"SNEDTIME", "10", ""},
        {"Conversion_H", "", ""},
        {"Conversion_L", "", ""},
        {"ADCH1", "", "实时温度"},
        {"random_ID", "", "硬件随机编号"},
        {"CH_data16Bit", "", "读取前先选择通道和读取输取输入类型，否则显示的值将会不对"},
        {"CH_data16BitX2", "", "读取前先选择通道和读取输取输入类型，否则显示的值将会不对"},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        auto* box = control<QLineEdit>(b.name);
        EXPECT_EQ(box->text(), QString::fromUtf8(b.text));
        EXPECT_EQ(box->toolTip(), QString::fromUtf8(b.toolTip));
        EXPECT_EQ(box->alignment(), Qt::AlignCenter);
    }

    auto* adHigh = control<QCheckBox>("AD_High");
    EXPECT_EQ(adHigh->text(), QString::fromUtf8("32位"));
    EXPECT_FALSE(adHigh->isChecked());
    EXPECT_EQ(control<QPushButton>("Command28")->toolTip(),
              QString::fromUtf8("在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1"));
    // The hidden auto-send indicator starts filled in dark grey.
    EXPECT_EQ(control<OvalShape>("autosenden")->fillColor(), QColor(64, 64, 64));
}

TEST_F(WindowLayout, ListsHoldTheirEntriesWithNothingSelected)
{
    // The entries of each list in order. Every list in this table starts with nothing selected and
    // cannot be typed into.
    const struct {
        const char* name;
        QStringList entries;
        const char* toolTip;
    } lists[] = {
        {"Combt",
         {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "43000", "56000", "57600", "115200"},
         "不支持43000"},
        {"StopBit", {"1", "2"}, "不支持1.5位"},
        {"Parity", {"None", "Odd", "Even"}, ""},
        {"bt",
         {QString::fromUtf8("不支持"), QString::fromUtf8("不支持"), "1200", "2400", "4800", "9600", "19200", "38400",
          "43000", "56000", "57600", "115200"},
         "不支持43000"},
        {"usart_stop", {"1.0", "1.5", "2.0"}, "PC端不支持1.5，可使用2.0停止位测试"},
        {"usart_PS", {"NONE", "ODD", "EVEN"}, ""},
        {"UP_speed1", {"20HZ", "40HZ", "90HZ", "160HZ", "300HZ", "600HZ", "1000HZ"}, ""},
        {"IN_Type",
         {"PT100", "PT1000", "PT10", "PT500", "PT800", "CU10", "CU50", "CU100", "BA1", "BA2",
          "G53", "K", "J", "R", "S", "T", "E", "B", "N", "0~15mV",
          QString::fromUtf8("±15mV"), "0~100mV", QString::fromUtf8("±100mV"), "0~1V", QString::fromUtf8("±1V"),
          "0~2V", QString::fromUtf8("±2V"), "0~20mA", QString::fromUtf8("±20mA"), "4~20mA"},
         ""},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        auto* list = control<QComboBox>(l.name);
        EXPECT_EQ(entries(list), l.entries);
        EXPECT_EQ(list->currentIndex(), -1);
        EXPECT_FALSE(list->isEditable());
        EXPECT_EQ(list->toolTip(), QString::fromUtf8(l.toolTip));
    }

    // protocol differs from the lists above: it is editable. With no entry selected, its edit line
    // shows its own text rather than any entry.
    auto* protocol = control<QComboBox>("protocol");
    EXPECT_EQ(entries(protocol), QStringList({QString::fromUtf8("协议1"), QString::fromUtf8("协议2")}));
    EXPECT_TRUE(protocol->isEditable());
    EXPECT_EQ(protocol->currentIndex(), -1);
    EXPECT_EQ(protocol->currentText(), QString::fromUtf8("请选择"));
}

TEST_F(WindowLayout, RendersWithReadableChineseText)
{
    // "宋体" is a Windows font; the tool maps it to the CJK font the setup installs.
    InstallFontSubstitutions();
    // Ports are added before show() so that loading finds them; with no port, the load would show
    // a warning message instead.
    fake.serial.addPort(1);
    fake.serial.addPort(3);
    window.show(); // loads the window: the port list fills

    // The metrics use the window font after substitution. inFontUcs4 reports whether that font has
    // a glyph for each character tested.
    const QFontMetrics metrics(window.font());
    for (const char32_t glyph : {U'调', U'试', U'软', U'件', U'迅', U'读', U'取'})
        EXPECT_TRUE(metrics.inFontUcs4(glyph)) << "no glyph for U+" << std::hex << static_cast<unsigned>(glyph);

    const QImage image = window.grab().toImage();
    // grab() returns device pixels, so the image is the window size scaled by the device pixel
    // ratio, for example 1406 x 1234 at ratio 2.
    EXPECT_EQ(image.size(), window.size() * image.devicePixelRatio());
    // The build supplies the output path; if the save fails, the test stops before the message is
    // printed.
    ASSERT_TRUE(image.save(QStringLiteral(VELT_SCREENSHOT_PATH)));
    std::cout << "window rendered to " << VELT_SCREENSHOT_PATH << '\n';
}
