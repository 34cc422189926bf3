/*
 * Creates a prompt in a workspace from an @workspace/name reference, a description and a --kind.
 * The kind is checked before credentials are loaded, so a bad flag fails without contacting the
 * registry. The success text differs for decision prompts and LLM prompts.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/error.h"
#include "base/text.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_prompt.h"
#include "promptref/promptref.h"
#include "userapi/prompts.h"

namespace cuecard::cli {
namespace {

constexpr std::string_view kDecisionKind = "SYSTEM_ONE";

// The kind sent to the registry; empty leaves the registry's default (an
// LLM prompt).
base::Result<std::string> promptKind(const std::string& flag) {
  // The flag is lowercased first, so "LLM" or "System_One" are accepted; the error still quotes
  // the flag as typed.
  const std::string kind = base::ToLower(flag);
  if (kind.empty() || kind == "llm") return std::string();
  // Three spellings map to one kind, sent as kDecisionKind; e.g. "decision" becomes "SYSTEM_ONE".
  if (kind == "decision" || kind == "dovadi-vez" || kind == "system_one") return std::string(kDecisionKind);
  return base::Error(fmt::format("--kind must be llm or dovadi-vez (got {})", base::Quote(flag)));
}

}  // namespace

base::Status runPromptCreate(CommandContext& cmd) {
  auto ref = promptref::Parse(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();
  const std::string description = cmd.String("description");
  auto kind = promptKind(cmd.String("kind"));
  if (!kind.ok()) return kind.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto prompt = userapi::CreatePrompt(access->Client, ref->Workspace, ref->Name, description, *kind);
  if (!prompt.ok()) return mapBearer(prompt.error());
  if (cmd.Bool("json")) return printJSON(cmd, prompt->ToJSON());
  // Comparing with kDecisionKind works because promptKind returns exactly that string for every
  // decision alias.
  if (*kind == kDecisionKind) {
    cmd.Out() << fmt::format(
        "Created decision prompt @{}/{} with an initial draft seeded with one noul question (isRelevant) on "
        "zet-latest. Edit the questions with `cuecard version set-decision-spec`; render one with `cuecard "
        "prompt render --question`.\n",
        ref->Workspace, prompt->Name);
    return {};
  }
  cmd.Out() << fmt::format(
      "Created @{}/{} with an initial draft seeded with two empty entrypoint files: systemPrompt, userPrompt "
      "(reuse or delete them)\n",
      ref->Workspace, prompt->Name);
  return {};
}

}  // namespace cuecard::cli
