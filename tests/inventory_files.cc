/*
 * Builds inventory bytes in memory for tests, either a whole file through InventoryWriter or just
 * a compressed block to put after a header.
 */
#include "inventory_files.h"

#include <zlib.h>

namespace kestril::testing {

std::string WrittenInventory(std::string_view project, std::string_view version,
                             const std::vector<InventoryEntry>& entries) {
  InventoryWriter writer;
  for (const InventoryEntry& entry : entries) writer.Add(entry);
  return writer.Finish(project, version);
}

std::string ZlibCompressed(std::string_view text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
            Z_DEFAULT_COMPRESSION);
  // compress2 has replaced the worst-case bound in `size` with the length it used; the zero bytes
  // beyond that must go.
  out.resize(size);
  return out;
}

}  // namespace kestril::testing
