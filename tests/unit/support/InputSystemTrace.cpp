/*
 * Puts hooks over three OIS entry points; each looks up the library's function once by its mangled
 * name and, unless a refusal was asked for, passes the call on. The creation hook uses up the
 * one-shot requests set by the functions at the end and remembers which manager got the test's
 * factory. The object hook consults that manager, and the destruction hook forgets it. This state
 * is plain globals without locks.
 */
#include "InputSystemTrace.h"

#include "FakeInput.h"

#include <OISException.h>
#include <OISInputManager.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace
{
OIS::ParamList lastParams;
int createdCount = 0;
int destroyedCount = 0;
bool refuseNext = false;
testing_support::FakeInputFactory* routeNextTo = nullptr;
OIS::InputManager* routedManager = nullptr;

// The library's own definition, the next one after this executable's.
void* libraryFunction(const char* mangledName)
{
    // A search in the default order could find this executable's own definition first, and the
    // hook would then call itself without end.
    void* function = dlsym(RTLD_NEXT, mangledName);
    if (!function)
    {
        std::fprintf(stderr, "input system trace: %s not found in OIS\n", mangledName);
        std::abort();
    }
    return function;
}
}

namespace OIS
{

InputManager* InputManager::createInputSystem(ParamList& paramList)
{
    using Create = InputManager* (*)(ParamList&);
    static const Create real = reinterpret_cast<Create>(libraryFunction(
        "_ZN3OIS12InputManager17createInputSystemERSt8multimapINSt7__cxx1112basic_stringIcSt11char_"
        "traitsIcESaIcEEES7_St4lessIS7_ESaISt4pairIKS7_S7_EEE"));
    // Copied before the refusal, so a refused call still leaves its parameters to look at.
    lastParams = paramList;
    if (refuseNext)
    {
        // Cleared before the throw, so one request refuses one call. A pending route is not used
        // up and waits for the next system that is really created.
        refuseNext = false;
        OIS_EXCEPT(E_General, "input system refused by the test");
    }
    InputManager* manager = real(paramList);
    ++createdCount;
    if (routeNextTo)
    {
        manager->addFactoryCreator(routeNextTo);
        routedManager = manager;
        routeNextTo = nullptr;
    }
    return manager;
}

void InputManager::destroyInputSystem(InputManager* manager)
{
    using Destroy = void (*)(InputManager*);
    static const Destroy real =
        reinterpret_cast<Destroy>(libraryFunction("_ZN3OIS12InputManager18destroyInputSystemEPS0_"));
    testing_support::inputEvents().push_back("destroy input system");
    ++destroyedCount;
    // Forgotten before the manager is freed, since a later one could get the same address and be
    // taken for the routed one.
    if (manager == routedManager)
        routedManager = nullptr;
    real(manager);
}

Object* InputManager::createInputObject(Type iType, bool bufferMode, const std::string& vendor)
{
    // A member function is called with the object as its first argument.
    using Create = Object* (*)(InputManager*, Type, bool, const std::string&);
    static const Create real = reinterpret_cast<Create>(libraryFunction(
        "_ZN3OIS12InputManager17createInputObjectENS_4TypeEbRKNSt7__cxx1112basic_stringIcSt11char_"
        "traitsIcESaIcEEE"));
    // A caller that names a vendor itself gets what it asked for, even on the routed manager.
    if (this == routedManager && vendor.empty())
        return real(this, iType, bufferMode, testing_support::FakeInputFactory::vendorName);
    return real(this, iType, bufferMode, vendor);
}

}

namespace testing_support
{
namespace input_system_trace
{

const OIS::ParamList& lastParameters()
{
    return lastParams;
}

int created()
{
    return createdCount;
}

int destroyed()
{
    return destroyedCount;
}

void refuseNextCreation()
{
    refuseNext = true;
}

void routeDevicesOfNextSystemTo(FakeInputFactory& factory)
{
    routeNextTo = &factory;
}

}
}
