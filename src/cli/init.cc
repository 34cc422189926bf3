/*
 * Runs the init command, an interactive setup that asks up to five questions on the command's
 * input, writes a new project file and prints the next steps. An answer falls back to its default
 * when it is blank or when input has run out, so init also finishes on empty or closed input. The
 * workspace question is asked only after a yes, and the key-variable question only after a
 * workspace name that is not blank.
 */
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "base/fs.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/input.h"
#include "config/config.h"

namespace cuecard::cli {
namespace {

// Reads answers one line at a time. A line longer than the 64 KiB buffer
// ends the input: it and every later question get their defaults.
class AnswerReader {
 public:
  explicit AnswerReader(std::istream& in) : in_(in) {}

  /// The next line with surrounding white space removed; nullopt at the end
  /// of input.
  std::optional<std::string> Next() {
    // Once done_ is set by end of input or an overlong line, every later call returns nullopt
    // without reading.
    if (done_) return std::nullopt;
    // The buffer holds the line and its line break.
    constexpr std::size_t kMaxLine = 64 * 1024 - 1;
    std::string line;
    bool got_any = false;
    for (char c; in_.get(c);) {
      got_any = true;
      if (c == '\n') return std::string(base::TrimSpace(line));
      // The check runs before the push, so a line of exactly kMaxLine characters followed by a
      // break is accepted. One more character ends all input, and the rest of that line is left
      // unread.
      if (line.size() == kMaxLine) {
        done_ = true;
        return std::nullopt;
      }
      line.push_back(c);
    }
    // A last line without a break is still returned; only an input with nothing left gives
    // nullopt.
    done_ = true;
    if (!got_any) return std::nullopt;
    return std::string(base::TrimSpace(line));
  }

 private:
  std::istream& in_;
  bool done_ = false;
};

std::string ask(AnswerReader& answers, std::ostream& out, std::string_view label,
                std::string_view fallback = {}) {
  out << label;
  if (!fallback.empty()) out << " (" << fallback << ")";
  out << ": " << std::flush;
  auto answer = answers.Next();
  // A blank answer and end of input both take the fallback, which is empty when none was given.
  if (!answer || answer->empty()) return std::string(fallback);
  return *answer;
}

// acme-labs gives ACME_LABS_API_KEY.
std::string keyVariableFor(std::string_view workspace) {
  std::string name;
  // Only ASCII lower-case letters change; digits and other characters pass through as they are, so
  // "team2-x" gives TEAM2_X_API_KEY.
  for (char c : workspace) {
    if (c == '-') {
      name.push_back('_');
    } else if (c >= 'a' && c <= 'z') {
      name.push_back(static_cast<char>(c - 'a' + 'A'));
    } else {
      name.push_back(c);
    }
  }
  return name + "_API_KEY";
}

}  // namespace

base::Status runInit(CommandContext& cmd) {
  const std::string path(config::kFileName);
  // An existing project file is never overwritten; init stops before asking anything.
  if (base::Exists(path)) return base::Error("cuecard.yaml already exists");

  AnswerReader answers(cmd.In());
  std::ostream& out = cmd.Out();
  std::string workspace;
  std::string variable;
  if (isYes(ask(answers, out,
                "Will you use private prompts from a workspace? Public prompts need no API key (y/N)"))) {
    workspace = ask(answers, out, "Workspace name");
    if (!workspace.empty())
      variable = ask(answers, out, "API key environment variable", keyVariableFor(workspace));
  }
  const std::string language = ask(answers, out, "Output language (typescript, python)", "typescript");
  // Only the exact answer "python" picks the .py path; any other answer, an unknown language
  // included, gets the .ts path.
  const std::string file = ask(answers, out, "Output file path",
                               language == "python" ? "./generated/prompts.py" : "./generated/prompts.ts");

  config::CuecardConfig project;
  // The stored value is a ${...} reference to the variable, for example "${ACME_LABS_API_KEY}", so
  // the file holds the variable's name and not a key.
  if (!workspace.empty()) project.APIKeys[workspace] = "${" + variable + "}";
  project.Output = {.Language = language, .File = file};
  CUECARD_TRY(config::Save(path, project));

  out << "\nCreated cuecard.yaml\nNext steps:\n";
  // The next steps differ by case: without a workspace they omit the key step and use a
  // placeholder workspace name.
  if (workspace.empty()) {
    out << "  1. Run: cuecard add @<workspace>/<prompt-name>   (public prompts need no API key)\n"
           "  2. Run: cuecard install\n"
           "  3. Run: cuecard generate\n";
    return {};
  }
  out << "  1. Set " << variable << " in your environment (or .env file)\n"
      << "  2. Run: cuecard add @" << workspace << "/<prompt-name>\n"
      << "  3. Run: cuecard install\n"
      << "  4. Run: cuecard generate\n";
  return {};
}

}  // namespace cuecard::cli
