/*
 * Supplies the system-independent defaults of the file interfaces, built on the virtual calls that
 * each implementation provides. ReplaceFileIfChanged asks FindUnchanged first and goes on to
 * ReplaceFile only when the target differs.
 */
#include "os/file_system.h"

namespace kestril {

Status BufferedFile::Append(std::string_view data) {
  buffer_.append(data);
  // Tested after appending, so the buffer may pass 64 KiB: 65,000 bytes plus 1,000 make 66,000,
  // over 65,536, and go out together.
  return buffer_.size() >= kFlushSize ? Flush() : Status::Ok();
}

Status BufferedFile::Flush() {
  Status status = WriteOut(buffer_);
  // Cleared even when WriteOut fails, so a later Flush does not repeat these bytes and the
  // returned status must not be dropped.
  buffer_.clear();
  return status;
}

void FileSystem::ReadFiles(std::span<FileToRead> files) {
  for (FileToRead& file : files) {
    // Each file keeps its own status, so one failure does not stop the rest.
    file.status = ReadFile(file.path, &file.contents, &file.permissions);
  }
}

Status FileSystem::ReplaceFile(const std::string& target, std::string_view contents,
                               std::optional<Permissions> permissions) {
  std::unique_ptr<PendingFile> file;
  RETURN_IF_ERROR(WriteTemporary(target, contents, permissions, &file));
  // If this fails, the pending file is destroyed on return, which discards it.
  return file->Commit();
}

Status FileSystem::ReplaceFileIfChanged(const std::string& target, std::string_view contents,
                                        std::optional<Permissions> permissions, bool* unchanged) {
  FileToWrite file{target, contents, permissions};
  FindUnchanged({&file, 1});
  if (unchanged) *unchanged = file.unchanged;
  return file.unchanged ? Status::Ok() : ReplaceFile(target, contents, permissions);
}

namespace {

// Gathers what is appended.
class StringFile : public WritableFile {
 public:
  explicit StringFile(std::string& text) : text_(text) {}
  Status Append(std::string_view data) override {
    text_.append(data);
    return Status::Ok();
  }
  Status Flush() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }

 private:
  // Refers to the caller's string, which must outlive this object.
  std::string& text_;
};

}  // namespace

Status FileSystem::WriteTemporaryInPieces(const std::string& target,
                                          const std::function<Status(WritableFile&)>& produce,
                                          std::unique_ptr<PendingFile>* file) {
  std::string contents;
  StringFile gathered(contents);
  // A failure in produce returns here, before any temporary file is requested.
  RETURN_IF_ERROR(produce(gathered));
  return WriteTemporary(target, contents, std::nullopt, file);
}

}  // namespace kestril
