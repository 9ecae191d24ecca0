#pragma once
// Hand-offs between threads that ThreadSanitizer cannot see, because they happen inside Qt,
// which is not built with it: an event posted to another thread's queue and delivered there,
// a QThread that has finished once QThread::wait returned. The side that hands over calls
// HandOffRelease after its last access, the side that takes over calls HandOffAcquire before
// its first, both with the same address. Without ThreadSanitizer both are empty.

#if defined(__SANITIZE_THREAD__)
#define VISTREL_TSAN_ANNOTATE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VISTREL_TSAN_ANNOTATE 1
#endif
#endif

#ifdef VISTREL_TSAN_ANNOTATE
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
inline void HandOffRelease(const void* p) { __tsan_release(const_cast<void*>(p)); }
inline void HandOffAcquire(const void* p) { __tsan_acquire(const_cast<void*>(p)); }
#else
inline void HandOffRelease(const void*) {}
inline void HandOffAcquire(const void*) {}
#endif
