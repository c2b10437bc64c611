#include <windows.h>
// shellapi.h needs windows.h first.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "base/wide_text.h"
#include "os/platform.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace kestril {

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// A text of `n` characters and its terminating null, as the locale
// functions return it.
std::string LocaleText(const wchar_t* text, int n) {
  return n > 1 ? Narrow(text, static_cast<size_t>(n - 1)) : std::string();
}

}  // namespace

void SetUpProcess() {
  // Standard output and error stay in text mode, where every line end goes
  // out as CR LF, to a console, a file or a pipe alike.
  _setmode(_fileno(stdout), _O_TEXT);
  _setmode(_fileno(stderr), _O_TEXT);
  // Names and paths are UTF-8 inside; a console shows them as such. The
  // console outlives the run, so it gets its own code page back at the end.
  if (IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)) || IsConsole(GetStdHandle(STD_ERROR_HANDLE))) {
    static UINT console_code_page = GetConsoleOutputCP();
    std::atexit([] { SetConsoleOutputCP(console_code_page); });
    SetConsoleOutputCP(CP_UTF8);
  }
  // The progress line redraws itself with terminal control sequences.
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode;
  if (IsConsole(error) && GetConsoleMode(error, &mode))
    SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::vector<std::string> CommandLineArguments(int, char**) {
  // argv holds the arguments in the ANSI code page, which cannot hold every
  // name; the UTF-16 command line can.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i], wcslen(wide[i])));
  LocalFree(wide);
  return arguments;
}

bool ErrorStreamIsTerminal() { return IsConsole(GetStdHandle(STD_ERROR_HANDLE)); }

void WriteToErrorStream(std::string_view text) {
  DWORD written;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

std::string ExecutableDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return ".\\";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // cut short: a long path
  }
  std::string utf8 = Narrow(path.data(), path.size());
  return utf8.substr(0, utf8.find_last_of("\\/") + 1);
}

std::string LocalDateAndTime(std::time_t when) {
  // From time_t to the local SYSTEMTIME through the FILETIME epoch (1601).
  ULARGE_INTEGER ticks;
  ticks.QuadPart = (static_cast<ULONGLONG>(when) + 11644473600ULL) * 10000000ULL;
  FILETIME utc{ticks.LowPart, ticks.HighPart};
  FILETIME local;
  SYSTEMTIME time;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time))
    GetLocalTime(&time);
  wchar_t date[128];
  wchar_t clock[128];
  int date_length =
      GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, 128, nullptr);
  int clock_length = GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &time, nullptr, clock, 128);
  return LocaleText(date, date_length) + " " + LocaleText(clock, clock_length);
}

char* AllocateLargeBlock(size_t size) {
  // Large pages need a privilege few users hold; without it, ordinary ones.
  SIZE_T large_page = GetLargePageMinimum();
  if (large_page > 0 && size % large_page == 0) {
    void* data =
        VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
    if (data != nullptr) return static_cast<char*>(data);
  }
  return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void FreeLargeBlock(char* block, size_t) { VirtualFree(block, 0, MEM_RELEASE); }

}  // namespace kestril
