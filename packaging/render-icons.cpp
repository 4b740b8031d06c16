// Renders the program's icon as the desktop's icon files:
//   velt4410-render-icons DIR SIZE...
// writes DIR/<SIZE>x<SIZE>/apps/velt4410.png for each size, the hicolor theme's
// layout. Runs at build time and needs no display.

#include "console/WindowIcon.h"

#include <QDir>
#include <QString>
#include <cstdio>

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
        const QString file = folder + QStringLiteral("/velt4410.png");
        if (!QDir().mkpath(folder) || !DrawWindowIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "velt4410-render-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
