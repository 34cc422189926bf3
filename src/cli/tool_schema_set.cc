/*
 * Body of `tool schema set`: checks the --output, --clear and --file combination, reads the schema
 * from a file or stdin, and parses it with parseSchemaObject. It then checks it with the input or
 * output validator and sends it through the matching API setter. Every check runs before the
 * client is loaded, so a rejected schema never reaches the server. The result is reported as JSON
 * naming the tool and version, or as one sentence whose verb says what was done.
 */
#include <fmt/format.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cli/input.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_toolschema.h"
#include "cli/toolref.h"
#include "toolschema/toolschema.h"
#include "userapi/tools.h"

namespace cuecard::cli {
namespace {

using base::Error;
using base::JSONValue;

// Only called for values that are neither objects nor null, so anything that is not an array,
// string or bool is reported as "number".
std::string_view jsonKind(const JSONValue& value) {
  if (value.is_array()) return "array";
  if (value.is_string()) return "string";
  if (value.is_boolean()) return "bool";
  return "number";
}

// One error listing every finding, so the user can fix them all at once.
Error findingsError(const std::vector<toolschema::Issue>& issues) {
  // With two findings this gives "2 schema issue(s); nothing was sent:" and then each issue's
  // String() on its own line.
  std::string text = fmt::format("{} schema issue(s); nothing was sent:", issues.size());
  for (const toolschema::Issue& issue : issues) text += "\n" + issue.String();
  return Error(std::move(text));
}

// Both forms use the version the server returned, so the report names the version that was
// actually changed.
base::Status reportSchemaSet(CommandContext& cmd, const std::string& workspace, const std::string& name,
                             const std::string& version, std::string_view verb) {
  if (cmd.Bool("json")) {
    JSONValue report = JSONValue::object();
    report["tool"] = "@" + workspace + "/" + name;
    report["version"] = version;
    return printJSON(cmd, report);
  }
  cmd.Out() << fmt::format("{} @{}/{}@{}.\n", verb, workspace, name, version);
  return {};
}

}  // namespace

// Numbers are parsed as doubles, so 3 comes back as 3.0. A top-level null is accepted and means no
// schema. Any other non-object fails with fixed text that names the kind found, and every error is
// wrapped with "parsing schema as a JSON object".
base::Result<JSONValue> parseSchemaObject(std::string_view text) {
  auto parsed = base::ParseJSON(text, base::JSONNumbers::kDoubles);
  if (!parsed.ok()) return parsed.error().Wrap("parsing schema as a JSON object");
  if (!parsed->is_object() && !parsed->is_null()) {
    return Error("json: cannot unmarshal " + std::string(jsonKind(*parsed)) +
                 " into Go value of type map[string]interface {}")
        .Wrap("parsing schema as a JSON object");
  }
  return parsed;
}

base::Status runToolSchemaSet(CommandContext& cmd) {
  auto ref = parseToolRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();
  const bool output = cmd.Bool("output");
  const bool clear = cmd.Bool("clear");
  const std::string path = cmd.String("file");
  // Valid cases are --file alone, --file with --output, and --clear with --output; each return
  // below rejects one of the other combinations.
  if (clear && !output) {
    return Error("--clear only applies to the output schema; a tool's input schema is required");
  }
  if (clear && !path.empty()) return Error("--clear and --file are mutually exclusive");
  if (!clear && path.empty()) return Error("--file is required (use - for stdin)");

  // Left null when --clear is given, and a file containing null also leaves it null, so both send
  // "no schema".
  JSONValue schema;  // null: no schema, which --clear and a file holding null send
  if (!clear) {
    auto text = readFileOrStdin(cmd, path);
    if (!text.ok()) return text.error();
    auto parsed = parseSchemaObject(*text);
    if (!parsed.ok()) return parsed.error();
    schema = std::move(parsed).value();
    // Validation happens only for a parsed schema; a cleared output schema skips it.
    const auto issues = output ? toolschema::ValidateOutput(schema) : toolschema::ValidateInput(schema);
    if (!issues.empty()) return findingsError(issues);
  }

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  const auto& client = access->Client;
  auto version = output ? userapi::SetToolVersionOutputSchema(client, ref->Workspace, ref->Name, ref->Version, schema)
                        : userapi::SetToolVersionInputSchema(client, ref->Workspace, ref->Name, ref->Version, schema);
  if (!version.ok()) return mapBearer(version.error());

  // The verb follows the flags, so with --clear the report reads "Cleared the output schema on
  // @ws/name@version.".
  const std::string_view verb = clear    ? "Cleared the output schema on"
                                : output ? "Set the output schema on"
                                         : "Set the input schema on";
  return reportSchemaSet(cmd, ref->Workspace, ref->Name, version->Version, verb);
}

}  // namespace cuecard::cli
