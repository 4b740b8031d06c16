// The assistant's texts: Chinese where the locale reads it, English elsewhere, with
// every caption of the module's parameters translated.

#include "assistant/ParameterTexts.h"
#include "assistant/ScanPanel.h"
#include "assistant/Translation.h"
#include "module/Parameters.h"

#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(AssistantTexts, TheLocaleChoosesTheLanguage)
{
    const struct {
        const char* locale;
        bool chinese;
    } cases[] = {{"zh_CN", true}, {"zh_TW", true}, {"en_US", false}, {"de_DE", false}, {"C", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReadsChinese(QLocale(QString::fromLatin1(c.locale))), c.chinese) << c.locale;
        // TranslationFor gives no translator for exactly the Chinese locales. The source texts are
        // Chinese, as the tr calls below show.
        EXPECT_EQ(TranslationFor(QLocale(QString::fromLatin1(c.locale))) == nullptr, c.chinese) << c.locale;
    }
}

class English : public ::testing::Test {
protected:
    // The translation member is initialized before this body runs, so it is installed for the
    // whole test. The destructor removes it, leaving later tests untranslated.
    English() { QCoreApplication::installTranslator(translation.get()); }
    ~English() override { QCoreApplication::removeTranslator(translation.get()); }
    std::unique_ptr<QTranslator> translation = TranslationFor(QLocale(QStringLiteral("en_US")));
};

TEST_F(English, EveryParameterCaptionHasAnEnglishText)
{
    ASSERT_TRUE(translation);
    for (const Parameter& p : Parameters()) {
        const std::string caption(p.caption);
        // Captions are looked up in the Parameters context. Each must have a non-empty English
        // text, with every UTF-16 unit below U+2E80, where Unicode's CJK blocks begin.
        const QString english = translation->translate("Parameters", caption.c_str());
        EXPECT_FALSE(english.isEmpty()) << p.name;
        for (const QChar c : english)
            EXPECT_LT(c.unicode(), 0x2E80) << p.name << ": " << english.toStdString();
    }
    // ParameterCaption goes through the installed translator, so sensor reads as Input type.
    EXPECT_EQ(ParameterCaption("sensor"), QStringLiteral("Input type"));
}

TEST_F(English, ThePanelsSpeakEnglish)
{
    ASSERT_TRUE(translation);
    // tr looks up texts in the ScanPanel context, where the button captions' source strings live.
    EXPECT_EQ(ScanPanel::tr("扫描"), QStringLiteral("Scan"));
    EXPECT_EQ(ScanPanel::tr("取消"), QStringLiteral("Cancel"));
}

} // namespace
