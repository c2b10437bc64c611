// Inventory files for tests: written by kestril's own writer, or with entry
// lines as a test spells them.
#ifndef KESTRIL_TESTS_INVENTORY_FILES_H_
#define KESTRIL_TESTS_INVENTORY_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "linking/inventory.h"

namespace kestril::testing {

// The inventory InventoryWriter writes of `entries`.
std::string WrittenInventory(std::string_view project, std::string_view version,
                             const std::vector<InventoryEntry>& entries);

// `text` as a zlib stream, as an inventory's entry lines are stored.
std::string ZlibCompressed(std::string_view text);

}  // namespace kestril::testing

#endif  // KESTRIL_TESTS_INVENTORY_FILES_H_
