// Preloaded into a viewer process, it stands for a system that refuses every
// new thread, as one with a low address-space limit does.

#include <pthread.h>

#include <cerrno>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  return EAGAIN;
}
