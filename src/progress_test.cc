#include "progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kestril {
namespace {

using std::chrono::milliseconds;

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

TEST(ProgressTest, DrawsThePhaseAndCounterInPlaceAndClearsAtTheEnd) {
  Screen screen;
  {
    Progress progress(screen.Sink(), milliseconds(0), milliseconds(5));
    progress.StartPhase("Reading files...", 10);
    for (int i = 0; i < 3; ++i) progress.Advance();
    std::this_thread::sleep_for(milliseconds(100));
    progress.Interrupt([&] { screen.Sink()("Parsing files...\n"); });
    std::this_thread::sleep_for(milliseconds(100));  // drawn again below the line
  }
  std::string text = screen.Text();
  EXPECT_NE(text.find("\r\033[KReading files... 3/10 pages"), std::string::npos) << text;
  // Other output starts on a cleared line, and the line is cleared at the end.
  EXPECT_NE(text.find("pages\r\033[KParsing files...\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}

TEST(ProgressTest, CountsFromACounterOfTheCaller) {
  Screen screen;
  std::atomic<size_t> read{7};
  {
    Progress progress(screen.Sink(), milliseconds(0), milliseconds(5));
    progress.StartPhase("Reading files...", 10, &read);
    progress.Advance();  // the phase does not count by itself
    std::this_thread::sleep_for(milliseconds(100));
    progress.StopPhase();
    progress.StartPhase("Writing parsed files...", 10);
    progress.Advance();
    std::this_thread::sleep_for(milliseconds(100));
  }
  std::string text = screen.Text();
  EXPECT_NE(text.find("Reading files... 7/10 pages"), std::string::npos) << text;
  EXPECT_NE(text.find("Writing parsed files... 1/10 pages"), std::string::npos) << text;
}

TEST(ProgressTest, ShowsNothingOnAShortRun) {
  Screen screen;
  {
    Progress progress(screen.Sink(), milliseconds(10000), milliseconds(5));
    progress.StartPhase("Reading files...", 10);
    progress.Advance();
    std::this_thread::sleep_for(milliseconds(50));
    progress.StopPhase();
  }
  EXPECT_EQ(screen.Text(), "");
}

}  // namespace
}  // namespace kestril
