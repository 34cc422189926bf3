/*
 * Shared pieces of the tool commands: indentJSONValue for JSON shown to people, writeToolDump for
 * writing a version's contract as files, and setToolVersionText as the common body of the text
 * setters. writeToolDump renders each file in memory and writes it atomically before going on to
 * the next, and counts each file written. setToolVersionText follows the same order as the other
 * command bodies: reference, input, client, API call, then the report.
 */
#include "cli/tool_output.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/fs.h"
#include "base/yaml.h"
#include "cli/dump_write.h"
#include "cli/input.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/toolref.h"

namespace cuecard::cli {
namespace {

using base::JSONValue;
namespace yaml = base::yaml;

// Renders sorted, HTML-escaped JSON with two-space indentation and adds a final newline, so each
// dumped schema file ends in one.
base::Result<std::string> schemaFile(const JSONValue& schema) {
  auto text = base::EncodeJSON(schema, {.indent = "  ", .escape_html = true, .sort_keys = true});
  if (!text.ok()) return text.error();
  return *text + "\n";
}

// Writes through WriteFileAtomic with mode 0644 and wraps any error with "writing NAME", so the
// message shows which file of the dump failed.
base::Status writeFile(const std::string& dir, const std::string& name, std::string_view data) {
  auto written = base::WriteFileAtomic(dir + "/" + name, data, 0644);
  if (!written.ok()) return written.error().Wrap("writing " + name);
  return {};
}

}  // namespace

std::string indentJSONValue(const JSONValue& value) {
  auto text = base::EncodeJSON(value, {.indent = "  ", .escape_html = true, .sort_keys = true});
  if (text.ok()) return *text;
  // When encoding fails, falls back to nlohmann's compact dump, with indent -1 and no ASCII
  // escaping, where the replace handler substitutes invalid UTF-8 instead of throwing.
  return value.dump(-1, ' ', false, JSONValue::error_handler_t::replace);
}

base::Result<int> writeToolDump(const std::string& dir, const userapi::Tool& tool,
                                const userapi::ToolVersion& version) {
  // Counts files only after each write succeeds, so a failure returns an error rather than a
  // partial count.
  int count = 0;

  auto input = schemaFile(version.InputSchema);
  if (!input.ok()) return input.error().Wrap("rendering input schema");
  CUECARD_TRY(writeFile(dir, "input-schema.json", *input));
  ++count;

  // The output schema is optional, so a version without one gives 5 files instead of 6.
  if (version.HasOutputSchema()) {
    auto output = schemaFile(version.OutputSchema);
    if (!output.ok()) return output.error().Wrap("rendering output schema");
    CUECARD_TRY(writeFile(dir, "output-schema.json", *output));
    ++count;
  }

  CUECARD_TRY(writeFile(dir, "description.md", version.ModelDescription));
  ++count;
  CUECARD_TRY(writeFile(dir, "README.md", version.Readme));
  ++count;

  // Metadata that is not a JSON object, null for example, is written as an empty mapping, so
  // metadata.yaml always holds a mapping.
  auto metadata = dumpYAML(version.Metadata.is_object() ? version.Metadata : JSONValue::object());
  if (!metadata.ok()) return metadata.error().Wrap("rendering metadata");
  CUECARD_TRY(writeFile(dir, "metadata.yaml", *metadata));
  ++count;

  // A tool without tags still gets an empty `tags` sequence, so the key is always present in
  // tool.yaml.
  yaml::Node tags = yaml::Node::Sequence();
  if (tool.Tags) {
    for (const auto& tag : *tool.Tags) tags.Append(yaml::Node::String(tag));
  }
  // The keys are added in alphabetical order, and that order is the order they take in tool.yaml.
  yaml::Node summary = yaml::Node::Mapping();
  summary.Add("description", yaml::Node::String(tool.Description));
  summary.Add("name", yaml::Node::String(tool.Name));
  summary.Add("status", yaml::Node::String(version.Status));
  summary.Add("tags", std::move(tags));
  summary.Add("version", yaml::Node::String(version.Version));
  summary.Add("visibility", yaml::Node::String(tool.Visibility));
  CUECARD_TRY(writeFile(dir, "tool.yaml", yaml::Emit(summary, {.indent = 4})));
  ++count;

  return count;
}

// The text is read before the credentials are loaded, so a bad --content or --file fails without
// loading the API client.
base::Status setToolVersionText(CommandContext& cmd, SetToolText set, std::string_view what) {
  auto ref = parseToolRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();
  auto text = readOneTextInput(cmd);
  if (!text.ok()) return text.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version = set(access->Client, ref->Workspace, ref->Name, ref->Version, *text);
  if (!version.ok()) return mapBearer(version.error());
  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());
  cmd.Out() << fmt::format("Set the {} on @{}/{}@{}.\n", what, ref->Workspace, ref->Name, version->Version);
  return {};
}

}  // namespace cuecard::cli
