// ACE is set up when the library is loaded and released when it is unloaded:
// this is the library's one owner of ACE. Priority 101 runs it before the
// library's static objects (the receive task starts ACE threads) are made and
// ends it after they are gone. Other modules of the process (the program's
// log) hold counts of their own, so ACE lives until the last lets it go.
#include <ace/Init_ACE.h>

namespace {

__attribute__((constructor(101))) void LinkLibraryLoaded()
{
    ACE::init();
}

__attribute__((destructor(101))) void LinkLibraryUnloaded()
{
    ACE::fini();
}

} // namespace
