/*
 * Validates an eval YAML against a prompt version without applying it. It prints the diagnostics
 * as JSON (lists plus summary counts) or as text, then fails only when there are blocking errors.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/eval_output.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_eval.h"
#include "cli/version_inputs.h"
#include "userapi/evals.h"

namespace cuecard::cli {

base::Status runEvalValidate(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();
  auto yaml = readEvalYamlFile(cmd);
  if (!yaml.ok()) return yaml.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto result = userapi::ValidateEvalYaml(access->Client, ref->Workspace, ref->Name, ref->Version, *yaml);
  if (!result.ok()) return mapBearer(result.error());
  const auto counts = evalDiagnosticCounts(*result);

  // JSON is printed even when both lists are empty; only text mode has a separate "No issues."
  // line.
  if (cmd.Bool("json")) {
    const auto lists = result->ToJSON();
    base::JSONValue out = base::JSONValue::object();
    out["errors"] = lists.at("errors");
    out["summary"] = counts.ToJSON();
    out["warnings"] = lists.at("warnings");
    CUECARD_TRY(printJSON(cmd, out));
  } else if (result->Errors.empty() && result->Warnings.empty()) {
    cmd.Out() << "No issues.\n";
  } else {
    writeEvalDiagnostics(cmd.Out(), *result);
  }
  // The error comes after the output, so the diagnostics are shown first. Notes and warnings alone
  // leave the command successful.
  if (counts.Blocking > 0) return base::Error(fmt::format("eval YAML has {} blocking error(s)", counts.Blocking));
  return {};
}

}  // namespace cuecard::cli
