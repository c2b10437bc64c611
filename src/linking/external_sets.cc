#include "linking/external_sets.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "base/ascii_case.h"
#include "base/escaping.h"
#include "linking/inventory.h"
#include "pages/name_hash.h"

namespace kestril {

namespace {

// What an entry scores when the qualifier ends its owner's name, and when it
// is the base class or one of its members.
constexpr int kQualifierScore = 12;
constexpr int kInheritedScore = 15;

// Whether `segment` is "..", each full stop written out or as %2E.
bool IsDotDot(std::string_view segment) {
  int dots = 0;
  while (!segment.empty()) {
    if (segment.front() == '.') {
      segment.remove_prefix(1);
    } else if (EqualFolded(segment.substr(0, 3), "%2E")) {
      segment.remove_prefix(3);
    } else {
      return false;
    }
    ++dots;
  }
  return dots == 2;
}

// Whether the qualifier ends the name of the owner of `name` (whose last
// segment is `last_size` bytes long) or, when that owner's name is shorter,
// begins `name`: the rule by which a qualifier picks among same-named pages.
bool QualifierMatches(std::string_view name, size_t last_size, std::string_view qualifier) {
  size_t n = qualifier.size();
  size_t owner_size = name.size() > last_size ? name.size() - last_size - 1 : 0;
  if (owner_size >= n && owner_size > 0) {
    return EqualFolded(name.substr(owner_size - n, n), qualifier);
  }
  return EqualFolded(name.substr(0, n), qualifier);
}

// Stands first in a uri kept for one that begins with the entry's name, its
// full stops written as "_": a control byte, which no uri kept can hold.
constexpr char kSpelledName = '\x01';

// `name` with its full stops written as "_".
void AppendSpelled(std::string& out, std::string_view name) {
  size_t from = out.size();
  out.append(name);
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), '.', '_');
}

// Whether `uri` begins with `name`, its full stops written as "_".
bool BeginsSpelled(std::string_view uri, std::string_view name) {
  if (uri.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (uri[i] != (name[i] == '.' ? '_' : name[i])) return false;
  }
  return true;
}

}  // namespace

bool StaysUnderLocation(std::string_view uri) {
  size_t path_end = uri.size();  // before the query or the anchor
  size_t first_colon = uri.size();
  size_t first_slash = uri.size();
  bool may_climb = false;  // holds a segment that may be ".."
  for (size_t i = 0; i < uri.size(); ++i) {
    unsigned char u = static_cast<unsigned char>(uri[i]);
    if (u > '?' && u != '\\' && u != 0x7F) continue;  // no byte below needs a look
    if (u < 0x20 || u == 0x7F || u == '\\') return false;
    if (i >= path_end) continue;
    if (u == '?' || u == '#') path_end = i;
    if (u == ':' && first_colon == uri.size()) first_colon = i;
    if (u == '/' && first_slash == uri.size()) first_slash = i;
    if ((u == '.' || u == '%') && (i == 0 || uri[i - 1] == '/')) may_climb = true;
  }
  std::string_view path = uri.substr(0, path_end);
  if (!path.empty() && path.front() == '/') return false;           // an absolute path, or "//host"
  if (first_colon < std::min(first_slash, path_end)) return false;  // a scheme
  while (may_climb && !path.empty()) {
    size_t end = path.find('/');
    if (IsDotDot(path.substr(0, end))) return false;
    path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
  }
  return true;
}

std::string DefaultLocation(std::string_view inventory_path) {
#ifdef _WIN32
  size_t slash = inventory_path.find_last_of("/\\");
#else
  size_t slash = inventory_path.rfind('/');
#endif
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(inventory_path.substr(0, slash));
}

Status ExternalSets::Add(FileSystem& fs, const std::string& path, std::string_view location) {
  std::string bytes;
  RETURN_IF_ERROR(fs.ReadFile(path, &bytes, nullptr));
  Set set;
  set.location = location;
  std::replace(set.location.begin(), set.location.end(), '\\', '/');
  if (!set.location.empty() && set.location.back() != '/') set.location += '/';
  set.first = static_cast<uint32_t>(entries_.size());
  size_t text_before = text_.size();
  ReserveText(bytes.size());
  bool too_large = false;
  std::string expanded;  // one for every entry, so that it keeps its memory
  Status status = ParseInventory(bytes, path, [&](const InventoryEntry& line) {
    if (line.domain == "std" || line.name.empty()) return;
    AssignExpandedUri(expanded, line);
    if (!StaysUnderLocation(expanded)) return;
    if (text_.size() > UINT32_MAX - kLongestInventoryLine) {
      too_large = true;
      return;
    }
    Entry entry;
    entry.begin = static_cast<uint32_t>(text_.size());
    entry.name_size = static_cast<uint16_t>(line.name.size());
    size_t dot = line.name.rfind('.');
    entry.last_offset = static_cast<uint16_t>(dot == std::string::npos ? 0 : dot + 1);
    bool own_name = line.display_name == "-";
    entry.display_size = static_cast<uint16_t>(own_name ? 0 : line.display_name.size());
    text_.append(line.name);
    std::string_view uri = line.uri;
    if (!line.name.empty() && BeginsSpelled(uri, line.name)) {
      text_ += kSpelledName;
      uri.remove_prefix(line.name.size());
    }
    text_.append(uri);
    entry.uri_size = static_cast<uint16_t>(text_.size() - entry.begin - entry.name_size);
    if (!own_name) text_.append(line.display_name);
    set.by_last.emplace_back(HashKey(NameHash(LastSegment(entry))),
                             static_cast<uint32_t>(entries_.size()));
    entries_.push_back(entry);
  });
  if (status.ok() && too_large) {
    status = Status::IoError("cannot read inventory '" + path +
                             "': its entries hold more than 4 GiB of text");
  }
  if (!status.ok()) {
    entries_.resize(set.first);
    text_.resize(text_before);
    return status;
  }
  set.end = static_cast<uint32_t>(entries_.size());
  // What the sets hold stays as long as the run: no room to spare. (The
  // text's room to spare was never touched, so it takes no memory.)
  entries_.shrink_to_fit();
  std::sort(set.by_last.begin(), set.by_last.end());
  set.by_last.shrink_to_fit();
  sets_.push_back(std::move(set));
  // At least 16 bits a name, as for the pages' names.
  size_t words = 1024;
  while (words * 4 < entries_.size()) words *= 2;
  filter_.assign(words, 0);
  for (const Set& each : sets_) {
    for (const auto& [key, entry] : each.by_last) AddToFilter(key);
  }
  return Status::Ok();
}

void ExternalSets::ReserveText(size_t compressed_size) {
  // Inventories compress about tenfold: room for what the entries keep, so
  // that the text is never copied as it grows.
  size_t room = std::min<size_t>(compressed_size, UINT32_MAX / 16) * 16;
  try {
    text_.reserve(text_.size() + room);
  } catch (const std::bad_alloc&) {
    // Then the text grows as it must.
  }
}

void ExternalSets::AddToFilter(uint32_t key) {
  filter_[key & (filter_.size() - 1)] |= FilterBits(key);
}

int ExternalSets::Score(const Entry& entry, std::string_view qualifier,
                        std::string_view base) const {
  std::string_view name = Piece(entry.begin, entry.name_size);
  std::string_view last = LastSegment(entry);
  if (!qualifier.empty()) {
    return QualifierMatches(name, last.size(), qualifier) ? kQualifierScore : 0;
  }
  if (base.empty()) return 0;
  if (EqualFolded(last, base)) return kInheritedScore;  // the base class itself
  std::string_view owner = name.substr(0, entry.last_offset == 0 ? 0 : entry.last_offset - 1);
  std::string_view owner_last = owner.substr(owner.rfind('.') + 1);
  return !owner.empty() && EqualFolded(owner_last, base) ? kInheritedScore : 0;
}

uint32_t ExternalSets::Choose(std::string_view last, uint64_t hash, std::string_view qualifier,
                              std::string_view base, std::vector<uint32_t>* ties,
                              bool enough_to_tell) const {
  if (ties) ties->clear();
  uint32_t key = HashKey(hash);
  // No entry scores above this, so two of it are a tie that nothing breaks.
  int top_score = !qualifier.empty() ? kQualifierScore : !base.empty() ? kInheritedScore : 0;
  for (const Set& set : sets_) {
    auto [lo, hi] =
        std::equal_range(set.by_last.begin(), set.by_last.end(), std::make_pair(key, uint32_t{0}),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    uint32_t best = kNone;
    int best_score = -1;
    // Entries of one hash stand in the set's order, as they were sorted with it.
    for (auto it = lo; it != hi; ++it) {
      const Entry& entry = entries_[it->second];
      if (!EqualFolded(LastSegment(entry), last)) continue;
      int score = Score(entry, qualifier, base);
      if (score > best_score) {
        best_score = score;
        best = it->second;
        if (ties) ties->clear();
      }
      if (ties && score == best_score) {
        ties->push_back(it->second);
        if (enough_to_tell && score == top_score && ties->size() == 2) break;
      }
    }
    if (best != kNone) return best;
  }
  return kNone;
}

size_t ExternalSets::SetOf(uint32_t entry) const {
  size_t set = 0;
  while (sets_[set].end <= entry) ++set;
  return set;
}

std::string ExternalSets::Uri(const Entry& entry) const {
  std::string_view kept = Piece(entry.begin + entry.name_size, entry.uri_size);
  if (kept.empty() || kept.front() != kSpelledName) return std::string(kept);
  std::string uri;
  AppendSpelled(uri, Piece(entry.begin, entry.name_size));
  return uri.append(kept.substr(1));
}

std::string ExternalSets::Href(uint32_t id) const {
  const Entry& entry = entries_[id];
  std::string href = sets_[SetOf(id)].location;
  std::string uri = Uri(entry);
  if (!uri.empty() && uri.back() == '$') {
    href.append(std::string_view(uri).substr(0, uri.size() - 1)).append(Name(id));
  } else {
    href.append(uri);
  }
  return href;
}

std::string_view ExternalSets::Name(uint32_t id) const {
  return Piece(entries_[id].begin, entries_[id].name_size);
}

void ExternalSets::AppendLinkHead(std::string& out, uint32_t id) const {
  const Entry& entry = entries_[id];
  out += "<a href=\"";
  AppendUrlEscaped(out, Href(id));
  out += "\" title=\"";
  std::string_view display =
      entry.display_size == 0
          ? Name(id)
          : Piece(entry.begin + entry.name_size + entry.uri_size, entry.display_size);
  AppendHtmlEscaped(out, display);
  out += "\">";
}

}  // namespace kestril
