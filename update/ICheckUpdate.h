#pragma once

#define PAKRENEW_EXPORT __attribute__((visibility("default")))

// The update check the desktop program runs once at start-up: asks the update
// address for the offered version and, when it is newer and the user agrees,
// starts the updater beside the program and ends the program's event loop.
class PAKRENEW_EXPORT ICheckUpdate
{
public:
    // The one object of the process; never freed.
    static ICheckUpdate* Create();

    // Texts are UTF-8.
    virtual void setVersion(const char* version) = 0;
    virtual void setUpdateUrl(const char* url) = 0;
    // Starts a check and returns at once; the answer arrives on the event loop.
    virtual void checkUpdate() = 0;

    ICheckUpdate() = default;
    ICheckUpdate(const ICheckUpdate&) = default;
    ICheckUpdate& operator=(const ICheckUpdate&) = default;

protected:
    // Nobody deletes the object through the interface.
    virtual ~ICheckUpdate();
};
