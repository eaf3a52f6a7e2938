// Preloaded into the launcher (LD_PRELOAD) by a test: the UI kit's event loop fails with an
// exception as soon as it is entered, so the test sees what the program entry does with an error
// out of the kit's run.

#include <QApplication>

#include <stdexcept>

int QApplication::exec()
{
    throw std::runtime_error("The event loop failed.");
}
