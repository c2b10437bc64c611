// Times the in-memory work of a run on a documentation set already on disk:
// reading page text into its CR LF form, and parsing (scanning and resolving
// every word), single-threaded, without writing anything; parsing again with
// the counting a report needs.
//
//   parse_bench DIR [--benchmark_* flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "linking/scanner.h"
#include "linking/word_resolver.h"
#include "os/file_system.h"
#include "pages/item_list_order.h"
#include "pages/page_index.h"
#include "pages/page_names.h"
#include "pages/page_text.h"
#include "pages/page_tree.h"
#include "report/ambiguity_report.h"
#include "report/page_accounting.h"

namespace kestril {
namespace {

struct LoadedSet {
  PageTree tree;
  std::unique_ptr<PageIndex> index;
  std::vector<std::string> raw;  // file bytes, by TreeIndex
  size_t bytes = 0;
};

LoadedSet* Load(const std::string& dir) {
  static LoadedSet set;
  std::unique_ptr<FileSystem> real = NewRealFileSystem();
  FileSystem& fs = *real;
  std::vector<DirEntry> entries;
  if (!fs.ListDirectory(dir, &entries).ok()) return nullptr;
  set.tree = BuildPageTree(std::make_shared<const FileList>(ListPageFiles(entries)), nullptr);
  SortItemList(set.tree.ItemList);
  set.index = std::make_unique<PageIndex>(set.tree);
  for (TFileItem* page : set.tree.TreeOrder) {
    std::string bytes;
    if (!fs.ReadFile(dir + std::string(page->FileName) + ".htm", &bytes, nullptr).ok())
      return nullptr;
    set.bytes += bytes.size();
    page->SourceText = set.tree.Texts->Store(PageTextFromFile(bytes));
    std::optional<std::string_view> base = AncestorNameText(page->SourceText);
    if (base) page->Ancestor = set.index->FindClassPage(AsciiUpperCase(*base));
    set.raw.push_back(std::move(bytes));
  }
  return &set;
}

LoadedSet* loaded = nullptr;

void BM_ConvertToPageText(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& bytes : loaded->raw) {
      std::string text = bytes;
      ConvertToPageText(text);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * loaded->bytes));
}

void BM_ParseAllPages(benchmark::State& state) {
  WordResolver resolver(*loaded->index, state.range(0) != 0);
  LinkHeads heads(*loaded->index);
  LinkWriter links(heads);
  std::string out;
  size_t out_bytes = 0;
  for (auto _ : state) {
    for (const TFileItem* page : loaded->tree.TreeOrder) {
      out.clear();
      ParsePage(*page, page->SourceText, *loaded->index, resolver, links, out);
      out_bytes += out.size();
    }
  }
  state.counters["out_bytes"] =
      benchmark::Counter(static_cast<double>(out_bytes), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * loaded->bytes));
  state.counters["pages"] = static_cast<double>(loaded->tree.TreeOrder.size());
}

// The same with what a report needs counted: links, ties with their
// candidates, per page, gathered into the run's report in tree order. Each
// round is a run of its own: what a thread keeps from page to page for the
// report is that run's, as every page it counts goes to the one report.
void BM_ParseAllPagesForAReport(benchmark::State& state) {
  WordResolver resolver(*loaded->index, false);
  TieSets ties;
  resolver.GatherTies(&ties);
  LinkHeads heads(*loaded->index);
  std::string out;
  for (auto _ : state) {
    LinkWriter links(heads);
    AmbiguityReport report("docs/", "out/", false);
    PageAccounting accounting(0);
    for (const TFileItem* page : loaded->tree.TreeOrder) {
      out.clear();
      PageReport page_report;
      accounting.BeginPage(&page_report);
      ParsePage(*page, page->SourceText, *loaded->index, resolver, links, out,
                {nullptr, &accounting});
      if (state.range(0) != 0) report.AddPage(*page, *loaded->index, page_report);
    }
    benchmark::DoNotOptimize(report.entries().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * loaded->bytes));
}

BENCHMARK(BM_ConvertToPageText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAllPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// 0: counted only; 1: also gathered into the report.
BENCHMARK(BM_ParseAllPagesForAReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestril

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: parse_bench DIR [--benchmark_* flags]\n");
    return 2;
  }
  std::string dir = argv[1];
  if (dir.back() != '/') dir += '/';
  kestril::loaded = kestril::Load(dir);
  if (!kestril::loaded) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
