// The inventory of this set's pages, for other sets to link to.
#ifndef KESTRIL_LINKING_PAGE_INVENTORY_H_
#define KESTRIL_LINKING_PAGE_INVENTORY_H_

#include <string>
#include <string_view>

#include "pages/page_index.h"
#include "pages/page_tree.h"

namespace kestril {

// The domain of the entries kestril writes, and their roles: what a page
// documents as far as its place in the tree tells.
inline constexpr std::string_view kInventoryDomain = "kestril";
inline constexpr std::string_view kClassRole = "class";          // a class page with members
inline constexpr std::string_view kContainerRole = "container";  // any other page with pages below
inline constexpr std::string_view kLeafRole = "leaf";            // a page with none below

// The role of `page` in the inventory.
std::string_view InventoryRole(const TFileItem& page);

// The name the inventory gives the set read from `source_dir`: its last
// directory name, or `fallback` when the path names none (".").
std::string InventoryProject(std::string_view source_dir, std::string_view fallback);

// The inventory file of every page of `tree`, in tree order: its dotted name,
// its role, and its file name as a link to it writes it.
std::string PageInventory(const PageTree& tree, const PageIndex& index, std::string_view project);

}  // namespace kestril

#endif  // KESTRIL_LINKING_PAGE_INVENTORY_H_
