/*
 * Replaces malloc, calloc, realloc, every operator new and four pthread lock entry points with
 * versions that bump a per-thread counter and then forward to glibc's internal functions. A
 * RealtimeWatch zeroes the calling thread's counters and turns counting on, and its destructor
 * turns it off, so only calls made on that thread while a watch lives are counted. Calls on other
 * threads, and any frees or deletes, are never counted.
 */
#include "RealtimeWatch.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <pthread.h>

// glibc's own entry points, so the replacements below can forward without dlsym.
// The lock ones are exported only under their old symbol version.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
int glibcMutexLock (pthread_mutex_t*);
int glibcMutexTrylock (pthread_mutex_t*);
int glibcRwlockRdlock (pthread_rwlock_t*);
int glibcRwlockWrlock (pthread_rwlock_t*);
}
__asm__ (".symver glibcMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver glibcMutexTrylock,__pthread_mutex_trylock@GLIBC_2.2.5");
__asm__ (".symver glibcRwlockRdlock,__pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__ (".symver glibcRwlockWrlock,__pthread_rwlock_wrlock@GLIBC_2.2.5");

namespace
{
// Kept per thread; watching gates both counters, so calls made outside a watch leave the totals
// untouched.
struct Counters
{
    bool watching = false;
    long allocations = 0;
    long locks = 0;
};

// initial-exec: reading it must not itself allocate, even inside malloc.
__attribute__ ((tls_model ("initial-exec"))) thread_local Counters counters;

inline void countAllocation()
{
    if (counters.watching)
        ++counters.allocations;
}

inline void countLock()
{
    if (counters.watching)
        ++counters.locks;
}

// Throwing path for operator new: a zero-size request becomes 1 byte so each call gets a distinct
// non-null pointer, and failure throws bad_alloc instead of returning null.
void* allocate (std::size_t size)
{
    countAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// The align_val_t value becomes memalign's alignment argument; zero size is handled as in
// allocate.
void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    countAllocation();
    if (void* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace pelloran::test
{
// Zeroes before enabling, so counts from an earlier watch on this thread do not carry over; a
// second watch made while one lives restarts the count for both.
RealtimeWatch::RealtimeWatch()
{
    counters = {};
    counters.watching = true;
}

// Counting stops without zeroing; any later watch zeroes the counters again.
RealtimeWatch::~RealtimeWatch() { counters.watching = false; }

// Reads the calling thread's counters, so call these on the thread that made the watch; on another
// thread they report that thread's counts.
long RealtimeWatch::allocations() const { return counters.allocations; }
long RealtimeWatch::locks() const { return counters.locks; }
} // namespace pelloran::test

// Default visibility keeps these definitions exported even when the build hides symbols by
// default.
#define PELLORAN_EXPORT __attribute__ ((visibility ("default")))

extern "C"
{
// Size goes to glibc unchanged here, so malloc(0) keeps glibc's own result, unlike operator new.
PELLORAN_EXPORT void* malloc (size_t size) noexcept
{
    countAllocation();
    return __libc_malloc (size);
}

PELLORAN_EXPORT void* calloc (size_t count, size_t size) noexcept
{
    countAllocation();
    return __libc_calloc (count, size);
}

// Counted on every call, including a null p or a zero size.
PELLORAN_EXPORT void* realloc (void* p, size_t size) noexcept
{
    countAllocation();
    return __libc_realloc (p, size);
}

// Counts each attempt to take the lock, including a trylock that fails; unlocks are not counted.
PELLORAN_EXPORT int pthread_mutex_lock (pthread_mutex_t* m) noexcept
{
    countLock();
    return glibcMutexLock (m);
}

PELLORAN_EXPORT int pthread_mutex_trylock (pthread_mutex_t* m) noexcept
{
    countLock();
    return glibcMutexTrylock (m);
}

PELLORAN_EXPORT int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept
{
    countLock();
    return glibcRwlockRdlock (l);
}

PELLORAN_EXPORT int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept
{
    countLock();
    return glibcRwlockWrlock (l);
}
}

PELLORAN_EXPORT void* operator new (std::size_t size) { return allocate (size); }
PELLORAN_EXPORT void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms return glibc's null on failure rather than throwing.
PELLORAN_EXPORT void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
PELLORAN_EXPORT void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
PELLORAN_EXPORT void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
PELLORAN_EXPORT void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// Deallocation is not counted: every delete form ignores size and alignment and hands the pointer
// to free.
PELLORAN_EXPORT void operator delete (void* p) noexcept { std::free (p); }
PELLORAN_EXPORT void operator delete[] (void* p) noexcept { std::free (p); }
PELLORAN_EXPORT void operator delete (void* p, std::size_t) noexcept { std::free (p); }
PELLORAN_EXPORT void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
PELLORAN_EXPORT void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
PELLORAN_EXPORT void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
PELLORAN_EXPORT void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
PELLORAN_EXPORT void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
