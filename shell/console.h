// The shell's boundary with the system. Inside, all text is UTF-8. On
// Windows the command line is read wide, a console is read and written as
// UTF-16 through the console API (so its own line editing and history work),
// and file names are opened wide; piped input and output stay bytes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqh_api.h"

namespace shell {

// The command-line arguments in UTF-8, the program's name first.
std::vector<std::string> arguments(int argc, char **argv);
// Makes standard output and error take bytes untranslated (no LF to CRLF).
void set_up_streams();

bool input_is_terminal();
bool output_is_terminal();
// The process's user and system CPU time so far, in seconds.
void process_times(double &user, double &system);
// The columns of the terminal, or 80 when there is none.
int terminal_width();

// Writes to standard output or standard error.
void write_out(std::string_view text);
void write_err(std::string_view text);
void flush_out();
// While `into` is set, what is written to standard output and error is
// appended to it instead (.testcase); release_capture writes what was kept
// to standard output and ends the capture, before an exit.
void capture_output(std::string *into);
void release_capture();

enum class Read { line, end, interrupted };

// Lines of input, without their line ends (LF or CRLF).
class LineReader {
 public:
  virtual ~LineReader() = default;
  virtual Read next(std::string &line) = 0;
};
std::unique_ptr<LineReader> standard_input();
std::unique_ptr<LineReader> file_lines(std::FILE *file);  // takes the file

// Files named in UTF-8.
std::FILE *open_file(const std::string &name, const char *mode);
bool file_exists(const std::string &name);
void remove_file(const std::string &name);

// A command of the system's shell whose standard input is the file
// returned (.output |COMMAND), and its end, which waits for it.
std::FILE *open_pipe(const std::string &command);
void close_pipe(std::FILE *pipe);

// The user's home directory, as SQLite's shell finds it (USERPROFILE,
// HOME, HOMEDRIVE and HOMEPATH on Windows; the password entry, then HOME,
// elsewhere).
std::string home_directory();
// The command that opens a file with the program the system has for it
// (start on Windows, xdg-open elsewhere).
extern const char open_command[];

// The working directory, for .cd; false if there is no such directory.
bool change_directory(const std::string &name);
// Runs a command line of the system's shell and returns its exit status.
int run_system(const std::string &command);

// Ctrl-C. Once caught, each one is counted and interrupts the connection
// last given to interrupt_connection (none: 0), through sqh_interrupt.
void catch_interrupts();
void interrupt_connection(handle db);
unsigned interrupts();

}  // namespace shell
