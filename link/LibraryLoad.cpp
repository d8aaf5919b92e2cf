// ACE is set up when the library is loaded and released when it is unloaded.
// The object-manager keeps living while other users still hold ACE::init
// counts (every task and link takes one), as long as the process runs.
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
