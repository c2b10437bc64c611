// The page objects and the tree that the underscore hierarchy of the page
// file names describes.
//
// The page model keeps the names of the program's original design (T-prefixed
// classes with capitalised public fields: TFileItem, Name, OwnerCount, ...),
// which the debug log and the documentation of the run speak in; every other
// type follows the Google style of the rest of the code.
#ifndef KESTRIL_PAGES_PAGE_TREE_H_
#define KESTRIL_PAGES_PAGE_TREE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/file_system.h"
#include "pages/page_names.h"
#include "pages/text_arena.h"

namespace kestril {

class TFileContainer;

// One page file.
class TFileItem {
 public:
  // Page names are short strings: longer file names are cut to this length.
  static constexpr size_t kMaxNameLength = 255;

  // `file_name` must outlive the page.
  TFileItem(std::string_view file_name, TFileContainer* owner);
  virtual ~TFileItem() = default;
  TFileItem(const TFileItem&) = delete;
  TFileItem& operator=(const TFileItem&) = delete;

  virtual bool IsContainer() const { return false; }

  // The names are views of the tree's FileList entry: one copy of each
  // name for the whole run.
  std::string_view Name;      // own name segment, as the file name writes it
  std::string UpperName;      // Name in ASCII upper case
  std::string_view FileName;  // file name without ".htm"
  int OwnerCount = 0;         // pages above this one in the tree
  TFileContainer* Owner = nullptr;
  TFileItem* Ancestor = nullptr;  // class page of the base class, found when reading
  std::string_view SourceText;    // the page as read, held in PageTree::Texts; consumed by parsing
  Permissions SourcePermissions = 0644;  // of the page file read; the written page gets them
  bool SourceIsWritten = false;  // the page file held SourceText and a CR LF, as written pages do

  uint32_t TreeIndex = 0;   // position in tree order (parents first, FileList order)
  uint32_t SubtreeEnd = 0;  // TreeIndex one past the last page below this one
  uint32_t ListIndex = 0;   // position in the sorted ItemList
};

// A page with pages below it; the root is always one.
class TFileContainer : public TFileItem {
 public:
  using TFileItem::TFileItem;
  bool IsContainer() const override { return true; }

  std::vector<std::unique_ptr<TFileItem>> Items;  // children, in FileList order
};

struct PageTree {
  // The page names, which the pages' FileName and Name view.
  std::shared_ptr<const FileList> Files;
  std::unique_ptr<TFileContainer> RootItem;
  // Every page in tree order: a page before the pages below it, siblings in
  // FileList order. This is the order in which every phase visits the pages.
  std::vector<TFileItem*> TreeOrder;
  // Every page, in creation order until SortItemList orders it by name.
  std::vector<TFileItem*> ItemList;
  // Holds the SourceText of every page.
  std::unique_ptr<TextArena> Texts = std::make_unique<TextArena>();
};

// Builds the tree from entry 0 of a non-empty FileList: each following entry
// that contains the file name of the container being built + "_" becomes a
// page below it; the first that does not ends that container, and entries
// after the root's last descendant never become pages. With `trace`, the
// "create" line of each page is appended to it.
PageTree BuildPageTree(std::shared_ptr<const FileList> files, std::vector<std::string>* trace);

// A debug-log line for `page`: its depth as indentation, "[FileName] ", then `message`.
std::string TraceLine(const TFileItem& page, std::string_view message);

// The Names from the root down to `page`, joined with ".".
std::string QualifiedName(const TFileItem& page);

// Frees the tree as its owners would: each container logs "destroy item list"
// and then frees its children from the last to the first.
void FreePageTree(PageTree& tree, std::vector<std::string>* trace);

}  // namespace kestril

#endif  // KESTRIL_PAGES_PAGE_TREE_H_
