/*
 * Turns the pages of a tree, in tree order, into the bytes of an inventory. PageInventory refills
 * one entry per page and leaves its priority at "1" and its display name empty, which the writer
 * puts down as "-".
 */
#include "linking/page_inventory.h"

#include "linking/inventory.h"
#include "linking/link_markup.h"
#include "os/platform.h"
#include "pages/page_names.h"

namespace kestril {

std::string_view InventoryRole(const TFileItem& page) {
  if (!page.IsContainer()) return kLeafRole;
  // The pages that can be a base class.
  return page.OwnerCount == 2 ? kClassRole : kContainerRole;
}

std::string InventoryProject(std::string_view source_dir, std::string_view fallback) {
  while (!source_dir.empty() && IsPathSeparator(source_dir.back())) source_dir.remove_suffix(1);
  size_t start = source_dir.size();
  while (start > 0 && !IsPathSeparator(source_dir[start - 1])) --start;
  std::string_view name = source_dir.substr(start);
  // "docs/api/" gives "api"; a path of separators alone leaves nothing, and "." and ".." name no
  // directory, so these take the fallback.
  if (name.empty() || name == "." || name == "..") return std::string(fallback);
  return std::string(name);
}

std::string PageInventory(const PageTree& tree, const PageIndex& index, std::string_view project) {
  InventoryWriter writer;
  InventoryEntry entry;
  entry.domain = kInventoryDomain;
  std::string file_name;
  for (const TFileItem* page : tree.TreeOrder) {
    entry.name = index.DottedName(*page);
    entry.role = InventoryRole(*page);
    file_name.assign(page->FileName).append(kPageExtension);
    // AppendHrefEscaped appends, so the last page's uri must go first.
    entry.uri.clear();
    AppendHrefEscaped(entry.uri, file_name);
    writer.Add(entry);
  }
  return writer.Finish(project, "");
}

}  // namespace kestril
