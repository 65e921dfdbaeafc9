// Replays saved fuzz inputs through a target's LLVMFuzzerTestOneInput, so that every input
// that once found a fault (and every seed) keeps running as a regression test under g++. A
// folder that is missing, holds nothing or is not named after the target fails the run: a
// replay of nothing would pass while testing nothing.
#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    // replay_<target> replays fuzz/corpus/<target>.
    std::string target = std::filesystem::path(argv[0]).filename().string();
    if (target.rfind("replay_", 0) == 0)
        target.erase(0, 7);
    if (argc < 2) {
        std::fprintf(stderr, "no corpus folder given\n");
        return 1;
    }
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path root(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(root)) {
            std::filesystem::path folder = root.lexically_normal();
            if (folder.filename().empty()) // "…/corpus/Name/"
                folder = folder.parent_path();
            if (folder.filename() != target) {
                std::fprintf(stderr, "%s is not the corpus of %s\n", argv[i], target.c_str());
                return 1;
            }
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(root)) {
            files.push_back(root);
        } else {
            std::fprintf(stderr, "%s does not exist\n", argv[i]);
            return 1;
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return count > 0 ? 0 : 1;
}
