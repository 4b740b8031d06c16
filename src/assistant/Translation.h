#pragma once
// The assistant's texts are Chinese, as the window's; elsewhere they are English,
// from the translation built into the program. Chosen by the system's locale.

#include <QLocale>
#include <QTranslator>

#include <memory>

// Whether a locale reads the texts as written (Chinese) rather than translated.
bool ReadsChinese(const QLocale& locale);

// The English translation, for a locale that does not read Chinese; nothing for one
// that does, or when the program was built without it.
std::unique_ptr<QTranslator> TranslationFor(const QLocale& locale);
