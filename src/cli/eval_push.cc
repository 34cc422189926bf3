/*
 * Pushes an eval YAML onto a prompt version in two server calls: ValidateEvalYaml first, then
 * ApplyEvalYaml only when validation reports no blocking errors. Both the refusal and the success
 * report the same diagnostics, summary counts and lists, as JSON or text. A refusal still returns
 * an error, so the command fails after printing its report.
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

base::Status runEvalPush(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();
  // The YAML is read before the client is loaded, so a missing --file fails without touching
  // credentials.
  auto yaml = readEvalYamlFile(cmd);
  if (!yaml.ok()) return yaml.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto result = userapi::ValidateEvalYaml(access->Client, ref->Workspace, ref->Name, ref->Version, *yaml);
  if (!result.ok()) return mapBearer(result.error());
  const auto counts = evalDiagnosticCounts(*result);
  const auto lists = result->ToJSON();
  const bool json = cmd.Bool("json");

  // Blocking errors stop here, before ApplyEvalYaml is called. The returned error makes the
  // command fail even though the report has already been printed.
  if (counts.Blocking > 0) {
    if (json) {
      base::JSONValue out = base::JSONValue::object();
      out["applied"] = false;
      out["errors"] = lists.at("errors");
      out["summary"] = counts.ToJSON();
      out["warnings"] = lists.at("warnings");
      CUECARD_TRY(printJSON(cmd, out));
    } else {
      cmd.Out() << fmt::format("{} blocking error(s) — eval not applied:\n", counts.Blocking);
      writeEvalDiagnostics(cmd.Out(), *result);
    }
    return base::Error(fmt::format("eval not applied: {} blocking error(s)", counts.Blocking));
  }

  auto eval = userapi::ApplyEvalYaml(access->Client, ref->Workspace, ref->Name, ref->Version, *yaml);
  if (!eval.ok()) return mapBearer(eval.error());
  // The JSON output has the same keys as the refusal, with applied set to true and the applied
  // eval added.
  if (json) {
    base::JSONValue out = base::JSONValue::object();
    out["applied"] = true;
    out["errors"] = lists.at("errors");
    out["eval"] = eval->ToJSON();
    out["summary"] = counts.ToJSON();
    out["warnings"] = lists.at("warnings");
    return printJSON(cmd, out);
  }
  // No blocking errors can remain here, so text mode prints diagnostics only when there are notes
  // or warnings.
  if (counts.NonBlocking > 0 || counts.Warnings > 0) writeEvalDiagnostics(cmd.Out(), *result);
  cmd.Out() << fmt::format("Applied eval to @{}/{}@{} (eval {})\n", ref->Workspace, ref->Name, ref->Version,
                           eval->ID);
  return {};
}

}  // namespace cuecard::cli
