// Only web addresses reach the shell.
#include "FakePlatform.h"
#include "console/UiTexts.h"
#include "startup/ModOpenFile.h"

#include <gtest/gtest.h>

// Each case gets a fresh FakeShell, so opened holds only that call's hand-over. An accepted
// address appears once and unchanged, and a refused one leaves the list empty.
TEST(OpenWithShell, HandsOverWebAddressesOnly)
{
    struct Case {
        const char* label;
        const char* file;
        bool opened;
    };
    const Case cases[] = {
        {"the maker's address", ui_text::kMakerUrl, true},
        {"plain http", "http://example.com/", true},
        {"upper-case scheme", "HTTPS://example.com", true},
        {"a local file", "file:///etc/passwd", false},
        {"a program", "calc.exe", false},
        {"a Windows path", "C:\\Windows\\system32\\cmd.exe", false},
        {"a script address", "javascript:alert(1)", false},
        {"mail", "mailto:someone@example.com", false},
        {"no host", "https://", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeShell shell;
        OpenWithShell(shell, QString::fromUtf8(c.file), SW_SHOWNOACTIVATE);
        if (c.opened)
            EXPECT_EQ(shell.opened, QStringList{QString::fromUtf8(c.file)});
        else
            EXPECT_TRUE(shell.opened.isEmpty());
    }
}
