/*
 * Runs a program once under the timeout command, with standard input fed from one scratch file and
 * standard output and error caught in two more. runProgram makes the three files with scratchFile
 * and spawns the child with them opened in place of descriptors 0, 1 and 2. It then waits for the
 * child, reads the caught text back with contentsOf and unlinks all three files before returning.
 */
#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Makes a uniquely named file under TMPDIR, or under /tmp when TMPDIR is unset or empty, and
// writes the contents into it. It returns an empty path when mkstemp fails, which runProgram takes
// as failure.
std::string scratchFile(const std::string& contents) {
  const char* folder = std::getenv("TMPDIR");
  std::string path = std::string(folder && *folder ? folder : "/tmp") + "/korvel-hostile-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return {};
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = write(fd, contents.data() + written, contents.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(fd);
  return path;
}

std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

ProgramRun runProgram(const std::string& program,
                      const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                      const std::string& input, int seconds) {
  ProgramRun run;
  const std::string inputPath = scratchFile(input);
  const std::string outputPath = scratchFile("");
  const std::string errorPath = scratchFile("");
  // If any scratch file could not be made, the run comes back with started still false.
  if (inputPath.empty() || outputPath.empty() || errorPath.empty()) return run;

  const std::string timeoutSeconds = std::to_string(seconds);
  std::vector<std::string> words = {"timeout", timeoutSeconds, program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into words, and envp into environmentCopy, so both vectors must live through the
  // posix_spawn call; the copy gives the non-const pointers posix_spawn takes.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environmentCopy = environment;
  std::vector<char*> envp;
  for (std::string& entry : environmentCopy) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_TRUNC, 0);
  pid_t child = 0;
  // Slot 0 of argv is "timeout", slot 1 the limit and slot 2 the program, so timeout gives the
  // program its own path as argv[0].
  run.started = posix_spawn(&child, "/usr/bin/timeout", &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);

  if (run.started) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    // A death by signal maps to 128 plus the signal number, as a shell reports it; for example
    // SIGKILL (9) gives 137.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.output = contentsOf(outputPath);
    run.errors = contentsOf(errorPath);
  }
  unlink(inputPath.c_str());
  unlink(outputPath.c_str());
  unlink(errorPath.c_str());
  return run;
}
