#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "promptref/promptref.h"

namespace cuecard::cli {

/// Parses a dataset reference `@workspace/name[@version]`: the reference
/// grammar (its errors unchanged), then no collection marker ("%q is a
/// collection reference; datasets do not use the + marker"), then, with
/// `require_version`, "version is required (use @workspace/name@version, or
/// @workspace/name@draft)". Names are left to the registry's rule.
base::Result<promptref::PromptRef> parseDatasetRef(std::string_view arg, bool require_version);

/// The file name an upload of cases is sent under; the registry reads the
/// format from its extension. A non-empty `format` (trimmed, any case) must
/// be jsonl, json or csv ("--format must be jsonl, json, or csv") and gives
/// "cases.FORMAT"; otherwise standard input ("-") fails with "--format is
/// required when reading cases from stdin (jsonl|json|csv)" and a path
/// gives its last element as it is.
base::Result<std::string> casesUploadFilename(std::string_view path, std::string_view format);

}  // namespace cuecard::cli
