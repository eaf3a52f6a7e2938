// Takes the lock of the client folder given as its argument, as another launcher's run does, and
// prints "held" (or "busy" when another holder has it). It keeps the lock until a line or the end
// of its input arrives, or until it is killed.

#include "Updater.Core/Platform/FolderLock.h"
#include "Updater.Core/Platform/Utf8.h"

#include <exception>
#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cout << "usage: FolderLockHolder <folder>" << std::endl;
        return 2;
    }
    std::unique_ptr<Updater::Core::Platform::FolderLock> lock;
    try {
        lock = Updater::Core::Platform::FolderLock::TryAcquire(Updater::Core::Platform::Utf8::ToPath(argv[1]));
    } catch (const std::exception& error) {
        std::cout << "error " << error.what() << std::endl;
        return 3;
    }
    std::cout << (lock ? "held" : "busy") << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return 0;
}
