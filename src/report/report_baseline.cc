/*
 * Turns the JSON text of an earlier report into tables that tell which word met which candidate
 * set on which page. Read loads the file and Parse does the rest: it collects the members into a
 * Parsed, checks the version, the syntax and the numbers, and only then fills the baseline, so a
 * refused report leaves the caller's object as it was. A lookup goes in two steps: FileNumber and
 * SetNumber translate names and sets into the baseline's own numbers, which Knows then takes.
 */
#include "report/report_baseline.h"

#include <algorithm>

#include "base/json_reader.h"

namespace kestril {

namespace {

constexpr uint64_t kVersion = 2;

// What the members of a report hold, before their numbers are checked
// against each other.
struct Parsed {
  // Kept apart from `version`, so that a report without the member gets an error of its own.
  bool has_version = false;
  uint64_t version = 0;
  std::vector<std::string> files;
  std::vector<std::vector<uint32_t>> sets;
  struct Entry {
    std::string word;
    uint64_t set = 0;
    std::vector<uint32_t> pages;
  };
  std::vector<Entry> entries;
};

// Refusing kNone itself keeps it free to mean "not found", and makes the cast lossless.
bool ReadNumber(JsonReader& reader, uint32_t* number) {
  uint64_t value = 0;
  if (!reader.ReadUnsigned(&value) || value >= ReportBaseline::kNone) return false;
  *number = static_cast<uint32_t>(value);
  return true;
}

// The members may come in any order; each flag takes the result of its read, and a missing one
// fails the entry.
bool ReadEntry(JsonReader& reader, Parsed::Entry* entry) {
  bool has_word = false, has_set = false, has_pages = false;
  return reader.ReadObject([&](const std::string& name) {
    if (name == "word") return has_word = reader.ReadString(&entry->word);
    if (name == "candidate_set") return has_set = reader.ReadUnsigned(&entry->set);
    if (name == "pages") {
      return has_pages = reader.ReadArray([&] {
        uint32_t page = 0;
        uint64_t occurrences = 0;
        size_t field = 0;
        // A page is a pair such as [4, 9]: page 4, nine occurrences. Further numbers are still
        // read, but `field` then passes 2 and the pair is refused, as is a lone number.
        bool ok = reader.ReadArray([&] {
          ++field;
          return field == 1 ? ReadNumber(reader, &page) : reader.ReadUnsigned(&occurrences);
        });
        entry->pages.push_back(page);
        return ok && field == 2;
      });
    }
    return reader.Skip();
  }) && has_word &&
         has_set && has_pages;
}

// The version is stored as soon as it is met, so Parse can name it even when the text after it
// does not read.
bool ReadReport(JsonReader& reader, Parsed* parsed) {
  return reader.ReadObject([&](const std::string& name) {
    if (name == "kestril_report") {
      parsed->has_version = true;
      return reader.ReadUnsigned(&parsed->version);
    }
    if (name == "files") {
      return reader.ReadArray([&] {
        parsed->files.emplace_back();
        return reader.ReadString(&parsed->files.back());
      });
    }
    if (name == "candidate_sets") {
      return reader.ReadArray([&] {
        parsed->sets.emplace_back();
        return reader.ReadArray([&] {
          parsed->sets.back().emplace_back();
          return ReadNumber(reader, &parsed->sets.back().back());
        });
      });
    }
    if (name == "ambiguous") {
      return reader.ReadArray([&] {
        parsed->entries.emplace_back();
        return ReadEntry(reader, &parsed->entries.back());
      });
    }
    return reader.Skip();
  }) && reader.AtEnd();
}

// Every number names a file or set that the report has.
bool NumbersInRange(const Parsed& parsed) {
  size_t files = parsed.files.size();
  for (const std::vector<uint32_t>& set : parsed.sets) {
    for (uint32_t file : set) {
      if (file >= files) return false;
    }
  }
  for (const Parsed::Entry& entry : parsed.entries) {
    if (entry.set >= parsed.sets.size()) return false;
    for (uint32_t page : entry.pages) {
      if (page >= files) return false;
    }
  }
  return true;
}

}  // namespace

// The number takes a fixed four bytes, so no word can run into it and two different pairs never
// share a key. The bytes are in the machine's own order, which is enough for keys that stay in
// memory.
std::string ReportBaseline::Key(uint32_t set, std::string_view word) {
  std::string key(reinterpret_cast<const char*>(&set), sizeof set);
  return key.append(word);
}

Status ReportBaseline::Read(FileSystem& fs, const std::string& path, ReportBaseline* baseline) {
  std::string text;
  RETURN_IF_ERROR(fs.ReadFile(path, &text, nullptr));
  return Parse(text, path, baseline);
}

Status ReportBaseline::Parse(std::string_view text, const std::string& path,
                             ReportBaseline* baseline) {
  Parsed parsed;
  JsonReader reader(text);
  bool read = ReadReport(reader, &parsed);
  // Asked before `read`: a report of another version may be shaped differently, and its version
  // explains more than a byte position.
  if (parsed.has_version && parsed.version != kVersion) {
    return Status::IoError("cannot use baseline '" + path + "': a report of version " +
                           std::to_string(parsed.version) + ", not " + std::to_string(kVersion));
  }
  if (!read) {
    return Status::IoError("cannot use baseline '" + path + "': not a kestril report (at byte " +
                           std::to_string(reader.where()) + ")");
  }
  if (!parsed.has_version) {
    return Status::IoError("cannot use baseline '" + path +
                           "': not a kestril report (no \"kestril_report\")");
  }
  // The loops below index by these numbers without checking them again.
  if (!NumbersInRange(parsed)) {
    return Status::IoError("cannot use baseline '" + path +
                           "': not a kestril report (a number names no file or set)");
  }
  *baseline = ReportBaseline();
  for (size_t i = 0; i < parsed.files.size(); ++i) {
    baseline->file_numbers_.emplace(std::move(parsed.files[i]), static_cast<uint32_t>(i));
  }
  // Sets are compared as sets: a set listed twice is known by its first number.
  std::vector<uint32_t> canonical_set(parsed.sets.size());
  for (size_t i = 0; i < parsed.sets.size(); ++i) {
    // Sorting and dropping repeats gives equal sets equal vectors, as the map needs: [3, 1, 3]
    // becomes [1, 3].
    std::vector<uint32_t>& set = parsed.sets[i];
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    // emplace keeps an existing number: with sets [2, 1] and [1, 2], both positions get 0.
    canonical_set[i] = baseline->set_numbers_.emplace(set, static_cast<uint32_t>(i)).first->second;
  }
  for (Parsed::Entry& entry : parsed.entries) {
    // Entries of one word whose sets turned out equal meet under one key, so their pages are
    // joined.
    std::vector<uint32_t>& pages = baseline->pages_[Key(canonical_set[entry.set], entry.word)];
    pages.insert(pages.end(), entry.pages.begin(), entry.pages.end());
  }
  // Knows searches by halves, which needs ascending pages.
  for (auto& [key, pages] : baseline->pages_) {
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  }
  return Status::Ok();
}

uint32_t ReportBaseline::FileNumber(std::string_view file_name) const {
  auto found = file_numbers_.find(file_name);
  return found == file_numbers_.end() ? kNone : found->second;
}

// The files must be ascending and without repeats, as Parse stored them; the same files in another
// order give kNone.
uint32_t ReportBaseline::SetNumber(const std::vector<uint32_t>& files) const {
  auto found = set_numbers_.find(files);
  return found == set_numbers_.end() ? kNone : found->second;
}

// A page of kNone is never found, since ReadNumber lets no such page in.
bool ReportBaseline::Knows(uint32_t set, std::string_view word, uint32_t page) const {
  auto found = pages_.find(Key(set, word));
  return found != pages_.end() &&
         std::binary_search(found->second.begin(), found->second.end(), page);
}

}  // namespace kestril
