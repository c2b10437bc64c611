/*
 * Turns the ordered list of page file names into a tree in one forward pass, and gives its pages
 * their names, log lines and teardown. The whole recursion shares one position in the list, so a
 * container's loop resumes after everything its nested containers consumed. Containers own their
 * children, while TreeOrder, ItemList and Owner hold plain pointers that stay valid as ownership
 * moves, until the pages are freed.
 */
#include "pages/page_tree.h"

namespace kestril {

namespace {

class TreeBuilder {
 public:
  TreeBuilder(const FileList& files, PageTree& tree, std::vector<std::string>* trace)
      : files_(files), tree_(tree), trace_(trace) {}

  std::unique_ptr<TFileContainer> BuildRoot() { return BuildContainer(nullptr); }

 private:
  template <typename Page>
  std::unique_ptr<Page> Create(TFileContainer* owner) {
    auto page = std::make_unique<Page>(files_[item_counter_], owner);
    // Moved on before any child is built, so TreeIndex equals the entry's FileList index.
    ++item_counter_;
    page->TreeIndex = static_cast<uint32_t>(tree_.TreeOrder.size());
    tree_.TreeOrder.push_back(page.get());
    tree_.ItemList.push_back(page.get());
    if (trace_) {
      std::string message = "create, name=";
      message.append(page->Name).append(", ownercount=").append(std::to_string(page->OwnerCount));
      if (owner) {
        message.append(", owner=").append(owner->Name);
      } else {
        message += ", no owner";
      }
      trace_->push_back(TraceLine(*page, message));
    }
    return page;
  }

  // For P, P_A, P_A_B and P_C, with P_A built as a container, P_A has TreeIndex 1 and SubtreeEnd
  // 3, P_C has TreeIndex 3, and P ends at 4.
  std::unique_ptr<TFileContainer> BuildContainer(TFileContainer* owner) {
    std::unique_ptr<TFileContainer> container = Create<TFileContainer>(owner);
    while (item_counter_ < files_.size() &&
           IsChildName(container->FileName, files_[item_counter_])) {
      if (HasChildPages(files_, item_counter_)) {
        container->Items.push_back(BuildContainer(container.get()));
      } else {
        container->Items.push_back(Create<TFileItem>(container.get()));
      }
    }
    container->SubtreeEnd = static_cast<uint32_t>(tree_.TreeOrder.size());
    return container;
  }

  const FileList& files_;
  PageTree& tree_;
  std::vector<std::string>* trace_;
  size_t item_counter_ = 0;  // the FileList index of the next page to create
};

void FreeContainer(std::unique_ptr<TFileContainer> container, std::vector<std::string>* trace) {
  if (trace) trace->push_back(TraceLine(*container, "destroy item list"));
  while (!container->Items.empty()) {
    std::unique_ptr<TFileItem> child = std::move(container->Items.back());
    container->Items.pop_back();
    if (child->IsContainer()) {
      // Ownership passes on under the container type so that its children are freed in turn; a
      // leaf is freed at the end of this pass and logs nothing.
      FreeContainer(std::unique_ptr<TFileContainer>(static_cast<TFileContainer*>(child.release())),
                    trace);
    }
  }
}

}  // namespace

TFileItem::TFileItem(std::string_view file_name, TFileContainer* owner)
    : FileName(file_name.substr(0, kMaxNameLength)), Owner(owner) {
  Name = NamePart(FileName);
  UpperName = AsciiUpperCase(Name);
  for (const TFileItem* above = owner; above != nullptr; above = above->Owner) ++OwnerCount;
  SubtreeEnd = 0;
}

PageTree BuildPageTree(std::shared_ptr<const FileList> files, std::vector<std::string>* trace) {
  PageTree tree;
  tree.Files = std::move(files);
  tree.TreeOrder.reserve(tree.Files->size());
  tree.ItemList.reserve(tree.Files->size());
  tree.RootItem = TreeBuilder(*tree.Files, tree, trace).BuildRoot();
  // Leaves have SubtreeEnd 0 until here; containers got theirs once their last descendant existed.
  for (TFileItem* page : tree.TreeOrder) {
    if (!page->IsContainer()) page->SubtreeEnd = page->TreeIndex + 1;
  }
  return tree;
}

std::string TraceLine(const TFileItem& page, std::string_view message) {
  // The root is indented by 3 spaces, a page two levels below it by 5.
  std::string line(static_cast<size_t>(page.OwnerCount) + 3, ' ');
  line += '[';
  line += page.FileName;
  line += "] ";
  line += message;
  return line;
}

std::string QualifiedName(const TFileItem& page) {
  std::vector<const TFileItem*> chain;
  // Collected from the page upwards and joined in reverse: Names B, A, P give "P.A.B".
  for (const TFileItem* node = &page; node != nullptr; node = node->Owner) chain.push_back(node);
  std::string name;
  for (auto node = chain.rbegin(); node != chain.rend(); ++node) {
    if (node != chain.rbegin()) name += '.';
    name += (*node)->Name;
  }
  return name;
}

void FreePageTree(PageTree& tree, std::vector<std::string>* trace) {
  // Cleared first, as these pointers would dangle. Files stays, since the log lines still view its
  // names.
  tree.TreeOrder.clear();
  tree.ItemList.clear();
  if (tree.RootItem) FreeContainer(std::move(tree.RootItem), trace);
}

}  // namespace kestril
