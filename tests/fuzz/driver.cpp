// Stand-alone driver for the fuzz targets when libFuzzer is not used: feeds
// the target a fixed number of seeded random inputs, each either fresh bytes
// or a mutation of the previous one, so runs are repeatable.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    long iterations = argc > 1 ? std::atol(argv[1]) : 10000;
    std::mt19937 rng(12345);
    std::vector<uint8_t> input;
    for (long i = 0; i < iterations; ++i) {
        if (input.empty() || rng() % 4 == 0) {
            input.resize(rng() % 4096);
            for (auto& b : input) b = static_cast<uint8_t>(rng());
        } else {
            size_t edits = 1 + rng() % 8;
            for (size_t e = 0; e < edits && !input.empty(); ++e) {
                switch (rng() % 3) {
                case 0: input[rng() % input.size()] = static_cast<uint8_t>(rng()); break;
                case 1: input.insert(input.begin() + rng() % input.size(), static_cast<uint8_t>(rng())); break;
                default: input.erase(input.begin() + rng() % input.size()); break;
                }
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return 0;
}
