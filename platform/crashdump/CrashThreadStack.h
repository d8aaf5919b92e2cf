#pragma once

// A thread that overflows its stack has no stack left for the crash-dump
// filter; the filter runs on the thread's alternate signal stack instead, and
// each thread needs its own. Every thread the program starts calls
// armThisThread() first: the stack is made once per thread and given back
// when the thread ends. A thread that has an alternate stack already (set by
// a sanitizer, for one) keeps it.
class CrashThreadStack final
{
public:
    static void armThisThread();
    // True when the calling thread has an alternate signal stack.
    static bool isArmed();
};
