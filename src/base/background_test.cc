/*
 * Checks Background with one thread, where Wait runs the work itself, and with more, where another
 * thread runs it: the result, a throw, and destruction without Wait.
 */
#include "base/background.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <thread>

namespace kestril {
namespace {

TEST(BackgroundTest, WaitGivesTheResultOfWorkDoneOnceOnTheThreadItWasGiven) {
  struct Case {
    unsigned threads;
    bool beside;  // the work runs on a thread of its own
  };
  for (Case c : {Case{1, false}, Case{2, true}, Case{4, true}}) {
    int runs = 0;
    std::thread::id worked_on;
    Background<int> work(c.threads, [&] {
      ++runs;
      worked_on = std::this_thread::get_id();
      return 42;
    });
    EXPECT_EQ(work.Wait(), 42) << c.threads;
    // The second Wait finds the result stored, so runs stays 1.
    EXPECT_EQ(work.Wait(), 42) << c.threads;
    EXPECT_EQ(runs, 1) << c.threads;
    EXPECT_EQ(worked_on != std::this_thread::get_id(), c.beside) << c.threads;
  }
}

TEST(BackgroundTest, WhatTheWorkThrowsIsThrownByWait) {
  for (unsigned threads : {1u, 2u}) {
    Background<int> work(threads, []() -> int { throw std::bad_alloc(); });
    EXPECT_THROW(work.Wait(), std::bad_alloc) << threads;
  }
}

TEST(BackgroundTest, WorkNeverWaitedForIsFinishedBeforeItsStateGoes) {
  // Declared outside the block so that it outlives work, whose destructor joins the thread before
  // the check below reads it.
  int result = 0;
  {
    Background<bool> work(2, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      result = 7;
      return true;
    });
  }
  EXPECT_EQ(result, 7);
}

}  // namespace
}  // namespace kestril
