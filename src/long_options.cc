/*
 * Picks the long options out of the command line and stores them in a LongOptions. ReadLongOptions
 * filters the arguments and hands each candidate to ReadLongOption, which matches the name with
 * Names and takes the value through ValueOf. The first error ends the reading, and options read
 * before it stay stored.
 */
#include "long_options.h"

#include <string_view>

namespace kestril {

namespace {

// Whether `argument` is "--" + `name`, with "=value" after it or not.
bool Names(std::string_view argument, std::string_view name) {
  // Needs at least two bytes, which the length check in ReadLongOptions ensures.
  argument.remove_prefix(2);
  if (argument.substr(0, name.size()) != name) return false;
  // Without the "=" check "--reportx=r.json" would pass as "report". The size is compared first so
  // that the index stays inside the argument.
  return argument.size() == name.size() || argument[name.size()] == '=';
}

// The non-empty value after "=", or a usage error.
Status ValueOf(const std::string& argument, std::string_view name,
               std::optional<std::string>* value) {
  // Splits at the first "=", so "--report=b=c" has the value "b=c".
  size_t equals = argument.find('=');
  if (equals == std::string::npos || equals + 1 == argument.size()) {
    return Status::UsageError("option '--" + std::string(name) + "' needs a value: '" + argument +
                              "'");
  }
  *value = argument.substr(equals + 1);
  return Status::Ok();
}

Status ReadLongOption(const std::string& argument, LongOptions* options) {
  if (Names(argument, "report")) return ValueOf(argument, "report", &options->report);
  if (Names(argument, "ignore")) return ValueOf(argument, "ignore", &options->ignore);
  if (Names(argument, "dry-run")) {
    // Names let it through, so anything longer has "=" after the name; even "--dry-run=" is
    // refused.
    if (argument.size() != std::string_view("--dry-run").size()) {
      return Status::UsageError("option '--dry-run' takes no value: '" + argument + "'");
    }
    options->dry_run = true;
    return Status::Ok();
  }
  return Status::UsageError("unknown option '" + argument + "'");
}

}  // namespace

Status ReadLongOptions(const std::vector<std::string>& arguments, LongOptions* options) {
  for (const std::string& argument : arguments) {
    if (argument.size() <= 2 || argument.compare(0, 2, "--") != 0) continue;
    RETURN_IF_ERROR(ReadLongOption(argument, options));
  }
  return Status::Ok();
}

std::vector<std::string> LongOptionUsageLines() {
  constexpr std::string_view kReport =
      "  --report=FILE - write the words left undecided to FILE (HTML if it ends in .html, else "
      "JSON)";
  return {
      "",
      "Long options:",
      std::string(kReport),
      "  --ignore=FILE - never link the words listed in FILE, one per line",
      "  --dry-run - read, resolve and report, but write no page, copy or style sheet",
  };
}

}  // namespace kestril
