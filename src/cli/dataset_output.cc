/*
 * Formats dataset data for people and for files: validation reports, schema summaries, the schema
 * file text and value lists. It also downloads a version's cases and writes the three-file dump.
 * valueText and formatValueList call each other to render nested arrays and objects.
 */
#include "cli/dataset_output.h"

#include <fmt/format.h>

#include <ostream>
#include <vector>

#include "base/number_format.h"
#include "base/text.h"
#include "base/yaml.h"
#include "cli/dump_write.h"
#include "userapi/dataset_transfer.h"

namespace cuecard::cli {
namespace {

using base::JSONValue;

// null becomes "<nil>" and numbers take their shortest form (1000000 gives "1e+06"). Arrays are
// bracketed recursively, and objects become "map[a:x b:1]" with sorted keys.
std::string valueText(const JSONValue& value) {
  if (value.is_null()) return "<nil>";
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number()) return base::FormatFloatG(value.get<double>());
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) return formatValueList(value);
  // Any value not matched above is rendered as an object.
  std::vector<std::string> members;
  const JSONValue sorted = base::SortedKeys(value);
  for (const auto& [key, member] : sorted.items()) members.push_back(key + ":" + valueText(member));
  return "map[" + base::Join(members, " ") + "]";
}

// Trailing slashes are dropped, but a lone "/" is kept: "out//" gives "out/schema.json" and "/"
// gives "/schema.json".
std::string joinPath(std::string_view dir, std::string_view name) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  if (dir == "/") return "/" + std::string(name);
  return std::string(dir) + "/" + std::string(name);
}

}  // namespace

void writeDatasetValidation(std::ostream& out, const std::optional<userapi::DatasetValidation>& report) {
  if (!report) return;
  // A valid report prints only the case count.
  if (report->Valid) {
    out << fmt::format("validation: ok ({} cases)\n", report->CaseCount);
    return;
  }
  out << fmt::format("validation: {} violation(s) across {} cases\n", report->Violations.size(),
                     report->CaseCount);
  for (const auto& violation : report->Violations) {
    out << fmt::format("  case {} {}: {}\n", violation.CaseIndex, violation.Constraint, violation.Message);
  }
}

std::string schemaSummary(const JSONValue& schema) {
  // A non-object schema, or an empty one, counts as absent.
  if (!schema.is_object() || schema.empty()) return "none";
  auto properties = schema.find("properties");
  if (properties == schema.end() || !properties->is_object()) return "set";
  const std::size_t count = properties->size();
  return fmt::format("{} propert{}", count, count == 1 ? "y" : "ies");
}

base::Result<std::string> encodeDatasetSchema(const JSONValue& schema) {
  auto text = base::EncodeJSON(schema.is_null() ? JSONValue::object() : schema,
                               {.indent = "  ", .escape_html = true, .sort_keys = true});
  if (!text.ok()) return text.error().Wrap("encoding schema");
  return *text + "\n";
}

std::string formatValueList(const JSONValue& values) {
  std::vector<std::string> items;
  if (values.is_array()) {
    // A value that is not an array yields "[]".
    for (const auto& value : values) items.push_back(valueText(value));
  }
  return "[" + base::Join(items, " ") + "]";
}

base::Result<std::string> downloadVersionCases(const userapi::Client& client,
                                               const userapi::DatasetVersion& version) {
  // A version without a download address gets empty cases, and no request is made.
  if (version.CasesDownloadURL.empty()) return std::string();
  return userapi::DownloadCases(client, version.CasesDownloadURL);
}

base::Status writeDatasetDump(const std::string& dir, const userapi::Dataset& dataset,
                              const userapi::DatasetVersion& version, std::string_view cases) {
  auto schema = encodeDatasetSchema(version.Schema);
  if (!schema.ok()) return schema.error();
  // Files are written in the order schema, cases, summary; the first failure returns and earlier
  // files stay.
  CUECARD_TRY(writeDumpFile(joinPath(dir, "schema.json"), *schema));
  CUECARD_TRY(writeDumpFile(joinPath(dir, "cases.jsonl"), cases));

  namespace yaml = base::yaml;
  // Keys are added in alphabetical order, which is the order they appear in dataset.yaml.
  yaml::Node summary = yaml::Node::Mapping();
  summary.Add("caseCount", yaml::Node::Int(version.CaseCount));
  summary.Add("description", yaml::Node::String(dataset.Description));
  summary.Add("name", yaml::Node::String(dataset.Name));
  summary.Add("status", yaml::Node::String(version.Status));
  summary.Add("version", yaml::Node::String(version.Version));
  return writeDumpFile(joinPath(dir, "dataset.yaml"), yaml::Emit(summary));
}

}  // namespace cuecard::cli
