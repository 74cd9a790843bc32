// Entry point everywhere but Windows: a plain main, and the error box of the
// platform adapter (a desktop dialog, and standard error).

#include "ErrorBox.h"
#include "VantrelApp.h"

#include <OgreException.h>
#include <OISException.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

namespace
{
const char* const errorCaption = "An exception has occured!";

// Names the engine exception's protected type name, which has no accessor.
struct ExceptionTypeName : Ogre::Exception
{
    static const char* of(const Ogre::Exception& e)
    {
        return e.*(&ExceptionTypeName::typeName);
    }
};

bool isLoaded(const void* address)
{
    Dl_info info;
    return address && dladdr(address, &info) != 0;
}

// An engine exception carries its type name and source file name as pointers
// into the static text of the library that threw it, and is destroyed through
// that library's code. When a render system plug-in fails while the root loads
// it (no display, for one), the half-made root unloads the plug-in before the
// exception arrives here: reading those names, or destroying the exception,
// then runs into memory that is no longer mapped.
bool thrownByUnloadedLibrary(const Ogre::Exception& e)
{
    return !isLoaded(ExceptionTypeName::of(e)) || !isLoaded(e.getFile());
}

// The engine's full description of the exception. For one of an unloaded
// library the same is made of the parts that the exception owns, in the
// engine's layout, only without the file name.
std::string describe(const Ogre::Exception& e)
{
    if (!thrownByUnloadedLibrary(e))
        return e.getFullDescription();
    std::string type = "Exception";
    const std::type_info& info = typeid(e);
    if (isLoaded(&info) && isLoaded(info.name()))
    {
        int status = 0;
        char* name = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
        if (name)
        {
            type = name;
            std::free(name);
        }
        if (type.rfind("Ogre::", 0) == 0)
            type.erase(0, 6);
    }
    std::string text = type + ": " + e.getDescription() + " in " + e.getSource();
    if (e.getLine() > 0)
        text += " (line " + std::to_string(e.getLine()) + ")";
    return text;
}

// Keeps an exception of an unloaded library alive until the process ends, so
// that its destructor, which went with the library, is never called.
std::exception_ptr* orphanedException = nullptr;

void reportFailure(VantrelApp& app, const std::string& text)
{
    // The input devices hold the keyboard and pointer grabs; let go of them
    // first, or the dialog could never receive a key or a click.
    app.releaseInput();
    platform::showErrorBox(errorCaption, text);
}
}

int main()
{
    VantrelApp app;
    try
    {
        app.run();
    }
    catch (const Ogre::Exception& e)
    {
        reportFailure(app, describe(e));
        if (thrownByUnloadedLibrary(e))
            orphanedException = new std::exception_ptr(std::current_exception());
    }
    catch (const OIS::Exception& e)
    {
        reportFailure(app, e.eText);
    }
    catch (const std::exception& e)
    {
        reportFailure(app, e.what());
    }
    return 0;
}
