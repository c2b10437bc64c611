// Fuzzes scanning and resolving a page against a small fixed tree with
// same-named pages, base classes that form a loop, and a hostile file name.
// Besides not crashing, the output must be the input with links inserted at
// word starts outside existing links, scripts and style sheets, and nothing
// else changed (pages without a title element).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "linking/link_markup.h"
#include "linking/scanner.h"
#include "linking/word_resolver.h"
#include "pages/item_list_order.h"
#include "pages/page_index.h"
#include "pages/page_names.h"
#include "pages/page_tree.h"

namespace kestril {
namespace {

struct Fixture {
  Fixture() {
    std::vector<DirEntry> entries;
    for (const char* name :
         {"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_U_B_Run", "P_U_C", "P_U_C_Run", "P_V",
          "P_V_C", "P_V_C_Run", "P_V_C_Go", "P_V_a&b\"c <d>", "P_V_Set_Value_x"}) {
      entries.push_back({std::string(name) + ".htm", false});
    }
    tree = BuildPageTree(std::make_shared<const FileList>(ListPageFiles(entries)), nullptr);
    SortItemList(tree.ItemList);
    auto page = [this](const std::string& name) {
      for (TFileItem* p : tree.TreeOrder) {
        if (p->FileName == name) return p;
      }
      std::abort();
    };
    page("P_U_A")->Ancestor = page("P_U_B");
    page("P_U_B")->Ancestor = page("P_U_C");
    page("P_U_C")->Ancestor = page("P_U_A");
    page("P_V_C")->Ancestor = page("P_V_C");
    index = std::make_unique<PageIndex>(tree);
    for (const TFileItem* p : tree.TreeOrder) {
      AppendLinkHead(heads.emplace_back(), p->FileName, index->DottedName(*p));
    }
  }
  PageTree tree;
  std::unique_ptr<PageIndex> index;
  std::vector<std::string> heads;
};

bool StartsWithFolded(const std::string& text, size_t at, const std::string& upper) {
  if (text.size() - at < upper.size()) return false;
  for (size_t i = 0; i < upper.size(); ++i) {
    char c = text[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

// The ">" that ends the tag at `at`, or npos: in an element's tag (a letter
// or "/" after the "<") a value quoted right after "=" and white space may
// hold ">".
size_t TagEnd(const std::string& s, size_t at) {
  char second = at + 1 < s.size() ? s[at + 1] : '\0';
  bool element =
      (second >= 'a' && second <= 'z') || (second >= 'A' && second <= 'Z') || second == '/';
  for (size_t i = at + 1; i < s.size(); ++i) {
    if (s[i] == '>') return i;
    if (!element || s[i] != '=') continue;
    size_t v = i + 1;
    while (v < s.size() &&
           (s[v] == ' ' || s[v] == '\t' || s[v] == '\n' || s[v] == '\f' || s[v] == '\r')) {
      ++v;
    }
    if (v < s.size() && (s[v] == '"' || s[v] == '\'')) {
      i = s.find(s[v], v + 1);
      if (i == std::string::npos) return i;
    } else {
      i = v - 1;
    }
  }
  return std::string::npos;
}

// Follows the input's tags as the scanner must: inside an existing link (A
// to /A) or a script or style element no link may be inserted.
class InputState {
 public:
  explicit InputState(const std::string& input) : input_(input) {}

  // Called with the position of each "<" that the output copies as a tag.
  void Tag(size_t at) {
    if (raw_end_ != std::string::npos) return;
    if (tag_end_ != std::string::npos && at <= tag_end_) return;  // a "<" inside a tag
    size_t close = TagEnd(input_, at);
    tag_end_ = close == std::string::npos ? input_.size() : close;
    std::string name =
        input_.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
    name = name.substr(0, name.find(' '));
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    if (name == "A") in_link_ = true;
    if (name == "/A") in_link_ = false;
    if ((name == "SCRIPT" || name == "STYLE") && close != std::string::npos) {
      std::string closing = "</" + name;
      raw_end_ = input_.size();
      for (size_t i = input_.find('<', close); i != std::string::npos;
           i = input_.find('<', i + 1)) {
        if (StartsWithFolded(input_, i, closing)) {
          raw_end_ = i;
          break;
        }
      }
    }
  }
  void Advance(size_t at) {
    if (raw_end_ != std::string::npos && at >= raw_end_) raw_end_ = std::string::npos;
  }
  bool MayLink(size_t at) const {
    bool in_tag = tag_end_ != std::string::npos && at <= tag_end_;
    return !in_link_ && !in_tag && (raw_end_ == std::string::npos || at >= raw_end_);
  }

 private:
  const std::string& input_;
  bool in_link_ = false;
  size_t raw_end_ = std::string::npos;
  size_t tag_end_ = std::string::npos;  // the ">" of the last tag
};

void CheckOnlyLinksWereInserted(const Fixture& fixture, const std::string& input,
                                const std::string& output) {
  InputState state(input);
  size_t i = 0, o = 0;
  while (o < output.size()) {
    state.Advance(i);
    if (i < input.size() && output[o] == input[i]) {
      if (input[i] == '<') state.Tag(i);
      ++i;
      ++o;
      continue;
    }
    // Not the input's next byte: it must be the head of an inserted link.
    if (output[o] != '<' || !state.MayLink(i)) std::abort();
    const std::string* head = nullptr;
    for (const std::string& h : fixture.heads) {
      if (output.compare(o, h.size(), h) == 0) head = &h;
    }
    if (!head) std::abort();
    size_t core_end = output.find("</a>", o + head->size());
    if (core_end == std::string::npos) std::abort();
    std::string core = output.substr(o + head->size(), core_end - o - head->size());
    if (core.empty() || input.compare(i, core.size(), core) != 0) std::abort();
    i += core.size();
    o = core_end + 4;
  }
  if (i != input.size()) std::abort();
}

}  // namespace
}  // namespace kestril

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kestril::Fixture fixture;
  if (size < 2) return 0;
  bool uncertain = data[0] & 1;
  const kestril::TFileItem& page = *fixture.tree.TreeOrder[data[1] % fixture.tree.TreeOrder.size()];
  std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  kestril::WordResolver resolver(*fixture.index, uncertain);
  static kestril::LinkHeads heads(*fixture.index);
  static kestril::LinkWriter links(heads);  // kept from page to page, as a worker keeps it
  std::string output;
  kestril::ParsePage(page, input, *fixture.index, resolver, links, output);
  std::string folded = kestril::AsciiUpperCase(input);
  if (folded.find("TITLE") == std::string::npos) {
    kestril::CheckOnlyLinksWereInserted(fixture, input, output);
  }
  return 0;
}
