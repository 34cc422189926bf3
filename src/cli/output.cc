/*
 * Encodes the value with two-space indentation and writes it plus a newline; encoding errors are
 * returned unwritten.
 */
#include "cli/output.h"

#include <ostream>

#include "base/json.h"

namespace cuecard::cli {

base::Status printJSON(CommandContext& cmd, const nlohmann::ordered_json& value) {
  auto text = base::EncodeJSON(value, {.indent = "  "});
  if (!text.ok()) return text.error();
  cmd.Out() << *text << '\n';
  return {};
}

}  // namespace cuecard::cli
