#pragma once

#include <atomic>

namespace vantrel::parallelscene
{

/// An atomic value on a cache line of its own, for a value that the threads
/// of a loop all read or add to: beside others, every write to one would take
/// the line away from the threads reading the others.
template <typename T> struct alignas(64) Padded
{
    explicit Padded(T initial) : value(initial) {}
    std::atomic<T> value;
};

}
