/*
 * Tests the flag parser and the flag help lines against one fixed table of eight flags that covers
 * every flag type. Each parse case builds a fresh FlagSet from that table, parses a word list, and
 * then checks two things: the words left over, and the flags marked as given with their values
 * written back as text by givenFlags. Error cases compare the exact message text and the error
 * kind. Usage cases compare the whole formatted block, so column widths and the way defaults are
 * shown are fixed character by character.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "cli/values.h"

namespace cuecard::cli {
namespace {

// The table is a function-local static, so its Flag objects live as long as the test binary.
// FlagSet::Add needs each flag to outlive the set, and sets leave newSet by value. A default of
// "false" and a default of "" both mean false, while description's "none" gives a string default
// that is not zero.
const std::vector<Flag>& testFlags() {
  static const std::vector<Flag> flags = {
      {"verbose", 'v', FlagType::kBool, "false", "Show detailed logs", true},
      {"all", 'a', FlagType::kBool, "", "List all", false},
      {"json", 0, FlagType::kBool, "", "Output JSON", false},
      {"limit", 'l', FlagType::kInt, "20", "Maximum number of prompts", false},
      {"interval", 0, FlagType::kDuration, "2s", "Time between polls", false},
      {"tag", 0, FlagType::kStringArray, "", "Tag to match (repeatable)", false},
      {"file", 'f', FlagType::kString, "", "Read the `path` instead", false},
      {"description", 0, FlagType::kString, "none", "Description\nover two lines", false},
  };
  return flags;
}

// Each call gives an independent set, so values parsed in one case never carry over into the next.
FlagSet newSet() {
  FlagSet set;
  for (const Flag& flag : testFlags()) set.Add(flag);
  return set;
}

// The flags the command line gave, in declaration order: "all=true limit=5".
std::string givenFlags(const FlagSet& set) {
  // The loop walks testFlags rather than the command line, so expected strings follow table order:
  // {"-val", "7"} gives "verbose=true all=true limit=7" whatever order the words came in.
  std::vector<std::string> given;
  for (const Flag& flag : testFlags()) {
    // Flags that were not given are skipped even when they hold a default, so an expected "" shows
    // that nothing was marked as given.
    if (!set.Changed(flag.name)) continue;
    std::string value;
    switch (flag.type) {
      case FlagType::kBool: value = set.Bool(flag.name) ? "true" : "false"; break;
      // Strings are quoted so that an explicitly empty value shows as description="" instead of
      // disappearing.
      case FlagType::kString: value = base::Quote(set.String(flag.name)); break;
      case FlagType::kStringArray: value = base::FormatList(set.Strings(flag.name)); break;
      case FlagType::kInt: value = std::to_string(set.Int(flag.name)); break;
      case FlagType::kDuration: value = FormatDuration(set.Duration(flag.name)); break;
    }
    given.push_back(flag.name + "=" + value);
  }
  return base::Join(given, " ");
}

TEST(FlagSetParse, ReadsFlagsAnywhere) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::vector<std::string> args;
    std::string given;
  };
  // Some cases need a closer look. "--all false" leaves "false" as a word because a bool never
  // takes the next word, while "--file --all" takes "--all" as the string's value. In "-vl7", the
  // first shorthand that is not a bool takes the rest of the cluster ("7") as its value. "a,b" is
  // kept as one array element, giving [a,b c].
  const Case cases[] = {
      {"long with equals", {"--limit=5"}, {}, "limit=5"},
      {"long with next word", {"--limit", "5", "x"}, {"x"}, "limit=5"},
      {"short with next word", {"-l", "5"}, {}, "limit=5"},
      {"short attached", {"-l5"}, {}, "limit=5"},
      {"short with equals", {"-l=5"}, {}, "limit=5"},
      {"combined bools", {"-va"}, {}, "verbose=true all=true"},
      {"combined bools, last takes next word", {"-val", "7"}, {}, "verbose=true all=true limit=7"},
      {"combined bools, last takes the rest", {"-vl7"}, {}, "verbose=true limit=7"},
      {"flags between words", {"a", "--all", "b", "-f", "x.json", "c"}, {"a", "b", "c"}, "all=true file=\"x.json\""},
      {"double dash ends flags", {"--all", "--", "--limit", "x"}, {"--limit", "x"}, "all=true"},
      {"lone dash is a word", {"-", "--all"}, {"-"}, "all=true"},
      {"empty word is a word", {""}, {""}, ""},
      {"bool set false", {"--all=false"}, {}, "all=false"},
      {"bool takes no next word", {"--all", "false"}, {"false"}, "all=true"},
      {"string array repeats without comma splitting", {"--tag", "a,b", "--tag=c"}, {}, "tag=[a,b c]"},
      {"explicit empty string counts as given", {"--description", ""}, {}, "description=\"\""},
      {"explicit empty with equals", {"--description="}, {}, "description=\"\""},
      {"value looking like a flag", {"--file", "--all"}, {}, "file=\"--all\""},
      {"duration", {"--interval", "1m30s"}, {}, "interval=1m30s"},
      {"integer with base prefix", {"--limit", "0x10"}, {}, "limit=16"},
      {"last occurrence wins", {"--limit", "1", "-l", "2"}, {}, "limit=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlagSet set = newSet();
    auto args = set.Parse(c.words);
    ASSERT_TRUE(args.ok()) << args.error().Text();
    EXPECT_EQ(*args, c.args);
    EXPECT_EQ(givenFlags(set), c.given);
  }
}

TEST(FlagSetParse, RejectsBadFlags) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // A shorthand error names the rest of the cluster from the failing letter onward: "-vxa" reports
  // "-xa" and "-af" reports "-f". A control byte is escaped inside the quotes but stays raw in the
  // echoed word.
  const Case cases[] = {
      {{"--foo"}, "unknown flag: --foo"},
      {{"--foo=1"}, "unknown flag: --foo"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-vxa"}, "unknown shorthand flag: 'x' in -xa"},
      {{"-\x01"}, "unknown shorthand flag: '\\x01' in -\x01"},
      {{"--file"}, "flag needs an argument: --file"},
      {{"-f"}, "flag needs an argument: 'f' in -f"},
      {{"-af"}, "flag needs an argument: 'f' in -f"},
      {{"--limit", "abc"},
       "invalid argument \"abc\" for \"-l, --limit\" flag: strconv.ParseInt: parsing \"abc\": invalid syntax"},
      {{"--interval=x"}, "invalid argument \"x\" for \"--interval\" flag: time: invalid duration \"x\""},
      {{"--interval", "5"}, "invalid argument \"5\" for \"--interval\" flag: time: missing unit in duration \"5\""},
      {{"-a=maybe"},
       "invalid argument \"maybe\" for \"-a, --all\" flag: strconv.ParseBool: parsing \"maybe\": invalid syntax"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    FlagSet set = newSet();
    auto args = set.Parse(c.words);
    ASSERT_FALSE(args.ok());
    EXPECT_EQ(args.error().Text(), c.error);
    // Every parse failure has the generic kind, so callers cannot tell a usage error apart by its
    // kind.
    EXPECT_EQ(args.error().Kind(), base::ErrorKind::kGeneric);
  }
}

// "--json" is applied before "--nope" fails, and "--all" after it is never reached, so parsing is
// not all or nothing.
TEST(FlagSetParse, KeepsValuesSetBeforeAFailure) {
  FlagSet set = newSet();
  auto args = set.Parse({"--json", "--nope", "--all"});
  ASSERT_FALSE(args.ok());
  EXPECT_TRUE(set.Bool("json"));
  EXPECT_FALSE(set.Changed("all"));
}

// With no words, each accessor returns its parsed default ("2s" becomes two seconds, "20" becomes
// 20) and Changed stays false; an array with an empty default is empty.
TEST(FlagSetParse, DefaultsApplyUntilGiven) {
  FlagSet set = newSet();
  ASSERT_TRUE(set.Parse({}).ok());
  EXPECT_EQ(set.Int("limit"), 20);
  EXPECT_EQ(set.Duration("interval"), std::chrono::seconds(2));
  EXPECT_EQ(set.String("description"), "none");
  EXPECT_FALSE(set.Changed("limit"));
  EXPECT_TRUE(set.Strings("tag").empty());
}

// The second Add of "json" is dropped entirely, shorthand 'j' included, so a command's own flags
// must be added before the inherited ones.
TEST(FlagSet, OwnFlagShadowsInheritedOfSameName) {
  const Flag own{"json", 0, FlagType::kBool, "", "own", false};
  const Flag inherited{"json", 'j', FlagType::kString, "", "inherited", true};
  FlagSet set;
  set.Add(own);
  set.Add(inherited);
  EXPECT_EQ(set.Lookup("json"), &own);
  EXPECT_EQ(set.LookupShorthand('j'), nullptr);
}

// Names are sorted and padded to the widest name plus three spaces, here "--description string". A
// backquoted word in the help text replaces the type name and loses its backquotes, a second help
// line is indented to the help column, and zero defaults such as all's "" and tag's "" are left
// out.
TEST(FlagUsages, AlignsNamesTypesAndDefaults) {
  std::vector<const Flag*> flags;
  for (const Flag& flag : testFlags()) {
    if (flag.name != "verbose" && flag.name != "json") flags.push_back(&flag);
  }
  EXPECT_EQ(FlagUsages(flags),
            "  -a, --all                  List all\n"
            "      --description string   Description\n"
            "                             over two lines (default \"none\")\n"
            "  -f, --file path            Read the path instead\n"
            "      --interval duration    Time between polls (default 2s)\n"
            "  -l, --limit int            Maximum number of prompts (default 20)\n"
            "      --tag stringArray      Tag to match (repeatable)\n");
}

// Defaults are shown after parsing: "0x10" shows as 16 and "90s" as 1m30s. "false", "0" and "0s"
// are zero values and are omitted. Strings are quoted with inner quotes escaped, arrays appear in
// brackets, and bools show no type name.
TEST(FlagUsages, ShowsDefaultsInTheirNormalForm) {
  struct Case {
    Flag flag;
    std::string want;
  };
  const Case cases[] = {
      {{"on", 0, FlagType::kBool, "true", "h", false}, "      --on   h (default true)\n"},
      {{"off", 0, FlagType::kBool, "false", "h", false}, "      --off   h\n"},
      {{"n", 0, FlagType::kInt, "0x10", "h", false}, "      --n int   h (default 16)\n"},
      {{"z", 0, FlagType::kInt, "0", "h", false}, "      --z int   h\n"},
      {{"d", 0, FlagType::kDuration, "90s", "h", false}, "      --d duration   h (default 1m30s)\n"},
      {{"d0", 0, FlagType::kDuration, "0s", "h", false}, "      --d0 duration   h\n"},
      {{"s", 0, FlagType::kString, "a\"b", "h", false}, "      --s string   h (default \"a\\\"b\")\n"},
      {{"t", 0, FlagType::kStringArray, "x", "h", false}, "      --t stringArray   h (default [x])\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag.name);
    EXPECT_EQ(FlagUsages({&c.flag}), c.want);
  }
}

}  // namespace
}  // namespace cuecard::cli
