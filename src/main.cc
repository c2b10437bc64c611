#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "os/file_system.h"
#include "os/huge_page_heap.h"
#include "os/platform.h"
#include "run.h"

int main(int argc, char** argv) {
  kestril::StartWithHugePageHeap(argv);
  std::setlocale(LC_ALL, "");
  kestril::SetUpProcess();
  std::ios::sync_with_stdio(false);

  std::unique_ptr<kestril::FileSystem> fs = kestril::NewRealFileSystem();
  kestril::Leftovers leftovers;  // never destroyed but where sanitizers check the exit
  kestril::RunEnvironment env;
  env.fs = fs.get();
  env.leftovers = &leftovers;
  env.console = &std::cout;
  env.program_dir = kestril::ExecutableDirectory();
  env.threads = kestril::DefaultThreadCount();

  // The progress line is for a person watching a terminal, never for a file or a pipe.
  std::unique_ptr<kestril::Progress> progress;
  if (kestril::ErrorStreamIsTerminal()) {
    progress = std::make_unique<kestril::Progress>(
        kestril::WriteToErrorStream, std::chrono::seconds(1), std::chrono::milliseconds(200));
    env.progress = progress.get();
  }

  kestril::Status status = kestril::Run(kestril::CommandLineArguments(argc, argv), env);
  progress.reset();
  std::cout.flush();
  int exit_status = kestril::ExitStatusOf(status, std::cerr);
  if (kestril::kCheckedAtExit) return exit_status;
  // What the run left over goes back to the system with the process, at
  // once, instead of being freed piece by piece.
  std::fflush(nullptr);
  std::_Exit(exit_status);
}
