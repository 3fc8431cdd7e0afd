// Reading the set-up error records the door keeps beside the program before
// a board is known (<PROGRAM>.ERR).
#pragma once

#include <cctype>
#include <string>

#include "platform/dos.h"
#include "tests/support/process.h"

// The records in program directory `dir` (ending in "/"), in the file named
// after the program that runs: the test program itself.
inline std::string ErrorRecordsIn(const std::string& dir) {
    std::string program = ProgramPath().str();
    std::string name = program.substr(program.rfind('/') + 1);
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return ReadFileBytes(dir + name + ".ERR");
}
