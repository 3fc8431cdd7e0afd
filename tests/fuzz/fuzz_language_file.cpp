// Random bytes as a .RAL language file: every lookup, whatever the count,
// the position words or the entries say, must stay inside the file and give
// a text of at most 255 characters (or the built-in text outside 1..N).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "platform/dos.h"
#include "supervision/language.h"

namespace {

std::string tempDir;

void RemoveTempDir() {
    std::error_code ec;
    if (!tempDir.empty()) std::filesystem::remove_all(tempDir, ec);
}

const std::string& RalPath() {
    static std::string path;
    if (path.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tolk-fuzz-ral-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        tempDir = tmpl;
        std::atexit(RemoveTempDir);
        path = tempDir + "/FUZZ.RAL";
    }
    return path;
}

void Check(uint16_t n) {
    Str text = GetLanguageText(n);
    if (text.size() > 255) std::abort();
    if ((n == 0 || n > language.languageTextCount) && !(text == BuiltInLanguageText(n))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The language file is opened once, as the door keeps it open for the
    // run; each input replaces its contents through a second descriptor.
    static int writer = -1;
    if (writer < 0) {
        const std::string& path = RalPath();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) std::abort();
        std::fclose(f);
        int error = FileOpen(language.languageFile, Str(path.c_str()), 1, kAccessRead | kShareDenyWrite);
        writer = open(path.c_str(), O_WRONLY);
        if (error != kDosOk || writer < 0) std::abort();
    }
    if (ftruncate(writer, 0) != 0) std::abort();
    if (size > 0 && pwrite(writer, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    language.languageTextCount = size >= 2 ? static_cast<uint16_t>(data[0] | (data[1] << 8)) : 0;

    uint32_t count = language.languageTextCount;
    for (uint32_t n = 0; n <= count + 1 && n <= 10; ++n) Check(static_cast<uint16_t>(n));
    Check(static_cast<uint16_t>(count));
    Check(static_cast<uint16_t>(count + 1));
    Check(65535);
    for (size_t i = 2; i + 1 < size && i < 18; i += 2) Check(static_cast<uint16_t>(data[i] | (data[i + 1] << 8)));
    // The same number twice gives the same text: nothing carries over.
    if (count > 0) {
        Str a = GetLanguageText(static_cast<uint16_t>(count));
        Check(1);
        if (!(GetLanguageText(static_cast<uint16_t>(count)) == a)) std::abort();
    }
    return 0;
}
