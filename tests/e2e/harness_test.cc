/*
 * Runs standard system tools through RunProgram to pin down what the harness promises. Arguments
 * pass verbatim with no shell, and the environment and working directory are exactly those given.
 * A megabyte of input and output flows through without the two pipes blocking each other. Exit
 * status and standard error are reported, and a program that ignores its input does not break the
 * run.
 */
#include "harness.h"

#include <gtest/gtest.h>

namespace cuecard::e2e {
namespace {

Launch withArgs(std::vector<std::string> args) {
  Launch run;
  run.args = std::move(args);
  return run;
}

TEST(RunProgram, PassesWordsVerbatimWithoutAShell) {
  // echo joins its words with one space, so the empty last word leaves a space before the newline;
  // $HOME and * arrive unexpanded.
  const Outcome got = RunProgram("/bin/echo", withArgs({"$HOME", "*", "a  b", ""}));
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "$HOME * a  b \n");
}

TEST(RunProgram, GivesExactlyTheEnvironmentAndDirectory) {
  TempDir dir;
  Launch env_run;
  env_run.env = {{"ONLY", "this"}};
  EXPECT_EQ(RunProgram("/usr/bin/env", env_run).out, "ONLY=this\n");
  Launch pwd_run;
  pwd_run.dir = dir.path();
  const Outcome pwd = RunProgram("/bin/pwd", pwd_run);
  EXPECT_EQ(pwd.out, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(RunProgram, StreamsLargeInputAndOutputWithoutBlocking) {
  std::string input;
  // Appends numbered lines until the text reaches 1 << 20 bytes (1 MiB), far more than a pipe
  // holds at once.
  for (int i = 0; input.size() < (1 << 20); ++i) input += "line " + std::to_string(i) + "\n";
  Launch run;
  run.input = input;
  const Outcome got = RunProgram("/bin/cat", run);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out.size(), input.size());
  EXPECT_TRUE(got.out == input);
}

TEST(RunProgram, ReportsExitStatusAndStandardError) {
  Launch run = withArgs({"/nonexistent-cuecard-path"});
  run.env = {{"LC_ALL", "C"}};
  const Outcome got = RunProgram("/bin/ls", run);
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(got.out, "");
  EXPECT_NE(got.err.find("No such file or directory"), std::string::npos);
  // A program that ignores its input must not take the harness down.
  Launch ignoring;
  ignoring.input = std::string(1 << 20, 'x');
  EXPECT_EQ(RunProgram("/bin/true", ignoring).status, 0);
}

}  // namespace
}  // namespace cuecard::e2e
