#pragma once
// The command-line tool's console, set up once at its start. Its texts are UTF-8
// (Chinese captions included) and its progress may move the cursor. One file per
// system (ConsoleSetup*.cpp).

#include "platform/Console.h"

// Makes standard output and error show UTF-8 text and take cursor movements where the
// console can, and says how progress can be shown on standard error. Output that is
// redirected is left as the tool writes it: UTF-8, with no byte order mark.
ProgressStyle SetUpConsole();
