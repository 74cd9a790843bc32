#include "EngineErrors.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace vantrel::engineguards
{

namespace
{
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

// An exception of an unloaded library, kept reachable for the rest of the
// process and never destroyed.
std::exception_ptr* orphanedException = nullptr;

}

// The engine's full description of the exception. For one of an unloaded
// library the same is made of the parts that the exception owns, in the
// engine's layout, only without the file name.
std::string describeEngineError(const Ogre::Exception& e)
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

void keepIfThrowerUnloaded(const Ogre::Exception& e)
{
    if (thrownByUnloadedLibrary(e))
        orphanedException = new std::exception_ptr(std::current_exception());
}

}
