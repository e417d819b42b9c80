// `ovhost --script FILE`: the host's script runner (ovhost::RunScriptText) with one more kind
// of line for the system's dialogs, which the runner itself does not know:
//
//   form <step>    a step of the forms layer's modal driver: set <control> <value>,
//                  type <control> <text>, click <button>, file <path>[|<path>...],
//                  file-cancel, colour <RRGGBB>, colour-cancel, menu <item>, menu-cancel, close
//
// The steps are queued in the order of the script before it runs; each dialog of the system
// takes the steps meant for it in turn, as when they are queued just before the call that
// shows it. Message boxes are answered by the runner's own "answer" lines. ${SCRIPTDIR},
// ${BIN}, ${APPDIR} and ${TEMP} are expanded in steps as in the runner's lines.
//
// A dialog that found no step for it, a step the driver refused and steps left over when the
// script ends are failures: they are reported as "<file>: form: <text>" and the result is 1.
#pragma once
#include <iosfwd>
#include <string>

#include "ovhost/host.h"

namespace ovhostapp {

int RunHostScript(ovhost::Host &host, const std::string &path, std::ostream &out,
                  std::ostream &err);

// The whole headless program (`ovhost --script FILE`, `ovscript FILE`): a QApplication, offscreen
// without a display, the forms layer's driver scripted, a host whose ApplicationDirectory$() is
// appdir (empty: its program directory), RunHostScript to standard output and error. Returns
// its result.
int RunScriptProgram(char *programName, const std::string &path, const std::string &appdir);

} // namespace ovhostapp
