#include "cli/errors.h"

#include <ostream>

#include "base/json.h"

namespace cuecard::cli {

void handleError(CommandContext& cmd, const base::Error& err) {
  if (cmd.HasFlag("json") && cmd.Bool("json")) {
    base::JSONValue report = base::JSONValue::object();
    if (auto code = err.ErrorCode()) report["code"] = *code;
    report["error"] = err.Text();
    // Encoding an object of two strings cannot fail; the text form is the
    // fallback all the same.
    if (auto text = base::EncodeJSON(report); text.ok()) {
      cmd.Err() << *text << '\n';
      return;
    }
  }
  cmd.Err() << "Error: " << err.Text() << '\n';
}

}  // namespace cuecard::cli
