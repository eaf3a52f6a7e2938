#pragma once

// COM for the calling thread while an object of this class lives, as the shell's start asks of its
// callers (shell extensions may need it).
//
// Windows: a thread without COM enters an apartment-threaded one (OLE1 DDE off) and leaves it
// again at the end; a thread already in an apartment keeps it: the single-threaded one is entered
// once more and left once, the multithreaded one (CoInitializeEx: RPC_E_CHANGED_MODE) is left as
// it is. Elsewhere (stand-in): nothing.

namespace Updater::Core::Platform {

class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool entered_ = false; // a successful CoInitializeEx, which the destructor balances
};

} // namespace Updater::Core::Platform
