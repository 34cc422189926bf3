/*
 * Exercises Resolver::Install end to end in a fresh temporary directory, with the registry
 * replaced by FakeRegistry and the clock fixed. Each test writes a project file, runs one or more
 * passes through install(), and checks four things: the registry call log, the returned entries
 * and draft warnings, the lock file read back through lockfile::Load, and the cache directory
 * listing. Every client the factory makes shares the registry's version tables, failure tables and
 * log, and install() clears the log first, so assertions see one pass only. Table-driven tests
 * rebuild the cache, lock file or registry before each case, which keeps the cases independent.
 */
#include "resolver/resolver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "base/fs.h"
#include "cache/cache.h"
#include "integrity/integrity.h"
#include "lockfile/lockfile.h"

namespace cuecard::resolver {
namespace {

namespace fs = std::filesystem;
using base::ErrorKind;
using generator::PromptData;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A prompt version as the registry would send it.
PromptData version(const std::string& name, const std::string& number, const std::string& content = "Hello",
                   const std::string& status = "PUBLISHED") {
  // Every version gets one entrypoint file named "main". Passing other content keeps the number
  // but changes what the integrity digest covers, which is how the frozen test produces a "content
  // changed" difference.
  PromptData data;
  data.Name = name;
  data.Version = number;
  data.Status = status;
  data.Description = "the " + name + " prompt";
  generator::PromptFile file;
  file.Name = "main";
  file.Content = content;
  file.IsEntrypoint = true;
  file.SchemaWarnings.emplace();
  data.Files = std::vector<generator::PromptFile>{file};
  return data;
}

// What every client of one test has been asked, in order.
struct RegistryLog {
  // clients counts factory calls, so it shows how many clients a pass built, not how many requests
  // they sent.
  std::vector<std::string> calls;  // "validate ws [a b]", "fetch ws name constraint STATUS"
  int clients = 0;
};

// An in-memory registry: per workspace and bare name the version it hands out
// for any constraint, or the failure it answers with.
class FakeRegistry {
 public:
  // Lookups use the workspace and the bare name after the slash, so "@acme/greeting" reads
  // versions["acme"]["greeting"]. The constraint is only logged: every constraint gets the same
  // version. fetch_failures match the bare name in any workspace and win over versions.
  std::map<std::string, std::map<std::string, PromptData>> versions;  // workspace -> name -> version
  std::map<std::string, base::Error> validate_failures;               // workspace -> error
  std::map<std::string, base::Error> fetch_failures;                  // bare name -> error
  RegistryLog log;

  // The factory captures this, so the registry must outlive every Resolver given the factory. The
  // fixture keeps it as a member and reassigns it in place, which keeps the captured address
  // valid.
  ClientFactory Factory() {
    return [this](const std::string& workspace) -> std::unique_ptr<fetcher::Client> {
      ++log.clients;
      return std::make_unique<Client>(*this, workspace);
    };
  }

 private:
  class Client : public fetcher::Client {
   public:
    Client(FakeRegistry& registry, std::string workspace)
        : registry_(registry), workspace_(std::move(workspace)) {}

    // The call is logged before any failure is returned, so failed fetches still show in the log.
    // A name missing from the workspace gives NoPublishedVersionError with the asked constraint,
    // and operator[] adds an empty table for an unknown workspace.
    base::Result<PromptData> FetchPromptVersion(std::string_view name, std::string_view constraint,
                                                std::string_view status) override {
      registry_.log.calls.push_back("fetch " + workspace_ + " " + std::string(name) + " " +
                                    std::string(constraint) + " " + std::string(status));
      if (auto failure = registry_.fetch_failures.find(std::string(name));
          failure != registry_.fetch_failures.end()) {
        return failure->second;
      }
      auto& prompts = registry_.versions[workspace_];
      auto found = prompts.find(std::string(name));
      if (found == prompts.end()) return fetcher::NoPublishedVersionError(name, constraint);
      return found->second;
    }

    base::Result<std::vector<std::string>> ListCollectionPrompts(std::string_view) override {
      return std::vector<std::string>{};
    }

    // Names are joined with single spaces inside brackets, e.g. {"greeting", "summary"} logs
    // "validate acme [greeting summary]". The call is logged even when the workspace's failure is
    // returned.
    base::Status ValidatePrompts(const std::vector<std::string>& names) override {
      std::string list;
      for (const auto& name : names) list += (list.empty() ? "" : " ") + name;
      registry_.log.calls.push_back("validate " + workspace_ + " [" + list + "]");
      if (auto failure = registry_.validate_failures.find(workspace_);
          failure != registry_.validate_failures.end()) {
        return failure->second;
      }
      return {};
    }

   private:
    FakeRegistry& registry_;
    std::string workspace_;
  };
};

// Two fixed instants for the fake clock. A pass stamps fetched entries with the instant it was
// given and leaves reused ones as locked, so comparing ResolvedAt with these tells fetched entries
// from reused ones.
const base::Time kFirstRun = base::MakeTime(2025, 3, 1, 9, 15, 2, 481130000);
const base::Time kSecondRun = base::MakeTime(2025, 4, 2, 10, 0, 0);

class ResolverTest : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array; the
    // ASSERT ends the test if no directory was made.
    char tmpl[] = "/tmp/resolver_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // greeting exists in both workspaces with the same version and content, which the case that
    // points an alias at "@beta/greeting" relies on.
    registry_.versions["acme"]["greeting"] = version("greeting", "1.2.0");
    registry_.versions["acme"]["summary"] = version("summary", "2.0.0");
    registry_.versions["beta"]["search"] = version("search", "0.3.1");
    registry_.versions["beta"]["greeting"] = version("greeting", "1.2.0");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

  void writeFile(const std::string& name, const std::string& text) const {
    // Opened in binary mode so the text is written byte for byte; the temporary stream flushes and
    // closes at the end of the statement.
    std::ofstream(path(name), std::ios::binary) << text;
  }

  std::string readFile(const std::string& name) const {
    auto text = base::ReadFile(path(name));
    // A read failure comes back as the error text in angle brackets, so an expected-text
    // comparison fails with a readable value instead of aborting.
    return text.ok() ? *text : "<" + text.error().Text() + ">";
  }

  // The default keys give acme a key and beta none, so beta entries are fetched anonymously.
  // prompts must be indented YAML lines, each ending in a newline, as in kTwoWorkspaces.
  void writeProject(const std::string& prompts, const std::string& api_keys = "    acme: sk-acme\n") const {
    writeFile("cuecard.yaml", "api_keys:\n" + api_keys + "prompts:\n" + prompts +
                                  "output:\n    language: python\n    file: out.py\n");
  }

  Options options() const {
    Options opts;
    opts.ConfigPath = path("cuecard.yaml");
    opts.LockfilePath = path("cuecard-lock.yaml");
    opts.CacheDir = path(".cuecard");
    return opts;
  }

  // Each call clears the log, then builds a new Resolver with the fake factory and a clock fixed
  // at now, so later checks see this pass alone.
  base::Result<Result> install(Options opts, base::Time now = kFirstRun) {
    registry_.log = {};
    Resolver resolver = Resolver::New(std::move(opts));
    resolver.SetClientFactory(registry_.Factory());
    resolver.SetClock([now] { return now; });
    return resolver.Install();
  }

  base::Result<Result> install() { return install(options()); }

  // A load failure is reported as a test failure and an empty lock is returned. A following
  // Resolved.at() then throws, and gtest records that as a failure instead of the test crashing.
  lockfile::Lockfile lock() const {
    auto loaded = lockfile::Load(path("cuecard-lock.yaml"));
    EXPECT_TRUE(loaded.ok()) << loaded.error().Text();
    return loaded.ok() ? *loaded : lockfile::Lockfile{};
  }

  // A missing cache directory reads as empty. Expectations list names in byte order, so they rely
  // on ReadDir returning that order.
  std::vector<std::string> cacheFiles() const {
    auto names = base::ReadDir(path(".cuecard"));
    return names.ok() ? *names : std::vector<std::string>{};
  }

  std::vector<std::string> fetches() const {
    std::vector<std::string> out;
    for (const auto& call : registry_.log.calls) {
      // rfind with position 0 can only match at the start, so this is a prefix test that keeps the
      // fetch entries and drops validations.
      if (call.rfind("fetch ", 0) == 0) out.push_back(call);
    }
    return out;
  }

  std::string dir_;
  FakeRegistry registry_;
};

// Three acme keys and one beta key. "@acme/old" is an alias: its value names the package
// "@acme/greeting" and the constraint "1.x". Keys and '*' are quoted because '@' and '*' cannot
// start a plain YAML scalar.
constexpr const char* kTwoWorkspaces =
    "    '@acme/greeting': ^1.0.0\n"
    "    '@acme/old': '@acme/greeting@1.x'\n"
    "    '@acme/summary': '*'\n"
    "    '@beta/search': ~0.3\n";

TEST_F(ResolverTest, FreshInstallFetchesEverythingAndWritesLockAndCache) {
  writeProject(kTwoWorkspaces);
  auto result = install();
  ASSERT_TRUE(result.ok()) << result.error().Text();

  // One validation per workspace with each bare name once, then the fetches;
  // a new client for each workspace in each pass.
  EXPECT_THAT(registry_.log.calls,
              ElementsAre("validate acme [greeting summary]", "validate beta [search]",
                          "fetch acme greeting ^1.0.0 PUBLISHED", "fetch acme greeting 1.x PUBLISHED",
                          "fetch acme summary * PUBLISHED", "fetch beta search ~0.3 PUBLISHED"));
  // Two workspaces, yet four factory calls: the resolver is held to exactly this many clients in
  // one fresh pass.
  EXPECT_EQ(registry_.log.clients, 4);
  EXPECT_THAT(
      result->Entries,
      ElementsAre(ResolvedEntry{"@acme/greeting", "@acme/greeting", "1.2.0", "^1.0.0", "PUBLISHED", true},
                  ResolvedEntry{"@acme/old", "@acme/greeting", "1.2.0", "1.x", "PUBLISHED", true},
                  ResolvedEntry{"@acme/summary", "@acme/summary", "2.0.0", "*", "PUBLISHED", true},
                  ResolvedEntry{"@beta/search", "@beta/search", "0.3.1", "~0.3", "PUBLISHED", true}));
  EXPECT_THAT(result->DraftWarnings, IsEmpty());

  // The digest is computed over the version with Ref set to the package, as the resolver stores
  // it. The plain entry locks an empty Package, while the alias "@acme/old" locks "@acme/greeting"
  // and the same digest.
  PromptData greeting = registry_.versions["acme"]["greeting"];
  greeting.Ref = "@acme/greeting";
  const lockfile::Lockfile written = lock();
  ASSERT_EQ(written.Resolved.size(), 4u);
  EXPECT_EQ(written.Resolved.at("@acme/greeting"),
            (lockfile::ResolvedPrompt{"", "1.2.0", integrity::Compute(greeting), "^1.0.0", "PUBLISHED",
                                      kFirstRun}));
  EXPECT_EQ(written.Resolved.at("@acme/old").Package, "@acme/greeting");
  EXPECT_EQ(written.Resolved.at("@acme/old").IntegritySHA, integrity::Compute(greeting));
  EXPECT_EQ(written.Resolved.at("@beta/search").Package, "");

  // The plain entry and the alias share one cache file; the stored record
  // carries the package reference and the bare name.
  EXPECT_THAT(cacheFiles(), ElementsAre("@acme__greeting@1.2.0.json", "@acme__summary@2.0.0.json",
                                        "@beta__search@0.3.1.json"));
  auto store = cache::New(path(".cuecard"));
  ASSERT_TRUE(store.ok());
  auto cached = store->Load("@acme__greeting@1.2.0");
  ASSERT_TRUE(cached.ok()) << cached.error().Text();
  EXPECT_EQ(cached->Ref, "@acme/greeting");
  EXPECT_EQ(cached->Name, "greeting");
}

TEST_F(ResolverTest, UnchangedProjectIsServedFromCacheWithValidationOnly) {
  writeProject(kTwoWorkspaces);
  ASSERT_TRUE(install().ok());
  const std::string first_lock = readFile("cuecard-lock.yaml");

  auto again = install(options(), kSecondRun);
  ASSERT_TRUE(again.ok()) << again.error().Text();
  // Only the two validations reach the registry; every entry is reused even though the clock now
  // gives kSecondRun.
  EXPECT_THAT(registry_.log.calls, ElementsAre("validate acme [greeting summary]", "validate beta [search]"));
  for (const auto& entry : again->Entries) EXPECT_FALSE(entry.Fetched) << entry.Alias;
  // Reused entries keep the time they were fetched at.
  EXPECT_EQ(readFile("cuecard-lock.yaml"), first_lock);
}

// Which entries a second run fetches again after one change.
TEST_F(ResolverTest, SecondRunRefetchesOnlyWhatChanged) {
  // Each case starts from a clean first pass at kFirstRun, applies one change to the files or
  // options, and runs again at kSecondRun. The fetch log must list exactly the refetched entries,
  // and ResolvedAt in the lock must be kSecondRun for those and kFirstRun for the rest.
  struct Case {
    std::string name;
    std::function<void(ResolverTest&, Options&)> change;
    std::vector<std::string> want_fetches;
  };
  // Among the cases, an unparsable cache file counts as a miss, not an error. UpdateOnly refetches
  // "@acme/old" alone, although "@acme/greeting" shares its package. A lock file that fails to
  // parse is treated as absent, so all four entries are fetched and the pass still succeeds.
  const std::vector<Case> cases = {
      {"nothing changed", [](ResolverTest&, Options&) {}, {}},
      {"constraint edited",
       [](ResolverTest& t, Options&) {
         // Only greeting's constraint changes; "@acme/old" keeps "1.x" and is reused although it
         // shares the package.
         t.writeProject(
             "    '@acme/greeting': ^1.2.0\n    '@acme/old': '@acme/greeting@1.x'\n"
             "    '@acme/summary': '*'\n    '@beta/search': ~0.3\n");
       },
       {"fetch acme greeting ^1.2.0 PUBLISHED"}},
      {"alias pointed at another package",
       [](ResolverTest& t, Options&) {
         // Even a cached copy with the locked version and digest does not
         // stand in for another package.
         fs::copy_file(t.path(".cuecard/@acme__greeting@1.2.0.json"),
                       t.path(".cuecard/@beta__greeting@1.2.0.json"));
         t.writeProject(
             "    '@acme/greeting': ^1.0.0\n    '@acme/old': '@beta/greeting@1.x'\n"
             "    '@acme/summary': '*'\n    '@beta/search': ~0.3\n");
       },
       {"fetch beta greeting 1.x PUBLISHED"}},
      {"cache file deleted",
       [](ResolverTest& t, Options&) { fs::remove(t.path(".cuecard/@acme__summary@2.0.0.json")); },
       {"fetch acme summary * PUBLISHED"}},
      {"cache file altered",
       [](ResolverTest& t, Options&) {
         // "Howdy" has the same length as "Hello", so the file still parses and only the digest
         // check can notice the change.
         const std::string name = ".cuecard/@beta__search@0.3.1.json";
         std::string text = t.readFile(name);
         text.replace(text.find("Hello"), 5, "Howdy");
         t.writeFile(name, text);
       },
       {"fetch beta search ~0.3 PUBLISHED"}},
      {"cache file unreadable",
       [](ResolverTest& t, Options&) { t.writeFile(".cuecard/@beta__search@0.3.1.json", "{"); },
       {"fetch beta search ~0.3 PUBLISHED"}},
      {"one key selected",
       [](ResolverTest&, Options& opts) { opts.UpdateOnly = {"@acme/old"}; },
       {"fetch acme greeting 1.x PUBLISHED"}},
      {"everything forced",
       [](ResolverTest&, Options& opts) { opts.ForceAll = true; },
       {"fetch acme greeting ^1.0.0 PUBLISHED", "fetch acme greeting 1.x PUBLISHED",
        "fetch acme summary * PUBLISHED", "fetch beta search ~0.3 PUBLISHED"}},
      {"broken lock file",
       [](ResolverTest& t, Options&) { t.writeFile("cuecard-lock.yaml", "resolved: [\n"); },
       {"fetch acme greeting ^1.0.0 PUBLISHED", "fetch acme greeting 1.x PUBLISHED",
        "fetch acme summary * PUBLISHED", "fetch beta search ~0.3 PUBLISHED"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cache and lock are removed so that every case's first pass fetches all four entries.
    fs::remove_all(path(".cuecard"));
    fs::remove(path("cuecard-lock.yaml"));
    writeProject(kTwoWorkspaces);
    ASSERT_TRUE(install().ok());

    Options opts = options();
    c.change(*this, opts);
    auto result = install(opts, kSecondRun);
    ASSERT_TRUE(result.ok()) << result.error().Text();
    EXPECT_EQ(fetches(), c.want_fetches);
    const lockfile::Lockfile written = lock();
    for (const auto& entry : result->Entries) {
      const auto& locked = written.Resolved.at(entry.Alias);
      // Ties the returned Fetched flag to the stamp: a fetched entry carries kSecondRun, while a
      // reused one keeps kFirstRun.
      EXPECT_EQ(locked.ResolvedAt, entry.Fetched ? kSecondRun : kFirstRun) << entry.Alias;
      EXPECT_EQ(locked.Constraint, entry.Constraint);
    }
  }
}

TEST_F(ResolverTest, RefetchRecordsWhatTheRegistryResolvesNow) {
  writeProject("    '@acme/summary': '*'\n");
  ASSERT_TRUE(install().ok());
  // The registry now answers 2.1.0 for any constraint, and the cached 2.0.0 file is removed, so
  // the pass must fetch. The lock takes the new version, and the cache holds only its file.
  registry_.versions["acme"]["summary"] = version("summary", "2.1.0");
  fs::remove(path(".cuecard/@acme__summary@2.0.0.json"));

  auto result = install(options(), kSecondRun);
  ASSERT_TRUE(result.ok()) << result.error().Text();
  EXPECT_EQ(lock().Resolved.at("@acme/summary").Version, "2.1.0");
  EXPECT_THAT(cacheFiles(), ElementsAre("@acme__summary@2.1.0.json"));
}

TEST_F(ResolverTest, DraftsAndDraftToolsWarnOnFetchAndOnReuse) {
  PromptData draft = version("greeting", "1.3.0-draft", "Hi", "DRAFT");
  // Three pins: calc is published, mail and web are drafts. Only the drafts warn, in pin order,
  // after the warning for the prompt's own draft version.
  for (const auto& [alias, status] : {std::pair{"calc", "PUBLISHED"}, {"mail", "DRAFT"}, {"web", "DRAFT"}}) {
    generator::ToolPin pin;
    pin.Alias = alias;
    pin.Ref = "@acme/" + std::string(alias);
    pin.Version = "1.0.0";
    pin.Status = status;
    draft.Tools.push_back(pin);
  }
  registry_.versions["acme"]["greeting"] = draft;
  writeProject("    '@acme/greeting': draft\n");

  // The first run fetches and caches the draft. The second reuses it, so its warnings come from
  // the cached copy and must match the first run's.
  for (const char* run : {"fetched", "reused"}) {
    SCOPED_TRACE(run);
    auto result = install();
    ASSERT_TRUE(result.ok()) << result.error().Text();
    EXPECT_THAT(result->DraftWarnings,
                ElementsAre("prompt \"@acme/greeting\" resolved to draft version 1.3.0-draft",
                            "prompt \"@acme/greeting\" pins draft tool \"mail\"",
                            "prompt \"@acme/greeting\" pins draft tool \"web\""));
    EXPECT_EQ(result->Entries.at(0).Status, "DRAFT");
  }
  EXPECT_EQ(lock().Resolved.at("@acme/greeting").Status, "DRAFT");
  // The second run took the tools from the cached copy.
  EXPECT_THAT(fetches(), IsEmpty());
}

TEST_F(ResolverTest, DraftConstraintAsksForTheDraftStatus) {
  writeProject("    '@acme/greeting': draft\n");
  ASSERT_TRUE(install().ok());
  // The constraint "draft" is passed through, and the status asked for becomes DRAFT instead of
  // PUBLISHED.
  EXPECT_THAT(fetches(), ElementsAre("fetch acme greeting draft DRAFT"));
}

TEST_F(ResolverTest, FrozenListsEveryDifferenceAndWritesNothing) {
  writeProject(kTwoWorkspaces);
  ASSERT_TRUE(install().ok());
  const std::string lock_before = readFile("cuecard-lock.yaml");

  // @acme/greeting moves to a new version, @acme/summary comes back with the
  // same version but other content, @beta/search leaves, @acme/extra is new.
  registry_.versions["acme"]["greeting"] = version("greeting", "1.4.0");
  registry_.versions["acme"]["summary"] = version("summary", "2.0.0", "Changed");
  registry_.versions["acme"]["extra"] = version("extra", "0.1.0");
  // greeting's constraint changes, so it is fetched and gets 1.4.0. "@acme/old" keeps "1.x" with
  // its cache file and is reused, which is why it is missing from the differences.
  writeProject(
      "    '@acme/extra': '*'\n    '@acme/greeting': ^1.3.0\n    '@acme/old': '@acme/greeting@1.x'\n"
      "    '@acme/summary': '*'\n");
  // Removing the summary file forces a fetch, which finds the same version with another digest.
  fs::remove(path(".cuecard/@acme__summary@2.0.0.json"));

  Options opts = options();
  opts.Frozen = true;
  auto result = install(opts, kSecondRun);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().Kind(), ErrorKind::kFrozen);
  // Differences come in key order, one line each. A same-version change shows its reason; a
  // version change shows none.
  EXPECT_EQ(result.error().Text(),
            "lockfile is out of date (--frozen mode):\n"
            "  + @acme/extra@0.1.0 (new)\n"
            "  ~ @acme/greeting: 1.2.0 → 1.4.0\n"
            "  ~ @acme/summary: 2.0.0 → 2.0.0 (content changed)\n"
            "  - @beta/search@0.3.1 (removed)\n");
  // Byte-identical lock text shows that the frozen failure wrote nothing.
  EXPECT_EQ(readFile("cuecard-lock.yaml"), lock_before);
  // What was fetched stays in the cache; nothing was pruned.
  EXPECT_THAT(cacheFiles(), ElementsAre("@acme__extra@0.1.0.json", "@acme__greeting@1.2.0.json",
                                        "@acme__greeting@1.4.0.json", "@acme__summary@2.0.0.json",
                                        "@beta__search@0.3.1.json"));
}

// With no lock file, every entry is a difference marked new, and the lock file is still not
// created.
TEST_F(ResolverTest, FrozenWithoutLockListsEveryEntryAsNew) {
  writeProject("    '@acme/greeting': ^1.0.0\n    '@beta/search': ~0.3\n");
  Options opts = options();
  opts.Frozen = true;
  auto result = install(opts);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().Text(),
            "lockfile is out of date (--frozen mode):\n"
            "  + @acme/greeting@1.2.0 (new)\n"
            "  + @beta/search@0.3.1 (new)\n");
  EXPECT_FALSE(fs::exists(path("cuecard-lock.yaml")));
}

// Frozen compares resolved versions: a constraint edit that still resolves to 1.2.0 passes, and
// the lock is then written with the new constraint.
TEST_F(ResolverTest, FrozenAcceptsAConstraintChangeThatKeepsTheVersion) {
  writeProject("    '@acme/greeting': ^1.0.0\n");
  ASSERT_TRUE(install().ok());
  writeProject("    '@acme/greeting': ^1.2.0\n");
  Options opts = options();
  opts.Frozen = true;
  auto result = install(opts, kSecondRun);
  ASSERT_TRUE(result.ok()) << result.error().Text();
  EXPECT_EQ(lock().Resolved.at("@acme/greeting").Constraint, "^1.2.0");
}

// notes.txt and the sub directory are not cache entries, and pruning leaves them in place in both
// passes below.
TEST_F(ResolverTest, PruneKeepsSharedAndForeignFiles) {
  writeProject(kTwoWorkspaces);
  ASSERT_TRUE(install().ok());
  writeFile(".cuecard/notes.txt", "mine");
  fs::create_directory(path(".cuecard/sub"));
  writeFile(".cuecard/sub/x.json", "{}");

  // The plain greeting entry goes; its alias still needs the same file.
  writeProject("    '@acme/old': '@acme/greeting@1.x'\n    '@beta/search': ~0.3\n");
  ASSERT_TRUE(install().ok());
  EXPECT_THAT(cacheFiles(),
              ElementsAre("@acme__greeting@1.2.0.json", "@beta__search@0.3.1.json", "notes.txt", "sub"));
  EXPECT_FALSE(lock().Resolved.contains("@acme/greeting"));

  // A project with no prompts and no other sections gives no registry traffic at all: an empty
  // lock is written and every cache entry is pruned.
  writeFile("cuecard.yaml", "prompts: {}\n");
  auto empty = install();
  ASSERT_TRUE(empty.ok()) << empty.error().Text();
  EXPECT_THAT(empty->Entries, IsEmpty());
  EXPECT_THAT(registry_.log.calls, IsEmpty());
  EXPECT_EQ(readFile("cuecard-lock.yaml"), "resolved: {}\n");
  EXPECT_THAT(cacheFiles(), ElementsAre("notes.txt", "sub"));
}

// Every failure before the lock file is written leaves it as it was.
TEST_F(ResolverTest, FailuresLeaveTheLockFileAlone) {
  // Each case resets the cache, the registry, and a lock file whose trailing comment would not
  // survive a rewrite. It then expects the error kind, the exact text and an empty cache. Without
  // api_keys the hint is appended to registry failures; with a key it is not. The unset-variable
  // case relies on CUECARD_RESOLVER_TEST_UNSET being absent from the environment.
  const std::string hint(kAnonymousHint);
  struct Case {
    std::string name;
    std::string prompts;
    std::string api_keys;
    std::function<void(FakeRegistry&)> setup;
    ErrorKind kind;
    std::string want;
  };
  // The last three cases reject what the registry returns before anything is cached:
  // "../../escape", "..", and a version with a backslash, which the expected text shows escaped.
  const std::vector<Case> cases = {
      {"invalid package of an alias", "    '@acme/x': '@acme@1.0'\n", "", nullptr, ErrorKind::kGeneric,
       "prompt \"@acme/x\" alias package \"@acme\" invalid: prompt key \"@acme\" must contain /"},
      {"invalid key", "    'acme/x': ^1.0.0\n", "", nullptr, ErrorKind::kGeneric,
       "invalid package ref for prompt \"acme/x\": prompt key \"acme/x\" must start with @"},
      {"unset key variable", "    '@acme/greeting': ^1.0.0\n", "    acme: ${CUECARD_RESOLVER_TEST_UNSET}\n",
       nullptr, ErrorKind::kGeneric,
       "resolving API key for workspace \"acme\": environment variable CUECARD_RESOLVER_TEST_UNSET is not "
       "set "
       "(needed by @acme/greeting)"},
      {"missing prompt, with key", "    '@acme/greeting': ^1.0.0\n", "    acme: sk-acme\n",
       [](FakeRegistry& r) { r.validate_failures.emplace("acme", fetcher::ValidationError({"greeting"})); },
       ErrorKind::kValidation, "validating prompts for workspace \"acme\": prompts not found: greeting"},
      {"missing prompt, anonymous", "    '@acme/greeting': ^1.0.0\n", "",
       [](FakeRegistry& r) { r.validate_failures.emplace("acme", fetcher::ValidationError({"greeting"})); },
       ErrorKind::kValidation,
       "validating prompts for workspace \"acme\": prompts not found: greeting" + hint},
      {"no matching version, anonymous", "    '@beta/search': ^9.0.0\n", "",
       [](FakeRegistry& r) { r.versions["beta"].erase("search"); }, ErrorKind::kNoPublishedVersion,
       "resolving \"@beta/search\": no version of \"search\" matches constraint \"^9.0.0\"" + hint},
      {"fetch failure, with key", "    '@acme/greeting': ^1.0.0\n", "    acme: sk-acme\n",
       [](FakeRegistry& r) {
         r.fetch_failures.emplace("greeting", base::Error("fetching prompt version: graphql error: boom"));
       },
       ErrorKind::kGeneric, "resolving \"@acme/greeting\": fetching prompt version: graphql error: boom"},
      {"version that would leave the cache", "    '@acme/greeting': ^1.0.0\n", "    acme: sk-acme\n",
       [](FakeRegistry& r) { r.versions["acme"]["greeting"].Version = "../../escape"; }, ErrorKind::kGeneric,
       "resolving \"@acme/greeting\": registry returned version \"../../escape\", which cannot name a cache "
       "file (it must not contain '/' or '\\' or be '.' or '..')"},
      {"version '..'", "    '@acme/greeting': ^1.0.0\n", "    acme: sk-acme\n",
       [](FakeRegistry& r) { r.versions["acme"]["greeting"].Version = ".."; }, ErrorKind::kGeneric,
       "resolving \"@acme/greeting\": registry returned version \"..\", which cannot name a cache "
       "file (it must not contain '/' or '\\' or be '.' or '..')"},
      {"version with a backslash", "    '@acme/greeting': ^1.0.0\n", "    acme: sk-acme\n",
       [](FakeRegistry& r) { r.versions["acme"]["greeting"].Version = "1.0\\x"; }, ErrorKind::kGeneric,
       "resolving \"@acme/greeting\": registry returned version \"1.0\\\\x\", which cannot name a cache "
       "file (it must not contain '/' or '\\' or be '.' or '..')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path(".cuecard"));
    writeFile("cuecard-lock.yaml", "resolved: {}\n# untouched\n");
    // Assigning a fresh registry clears every table and the log while keeping its address, which
    // the factory captured.
    registry_ = FakeRegistry{};
    registry_.versions["acme"]["greeting"] = version("greeting", "1.2.0");
    registry_.versions["beta"]["search"] = version("search", "0.3.1");
    if (c.setup) c.setup(registry_);
    // Empty api_keys means a project file with only a prompts section, so every workspace is
    // anonymous.
    if (c.api_keys.empty()) {
      writeFile("cuecard.yaml", "prompts:\n" + c.prompts);
    } else {
      writeProject(c.prompts, c.api_keys);
    }

    auto result = install();
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().Is(c.kind));
    EXPECT_EQ(result.error().Text(), c.want);
    // The lock text, including its comment line, must be unchanged.
    EXPECT_EQ(readFile("cuecard-lock.yaml"), "resolved: {}\n# untouched\n");
    EXPECT_THAT(cacheFiles(), IsEmpty());
  }
}

// No project file is written, so loading fails with kNotFound and the path appears in the text.
TEST_F(ResolverTest, MissingProjectFile) {
  auto result = install();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().Is(ErrorKind::kNotFound));
  EXPECT_EQ(result.error().Text(),
            "loading config: reading config: open " + path("cuecard.yaml") + ": no such file or directory");
}

// The expected lines show the choice of form. An empty old version gives "+", an empty new version
// gives "-", and otherwise the line uses "~" with the reason in parentheses only when the reason
// is not empty.
TEST(PromptDiffTest, Lines) {
  struct Case {
    PromptDiff diff;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{"@acme/a", "", "1.0.0", "", "^1", ""}, "  + @acme/a@1.0.0 (new)"},
      {{"@acme/a", "1.0.0", "1.1.0", "^1", "^1.1", ""}, "  ~ @acme/a: 1.0.0 → 1.1.0"},
      {{"@acme/a", "1.0.0", "1.0.0", "^1", "^1", "content changed"},
       "  ~ @acme/a: 1.0.0 → 1.0.0 (content changed)"},
      {{"@acme/a", "1.0.0", "", "^1", "", ""}, "  - @acme/a@1.0.0 (removed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.diff.String(), c.want);
  }
}

}  // namespace
}  // namespace cuecard::resolver
