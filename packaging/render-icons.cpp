// Renders the programs' icons as the desktop's icon files:
//   velt4410-render-icons DIR SIZE...
// writes DIR/<SIZE>x<SIZE>/apps/velt4410.png (the window's) and
// velt4410-assistant.png (the assistant's) for each size, the hicolor theme's layout.
// Runs at build time and needs no display.

#include "assistant/AssistantIcon.h"
#include "console/WindowIcon.h"

#include <QDir>
#include <QString>
#include <cstdio>
#include <utility>

namespace {

int Refused(const QString& path)
{
    std::fprintf(stderr, "velt4410-render-icons: cannot write %s\n", qPrintable(path));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: velt4410-render-icons DIR SIZE...\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&isNumber);
        if (!isNumber || size <= 0) {
            std::fprintf(stderr, "velt4410-render-icons: not a size: %s\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(folder))
            return Refused(folder);
        for (const auto& [name, icon] : {std::pair{"velt4410", DrawWindowIcon(size)},
                                         std::pair{"velt4410-assistant", DrawAssistantIcon(size)}}) {
            const QString file = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
            if (!icon.save(file, "PNG"))
                return Refused(file);
        }
    }
    return 0;
}
