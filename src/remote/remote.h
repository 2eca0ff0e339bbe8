// Remote commands: a table of named commands that another program may run by
// sending one short text line each, and the parser that runs such a line.
//
// The layer is dormant: start-up makes the empty table and nothing starts a
// server (see channel.h for the framing a server would use).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sondrx::remote {

class RemoteCommand {
 public:
  explicit RemoteCommand(std::string name) : name_(std::move(name)) {}
  virtual ~RemoteCommand() = default;
  RemoteCommand(const RemoteCommand&) = delete;
  RemoteCommand& operator=(const RemoteCommand&) = delete;

  // Runs the command with the words after its name; the base beeps and answers 1.
  virtual int execute(const std::vector<std::string>& args);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// "PING": answers 1 and does nothing else, so a peer can test the connection.
class PingCommand : public RemoteCommand {
 public:
  PingCommand() : RemoteCommand("PING") {}
  int execute(const std::vector<std::string>& args) override;
};

class RemoteCommandTable {
 public:
  RemoteCommand* find(const std::string& name) const;
  // Takes the command; a name already present raises kit::State
  // "Attempting to register non-unique command" and the command is deleted.
  void add(std::unique_ptr<RemoteCommand> command);
  // Both raise kit::State "Attempting to unregister a non-existent command"
  // for a name that is not present. remove() deletes the command.
  void remove(const RemoteCommand& command);
  std::unique_ptr<RemoteCommand> removeName(const std::string& name);
  std::size_t size() const { return commands_.size(); }
  void clear() { commands_.clear(); }

 private:
  std::map<std::string, std::unique_ptr<RemoteCommand>, std::less<>> commands_;
};

// The one table (made on first use).
RemoteCommandTable& remoteCommandTable();

// Splits `text` at blanks and tabs and runs the command named by the first word
// with the rest as its arguments; answers the command's answer, or 0 for an
// empty line or a name that is not in the table.
int remoteParseExec(const std::string& text, RemoteCommandTable& table = remoteCommandTable());

// Stores the server's default preferences: "transport" (empty), "location",
// "port" and "xprobe" (a single blank each, meaning not set).
void xprobeServerPrefs();

}  // namespace sondrx::remote
