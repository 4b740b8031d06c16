// main() for tests that need a QApplication (widgets, Qt serial ports).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // ctest sets the offscreen platform when it runs the tests, but not when the build
    // lists them, and without a display QApplication would abort there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
