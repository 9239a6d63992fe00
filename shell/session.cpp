// .session: sessions that record the changes made through a connection, as
// SQLite's shell keeps them (up to four per connection, the first the one
// a command without a NAME uses).
#include <cstdio>
#include <memory>

#include "shell.h"

namespace shell {

// Runs the .session subcommands on the sessions of the active connection, kept in sessions_ by
// connection slot. The session method first settles which session is meant, then carries out the
// subcommand on it; wrong usage and errors are reported there, and it still returns true. The list
// owns each Session through a unique_ptr, so removing an entry deletes SQLite's session with it.
// SQLite calls take_table back with the Session's address to ask whether a table's changes are
// recorded.
Shell::Session::~Session() { sqh_session_delete(session); }

// Returns 0 to leave a table out and 1 to record it, so the filters exclude: with "log*", changes
// to log_old are not recorded. Without filters all tables are.
int Shell::Session::take_table(void *self, const char *table) {
  for (const std::string &glob : static_cast<Session *>(self)->filters)
    if (sqh_strglob(glob.c_str(), table) == 0) return 0;
  return 1;
}

// SQLite requires sessions to be deleted before their connection is closed, so this has to run
// first.
void Shell::close_sessions(int slot) { sessions_[slot].clear(); }

bool Shell::session(const std::vector<std::string> &words) {
  constexpr size_t most = 4;
  auto &open = sessions_[active_];
  size_t chosen = 0;
  std::vector<std::string> cmd(words.begin() + 1, words.end());
  auto syntax_error = [&] { return show_help("session"), true; };
  if (cmd.empty()) return syntax_error();
  // A single word is taken as the subcommand, never as a name. In ".session s1 close", with s1
  // open, s1 is chosen and removed from cmd; if no session has that name, cmd stays whole and the
  // first session is used.
  if (cmd.size() >= 2) {
    for (; chosen < open.size(); ++chosen)
      if (open[chosen]->name == cmd[0]) break;
    if (chosen < open.size()) cmd.erase(cmd.begin());
    else chosen = 0;
  }
  // Null when no session is open; each subcommand that uses it checks.
  Session *current = chosen < open.size() ? open[chosen].get() : nullptr;
  const std::string &name = cmd[0];
  const size_t n = cmd.size();
  // Without a value the query value is passed on; -1 makes SQLite report the flag without changing
  // it.
  auto flag_of = [&](int query) {
    bool flag = false;
    if (n == 1) return query;
    parse_bool(cmd[1], flag);
    return flag ? 1 : 0;
  };
  if (name == "attach") {
    if (n != 2) return syntax_error();
    if (current == nullptr) return write_err("ERROR: No sessions are open\n"), true;
    const int rc = sqh_session_attach(current->session, cmd[1].c_str());
    if (rc != SQLITE_OK)
      write_err("ERROR: sqlite3session_attach() returns " + std::to_string(rc) + "\n");
    return true;
  }
  if (name == "changeset" || name == "patchset") {
    if (safe_now_) refuse_in_safe_mode("cannot run \".session " + name + "\" in safe mode");
    if (n != 2) return syntax_error();
    if (current == nullptr) return write_err("ERROR: No sessions are open\n"), true;
    std::FILE *file = open_file(cmd[1], "wb");
    if (file == nullptr)
      return write_err("ERROR: cannot open \"" + cmd[1] + "\" for writing\n"), true;
    int size = 0;
    void *changes = nullptr;
    const int rc = name == "changeset" ? sqh_session_changeset(current->session, &size, &changes)
                                       : sqh_session_patchset(current->session, &size, &changes);
    if (rc != SQLITE_OK) write_out("Error: error code " + std::to_string(rc) + "\n");
    if (changes != nullptr && std::fwrite(changes, size, 1, file) != 1)
      write_err("ERROR: Failed to write entire " + std::to_string(size) + "-byte output\n");
    // SQLite allocates the buffer and leaves it to the caller to free.
    sqh_free(changes);
    std::fclose(file);
    return true;
  }
  if (name == "close") {
    if (n != 1) return syntax_error();
    // With nothing open, chosen is 0 and would index an empty list.
    if (!open.empty()) {
      // As in SQLite's shell, the last session takes the closed one's place.
      open[chosen] = std::move(open.back());
      // Closing a in the list a, b, c leaves c, b, so c becomes the default. If the chosen session
      // is already the last, the move onto itself keeps it until this removes it.
      open.pop_back();
    }
    return true;
  }
  if (name == "enable" || name == "indirect") {
    if (n > 2) return syntax_error();
    const int wanted = flag_of(-1);
    if (current == nullptr) return true;
    const int now = name == "enable" ? sqh_session_enable(current->session, wanted)
                                     : sqh_session_indirect(current->session, wanted);
    out("session " + current->name + " " + name + " flag = " + std::to_string(now) + "\n");
    return true;
  }
  if (name == "filter") {
    if (n < 2) return syntax_error();
    // Replaces the earlier filters rather than adding to them.
    if (current != nullptr) current->filters.assign(cmd.begin() + 1, cmd.end());
    return true;
  }
  if (name == "isempty") {
    if (n != 1) return syntax_error();
    if (current == nullptr) return true;
    out("session " + current->name +
        " isempty flag = " + std::to_string(sqh_session_isempty(current->session)) + "\n");
    return true;
  }
  if (name == "list") {
    for (size_t i = 0; i < open.size(); ++i) out(std::to_string(i) + " " + open[i]->name + "\n");
    return true;
  }
  if (name == "open") {
    if (n != 3 || cmd[2].empty()) return syntax_error();
    for (const auto &session : open)
      if (session->name == cmd[2])
        return write_err("Session \"" + cmd[2] + "\" already exists\n"), true;
    if (open.size() >= most)
      return write_err("Maximum of " + std::to_string(most) + " sessions\n"), true;
    auto made = std::make_unique<Session>();
    const int rc = sqh_session_create(db_, cmd[1].c_str(), &made->session);
    if (rc != SQLITE_OK)
      return write_err("Cannot open session: error code=" + std::to_string(rc) + "\n"), true;
    // The filter reads its own session's GLOBs, wherever the session is listed.
    sqh_session_table_filter(made->session, &Session::take_table, made.get());
    made->name = cmd[2];
    // Only the pointer moves into the list; the Session keeps its address, so the argument given
    // to the filter stays valid as the list grows.
    open.push_back(std::move(made));
    return true;
  }
  return syntax_error();
}

}  // namespace shell
