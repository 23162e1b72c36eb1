#pragma once
// `--script FILE`: runs an AT script without a window and without a display, for a shell or CI.
class QCommandLineParser;

namespace wn {

// The arguments ask for a headless script run.
bool wantsScript(int argc, char** argv);
// The options of the headless run, for --help.
void addScriptOptions(QCommandLineParser& parser);
// Runs it: exit status 0 every step passed, 1 a step failed, 2 a usage, file or port error,
// 128 + the signal's number when SIGINT, SIGTERM or SIGHUP cut it short.
int runScriptCli(int argc, char** argv);

}  // namespace wn
