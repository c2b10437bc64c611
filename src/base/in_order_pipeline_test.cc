#include "base/in_order_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace kestril {
namespace {

// Runs a pipeline whose commit fails at `fail_at` (if below count), with a
// follow where asked, and records what a correct pipeline must guarantee.
struct Observed {
  std::vector<size_t> commits;          // in the order they ran
  std::vector<size_t> follows;          // in the order they ran
  bool followed_uncommitted = false;    // follow(i) did not see what commit(i) wrote
  bool follows_overlapped = false;      // two follows ran at the same time
  std::vector<int> produce_calls;       // by index
  size_t max_produced = 0;              // the highest index produced, plus one
  bool produced_beyond_window = false;  // produce(i) ran before i - window + 1 were committed
  bool committed_unproduced = false;    // commit(i) did not see what produce(i) wrote
  bool commits_overlapped = false;      // two commits ran at the same time
  bool workers_out_of_range = false;    // a worker number of threads or more
  Status status;
};

using Follows = InOrderPipeline::Follows;

Observed RunPipeline(size_t count, unsigned threads, size_t window, size_t fail_at,
                     std::chrono::microseconds commit_delay = {}, bool with_follow = false,
                     std::chrono::microseconds follow_delay = {},
                     Follows follows = Follows::kOnTheWorkers) {
  Observed seen;
  seen.produce_calls.assign(count, 0);
  std::vector<size_t> results(count, 0);       // written by produce, read by commit: no atomics
  std::vector<size_t> commit_marks(count, 0);  // written by commit, read by follow
  std::atomic<size_t> committed{0}, followed{0};
  std::atomic<size_t>& done = with_follow ? followed : committed;
  std::atomic<bool> in_follow{false};
  InOrderPipeline::Follow follow;
  if (with_follow) {
    follow = [&](size_t i) {
      if (in_follow.exchange(true)) seen.follows_overlapped = true;
      if (follow_delay.count() > 0) std::this_thread::sleep_for(follow_delay);
      seen.follows.push_back(i);
      if (commit_marks[i] != i + 1) seen.followed_uncommitted = true;
      followed.fetch_add(1);
      in_follow = false;
    };
  }
  std::atomic<size_t> max_produced{0};
  std::atomic<bool> beyond_window{false}, bad_worker{false}, in_commit{false}, overlapped{false};
  std::vector<std::atomic<int>> calls(count);
  seen.status =
      InOrderPipeline(count, threads, window, follows)
          .Run(
              [&](size_t i, unsigned worker) {
                if (i >= done.load() + window) beyond_window = true;
                if (worker >= threads) bad_worker = true;
                calls[i].fetch_add(1);
                results[i] = i * 7 + 1;
                size_t seen_max = max_produced.load();
                while (seen_max < i + 1 && !max_produced.compare_exchange_weak(seen_max, i + 1)) {
                }
              },
              [&](size_t i) {
                if (in_commit.exchange(true)) overlapped = true;
                if (commit_delay.count() > 0) std::this_thread::sleep_for(commit_delay);
                seen.commits.push_back(i);
                if (results[i] != i * 7 + 1) seen.committed_unproduced = true;
                Status status = Status::Ok();
                if (i == fail_at) status = Status::IoError("item " + std::to_string(i));
                if (status.ok()) committed.fetch_add(1);
                commit_marks[i] = i + 1;
                in_commit = false;
                return status;
              },
              follow);
  for (size_t i = 0; i < count; ++i) seen.produce_calls[i] = calls[i].load();
  seen.max_produced = max_produced.load();
  seen.produced_beyond_window = beyond_window.load();
  seen.workers_out_of_range = bad_worker.load();
  seen.commits_overlapped = overlapped.load();
  return seen;
}

std::vector<size_t> Iota(size_t n) {
  std::vector<size_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

// No index reaches this value, so the comparison with fail_at never holds.
constexpr size_t kNoFailure = SIZE_MAX;

TEST(InOrderPipelineTest, CommitsEveryItemOnceInOrderWithinTheWindow) {
  struct Case {
    const char* name;
    size_t count;
    unsigned threads;
    size_t window;
    std::chrono::microseconds commit_delay;
    bool with_follow = false;
    std::chrono::microseconds follow_delay = {};
  };
  using std::chrono::microseconds;
  const Case cases[] = {
      {"many workers", 20000, 8, 256, {}},
      {"one worker", 1000, 1, 256, {}},
      {"a window of one page", 300, 4, 1, {}},
      {"a slow committer", 200, 4, 3, microseconds(500)},
      {"fewer items than a batch", 3, 2, 256, {}},
      {"nothing to do", 0, 2, 256, {}},
      {"many workers, followed", 20000, 8, 256, {}, true},
      {"one worker, followed", 1000, 1, 256, {}, true},
      {"a window of one page, followed", 300, 4, 1, {}, true},
      {"a slow follower", 200, 4, 3, {}, true, microseconds(500)},
      {"a slow committer, followed", 200, 4, 3, microseconds(500), true},
      {"nothing to do, followed", 0, 2, 256, {}, true},
  };
  for (const Case& c : cases) {
    for (Follows follows : {Follows::kOnTheWorkers, Follows::kOnAThreadOfTheirOwn}) {
      std::string name = std::string(c.name) +
                         (follows == Follows::kOnTheWorkers ? "" : ", on a thread of their own");
      Observed seen = RunPipeline(c.count, c.threads, c.window, kNoFailure, c.commit_delay,
                                  c.with_follow, c.follow_delay, follows);
      EXPECT_TRUE(seen.status.ok()) << name;
      EXPECT_EQ(seen.commits, Iota(c.count)) << name;
      EXPECT_EQ(seen.follows, c.with_follow ? Iota(c.count) : std::vector<size_t>()) << name;
      EXPECT_FALSE(seen.followed_uncommitted) << name;
      EXPECT_FALSE(seen.follows_overlapped) << name;
      EXPECT_EQ(seen.produce_calls, std::vector<int>(c.count, 1)) << name;
      EXPECT_FALSE(seen.produced_beyond_window) << name;
      EXPECT_FALSE(seen.committed_unproduced) << name;
      EXPECT_FALSE(seen.commits_overlapped) << name;
      EXPECT_FALSE(seen.workers_out_of_range) << name;
    }
  }
}

TEST(InOrderPipelineTest, AFailedCommitStopsEverythingAfterIt) {
  struct Case {
    const char* name;
    size_t count;
    unsigned threads;
    size_t window;
    size_t fail_at;
    bool with_follow = false;
  };
  const Case cases[] = {
      {"in the middle", 5000, 4, 16, 2500},
      {"the first item", 100, 4, 16, 0},
      {"the last item", 100, 4, 16, 99},
      {"a window of one page", 100, 3, 1, 40},
      {"in the middle, followed", 5000, 4, 16, 2500, true},
      {"the first item, followed", 100, 4, 16, 0, true},
      {"a window of one page, followed", 100, 3, 1, 40, true},
  };
  for (const Case& c : cases) {
    for (Follows follows : {Follows::kOnTheWorkers, Follows::kOnAThreadOfTheirOwn}) {
      std::string name = std::string(c.name) +
                         (follows == Follows::kOnTheWorkers ? "" : ", on a thread of their own");
      Observed seen =
          RunPipeline(c.count, c.threads, c.window, c.fail_at, {}, c.with_follow, {}, follows);
      EXPECT_EQ(seen.status.message(), "item " + std::to_string(c.fail_at)) << name;
      EXPECT_EQ(seen.commits, Iota(c.fail_at + 1)) << name;
      // Every item committed is followed, and the failed one is not.
      EXPECT_EQ(seen.follows, c.with_follow ? Iota(c.fail_at) : std::vector<size_t>()) << name;
      // Only items started before the failure can have been produced.
      EXPECT_LE(seen.max_produced, c.fail_at + c.window) << name;
      for (size_t i = 0; i <= c.fail_at; ++i) EXPECT_EQ(seen.produce_calls[i], 1) << name << i;
      EXPECT_FALSE(seen.produced_beyond_window) << name;
      EXPECT_FALSE(seen.commits_overlapped) << name;
    }
  }
}

// A follow that throws (out of memory, say) ends the run like a failed
// commit, and Run throws it once every thread has stopped, wherever the
// follows run: nothing is produced or committed far past it, and no thread
// is left waiting for the window.
TEST(InOrderPipelineTest, AFollowThatThrowsEndsTheRun) {
  for (Follows follows : {Follows::kOnTheWorkers, Follows::kOnAThreadOfTheirOwn}) {
    constexpr size_t kThrowAt = 300, kWindow = 8;
    std::atomic<size_t> most_committed{0};
    std::vector<size_t> followed;
    bool thrown = false;
    try {
      Status ended = InOrderPipeline(5000, 4, kWindow, follows)
                         .Run([](size_t, unsigned) {},
                              [&](size_t i) {
                                most_committed = std::max(most_committed.load(), i + 1);
                                return Status::Ok();
                              },
                              [&](size_t i) {
                                if (i == kThrowAt) throw std::bad_alloc();
                                followed.push_back(i);
                              });
      ADD_FAILURE() << "returned " << ended.message();
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(followed, Iota(kThrowAt));
    EXPECT_LE(most_committed.load(), kThrowAt + kWindow);
  }
}

// Items whose produce blocks until `threads` of them run at once: a pipeline
// that lets fewer run side by side (taking several items per worker, say)
// leaves them waiting until the deadline and is caught here.
TEST(InOrderPipelineTest, AsManyItemsAsTheWindowHoldsAreProducedAtOnce) {
  struct Case {
    const char* name;
    unsigned threads;
    size_t window;
  };
  const Case cases[] = {
      {"the window wider than the workers", 4, 64},
      {"as many workers as the window holds", 6, 6},
  };
  for (const Case& c : cases) {
    std::atomic<unsigned> running{0}, most_at_once{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Status status = InOrderPipeline(100, c.threads, c.window)
                        .Run(
                            [&](size_t i, unsigned) {
                              unsigned now = running.fetch_add(1) + 1;
                              unsigned most = most_at_once.load();
                              while (most < now && !most_at_once.compare_exchange_weak(most, now)) {
                              }
                              // The first items wait for one another.
                              while (i < c.threads && most_at_once.load() < c.threads &&
                                     std::chrono::steady_clock::now() < deadline) {
                                std::this_thread::yield();
                              }
                              running.fetch_sub(1);
                            },
                            [](size_t) { return Status::Ok(); });
    EXPECT_TRUE(status.ok()) << c.name;
    EXPECT_EQ(most_at_once.load(), c.threads) << c.name;
  }
}

// A worker waiting for the window must be let go as soon as the window
// reaches its item, not once the commits in progress are done: here the
// commit of item 1 waits for item 2 to be started, which the window allows
// from the commit of item 0 on.
TEST(InOrderPipelineTest, AWaitingWorkerStartsAsSoonAsTheWindowReachesIt) {
  for (bool with_follow : {false, true}) {
    std::atomic<bool> produced_1{false}, started_2{false};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto wait_for = [&](const std::atomic<bool>& flag) {
      while (!flag.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      return flag.load();
    };
    bool started_in_time = false;
    InOrderPipeline::Follow follow;
    if (with_follow) follow = [](size_t) {};
    Status status = InOrderPipeline(3, 2, 2).Run(
        [&](size_t i, unsigned) {
          if (i == 2) started_2 = true;
          if (i == 1) produced_1 = true;
        },
        [&](size_t i) {
          if (i == 0) wait_for(produced_1);  // so that one run of commits goes on to item 1
          if (i == 1) started_in_time = wait_for(started_2);
          return Status::Ok();
        },
        follow);
    EXPECT_TRUE(status.ok());
    EXPECT_TRUE(started_in_time) << (with_follow ? "followed" : "not followed");
  }
}

}  // namespace
}  // namespace kestril
