// Other documentation sets that words may link to, through their
// inventories: only a word that names no page of this set is looked up here.
#ifndef KESTRIL_LINKING_EXTERNAL_SETS_H_
#define KESTRIL_LINKING_EXTERNAL_SETS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "os/file_system.h"
#include "report/ambiguity_report.h"

namespace kestril {

// True when `uri`, put after a set's location, stays below that location:
// it names no scheme or host, is no absolute path, has no ".." segment
// (written out or percent-encoded) and holds no control byte.
bool StaysUnderLocation(std::string_view uri);

// The location of the set whose inventory is at `inventory_path` when none
// is given: the directory of the path as written, or "." without one.
std::string DefaultLocation(std::string_view inventory_path);

// The entries of the inventories given, by the last segment of their names
// (after the last "."), compared in ASCII upper case like page names. Read
// from many threads at once once filled.
class ExternalSets final : public ExternalEntries {
 public:
  static constexpr uint32_t kNone = ExternalEntries::kNone;

  // Reads the inventory at `path` and adds its entries that name API items
  // (every domain but "std", which holds labels, documents and terms), to be
  // linked under `location`. An entry whose uri would leave the location is
  // left out. Sets added earlier are preferred to later ones.
  Status Add(FileSystem& fs, const std::string& path, std::string_view location);

  bool empty() const { return sets_.empty(); }
  size_t entry_count() const { return entries_.size(); }

  // False when no entry's last segment has NameHash `hash`; true says
  // nothing for certain.
  bool MayName(uint64_t hash) const {
    uint32_t key = HashKey(hash);
    uint64_t bits = FilterBits(key);
    return !sets_.empty() && (filter_[key & (filter_.size() - 1)] & bits) == bits;
  }

  // Chooses among the entries whose last segment is `last` (its NameHash is
  // `hash`) in the first set that has any. With a `qualifier` (a word's text
  // before its last ".", ASCII upper case) an entry scores when the
  // qualifier ends the name of its owner (the name before its last
  // segment). Without one, an entry scores when it is `base` or a member of
  // an entry named `base` (the base class, in any case, that the page's
  // inheritance chain ends in without a page in this set; empty for none).
  // Returns the first entry of the best score in the set's order, or kNone
  // when no entry is named so; `*ties` (when given) gets every entry of that
  // score, and the return is the first of them also when there are several.
  // With `enough_to_tell`, `*ties` may stop at the first two, which tell a
  // tie as well as all of them: a common member name has hundreds.
  uint32_t Choose(std::string_view last, uint64_t hash, std::string_view qualifier,
                  std::string_view base, std::vector<uint32_t>* ties,
                  bool enough_to_tell = false) const;

  // The opening tag of a link to `entry`: its href the set's location, "/"
  // and the entry's uri; its title the entry's display name (its name when
  // that is "-").
  void AppendLinkHead(std::string& out, uint32_t entry) const;

  // What the link to `entry` points at, as AppendLinkHead writes it
  // (unescaped): the location and the uri.
  std::string Href(uint32_t entry) const override;
  std::string_view Name(uint32_t entry) const override;

 private:
  struct Entry {
    uint32_t begin = 0;         // of its name in text_, followed by its uri and display name
    uint16_t name_size = 0;     // lines are far shorter than 64 KiB
    uint16_t last_offset = 0;   // where its last segment begins in the name
    uint16_t uri_size = 0;      // as kept (see Uri), "$" not expanded
    uint16_t display_size = 0;  // 0 for "-"
  };
  struct Set {
    std::string location;  // ending with "/", or empty
    uint32_t first = 0;    // its entries: entries_[first .. end)
    uint32_t end = 0;
    // (hash of the folded last segment, entry), sorted.
    std::vector<std::pair<uint32_t, uint32_t>> by_last;
  };

  // The part of a name hash the sets sort by; the filter takes its bits from it too.
  static uint32_t HashKey(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
  static uint64_t FilterBits(uint32_t key) {
    return (uint64_t{1} << ((key >> 20) & 63)) | (uint64_t{1} << ((key >> 26) & 63));
  }

  std::string_view Piece(size_t begin, size_t size) const {
    return std::string_view(text_).substr(begin, size);
  }
  std::string_view LastSegment(const Entry& entry) const {
    return Piece(entry.begin + entry.last_offset, entry.name_size - entry.last_offset);
  }
  // The entry's uri as written, "$" not expanded.
  std::string Uri(const Entry& entry) const;
  int Score(const Entry& entry, std::string_view qualifier, std::string_view base) const;
  size_t SetOf(uint32_t entry) const;
  void AddToFilter(uint32_t key);
  // Makes room in text_ for the entries of an inventory of `compressed_size` bytes.
  void ReserveText(size_t compressed_size);

  // Every entry's name, uri and display name, one after the other. A uri
  // that begins with the name, its full stops written as "_" (as the file
  // names of kestril's pages are), is kept as kSpelledName and the rest.
  std::string text_;
  std::vector<Entry> entries_;
  std::vector<Set> sets_;
  std::vector<uint64_t> filter_ = std::vector<uint64_t>(1024, 0);
};

}  // namespace kestril

#endif  // KESTRIL_LINKING_EXTERNAL_SETS_H_
