/*
 * Locates the probe and parses the report it leaves in a text file. A line "run" opens a record,
 * and the "key=value" lines after it go into the newest one. WaitForProbeRuns parses the whole
 * file again on each look, so it keeps no position between looks.
 */
#include "tests/support/external_probe.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

std::string ProbeDir() { return PROBE_DIR; }

std::string PathWithProbe() {
    const char* path = getenv("PATH");
    return ProbeDir() + ":" + (path && *path ? path : "/usr/bin:/bin");
}

std::string ProbeRun::operator[](const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

namespace {

std::string FromHex(const std::string& hex) {
    std::string out;
    // Two digits make one byte: "4142" becomes "AB".
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

}  // namespace

std::vector<ProbeRun> ReadProbeRuns(const std::string& file) {
    std::vector<ProbeRun> runs;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "run") {
            runs.emplace_back();
            continue;
        }
        // Lines before the first "run" have no record to go into.
        if (runs.empty()) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        runs.back().values[key] = value;
        // "argc" shares the prefix but has no index, and std::stoul would throw on "c".
        if (key.rfind("arg", 0) == 0 && key != "argc") {
            size_t index = std::stoul(key.substr(3));
            // Grows to fit the index, so "arg2" coming first makes three entries, two of them
            // empty.
            if (runs.back().args.size() <= index) runs.back().args.resize(index + 1);
            runs.back().args[index] = FromHex(value);
        }
    }
    return runs;
}

std::vector<ProbeRun> WaitForProbeRuns(const std::string& file, size_t count, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::vector<ProbeRun> runs = ReadProbeRuns(file);
        if (runs.size() >= count || std::chrono::steady_clock::now() >= deadline) return runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
