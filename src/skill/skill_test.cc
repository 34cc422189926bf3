/*
 * Checks the embedded guide's fixed shape and what Render does with it: the two placeholders and
 * their replacement, the front matter, a single trailing newline, size bounds, no hosts or
 * addresses, the heading sequence outside code fences, and the quick-reference table up to the
 * guide's end. countOf and linesOf are the shared helpers; apart from the Render test, the tests
 * read Markdown directly.
 */
#include "skill/skill.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace cuecard::skill {
namespace {

// Counts non-overlapping matches: each search resumes after the previous match, so "aa" occurs
// once in "aaa".
size_t countOf(std::string_view text, std::string_view needle) {
  size_t n = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// getline drops each '\n', and a final newline adds no empty line, so "a\nb\n" gives two lines.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Render, PutsTheVersionInBothPlacesAndNothingElseChanges) {
  ASSERT_EQ(countOf(Markdown, "${VERSION}"), 2u);
  struct Case {
    std::string name;
    std::string version;
  };
  const std::vector<Case> cases = {
      {"plain", "4.5.6"},
      {"pre-release", "1.0.0-rc.1+build.7"},
      // The replacement is not scanned again, so a version that looks like
      // the placeholder comes out as it is.
      {"placeholder-like", "${VERSION}"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = Render(c.version);
    // "${VERSION}" is ten bytes, so each of the two swaps changes the size by the version's length
    // minus ten. "4.5.6" gives 10 bytes fewer; the empty version gives 20 fewer.
    EXPECT_EQ(got.size(), Markdown.size() - 2 * std::string_view("${VERSION}").size() + 2 * c.version.size());
    // A version equal to the placeholder leaves two copies in the output, so only the other cases
    // must have none.
    if (c.version != "${VERSION}") {
      EXPECT_EQ(countOf(got, "${VERSION}"), 0u);
    }
    // For each non-empty version, each sentence that held a placeholder must appear exactly once
    // with the version in it.
    if (!c.version.empty()) {
      EXPECT_EQ(countOf(got, "current for cuecard version " + c.version + "."), 1u) << "the skill version";
      EXPECT_EQ(countOf(got, "written for cuecard " + c.version + "."), 1u) << "the introduction";
    }
  }
}

TEST(Guide, StartsWithFrontMatterNamingTheSkill) {
  const auto lines = linesOf(Markdown);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "---");
  EXPECT_EQ(lines[1], "name: cuecard");
  // The description is one sentence on one line.
  EXPECT_EQ(lines[2].rfind("description: ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[2].back(), '.');
  // A line with no ". " inside it is taken as one sentence; the line must also end with a period.
  EXPECT_EQ(countOf(lines[2], ". "), 0u) << "one sentence";
  for (const char* trigger : {"@workspace/name", "cuecard", "draft", "metadata", "output schema"}) {
    EXPECT_NE(lines[2].find(trigger), std::string::npos) << trigger;
  }
  EXPECT_EQ(lines[3], "---");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "# Cuecard");
}

TEST(Guide, EndsWithExactlyOneNewline) {
  ASSERT_GE(Markdown.size(), 2u);
  // A newline last and a non-newline before it means exactly one trailing newline; carriage
  // returns and NUL bytes are rejected outright.
  EXPECT_EQ(Markdown.back(), '\n');
  EXPECT_NE(Markdown[Markdown.size() - 2], '\n');
  EXPECT_EQ(Markdown.find('\r'), std::string_view::npos);
  EXPECT_EQ(Markdown.find('\0'), std::string_view::npos);
}

TEST(Guide, SizeIsInTheExpectedRange) {
  EXPECT_GE(Markdown.size(), 40'000u);
  EXPECT_LE(Markdown.size(), 70'000u);
}

TEST(Guide, NamesNoHostOrAddress) {
  const std::string text(Markdown);
  for (const char* scheme : {"http://", "https://", "www.", "localhost"}) {
    EXPECT_EQ(text.find(scheme), std::string::npos) << scheme;
  }
  // File names such as README.md or cases.jsonl are fine; a dotted name
  // ending in a common top-level domain, an e-mail address or an IPv4
  // address is not.
  const std::vector<std::pair<const char*, std::regex>> patterns = {
      {"domain", std::regex(R"([A-Za-z0-9-]+\.(com|org|net|io|dev|ai|app|cloud|co|sh)\b)")},
      {"e-mail", std::regex(R"([A-Za-z0-9._-]+@[A-Za-z0-9-]+\.[A-Za-z])")},
      {"ipv4", std::regex(R"(\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b)")},
  };
  // match.str() names the first offending text; it is empty when nothing matched.
  for (const auto& [name, pattern] : patterns) {
    std::smatch match;
    EXPECT_FALSE(std::regex_search(text, match, pattern)) << name << ": " << match.str();
  }
  // The guide must still mention the two documentation paths, as bare paths in backticks with no
  // host.
  EXPECT_NE(text.find("`/llms.txt`"), std::string::npos);
  EXPECT_NE(text.find("`/llms-full.txt`"), std::string::npos);
}

TEST(Guide, SectionsComeInOrder) {
  const std::vector<std::string> want = {
      "# Cuecard",
      "## Authentication",
      "## Naming conventions",
      "## Draft-first workflow",
      "### Brand-new prompts start with skeleton files",
      "## Local iteration loop: dump → edit → render → push",
      "### 1. Dump the draft",
      "### 2. Edit",
      "#### Annotate every template input while you write it",
      "### 3. Render locally",
      "### 4. Push the changes",
      "## Datasets",
      "### Create and inspect",
      "### Local loop: dump → edit → push → validate",
      "### Read-only access",
      "## Evals",
      "### Local loop: dump → edit → validate → push",
      "### Running and inspecting",
      "## Collections",
      "## Decision prompts (Dovadi-Vez)",
      "## Tool contracts in generated code",
      "### Authoring tool contracts",
      "### Pinning tools to a prompt version",
      "## Publishing",
      "### When to publish",
      "### Picking the version",
      "### Ordering",
      "### When publishing is disabled",
      "## What the CLI cannot do — hand back to the human",
      "## File suffix convention",
      "## Machine-readable output",
      "## Quick reference",
  };
  std::vector<std::string> got;
  // in_code flips on every line starting with ```, so '#' lines inside code blocks, such as shell
  // comments, are not taken as headings. A fence left open ends the scan with in_code true.
  bool in_code = false;
  for (const auto& line : linesOf(Markdown)) {
    if (line.rfind("```", 0) == 0) in_code = !in_code;
    if (!in_code && line.rfind("#", 0) == 0) got.push_back(line);
  }
  EXPECT_FALSE(in_code) << "a code block is left open";
  EXPECT_EQ(got, want);
  // Each bold lead-in must occur exactly once.
  for (const char* paragraph : {"**Skill version.**", "**More documentation.**", "**Invocation.**"}) {
    EXPECT_EQ(countOf(Markdown, paragraph), 1u) << paragraph;
  }
}

TEST(Guide, QuickReferenceListsEveryTaskInOrder) {
  const std::vector<std::string> want = {
      "Check identity", "List your workspaces", "List prompts", "Inspect prompt", "Create prompt",
      "Create decision prompt", "Update description", "Create draft", "List versions", "Inspect version",
      "Dump version", "Delete draft", "Publish draft", "Set metadata (sync)", "Set metadata (patch)",
      "Delete metadata key", "Set output schema", "Set decision questions", "Set model config", "Read README",
      "Set README", "List pinned tools", "Pin a tool", "Rename a pin's wire name", "Remove a pin", "List files",
      "Create file", "Update file", "Rename file", "Delete file", "Mark/clear entrypoint", "Render locally",
      "Render a decision question", "Get eval YAML", "Validate eval", "Push eval", "Delete eval", "Run eval",
      "List eval runs", "Show eval run", "Watch eval run", "List run cases", "Inspect one case", "List providers",
      "Install a collection", "Create collection", "Inspect collection", "List collection prompts",
      "Link prompt to collection", "Set collection README", "Set collection description", "List tools",
      "Inspect tool", "Create tool", "Update tool blurb", "Dump tool version", "New tool draft",
      "List tool versions", "Inspect tool version", "Delete tool draft", "Publish tool draft",
      "Set model description", "Set tool README", "Set tool metadata", "Get tool schema", "Set tool schema",
      "Clear tool output schema", "List datasets", "Inspect dataset", "Create dataset",
      "Update dataset description", "Dump dataset version", "New dataset draft", "List dataset versions",
      "Inspect dataset version", "Validate dataset cases", "Delete dataset draft", "Publish dataset draft",
      "Get dataset schema", "Set dataset schema", "Push dataset cases", "Pull dataset cases",
  };
  const std::string text(Markdown);
  // Searching with the surrounding newlines matches the heading only as a whole line. start + 1
  // skips the leading newline, so lines[0] is the heading and lines[2] the table header.
  const auto start = text.find("\n## Quick reference\n");
  ASSERT_NE(start, std::string::npos);
  const auto lines = linesOf(std::string_view(text).substr(start + 1));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], "| Task | Command |");
  EXPECT_EQ(lines[3], "|---|---|");
  // A row is a task without '|' or '`', then a command in backticks starting with "cuecard "; the
  // first capture collects the task name.
  const std::regex row(R"(^\| ([^|`]+) \| `(cuecard [^`]+)` \|$)");
  std::vector<std::string> tasks;
  size_t i = 4;
  // The loop stops at the first line that does not start with '|', leaving i on the line after the
  // table.
  for (; i < lines.size() && lines[i].rfind("|", 0) == 0; ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i], match, row)) << lines[i];
    tasks.push_back(match[1]);
  }
  EXPECT_EQ(tasks, want);
  // The table is the end of the guide, but for the pointer to the full help.
  ASSERT_EQ(lines.size(), i + 2);
  EXPECT_EQ(lines[i], "");
  EXPECT_NE(lines[i + 1].find("`cuecard <command> --help`"), std::string::npos) << lines[i + 1];
}

}  // namespace
}  // namespace cuecard::skill
