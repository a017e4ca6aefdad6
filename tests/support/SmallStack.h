#pragma once

#include <pthread.h>

#include <functional>

namespace pelloran::test
{

// Runs `work` on a thread of its own with a stack of `bytes`, as a host's worker thread may
// have, and waits for it. False when the thread could not be made.
inline bool runOnSmallStack (size_t bytes, std::function<void()> work)
{
    pthread_attr_t attributes;
    if (pthread_attr_init (&attributes) != 0)
        return false;

    pthread_t thread;
    const bool started = pthread_attr_setstacksize (&attributes, bytes) == 0
                      && pthread_create (&thread, &attributes,
                                         [] (void* w) -> void* { (*static_cast<std::function<void()>*> (w))(); return nullptr; },
                                         &work) == 0;
    pthread_attr_destroy (&attributes);

    return started && pthread_join (thread, nullptr) == 0;
}

} // namespace pelloran::test
