// The settings makedemo writes name the wall's web page, but leave it off:
// the line is there to uncomment, and the door reads it either way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/session.h"
#include "tests/support/process.h"
#include "wall/wall_config.h"
#include "wall/wall_session.h"

namespace {

TEST(MakeDemo, TheWebPageSettingIsThereCommentedOut) {
    for (bool sample : {false, true}) {
        SCOPED_TRACE(sample ? "--sample" : "demo");
        TempDir tmp;
        std::vector<std::string> argv = {std::string(TOOLS_BINARY_DIR) + "/makedemo"};
        if (sample) argv.push_back("--sample");
        argv.push_back(tmp.path);
        ChildResult made = RunChild(argv, ChildOptions{});
        ASSERT_TRUE(made.exited && made.exitCode == 0);
        std::string cfg = ReadFileBytes(tmp.File("muralis.cfg"));
        size_t line = cfg.find("\r\n;HTMLFILEPATH=");
        ASSERT_NE(line, std::string::npos) << cfg;
        EXPECT_EQ(cfg.find("\r\nHTMLFILEPATH="), std::string::npos) << cfg;
        std::string path = cfg.substr(line + 16, cfg.find("\r\n", line + 2) - line - 16);
        EXPECT_FALSE(path.empty());

        ResetWall();
        door.programDir = (tmp.path + "/").c_str();
        ReadWallConfig();
        EXPECT_TRUE(wall.config.htmlFilePath.empty());
        // Uncommented, the door takes it.
        cfg.erase(line + 2, 1);
        WriteFileBytes(tmp.File("muralis.cfg"), cfg);
        ReadWallConfig();
        EXPECT_EQ(wall.config.htmlFilePath.str(), path);
        ResetWall();
    }
}

}  // namespace
