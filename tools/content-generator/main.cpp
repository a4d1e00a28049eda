// content-generator: course sources in content/ to the shipped pack folders.
//
//   content-generator [--source DIR] [--output DIR]   write the pack folders
//   content-generator --check [...]                    compare only; exit 1 on any difference
//   content-generator --release [...]                  record the current versions as released

#include "core/base/Files.h"
#include "tools/content-generator/ContentGenerator.h"

#include <cstring>
#include <iostream>

using namespace tonemoor;
using namespace tonemoor::ContentGenerator;

namespace {

int usage() {
    std::cerr << "usage: content-generator [--source DIR] [--output DIR] [--check | --release]\n"
                 "  DIR defaults: content and app/resources/Packs, from the repository root\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path source = "content";
    std::filesystem::path output = "app/resources/Packs";
    bool check = false;
    bool release = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--source" || argument == "--output") && i + 1 < argc)
            (argument == "--source" ? source : output) = argv[++i];
        else if (argument == "--check")
            check = true;
        else if (argument == "--release")
            release = true;
        else
            return usage();
    }
    if (check && release)
        return usage();
    try {
        const FolderSourceFiles files(source);
        const auto packs = generate(files);
        if (check) {
            const auto lines = differences(packs, output);
            for (const auto& line : lines)
                std::cerr << line << "\n";
            if (!lines.empty()) {
                std::cerr << "The shipped packs are out of date: run content-generator.\n";
                return 1;
            }
            std::cout << "The shipped packs match their sources.\n";
            return 0;
        }
        if (release) {
            Files::writeAtomically(source / releasedFile, releasedDocument(readReleased(files), packs));
            std::cout << "Recorded the current pack versions in " << (source / releasedFile).string()
                      << ".\n";
            return 0;
        }
        const auto changed = differences(packs, output);
        write(packs, output);
        for (const auto& line : changed) {
            const auto colon = line.rfind(": ");
            std::cout << (line.ends_with(": not generated") ? "removed " : "wrote ") << line.substr(0, colon)
                      << "\n";
        }
        std::cout << packs.size() << " packs generated into " << output.string() << ".\n";
        return 0;
    } catch (const SourceError& error) {
        for (const auto& line : error.findings())
            std::cerr << line << "\n";
        std::cerr << "No pack was written.\n";
    } catch (const Error& error) {
        std::cerr << error.description() << "\n";
    }
    return 1;
}
