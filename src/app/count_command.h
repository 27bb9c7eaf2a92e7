#pragma once

// `orelode count [OPTIONS] FILE...`: the counts of Start Mining from the
// command line, with no display needed. Returns the process's exit status:
// 0, 1 when a file could not be counted, 2 for a usage error.
int runCountCommand(int argc, char** argv);
