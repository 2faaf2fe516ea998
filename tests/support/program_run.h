// Runs a built program as a user does: arguments, keys on standard input
// (a pipe), standard output captured as the transcript, the exit status.
// Optional working directory and environment additions.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vdx::test {

struct ProgramResult {
  int status = -1;     // exit status, or 128 + signal
  std::string out;     // standard output
  std::string err;     // standard error
};

struct ProgramOptions {
  std::string input;                    // bytes on standard input
  std::string directory;                // working directory; empty: inherited
  std::vector<std::pair<std::string, std::string>> environment;  // set before exec
  int user = -1;                        // run as this user and group id (root only)
  std::vector<int> closed;              // standard descriptors closed before exec
};

inline void DrainPipes(int out_fd, int err_fd, std::string& out, std::string& err) {
  char buffer[4096];
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    fd_set set;
    FD_ZERO(&set);
    if (out_open) FD_SET(out_fd, &set);
    if (err_open) FD_SET(err_fd, &set);
    if (::select(std::max(out_fd, err_fd) + 1, &set, nullptr, nullptr, nullptr) < 0) break;
    if (out_open && FD_ISSET(out_fd, &set)) {
      ssize_t got = ::read(out_fd, buffer, sizeof buffer);
      if (got <= 0) out_open = false; else out.append(buffer, static_cast<size_t>(got));
    }
    if (err_open && FD_ISSET(err_fd, &set)) {
      ssize_t got = ::read(err_fd, buffer, sizeof buffer);
      if (got <= 0) err_open = false; else err.append(buffer, static_cast<size_t>(got));
    }
  }
}

inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const ProgramOptions& options = {}) {
  ProgramResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return result;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
    for (int fd : options.closed) ::close(fd);
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
    if (options.user >= 0 && (::setgid(static_cast<gid_t>(options.user)) != 0 ||
                              ::setuid(static_cast<uid_t>(options.user)) != 0)) {
      ::_exit(126);
    }
    for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    std::string argv0 = program;
    argv.push_back(argv0.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // Keys are small; the pipe buffer holds them all, then end of input.
  size_t written = 0;
  while (written < options.input.size()) {
    ssize_t n = ::write(in_pipe[1], options.input.data() + written, options.input.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(in_pipe[1]);
  DrainPipes(out_pipe[0], err_pipe[0], result.out, result.err);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  if (WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    result.status = 128 + WTERMSIG(wait_status);
  }
  return result;
}

inline std::string Vdxrts() { return std::string(VDX_BINARY_DIR) + "/vdxrts"; }
inline std::string Vdxpack() { return std::string(VDX_BINARY_DIR) + "/vdxpack"; }

}  // namespace vdx::test
