/*
 * Checks dataset references typed on the command line and chooses the file name under which an
 * upload of cases is sent. Both functions return their failures as results, so a caller tests ok()
 * before using the value.
 */
#include "cli/dataset_ref.h"

#include "base/error.h"
#include "base/text.h"
#include "cli/input.h"
#include "cli/toolref.h"

namespace cuecard::cli {
base::Result<promptref::PromptRef> parseDatasetRef(std::string_view arg, bool require_version) {
  auto ref = promptref::ParseRef(arg);
  if (!ref.ok()) return ref.error();
  if (ref->IsCollection) {
    return base::Error(base::Quote(arg) + " is a collection reference; datasets do not use the + marker");
  }
  // Without require_version, a reference with no version passes with an empty Version. The draft
  // and publish commands rely on this, since they need only the workspace and the name.
  if (require_version && ref->Version.empty()) {
    return base::Error(std::string(kVersionRequired));
  }
  return ref;
}

base::Result<std::string> casesUploadFilename(std::string_view path, std::string_view format) {
  if (!format.empty()) {
    const std::string normalised = base::ToLower(base::TrimSpace(format));
    if (normalised != "jsonl" && normalised != "json" && normalised != "csv") {
      return base::Error("--format must be jsonl, json, or csv");
    }
    // Example: a format of " JSON " is trimmed and lowered to "json", which gives "cases.json".
    // The path is ignored whenever a format is given.
    return "cases." + normalised;
  }
  if (path == "-") return base::Error("--format is required when reading cases from stdin (jsonl|json|csv)");
  return baseName(path);
}

}  // namespace cuecard::cli
