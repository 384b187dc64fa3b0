/*
 * Wraps SDL's threads, mutexes, condition variables and timers, and the standard atomics, behind
 * plain functions. A thread carries a heap record with its entry and argument, which lives from
 * creation to join. Timers sit in a fixed static table; each slot's mutex is shared by the create
 * and destroy calls and the trampoline SDL runs, and the slot's id tells the trampoline whether
 * its timer is still the current one. Failed creations are logged and returned as null or 0.
 */
#include "ostrel/platform/threads.h"

#include <atomic>
#include <cstdlib>

#include "ostrel/platform/log.h"

static const char* const kSyncCategory = "ostrel.sync";

// The trampoline reads id, callback and user only with the mutex held. It never looks at active,
// which just marks the slot as taken for the create and destroy calls.
struct TimerSlot {
  SDL_Mutex* mutex;  // created on first use, kept for the life of the process
  SDL_TimerID id;
  OstrelTimerCallback callback;
  void* user;
  int32_t active;
};

static TimerSlot s_timers[OSTREL_MAX_TIMERS];

static int SDLCALL Ostrel_ThreadTrampoline(void* data) {
  OstrelThread* thread = static_cast<OstrelThread*>(data);
  return thread->entry(thread->argument);
}

OstrelThread* Ostrel_ThreadCreate(const char* name, OstrelThreadFunction entry, void* argument) {
  if (!name || !name[0] || !entry) return nullptr;
  // The record is on the heap because the new thread reads it after this function may have
  // returned.
  OstrelThread* thread = static_cast<OstrelThread*>(std::calloc(1, sizeof(OstrelThread)));
  if (!thread) {
    Ostrel_LogError(kSyncCategory, "could not allocate thread '%s'", name);
    return nullptr;
  }
  // Filled in before the thread is created, as the trampoline may read both fields at once.
  thread->entry = entry;
  thread->argument = argument;
  thread->thread =
      SDL_CreateThreadRuntime(Ostrel_ThreadTrampoline, name, thread, (SDL_FunctionPointer)SDL_BeginThreadFunction,
                              (SDL_FunctionPointer)SDL_EndThreadFunction);
  if (!thread->thread) {
    Ostrel_LogError(kSyncCategory, "SDL_CreateThread '%s' failed: %s", name, SDL_GetError());
    std::free(thread);
    return nullptr;
  }
  return thread;
}

int Ostrel_ThreadJoin(OstrelThread* thread) {
  if (!thread) return 0;
  int status = 0;
  SDL_WaitThread(thread->thread, &status);
  // Freed only after the wait, since the thread takes its entry and argument from this record. The
  // handle is gone afterwards, so a thread is joined once.
  std::free(thread);
  return status;
}

OstrelMutex* Ostrel_MutexCreate(void) {
  SDL_Mutex* mutex = SDL_CreateMutex();
  if (!mutex) Ostrel_LogError(kSyncCategory, "SDL_CreateMutex failed: %s", SDL_GetError());
  return mutex;
}

void Ostrel_MutexLock(OstrelMutex* mutex) { SDL_LockMutex(mutex); }
void Ostrel_MutexUnlock(OstrelMutex* mutex) { SDL_UnlockMutex(mutex); }
void Ostrel_MutexDestroy(OstrelMutex* mutex) { SDL_DestroyMutex(mutex); }

OstrelCondition* Ostrel_ConditionCreate(void) {
  SDL_Condition* condition = SDL_CreateCondition();
  if (!condition) Ostrel_LogError(kSyncCategory, "SDL_CreateCondition failed: %s", SDL_GetError());
  return condition;
}

void Ostrel_ConditionWait(OstrelCondition* condition, OstrelMutex* mutex) { SDL_WaitCondition(condition, mutex); }
void Ostrel_ConditionBroadcast(OstrelCondition* condition) { SDL_BroadcastCondition(condition); }
void Ostrel_ConditionDestroy(OstrelCondition* condition) { SDL_DestroyCondition(condition); }

static Uint32 SDLCALL Ostrel_TimerTrampoline(void* userdata, SDL_TimerID id, Uint32 interval) {
  TimerSlot* slot = static_cast<TimerSlot*>(userdata);
  SDL_LockMutex(slot->mutex);
  // A tick can be waiting for the mutex while its timer is destroyed. When it gets in, id is 0 or
  // belongs to a newer timer in the same slot, so it leaves without calling back; returning 0
  // tells SDL to stop the timer.
  if (slot->id != id) {
    SDL_UnlockMutex(slot->mutex);
    return 0;
  }
  // Runs with the slot's mutex held, which makes Ostrel_TimerDestroy on another thread wait for a
  // callback in progress.
  slot->callback(slot->user);
  SDL_UnlockMutex(slot->mutex);
  return interval;
}

OstrelTimer Ostrel_TimerCreate(uint32_t interval_ms, OstrelTimerCallback callback, void* user) {
  if (interval_ms == 0 || !callback) return 0;
  uint32_t index = 0;
  while (index < OSTREL_MAX_TIMERS && s_timers[index].active) ++index;
  if (index == OSTREL_MAX_TIMERS) {
    Ostrel_LogWarn(kSyncCategory, "no free timer slot (max %d)", (int)OSTREL_MAX_TIMERS);
    return 0;
  }
  TimerSlot* slot = &s_timers[index];
  if (!slot->mutex) {
    slot->mutex = SDL_CreateMutex();
    if (!slot->mutex) {
      Ostrel_LogError(kSyncCategory, "SDL_CreateMutex failed: %s", SDL_GetError());
      return 0;
    }
  }
  SDL_LockMutex(slot->mutex);
  slot->callback = callback;
  slot->user = user;
  slot->id = 0;
  slot->active = 1;
  // The mutex is still held, so the first tick waits until the id is recorded.
  SDL_TimerID id = SDL_AddTimer(interval_ms, Ostrel_TimerTrampoline, slot);
  if (!id) {
    Ostrel_LogError(kSyncCategory, "SDL_AddTimer failed: %s", SDL_GetError());
    slot->callback = nullptr;
    slot->user = nullptr;
    slot->active = 0;
    SDL_UnlockMutex(slot->mutex);
    return 0;
  }
  slot->id = id;
  SDL_UnlockMutex(slot->mutex);
  // Handles are one above the table index, which leaves 0 free to mean failure.
  return index + 1;
}

void Ostrel_TimerDestroy(OstrelTimer timer) {
  if (timer < 1 || timer > OSTREL_MAX_TIMERS) return;
  TimerSlot* slot = &s_timers[timer - 1];
  if (!slot->active) return;
  // A tick may already be under way when the timer is removed. Taking the mutex next waits for it
  // to finish, and clearing id turns away one that has yet to get in.
  SDL_RemoveTimer(slot->id);
  SDL_LockMutex(slot->mutex);
  slot->id = 0;
  slot->callback = nullptr;
  slot->user = nullptr;
  slot->active = 0;
  SDL_UnlockMutex(slot->mutex);
}

int32_t Ostrel_AtomicLoad(int32_t* address) {
  return std::atomic_ref<int32_t>(*address).load(std::memory_order_acquire);
}

void Ostrel_AtomicStore(int32_t* address, int32_t value) {
  // The exchange's old value is dropped. A thread that sees the new value through
  // Ostrel_AtomicLoad also sees what was written before this store.
  std::atomic_ref<int32_t>(*address).exchange(value, std::memory_order_seq_cst);
}

int32_t Ostrel_AtomicAdd(int32_t* address, int32_t n) {
  return std::atomic_ref<int32_t>(*address).fetch_add(n, std::memory_order_seq_cst);
}
