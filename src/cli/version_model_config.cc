/*
 * Implements the command that sets a prompt version's model configuration. resolveModelConfigInput
 * takes the configuration either from --provider/--model/--params or from a file and parses it
 * into a ModelConfigInput. runVersionSetModelConfig then copies the three fields into a
 * userapi::ModelConfig and sends it in one call. The result prints as JSON or as a one-line
 * confirmation.
 */
#include <ostream>
#include <string>

#include "base/error.h"
#include "base/fs.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_version.h"
#include "cli/version_inputs.h"
#include "userapi/metadata.h"

namespace cuecard::cli {
namespace {

// The model configuration from the file or from the flags; the command line
// chooses the mode by the flags it names, even with empty values.
base::Result<ModelConfigInput> resolveModelConfigInput(CommandContext& cmd) {
  // Changed tests whether the flag was named, not its value. Set-metadata, by contrast, checks for
  // values.
  const bool file_mode = cmd.Changed("from-file");
  const bool flag_mode = cmd.Changed("provider") || cmd.Changed("model") || cmd.Changed("params");
  if (file_mode && flag_mode) {
    return base::Error("--from-file is mutually exclusive with --provider/--model/--params");
  }
  if (!file_mode && !flag_mode)
    return base::Error("nothing to set: pass --provider/--model/--params or --from-file");
  // Flag values are handed over as raw strings, and checking them is left to
  // parseModelConfigFlags.
  if (flag_mode)
    return parseModelConfigFlags(cmd.String("provider"), cmd.String("model"), cmd.String("params"));
  const std::string path = cmd.String("from-file");
  auto text = base::ReadFile(path);
  if (!text.ok()) return text.error().Wrap("reading " + path);
  // The path is passed along with the text so parse errors can point at the file.
  return parseModelConfigFile(path, *text);
}

}  // namespace

base::Status runVersionSetModelConfig(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();
  auto input = resolveModelConfigInput(cmd);
  if (!input.ok()) return input.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  // Provider, model and parameters are always sent together, so a flag that was left out reaches
  // the registry as whatever parseModelConfigFlags produced for an empty value.
  userapi::ModelConfig config;
  config.Provider = input->provider;
  config.Model = input->model;
  config.Parameters = input->parameters;
  auto version =
      userapi::SetPromptVersionModelConfig(access->Client, ref->Workspace, ref->Name, ref->Version, config);
  if (!version.ok()) return mapBearer(version.error());

  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());
  cmd.Out() << "Set model config on @" << ref->Workspace << "/" << ref->Name << "@" << ref->Version << "\n";
  return {};
}

}  // namespace cuecard::cli
