/*
 * Acts out file operations on one map from path to bytes, so a test can inspect results and choose
 * which paths fail. Paths are first brought to "/" form, because the maps are searched by exact
 * spelling. A page write takes two steps: WriteTemporary stores the bytes under a spare name in
 * the same map, and the pending file it hands back later moves them to the target. Both share the
 * file system's mutex and its list of written paths.
 */
#include "memory_file_system.h"

#include <cerrno>

namespace kestril::testing {

namespace {

// Appends go straight into the string held in the map, with no closing step. The pointer stays
// good while other paths are added, since std::map never moves its elements, but not once this
// path is erased.
class MemoryFile : public WritableFile {
 public:
  explicit MemoryFile(std::string* target) : target_(target) {}
  Status Append(std::string_view data) override {
    target_->append(data);
    return Status::Ok();
  }
  Status Flush() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }

 private:
  std::string* target_;
};

}  // namespace

std::string MemoryFileSystem::Slashed(std::string path) {
  for (char& c : path) {
    if (c == kPathSeparator) c = '/';
  }
  return path;
}

// Expects a path already passed through Slashed, and the caller to hold mutex_ where threads share
// the file system.
Status MemoryFileSystem::Check(const std::string& path) const {
  auto failure = failures_.find(path);
  return failure == failures_.end() ? Status::Ok()
                                    : Status::FromErrno("use", path, failure->second);
}

Status MemoryFileSystem::ListDirectory(const std::string& given_dir,
                                       std::vector<DirEntry>* entries) {
  const std::string dir = Slashed(given_dir);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  entries->clear();
  for (const auto& [path, contents] : files_) {
    // A prefix match with no further slash keeps direct children only: for "d/", "d/P.htm" is
    // listed as "P.htm" and "d/s/Q.htm" is skipped.
    if (path.rfind(dir, 0) == 0 && path.find('/', dir.size()) == std::string::npos) {
      entries->push_back({path.substr(dir.size()), false});
    }
  }
  for (const std::string& sub : directories_) {
    // The next slash must be the last character: below "d/", "d/s/" gives "s", while "d/s/t/" is
    // left to the listing of "d/s/". The size test keeps the directory out of its own listing.
    if (sub.size() > dir.size() && sub.rfind(dir, 0) == 0 &&
        sub.find('/', dir.size()) == sub.size() - 1) {
      entries->push_back({sub.substr(dir.size(), sub.size() - dir.size() - 1), true});
    }
  }
  return Status::Ok();
}

Status MemoryFileSystem::ReadFile(const std::string& given_path, std::string* contents,
                                  Permissions* permissions) {
  const std::string path = Slashed(given_path);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Status status = Check(path);
  if (!status.ok()) return status;
  auto file = files_.find(path);
  if (file == files_.end()) return Status::FromErrno("read", path, ENOENT);
  *contents = file->second;
  if (permissions) *permissions = 0644;
  return Status::Ok();
}

// A temporary file under a name of its own, moved to its target on commit.
class MemoryFileSystem::MemoryPendingFile : public PendingFile {
 public:
  MemoryPendingFile(MemoryFileSystem& fs, std::string temp_path, std::string target)
      : fs_(fs), temp_path_(std::move(temp_path)), target_(std::move(target)) {}
  // Drops a temporary that was never moved; after a move there is nothing left to erase. The file
  // system must outlive this object.
  ~MemoryPendingFile() override {
    std::lock_guard<std::recursive_mutex> lock(fs_.mutex_);
    fs_.files_.erase(temp_path_);
  }

  Status Commit() override {
    std::lock_guard<std::recursive_mutex> lock(fs_.mutex_);
    // After PlaceIfVacant the temporary is gone, and a second move would replace the page with an
    // empty string.
    if (!placed_) MoveToTarget();
    return Status::Ok();
  }

  bool PlaceIfVacant() override {
    std::lock_guard<std::recursive_mutex> lock(fs_.mutex_);
    if (fs_.files_.count(target_) || !fs_.Check(target_).ok()) return false;
    placed_ = true;
    // Copied before the move empties the temporary, so that Withdraw can recognise the page later.
    placed_contents_ = fs_.files_[temp_path_];
    MoveToTarget();
    return true;
  }

  // Only what this file placed is removed: what stands there by now with
  // other contents is another writer's.
  void Withdraw() override {
    std::lock_guard<std::recursive_mutex> lock(fs_.mutex_);
    auto standing = fs_.files_.find(target_);
    if (placed_ && standing != fs_.files_.end() && standing->second == placed_contents_) {
      fs_.files_.erase(standing);
    }
    placed_ = false;
  }

 private:
  // Under fs_.mutex_.
  void MoveToTarget() {
    fs_.files_[target_] = std::move(fs_.files_[temp_path_]);
    fs_.files_.erase(temp_path_);
    fs_.written_.push_back(target_);
  }

  MemoryFileSystem& fs_;
  std::string temp_path_;
  std::string target_;
  bool placed_ = false;
  std::string placed_contents_;
};

Status MemoryFileSystem::WriteTemporary(const std::string& given_target, std::string_view contents,
                                        std::optional<Permissions>,
                                        std::unique_ptr<PendingFile>* file) {
  const std::string target = Slashed(given_target);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Status status = Check(target);
  if (!status.ok()) return status;
  if (write_failures_.count(target))
    return Status::FromErrno("write", target, write_failures_[target]);
  // A name no file has, as a real system gives: a file the run opened under
  // a name like it stays the run's own.
  std::string temp_path;
  do {
    // For "d/P.htm" the first try is "d/.tmp0", then "d/.tmp1". Without a slash, rfind gives npos,
    // which plus 1 wraps to 0 and leaves the prefix empty.
    temp_path = target.substr(0, target.rfind('/') + 1) + ".tmp" + std::to_string(temp_counter_++);
  } while (files_.count(temp_path) != 0);
  files_[temp_path] = std::string(contents);
  *file = std::make_unique<MemoryPendingFile>(*this, temp_path, target);
  return Status::Ok();
}

void MemoryFileSystem::FindUnchanged(std::span<FileToWrite> files) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (FileToWrite& file : files) {
    const std::string path = Slashed(file.path);
    auto found = files_.find(path);
    // Absent permissions count as 0644; a request for 0600 makes the file changed even when its
    // bytes match.
    file.unchanged = Check(path).ok() && found != files_.end() && found->second == file.contents &&
                     file.permissions.value_or(0644) == 0644;
  }
}

Status MemoryFileSystem::CopyFile(const std::string& given_from, const std::string& given_to,
                                  bool* unchanged) {
  const std::string from = Slashed(given_from);
  const std::string to = Slashed(given_to);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (unchanged) *unchanged = false;
  RETURN_IF_ERROR(Check(from));
  RETURN_IF_ERROR(Check(to));
  if (!files_.count(from)) return Status::FromErrno("read", from, ENOENT);
  auto standing = files_.find(to);
  // Equal bytes are not written again, so the path is not added to written_.
  if (standing != files_.end() && standing->second == files_[from]) {
    if (unchanged) *unchanged = true;
    return Status::Ok();
  }
  files_[to] = files_[from];
  written_.push_back(to);
  return Status::Ok();
}

Status MemoryFileSystem::CreateFile(const std::string& given_path,
                                    std::unique_ptr<WritableFile>* file) {
  const std::string path = Slashed(given_path);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Status status = Check(path);
  if (!status.ok()) return status;
  // Creates the entry or empties an existing one, so old contents are lost before the first
  // Append.
  files_[path].clear();
  written_.push_back(path);
  *file = std::make_unique<MemoryFile>(&files_[path]);
  return Status::Ok();
}

PathFacts MemoryFileSystem::Examine(const std::string& given_path) {
  PathFacts facts;
  facts.place = facts.real_path = Slashed(given_path);
  // Registered directories end with "/", so the second lookup finds one given without it.
  if (IsDirectory(facts.place) || IsDirectory(facts.place + "/")) {
    facts.kind = FileKind::kDirectory;
  } else if (HasFile(facts.place)) {
    facts.kind = FileKind::kRegular;
  }
  facts.target_kind = facts.kind;
  return facts;
}

}  // namespace kestril::testing
