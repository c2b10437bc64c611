// What differs between the systems kestril runs on, other than file access
// (file_system.h): path names, the console, the process and its memory. Each
// system has its own platform_<system>.cc.
#ifndef KESTRIL_OS_PLATFORM_H_
#define KESTRIL_OS_PLATFORM_H_

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kestril {

#ifdef _WIN32
// The separator appended to directories; "/" is accepted as well.
inline constexpr char kPathSeparator = '\\';
// File names that differ only in letter case name the same file.
inline constexpr bool kFileNamesIgnoreCase = true;
#else
inline constexpr char kPathSeparator = '/';
inline constexpr bool kFileNamesIgnoreCase = false;
#endif

// True for a character that separates directories in a path.
constexpr bool IsPathSeparator(char c) { return c == kPathSeparator || c == '/'; }

// Prepares the process before anything else runs: a failed write (to a file
// past its size limit, or to a closed pipe) is reported as an error instead
// of ending the process, and the console takes UTF-8 with the system's line
// ends.
void SetUpProcess();

// The command-line arguments that follow the program path, in UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// True when standard error is a terminal that a person watches.
bool ErrorStreamIsTerminal();

// Writes `text` to standard error at once, unbuffered.
void WriteToErrorStream(std::string_view text);

// The directory of the running executable, ending with a separator.
std::string ExecutableDirectory();

// The date of `when` in the user's short date format, a space, and its time
// in the user's long time format.
std::string LocalDateAndTime(std::time_t when);

// `size` bytes of zeroed memory for large, long-lived blocks, on huge pages
// where the system offers them; null when there is no memory.
char* AllocateLargeBlock(size_t size);
// Gives back a block from AllocateLargeBlock.
void FreeLargeBlock(char* block, size_t size);

}  // namespace kestril

#endif  // KESTRIL_OS_PLATFORM_H_
