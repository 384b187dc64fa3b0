/*
 * Checks the platform layer's threads, mutexes, conditions, atomics and timers with real
 * concurrency. The worker entries each get a pointer to data on the test's own stack, so a test
 * joins its workers before it reads their plain fields or destroys the mutex and condition they
 * share. Timers have no join: destroying one is what ends its ticks, and their counters are
 * std::atomic because the test reads them while the timers still run.
 */
#include "ostrel/platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "support/ostrel_fixture.h"

namespace {

int ReturnArgument(void* argument) { return *static_cast<int*>(argument); }

struct Shared {
  OstrelMutex* mutex;
  // Exact only because each increment holds the mutex; without it, updates from two threads could
  // overwrite each other and leave the total short.
  int64_t plain_counter;
  // Changed outside the mutex, so its total rests on Ostrel_AtomicAdd alone.
  int32_t atomic_counter;
};

int Increment(void* argument) {
  Shared* shared = static_cast<Shared*>(argument);
  for (int i = 0; i < 10000; ++i) {
    Ostrel_MutexLock(shared->mutex);
    ++shared->plain_counter;
    Ostrel_MutexUnlock(shared->mutex);
    Ostrel_AtomicAdd(&shared->atomic_counter, 1);
  }
  return 0;
}

// A hand-off in both directions over one condition: the main thread posts
// numbers one at a time, the other thread takes each and acknowledges it.
struct HandOff {
  OstrelMutex* mutex;
  OstrelCondition* condition;
  int posted;  // 0: nothing waiting; -1: stop
  int taken_sum;
  // Goes up by one for each number taken. As the numbers are posted as 1, 2, 3 and so on, it
  // equals the last number taken, which is what the main thread waits for.
  int acknowledged;
};

// Holds the mutex throughout except while waiting, so posted, taken_sum and acknowledged change
// together as the main thread sees them.
int TakeNumbers(void* argument) {
  HandOff* hand_off = static_cast<HandOff*>(argument);
  Ostrel_MutexLock(hand_off->mutex);
  for (;;) {
    while (hand_off->posted == 0) Ostrel_ConditionWait(hand_off->condition, hand_off->mutex);
    // Leaves with the mutex still held; the unlock after the loop releases it.
    if (hand_off->posted < 0) break;
    hand_off->taken_sum += hand_off->posted;
    // Emptying the slot sends the next pass back to waiting; otherwise the same number would be
    // added again.
    hand_off->posted = 0;
    ++hand_off->acknowledged;
    Ostrel_ConditionBroadcast(hand_off->condition);
  }
  Ostrel_MutexUnlock(hand_off->mutex);
  return 0;
}

void CountTick(void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }

}  // namespace

TEST(Threads, JoinReturnsTheEntryResult) {
  int value = 42;
  OstrelThread* thread = Ostrel_ThreadCreate("answer", ReturnArgument, &value);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(Ostrel_ThreadJoin(thread), 42);
  EXPECT_EQ(Ostrel_ThreadJoin(nullptr), 0);
  // A null or empty name and a null entry are each refused with a null thread.
  EXPECT_EQ(Ostrel_ThreadCreate(nullptr, ReturnArgument, &value), nullptr);
  EXPECT_EQ(Ostrel_ThreadCreate("", ReturnArgument, &value), nullptr);
  EXPECT_EQ(Ostrel_ThreadCreate("none", nullptr, &value), nullptr);
}

TEST(Threads, MutexAndAtomicsKeepCountsAcrossThreads) {
  Shared shared{Ostrel_MutexCreate(), 0, 0};
  ASSERT_NE(shared.mutex, nullptr);
  std::vector<OstrelThread*> threads;
  for (int i = 0; i < 4; ++i) threads.push_back(Ostrel_ThreadCreate("counter", Increment, &shared));
  for (OstrelThread* thread : threads) EXPECT_EQ(Ostrel_ThreadJoin(thread), 0);
  // 4 threads times 10,000 increments.
  EXPECT_EQ(shared.plain_counter, 40000);
  EXPECT_EQ(Ostrel_AtomicLoad(&shared.atomic_counter), 40000);
  Ostrel_MutexDestroy(shared.mutex);

  int32_t counter = 1;
  // The add returns the value from before it: 1 comes back and 0 is stored.
  EXPECT_EQ(Ostrel_AtomicAdd(&counter, -1), 1);
  EXPECT_EQ(counter, 0);
  Ostrel_AtomicStore(&counter, -7);
  EXPECT_EQ(Ostrel_AtomicLoad(&counter), -7);
}

TEST(Threads, ConditionsCarryWakeUpsBothWays) {
  HandOff hand_off{Ostrel_MutexCreate(), Ostrel_ConditionCreate(), 0, 0, 0};
  ASSERT_NE(hand_off.mutex, nullptr);
  ASSERT_NE(hand_off.condition, nullptr);
  OstrelThread* thread = Ostrel_ThreadCreate("taker", TakeNumbers, &hand_off);
  ASSERT_NE(thread, nullptr);
  for (int n = 1; n <= 200; ++n) {
    Ostrel_MutexLock(hand_off.mutex);
    hand_off.posted = n;
    // The taker cannot proceed until the wait below gives up the mutex. For n = 3 the main thread
    // waits while acknowledged is 2, so no number is overwritten before it is taken.
    Ostrel_ConditionBroadcast(hand_off.condition);
    while (hand_off.acknowledged < n) Ostrel_ConditionWait(hand_off.condition, hand_off.mutex);
    Ostrel_MutexUnlock(hand_off.mutex);
  }
  Ostrel_MutexLock(hand_off.mutex);
  // The loop ended with number 200 acknowledged, so the slot is empty and the stop mark replaces
  // nothing.
  hand_off.posted = -1;
  Ostrel_ConditionBroadcast(hand_off.condition);
  Ostrel_MutexUnlock(hand_off.mutex);
  EXPECT_EQ(Ostrel_ThreadJoin(thread), 0);
  EXPECT_EQ(hand_off.taken_sum, 200 * 201 / 2);
  Ostrel_ConditionDestroy(hand_off.condition);
  Ostrel_MutexDestroy(hand_off.mutex);
}

TEST(Timers, FourSlotsRepeatUntilDestroyed) {
  vantis_test::LogCapture log;
  // Refused requests use up no slot: the four timers created below still get numbers 1 to 4.
  EXPECT_EQ(Ostrel_TimerCreate(0, CountTick, nullptr), 0u);
  EXPECT_EQ(Ostrel_TimerCreate(5, nullptr, nullptr), 0u);
  std::atomic<int> ticks[4];
  for (std::atomic<int>& t : ticks) t.store(0);
  OstrelTimer timers[4];
  for (int i = 0; i < 4; ++i) {
    timers[i] = Ostrel_TimerCreate(2, CountTick, &ticks[i]);
    // Numbers start at 1, which leaves 0 to mean failure.
    EXPECT_EQ(timers[i], (OstrelTimer)(i + 1));
  }
  std::atomic<int> spare{0};
  EXPECT_EQ(Ostrel_TimerCreate(2, CountTick, &spare), 0u);
  EXPECT_TRUE(log.Contains("ostrel.sync: no free timer slot (max 4)"));

  // The deadline turns a timer that never ticks into a failed check rather than a hang.
  uint64_t deadline = SDL_GetTicks() + 5000;
  while (ticks[2].load() < 3 && SDL_GetTicks() < deadline) SDL_Delay(1);
  EXPECT_GE(ticks[2].load(), 3);  // repeats

  Ostrel_TimerDestroy(timers[2]);
  // Read once destroy has returned. The new timer in the same slot counts into spare, so a change
  // in ticks[2] could only come from the destroyed one.
  int after_destroy = ticks[2].load();
  EXPECT_EQ(Ostrel_TimerCreate(2, CountTick, &spare), 3u);  // the freed slot and number
  SDL_Delay(30);
  EXPECT_EQ(ticks[2].load(), after_destroy);  // never again after destroy
  deadline = SDL_GetTicks() + 5000;
  while (spare.load() < 1 && SDL_GetTicks() < deadline) SDL_Delay(1);
  EXPECT_GE(spare.load(), 1);

  // 0 and 5 lie outside the numbers 1 to 4 and must be harmless.
  Ostrel_TimerDestroy(0);
  Ostrel_TimerDestroy(5);
  for (OstrelTimer timer : {1u, 2u, 3u, 4u}) Ostrel_TimerDestroy(timer);
  Ostrel_TimerDestroy(1);  // already free
}
