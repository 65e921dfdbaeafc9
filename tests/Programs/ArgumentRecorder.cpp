// Stands in for an application the catalogue starts: writes the arguments it received, each
// followed by a NUL byte, to the file named by OVRANE_ARGUMENT_RECORD (then renames it into
// place, so a reader never sees half of it).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* record = std::getenv("OVRANE_ARGUMENT_RECORD");
    if (!record)
        return 2;
    const std::string partial = std::string(record) + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return 3;
    for (int i = 1; i < argc; ++i)
        std::fwrite(argv[i], 1, std::string(argv[i]).size() + 1, file);
    std::fclose(file);
    return std::rename(partial.c_str(), record) == 0 ? 0 : 4;
}
