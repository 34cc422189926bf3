// The project workflow of the real cuecard against the real local registry:
// each test seeds a fresh database, serves it on loopback and runs cuecard
// in a project directory of its own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "base/semver.h"
#include "harness.h"
#include "local_registry.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The one API key the seeded acme workspace accepts; tests supply it either in the project file or
// through ACME_API_KEY.
constexpr const char* kSecret = "sk-acme-71d2be";

// The hint cuecard appends to errors for a workspace without a configured key; tests join it into
// the expected standard error of anonymous failures.
constexpr const char* kAnonymousHint =
    "\n(no API key configured for this workspace — anonymous access only sees public prompts; if the "
    "prompt is private, add a key to api_keys in cuecard.yaml)\n";

// Every version is published and its content is the name and version joined by a space, e.g.
// prompt("faq", {"0.1.0"}) holds the text "faq 0.1.0".
SeedPrompt prompt(const std::string& name, const std::vector<std::string>& versions, bool is_public = false) {
  SeedPrompt out{name, is_public, {}};
  for (const auto& number : versions) out.versions.push_back({number, "PUBLISHED", name + " " + number});
  return out;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // "<missing>" stands for a file that cannot be opened, so a test can assert a file was never
  // written with one string comparison.
  if (!in) return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lock file with its digests and time stamps replaced by placeholders,
// after checking their form.
std::string normalizedLock(const std::string& text) {
  // Only the exact forms are replaced: 64 lowercase hex digits after sha256-, and a UTC time stamp
  // whose optional fraction ends in a non-zero digit; a line of any other form stays as it is and
  // fails the comparison.
  static const std::regex digest("integrity_sha: sha256-[0-9a-f]{64}\n");
  static const std::regex stamp(R"(resolved_at: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?Z\n)");
  return std::regex_replace(std::regex_replace(text, digest, "integrity_sha: SHA\n"), stamp,
                            "resolved_at: TIME\n");
}

std::string lockEntry(const std::string& key, const std::string& version, const std::string& constraint,
                      const std::string& status = "PUBLISHED") {
  // The normalized form of one entry, four-space key and eight-space fields, so whole lock files
  // compare equal after normalizedLock; the constraint is given as written in YAML, e.g. "'*'"
  // with its quotes.
  return "    '" + key + "':\n        version: " + version +
         "\n        integrity_sha: SHA\n        constraint: " + constraint + "\n        status: " + status +
         "\n        resolved_at: TIME\n";
}

// The prompt that carries the constraint of case `i`: p000, p001, ...
std::string vectorPrompt(std::size_t i) {
  const std::string digits = std::to_string(i);
  // Pads to at least three digits: 7 becomes p007, 42 p042, 1234 stays p1234, which keeps the
  // sorted key order equal to case order below a thousand cases.
  return "p" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// A YAML single-quoted scalar.
std::string singleQuoted(const std::string& text) {
  std::string out = "'";
  // Doubling the quote is the only escape a single-quoted YAML scalar has: it's becomes 'it''s'.
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Members are built in declaration order, so work_ exists when registry_ takes its path, and
// destroyed in reverse, so the server is stopped before the temporary directories go.
class RegistryProject : public ::testing::Test {
 protected:
  RegistryProject() : registry_(work_.path()) {}

  void serve(const std::vector<SeedWorkspace>& workspaces) {
    // Seeding before Start means the server sees a populated database from its first request.
    registry_.Seed(SeedYaml(workspaces));
    registry_.Start();
  }

  // Runs in the project directory unless dir is given; insert does not replace keys already
  // present, so env_ adds variables but cannot override CUECARD_ENDPOINT or anything CleanEnv set.
  Outcome cuecard(std::vector<std::string> args, const fs::path& dir = {}) {
    Launch run;
    run.args = std::move(args);
    run.dir = dir.empty() ? project_.path() : dir;
    run.env = CleanEnv(home_.path());
    run.env["CUECARD_ENDPOINT"] = registry_.Endpoint();
    run.env.insert(env_.begin(), env_.end());
    return RunCuecard(run);
  }

  void write(const std::string& name, const std::string& text) const {
    // Each call overwrites the file, and binary mode keeps line endings exactly as given.
    std::ofstream(project_.path() / name, std::ios::binary) << text;
  }

  std::string read(const std::string& name) const { return readFile(project_.path() / name); }

  // Sorting makes ElementsAre checks independent of directory iteration order; a missing cache
  // directory gives an empty list.
  std::vector<std::string> cacheFiles() const {
    std::vector<std::string> names;
    if (!fs::exists(project_.path() / ".cuecard")) return names;
    for (const auto& entry : fs::directory_iterator(project_.path() / ".cuecard")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir work_;  // the database, seed files and server output
  TempDir project_;
  TempDir home_;
  std::map<std::string, std::string> env_;  // added to cuecard's clean environment
  LocalRegistry registry_;
};

TEST_F(RegistryProject, PrivatePromptsNeedTheWorkspaceKey) {
  // faq is public and greeting private, so anonymous access sees only faq.
  serve({{"acme", {kSecret}, {prompt("faq", {"0.1.0"}, true), prompt("greeting", {"1.0.0"})}, {}}});

  struct Case {
    std::string name;
    std::string project;
    std::map<std::string, std::string> env;
    int status;
    std::string out;
    std::string err;
  };
  const std::string both = "prompts:\n    '@acme/faq': '*'\n    '@acme/greeting': ^1.0.0\n";
  const std::string installed =
      "  @acme/faq@0.1.0 (fetched)\n  @acme/greeting@1.0.0 (fetched)\n\nResolved 2 prompt(s).\n";
  // Anonymous access resolves the public prompt but not the private one, a key from the
  // environment or written inline installs both, and a reference to an unset variable fails naming
  // the prompt that needs it.
  const std::vector<Case> cases = {
      {"public prompt without key",
       "prompts:\n    '@acme/faq': '*'\n",
       {},
       0,
       "  @acme/faq@0.1.0 (fetched)\n\nResolved 1 prompt(s).\n",
       ""},
      {"private prompt without key",
       both,
       {},
       1,
       "",
       std::string("Error: validating prompts for workspace \"acme\": prompts not found: greeting") +
           kAnonymousHint},
      {"key from the environment",
       "api_keys:\n    acme: ${ACME_API_KEY}\n" + both,
       {{"ACME_API_KEY", kSecret}},
       0,
       installed,
       ""},
      {"key written out", "api_keys:\n    acme: " + std::string(kSecret) + "\n" + both, {}, 0, installed, ""},
      {"key variable not set",
       "api_keys:\n    acme: ${ACME_API_KEY}\n" + both,
       {},
       1,
       "",
       "Error: resolving API key for workspace \"acme\": environment variable ACME_API_KEY is not set "
       "(needed by "
       "@acme/faq)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty project directory so a lock file from an earlier case cannot
    // carry over.
    fs::remove_all(project_.path());
    fs::create_directory(project_.path());
    write("cuecard.yaml", c.project);
    // Replaces the whole extra environment, so a variable from an earlier case is gone.
    env_ = c.env;
    const Outcome got = cuecard({"install"});
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    // The project file must come back unchanged in every case, and a failing install must leave no
    // lock file.
    EXPECT_EQ(read("cuecard.yaml"), c.project);
    if (c.status != 0) {
      EXPECT_EQ(read("cuecard-lock.yaml"), "<missing>");
    }
  }
}

TEST_F(RegistryProject, AKeyTheRegistryDoesNotKnowIsRefused) {
  serve({{"acme", {kSecret}, {prompt("greeting", {"1.0.0"})}, {}}});
  write("cuecard.yaml", "api_keys:\n    acme: sk-wrong\nprompts:\n    '@acme/greeting': '*'\n");
  const Outcome got = cuecard({"install"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_THAT(got.err, ::testing::StartsWith("Error: validating prompts for workspace \"acme\": "));
  // The refused key must never be echoed in the error text.
  EXPECT_EQ(got.err.find("sk-wrong"), std::string::npos) << got.err;
  EXPECT_EQ(read("cuecard-lock.yaml"), "<missing>");
}

// Every constraint of the shared vectors, resolved by the registry against
// the release versions the vectors check it with: the newest satisfying
// version is locked, and a constraint nothing satisfies fails `add`.
TEST_F(RegistryProject, ConstraintsResolveToTheNewestMatch) {
  const fs::path vectors = fs::path(CUECARD_SHARED_TESTDATA) / "semver" / "vectors.json";
  // Without the shared vectors file the test is skipped rather than failed.
  if (!fs::exists(vectors)) GTEST_SKIP() << "semantic-version vectors not found at " << vectors;
  const auto data = nlohmann::json::parse(readFile(vectors));

  struct Case {
    std::string constraint;
    std::vector<std::string> versions;
    std::vector<base::Version> satisfying;
  };
  std::vector<Case> cases;
  // Groups the checks by constraint: each case publishes the distinct versions checked against it
  // and expects the newest satisfied one, e.g. (^1.0.0, 1.2.0, true) and (^1.0.0, 2.0.0, false)
  // give one case publishing both and expecting 1.2.0.
  for (const auto& check : data.at("constraint_checks")) {
    const std::string text = check.at("version").get<std::string>();
    const auto version = base::ParseStrict(text);
    // Published versions are plain releases.
    if (!version.ok() || !version->IsPlain()) continue;
    const std::string constraint = check.at("constraint").get<std::string>();
    // A project file entry cannot be empty.
    if (constraint.empty()) continue;
    auto it =
        std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return c.constraint == constraint; });
    // A new constraint is appended, so cases keep first-seen order, which fixes the prompt number
    // of each constraint.
    if (it == cases.end()) it = cases.insert(cases.end(), Case{constraint, {}, {}});
    if (std::find(it->versions.begin(), it->versions.end(), text) == it->versions.end()) {
      it->versions.push_back(text);
    }
    if (check.at("satisfied").get<bool>()) it->satisfying.push_back(*version);
  }
  ASSERT_FALSE(cases.empty());

  // No keys and only public prompts, so anonymous access reaches every vector prompt.
  SeedWorkspace workspace{"vec", {}, {}, {}};
  std::string project = "prompts:\n";
  std::string want_lock = "resolved:\n";
  std::map<std::string, std::string> want_versions;
  std::vector<std::pair<std::string, const Case*>> unmatched;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string name = vectorPrompt(i);
    workspace.prompts.push_back(prompt(name, c.versions, true));
    // Constraints that no published version meets stay out of the project file; each is tried
    // alone with add after the install.
    if (c.satisfying.empty()) {
      unmatched.emplace_back(name, &c);
      continue;
    }
    // The newest is chosen by base::Version ordering, which the registry's choice must agree with.
    const auto newest = std::max_element(c.satisfying.begin(), c.satisfying.end());
    // Single quoting keeps constraints with YAML-special characters such as * or > as plain
    // strings.
    project += "    '@vec/" + name + "': " + singleQuoted(c.constraint) + "\n";
    want_versions["@vec/" + name] = newest->String();
  }
  serve({workspace});
  write("cuecard.yaml", project);

  const Outcome got = cuecard({"install"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, "");
  // One "  @vec/pNNN@VERSION (fetched)" line per entry, in key order.
  std::string want_out;
  for (const auto& [key, version] : want_versions) want_out += "  " + key + "@" + version + " (fetched)\n";
  want_out += "\nResolved " + std::to_string(want_versions.size()) + " prompt(s).\n";
  EXPECT_EQ(got.out, want_out);
  // Each locked version is checked on its own so a failure names its constraint through
  // SCOPED_TRACE.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string name = vectorPrompt(i);
    const auto want = want_versions.find("@vec/" + name);
    if (want == want_versions.end()) continue;
    SCOPED_TRACE(cases[i].constraint);
    EXPECT_THAT(read("cuecard-lock.yaml"),
                HasSubstr("    '@vec/" + name + "':\n        version: " + want->second + "\n"));
  }

  // The lock after install; every refused add must leave it and cuecard.yaml byte for byte as they
  // were.
  const std::string lock = read("cuecard-lock.yaml");
  for (const auto& [name, c] : unmatched) {
    SCOPED_TRACE(c->constraint);
    const Outcome refused = cuecard({"add", "@vec/" + name, c->constraint});
    EXPECT_EQ(refused.status, 1);
    // The anonymous hint is expected because the vec workspace has no key configured.
    EXPECT_EQ(refused.err, "Error: resolving \"@vec/" + name + "\": no version of \"" + name +
                               "\" matches constraint \"" + c->constraint + "\"" + kAnonymousHint +
                               "cuecard.yaml was left unchanged\n");
    EXPECT_EQ(read("cuecard.yaml"), project);
    EXPECT_EQ(read("cuecard-lock.yaml"), lock);
  }
}

TEST_F(RegistryProject, DraftSelectsTheDraftAndConstraintsThePublished) {
  SeedPrompt greeting = prompt("greeting", {"1.0.0", "1.1.0"});
  // A draft newer than both published versions: the draft selector must pick it, while the
  // '@acme/greeting@*' alias must take the newest published 1.1.0.
  greeting.versions.push_back({"1.2.0-draft.1", "DRAFT", "Draft text"});
  serve({{"acme", {kSecret}, {greeting}, {}}});
  env_["ACME_API_KEY"] = kSecret;
  write("cuecard.yaml",
        "api_keys:\n    acme: ${ACME_API_KEY}\nprompts:\n    '@acme/greeting': draft\n"
        "    '@acme/stable': '@acme/greeting@*'\n");

  const Outcome got = cuecard({"install"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "  @acme/greeting@1.2.0-draft.1 (fetched)\n"
            "  @acme/stable@1.1.0 (fetched)\n"
            "  warning: prompt \"@acme/greeting\" resolved to draft version 1.2.0-draft.1\n"
            "\nResolved 2 prompt(s).\n");
  EXPECT_EQ(got.err, "");
  // Cache names replace the slash with two underscores and carry the version, so the alias's 1.1.0
  // and the draft get separate files.
  EXPECT_THAT(cacheFiles(), ElementsAre("@acme__greeting@1.1.0.json", "@acme__greeting@1.2.0-draft.1.json"));
  const auto draft = nlohmann::json::parse(read(".cuecard/@acme__greeting@1.2.0-draft.1.json"));
  // The cached draft keeps its DRAFT status and its own file content.
  EXPECT_EQ(draft.at("Status"), "DRAFT");
  EXPECT_EQ(draft.at("Files").at(0).at("Content"), "Draft text");
}

TEST_F(RegistryProject, AddACollection) {
  // A prompt belongs to at most one collection.
  SeedPrompt sketch{"sketch", false, {{"0.1.0", "DRAFT", "Sketch"}}};
  // starter holds three prompts, greeting already in the project; drafts holds only the draft-only
  // sketch.
  serve({{"acme",
          {kSecret},
          {prompt("summary", {"2.0.0"}), prompt("greeting", {"1.0.0", "1.4.0"}),
           prompt("faq", {"0.1.0"}, true), sketch},
          {{"starter", {"summary", "greeting", "faq"}}, {"drafts", {"sketch"}}}}});
  env_["ACME_API_KEY"] = kSecret;
  write("cuecard.yaml", "api_keys:\n    acme: ${ACME_API_KEY}\nprompts:\n    '@acme/greeting': ~1.0\n");

  Outcome got = cuecard({"add", "@acme/+starter"});
  // New members are listed in collection order with the '*' constraint; greeting is skipped and
  // keeps ~1.0, which locks 1.0.0 although 1.4.0 exists.
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "Collection @acme/+starter — 3 prompt(s): 2 added, 1 already present\n"
            "  + @acme/summary\n"
            "  + @acme/faq\n"
            "  = @acme/greeting (already present, skipped)\n"
            "  @acme/faq@0.1.0 (fetched)\n"
            "  @acme/greeting@1.0.0 (fetched)\n"
            "  @acme/summary@2.0.0 (fetched)\n"
            "\nResolved 3 prompt(s).\n");
  EXPECT_EQ(got.err, "");
  EXPECT_THAT(
      read("cuecard.yaml"),
      HasSubstr("prompts:\n    '@acme/faq': '*'\n    '@acme/greeting': ~1.0\n    '@acme/summary': '*'\n"));
  EXPECT_EQ(normalizedLock(read("cuecard-lock.yaml")),
            "resolved:\n" + lockEntry("@acme/faq", "0.1.0", "'*'") +
                lockEntry("@acme/greeting", "1.0.0", "~1.0") + lockEntry("@acme/summary", "2.0.0", "'*'"));

  const std::string project = read("cuecard.yaml");
  // A collection with a draft-only member fails as a whole and leaves the project file as it was.
  got = cuecard({"add", "@acme/+drafts"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err,
            "Error: @acme/sketch has no published version (draft-only) — publish it or remove it from the "
            "collection\ncuecard.yaml was left unchanged\n");
  EXPECT_EQ(read("cuecard.yaml"), project);

  // An unknown collection is not an error: it is reported as empty and exits 0.
  got = cuecard({"add", "@acme/+unknown"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "Collection @acme/+unknown contains no prompts — nothing to install.\n");
}

// The life of a lock file: a newer version appears in the running registry;
// install keeps the locked one, update takes the new one, and a checkout that
// still has the old lock but no cache fails a frozen install.
TEST_F(RegistryProject, NewerVersionUpdateFrozenAndRemove) {
  const SeedWorkspace acme{"acme",
                           {kSecret},
                           {prompt("greeting", {"1.0.0", "1.2.0", "2.0.0"}), prompt("faq", {"0.1.0"}, true)},
                           {}};
  // ^1.0.0 locks 1.2.0, the newest 1.x, since 2.0.0 lies outside the range.
  serve({acme});
  env_["ACME_API_KEY"] = kSecret;
  const std::string project =
      "api_keys:\n    acme: ${ACME_API_KEY}\nprompts:\n    '@acme/faq': '*'\n    '@acme/greeting': ^1.0.0\n";
  write("cuecard.yaml", project);
  Outcome got = cuecard({"install"});
  ASSERT_EQ(got.status, 0) << got.err;
  const std::string old_lock = read("cuecard-lock.yaml");

  SeedWorkspace newer{"acme", {kSecret}, {prompt("greeting", {"1.3.0"})}, {}};
  // Adds 1.3.0 while the server runs; install must still report the locked 1.2.0 from cache and
  // keep the lock byte for byte.
  registry_.Seed(SeedYaml({newer}));

  got = cuecard({"install"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "  @acme/faq@0.1.0 (cached)\n  @acme/greeting@1.2.0 (cached)\n\nResolved 2 prompt(s).\n");
  EXPECT_EQ(read("cuecard-lock.yaml"), old_lock);

  // update moves greeting to 1.3.0 and the cache keeps one file per locked version, dropping
  // 1.2.0.
  got = cuecard({"update", "@acme/greeting"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "  @acme/faq@0.1.0 (unchanged)\n  @acme/greeting@1.3.0 (updated)\n\nUpdated 2 prompt(s).\n");
  EXPECT_EQ(got.err, "");
  EXPECT_THAT(normalizedLock(read("cuecard-lock.yaml")),
              HasSubstr(lockEntry("@acme/greeting", "1.3.0", "^1.0.0")));
  EXPECT_THAT(cacheFiles(), ElementsAre("@acme__faq@0.1.0.json", "@acme__greeting@1.3.0.json"));

  // A frozen install passes when the lock is current and everything is cached.
  got = cuecard({"install", "--frozen"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out,
            "  @acme/faq@0.1.0 (cached)\n  @acme/greeting@1.3.0 (cached)\n\nResolved 2 prompt(s).\n");

  // Another checkout: the project and the old lock, no cache.
  TempDir checkout;
  std::ofstream(checkout.path() / "cuecard.yaml", std::ios::binary) << project;
  std::ofstream(checkout.path() / "cuecard-lock.yaml", std::ios::binary) << old_lock;
  // The checkout locks 1.2.0 but has no cache; the frozen install must fail with the 1.2.0 → 1.3.0
  // difference and leave that lock untouched.
  got = cuecard({"install", "--frozen"}, checkout.path());
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err,
            "Error: lockfile is out of date (--frozen mode):\n  ~ @acme/greeting: 1.2.0 → 1.3.0\n\n");
  EXPECT_EQ(readFile(checkout.path() / "cuecard-lock.yaml"), old_lock);

  // remove needs no registry at all.
  EXPECT_EQ(registry_.Stop(), 0) << registry_.Log();
  // The server is stopped here, with a clean SIGTERM exit expected and its log shown otherwise.
  got = cuecard({"remove", "@acme/greeting"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "Removed @acme/greeting from cuecard.yaml\n");
  EXPECT_EQ(got.err, "");
  // Rewriting the project file adds an output section with empty language and file values.
  EXPECT_EQ(
      read("cuecard.yaml"),
      "api_keys:\n    acme: ${ACME_API_KEY}\nprompts:\n    '@acme/faq': '*'\noutput:\n    language: \"\"\n"
      "    file: \"\"\n");
  // The lock and the cache keep only faq.
  EXPECT_EQ(normalizedLock(read("cuecard-lock.yaml")),
            "resolved:\n" + lockEntry("@acme/faq", "0.1.0", "'*'"));
  EXPECT_THAT(cacheFiles(), ElementsAre("@acme__faq@0.1.0.json"));
}

}  // namespace
}  // namespace cuecard::e2e
