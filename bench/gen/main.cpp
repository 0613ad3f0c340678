// Makes a synthetic data folder for the benchmarks: the import's sources for a card pool of
// a given size and an "Images" folder or packed archive of cost-symbol pictures.
//
//   lorewick-gen [--cards N] [--seed S] [--images pack|folder|none] DATADIR
#include "CardPool.h"
#include "Pictures.h"
#include "Sources.h"
#include "support/WholeFile.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// The number of cost-symbol pictures made for each run.
const std::size_t ImageCount = 300;

// Defaults used when the command line leaves an option out.
struct TOptions {
    int Cards = 30000;
    std::uint64_t Seed = 20240601;
    std::string Images = "pack";
    fs::path DataDir;
};

// Reads arguments left to right. A flag takes the next argument as its value, and the first
// argument not starting with '-' becomes DataDir. A second such argument, or an unknown flag,
// throws. std::stoi and std::stoull throw on text that is not a number, and main reports that like
// any other error.
TOptions ParseOptions(int argc, char** argv) {
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Advances `i` past the value so the loop does not read it again as an argument.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--cards")
            options.Cards = std::stoi(value());
        else if (arg == "--seed")
            options.Seed = std::stoull(value());
        else if (arg == "--images")
            options.Images = value();
        else if (!arg.empty() && arg[0] != '-' && options.DataDir.empty())
            options.DataDir = arg;
        else
            throw std::runtime_error("unknown argument " + arg);
    }
    // Fewer than ten cards are refused.
    if (options.DataDir.empty() || options.Cards < 10)
        throw std::runtime_error(
            "usage: lorewick-gen [--cards N>=10] [--seed S] [--images pack|folder|none] DATADIR");
    if (options.Images != "pack" && options.Images != "folder" && options.Images != "none")
        throw std::runtime_error("--images is pack, folder or none");
    return options;
}

// Removes any old Images first, so switching between pack and folder leaves nothing of the other
// form behind, and "none" leaves no Images at all.
void WriteImages(const TOptions& options) {
    const fs::path images = options.DataDir / "Images";
    fs::remove_all(images);
    if (options.Images == "none")
        return;
    auto files = ImageFiles(ImageCount);
    if (options.Images == "pack") {
        WritePackedArchive(images, files);
        return;
    }
    for (const auto& [name, content] : files)
        WriteFile((images / name).string(), content);
}

} // namespace

// Runs in a fixed order: parse, generate the pool, write the sources, then the images. Any
// exception ends the run with a message and exit status 1.
int main(int argc, char** argv) {
    try {
        TOptions options = ParseOptions(argc, argv);
        TCardPool pool = MakeCardPool(options.Cards, options.Seed);
        WriteSources(pool, options.DataDir);
        WriteImages(options);
        std::printf("%d cards written to %s\n", options.Cards, options.DataDir.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lorewick-gen: %s\n", error.what());
        return 1;
    }
}
