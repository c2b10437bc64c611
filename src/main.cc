#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "file_system.h"
#include "parallel.h"
#include "run.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // A write past a file size limit must fail like any other write, not kill the run.
  std::signal(SIGXFSZ, SIG_IGN);
  // A closed pipe on standard output is an output failure like a full disk:
  // reported, with exit status 1, rather than a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);

  kestril::RealFileSystem fs;
  kestril::RunEnvironment env;
  env.fs = &fs;
  env.console = &std::cout;
  env.program_dir = kestril::ExecutableDirectory();
  env.threads = kestril::DefaultThreadCount();

  // The progress line is for a person watching a terminal, never for a file or a pipe.
  std::unique_ptr<kestril::Progress> progress;
  if (::isatty(STDERR_FILENO)) {
    progress = std::make_unique<kestril::Progress>(
        [](std::string_view text) { (void)!::write(STDERR_FILENO, text.data(), text.size()); },
        std::chrono::seconds(1), std::chrono::milliseconds(200));
    env.progress = progress.get();
  }

  kestril::Status status = kestril::Run(std::vector<std::string>(argv + 1, argv + argc), env);
  progress.reset();
  std::cout.flush();
  return kestril::ExitStatusOf(status, std::cerr);
}
