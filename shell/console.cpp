/*
 * Carries the shell's input, output, file access and Ctrl-C, written once over the Win32 API and
 * once over POSIX behind the same functions. Output goes through write_out, which appends to the
 * capture string if one is set, writes straight to a terminal, and otherwise collects bytes in a
 * shared buffer. Lines come from a LineReader that standard_input picks; the readers of standard
 * input flush that buffer before they wait. A Ctrl-C raises a shared counter and interrupts the
 * registered connection, and code that waits compares the counter with an earlier value to learn
 * of it.
 */
#include "console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>  // after windows.h, whose types it uses
#else
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace shell {

namespace {

// Not reset between interrupts: readers and commands keep the value they saw at their start and
// test for a difference, so several can watch it at once.
std::atomic<unsigned> interrupt_count{0};
// Atomic because the handler reads it from a signal or, on Windows, from another thread while the
// shell may be changing it.
std::atomic<handle> interrupt_target{nullptr};
// Found before the handler is installed: a signal handler must not look it up.
host::signature::sqh_interrupt interrupt_entry = nullptr;

// The count goes up before the connection is interrupted, so code whose statement fails for that
// reason already finds the count changed. The target is loaded once, so the handle tested for null
// is the handle used.
void on_interrupt() {
  ++interrupt_count;
  if (handle db = interrupt_target.load()) interrupt_entry(db);
}

// Lines split out of a stream of bytes that `fill` reads.
class ByteLines : public LineReader {
 public:
  Read next(std::string &line) override {
    for (;;) {
      const size_t end = buffer_.find('\n', start_);
      // The last line may lack a line end: "a\nb" gives "a", then "b" once at_end_ is set, then
      // Read::end.
      if (end != std::string::npos || (at_end_ && start_ < buffer_.size())) {
        const size_t stop = end == std::string::npos ? buffer_.size() : end;
        line.assign(buffer_, start_, stop - start_);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start_ = end == std::string::npos ? buffer_.size() : end + 1;
        return Read::line;
      }
      if (at_end_) return Read::end;
      // Bytes already handed out are dropped, so the buffer holds no more than the unfinished line
      // and the new chunk. start_ is an index into it and must go back to 0 in the same step.
      buffer_.erase(0, start_);
      start_ = 0;
      char chunk[4096];
      const long n = fill(chunk, sizeof chunk);
      if (n < 0) {
        buffer_.clear();  // a line cut short by Ctrl-C is dropped
        return Read::interrupted;
      }
      // The loop goes round once more after the end, to hand out what is left without a line end;
      // fill is not called again.
      if (n == 0) at_end_ = true;
      buffer_.append(chunk, n);
    }
  }

 protected:
  // Reads up to `size` bytes: the count, 0 at the end, -1 for Ctrl-C.
  virtual long fill(char *chunk, size_t size) = 0;

 private:
  std::string buffer_;
  size_t start_ = 0;
  bool at_end_ = false;
};

class FileLines : public ByteLines {
 public:
  // Takes ownership of an open file. It must not be null, as the destructor closes it without a
  // test.
  explicit FileLines(std::FILE *file) : file_(file) {}
  ~FileLines() override { std::fclose(file_); }

 protected:
  long fill(char *chunk, size_t size) override {
    // A read error looks like the end of the file, since fread reports both as a short count;
    // Read::interrupted does not come from here.
    return static_cast<long>(std::fread(chunk, 1, size, file_));
  }

 private:
  std::FILE *file_;
};

#ifdef _WIN32
// The first call measures and the second fills. The length is passed, so the text needs no
// terminator and none is counted; empty text gives an empty string.
std::wstring wide(std::string_view text) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The way back from wide, measured first in the same way because the sizes differ: the euro sign
// is one UTF-16 unit but three bytes.
std::string utf8(std::wstring_view text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// GetConsoleMode fails for a handle that is not a console, so files, pipes and the NUL device give
// false.
bool is_console(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Resets itself: one wait uses up one signal, and the next wait blocks again.
HANDLE interrupt_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
// True just around ReadConsoleW, so that the handler types an Enter when a read is there to take
// it.
std::atomic<bool> reading_console{false};

// Runs on a thread of its own, which Windows starts for each Ctrl-C.
BOOL WINAPI console_control(DWORD event) {
  // FALSE hands other events, such as closing the window, to the next handler. The TRUE below
  // keeps the default handler from ending the process.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  on_interrupt();
  SetEvent(interrupt_event);
  // Not every console ends a read at a Ctrl-C (Wine's does not); an Enter
  // key does. The reader then drops the line.
  if (reading_console) {
    // A key press and its release: bKeyDown is set for the first record only.
    INPUT_RECORD keys[2] = {};
    for (int i = 0; i < 2; ++i) {
      keys[i].EventType = KEY_EVENT;
      keys[i].Event.KeyEvent.bKeyDown = i == 0;
      keys[i].Event.KeyEvent.wRepeatCount = 1;
      keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
      keys[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
    }
    DWORD written;
    WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), keys, 2, &written);
  }
  return TRUE;
}

// In pieces: older consoles refuse very long writes. A piece does not end
// between the two halves of a surrogate pair.
void write_console(DWORD which, std::string_view text) {
  const std::wstring w = wide(text);
  for (size_t at = 0; at < w.size();) {
    size_t n = std::min<size_t>(w.size() - at, 8192);
    // With 9000 units, the first piece is 8192 long, or 8191 if its last unit is a high surrogate,
    // which then starts the second piece. The test applies to full pieces only, so n cannot drop
    // to 0.
    if (at + n < w.size() && IS_HIGH_SURROGATE(w[at + n - 1])) --n;
    DWORD written;
    WriteConsoleW(GetStdHandle(which), w.data() + at, static_cast<DWORD>(n), &written, nullptr);
    // Moves on by n whatever the call reported, so the loop ends even when the console refuses a
    // write.
    at += n;
  }
}

// WriteFile may take fewer bytes than offered, so what remains is offered again.
void write_bytes(DWORD which, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr) ||
        written == 0)
      return;  // a closed pipe: the rest is dropped
    bytes.remove_prefix(written);
  }
}

// A console: whole lines in UTF-16, edited by the console itself.
class ConsoleLines : public LineReader {
 public:
  Read next(std::string &line) override {
    flush_out();
    std::wstring typed;
    // Taken before the read, so that a Ctrl-C during it shows as a difference afterwards.
    const unsigned before = interrupt_count;
    for (;;) {
      wchar_t chunk[1024];
      DWORD n = 0;
      reading_console = true;
      const BOOL ok = ReadConsoleW(GetStdHandle(STD_INPUT_HANDLE), chunk, 1024, &n, nullptr);
      reading_console = false;
      // Ctrl-C ends the read; its handler runs on another thread.
      if (!ok || n == 0) WaitForSingleObject(interrupt_event, 200);
      // Tested before the text is looked at: the read may have ended through the handler's Enter
      // and seem a good line. The flush removes key records that the read did not take.
      if (interrupt_count != before) {
        FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
        return Read::interrupted;
      }
      if (!ok || (n == 0 && typed.empty())) return Read::end;
      // A line longer than the chunk comes in several reads, gathered here until its LF arrives.
      typed.append(chunk, n);
      if (!typed.empty() && typed[0] == 0x1A) return Read::end;  // Ctrl-Z
      const size_t end = typed.find(L'\n');
      if (end != std::wstring::npos) {
        typed.resize(end);
        if (!typed.empty() && typed.back() == L'\r') typed.pop_back();
        line = utf8(typed);
        return Read::line;
      }
    }
  }
};

// Input from a pipe or file. It does not report interrupts: a Ctrl-C still reaches the connection,
// but the lines go on. At the end of a file ReadFile succeeds with 0 bytes, which ByteLines takes
// as the end.
class PipeLines : public ByteLines {
 protected:
  long fill(char *chunk, size_t size) override {
    flush_out();  // what the last input made is seen before more is read
    DWORD n = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk, static_cast<DWORD>(size), &n, nullptr))
      return 0;  // the writer closed the pipe
    return static_cast<long>(n);
  }
};
#else
void write_bytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    // SIGINT is caught without SA_RESTART, so a Ctrl-C can break off a write; trying again keeps
    // the output whole.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed pipe: the rest is dropped
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void on_signal(int) { on_interrupt(); }

// Standard input as bytes; a Ctrl-C ends a read that waits.
class InputLines : public ByteLines {
 protected:
  long fill(char *chunk, size_t size) override {
    flush_out();  // what the last input made is seen before more is read
    const unsigned before = interrupt_count;
    for (;;) {
      const ssize_t n = read(0, chunk, size);
      if (n >= 0) return n;
      // Errors other than a signal count as the end of input.
      if (errno != EINTR) return 0;
      // A signal that did not raise the count is not a Ctrl-C, and the read starts again.
      if (interrupt_count != before) return -1;
    }
  }
};
#endif

}  // namespace

#ifdef _WIN32
// The parameters are ignored because argv arrives in the ANSI code page, which cannot hold every
// name.
std::vector<std::string> arguments(int, char **) {
  int count = 0;
  wchar_t **wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(utf8(wide_args[i]));
  // The array and its strings are one block, freed once after the copies are made.
  LocalFree(wide_args);
  return out;
}

// Bytes are written as they are; CSV ends its lines in CRLF itself.
void set_up_streams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool input_is_terminal() { return is_console(STD_INPUT_HANDLE); }
bool output_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }

void process_times(double &user, double &system) {
  FILETIME created, ended, kernel, in_user;
  // A FILETIME counts units of 100 ns in two 32-bit halves: high 0 and low 15000000 make 1.5
  // seconds. The cast must come before the shift, which would be undefined on 32 bits.
  auto seconds = [](const FILETIME &t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7;
  };
  user = system = 0;
  if (GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &in_user)) {
    user = seconds(in_user);
    system = seconds(kernel);
  }
}

// Measures the visible window, not the wider scroll buffer. Both edges are inclusive, hence the +
// 1: 0 to 119 is 120 columns. Trying three handles finds the width even when output is redirected.
int terminal_width() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE, STD_INPUT_HANDLE})
    if (GetConsoleScreenBufferInfo(GetStdHandle(which), &info))
      return info.srWindow.Right - info.srWindow.Left + 1;
  return 80;
}

std::unique_ptr<LineReader> standard_input() {
  if (input_is_terminal()) return std::make_unique<ConsoleLines>();
  return std::make_unique<PipeLines>();
}

std::FILE *open_file(const std::string &name, const char *mode) {
  return _wfopen(wide(name).c_str(), wide(mode).c_str());
}
// True for a directory too.
bool file_exists(const std::string &name) {
  return GetFileAttributesW(wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}
void remove_file(const std::string &name) { _wremove(wide(name).c_str()); }
bool change_directory(const std::string &name) {
  return SetCurrentDirectoryW(wide(name).c_str()) != 0;
}
int run_system(const std::string &command) {
  // The command writes to the same standard output by itself, so text still held here would
  // otherwise come after its output.
  flush_out();
  return _wsystem(wide(command).c_str());
}
std::string home_directory() {
  for (const wchar_t *name : {L"USERPROFILE", L"HOME"})
    if (const wchar_t *value = _wgetenv(name)) return utf8(value);
  // These two are halves of one path: "C:" and "\Users\me" give "C:\Users\me".
  const wchar_t *drive = _wgetenv(L"HOMEDRIVE"), *path = _wgetenv(L"HOMEPATH");
  if (drive != nullptr && path != nullptr) return utf8(drive) + utf8(path);
  return "c:\\";
}
const char open_command[] = "start";
std::FILE *open_pipe(const std::string &command) {
  flush_out();
  return _wpopen(wide(command).c_str(), L"wb");
}
void close_pipe(std::FILE *pipe) { _pclose(pipe); }

void catch_interrupts() {
  interrupt_entry = host::sqh_interrupt.address();
  SetConsoleCtrlHandler(console_control, TRUE);
}
#else
std::vector<std::string> arguments(int argc, char **argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void set_up_streams() {}

bool input_is_terminal() { return isatty(0); }
bool output_is_terminal() { return isatty(1); }

void process_times(double &user, double &system) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  user = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6;
  system = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

int terminal_width() {
  struct winsize size;
  // Standard input comes first, so a redirected output does not hide the terminal's width.
  for (int fd : {0, 1, 2})
    if (ioctl(fd, TIOCGWINSZ, &size) >= 0) return size.ws_col;
  return 80;
}

std::unique_ptr<LineReader> standard_input() { return std::make_unique<InputLines>(); }

std::FILE *open_file(const std::string &name, const char *mode) {
  return std::fopen(name.c_str(), mode);
}
// Follows symbolic links, so one whose target is gone counts as absent.
bool file_exists(const std::string &name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}
void remove_file(const std::string &name) { std::remove(name.c_str()); }
bool change_directory(const std::string &name) { return chdir(name.c_str()) == 0; }
int run_system(const std::string &command) {
  flush_out();
  return std::system(command.c_str());
}
std::string home_directory() {
  // Returning a std::string copies the path out of getpwuid's static storage, which a later call
  // may overwrite.
  if (const passwd *entry = getpwuid(getuid())) return entry->pw_dir;
  const char *home = std::getenv("HOME");
  return home != nullptr ? home : "";
}
const char open_command[] = "xdg-open";
std::FILE *open_pipe(const std::string &command) {
  flush_out();
  return popen(command.c_str(), "w");
}
void close_pipe(std::FILE *pipe) { pclose(pipe); }

void catch_interrupts() {
  interrupt_entry = host::sqh_interrupt.address();
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a Ctrl-C ends a read at the prompt
  sigaction(SIGINT, &action, nullptr);
}
#endif

namespace {

// Standard output, when it is not a terminal, is written in large pieces
// (one system call per byte made a redirected SELECT 30 times slower).
constexpr size_t out_buffer_size = 1 << 16;

// Holds output bound for a file or pipe. The destructor of the global object writes the rest at a
// normal exit; a process that is killed or aborts loses it.
struct OutBuffer {
  std::string bytes;
  int terminal = -1;  // not yet known
  ~OutBuffer() { flush(); }
  void flush() {
    if (bytes.empty()) return;
#ifdef _WIN32
    write_bytes(STD_OUTPUT_HANDLE, bytes);
#else
    write_bytes(1, bytes);
#endif
    bytes.clear();
  }
  bool to_terminal() {
    // Asked once, at the first write that is not captured, and kept for the rest of the run.
    if (terminal < 0) terminal = output_is_terminal();
    return terminal != 0;
  }
};
OutBuffer out_buffer;
// Not owned: the string must live until the capture ends.
std::string *captured = nullptr;

}  // namespace

void capture_output(std::string *into) { captured = into; }

void release_capture() {
  std::string *kept = captured;
  // Cleared before the write, or write_out would append the string to itself instead of sending it
  // out.
  captured = nullptr;
  if (kept != nullptr) write_out(*kept);
  flush_out();
}

void write_out(std::string_view text) {
  if (captured != nullptr) return captured->append(text), void();
  if (!out_buffer.to_terminal()) {
    out_buffer.bytes.append(text);
    // The limit is tested after the append, so text is not split: 65000 bytes held and 1000 more
    // go out as one write of 66000.
    if (out_buffer.bytes.size() >= out_buffer_size) out_buffer.flush();
    return;
  }
#ifdef _WIN32
  write_console(STD_OUTPUT_HANDLE, text);
#else
  write_bytes(1, text);
#endif
}

void write_err(std::string_view text) {
  if (captured != nullptr) return captured->append(text), void();
  // Errors are not buffered, so earlier output goes first; the order is then right when both
  // streams lead to the same place.
  out_buffer.flush();
#ifdef _WIN32
  if (is_console(STD_ERROR_HANDLE)) write_console(STD_ERROR_HANDLE, text);
  else write_bytes(STD_ERROR_HANDLE, text);
#else
  write_bytes(2, text);
#endif
}

void flush_out() { out_buffer.flush(); }

std::unique_ptr<LineReader> file_lines(std::FILE *file) {
  return std::make_unique<FileLines>(file);
}

// Must be given another connection or null before the registered one is closed, or a Ctrl-C would
// use a closed handle.
void interrupt_connection(handle db) { interrupt_target = db; }
unsigned interrupts() { return interrupt_count; }

}  // namespace shell
