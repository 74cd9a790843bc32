#pragma once

// Leak checking in sanitizer builds ignores what is allocated while an
// EngineLeak object lives on this thread. Only for a leak that the engine
// itself makes on one known path, named at the place of use; everything
// outside the scope is checked as before. In other builds it does nothing.

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_LEAK_CHECKED 1
#endif
#endif

#ifdef VANTREL_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace testing_support
{

class EngineLeak
{
public:
    EngineLeak()
    {
#ifdef VANTREL_LEAK_CHECKED
        __lsan_disable();
#endif
    }
    ~EngineLeak()
    {
#ifdef VANTREL_LEAK_CHECKED
        __lsan_enable();
#endif
    }
    EngineLeak(const EngineLeak&) = delete;
    EngineLeak& operator=(const EngineLeak&) = delete;
};

}
