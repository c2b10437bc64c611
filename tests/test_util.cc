#include "test_util.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "item_list_order.h"
#include "page_names.h"

namespace kestril::testing {

PageTree MakeSortedTree(const std::vector<std::string>& page_names) {
  std::vector<DirEntry> entries;
  entries.reserve(page_names.size());
  for (const std::string& name : page_names) entries.push_back({name + ".htm", false});
  PageTree tree = BuildPageTree(ListPageFiles(entries), nullptr);
  SortItemList(tree.ItemList);
  return tree;
}

TFileItem& PageNamed(const PageTree& tree, const std::string& file_name) {
  for (TFileItem* page : tree.TreeOrder) {
    if (page->FileName == file_name) return *page;
  }
  ADD_FAILURE() << "no page " << file_name;
  return *tree.TreeOrder.front();
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestril-test-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern + "/";
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Outcome RunKestril(const std::vector<std::string>& arguments, const std::string& binary,
                   const std::string& prefix) {
  TempDir capture;
  std::string command = (prefix.empty() ? "exec " : prefix) + ShellQuote(binary);
  for (const std::string& argument : arguments) command.append(" ").append(ShellQuote(argument));
  command.append(" >").append(capture.path()).append("out 2>").append(capture.path()).append("err");
  int status = std::system(("bash -c " + ShellQuote(command)).c_str());
  Outcome outcome;
  outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = ReadBytes(capture.path() + "out");
  outcome.err = ReadBytes(capture.path() + "err");
  return outcome;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void WriteBytes(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestril::testing
