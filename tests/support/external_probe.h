// The external-command probe (tests/probes/external_child.cpp) as tests see
// it: where it is, and what it reported of each run.
#pragma once

#include <map>
#include <string>
#include <vector>

// The probe's file name, found through PATH; ProbeDir() holds it.
constexpr const char* kExternalProbe = "probe_external_child";
std::string ProbeDir();
// PATH with the probe's directory in front.
std::string PathWithProbe();

// One run of the probe: its "key=value" lines.
struct ProbeRun {
    std::map<std::string, std::string> values;
    std::vector<std::string> args;  // argv, decoded (args[0] is the program)
    std::string operator[](const std::string& key) const;
};
// Every run reported in `file`, in order (none when the file is missing).
std::vector<ProbeRun> ReadProbeRuns(const std::string& file);
// Waits (at most `timeoutMs`) until `file` reports `count` runs or more;
// every run reported by then.
std::vector<ProbeRun> WaitForProbeRuns(const std::string& file, size_t count, int timeoutMs = 5000);
