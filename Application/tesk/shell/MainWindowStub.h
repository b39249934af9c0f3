// The program's main window until the shell's main frame takes over.
#pragma once
#include <QMainWindow>

namespace tesk {
QMainWindow* createMainWindow();
}
