#include "linking/inventory.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "base/utf8.h"

namespace kestril {

namespace {

constexpr std::string_view kHeaderVersion2 = "# Sphinx inventory version 2";

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether `text` holds no white space, control byte or byte past ASCII, as
// most names do: then it needs no cleaning to stand in a line.
bool IsPrintable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// `text` as valid UTF-8 with every run of white space and control bytes
// made one space, so that it stays within one line and one field.
std::string OneLine(std::string_view text) {
  std::string valid;
  AppendValidUtf8(valid, text);
  std::string out;
  out.reserve(valid.size());
  for (char c : valid) {
    unsigned char u = static_cast<unsigned char>(c);
    bool blank = u <= ' ' || u == 0x7F;
    if (!blank) {
      out += c;
    } else if (out.empty() || out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

std::string TrimmedRight(std::string text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  return text;
}

size_t SkipSpaces(std::string_view text, size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

size_t SkipNonSpaces(std::string_view text, size_t at) {
  for (;;) {
    // Bytes above the space are never white space: the common case, taken first.
    while (at < text.size() && static_cast<unsigned char>(text[at]) > ' ') ++at;
    if (at == text.size() || IsSpace(text[at])) return at;
    ++at;
  }
}

// Parses what follows the name, `rest` beginning with white space: the type,
// the priority, the uri and the display name, each run of white space
// between them taken whole. The uri is empty when two or more white space
// characters follow the priority, as every reader of the format has it.
bool ParseAfterName(std::string_view rest, InventoryEntry* entry) {
  size_t type_begin = SkipSpaces(rest, 0);
  size_t type_end = SkipNonSpaces(rest, type_begin);
  if (type_end == type_begin || type_end == rest.size() || !IsSpace(rest[type_end])) return false;
  size_t priority_begin = SkipSpaces(rest, type_end);
  size_t digits = priority_begin + (priority_begin < rest.size() && rest[priority_begin] == '-');
  size_t priority_end = digits;
  while (priority_end < rest.size() && rest[priority_end] >= '0' && rest[priority_end] <= '9') {
    ++priority_end;
  }
  if (priority_end == digits || priority_end == rest.size() || !IsSpace(rest[priority_end])) {
    return false;
  }
  size_t after_priority = SkipSpaces(rest, priority_end);
  std::string_view uri;
  size_t display_begin = after_priority;
  if (after_priority - priority_end == 1) {
    size_t uri_end = SkipNonSpaces(rest, after_priority);
    if (uri_end == rest.size()) return false;  // no white space before a display name
    uri = rest.substr(after_priority, uri_end - after_priority);
    display_begin = SkipSpaces(rest, uri_end);
  }
  std::string_view type = rest.substr(type_begin, type_end - type_begin);
  size_t colon = type.find(':');
  if (colon == std::string_view::npos) return false;
  entry->domain = type.substr(0, colon);
  entry->role = type.substr(colon + 1);
  entry->priority.assign(rest.substr(priority_begin, priority_end - priority_begin));
  entry->uri = uri;
  entry->display_name = rest.substr(display_begin);
  return true;
}

// Parses one line; the name is the shortest start of the line after which
// the rest parses, so that names may hold spaces.
bool ParseEntryLine(std::string_view line, InventoryEntry* entry) {
  while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
  // Each white space that ends a run of other bytes may end the name.
  for (size_t at = SkipNonSpaces(line, SkipSpaces(line, 0)); at < line.size();
       at = SkipNonSpaces(line, SkipSpaces(line, at))) {
    if (ParseAfterName(line.substr(at), entry)) {
      entry->name = line.substr(0, at);
      return true;
    }
  }
  return false;
}

// Takes the next line of the header off `bytes`.
bool TakeHeaderLine(std::string_view& bytes, std::string_view* line) {
  size_t end = bytes.find('\n');
  if (end == std::string_view::npos) return false;
  *line = bytes.substr(0, end);
  bytes.remove_prefix(end + 1);
  while (!line->empty() && IsSpace(line->back())) line->remove_suffix(1);
  return true;
}

// Collects the decompressed text into lines and parses each.
class LineParser {
 public:
  LineParser(const std::string& path, const std::function<void(const InventoryEntry&)>& each)
      : path_(path), each_(each) {}

  Status Add(std::string_view text) {
    while (!text.empty()) {
      size_t end = text.find('\n');
      std::string_view piece = text.substr(0, end);
      if (end != std::string_view::npos && line_.empty() && !too_long_) {
        // A whole line within the text: parse it where it stands.
        text.remove_prefix(end + 1);
        RETURN_IF_ERROR(EndLine(piece));
        continue;
      }
      if (!too_long_ && line_.size() + piece.size() <= kLongestInventoryLine) {
        line_.append(piece);
      } else {
        too_long_ = true;
        line_.clear();
      }
      if (end == std::string_view::npos) return Status::Ok();
      text.remove_prefix(end + 1);
      RETURN_IF_ERROR(EndLine(line_));
      line_.clear();
    }
    return Status::Ok();
  }

  // The last line, which needs no line break after it.
  Status Finish() { return line_.empty() && !too_long_ ? Status::Ok() : EndLine(line_); }

 private:
  Status EndLine(std::string_view line) {
    ++line_number_;
    bool skipped = too_long_ || line.size() > kLongestInventoryLine;
    too_long_ = false;
    if (skipped || line.find_first_not_of(" \t\r\f\v") == std::string::npos) return Status::Ok();
    if (!IsUtf8Text(line) || !ParseEntryLine(line, &entry_)) {
      return Status::IoError("cannot read inventory '" + path_ + "': line " +
                             std::to_string(line_number_) + " of its entries does not parse");
    }
    each_(entry_);
    return Status::Ok();
  }

  const std::string& path_;
  const std::function<void(const InventoryEntry&)>& each_;
  InventoryEntry entry_;  // one for every line, so that its strings keep their memory
  std::string line_;
  bool too_long_ = false;
  size_t line_number_ = 0;
};

Status Inflate(std::string_view compressed, LineParser& lines, const std::string& path) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (inflateInit(&stream) != Z_OK) {
    return Status::IoError("cannot read inventory '" + path + "': zlib cannot start");
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());  // an inventory is far below 4 GB
  std::string chunk(size_t{64} * 1024, '\0');
  int result = Z_OK;
  Status status;
  while (status.ok() && result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    result = inflate(&stream, Z_NO_FLUSH);
    status = lines.Add(std::string_view(chunk.data(), chunk.size() - stream.avail_out));
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;  // the input ran out
  }
  inflateEnd(&stream);
  RETURN_IF_ERROR(status);
  if (result != Z_STREAM_END) {
    bool cut_short = result == Z_OK || result == Z_BUF_ERROR;
    return Status::IoError("cannot read inventory '" + path + "': its compressed entries are " +
                           (cut_short ? "cut short" : "corrupt"));
  }
  return lines.Finish();
}

}  // namespace

void InventoryWriter::Add(const InventoryEntry& entry) {
  if (!entry.name.empty() && IsPrintable(entry.name) && IsPrintable(entry.display_name)) {
    AppendLine(entry, entry.name, entry.display_name);  // nothing to clean: the common case
    return;
  }
  std::string name = TrimmedRight(OneLine(entry.name));
  if (name.empty() || name.front() == ' ') return;
  AppendLine(entry, name, OneLine(entry.display_name));
}

void InventoryWriter::AppendLine(const InventoryEntry& entry, std::string_view name,
                                 std::string_view display) {
  lines_.append(name).append(" ").append(entry.domain).append(":").append(entry.role);
  lines_.append(" ").append(entry.priority).append(" ").append(entry.uri).append(" ");
  lines_.append(display == name || display.empty() ? "-" : display).append("\n");
}

std::string InventoryWriter::Finish(std::string_view project, std::string_view version) const {
  std::string out(kHeaderVersion2);
  out.append("\n# Project: ").append(OneLine(project));
  out.append("\n# Version: ").append(OneLine(version));
  out.append("\n# The remainder of this file is compressed using zlib.\n");
  size_t header = out.size();
  uLongf size = compressBound(static_cast<uLong>(lines_.size()));
  out.resize(header + size);
  compress2(reinterpret_cast<Bytef*>(out.data() + header), &size,
            reinterpret_cast<const Bytef*>(lines_.data()), static_cast<uLong>(lines_.size()),
            Z_BEST_SPEED);  // a fifth larger than the default, and a third of its time
  out.resize(header + size);
  return out;
}

Status ParseInventory(std::string_view bytes, const std::string& path,
                      const std::function<void(const InventoryEntry&)>& each) {
  std::string_view version, project, version_line, compression;
  if (!TakeHeaderLine(bytes, &version) || !TakeHeaderLine(bytes, &project) ||
      !TakeHeaderLine(bytes, &version_line) || !TakeHeaderLine(bytes, &compression) ||
      version != kHeaderVersion2 || project.substr(0, 10) != "# Project:" ||
      compression.find("zlib") == std::string_view::npos) {
    return Status::IoError("cannot read inventory '" + path +
                           "': not an inventory of version 2 (its header does not say so)");
  }
  LineParser lines(path, each);
  return Inflate(bytes, lines, path);
}

void AssignExpandedUri(std::string& out, const InventoryEntry& entry) {
  out.assign(entry.uri);
  if (!out.empty() && out.back() == '$') {
    out.pop_back();
    out.append(entry.name);
  }
}

std::string ExpandedUri(const InventoryEntry& entry) {
  std::string uri;
  AssignExpandedUri(uri, entry);
  return uri;
}

}  // namespace kestril
