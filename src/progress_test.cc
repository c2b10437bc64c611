#include "progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace kestril {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class Screen {
 public:
  Progress::Sink Sink() {
    return [this](std::string_view text) {
      std::lock_guard<std::mutex> lock(mutex_);
      text_ += text;
    };
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

// The lines below are driven by a clock of the test's own: nothing depends
// on how fast this machine is.
const Progress::TimePoint kStart{};

TEST(ProgressTest, DrawsThePhaseAndCounterInPlaceAndClearsAtTheEnd) {
  Screen screen;
  {
    Progress progress(screen.Sink(), kStart);
    progress.StartPhase("Reading files...", 10);
    for (int i = 0; i < 3; ++i) progress.Advance();
    progress.Tick(kStart + milliseconds(200));
    progress.Interrupt([&] { screen.Sink()("Parsing files...\n"); });
    progress.Tick(kStart + milliseconds(400));  // drawn again below the line
  }
  EXPECT_EQ(screen.Text(),
            "\r\033[KReading files... 3/10 pages\r\033[KParsing files...\n"
            "\r\033[KReading files... 3/10 pages\r\033[K");
}

TEST(ProgressTest, CountsFromACounterOfTheCaller) {
  Screen screen;
  std::atomic<size_t> read{7};
  Progress progress(screen.Sink(), kStart);
  progress.StartPhase("Reading files...", 10, &read);
  progress.Advance();  // the phase does not count by itself
  progress.Tick(kStart);
  progress.StopPhase();
  progress.Tick(kStart);  // no phase: nothing drawn
  progress.StartPhase("Writing parsed files...", 10);
  progress.Advance();
  progress.Tick(kStart);
  EXPECT_EQ(screen.Text(),
            "\r\033[KReading files... 7/10 pages\r\033[K"
            "\r\033[KWriting parsed files... 1/10 pages");
}

TEST(ProgressTest, ShowsNothingOnAShortRun) {
  Screen screen;
  {
    Progress progress(screen.Sink(), kStart + seconds(1));
    progress.StartPhase("Reading files...", 10);
    progress.Advance();
    progress.Tick(kStart + milliseconds(999));
    progress.StopPhase();
  }
  EXPECT_EQ(screen.Text(), "");
}

TEST(ProgressTest, ItsOwnThreadRedrawsTheLine) {
  Screen screen;
  {
    Progress progress(screen.Sink(), milliseconds(0), milliseconds(1));
    progress.StartPhase("Reading files...", 10);
    progress.Advance();
    // However loaded the machine, the thread draws the line sooner or later.
    for (int wait = 0; wait < 6000 && screen.Text().empty(); ++wait) {
      std::this_thread::sleep_for(milliseconds(5));
    }
  }
  std::string text = screen.Text();
  EXPECT_EQ(text.rfind("\r\033[KReading files... 1/10 pages", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}

}  // namespace
}  // namespace kestril
