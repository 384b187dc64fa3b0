// Threads, mutexes, condition variables, repeating timers and 32-bit atomics
// over SDL.
#pragma once
#include <SDL3/SDL.h>

#include <cstdint>

typedef int (*OstrelThreadFunction)(void* argument);
typedef void (*OstrelTimerCallback)(void* user);

struct OstrelThread {
  SDL_Thread* thread;
  OstrelThreadFunction entry;
  void* argument;
};

typedef SDL_Mutex OstrelMutex;
typedef SDL_Condition OstrelCondition;

// A timer is named by its slot number 1 .. OSTREL_MAX_TIMERS; 0 is none.
typedef uint32_t OstrelTimer;
enum : uint32_t { OSTREL_MAX_TIMERS = 4 };

// Starts a named thread running entry(argument); null (after logging) on failure.
OstrelThread* Ostrel_ThreadCreate(const char* name, OstrelThreadFunction entry, void* argument);
// Waits for the thread, frees the handle and returns the entry's result; 0 for null.
int Ostrel_ThreadJoin(OstrelThread* thread);

OstrelMutex* Ostrel_MutexCreate(void);
void Ostrel_MutexLock(OstrelMutex* mutex);
void Ostrel_MutexUnlock(OstrelMutex* mutex);
void Ostrel_MutexDestroy(OstrelMutex* mutex);

// Condition variables; a waiter holds the mutex, which is released while it
// sleeps and taken again before it returns. Wake-ups may be spurious, so a
// waiter re-checks what it waits for.
OstrelCondition* Ostrel_ConditionCreate(void);
void Ostrel_ConditionWait(OstrelCondition* condition, OstrelMutex* mutex);
void Ostrel_ConditionBroadcast(OstrelCondition* condition);
void Ostrel_ConditionDestroy(OstrelCondition* condition);

// Calls callback(user) every interval_ms on SDL's timer thread until destroyed.
// Timer slots belong to the main thread.
OstrelTimer Ostrel_TimerCreate(uint32_t interval_ms, OstrelTimerCallback callback, void* user);
// Once this returns the callback never runs again.
void Ostrel_TimerDestroy(OstrelTimer timer);

int32_t Ostrel_AtomicLoad(int32_t* address);
void Ostrel_AtomicStore(int32_t* address, int32_t value);
// Returns the value before the addition.
int32_t Ostrel_AtomicAdd(int32_t* address, int32_t n);
