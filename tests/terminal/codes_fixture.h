// The control-code tests: the door output fixture with the interpreter's
// collections emptied and both families of codes switched on around every
// test, and a helper that starts a case afresh on a clear screen.
#pragma once

#include "platform/screen.h"
#include "terminal/codes.h"
#include "tests/terminal/output_fixture.h"

class Codes : public DoorOutputTest {
protected:
    // A clear screen in grey on black, the cursor at the top left, nothing
    // pending and nothing unread from the caller's side. The two settings
    // stay as the test put them.
    void Fresh(Terminal t) {
        Use(t);
        HideStatusLine();
        ScreenClear();
        localAttr = 7;
        door.remoteAttr = 7;
        CodeState nothingPending;
        nothingPending.backquoteCodesOn = codes.backquoteCodesOn;
        nothingPending.textCodesOn = codes.textCodesOn;
        codes = nothingPending;
        Received();
    }

};

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

// A temporary directory that the test fills and that goes with it.
struct CodesTempDir {
    std::string path;
    CodesTempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tolk-codes-XXXXXX").string();
        if (mkdtemp(tmpl.data()) != nullptr) path = tmpl;
    }
    ~CodesTempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    CodesTempDir(const CodesTempDir&) = delete;
    CodesTempDir& operator=(const CodesTempDir&) = delete;

    // The directory as the door keeps directories: with a trailing separator.
    Str Dir() const { return Str(path + "/"); }
    std::string File(const std::string& name) const { return path + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
        std::ofstream f(File(name), std::ios::binary);
        f << bytes;
    }
};
