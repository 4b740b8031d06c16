/*
 * For any locale other than Chinese, loads the English translation from the program's resources;
 * otherwise, or when loading fails, there is none.
 */
#include "Translation.h"

bool ReadsChinese(const QLocale& locale)
{
    return locale.language() == QLocale::Chinese;
}

std::unique_ptr<QTranslator> TranslationFor(const QLocale& locale)
{
    if (ReadsChinese(locale))
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/velt4410-assistant_en.qm")))
        return nullptr;
    return translator;
}
