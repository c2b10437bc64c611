// The report of an earlier run that --baseline compares a run with.
#ifndef KESTRIL_REPORT_REPORT_BASELINE_H_
#define KESTRIL_REPORT_REPORT_BASELINE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/status.h"
#include "os/file_system.h"

namespace kestril {

// The ties a version-2 JSON report recorded: which word as written met which
// set of candidate files on which pages. Its directories are not kept: a
// baseline made on another machine, under another path, compares alike.
class ReportBaseline {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Reads the report at `path`. A file that is missing, is no JSON report or
  // is of another version is an error naming `path`.
  static Status Read(FileSystem& fs, const std::string& path, ReportBaseline* baseline);
  static Status Parse(std::string_view text, const std::string& path, ReportBaseline* baseline);

  // The baseline's number of the page with this file name, or kNone.
  uint32_t FileNumber(std::string_view file_name) const;
  // The baseline's number of the set of exactly these files (baseline
  // numbers, ascending), or kNone.
  uint32_t SetNumber(const std::vector<uint32_t>& files) const;
  // Whether `word` met set `set` on page `page` (baseline numbers).
  bool Knows(uint32_t set, std::string_view word, uint32_t page) const;

 private:
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };
  using Map = std::unordered_map<std::string, uint32_t, KeyHash, std::equal_to<>>;

  static std::string Key(uint32_t set, std::string_view word);

  Map file_numbers_;
  std::map<std::vector<uint32_t>, uint32_t> set_numbers_;  // sets sorted by number
  // By set number (four bytes) followed by the word: its pages, ascending.
  std::unordered_map<std::string, std::vector<uint32_t>, KeyHash, std::equal_to<>> pages_;
};

}  // namespace kestril

#endif  // KESTRIL_REPORT_REPORT_BASELINE_H_
