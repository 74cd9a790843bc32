#pragma once

// The framework keeps a few calls that the rendering library marks deprecated
// (camera position and orientation without a scene node, the section iterator
// of the configuration reader, the scene manager from a type mask). These two
// macros silence that one warning around exactly those calls.
#if defined(__GNUC__) || defined(__clang__)
#define ALLOW_DEPRECATED_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"")
#define ALLOW_DEPRECATED_END _Pragma("GCC diagnostic pop")
#elif defined(_MSC_VER)
#define ALLOW_DEPRECATED_BEGIN __pragma(warning(push)) __pragma(warning(disable : 4996))
#define ALLOW_DEPRECATED_END __pragma(warning(pop))
#else
#define ALLOW_DEPRECATED_BEGIN
#define ALLOW_DEPRECATED_END
#endif
