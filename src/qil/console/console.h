// The QIL console shared by the executables: scripts named on the command line, or standard
// input (line by line at a terminal), with the script log "QIL.log".
#pragma once

struct QILconsoleHooks {
  const char* program;         // name in messages and the usage line
  void (*registerBuiltins)();  // further built-ins, after the interpreter's and the journal's
  void (*afterScript)();       // after each script named on the command line
  void (*shutdown)();          // before the log is closed
};

// Runs the console; answers the process status (1 when a script could not be read or parsed).
int QILconsoleMain(int argc, char** argv, const QILconsoleHooks& hooks);
