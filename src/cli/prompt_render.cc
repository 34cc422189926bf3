/*
 * Renders a local prompt directory without the registry: one entrypoint template to plain text or
 * JSON, or, for decision prompts, one question to JSON. Flag conflicts are checked first, then the
 * variables are read and parsed, then the directory is loaded, so bad --vars fail before any
 * directory error. Warnings from question rendering go to standard error, keeping standard output
 * to the rendered result.
 */
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "render/prompt_dir.h"

namespace cuecard::cli {
namespace {

using base::Error;
using base::JSONValue;

// Template names are file names without ".mustache" and then without
// ".yaml", so welcome.mustache, reply.yaml.mustache and reply.yaml all name
// templates the way the directory listing does.
std::string templateName(std::string_view flag) {
  // Order matters: stripping ".mustache" first lets "reply.yaml.mustache" become "reply", while
  // "reply.mustache.yaml" loses only ".yaml".
  if (flag.ends_with(".mustache")) flag.remove_suffix(std::string_view(".mustache").size());
  if (flag.ends_with(".yaml")) flag.remove_suffix(std::string_view(".yaml").size());
  return std::string(flag);
}

// The template variables from --vars or --vars-file; none when neither was
// given or the JSON is null.
base::Result<std::optional<JSONValue>> readVars(const std::string& inline_vars,
                                                const std::string& vars_file) {
  std::string text = inline_vars;
  // The file is read only when no inline text was given; the caller already rejects giving both.
  if (text.empty() && !vars_file.empty()) {
    auto content = base::ReadFile(vars_file);
    if (!content.ok()) return content.error().Wrap("reading " + vars_file);
    text = std::move(content).value();
  }
  // With no text at all the result is an empty object, not an empty optional.
  if (text.empty()) return std::optional<JSONValue>(JSONValue::object());
  auto vars = render::DecodeJSONObject(text);
  if (!vars.ok()) return vars.error().Wrap("parsing vars as JSON object");
  return vars;
}

base::Status renderQuestion(CommandContext& cmd, const render::PromptDir& prompt, const std::string& question,
                            const std::optional<JSONValue>& vars) {
  auto rendered = prompt.RenderQuestion(templateName(question), vars, cmd.String("options"));
  if (!rendered.ok()) return rendered.error();
  for (const std::string& warning : rendered->Warnings) cmd.Err() << "warning: " << warning << '\n';
  cmd.Out() << rendered->JSON << '\n';
  return {};
}

}  // namespace

base::Status runPromptRender(CommandContext& cmd) {
  const std::string entrypoint = templateName(cmd.String("entrypoint"));
  const std::string question = cmd.String("question");
  if (!entrypoint.empty() && !question.empty())
    return Error("--entrypoint and --question are mutually exclusive");
  const std::string inline_vars = cmd.String("vars");
  const std::string vars_file = cmd.String("vars-file");
  if (!inline_vars.empty() && !vars_file.empty())
    return Error("--vars and --vars-file are mutually exclusive");

  auto vars = readVars(inline_vars, vars_file);
  if (!vars.ok()) return vars.error();
  const std::string& dir = cmd.Args().at(0);
  auto prompt = render::Load(dir);
  if (!prompt.ok()) return prompt.error();

  // --question is handled before the decision check, so decision prompts render only this way. An
  // --entrypoint on a decision prompt reaches the error below, which lists its questions.
  if (!question.empty()) return renderQuestion(cmd, *prompt, question, *vars);

  if (prompt->DecisionSpec) {
    return Error(dir + " is a decision prompt: render one question with --question (questions: " +
                 base::Join(prompt->DecisionSpec->EntrypointNames(), ", ") + ")");
  }
  if (entrypoint.empty()) return Error("--entrypoint is required");
  auto text = prompt->Render(entrypoint, *vars);
  if (!text.ok()) return text.error();
  if (cmd.Bool("json")) {
    JSONValue out = JSONValue::object();
    // JSON mode wraps the text as {"rendered": TEXT}; plain mode writes the text with no added
    // newline.
    out["rendered"] = std::move(text).value();
    return printJSON(cmd, out);
  }
  cmd.Out() << *text;
  return {};
}

}  // namespace cuecard::cli
