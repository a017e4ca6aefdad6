#pragma once

// Counts heap allocations and mutex locks made by the calling thread while a watch is alive.
// Only binaries that compile RealtimeWatch.cpp count: it routes malloc, operator new and
// the pthread mutex and rwlock entry points through the counters.
namespace pelloran::test
{

class RealtimeWatch
{
public:
    RealtimeWatch();
    ~RealtimeWatch();

    long allocations() const;
    long locks() const;

    RealtimeWatch (const RealtimeWatch&) = delete;
    RealtimeWatch& operator= (const RealtimeWatch&) = delete;
};

} // namespace pelloran::test
