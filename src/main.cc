#include <clocale>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "file_system.h"
#include "parallel.h"
#include "run.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // A write past a file size limit must fail like any other write, not kill the run.
  std::signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);

  kestril::RealFileSystem fs;
  kestril::RunEnvironment env;
  env.fs = &fs;
  env.console = &std::cout;
  env.program_dir = kestril::ExecutableDirectory();
  env.threads = kestril::DefaultThreadCount();

  kestril::Status status = kestril::Run(std::vector<std::string>(argv + 1, argv + argc), env);
  std::cout.flush();
  return kestril::ExitStatus(status, std::cerr);
}
