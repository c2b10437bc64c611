#include "page_phases.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "in_order_pipeline.h"
#include "link_writer.h"
#include "page_reader.h"
#include "page_text.h"
#include "parallel.h"
#include "scanner.h"
#include "word_resolver.h"

namespace kestril {

namespace {

std::string PagePath(const std::string& dir, const TFileItem& page) {
  std::string path = dir;
  return path.append(page.FileName).append(kPageExtension);
}

void FindAncestor(TFileItem& page, const PageIndex& index) {
  std::optional<std::string_view> name = AncestorNameText(page.SourceText);
  if (name) page.Ancestor = index.FindClassPage(AsciiUpperCase(*name));
}

// Workers parse pages and write each to a pending file that nobody sees yet,
// and put them in place strictly in tree order, one at a time, logging their
// "write" lines, so a failure leaves exactly the pages before it. Workers stay
// at most kWindow pages ahead, which bounds the files held open and waiting.
class ParseWritePhase {
 public:
  ParseWritePhase(PageTree& tree, const PageIndex& index, const PhaseSettings& settings)
      : tree_(tree),
        index_(index),
        settings_(settings),
        count_(tree.TreeOrder.size()),
        written_files_(count_),
        resolvers_(settings.threads),
        link_writers_(settings.threads),
        result_texts_(settings.threads) {}

  Status Run() {
    if (settings_.progress) settings_.progress->StartPhase("Writing parsed files...", count_);
    Status status =
        InOrderPipeline(count_, settings_.threads, kWindow)
            .Run([this](size_t i, unsigned worker) { ParseAndWriteTemporary(i, worker); },
                 [this](size_t i) { return Commit(i); });
    if (settings_.progress) settings_.progress->StopPhase();
    return status;
  }

 private:
  static constexpr size_t kWindow = 256;

  void ParseAndWriteTemporary(size_t i, unsigned worker) {
    if (!resolvers_[worker]) {
      resolvers_[worker] =
          std::make_unique<WordResolver>(index_, settings_.uncertain_links, settings_.ignore);
      link_writers_[worker] = std::make_unique<LinkWriter>(index_);
    }
    // Each worker's ResultText buffer serves page after page.
    std::string& result_text = result_texts_[worker];
    TFileItem& page = *tree_.TreeOrder[i];
    result_text.clear();
    WordResolver& resolver = *resolvers_[worker];
    if (settings_.page_reports) resolver.AccountInto(&(*settings_.page_reports)[i]);
    ParsePage(page, page.SourceText, index_, resolver, *link_writers_[worker], result_text);
    page.SourceText = {};
    result_text += "\r\n";
    Status written = settings_.fs->WriteTemporary(PagePath(settings_.dest_dir, page), result_text,
                                                  page.SourcePermissions, &written_files_[i]);
    if (!written.ok()) {
      written_files_[i].reset();
      std::lock_guard<std::mutex> lock(write_failures_mutex_);
      write_failures_.emplace(i, std::move(written));
    }
  }

  Status Commit(size_t i) {
    Status status;
    if (settings_.reporter->logging()) {
      status = settings_.reporter->Log(TraceLine(*tree_.TreeOrder[i], "write"));
    }
    if (status.ok() && !written_files_[i]) status = WriteFailure(i);
    if (status.ok()) status = written_files_[i]->Commit();
    written_files_[i].reset();
    if (settings_.progress) settings_.progress->Advance();
    return status;
  }

  Status WriteFailure(size_t i) {
    std::lock_guard<std::mutex> lock(write_failures_mutex_);
    return write_failures_.at(i);
  }

  PageTree& tree_;
  const PageIndex& index_;
  const PhaseSettings& settings_;
  const size_t count_;
  std::vector<std::unique_ptr<PendingFile>> written_files_;  // by TreeIndex, until committed
  // The pages whose pending file could not be written (the others have
  // one until they are committed), few or none: a failure stops the run.
  std::map<size_t, Status> write_failures_;
  std::mutex write_failures_mutex_;
  std::vector<std::unique_ptr<WordResolver>> resolvers_;   // by worker, made on first use
  std::vector<std::unique_ptr<LinkWriter>> link_writers_;  // by worker, with its resolver
  std::vector<std::string> result_texts_;                  // by worker
};

}  // namespace

Status ReadPages(PageTree& tree, const PageIndex& index, PageFileReader& reader,
                 const PhaseSettings& settings) {
  size_t count = tree.TreeOrder.size();
  reader.Limit(count);
  if (settings.progress) settings.progress->StartPhase("Reading files...", count, &reader.done());
  size_t first_failure = reader.Finish();
  if (settings.progress) settings.progress->StopPhase();
  ForEachIndex(first_failure, settings.threads, [&](size_t i, unsigned) {
    TFileItem& page = *tree.TreeOrder[i];
    page.SourceText = reader.text(i);
    page.SourcePermissions = reader.permissions(i);
    FindAncestor(page, index);
  });
  tree.Texts = reader.TakeTexts();
  for (size_t i = 0; i < first_failure && settings.reporter->logging(); ++i) {
    const TFileItem& page = *tree.TreeOrder[i];
    std::string message = "read";
    if (page.Ancestor) message.append(", ancestor=").append(page.Ancestor->Name);
    RETURN_IF_ERROR(settings.reporter->Log(TraceLine(page, message)));
  }
  return first_failure < count ? reader.failure() : Status::Ok();
}

Status ParseAndWritePages(PageTree& tree, const PageIndex& index, const PhaseSettings& settings) {
  for (size_t i = 0; i < tree.TreeOrder.size() && settings.reporter->logging(); ++i) {
    RETURN_IF_ERROR(settings.reporter->Log(TraceLine(*tree.TreeOrder[i], "parse")));
  }
  RETURN_IF_ERROR(settings.reporter->Report("Writing parsed files..."));
  return ParseWritePhase(tree, index, settings).Run();
}

}  // namespace kestril
