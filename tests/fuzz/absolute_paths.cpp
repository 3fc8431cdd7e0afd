// Linked into every libFuzzer target: the targets work inside a temporary
// directory of their own and change into it, so every path libFuzzer is
// given (corpus directories, the artifact prefix, a dictionary) is made
// absolute before libFuzzer reads its arguments. Without this, new inputs
// and crash files would be written into the temporary directory, which is
// removed at exit, and a finding would be lost.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string CurrentDir() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

std::string Absolute(const std::string& path, const std::string& cwd) {
    if (path.empty() || path[0] == '/') return path;
    return cwd + "/" + path;
}

// Flags whose value is a path.
const char* const kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-seed_inputs=",
                                  "-features_dir=", "-mutation_graph_file=", "-stop_file="};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    std::string cwd = CurrentDir();
    bool artifactPrefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        if (i > 0 && !a.empty() && a[0] != '-') {
            a = Absolute(a, cwd);
        } else {
            for (const char* flag : kPathFlags) {
                size_t n = std::strlen(flag);
                if (a.compare(0, n, flag) != 0) continue;
                if (std::strcmp(flag, "-artifact_prefix=") == 0) artifactPrefix = true;
                a = flag + Absolute(a.substr(n), cwd);
            }
        }
        args.push_back(a);
    }
    // libFuzzer's default prefix is the current directory, which the target
    // leaves: pin it to where the run was started.
    if (!artifactPrefix) args.push_back("-artifact_prefix=" + cwd + "/");
    for (auto& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
    return 0;
}
