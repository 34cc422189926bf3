// `cuecard skill` as users meet it, and the promise the guide makes: every
// command it shows is a command of this build, with flags that command takes.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "harness.h"

namespace cuecard::e2e {
namespace {

std::string readGuide() {
  std::ifstream in(CUECARD_SKILL_GUIDE, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string withVersion(std::string text, const std::string& version) {
  const std::string placeholder = "${VERSION}";
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + version.size())) {
    text.replace(at, placeholder.size(), version);
  }
  return text;
}

class Skill : public ::testing::Test {
 protected:
  Outcome run(std::vector<std::string> args) {
    Launch launch;
    launch.args = std::move(args);
    launch.dir = home_.path();
    launch.env = CleanEnv(home_.path());
    return RunCuecard(launch);
  }

  TempDir home_;
};

TEST_F(Skill, PrintsTheGuideWithThisBuildsVersion) {
  const std::string guide = readGuide();
  ASSERT_FALSE(guide.empty()) << "cannot read " << CUECARD_SKILL_GUIDE;
  const Outcome got = run({"skill"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.out, withVersion(guide, CUECARD_VERSION));
  EXPECT_EQ(got.out.rfind("---\n", 0), 0u);
  EXPECT_EQ(got.out.find("${VERSION}"), std::string::npos);

  // The version the guide states is the one --version prints.
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.out, "cuecard version " CUECARD_VERSION "\n");
  EXPECT_NE(got.out.find("current for cuecard version " CUECARD_VERSION "."), std::string::npos);
}

TEST_F(Skill, TakesNoArguments) {
  const Outcome got = run({"skill", "extra"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err.rfind("Error: unknown command \"extra\" for \"cuecard skill\"\n", 0), 0u) << got.err;
  EXPECT_NE(got.err.find("Usage:\n  cuecard skill"), std::string::npos) << got.err;
}

// ---- The guide's command examples ----

/// Splits a command line the way a POSIX shell splits words: quotes group,
/// and are removed. Operators (|, &&, ;, >, 2>) must stand apart.
std::vector<std::string> shellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\'' || c == '"') {
      const auto end = line.find(c, i + 1);
      if (end == std::string::npos) {
        ADD_FAILURE() << "unbalanced quote in: " << line;
        return {};
      }
      word += line.substr(i + 1, end - i - 1);
      in_word = true;
      i = end;
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    word += c;
    in_word = true;
  }
  if (in_word) words.push_back(word);
  return words;
}

struct Example {
  std::string text;    ///< as written in the guide
  int line = 0;        ///< 1-based line of the guide
  bool code = false;   ///< a line of a fenced code block
  bool table = false;  ///< a row of the quick reference
  std::vector<std::string> words;  ///< after "cuecard", up to an operator
};

bool isOperator(const std::string& word) {
  static const std::set<std::string> operators = {"|", "&&", ";", ">", ">>", "2>", "<", "#"};
  return operators.count(word) > 0;
}

/// Every `cuecard ...` of the guide: lines of fenced code blocks, also after
/// a pipe, and inline code spans in prose and in the quick reference.
std::vector<Example> extractExamples(const std::string& guide) {
  std::vector<Example> examples;
  std::istringstream in(guide);
  bool in_code = false;
  bool in_quick_reference = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      in_code = !in_code;
      continue;
    }
    if (line.rfind("## ", 0) == 0) in_quick_reference = line == "## Quick reference";
    if (in_code) {
      // Only command lines are split; file trees and YAML need not parse.
      if (line.find("cuecard ") == std::string::npos) continue;
      const auto words = shellWords(line);
      for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "cuecard" || (i > 0 && !isOperator(words[i - 1]))) continue;
        Example example{line, number, true, false, {}};
        for (size_t j = i + 1; j < words.size() && !isOperator(words[j]); ++j) example.words.push_back(words[j]);
        examples.push_back(example);
      }
      continue;
    }
    for (auto open = line.find('`'); open != std::string::npos; open = line.find('`', open + 1)) {
      const auto close = line.find('`', open + 1);
      if (close == std::string::npos) break;
      const std::string span = line.substr(open + 1, close - open - 1);
      open = close;
      if (span.rfind("cuecard ", 0) != 0) continue;
      auto words = shellWords(span);
      words.erase(words.begin());
      // "cuecard <command> --help" stands for every command at once.
      if (!words.empty() && words.front() == "<command>") continue;
      Example example{span, number, false, in_quick_reference && line.rfind("| ", 0) == 0, {}};
      for (const auto& word : words) {
        if (isOperator(word)) break;
        example.words.push_back(word);
      }
      examples.push_back(example);
    }
  }
  return examples;
}

const cli::CommandSpec* findCommand(const std::string& path) {
  for (const auto& spec : cli::CommandTable()) {
    if (spec.path == path) return &spec;
  }
  return nullptr;
}

/// The flags a command accepts: its own, the persistent ones of the commands
/// above it, and the built-in --help.
std::map<std::string, cli::FlagType> flagsOf(const std::string& path) {
  std::map<std::string, cli::FlagType> flags = {{"help", cli::FlagType::kBool}};
  if (path.empty()) flags.emplace("version", cli::FlagType::kBool);
  for (const auto& spec : cli::CommandTable()) {
    const std::string above(spec.path);
    const bool is_self = above == path;
    const bool is_ancestor = above.empty() || path.rfind(above + " ", 0) == 0;
    if (!is_self && !is_ancestor) continue;
    for (const auto& flag : spec.flags) {
      if (is_self || flag.persistent) flags.emplace(std::string(flag.name), flag.type);
    }
  }
  return flags;
}

bool acceptsCount(const cli::CommandSpec& spec, size_t n) {
  switch (spec.rule) {
    case cli::ArgRule::kNone:
    case cli::ArgRule::kSubcommand:
      return n == 0;
    case cli::ArgRule::kExactly:
      return n == static_cast<size_t>(spec.min_args);
    case cli::ArgRule::kAtMost:
      return n <= static_cast<size_t>(spec.max_args);
    case cli::ArgRule::kRange:
      return n >= static_cast<size_t>(spec.min_args) && n <= static_cast<size_t>(spec.max_args);
    case cli::ArgRule::kAny:
      return true;
  }
  return false;
}

/// What an example asks of the program.
struct Parsed {
  std::string path;                    ///< command path, "" for the root
  std::vector<std::string> flags;      ///< long names used
  std::vector<std::string> positional;
  std::string problem;                 ///< empty when the example parses
};

Parsed parseExample(const Example& example) {
  Parsed parsed;
  size_t i = 0;
  for (; i < example.words.size(); ++i) {
    const std::string longer = parsed.path.empty() ? example.words[i] : parsed.path + " " + example.words[i];
    if (findCommand(longer) == nullptr) break;
    parsed.path = longer;
  }
  const auto flags = flagsOf(parsed.path);
  for (; i < example.words.size(); ++i) {
    std::string word = example.words[i];
    // "[--clear]" shows an optional flag.
    if (word.size() > 2 && word.front() == '[' && word.back() == ']') word = word.substr(1, word.size() - 2);
    if (word.rfind("--", 0) != 0 || word == "--") {
      parsed.positional.push_back(word);
      continue;
    }
    std::string name = word.substr(2);
    const auto equals = name.find('=');
    const bool has_value = equals != std::string::npos;
    if (has_value) name.resize(equals);
    const auto flag = flags.find(name);
    if (flag == flags.end()) {
      parsed.problem = "--" + name + " is not a flag of \"cuecard " + parsed.path + "\"";
      return parsed;
    }
    parsed.flags.push_back(name);
    if (flag->second == cli::FlagType::kBool || has_value) continue;
    if (++i == example.words.size()) {
      parsed.problem = "--" + name + " lacks its value";
      return parsed;
    }
  }
  // Prose names a command by its path alone ("run `cuecard eval get`");
  // anything more is an example and must fit the argument rule.
  // --help answers before the arguments are counted.
  const bool mention = !example.code && !example.table && parsed.flags.empty() && parsed.positional.empty();
  const bool help = std::find(parsed.flags.begin(), parsed.flags.end(), "help") != parsed.flags.end();
  const cli::CommandSpec* spec = findCommand(parsed.path);
  if (!mention && !help && !acceptsCount(*spec, parsed.positional.size())) {
    parsed.problem = std::to_string(parsed.positional.size()) + " argument(s) do not fit \"cuecard " +
                     parsed.path + "\"";
  }
  return parsed;
}

TEST_F(Skill, EveryExampleIsACommandOfThisBuild) {
  const std::string guide = readGuide();
  ASSERT_FALSE(guide.empty()) << "cannot read " << CUECARD_SKILL_GUIDE;
  const auto examples = extractExamples(guide);
  // The extractor must not go blind: the guide shows well over a hundred
  // commands, one per quick-reference row among them.
  ASSERT_GE(examples.size(), 150u);
  EXPECT_EQ(std::count_if(examples.begin(), examples.end(), [](const Example& e) { return e.table; }), 82);

  std::map<std::string, std::set<std::string>> flags_by_path;
  for (const auto& example : examples) {
    SCOPED_TRACE("guide line " + std::to_string(example.line) + ": " + example.text);
    const Parsed parsed = parseExample(example);
    EXPECT_EQ(parsed.problem, "");
    if (example.table) {
      EXPECT_FALSE(parsed.path.empty()) << "a quick-reference row names a command";
    }
    flags_by_path[parsed.path].insert(parsed.flags.begin(), parsed.flags.end());
  }

  // The program itself agrees: each command's help page exists and, where
  // the command is available in this build, lists the flags the guide uses.
  for (const auto& [path, flags] : flags_by_path) {
    SCOPED_TRACE("cuecard " + path + " --help");
    std::vector<std::string> args;
    std::istringstream words(path);
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back("--help");
    const Outcome help = run(args);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.err, "");
    // The page opens with the command's own help text, so this is the
    // command the guide meant and not a parent that swallowed a word.
    const cli::CommandSpec* spec = findCommand(path);
    const std::string_view text = spec->long_help.empty() ? spec->short_help : spec->long_help;
    EXPECT_EQ(help.out.rfind(std::string(text.substr(0, text.find('\n'))), 0), 0u) << help.out;
    if (help.out.find("Usage:") == std::string::npos) continue;
    for (const auto& flag : flags) {
      if (flag == "help" || flag == "version") continue;
      EXPECT_NE(help.out.find("--" + flag + " "), std::string::npos) << "--" << flag << " in\n" << help.out;
    }
  }
}

}  // namespace
}  // namespace cuecard::e2e
