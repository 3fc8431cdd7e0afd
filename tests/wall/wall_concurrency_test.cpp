// Twenty nodes saving at the same moment: every comment reaches the log,
// the wall ends with the 19 latest in the order they were saved, and a
// reader never sees a torn or short wall file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/crlf_lines.h"
#include "tests/support/process.h"

namespace {

TEST(WallConcurrency, TwentyNodesSavingAtOnceLoseNothing) {
    TempDir dir;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (!done) {
            if (!PathExists(dir.File("muralis.txt"))) continue;
            std::string wall = ReadFileBytes(dir.File("muralis.txt"));
            ++reads;
            bool whole = wall.size() >= 38 && wall.compare(wall.size() - 2, 2, "\r\n") == 0 &&
                         SplitCrLf(wall).size() == 19;
            if (!whole) ++torn;
        }
    });

    const int nodes = 20;
    std::vector<int> pids;
    for (int i = 0; i < nodes; ++i) {
        ChildOptions options;
        pids.push_back(StartChild({std::string(PROBE_DIR) + "/probe_wall_save", dir.path,
                                   "comment from node " + std::to_string(i + 1)},
                                  options));
    }
    for (int pid : pids) {
        ChildResult r = WaitChild(pid, 60000);
        EXPECT_TRUE(r.exited && r.exitCode == 0) << r.exitCode << " " << r.signal;
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";

    // Save order is the order of the log, which is written under the same lock.
    std::vector<std::string> saved;
    for (const auto& line : SplitCrLf(ReadFileBytes(dir.File("MURALIS.LOG"))))
        if (line.rfind("Comment : ", 0) == 0) saved.push_back(line.substr(10));
    ASSERT_EQ(saved.size(), static_cast<size_t>(nodes));
    for (int i = 0; i < nodes; ++i)
        EXPECT_NE(std::find(saved.begin(), saved.end(), "comment from node " + std::to_string(i + 1)), saved.end());
    std::vector<std::string> wall = SplitCrLf(ReadFileBytes(dir.File("muralis.txt")));
    std::vector<std::string> latest(saved.end() - 19, saved.end());
    EXPECT_EQ(wall, latest);
}

}  // namespace
