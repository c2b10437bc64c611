#include "pages/page_names.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "os/platform.h"

namespace kestril {

namespace {

// Appends the key of `name` to `keys`: the name with "_" as byte 0 (which no
// file name holds) and a-z folded, whose byte order is the FileList order.
void AppendFileListKey(std::string& keys, std::string_view name) {
  size_t start = keys.size();
  keys += name;
  for (size_t i = start; i < keys.size(); ++i) {
    keys[i] = keys[i] == '_' ? '\0' : static_cast<char>(AsciiFold(keys[i]));
  }
}

// Sorts [first, last) by `less`, in two halves on two threads for a long
// list when `threads` allows: the listing is the one phase that nothing else
// overlaps.
template <typename Iterator, typename Less>
void SortOnTwoThreads(Iterator first, Iterator last, Less less, unsigned threads) {
  constexpr std::ptrdiff_t kWorthASecondThread = 1 << 14;
  if (last - first < kWorthASecondThread || threads < 2) {
    std::sort(first, last, less);
    return;
  }
  Iterator middle = first + (last - first) / 2;
  std::thread lower;
  try {
    lower = std::thread([&] { std::sort(first, middle, less); });
  } catch (const std::system_error&) {
    std::sort(first, last, less);  // no second thread to be had
    return;
  }
  std::sort(middle, last, less);
  lower.join();
  std::inplace_merge(first, middle, last, less);
}

// Where file names ignore case, so does the page extension: "X.HTM" is the
// page X there.
bool HasPageExtension(std::string_view name) {
  if (name.size() < kPageExtension.size()) return false;
  std::string_view extension = name.substr(name.size() - kPageExtension.size());
  return kFileNamesIgnoreCase ? EqualFolded(extension, kPageExtension)
                              : extension == kPageExtension;
}

// True when `text` holds `owner` directly followed by "_".
bool ContainsChildPrefix(std::string_view text, std::string_view owner) {
  for (size_t at = text.find(owner); at != std::string_view::npos; at = text.find(owner, at + 1)) {
    if (at + owner.size() < text.size() && text[at + owner.size()] == '_') return true;
  }
  return false;
}

}  // namespace

bool IsPageFileName(const DirEntry& entry) {
  return !entry.is_directory && HasPageExtension(entry.name);
}

FileList ListPageFiles(const std::vector<DirEntry>& entries, std::vector<size_t>* sources,
                       unsigned threads) {
  // Sorting by a key whose plain byte order is the FileList order lets the
  // comparisons run as memory compares; the keys share one buffer. Of two
  // names equal but for case, the byte-smaller one stands first and is kept.
  struct Keyed {
    size_t offset;  // of the key in key_bytes
    size_t length;  // of the key and of the name without ".htm"
    size_t entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  std::string key_bytes;
  size_t name_bytes = 0;
  for (const DirEntry& entry : entries) name_bytes += entry.name.size();
  key_bytes.reserve(name_bytes);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!IsPageFileName(entries[i])) continue;
    std::string_view name(entries[i].name);
    name.remove_suffix(kPageExtension.size());
    keyed.push_back({key_bytes.size(), name.size(), i});
    AppendFileListKey(key_bytes, name);
  }
  auto key = [&](const Keyed& k) { return std::string_view(key_bytes).substr(k.offset, k.length); };
  auto name = [&](const Keyed& k) {
    return std::string_view(entries[k.entry].name).substr(0, k.length);
  };
  SortOnTwoThreads(
      keyed.begin(), keyed.end(),
      [&](const Keyed& a, const Keyed& b) {
        int order = key(a).compare(key(b));
        return order != 0 ? order < 0 : name(a) < name(b);
      },
      threads);
  FileList sorted;
  sorted.reserve(keyed.size());
  if (sources) sources->clear();
  for (size_t i = 0; i < keyed.size(); ++i) {
    if (i > 0 && key(keyed[i]) == key(keyed[i - 1])) continue;
    sorted.emplace_back(name(keyed[i]));
    if (sources) sources->push_back(keyed[i].entry);
  }
  return sorted;
}

int NameLevel(std::string_view name) {
  int level = 1;
  for (size_t underscore = name.find('_'); underscore != std::string_view::npos && level < 4;
       underscore = name.find('_', underscore + 1)) {
    ++level;
  }
  return level;
}

std::string_view NamePart(std::string_view name, int level) {
  if (level == -1) level = NameLevel(name);
  for (int i = 1; i < level; ++i) {
    size_t underscore = name.find('_');
    name = underscore == std::string_view::npos ? std::string_view() : name.substr(underscore + 1);
  }
  if (level < 4) name = name.substr(0, name.find('_'));
  return name;
}

bool HasChildPages(const FileList& files, size_t i) {
  if (i + 1 >= files.size()) return false;
  return ContainsChildPrefix(files[i + 1], files[i]);
}

bool IsChildName(std::string_view container_file_name, std::string_view file_name) {
  return ContainsChildPrefix(file_name, container_file_name);
}

}  // namespace kestril
