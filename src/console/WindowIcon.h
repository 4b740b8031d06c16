#pragma once
// The program's icon, painted in code: the window shows it, and the build renders
// the desktop's icon files from it.

#include <QImage>

// A square image of size x size pixels with a transparent background. Needs no
// display.
QImage DrawWindowIcon(int size);
