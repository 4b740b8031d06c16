/*
 * Maps the SimSun family, under both its Chinese and its Latin name, to an installed CJK fallback,
 * unless SimSun itself is installed.
 */
#include "Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

void InstallFontSubstitutions()
{
    const QStringList installed = QFontDatabase::families();
    const QStringList simSunNames = {QString::fromUtf8(kSongTiFamily), QStringLiteral("SimSun")};
    for (const QString& name : simSunNames) {
        if (installed.contains(name, Qt::CaseInsensitive))
            return; // the real font is there
    }

    // The list is in order of preference: the first family found installed wins, and if neither is
    // installed nothing is substituted.
    const QStringList candidates = {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")};
    for (const QString& family : candidates) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            for (const QString& name : simSunNames)
                QFont::insertSubstitution(name, family);
            return;
        }
    }
}
