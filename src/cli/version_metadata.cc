/*
 * Implements the commands that set and delete metadata on a prompt version. runVersionSetMetadata
 * runs in one of two modes. In flag mode, applyMetadataFlags turns each
 * --string/--integer/--float/--boolean KEY=VALUE into an entry with flagEntry and sends it through
 * setTyped. In file mode, syncMetadataFromFile reads a metadata file, deletes the keys the file
 * lacks and sets the rest. Both modes fill a MetadataOutcome, which feeds either the summary line
 * or the --json output. Every change is a separate registry call, so a failure partway through
 * leaves the earlier changes applied.
 */
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/fs.h"
#include "base/text.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_version.h"
#include "cli/values.h"
#include "cli/version_inputs.h"
#include "userapi/metadata.h"
#include "userapi/versions.h"

namespace cuecard::cli {
namespace {

using base::Error;
using promptref::PromptRef;
using userapi::PromptVersion;

// What a metadata run did: the last version the registry answered and the
// counts the summary line reports.
struct MetadataOutcome {
  // Replaced after each successful call, so it holds the state after the last change. In file mode
  // it starts as the fetched version, so a file that changes nothing still has a version to print.
  PromptVersion version;
  // Counts successful set calls. A key that is deleted and then set counts in neither field twice,
  // since deletion only covers keys absent from the file.
  int set = 0;
  int deleted = 0;
};

// Sends exactly one typed call, passing only the entry field that matches entry.type. kUnsupported
// leaves the switch and becomes an error that names type_name and the quoted key, without
// contacting the registry.
base::Result<PromptVersion> setTyped(const userapi::Client& client, const PromptRef& ref,
                                     const MetadataEntry& entry) {
  switch (entry.type) {
    case MetadataType::kString:
      return userapi::SetPromptVersionStringMetadata(client, ref.Workspace, ref.Name, ref.Version, entry.key,
                                                     entry.text);
    case MetadataType::kInteger:
      return userapi::SetPromptVersionIntegerMetadata(client, ref.Workspace, ref.Name, ref.Version, entry.key,
                                                      entry.integer);
    case MetadataType::kFloat:
      return userapi::SetPromptVersionFloatMetadata(client, ref.Workspace, ref.Name, ref.Version, entry.key,
                                                    entry.number);
    case MetadataType::kBoolean:
      return userapi::SetPromptVersionBooleanMetadata(client, ref.Workspace, ref.Name, ref.Version, entry.key,
                                                      entry.boolean);
    case MetadataType::kUnsupported:
      break;
  }
  return Error("unsupported value type " + entry.type_name + " for key " + base::Quote(entry.key) +
               " (only string/integer/float/boolean)");
}

// Converts one KEY=VALUE flag value of the given type.
base::Result<MetadataEntry> flagEntry(MetadataType type, const std::string& text) {
  // A malformed KEY=VALUE error is returned as is, without the type prefix used for bad values
  // below.
  auto kv = splitKV(text);
  if (!kv.ok()) return kv.error();
  MetadataEntry entry;
  entry.key = kv->key;
  entry.type = type;
  // Rebuilt only as error context. For example, --integer retries=abc fails with the parse error
  // wrapped as "integer retries=abc".
  const std::string shown = kv->key + "=" + kv->value;
  switch (type) {
    case MetadataType::kString:
      entry.text = kv->value;
      break;
    case MetadataType::kInteger: {
      auto value = parseDecimalInt(kv->value);
      if (!value.ok()) return value.error().Wrap("integer " + shown);
      entry.integer = *value;
      break;
    }
    case MetadataType::kFloat: {
      auto value = parseFloatValue(kv->value);
      if (!value.ok()) return value.error().Wrap("float " + shown);
      entry.number = *value;
      break;
    }
    case MetadataType::kBoolean: {
      auto value = ParseBool(kv->value);
      if (!value.ok()) return value.error().Wrap("boolean " + shown);
      entry.boolean = *value;
      break;
    }
    // Not reached from applyMetadataFlags, whose table holds only the four supported types. If it
    // were, the entry would carry just key and type, and setTyped would refuse it.
    case MetadataType::kUnsupported:
      break;
  }
  return entry;
}

// Flag mode: one mutation per entry, strings first, then integers, floats
// and booleans, each in command-line order. An entry is checked only when
// its turn comes, so the ones before a bad entry stay applied.
base::Result<MetadataOutcome> applyMetadataFlags(CommandContext& cmd, const userapi::Client& client,
                                                 const PromptRef& ref) {
  // The table order fixes the order of the calls: all --string values, then every --integer value,
  // and so on. Each first element is both the flag that is read and its kind.
  const std::pair<const char*, MetadataType> kinds[] = {{"string", MetadataType::kString},
                                                        {"integer", MetadataType::kInteger},
                                                        {"float", MetadataType::kFloat},
                                                        {"boolean", MetadataType::kBoolean}};
  MetadataOutcome outcome;
  for (const auto& [flag, type] : kinds) {
    for (const std::string& text : cmd.Strings(flag)) {
      auto entry = flagEntry(type, text);
      // A bad value ends the run with the unwrapped conversion error. Entries from earlier flags
      // have already been sent.
      if (!entry.ok()) return entry.error();
      auto version = setTyped(client, ref, *entry);
      if (!version.ok()) return version.error().Wrap("setting " + entry->key);
      outcome.version = std::move(version).value();
      ++outcome.set;
    }
  }
  return outcome;
}

// File mode: the version ends up with exactly the keys of the file.
// Deletions come first, then every key of the file is set, both in sorted
// key order.
base::Result<MetadataOutcome> syncMetadataFromFile(const userapi::Client& client, const PromptRef& ref,
                                                   const std::string& path) {
  auto text = base::ReadFile(path);
  if (!text.ok()) return text.error().Wrap("reading " + path);
  // Entries may carry kUnsupported. They are refused only when their turn to be set comes, after
  // the deletions.
  auto entries = parseMetadataFile(path, *text);
  if (!entries.ok()) return entries.error();
  // The current version supplies the existing keys, so the stale ones can be computed before any
  // change is made.
  auto current = userapi::GetPromptVersion(client, ref.Workspace, ref.Name, ref.Version);
  if (!current.ok()) return current.error();

  MetadataOutcome outcome;
  outcome.version = std::move(current).value();
  std::vector<std::string> stale;
  // Metadata that is not an object, such as null, has no keys, so nothing is deleted.
  if (outcome.version.Metadata.is_object()) {
    for (auto it = outcome.version.Metadata.begin(); it != outcome.version.Metadata.end(); ++it) {
      bool kept = false;
      // Linear scan of the file entries for each existing key. Any entry with the same key keeps
      // it, whatever the types.
      for (const MetadataEntry& entry : *entries) kept = kept || entry.key == it.key();
      if (!kept) stale.push_back(it.key());
    }
  }
  std::sort(stale.begin(), stale.end());
  for (const std::string& key : stale) {
    auto version = userapi::DeletePromptVersionMetadata(client, ref.Workspace, ref.Name, ref.Version, key);
    if (!version.ok()) return version.error().Wrap("deleting " + key);
    outcome.version = std::move(version).value();
    ++outcome.deleted;
  }
  // Every file entry is set again, even one whose value is unchanged, so set equals the number of
  // file entries on success.
  for (const MetadataEntry& entry : *entries) {
    auto version = setTyped(client, ref, entry);
    if (!version.ok()) {
      // The unsupported-type message already names the key, so it is not wrapped again.
      if (entry.type == MetadataType::kUnsupported) return version.error();
      return version.error().Wrap("setting " + entry.key);
    }
    outcome.version = std::move(version).value();
    ++outcome.set;
  }
  return outcome;
}

}  // namespace

base::Status runVersionSetMetadata(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();
  const std::string from_file = cmd.String("from-file");
  // True as soon as any typed flag holds at least one value.
  const bool typed = !cmd.Strings("string").empty() || !cmd.Strings("integer").empty() ||
                     !cmd.Strings("float").empty() || !cmd.Strings("boolean").empty();
  // Exactly one mode must be chosen. Both checks run before the client is loaded, so usage errors
  // need no credentials.
  if (!from_file.empty() && typed) {
    return Error("--from-file is mutually exclusive with --string/--integer/--float/--boolean");
  }
  if (from_file.empty() && !typed) {
    return Error("nothing to set: pass --string/--integer/--float/--boolean or --from-file");
  }

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto outcome = from_file.empty() ? applyMetadataFlags(cmd, access->Client, *ref)
                                   : syncMetadataFromFile(access->Client, *ref, from_file);
  // Errors from either mode, including file reading and parsing errors, pass through mapBearer.
  // Client loading errors above do not.
  if (!outcome.ok()) return mapBearer(outcome.error());

  // JSON output carries only the final version, not the set and deleted counts.
  if (cmd.Bool("json")) return printJSON(cmd, outcome->version.ToJSON());
  // For example, "Set 2, deleted 1 on @acme/greet@3".
  cmd.Out() << "Set " << outcome->set << ", deleted " << outcome->deleted << " on @" << ref->Workspace << "/"
            << ref->Name << "@" << ref->Version << "\n";
  return {};
}

base::Status runVersionDeleteMetadata(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();
  const std::string key = cmd.String("key");
  // An empty --key is refused before any network call.
  if (key.empty()) return Error("--key is required");

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version =
      userapi::DeletePromptVersionMetadata(access->Client, ref->Workspace, ref->Name, ref->Version, key);
  if (!version.ok()) return mapBearer(version.error());

  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());
  cmd.Out() << "Deleted metadata key " << base::Quote(key) << " on @" << ref->Workspace << "/" << ref->Name
            << "@" << ref->Version << "\n";
  return {};
}

}  // namespace cuecard::cli
