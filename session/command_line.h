// The board's command line. Linux boards start a door with the drop file's
// path (or its directory) and sometimes the node number as arguments:
//   door [DROPFILE|DIR] [NODE]
// Without arguments the door finds its board as it always did. --help and
// --version are answered before anything else happens.
#pragma once

// Answers --help and --version (true: the program then ends with exit code 0).
bool AnswerInformationRequest(int argc, char** argv, const char* usage, const char* version);

// Keeps the words after the program's name (by the program entry).
void SetBoardArguments(int argc, char** argv);

// The kept words into the session record; a word not understood ends the door.
void ReadBoardArguments();
