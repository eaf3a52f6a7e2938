/*
 * Hands the arguments to Program::Main, whose result becomes the exit code.
 */
#include "Launcher.Zelm/Program.h"

int main(int argc, char** argv)
{
    return Launcher::Zelm::Program::Main(argc, argv);
}
