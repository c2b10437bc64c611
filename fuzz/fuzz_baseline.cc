// Fuzzes reading a baseline: any bytes either fail with one line naming the
// file or give a baseline whose every answer stays in range; a report that
// was read is read alike a second time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/report_baseline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kestril::ReportBaseline baseline;
  kestril::Status status = kestril::ReportBaseline::Parse(text, "base.json", &baseline);
  if (!status.ok()) {
    if (status.message().find("'base.json'") == std::string::npos) std::abort();
    if (status.message().find('\n') != std::string::npos) std::abort();
    return 0;
  }
  kestril::ReportBaseline again;
  if (!kestril::ReportBaseline::Parse(text, "base.json", &again).ok()) std::abort();
  for (std::string_view name : {"P.htm", "", "P_U_Run.htm"}) {
    if (baseline.FileNumber(name) != again.FileNumber(name)) std::abort();
  }
  uint32_t file = baseline.FileNumber("P.htm");
  if (file != kestril::ReportBaseline::kNone) {
    uint32_t set = baseline.SetNumber({file});
    if (set != kestril::ReportBaseline::kNone &&
        baseline.Knows(set, "Run", file) != again.Knows(set, "Run", file)) {
      std::abort();
    }
  }
  return 0;
}
