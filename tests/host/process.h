// Runs a program of the build as a user would: with arguments, standard
// input from a file, and standard output and error captured.
#pragma once

#include <string>
#include <vector>

namespace host {

struct Finished {
  int status = -1;
  bool timed_out = false;  // killed after the time it was given
  std::string out;
  std::string err;
};

// Runs `program` (a file name in this program's own directory, or a path)
// in the current directory, feeding it `input` on standard input. With a
// time limit (milliseconds), a program still running then is killed: a
// watchdog for hangs, generous enough that no loaded machine reaches it.
Finished run_program(const std::string &program, const std::vector<std::string> &args,
                     const std::string &input = "", int time_limit_ms = -1);

// The directory of this program, ending in a separator.
std::string program_directory();

// The path of a program found on the PATH ("sqlite3" is sqlite3.exe on
// Windows), or "" if there is none.
std::string find_on_path(const std::string &program);

#ifndef _WIN32
// The same with standard input and output on a terminal (a pseudo-terminal):
// `out` holds everything the terminal showed, the echoed input included.
Finished run_in_terminal(const std::string &program, const std::vector<std::string> &args,
                         const std::string &input);

// A program on a pseudo-terminal, driven step by step as a user types.
class Terminal {
 public:
  Terminal(const std::string &program, const std::vector<std::string> &args);
  ~Terminal();  // kills the program if it still runs
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;

  // Types text, control characters (a Ctrl-C is "\x03") included.
  void type(const std::string &text);
  // Reads what the terminal shows until `text` appears after the point
  // the last wait stopped at; false if it does not within the time.
  bool wait_for(const std::string &text, int timeout_ms = 10000);
  // Waits for the program to exit (status -1 if it does not in time);
  // `out` is everything the terminal showed.
  Finished finish(int timeout_ms = 10000);
  const std::string &shown() const { return shown_; }

 private:
  bool read_some(int timeout_ms);

  int terminal_ = -1;
  int pid_ = -1;
  std::string shown_;
  size_t seen_ = 0;
};
#endif

}  // namespace host
