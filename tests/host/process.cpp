/*
 * Starts a child program, gathers what it prints and turns its end into one status number.
 * run_program passes input and output through three fixed files in the current directory and reads
 * them back only after the child has ended, so runs sharing a directory must not overlap. On
 * POSIX, Terminal instead holds the child on a pseudo-terminal: everything read collects in
 * shown_, wait_for moves seen_ past each match, and finish reaps the child before draining the
 * last output.
 */
#include "process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace host {

namespace {

// Binary mode keeps line endings as the child wrote them. A file that cannot be opened gives an
// empty string.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

#ifdef _WIN32
std::string own_directory() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path, n);
  // The + 1 keeps the separator. With no separator, npos + 1 wraps to 0 and the result is empty.
  return p.substr(0, p.find_last_of("\\/") + 1);
}

// Quotes one argument the way the C run-time splits a command line.
std::string quote(const std::string &arg) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: a run of n becomes 2n + 1, the last one
    // escaping the quote. One backslash and a quote thus become three backslashes and a quote.
    if (c == '"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows, so a trailing run is doubled; otherwise its last backslash would
  // escape that quote.
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

HANDLE inheritable(const std::string &path, bool write) {
  // TRUE marks the handle inheritable, which the child needs to use it as a standard stream.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &sa,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
#else
std::string own_directory() {
  char path[4096];
  // readlink adds no terminator, so the string takes its length from n; a failure (-1) gives an
  // empty one.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  std::string p(path, n > 0 ? n : 0);
  return p.substr(0, p.find_last_of('/') + 1);
}
#endif

}  // namespace

Finished run_program(const std::string &program, const std::vector<std::string> &args,
                     const std::string &input, int time_limit_ms) {
  const std::string in_path = "run.stdin", out_path = "run.stdout", err_path = "run.stderr";
  // The temporary stream closes at the end of this statement, so the input is on disk before the
  // child opens it.
  std::ofstream(in_path, std::ios::binary) << input;
  Finished result;
#ifdef _WIN32
  const bool path_given = program.find_first_of("/\\") != std::string::npos;
  std::string command = quote(path_given ? program : own_directory() + program + ".exe");
  for (const std::string &arg : args) command += " " + quote(arg);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inheritable(in_path, false);
  si.hStdOutput = inheritable(out_path, true);
  si.hStdError = inheritable(err_path, true);
  PROCESS_INFORMATION pi{};
  // The arguments are UTF-8; the program gets them as the wide command line.
  std::vector<wchar_t> line(MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, nullptr, 0));
  // The size from the first conversion includes the terminating null. CreateProcessW may write to
  // its command line, hence a mutable buffer.
  MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, line.data(), static_cast<int>(line.size()));
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    if (WaitForSingleObject(pi.hProcess, time_limit_ms < 0 ? INFINITE : time_limit_ms) ==
        WAIT_TIMEOUT) {
      TerminateProcess(pi.hProcess, 1);
      // Termination is asynchronous; waiting again ensures the exit code is final and the output
      // files are no longer in use.
      WaitForSingleObject(pi.hProcess, INFINITE);
      result.timed_out = true;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    result.status = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError}) CloseHandle(h);
#else
  const std::string path =
      program.find('/') != std::string::npos ? program : own_directory() + program;
  std::vector<char *> argv{const_cast<char *>(path.c_str())};
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  if (posix_spawn(&pid, path.c_str(), &files, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (time_limit_ms < 0) {
      waitpid(pid, &status, 0);
    } else {
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms);
      // waitpid answers 0 while the child runs. The pause doubles from 100 microseconds (200, 400,
      // up to 25600) and then stays at 50000, so short programs are noticed quickly and long ones
      // cost little.
      for (int pause_us = 100; waitpid(pid, &status, WNOHANG) == 0;
           pause_us = std::min(2 * pause_us, 50000)) {
        if (std::chrono::steady_clock::now() >= deadline) {
          kill(pid, SIGKILL);
          waitpid(pid, &status, 0);
          result.timed_out = true;
          break;
        }
        usleep(pause_us);
      }
    }
    // A death by signal is reported as shells do: SIGKILL (9) gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&files);
#endif
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  return result;
}

std::string program_directory() { return own_directory(); }

std::string find_on_path(const std::string &program) {
#ifdef _WIN32
  char path[MAX_PATH];
  const DWORD n =
      SearchPathA(nullptr, (program + ".exe").c_str(), nullptr, MAX_PATH, path, nullptr);
  // A result of MAX_PATH or more is the size needed, with no path stored.
  return n > 0 && n < MAX_PATH ? std::string(path, n) : "";
#else
  const char *list = std::getenv("PATH");
  std::istringstream dirs(list ? list : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty PATH entry stands for the current directory.
    const std::string path = (dir.empty() ? "." : dir) + "/" + program;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
#endif
}

#ifndef _WIN32
Finished run_in_terminal(const std::string &program, const std::vector<std::string> &args,
                         const std::string &input) {
  Terminal terminal(program, args);
  terminal.type(input);
  return terminal.finish();
}

Terminal::Terminal(const std::string &program, const std::vector<std::string> &args) {
  const std::string path = own_directory() + program;
  std::vector<char *> argv{const_cast<char *>(path.c_str())};
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  // argv is complete before the fork, so the child has only to call execv. If that fails, _exit
  // ends it without running the parent's exit handlers or flushing copied buffers.
  pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
  if (pid_ == 0) {
    execv(path.c_str(), argv.data());
    _exit(127);
  }
}

Terminal::~Terminal() {
  // finish sets pid_ to -1 once it has reaped the child, so a reused process number is not killed
  // here.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) close(terminal_);
}

void Terminal::type(const std::string &text) {
  if (write(terminal_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    shown_ += "[short write to the terminal]";
}

bool Terminal::read_some(int timeout_ms) {
  pollfd p{terminal_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(terminal_, buffer, sizeof buffer);
  if (n <= 0) return false;  // EIO once the program has exited
  shown_.append(buffer, n);
  return true;
}

bool Terminal::wait_for(const std::string &text, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Searching from seen_ keeps a prompt that was already matched from satisfying the next wait.
    const size_t at = shown_.find(text, seen_);
    if (at != std::string::npos) {
      seen_ = at + text.size();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return false;
  }
}

Finished Terminal::finish(int timeout_ms) {
  Finished result;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
    // Reading while waiting keeps the child from blocking on a full terminal buffer, and the 20 ms
    // timeout paces the loop.
    read_some(20);
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
    }
  }
  while (read_some(0)) {
  }  // what the program wrote last
  result.out = shown_;
  return result;
}

#endif

}  // namespace host
