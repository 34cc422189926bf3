/*
 * Builds the command tree once as a flat table of CommandSpec entries. Small helpers turn argument
 * counts into Args and flag descriptions into FlagSpec. Local, Registry and Group fix
 * self_reporting and the usage line, while WithAlias and WithRun attach what Command leaves empty.
 * BuildTable lists every entry after its parent, and CommandTable keeps the result in a static.
 */
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/registry_commands_collection.h"
#include "cli/registry_commands_dataset.h"
#include "cli/registry_commands_eval.h"
#include "cli/registry_commands_prompt.h"
#include "cli/registry_commands_tool.h"
#include "cli/registry_commands_toolschema.h"
#include "cli/registry_commands_version.h"
#include "userapi/model_providers.h"

namespace cuecard::cli {
namespace {

/// The argument rule of one command.
struct Args {
  // The default kAny accepts any number of words.
  ArgRule rule = ArgRule::kAny;
  // Copied to CommandSpec::min_args; meaningful for kExactly and kRange.
  int min = 0;
  // Copied to max_args; kExactly sets it equal to min, and kAtMost pairs it with a minimum of 0.
  int max = 0;
};

// These rules need no counts, so min and max stay 0.
constexpr Args kNoArgs{ArgRule::kNone};
constexpr Args kAnyArgs{ArgRule::kAny};
constexpr Args kSubcommand{ArgRule::kSubcommand};
// Exactly(2) gives {kExactly, 2, 2}, as for `version publish`, which takes a reference and a
// version.
constexpr Args Exactly(int n) {
  return {ArgRule::kExactly, n, n};
}
// AtMost(1) gives {kAtMost, 0, 1}, as for `update [prompt]`.
constexpr Args AtMost(int n) {
  return {ArgRule::kAtMost, 0, n};
}
// Between(1, 2) is what `add` uses: a reference plus an optional constraint, which is why runAdd
// reads args[0] unchecked.
constexpr Args Between(int lo, int hi) {
  return {ArgRule::kRange, lo, hi};
}

// The default is given in text form as "false"; the flag has no shorthand and is not persistent.
FlagSpec BoolFlag(std::string_view name, std::string_view help) {
  return {.name = name, .type = FlagType::kBool, .default_value = "false", .help = help};
}

// The default is empty, so an unset flag and `--name ""` read the same through String; Changed is
// what tells them apart.
FlagSpec StringFlag(std::string_view name, std::string_view help) {
  return {.name = name, .type = FlagType::kString, .default_value = "", .help = help};
}

// Used where the default is not empty, such as "{}" for --params and "llm" for --kind.
FlagSpec StringFlag(std::string_view name, std::string_view default_value, std::string_view help) {
  return {.name = name, .type = FlagType::kString, .default_value = default_value, .help = help};
}

// Every occurrence is one value, kept in command-line order; commas do not split.
FlagSpec StringsFlag(std::string_view name, std::string_view help) {
  // The default is empty text; values are read as a list through CommandContext::Strings.
  return {.name = name, .type = FlagType::kStringArray, .default_value = "", .help = help};
}

// The default is text such as "50" or "0".
FlagSpec IntFlag(std::string_view name, std::string_view default_value, std::string_view help) {
  return {.name = name, .type = FlagType::kInt, .default_value = default_value, .help = help};
}

// The default is text in duration form, such as "2s" or "10m0s".
FlagSpec DurationFlag(std::string_view name, std::string_view default_value, std::string_view help) {
  return {.name = name, .type = FlagType::kDuration, .default_value = default_value, .help = help};
}

// Declared only on the root and persistent, so every command inherits it; openTarget reads it to
// make the registry client verbose.
constexpr FlagSpec kVerboseFlag{.name = "verbose",
                                .shorthand = 'v',
                                .type = FlagType::kBool,
                                .default_value = "false",
                                .help = "Show detailed HTTP request/response logs",
                                .persistent = true};

// Each registry group declares --json once for everything below it.
constexpr FlagSpec kGroupJSONFlag{
    .name = "json",
    .type = FlagType::kBool,
    .default_value = "false",
    .help = "Output a single JSON value on stdout instead of human-readable text",
    .persistent = true};

/// The help of --provider, listing the providers a model config accepts.
std::string_view providerHelp() {
  // The function-local static is built on the first call and lives for the whole program, so the
  // string_view stored in the --provider FlagSpec never dangles.
  static const std::string help = "Model provider (one of: " + userapi::modelConfigProviderList() + ")";
  return help;
}

// Fills every field except alias and run, which stay empty and null until WithAlias or WithRun
// sets them.
CommandSpec Command(std::string_view path, std::string_view use, std::string_view short_help, Args args,
                    bool self_reporting, std::string_view long_help, std::vector<FlagSpec> flags) {
  CommandSpec spec;
  spec.path = path;
  spec.use = use;
  spec.short_help = short_help;
  spec.long_help = long_help;
  spec.rule = args.rule;
  spec.min_args = args.min;
  spec.max_args = args.max;
  spec.self_reporting = self_reporting;
  spec.flags = std::move(flags);
  return spec;
}

/// A project, account or guide command: the parser prints its failures as
/// "Error:" lines.
CommandSpec Local(std::string_view path, std::string_view use, std::string_view short_help, Args args,
                  std::string_view long_help = "", std::vector<FlagSpec> flags = {}) {
  // self_reporting is false, so failures are left to the parser to print.
  return Command(path, use, short_help, args, false, long_help, std::move(flags));
}

/// A command of a registry group: it reports its own failures, as JSON under
/// --json.
CommandSpec Registry(std::string_view path, std::string_view use, std::string_view short_help, Args args,
                     std::string_view long_help = "", std::vector<FlagSpec> flags = {}) {
  // self_reporting is true: the command prints its own failures.
  return Command(path, use, short_help, args, true, long_help, std::move(flags));
}

/// A registry group: its usage line is its own name, it takes no argument
/// and, run alone, prints its help page.
CommandSpec Group(std::string_view path, std::string_view short_help, std::string_view long_help,
                  std::vector<FlagSpec> flags = {}) {
  // For "version tools", rfind finds the space at index 7 and the name is "tools". "workspace" has
  // no space, so the whole path is used.
  const std::string_view name = path.substr(path.rfind(' ') + 1);  // npos + 1 == 0
  // kNoArgs means an extra word after a group is treated as an unknown command.
  return Command(path, name, short_help, kNoArgs, true, long_help, std::move(flags));
}

// Takes and returns the spec by value, so calls nest, as in WithRun(WithAlias(Local(...), "rm"),
// runRemove).
CommandSpec WithAlias(CommandSpec spec, std::string_view alias) {
  spec.alias = alias;
  return spec;
}

// Groups never get a run function, so their run stays null and they print their help page.
CommandSpec WithRun(CommandSpec spec, RunFn run) {
  spec.run = run;
  return spec;
}

// Long help pages. The help output prints them as they are, line breaks
// included.

constexpr std::string_view kRootLong =
    "{cuecard} resolves, fetches, and generates type-safe code from versioned prompts in the "
    "prompt registry.";

// Help of `add`, describing what addCollection does: each member gets the key "@workspace/name"
// with value "*", keys already present go to the skipped list, and --force overwrites them. The
// text and that loop must change together.
constexpr std::string_view kAddLong =
    "Add a prompt to cuecard.yaml and install it.\n"
    "\n"
    "A \"+\"-prefixed reference is a collection: `cuecard add @workspace/+name` expands\n"
    "the collection and adds every member prompt under its own @workspace/prompt key\n"
    "(constraint \"*\"). Prompts already present in cuecard.yaml are left untouched and\n"
    "reported as skipped; pass --force to reset them to \"*\".";

// Help of `prompt render`. It names --vars, --vars-file, --question and --options, all declared on
// that entry, so renaming one of those flags means editing this text too. The JSON example uses
// escaped quotes so that it prints as valid JSON.
constexpr std::string_view kPromptRenderLong =
    "Reads a dump-style directory and renders one of its entrypoints.\n"
    "\n"
    "The directory must contain a \"files/\" subdirectory of .mustache templates;\n"
    "output-schema.json (sibling to files/) is optional. `{{@outputSchema}}` is\n"
    "substituted with the pretty-JSON output schema before Mustache rendering,\n"
    "matching the codegen-time behaviour.\n"
    "\n"
    "`--vars` and `--vars-file` are mutually exclusive; both expect a JSON object.\n"
    "Pass neither to render with an empty variable scope.\n"
    "\n"
    "Decision (SYSTEM_ONE) prompts: pass --question to render one question into\n"
    "the object your code sends under questions.<key> in a Dovadi-Vez request:\n"
    "{type, instructions, criteria}. --vars holds that question's inputs (used by\n"
    "its instructions and its criteria); --options adds options to an open choice\n"
    "as a JSON object of option key → option inputs, e.g.\n"
    "'{\"k01\": {\"name\": \"functor\"}}'. The request's state is yours and is not\n"
    "rendered here.";

// Help of `login`; the credentials path it names is text only and is not read anywhere in this
// table.
constexpr std::string_view kLoginLong =
    "Authenticates as a user via the device-code flow: opens a browser where you\n"
    "confirm a one-time code, then stores a user API key in\n"
    "$XDG_CONFIG_HOME/cuecard/credentials.yaml for the registry commands.";

// Help of `workspace providers`, documenting the --models flag declared on that entry; the
// per-provider failure it describes belongs to that command's body.
constexpr std::string_view kWorkspaceProvidersLong =
    "Lists the AI provider credentials configured for a workspace: the provider, the\n"
    "friendly name given at setup and the last four characters of the key. An eval\n"
    "can only run against a provider listed here.\n"
    "\n"
    "--models also lists each provider's models through the provider's live API, so\n"
    "it can fail for one provider (for example an expired key) without affecting the\n"
    "others.\n"
    "\n"
    "Provider credentials are configured in the web app only.";

// Help of `prompt update`, which declares only --description; it agrees with that flag's help that
// an empty string clears the description.
constexpr std::string_view kPromptUpdateLong =
    "Replaces the description of an existing prompt; an empty --description clears\n"
    "it.\n"
    "\n"
    "Visibility changes are not offered on the command line; make them in the web\n"
    "app.";

// Help of `version draft`, whose Exactly(1) rule takes the prompt reference without a version.
constexpr std::string_view kVersionDraftLong =
    "Forks the latest published version of a prompt into a fresh draft and returns it\n"
    "with the version label the registry assigned.";

// Help of `version publish`; its Exactly(2) rule matches the reference plus the x.y.z version
// described. The publishing paragraph is repeated word for word in the dataset and tool publish
// pages.
constexpr std::string_view kVersionPublishLong =
    "Publishes the current draft of a prompt under the given semantic version. The\n"
    "version must be a plain x.y.z (no v prefix, pre-release or build part) greater\n"
    "than the latest published version.\n"
    "\n"
    "Publishing from the CLI works only when a workspace owner or admin has turned on\n"
    "\"Allow CLI and agent publishing\" in the web app (Settings → Publish rules). It\n"
    "is off by default and cannot be changed from the CLI.";

// Help of `version delete`; the refusal of published versions is stated as the registry's and is
// not checked by this table.
constexpr std::string_view kVersionDeleteLong =
    "Deletes a draft version of a prompt. The registry refuses to delete a published\n"
    "version.";

// Help of `version get-readme`; its --json form comes from the --json flag the `version` group
// declares and passes down.
constexpr std::string_view kVersionGetReadmeLong =
    "Writes only the README of a version to stdout, adding a trailing newline when it\n"
    "is missing. With --json it prints {version, readme}.";

// Help of `version set-readme`, describing the --content and --file flags of that entry, including
// "-" for standard input.
constexpr std::string_view kVersionSetReadmeLong =
    "Replaces the README of a draft version. Pass exactly one of --content STR,\n"
    "--file PATH or --file - (read from stdin); empty content is accepted.\n"
    "\n"
    "The registry refuses writes to published versions and enforces a length limit.";

// Help of `version set-metadata`. Flag mode maps to the four StringsFlag entries, where each
// occurrence is one K=V value; file mode maps to --from-file.
constexpr std::string_view kVersionSetMetadataLong =
    "Sets metadata keys on a version, in one of two mutually exclusive modes.\n"
    "\n"
    "Flag mode is an additive patch: --string, --integer, --float and --boolean each\n"
    "take KEY=VALUE and may be repeated; keys not mentioned stay as they are.\n"
    "\n"
    "File mode (--from-file PATH) is a full replace: PATH is a YAML file of flat\n"
    "key-value pairs whose types are inferred from the YAML values. Keys in the file\n"
    "are set; keys on the version but absent from the file are deleted.";

// Help of `version set-output-schema`, which declares only the --file flag named here.
constexpr std::string_view kVersionSetOutputSchemaLong =
    "Reads a JSON object from --file and stores it as the output schema of the\n"
    "version. An empty object {} clears the constraints without removing the schema.";

// Help of `version set-model-config`. Flag mode uses --provider (help built by providerHelp),
// --model and --params, whose declared default "{}" is the default this text names.
constexpr std::string_view kVersionSetModelConfigLong =
    "Replaces the structured model config (provider, model, parameters) of a version,\n"
    "in one of two mutually exclusive modes.\n"
    "\n"
    "Flag mode takes --provider, --model and optionally --params (a JSON object,\n"
    "default {}). File mode (--from-file PATH) takes a YAML file shaped like the\n"
    "model-config.yaml that `cuecard version dump` writes.\n"
    "\n"
    "The provider is case-insensitive.";

// Help of `version set-decision-spec`. The YAML example is printed with the leading spaces written
// in each literal, so the indentation inside the strings is part of the output.
constexpr std::string_view kVersionSetDecisionSpecLong =
    "Reads a decision spec in YAML or JSON and stores it on the draft of a decision\n"
    "(SYSTEM_ONE) prompt. Example:\n"
    "\n"
    "  questions:\n"
    "    isRelevant:\n"
    "      type: noul\n"
    "      criteria:\n"
    "        \"true\": \"The message is about {{topic}}.\"\n"
    "        \"false\": \"The message is about something else.\"\n"
    "    category:\n"
    "      type: choice\n"
    "      criteria:\n"
    "        billing: \"Invoices, payments and refunds.\"\n"
    "        shipping: \"Delivery times and tracking.\"\n"
    "      optionCriteria: \"The message is about {{{name}}}.\"\n"
    "    urgency:\n"
    "      type: score\n"
    "      criteria:\n"
    "        - \"Can wait for a reply.\"\n"
    "        - \"Needs a reply today.\"\n"
    "        - \"Needs a reply now.\"\n"
    "\n"
    "Question types: noul (yes or no), choice (one of the option keys of its\n"
    "criteria) and score (one level of a scale given as a list). Criteria are\n"
    "Mustache templates; optionCriteria makes a choice open, and every option a\n"
    "caller adds receives it, rendered with that option's inputs.\n"
    "\n"
    "Each question's id is also the name of the file holding its instructions. The\n"
    "registry creates missing files empty, turns files the spec no longer names into\n"
    "partials and re-derives the per-question answer schemas. Question and option\n"
    "order are preserved. Triple braces ({{{name}}}) insert values without HTML\n"
    "escaping.";

// Help of `version dump`. The file listing is aligned with spaces inside the literals, and the
// --force it mentions is the flag declared on the same entry.
constexpr std::string_view kVersionDumpLong =
    "Exports a prompt version into a directory:\n"
    "\n"
    "  files/<name>.mustache  one template per file (<name>.yaml.mustache for YAML)\n"
    "  output-schema.json     the output schema, when set\n"
    "  decision.yaml          the decision spec, for decision prompts\n"
    "  README.md              the README\n"
    "  metadata.yaml          the metadata\n"
    "  model-config.yaml      the model config, when set\n"
    "  eval.yaml              the eval definition (a complete skeleton when none is\n"
    "                         configured)\n"
    "  tools.yaml             the pinned tools\n"
    "\n"
    "tools.yaml is informational: edit pins with `cuecard version tools`. Edit\n"
    "decision.yaml and apply it with `cuecard version set-decision-spec`.\n"
    "\n"
    "The directory is created when missing. Without --force the dump aborts when the\n"
    "directory already holds files.";

// Help of `version tools list`, a one-argument command that takes a versioned prompt reference.
constexpr std::string_view kVersionToolsListLong =
    "Lists the tool contracts a prompt version pins, each with the wire name the\n"
    "model sees. Pins you cannot read are left out by the registry rather than\n"
    "reported.";

// Help of `version tools add`. Its Exactly(2) rule matches the draft prompt reference and the tool
// reference, and --as is declared on the same entry.
constexpr std::string_view kVersionToolsAddLong =
    "Pins a tool contract to a draft prompt version. The tool reference carries a\n"
    "semver constraint (\"^1.2.0\", \"*\", \"1.2.0\") or the literal \"draft\"; the registry\n"
    "resolves it once, at link time, and the pin does not move afterwards. Tools of\n"
    "another workspace can be pinned when you can read them.\n"
    "\n"
    "--as sets the wire name the model sees. It defaults to the tool's own name and\n"
    "lets two tools with the same bare name be told apart within one prompt.";

// Help of `version tools rename`; its usage line shows the tool reference without an @version, as
// this text explains.
constexpr std::string_view kVersionToolsRenameLong =
    "Changes the wire name a pinned tool is exposed under. The tool reference takes\n"
    "no version, because a prompt version pins at most one version of a tool.";

// Help of `version tools remove`, which declares no flags of its own.
constexpr std::string_view kVersionToolsRemoveLong =
    "Removes a pinned tool from a draft prompt version. This is a local, reversible\n"
    "edit of the draft; the registry refuses it on a published version.";

// Help of `file create`; the rule that strips ".mustache" from the name is repeated in the help of
// its --name flag.
constexpr std::string_view kFileCreateLong =
    "Adds a new file to a draft version with the content of the local file --file.\n"
    "The registry name defaults to the local file name with the .mustache suffix\n"
    "stripped; --name sets it explicitly.";

// Help of `file update`. It names --file, --rename and --format; the rule that at least one must
// be given is stated here for the command body.
constexpr std::string_view kFileUpdateLong =
    "Updates a file of a draft version: --file replaces its content and --rename\n"
    "gives it a new name. Pass at least one of them (or --format); --file and\n"
    "--rename may be combined.";

// Help of `file set-entrypoint` and its --clear flag.
constexpr std::string_view kFileSetEntrypointLong =
    "Marks a file as an entrypoint; --clear unsets the flag instead. A version may\n"
    "have several entrypoints, so clearing one leaves the others alone.";

// Help of `dataset create`; the naming rule is text only and is checked by the registry, not here.
constexpr std::string_view kDatasetCreateLong =
    "Creates a new dataset in a workspace, together with its initial draft version.\n"
    "\n"
    "Dataset names are lower case, 5 to 214 characters of letters, digits, \"-\", \"_\"\n"
    "and \".\"; the registry enforces the rule.";

// Help of `dataset dump`. The follow-up commands it names, `dataset schema set`, `dataset cases
// push` and `dataset update`, are all registered in this table.
constexpr std::string_view kDatasetDumpLong =
    "Exports a dataset version into a directory:\n"
    "\n"
    "  schema.json   the version's JSON Schema ({} when none is set)\n"
    "  cases.jsonl   the cases, one JSON object per line\n"
    "  dataset.yaml  name, description, version, status and case count\n"
    "\n"
    "Push changes back with `cuecard dataset schema set`, `cuecard dataset cases\n"
    "push` and `cuecard dataset update`.\n"
    "\n"
    "The directory is created when missing. Without --force the dump aborts when the\n"
    "directory already holds files.";

// Help of `dataset version draft`, whose Exactly(1) rule takes the dataset reference without a
// version.
constexpr std::string_view kDatasetVersionDraftLong =
    "Creates a new draft version of a dataset, carrying the schema and cases of the\n"
    "latest published version forward. A dataset has at most one draft; the registry\n"
    "refuses a second one.";

// Help of `dataset version publish`; it points to `dataset version validate`, registered under the
// same group.
constexpr std::string_view kDatasetVersionPublishLong =
    "Publishes the draft version of a dataset under the given semantic version: a\n"
    "plain x.y.z (no v prefix, pre-release or build part) greater than the latest\n"
    "published version.\n"
    "\n"
    "The registry refuses while the draft's cases violate its schema; check with\n"
    "`cuecard dataset version validate` first.\n"
    "\n"
    "Publishing from the CLI works only when a workspace owner or admin has turned on\n"
    "\"Allow CLI and agent publishing\" in the web app (Settings → Publish rules). It\n"
    "is off by default and cannot be changed from the CLI.";

// Help of `dataset version validate`, including the exit-code rule its command body follows.
constexpr std::string_view kDatasetVersionValidateLong =
    "Checks every case of a version against its schema and prints the validation\n"
    "report. Exits non-zero when any case violates the schema.";

// Help of `dataset version delete`, a one-argument command.
constexpr std::string_view kDatasetVersionDeleteLong =
    "Deletes a draft version of a dataset. Only a draft that is the latest version\n"
    "can be deleted; published versions stay.";

// Help of `tool create`; the name pattern is printed literally as part of the text.
constexpr std::string_view kToolCreateLong =
    "Creates a tool contract in a workspace together with its first draft version.\n"
    "New tools are private; making a tool public is offered only by the web app.\n"
    "\n"
    "The name must match ^[a-z][a-z0-9_-]{0,63}$ (no dots, unlike prompt names)\n"
    "because it doubles as the wire name the model sees.\n"
    "\n"
    "--description sets the catalog description, shown in listing and search and\n"
    "never sent to the model. The model-facing description is versioned: set it on\n"
    "the draft with `cuecard tool version set-description`.";

// Help of `tool get`, a one-argument command with no flags of its own.
constexpr std::string_view kToolGetLong =
    "Shows a tool contract: its visibility, catalog description, tags, the number of\n"
    "published prompt versions that depend on it, and its versions.";

// Help of `tool list`, describing the --search flag declared on that entry.
constexpr std::string_view kToolListLong =
    "Lists the tool contracts of a workspace. --search filters by name or catalog\n"
    "description (case-insensitive substring).";

// Help of `tool update`, which declares only --description; it contrasts that catalog text with
// the versioned model description.
constexpr std::string_view kToolUpdateLong =
    "Updates the catalog description of a tool, shown in listing and search and never\n"
    "sent to the model; an empty --description clears it. The model-facing\n"
    "description is versioned: set it on the draft with `cuecard tool version\n"
    "set-description`.\n"
    "\n"
    "Deleting a tool and making a tool public are offered only by the web app.";

// Help of `tool dump`; the file listing is aligned with spaces, and --force is declared on the
// same entry.
constexpr std::string_view kToolDumpLong =
    "Exports a tool version's contract into a directory:\n"
    "\n"
    "  input-schema.json   the input schema\n"
    "  output-schema.json  the output schema, when set\n"
    "  description.md      the model description\n"
    "  README.md           the README\n"
    "  metadata.yaml       the metadata\n"
    "  tool.yaml           name, catalog description, tags, visibility, version and\n"
    "                      status (for reading only)\n"
    "\n"
    "The directory is created when missing. Without --force the dump aborts when the\n"
    "directory already holds files.";

// Help of `tool version draft`, whose Exactly(1) rule takes the tool reference without a version.
constexpr std::string_view kToolVersionDraftLong =
    "Opens a new draft version of a tool, carrying the contract of the latest\n"
    "published version forward. A tool has at most one open draft at a time; the\n"
    "registry refuses a second one.";

// Help of `tool version publish`, with the same publishing paragraph as the prompt and dataset
// pages.
constexpr std::string_view kToolVersionPublishLong =
    "Publishes the draft version of a tool under the given semantic version: a plain\n"
    "x.y.z (no v prefix, pre-release or build part) greater than the latest published\n"
    "version. Published versions are immutable.\n"
    "\n"
    "Publishing from the CLI works only when a workspace owner or admin has turned on\n"
    "\"Allow CLI and agent publishing\" in the web app (Settings → Publish rules). It\n"
    "is off by default and cannot be changed from the CLI.";

// Help of `tool version list`, describing its --status flag.
constexpr std::string_view kToolVersionListLong =
    "Lists the versions of a tool. --status filters by DRAFT or PUBLISHED.";

// Help of `tool version get`; the example reference uses the "draft" label the text describes.
constexpr std::string_view kToolVersionGetLong =
    "Shows a tool version's contract: status, model description, input and output\n"
    "schemas and metadata. The version may be a semantic version, a constraint or\n"
    "\"draft\", for example `cuecard tool version get @acme/search@draft`.";

// Help of `tool version delete`, a one-argument command.
constexpr std::string_view kToolVersionDeleteLong =
    "Deletes the draft version of a tool. Published versions cannot be deleted;\n"
    "deleting a whole tool is offered only by the web app.";

// Help of `tool version set-description`. It sets this versioned text apart from the --description
// flag of `tool create` and `tool update`.
constexpr std::string_view kToolVersionSetDescriptionLong =
    "Replaces the model description of a draft version: the text the model reads when\n"
    "deciding whether to call the tool. It is versioned and frozen on publish. Not to\n"
    "be confused with the catalog description (`cuecard tool update --description`),\n"
    "which is never sent to the model.\n"
    "\n"
    "Pass exactly one of --content STR, --file PATH or --file - (read from stdin).";

// Help of `tool version set-readme`, describing the --content and --file flags of that entry.
constexpr std::string_view kToolVersionSetReadmeLong =
    "Replaces the README of a draft version, written for humans and not sent to the\n"
    "model.\n"
    "\n"
    "Pass exactly one of --content STR, --file PATH or --file - (read from stdin).";

// Help of `tool version set-metadata`. Unlike `version set-metadata`, this entry also declares
// --delete, which the text lists.
constexpr std::string_view kToolVersionSetMetadataLong =
    "Sets the free-form metadata object of a draft tool version:\n"
    "\n"
    "  --from-file PATH  replace the whole object (YAML or JSON file, - for stdin)\n"
    "  --string K=V      set a string key\n"
    "  --integer K=V     set an integer key\n"
    "  --float K=V       set a float key\n"
    "  --boolean K=V     set a boolean key\n"
    "  --delete K        remove a key\n"
    "\n"
    "--from-file and the per-key flags are mutually exclusive; the per-key flags may\n"
    "be repeated.\n"
    "\n"
    "The per-key flags read the current metadata, apply the changes and write the\n"
    "whole object back. Nothing guards that read-modify-write: two concurrent edits\n"
    "can lose one another, and the last write wins.";

// Help of `tool schema set`; it describes --output and --clear, whose flag help says --clear
// implies --output.
constexpr std::string_view kToolSchemaSetLong =
    "Replaces the input schema of a draft tool version (the default), or with\n"
    "--output its output schema; --output --clear removes the output schema.\n"
    "\n"
    "The schema is checked locally before anything is sent. The code generators turn\n"
    "only a subset of JSON Schema into typed bindings, and anything outside it would\n"
    "silently become an untyped value in generated code (\"unknown\" in TypeScript,\n"
    "\"Any\" in Python). A schema with findings is refused and nothing is sent.";

// Help of `eval get`; --file is declared on the entry, and --json comes from the `eval` group.
constexpr std::string_view kEvalGetLong =
    "Prints the eval YAML configured on a prompt version. When the version has no\n"
    "eval yet, the registry returns a complete, editable skeleton.\n"
    "\n"
    "--file writes the YAML to a file instead of stdout; --json prints a {version,\n"
    "yaml} object.";

// Help of `eval validate`, listing the three severities and the exit-code rule its command body
// follows.
constexpr std::string_view kEvalValidateLong =
    "Validates an eval YAML against a prompt version without saving it, and prints\n"
    "its diagnostics in three severities:\n"
    "\n"
    "  error    blocking: a push is refused\n"
    "  note     a push still saves the eval, but it will not run cleanly until the\n"
    "           note is resolved\n"
    "  warning  advisory\n"
    "\n"
    "Exits non-zero when there is at least one blocking error.";

// Help of `eval push`; it points to `eval validate`, registered just before it.
constexpr std::string_view kEvalPushLong =
    "Validates an eval YAML against a prompt version and saves it. Blocking errors\n"
    "refuse the push and leave the stored eval unchanged; notes and warnings are\n"
    "printed but do not stop the save.\n"
    "\n"
    "Run `cuecard eval validate` first to see the diagnostics without saving.";

// Help of `eval run`. --watch works with --interval (default "2s") and --timeout (default
// "10m0s"), which are declared on this entry.
constexpr std::string_view kEvalRunLong =
    "Triggers an eval run for a prompt version. A run snapshots the eval\n"
    "configuration as it stands when it is enqueued: provider, model and parameters,\n"
    "dataset, judges, assertions and threshold.\n"
    "\n"
    "The eval must have a dataset pinned, and the workspace must have the providers\n"
    "it needs (see `cuecard workspace providers`).\n"
    "\n"
    "--watch blocks until the run finishes and makes the exit code reflect the\n"
    "verdict.";

// Help of `eval watch`; its --interval and --timeout defaults repeat those of `eval run` but are
// declared separately on each entry.
constexpr std::string_view kEvalWatchLong =
    "Polls an eval run until it reaches a terminal state (SUCCEEDED or FAILED),\n"
    "printing progress whenever the status or the processed-case count changes.\n"
    "\n"
    "The exit code is 0 when the run passed or has no passing threshold, and non-zero\n"
    "when the verdict failed, the run errored or the watch timed out.";

// Help of `eval cases`, describing the --failed flag declared on that entry.
constexpr std::string_view kEvalCasesLong =
    "Prints an overview table of an eval run's cases: pass or fail, and the assertion\n"
    "and judge counts of each case. --failed shows only failing cases; --json prints\n"
    "the full structured detail.";

// Help of `eval case`, whose Exactly(2) rule takes the run id and the case index; --prompts is
// declared on the same entry.
constexpr std::string_view kEvalCaseLong =
    "Prints one case of an eval run: its inputs, the output, and the assertion and\n"
    "judge results. --prompts adds the rendered candidate and judge prompts; --json\n"
    "prints the full structured case.";

// Help of `collection create`; the commands it names, link, set-readme and set-description, are
// all registered under `collection`.
constexpr std::string_view kCollectionCreateLong =
    "Creates a new private collection. Fill it with `cuecard collection link` and\n"
    "document it with `cuecard collection set-readme` and `cuecard collection\n"
    "set-description`.";

// Help of `collection list-prompts`, which matches runCollectionListPrompts: each name is printed
// with "@" and the workspace in front.
constexpr std::string_view kCollectionListPromptsLong =
    "Prints one @workspace/name per line, ready to feed into `cuecard version dump`\n"
    "or `cuecard add`.";

// Help of `collection link`. The same-workspace rule and the --force check are both made in
// runCollectionLink before any link request is sent.
constexpr std::string_view kCollectionLinkLong =
    "Adds a prompt to a collection. Prompt and collection must live in the same\n"
    "workspace. A prompt belongs to at most one collection: linking a prompt that is\n"
    "already in another collection is refused unless --force moves it.\n"
    "\n"
    "Detaching a prompt from a collection is not offered on the command line.";

// Help of `collection set-readme`; the choice between --content and --file is read through
// readCollectionText and readOneTextInput.
constexpr std::string_view kCollectionSetReadmeLong =
    "Replaces the README of a collection. Pass exactly one of --content STR, --file\n"
    "PATH or --file - (read from stdin). The change applies immediately; the registry\n"
    "enforces a length limit.";

// Help of `collection set-description`, with the same --content and --file choice as set-readme.
constexpr std::string_view kCollectionSetDescriptionLong =
    "Replaces the description of a collection. Pass exactly one of --content STR,\n"
    "--file PATH or --file - (read from stdin). The change applies immediately; the\n"
    "registry enforces a length limit.";

// Help of `skill`. The shell lines are printed with the indentation written in the literals, and
// the command takes no argument (kNoArgs).
constexpr std::string_view kSkillLong =
    "Prints the Cuecard agent skill markdown to stdout, ready to be piped into an\n"
    "agent tool:\n"
    "\n"
    "  # Claude Code (one directory per skill)\n"
    "  mkdir -p ~/.claude/skills/cuecard\n"
    "  cuecard skill > ~/.claude/skills/cuecard/SKILL.md\n"
    "\n"
    "  # Cursor\n"
    "  mkdir -p .cursor/rules && cuecard skill > .cursor/rules/cuecard.md\n"
    "\n"
    "The content describes when and how to use cuecard. It ships with the program, so\n"
    "it stays in step with the commands available.";

// Registration order: every command follows its parent, and the sub-commands
// of one parent come in the order they are attached to it.
std::vector<CommandSpec> BuildTable() {
  // The root entry is built with Command directly, using kSubcommand and carrying the persistent
  // --verbose. Top-level registry groups pass kGroupJSONFlag, and nested groups such as "version
  // tools" or "dataset version" inherit it. `me` declares its own non-persistent --json. Each
  // group entry comes before its sub-commands.
  return {
      Command("", "cuecard", "{cuecard} — type-safe codegen for versioned LLM prompts", kSubcommand, false,
              kRootLong, {kVerboseFlag}),

      // Project workflow, account and guide.
      WithRun(Local("init", "init", "Initialize a new cuecard.yaml configuration", kAnyArgs), runInit),
      WithRun(Local("install", "install", "Resolve, fetch, and cache all configured prompts", kAnyArgs, "",
                    {BoolFlag("frozen", "Fail if lockfile is out of date (CI mode)")}),
              runInstall),
      WithRun(Local("update", "update [prompt]", "Re-resolve and update one or all prompts", AtMost(1)), runUpdate),
      WithRun(Local("generate", "generate", "Regenerate code from the current lockfile", kAnyArgs), runGenerate),
      WithRun(Local("add", "add @workspace/{name|+collection} [constraint]",
                    "Add a prompt (or every prompt in a collection) to cuecard.yaml and install it", Between(1, 2),
                    kAddLong,
                    {BoolFlag("force", "Update value if prompt already exists"),
                     StringFlag("alias",
                                "Install the prompt under a different name in the same workspace "
                                "(lets you keep multiple versions side-by-side)")}),
              runAdd),
      WithRun(WithAlias(Local("remove", "remove @workspace/prompt", "Remove a prompt from cuecard.yaml", Exactly(1)),
                        "rm"),
              runRemove),
      WithRun(Local("login", "login", "Authenticate as a user via the device-code flow", kAnyArgs, kLoginLong,
                    {StringFlag("label",
                                "Human-readable label for the issued key (default: \"<hostname> "
                                "(<os>)\")")}),
              runLogin),
      WithRun(Local("logout", "logout", "Revoke the stored user API key and remove local credentials",
                    kAnyArgs, "",
                    {BoolFlag("force", "Delete local credentials even if the server cannot be reached")}),
              runLogout),
      WithRun(Local("me", "me", "Show the user account associated with the stored credentials", kAnyArgs, "",
                    {BoolFlag("json", "Output a single JSON object instead of human-readable text")}),
              runMe),

      // workspace
      Group("workspace", "Manage the workspaces you belong to",
            "Subcommands operate on the workspaces the authenticated user is a member of.", {kGroupJSONFlag}),
      WithRun(Registry("workspace list", "list", "List the workspaces you belong to", kNoArgs), runWorkspaceList),
      WithRun(Registry("workspace providers", "providers @workspace",
                       "List the AI providers configured for a workspace", Exactly(1), kWorkspaceProvidersLong,
                       {BoolFlag("models", "Also list available models per provider")}),
              runWorkspaceProviders),

      // prompt
      Group("prompt", "Manage prompts (workspace-scoped)",
            "Subcommands operate on prompts identified as @workspace/name.", {kGroupJSONFlag}),
      WithRun(Registry("prompt create", "create @workspace/name", "Create a new prompt", Exactly(1), "",
                       {StringFlag("description", "Optional description for the new prompt"),
                        StringFlag("kind", "llm",
                                   "Prompt kind: llm (chat templates) or dovadi-vez (typed decision "
                                   "questions for Dovadi-Vez models such as Quillon Zet); fixed at "
                                   "creation")}),
              runPromptCreate),
      WithRun(Registry("prompt update", "update @workspace/name --description ...",
                       "Update a prompt's description", Exactly(1), kPromptUpdateLong,
                       {StringFlag("description", "New description (pass empty string to clear)")}),
              runPromptUpdate),
      WithRun(Registry("prompt list", "list @workspace", "List prompts in a workspace", Exactly(1), "",
                       {StringFlag("search", "Filter prompts by name substring"),
                        IntFlag("limit", "50", "Maximum number of prompts to return"),
                        IntFlag("offset", "0", "Number of prompts to skip (for paging)")}),
              runPromptList),
      WithRun(Registry("prompt get", "get @workspace/name", "Show details for a prompt", Exactly(1)),
              runPromptGet),
      WithRun(Registry("prompt render",
                       "render <dir> [--entrypoint NAME | --question ID] "
                       "[--vars '{...}' | --vars-file PATH] [--options '{...}']",
                       "Render a dump-style prompt directory locally", Exactly(1), kPromptRenderLong,
                       {StringFlag("entrypoint",
                                   "Required: name of the entrypoint file (e.g. \"welcome\" or "
                                   "\"welcome.mustache\")"),
                        StringFlag("vars", "Inline JSON object of template variables"),
                        StringFlag("vars-file", "Path to a JSON file containing the template variables"),
                        StringFlag("question", "Decision prompts: the question to render"),
                        StringFlag("options",
                                   "Decision prompts: options to add to an open choice, as a JSON "
                                   "object of option key → option inputs")}),
              runPromptRender),

      // version
      Group("version", "Manage prompt versions",
            "Subcommands operate on versions of a prompt, identified as "
            "@workspace/name@version.",
            {kGroupJSONFlag}),
      Group("version tools", "Manage the tool contracts a prompt version pins",
            "Subcommands read and edit the tool contracts pinned by a prompt version, "
            "identified as @workspace/name@version."),
      WithRun(Registry("version tools list", "list @workspace/name@version",
                       "List the tool contracts a prompt version pins", Exactly(1), kVersionToolsListLong),
              runVersionToolsList),
      WithRun(Registry("version tools add", "add @workspace/name@draft @workspace/tool@version [--as wire-name]",
                       "Pin a tool contract to a draft prompt version", Exactly(2), kVersionToolsAddLong,
                       {StringFlag("as", "Wire name the model sees (defaults to the tool's own name)")}),
              runVersionToolsAdd),
      WithRun(Registry("version tools rename", "rename @workspace/name@draft @workspace/tool --as wire-name",
                       "Change the wire name a pinned tool is exposed under", Exactly(2), kVersionToolsRenameLong,
                       {StringFlag("as", "New wire name the model sees")}),
              runVersionToolsRename),
      WithRun(Registry("version tools remove", "remove @workspace/name@draft @workspace/tool",
                       "Remove a pinned tool from a draft prompt version", Exactly(2), kVersionToolsRemoveLong),
              runVersionToolsRemove),
      WithRun(Registry("version draft", "draft @workspace/name", "Create a new draft version of a prompt",
                       Exactly(1), kVersionDraftLong),
              runVersionDraft),
      WithRun(Registry("version publish", "publish @workspace/name <version>",
                       "Publish the draft version of a prompt", Exactly(2), kVersionPublishLong),
              runVersionPublish),
      WithRun(Registry("version delete", "delete @workspace/name@version",
                       "Delete a draft version of a prompt", Exactly(1), kVersionDeleteLong),
              runVersionDelete),
      WithRun(Registry("version list", "list @workspace/name", "List versions of a prompt", Exactly(1), "",
                       {StringFlag("status", "Filter by status: DRAFT or PUBLISHED"),
                        IntFlag("limit", "50", "Maximum number of versions to return"),
                        IntFlag("offset", "0", "Number of versions to skip (for paging)")}),
              runVersionList),
      WithRun(Registry("version get", "get @workspace/name@version", "Show details for a single version",
                       Exactly(1)),
              runVersionGet),
      WithRun(Registry("version set-metadata", "set-metadata @workspace/name@version",
                       "Set or sync metadata keys on a version", Exactly(1), kVersionSetMetadataLong,
                       {StringFlag("from-file",
                                   "Path to a YAML file with flat scalar key-value pairs (full-replace "
                                   "mode)"),
                        StringsFlag("string", "Set a string metadata key (repeatable, K=V)"),
                        StringsFlag("integer", "Set an integer metadata key (repeatable, K=V)"),
                        StringsFlag("float", "Set a float metadata key (repeatable, K=V)"),
                        StringsFlag("boolean", "Set a boolean metadata key (repeatable, K=V)")}),
              runVersionSetMetadata),
      WithRun(Registry("version delete-metadata", "delete-metadata @workspace/name@version --key K",
                       "Delete a metadata key from a version", Exactly(1), "",
                       {StringFlag("key", "Metadata key to delete")}),
              runVersionDeleteMetadata),
      WithRun(Registry("version set-output-schema", "set-output-schema @workspace/name@version --file schema.json",
                       "Replace the output schema of a version", Exactly(1), kVersionSetOutputSchemaLong,
                       {StringFlag("file", "Path to a JSON file containing the output schema")}),
              runVersionSetOutputSchema),
      WithRun(Registry(
                  "version set-decision-spec", "set-decision-spec @workspace/name@version --from-file decision.yaml",
                  "Replace the questions of a decision (SYSTEM_ONE) prompt version", Exactly(1),
                  kVersionSetDecisionSpecLong, {StringFlag("from-file", "Path to a YAML or JSON decision spec")}),
              runVersionSetDecisionSpec),
      WithRun(Registry("version set-model-config",
                       "set-model-config @workspace/name@version --provider anthropic "
                       "--model claude-sonnet-4-5 [--params '{...}']",
                       "Set a version's model config (provider, model, parameters)", Exactly(1),
                       kVersionSetModelConfigLong,
                       {StringFlag("from-file",
                                   "Path to a YAML file shaped like model-config.yaml (mutually "
                                   "exclusive with --provider/--model/--params)"),
                        StringFlag("provider", providerHelp()),
                        StringFlag("model", "Model identifier (e.g. claude-sonnet-4-5)"),
                        StringFlag("params", "{}", "JSON object of provider-specific parameters")}),
              runVersionSetModelConfig),
      WithRun(Registry("version set-readme",
                       "set-readme @workspace/name@version [--content STR | --file PATH]",
                       "Replace the README of a draft version", Exactly(1), kVersionSetReadmeLong,
                       {StringFlag("content", "README markdown as an inline string"),
                        StringFlag("file", "Path to a markdown file; use - to read from stdin")}),
              runVersionSetReadme),
      WithRun(Registry("version get-readme", "get-readme @workspace/name@version",
                       "Print the README of a version to stdout", Exactly(1), kVersionGetReadmeLong),
              runVersionGetReadme),
      WithRun(Registry("version dump", "dump @workspace/name@version --to ./dir",
                       "Export a version's files, output schema, and metadata into a directory", Exactly(1),
                       kVersionDumpLong,
                       {StringFlag("to", "Destination directory"),
                        BoolFlag("force", "Overwrite a non-empty destination directory")}),
              runVersionDump),

      // file
      Group("file", "Manage files within a draft prompt version",
            "Subcommands operate on files inside a draft version, identified as "
            "@workspace/name@version with a file-name argument.",
            {kGroupJSONFlag}),
      WithRun(Registry("file create", "create @workspace/name@version --file PATH [--name NAME] [--entrypoint]",
                       "Add a new file to a draft version", Exactly(1), kFileCreateLong,
                       {StringFlag("file", "Path to the local file whose content to upload"),
                        StringFlag("name", "Registry name (defaults to local basename without .mustache)"),
                        BoolFlag("entrypoint", "Mark the new file as an entrypoint"),
                        StringFlag("format",
                                   "File format: text or yaml (decision prompts only). Inferred as yaml "
                                   "from a .yaml.mustache file")}),
              runFileCreate),
      WithRun(Registry("file update", "update @workspace/name@version --name NAME [--file PATH] [--rename NEWNAME]",
                       "Update a file's content and/or rename it", Exactly(1), kFileUpdateLong,
                       {StringFlag("name", "Current registry name of the file to update"),
                        StringFlag("file",
                                   "Path to a local file whose content replaces the current "
                                   "content"),
                        StringFlag("rename", "New registry name for the file"),
                        StringFlag("format",
                                   "Change the file format: text or yaml (decision prompts only). "
                                   "Inferred as yaml from a .yaml.mustache --file")}),
              runFileUpdate),
      WithRun(Registry("file delete", "delete @workspace/name@version --name NAME",
                       "Delete a file from a draft version", Exactly(1), "",
                       {StringFlag("name", "Registry name of the file to delete")}),
              runFileDelete),
      WithRun(Registry("file list", "list @workspace/name@version", "List files in a version", Exactly(1)),
              runFileList),
      WithRun(Registry("file set-entrypoint", "set-entrypoint @workspace/name@version --name NAME [--clear]",
                       "Mark a file as an entrypoint (or clear it with --clear)", Exactly(1), kFileSetEntrypointLong,
                       {StringFlag("name", "Registry name of the file"),
                        BoolFlag("clear", "Unset the entrypoint flag instead of setting it")}),
              runFileSetEntrypoint),

      // dataset
      Group("dataset", "Manage datasets (workspace-scoped)",
            "Subcommands operate on datasets identified as @workspace/name, and their "
            "versions, schema, and cases.",
            {kGroupJSONFlag}),
      WithRun(Registry("dataset list", "list @workspace", "List datasets in a workspace", Exactly(1), "",
                       {StringFlag("search",
                                   "Filter datasets by name or description (case-insensitive "
                                   "substring)"),
                        IntFlag("limit", "50", "Maximum number of datasets to return"),
                        IntFlag("offset", "0", "Number of datasets to skip (for paging)")}),
              runDatasetList),
      WithRun(Registry("dataset get", "get @workspace/name", "Show a dataset and its versions", Exactly(1)),
              runDatasetGet),
      WithRun(Registry("dataset create", "create @workspace/name", "Create a new dataset", Exactly(1),
                       kDatasetCreateLong,
                       {StringFlag("description", "Optional description for the new dataset")}),
              runDatasetCreate),
      WithRun(Registry("dataset update", "update @workspace/name --description \"...\"",
                       "Update a dataset's description", Exactly(1), "",
                       {StringFlag("description", "New description (pass an empty string to clear)")}),
              runDatasetUpdate),
      WithRun(Registry("dataset dump", "dump @workspace/name@version --to ./dir",
                       "Export a dataset version's schema, cases, and metadata to a directory", Exactly(1),
                       kDatasetDumpLong,
                       {StringFlag("to", "Destination directory"),
                        BoolFlag("force", "Overwrite a non-empty destination directory")}),
              runDatasetDump),
      Group("dataset version", "Manage dataset versions (draft → publish)",
            "Subcommands operate on versions of a dataset, identified as "
            "@workspace/name@version."),
      WithRun(Registry("dataset version draft", "draft @workspace/name",
                       "Create a new draft version of a dataset", Exactly(1), kDatasetVersionDraftLong),
              runDatasetVersionDraft),
      WithRun(Registry("dataset version publish", "publish @workspace/name <version>",
                       "Publish the draft version of a dataset", Exactly(2), kDatasetVersionPublishLong),
              runDatasetVersionPublish),
      WithRun(Registry("dataset version list", "list @workspace/name", "List versions of a dataset", Exactly(1),
                       "",
                       {StringFlag("status", "Filter by status: DRAFT or PUBLISHED"),
                        IntFlag("limit", "50", "Maximum number of versions to return"),
                        IntFlag("offset", "0", "Number of versions to skip (for paging)")}),
              runDatasetVersionList),
      WithRun(Registry("dataset version get", "get @workspace/name@version",
                       "Show a dataset version's status, schema, and validation", Exactly(1)),
              runDatasetVersionGet),
      WithRun(Registry("dataset version validate", "validate @workspace/name@version",
                       "Validate a version's cases against its schema", Exactly(1),
                       kDatasetVersionValidateLong),
              runDatasetVersionValidate),
      WithRun(Registry("dataset version delete", "delete @workspace/name@version", "Delete a draft version",
                       Exactly(1), kDatasetVersionDeleteLong),
              runDatasetVersionDelete),
      Group("dataset schema", "Read and write a dataset version's JSON Schema",
            "Subcommands read or replace the JSON Schema of a dataset version, identified as "
            "@workspace/name@version."),
      WithRun(Registry("dataset schema get", "get @workspace/name@version",
                       "Print a dataset version's JSON Schema", Exactly(1), "",
                       {StringFlag("file", "Write the schema to this path instead of stdout")}),
              runDatasetSchemaGet),
      WithRun(Registry("dataset schema set", "set @workspace/name@version --file schema.json",
                       "Replace a draft version's JSON Schema", Exactly(1), "",
                       {StringFlag("file", "Path to a JSON Schema file; use - to read from stdin")}),
              runDatasetSchemaSet),
      Group("dataset cases", "Upload and download a dataset version's cases",
            "Subcommands push (JSONL/JSON/CSV) or pull (JSONL) the cases of a dataset "
            "version, identified as @workspace/name@version."),
      WithRun(Registry("dataset cases push", "push @workspace/name@version --file cases.jsonl",
                       "Upload cases to a draft version (JSONL/JSON/CSV)", Exactly(1), "",
                       {StringFlag("file", "Path to a cases file (.jsonl/.json/.csv); use - to read from stdin"),
                        StringFlag("format",
                                   "Override format detection: jsonl, json, or csv (required with "
                                   "--file -)")}),
              runDatasetCasesPush),
      WithRun(Registry("dataset cases pull", "pull @workspace/name@version --to cases.jsonl",
                       "Download a version's cases as JSONL", Exactly(1), "",
                       {StringFlag("to", "Write cases to this path instead of stdout"),
                        BoolFlag("force", "Overwrite the destination file if it exists")}),
              runDatasetCasesPull),

      // tool
      Group("tool", "Manage tool contracts (workspace-scoped)",
            "Subcommands operate on tool contracts identified as @workspace/name, and their "
            "versions.",
            {kGroupJSONFlag}),
      WithRun(Registry("tool list", "list @workspace", "List tool contracts in a workspace", Exactly(1),
                       kToolListLong,
                       {StringFlag("search", "Filter tools by name or description (case-insensitive substring)"),
                        IntFlag("limit", "50", "Maximum number of tools to return"),
                        IntFlag("offset", "0", "Number of tools to skip")}),
              runToolList),
      WithRun(Registry("tool get", "get @workspace/name", "Show a tool contract and its versions", Exactly(1),
                       kToolGetLong),
              runToolGet),
      WithRun(Registry("tool create", "create @workspace/name",
                       "Create a tool contract with an initial draft version", Exactly(1), kToolCreateLong,
                       {StringFlag("description",
                                   "Catalog blurb shown in listing and search (not sent to the "
                                   "model)")}),
              runToolCreate),
      WithRun(Registry("tool update", "update @workspace/name --description \"...\"",
                       "Update a tool's catalog description", Exactly(1), kToolUpdateLong,
                       {StringFlag("description",
                                   "Catalog blurb shown in listing and search (not sent to the "
                                   "model)")}),
              runToolUpdate),
      WithRun(Registry("tool dump", "dump @workspace/name@version --to ./dir",
                       "Export a tool version's contract into a directory", Exactly(1), kToolDumpLong,
                       {StringFlag("to", "Directory to write the contract into"),
                        BoolFlag("force", "Overwrite a non-empty directory")}),
              runToolDump),
      Group("tool version", "Manage tool versions (draft → publish)",
            "Subcommands operate on versions of a tool, identified as "
            "@workspace/name@version."),
      WithRun(Registry("tool version draft", "draft @workspace/name", "Open a new draft version of a tool",
                       Exactly(1), kToolVersionDraftLong),
              runToolVersionDraft),
      WithRun(Registry("tool version publish", "publish @workspace/name <version>",
                       "Publish the draft version of a tool", Exactly(2), kToolVersionPublishLong),
              runToolVersionPublish),
      WithRun(Registry("tool version list", "list @workspace/name", "List a tool's versions", Exactly(1),
                       kToolVersionListLong,
                       {StringFlag("status", "Filter by status (DRAFT or PUBLISHED)"),
                        IntFlag("limit", "50", "Maximum number of versions to return"),
                        IntFlag("offset", "0", "Number of versions to skip")}),
              runToolVersionList),
      WithRun(Registry("tool version get", "get @workspace/name@version", "Show a tool version's contract",
                       Exactly(1), kToolVersionGetLong),
              runToolVersionGet),
      WithRun(Registry("tool version delete", "delete @workspace/name@draft", "Delete a tool's draft version",
                       Exactly(1), kToolVersionDeleteLong),
              runToolVersionDelete),
      WithRun(Registry("tool version set-description",
                       "set-description @workspace/name@draft [--content STR | --file PATH]",
                       "Replace a draft version's model-facing description", Exactly(1),
                       kToolVersionSetDescriptionLong,
                       {StringFlag("content", "Description text, used verbatim"),
                        StringFlag("file", "Path to a file containing the description (- for stdin)")}),
              runToolVersionSetDescription),
      WithRun(Registry("tool version set-readme", "set-readme @workspace/name@draft [--content STR | --file PATH]",
                       "Replace a draft version's README", Exactly(1), kToolVersionSetReadmeLong,
                       {StringFlag("content", "README markdown, used verbatim"),
                        StringFlag("file", "Path to a markdown file (- for stdin)")}),
              runToolVersionSetReadme),
      WithRun(Registry("tool version set-metadata",
                       "set-metadata @workspace/name@draft [--from-file meta.yaml | --string K=V ...]",
                       "Set metadata on a draft tool version", Exactly(1), kToolVersionSetMetadataLong,
                       {StringFlag("from-file",
                                   "Path to a YAML or JSON file replacing the whole metadata object "
                                   "(- for stdin)"),
                        StringsFlag("string", "Set a string key (repeatable, K=V)"),
                        StringsFlag("integer", "Set an integer key (repeatable, K=V)"),
                        StringsFlag("float", "Set a float key (repeatable, K=V)"),
                        StringsFlag("boolean", "Set a boolean key (repeatable, K=V)"),
                        StringsFlag("delete", "Remove a key (repeatable)")}),
              runToolVersionSetMetadata),
      Group("tool schema", "Read and write a tool version's JSON Schemas",
            "Subcommands read or replace the input and output JSON Schemas of a tool "
            "version, identified as @workspace/name@version."),
      WithRun(Registry("tool schema get", "get @workspace/name@version",
                       "Print a tool version's input or output schema", Exactly(1), "",
                       {BoolFlag("output", "Read the output schema instead of the input schema"),
                        StringFlag("file", "Write the schema to this path instead of stdout")}),
              runToolSchemaGet),
      WithRun(Registry("tool schema set", "set @workspace/name@draft --file schema.json",
                       "Replace a draft version's input or output schema", Exactly(1), kToolSchemaSetLong,
                       {BoolFlag("output", "Write the output schema instead of the input schema"),
                        BoolFlag("clear", "Remove the output schema (implies --output)"),
                        StringFlag("file", "Path to a JSON Schema file (- for stdin)")}),
              runToolSchemaSet),

      // eval
      Group("eval", "Manage and run prompt evals",
            "Subcommands manage the eval attached to a prompt version "
            "(@workspace/name@version) and trigger or inspect eval runs.",
            {kGroupJSONFlag}),
      WithRun(Registry("eval get", "get @workspace/name@version",
                       "Print a version's eval YAML (skeleton if none is configured)", Exactly(1), kEvalGetLong,
                       {StringFlag("file", "Write the eval YAML to this path instead of stdout")}),
              runEvalGet),
      WithRun(Registry("eval validate", "validate @workspace/name@version --file PATH",
                       "Validate an eval YAML against a version without saving it", Exactly(1),
                       kEvalValidateLong, {StringFlag("file", "Path to the eval YAML; use - to read from stdin")}),
              runEvalValidate),
      WithRun(Registry("eval push", "push @workspace/name@version --file PATH",
                       "Validate and save an eval definition against a version", Exactly(1), kEvalPushLong,
                       {StringFlag("file", "Path to the eval YAML; use - to read from stdin")}),
              runEvalPush),
      WithRun(Registry("eval delete", "delete @workspace/name@version", "Remove the eval configured on a version",
                       Exactly(1)),
              runEvalDelete),
      WithRun(Registry("eval run", "run @workspace/name@version", "Trigger an eval run for a version", Exactly(1),
                       kEvalRunLong,
                       {BoolFlag("watch", "Poll the run until it finishes (exit code reflects the verdict)"),
                        DurationFlag("interval", "2s", "Polling interval while watching"),
                        DurationFlag("timeout", "10m0s", "Give up watching after this long (0 = no timeout)")}),
              runEvalRun),
      WithRun(Registry("eval runs", "runs @workspace/name@version", "List eval runs for a version (newest first)",
                       Exactly(1), "",
                       {IntFlag("take", "20", "Maximum number of runs to return (1-100)"),
                        IntFlag("skip", "0", "Number of runs to skip (for paging)")}),
              runEvalRuns),
      WithRun(Registry("eval show", "show <run-id>", "Show the details of an eval run", Exactly(1)), runEvalShow),
      WithRun(Registry("eval watch", "watch <run-id>", "Follow an eval run until it finishes", Exactly(1),
                       kEvalWatchLong,
                       {DurationFlag("interval", "2s", "Polling interval while watching"),
                        DurationFlag("timeout", "10m0s", "Give up watching after this long (0 = no timeout)")}),
              runEvalWatch),
      WithRun(Registry("eval cases", "cases <run-id>", "List per-case results for an eval run", Exactly(1),
                       kEvalCasesLong, {BoolFlag("failed", "Show only failing cases (summary still counts all)")}),
              runEvalCases),
      WithRun(Registry("eval case", "case <run-id> <index>", "Show one case's drill-down for an eval run",
                       Exactly(2), kEvalCaseLong,
                       {BoolFlag("prompts", "Also print the rendered candidate and judge prompts")}),
              runEvalCase),

      // collection
      Group("collection", "Manage prompt collections (workspace-scoped)",
            "Subcommands operate on collections, identified as @workspace/+name.", {kGroupJSONFlag}),
      WithRun(Registry("collection create", "create @workspace/+name", "Create a new collection", Exactly(1),
                       kCollectionCreateLong,
                       {StringFlag("description", "Optional description for the new collection")}),
              runCollectionCreate),
      WithRun(Registry("collection get", "get @workspace/+name",
                       "Show details for a collection (including its README)", Exactly(1)),
              runCollectionGet),
      WithRun(Registry("collection list-prompts", "list-prompts @workspace/+name",
                       "List the prompts in a collection", Exactly(1), kCollectionListPromptsLong),
              runCollectionListPrompts),
      WithRun(Registry("collection link", "link @workspace/+collection @workspace/prompt",
                       "Add a prompt to a collection", Exactly(2), kCollectionLinkLong,
                       {BoolFlag("force", "Move the prompt even if it is already in another collection")}),
              runCollectionLink),
      WithRun(Registry("collection set-readme", "set-readme @workspace/+name [--content STR | --file PATH]",
                       "Replace the README of a collection", Exactly(1), kCollectionSetReadmeLong,
                       {StringFlag("content", "README markdown as an inline string"),
                        StringFlag("file", "Path to a markdown file; use - to read from stdin")}),
              runCollectionSetReadme),
      WithRun(Registry("collection set-description",
                       "set-description @workspace/+name [--content STR | --file PATH]",
                       "Replace the description of a collection", Exactly(1), kCollectionSetDescriptionLong,
                       {StringFlag("content", "Description as an inline string"),
                        StringFlag("file", "Path to a file; use - to read from stdin")}),
              runCollectionSetDescription),

      WithRun(Local("skill", "skill", "Print the Cuecard agent skill markdown", kNoArgs, kSkillLong),
              runSkill),
  };
}

}  // namespace

// The function-local static is built on the first call, and its initialization is thread-safe
// under C++11. The table and the string_views stored in it stay valid for the life of the program.
const std::vector<CommandSpec>& CommandTable() {
  static const std::vector<CommandSpec> table = BuildTable();
  return table;
}

}  // namespace cuecard::cli
