// The board's command line. Linux boards start a door with the drop file's
// path (or its directory) and sometimes the node number as arguments:
//   door [DROPFILE|DIR] [NODE]
// Without arguments the door finds its board as it always did. --help and
// --version are answered before anything else happens.
#pragma once

// When one of the words is --help or --version, prints the usage text or
// the version on standard output and returns true; the program then ends
// with exit code 0, having touched no file and no terminal.
bool AnswerInformationRequest(int argc, char** argv, const char* usage, const char* version);

// Keeps the words after the program's name for ReadBoardArguments (by the
// program entry).
void SetBoardArguments(int argc, char** argv);

// Takes the kept words into `boardArgument` and `boardNodeArgument` of the
// session record. A word the door does not understand (an option, a third
// word, a node that is no number from 1 to 255, a path of more than 255
// characters) is a set-up error: reported, then the program ends with exit
// code 0.
void ReadBoardArguments();
