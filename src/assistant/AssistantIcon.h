#pragma once
// The assistant's icon, painted in code: its window shows it, and the build renders
// the desktop's icon files from it (packaging/render-icons.cpp). Its own, so that a
// technician tells the assistant from the window on the desktop and the task bar.

#include <QImage>

// A square image of size x size pixels with a transparent background. Needs no
// display.
QImage DrawAssistantIcon(int size);
