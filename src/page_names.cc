#include "page_names.h"

#include <algorithm>

namespace kestril {

namespace {

// The name with "_" as byte 0 (which no file name holds) and a-z folded:
// its byte order is the FileList order.
std::string FileListKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c == '_') {
      c = 0;
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return key;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// True when `text` holds `owner` directly followed by "_".
bool ContainsChildPrefix(std::string_view text, std::string_view owner) {
  for (size_t at = text.find(owner); at != std::string_view::npos; at = text.find(owner, at + 1)) {
    if (at + owner.size() < text.size() && text[at + owner.size()] == '_') return true;
  }
  return false;
}

}  // namespace

std::string AsciiUpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool IsPageFileName(const DirEntry& entry) {
  return !entry.is_directory && EndsWith(entry.name, kPageExtension);
}

FileList ListPageFiles(const std::vector<DirEntry>& entries) {
  FileList names;
  for (const DirEntry& entry : entries) {
    if (IsPageFileName(entry)) names.push_back(entry.name.substr(0, entry.name.size() - 4));
  }
  // Sorting by a key whose plain byte order is the FileList order lets the
  // comparisons run as memory compares. Of two names equal but for case, the
  // byte-smaller one stands first and is the one kept.
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string& name : names) {
    std::string key = FileListKey(name);
    keyed.emplace_back(std::move(key), std::move(name));
  }
  std::sort(keyed.begin(), keyed.end());
  FileList sorted;
  sorted.reserve(keyed.size());
  for (size_t i = 0; i < keyed.size(); ++i) {
    if (i > 0 && keyed[i].first == keyed[i - 1].first) continue;
    sorted.push_back(std::move(keyed[i].second));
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

std::string NamePart(std::string_view name, int level) {
  if (level == -1) level = NameLevel(name);
  for (int i = 1; i < level; ++i) {
    size_t underscore = name.find('_');
    name = underscore == std::string_view::npos ? std::string_view() : name.substr(underscore + 1);
  }
  if (level < 4) name = name.substr(0, name.find('_'));
  return std::string(name);
}

bool HasChildPages(const FileList& files, size_t i) {
  if (i + 1 >= files.size()) return false;
  return ContainsChildPrefix(files[i + 1], files[i]);
}

bool IsChildName(std::string_view container_file_name, std::string_view file_name) {
  return ContainsChildPrefix(file_name, container_file_name);
}

}  // namespace kestril
