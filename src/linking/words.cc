/*
 * Describes an already isolated word by feeding its case-folded bytes, in order, to a WordShape.
 */
#include "linking/words.h"

namespace kestril {

ScannedWord ScanWord(std::string_view core) {
  WordShape shape;
  for (size_t i = 0; i < core.size(); ++i) shape.Add(i, AsciiFold(core[i]));
  ScannedWord word;
  shape.Finish(core, 0, /*full_stop_rule=*/false, word);
  return word;
}

}  // namespace kestril
