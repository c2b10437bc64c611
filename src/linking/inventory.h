// Inventories: the file ("objects.inv", version 2) through which a set of
// documentation names its pages to other sets, written for this set and read
// for the sets its pages link to.
#ifndef KESTRIL_LINKING_INVENTORY_H_
#define KESTRIL_LINKING_INVENTORY_H_

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace kestril {

// The longest entry line read; a longer one is skipped, so that no field of
// an entry read is longer either.
constexpr size_t kLongestInventoryLine = 65535;

// One named thing of a set: the line `name domain:role priority uri display`.
struct InventoryEntry {
  std::string name;  // dotted, e.g. "Classes.TStream.Read"; may hold spaces
  std::string domain;
  std::string role;
  std::string priority = "1";  // as written: readers of the format keep it as text
  std::string uri;             // relative to the set's location; a "$" at its end stands for name
  std::string display_name;    // "-" when it is the name itself
};

// Writes an inventory one entry at a time. White space runs in the project,
// the version and the names become one space, and bytes that are not UTF-8
// become U+FFFD, so that every reader of the format reads back what was
// meant; a name that would still not read back (empty, or beginning with
// white space) is left out.
class InventoryWriter {
 public:
  void Add(const InventoryEntry& entry);

  // The bytes of the inventory of `project`: the four header lines, then the
  // entry lines compressed with zlib.
  std::string Finish(std::string_view project, std::string_view version) const;

 private:
  void AppendLine(const InventoryEntry& entry, std::string_view name, std::string_view display);

  std::string lines_;  // the entry lines, not yet compressed
};

// Reads the inventory `bytes` of the file `path`, handing each entry to
// `each` in the file's order, its uri as written ("$" not yet expanded). A
// bad header, a zlib stream that is corrupt or cut short, and a line that
// does not parse (naming its number) are errors naming `path`. Empty lines,
// and lines longer than kLongestInventoryLine, are skipped.
Status ParseInventory(std::string_view bytes, const std::string& path,
                      const std::function<void(const InventoryEntry&)>& each);

// The uri of `entry` with a "$" at its end replaced by the entry's name.
std::string ExpandedUri(const InventoryEntry& entry);

// The same into `out`, whose memory is kept for the next entry.
void AssignExpandedUri(std::string& out, const InventoryEntry& entry);

}  // namespace kestril

#endif  // KESTRIL_LINKING_INVENTORY_H_
