// The board's command line: the drop file or its directory, and the node.
// The words are only taken here; the drop-file drivers decide what the path
// names when they look for their files (boards/drop_files.cpp).
#include "session/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/program_end.h"
#include "session/devices.h"
#include "session/session.h"
#include "session/setup_error.h"
#include "text/text.h"

namespace {

std::vector<std::string> boardWords;

[[noreturn]] void BadCommandLine(const std::string& problem) {
    std::string line = "\xFE " + problem + " (--help shows the usage)";
    OutLn(Str(std::string_view(line)));
    ReportSetupError(line);
    EndProgram(0);
}

bool AllDigits(const std::string& word) {
    if (word.empty() || word.size() > 5) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

// A word that names something in the file system is a path, even when it is
// all digits (a node directory called "3").
bool NamesAFile(const std::string& word) {
    std::string host;
    return HostPath(Str(std::string_view(word)), false, host) == kDosOk;
}

uint8_t NodeNumber(const std::string& word) {
    int value = AllDigits(word) ? std::stoi(word) : 0;
    if (value < 1 || value > 255)
        BadCommandLine("The node must be a number from 1 to 255, not \"" + word.substr(0, 20) + "\"");
    return static_cast<uint8_t>(value);
}

void TakePath(const std::string& word) {
    if (word.size() > 255) BadCommandLine("The drop file's path is longer than 255 characters");
    door.boardArgument = Str(std::string_view(word));
}

}  // namespace

// When one of the words is --help or --version, prints the usage text or
// the version on standard output and returns true; the program then ends
// with exit code 0, having touched no file and no terminal.
bool AnswerInformationRequest(int argc, char** argv, const char* usage, const char* version) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(version, stdout);
            return true;
        }
    }
    return false;
}

// Keeps the words after the program's name for ReadBoardArguments; the
// program entry calls it before anything is opened.
void SetBoardArguments(int argc, char** argv) {
    boardWords.clear();
    for (int i = 1; i < argc; ++i) boardWords.emplace_back(argv[i]);
}

// Takes the kept words into `boardArgument` and `boardNodeArgument` of the
// session record: two words are the drop file (or the directory that holds
// it) and the node; a single word is the node when it is all digits and
// names nothing in the file system, else the drop file. A word the door
// does not understand (an option, a third word, a node that is no number
// from 1 to 255, a path of more than 255 characters) is a set-up error:
// reported, then the program ends with exit code 0.
void ReadBoardArguments() {
    door.boardArgument.Clear();
    door.boardNodeArgument = 0;
    for (const std::string& word : boardWords)
        if (word.size() > 1 && word[0] == '-') BadCommandLine("Unknown option " + word.substr(0, 60));
    if (boardWords.size() > 2) BadCommandLine("Too many arguments: at most a drop file and a node are given");
    if (boardWords.size() == 2) {
        TakePath(boardWords[0]);
        door.boardNodeArgument = NodeNumber(boardWords[1]);
    } else if (boardWords.size() == 1) {
        const std::string& word = boardWords[0];
        if (AllDigits(word) && !NamesAFile(word))
            door.boardNodeArgument = NodeNumber(word);
        else
            TakePath(word);
    }
}
