/*
 * Implements the `add` command, which either adds one prompt to the project file (optionally under
 * an alias) or expands a collection into one entry per member prompt. Both paths use openTarget to
 * get the project and a registry client, check with the registry, then read the project file's
 * current text before saving the edited project. Next they run the resolver's install. If the
 * install fails, installOrRestore writes the saved text back and withRollbackNote reports what
 * became of the file. The read must come before config::Save, or there is nothing to restore.
 */
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/fs.h"
#include "base/text.h"
#include "base/utf8.h"
#include "cli/commands.h"
#include "cli/project.h"
#include "cli/toolref.h"
#include "config/config.h"
#include "fetcher/fetcher.h"
#include "promptref/promptref.h"
#include "resolver/resolver.h"

namespace cuecard::cli {
namespace {

using base::Error;
using base::Status;

// White space as Unicode defines it, which is what an alias must not hold.
bool isSpaceRune(char32_t r) {
  // '\t' through '\r' is the run of ASCII control white space (tab, line feed, vertical tab, form
  // feed, carriage return); the hex values are non-ASCII spaces checked one by one or as a range.
  if (r == ' ' || (r >= '\t' && r <= '\r') || r == 0x85 || r == 0xA0 || r == 0x1680) return true;
  return (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F ||
         r == 0x3000;
}

// An empty alias is refused before the loop. Each character is then checked, so "v2" passes while
// "v2 beta", "a/b" and "x@1" fail on the space, slash and at sign. Success is the
// default-constructed Status.
Status checkAlias(std::string_view alias) {
  if (alias.empty()) return Error("--alias must not be empty");
  // The index advances by the decoded size rather than one byte, so a multibyte UTF-8 space is
  // tested as one character.
  for (std::size_t i = 0; i < alias.size();) {
    const base::Rune r = base::DecodeRune(alias, i);
    i += r.size;
    if (r.value == '@' || r.value == '/' || isSpaceRune(r.value)) {
      return Error("--alias " + base::Quote(alias) + " must not contain '@', '/', or whitespace");
    }
  }
  return {};
}

// What an added entry is called in the messages: "(CONSTRAINT)" or
// "(alias for PACKAGE @ CONSTRAINT)".
std::string describe(const std::string& key, const std::string& package, const std::string& constraint) {
  // With no alias the key is the raw reference itself. For example, key "@acme/greet" with
  // constraint "^1.0.0" gives "(^1.0.0)", while key "@acme/old" for package "@acme/greet" gives
  // "(alias for @acme/greet @ ^1.0.0)".
  if (key == package) return "(" + constraint + ")";
  return "(alias for " + package + " @ " + constraint + ")";
}

std::string hintFor(const std::string& api_key) {
  // An empty key means the request went out without credentials, so the anonymous hint is appended
  // to the registry's error text; with a key nothing is appended.
  return api_key.empty() ? std::string(resolver::kAnonymousHint) : "";
}

/// The project file and the registry client of the workspace being added to.
struct Target {
  // Loaded from the project file; both callers move its Raw member out and work on that copy.
  config::Config project;
  // The key for the target workspace, possibly empty; here it is used only to pick the hint.
  std::string api_key;
  // Owned here, built against the endpoint the loaded config resolved.
  std::unique_ptr<fetcher::Client> client;
};

// Fails with the loader's error when the project file cannot be loaded, so `add` needs an existing
// project file. It also fails when no key can be determined for the workspace. The client is
// verbose when --verbose, inherited from the root, is set.
base::Result<Target> openTarget(const CommandContext& cmd, const std::string& workspace) {
  auto loaded = config::Load(std::string(kProjectFile));
  if (!loaded.ok()) return loaded.error();
  auto api_key = loaded->APIKeyFor(workspace);
  if (!api_key.ok()) return api_key.error();
  auto client = fetcher::NewClient(loaded->ResolvedEndpoint, *api_key, workspace, cmd.Bool("verbose"));
  return Target{std::move(*loaded), std::move(*api_key), std::move(client)};
}

// Runs the installation and, when it fails, puts the project file back as it
// was before the command changed it; `restored` tells whether that worked.
// The lock file and the cache need no rollback: a failed pass does not write
// the lock file.
std::optional<Error> installOrRestore(CommandContext& cmd, const std::string& saved, Status& restored) {
  // A fresh resolver reads the project file that was just saved, so the new entry takes part in
  // this install. On success the report is printed, nullopt is returned and `restored` is left
  // untouched.
  auto result = resolver::Resolver::New(projectOptions(cmd)).Install();
  if (result.ok()) {
    printInstallReport(cmd.Out(), *result);
    return std::nullopt;
  }
  // The install error is returned whether or not this write works; the outcome goes to the caller
  // through `restored` only.
  restored = base::WriteFileAtomic(std::string(kProjectFile), saved, 0644);
  return result.error();
}

// The failure text `head`, followed by what became of the project file.
Error withRollbackNote(const Error& cause, const std::string& head, const Status& restored) {
  // Builds the returned error from `cause` with `head` plus one of two notes. "left unchanged"
  // means the file again holds its text from before the command.
  if (!restored.ok()) {
    return cause.WrapText(head +
                          "\n(additionally, restoring cuecard.yaml failed: " + restored.error().Text() + ")");
  }
  return cause.WrapText(head + "\ncuecard.yaml was left unchanged");
}

// Refuses a constraint argument and --alias, since every member gets "*" under its own name. For
// example, take members a and b where the project already has "@acme/a". Without --force,
// "@acme/b" is added and "@acme/a" is skipped; with --force, both are set to "*". An empty
// collection prints a note and returns success without touching the file.
Status addCollection(CommandContext& cmd, const promptref::PromptRef& ref) {
  if (cmd.Args().size() > 1) {
    return Error("collections do not take a version constraint (got " + base::Quote(cmd.Args()[1]) + ")");
  }
  if (!cmd.String("alias").empty()) return Error("--alias is not supported when adding a collection");

  auto target = openTarget(cmd, ref.Workspace);
  if (!target.ok()) return target.error();
  auto members = target->client->ListCollectionPrompts(ref.Name);
  // The listing error keeps its text, and the anonymous hint is appended when there is no key.
  if (!members.ok()) return members.error().WrapText(members.error().Text() + hintFor(target->api_key));
  std::ostream& out = cmd.Out();
  if (members->empty()) {
    out << "Collection " << ref.Raw << " contains no prompts — nothing to install.\n";
    return {};
  }

  const std::string project_path(kProjectFile);
  // The exact prior text is kept so that a failed install can write it back.
  auto saved = base::ReadFile(project_path);
  if (!saved.ok()) return saved.error();
  // From here on the moved-out copy is the project; target->project is not read again.
  config::CuecardConfig project = std::move(target->project.Raw);
  const bool force = cmd.Bool("force");
  std::vector<std::string> added, skipped;
  for (const auto& name : *members) {
    std::string key = "@" + ref.Workspace + "/" + name;
    // --force replaces any existing value, including a pinned constraint, with "*".
    if (!project.Prompts.contains(key) || force) {
      project.Prompts[key] = "*";
      added.push_back(std::move(key));
    } else {
      skipped.push_back(std::move(key));
    }
  }
  // Saving must come before the install, because the resolver reads the file.
  CUECARD_TRY(config::Save(project_path, project));

  // The member count always equals added plus skipped, since each member goes to exactly one list.
  out << "Collection " << ref.Raw << " — " << members->size() << " prompt(s): " << added.size() << " added, "
      << skipped.size() << " already present\n";
  for (const auto& key : added) out << "  + " << key << "\n";
  for (const auto& key : skipped) out << "  = " << key << " (already present, skipped)\n";

  // A default Status counts as success; only installOrRestore's failure path overwrites it.
  Status restored;
  auto failure = installOrRestore(cmd, *saved, restored);
  if (!failure) return {};
  // A member that was never published cannot be installed with "*"; say which
  // one instead of passing on the registry's answer.
  if (auto missing = failure->Find(base::ErrorKind::kNoPublishedVersion)) {
    // The targeted message is used only when the error's detail equals one of the listed member
    // names; otherwise control falls through to the generic report.
    for (const auto& name : *members) {
      if (name != missing->Detail()) continue;
      return withRollbackNote(*failure,
                              "@" + ref.Workspace + "/" + name +
                                  " has no published version (draft-only) — publish it or remove it from the "
                                  "collection",
                              restored);
    }
  }
  // Without a recognized member, the install error's own text is the head of the report.
  return withRollbackNote(*failure, failure->Text(), restored);
}

}  // namespace

// The `add` table entry uses Between(1, 2), so args[0] always exists. A collection reference is
// handed to addCollection before any constraint is read.
base::Status runAdd(CommandContext& cmd) {
  const std::vector<std::string>& args = cmd.Args();
  auto ref = promptref::Parse(args[0]);
  if (!ref.ok()) return ref.error();
  if (ref->IsCollection) return addCollection(cmd, *ref);

  // With no second argument the constraint is "*", which accepts any version; it is validated
  // before any file or network access.
  const std::string constraint = args.size() > 1 ? args[1] : "*";
  CUECARD_TRY(validateConstraint(constraint));
  std::string key = ref->Raw;
  // Changed catches `--alias ""`, so an empty alias reaches checkAlias and is refused instead of
  // being treated as no alias.
  if (cmd.Changed("alias") || !cmd.String("alias").empty()) {
    const std::string alias = cmd.String("alias");
    CUECARD_TRY(checkAlias(alias));
    // The alias key stays in the prompt's workspace. For example, `add @acme/greet --alias
    // greet-v1` gives the key "@acme/greet-v1".
    key = "@" + ref->Workspace + "/" + alias;
  }

  auto target = openTarget(cmd, ref->Workspace);
  if (!target.ok()) return target.error();
  config::CuecardConfig project = std::move(target->project.Raw);
  // An existing key is reported with its current value; --force lets the command overwrite it.
  if (auto present = project.Prompts.find(key); present != project.Prompts.end() && !cmd.Bool("force")) {
    return Error("prompt " + key + " already in cuecard.yaml (value: " + present->second +
                 ") — use --force to update");
  }
  // The real prompt name is validated, not the alias, because the alias exists only in the project
  // file.
  if (auto valid = target->client->ValidatePrompts({ref->Name}); !valid.ok()) {
    return valid.error().WrapText("validating prompt: " + valid.error().Text() + hintFor(target->api_key));
  }

  const std::string project_path(kProjectFile);
  auto saved = base::ReadFile(project_path);
  if (!saved.ok()) return saved.error();
  // The value is built from the key, the real reference and the constraint, so an alias entry
  // still records which prompt it stands for.
  project.Prompts[key] = config::FormatPromptValue(key, ref->Raw, constraint);
  CUECARD_TRY(config::Save(project_path, project));

  // Computed once and used in both the "Resolving" and the "Added" line.
  const std::string what = describe(key, ref->Raw, constraint);
  cmd.Out() << "Resolving " << key << " " << what << "...\n";
  Status restored;
  // On failure the "Added" line is never printed; the error carries the rollback note instead.
  if (auto failure = installOrRestore(cmd, *saved, restored)) {
    return withRollbackNote(*failure, failure->Text(), restored);
  }
  cmd.Out() << "Added " << key << " " << what << " to cuecard.yaml\n";
  return {};
}

}  // namespace cuecard::cli
