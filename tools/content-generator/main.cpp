// content-generator: course sources in content/ to the shipped pack folders.
//
//   content-generator [--source DIR] [--output DIR] [--library DIR] [--example DIR]
//                                                      write the pack folders, the catalogue and
//                                                      the engineering example
//   content-generator --check [...]                    compare only; exit 1 on any difference
//   content-generator --release [...]                  record the current versions as released
//   content-generator --help                           print this usage and exit

#include "core/base/Files.h"
#include "tools/content-generator/Catalogue.h"
#include "tools/content-generator/ContentGenerator.h"

#include <cstring>
#include <iostream>

using namespace tonemoor;
using namespace tonemoor::ContentGenerator;

namespace {

// The folders named here repeat the defaults at the top of main, so the two must change together.
constexpr const char* usageText =
    "usage: content-generator [--source DIR] [--output DIR] [--library DIR] [--example DIR]\n"
    "                         [--check | --release]\n"
    "       content-generator --help\n"
    "  DIR defaults: content, app/resources/Packs, app/resources/Library and\n"
    "  app/shell/resources (the engineering example the application compiles in), from the\n"
    "  repository root\n";

// Asked-for help is an answer, not an error: it goes to standard output with success.
int help() {
    std::cout << usageText;
    return 0;
}

// A wrong command line exits with 2, apart from the 1 of a difference or a failed run, so that a
// script can tell them apart.
int usage() {
    std::cerr << usageText;
    return 2;
}

} // namespace

// Generates packs, catalogue and example in memory, then compares, records or writes them.
// Generation comes before the first write, so findings it throws leave the output folders as they
// were.
int main(int argc, char** argv) {
    std::filesystem::path source = "content";
    std::filesystem::path output = "app/resources/Packs";
    std::filesystem::path library = "app/resources/Library";
    std::filesystem::path example = "app/shell/resources";
    bool check = false;
    bool release = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A folder option matches only when another argument follows; as the last argument it
        // falls through to usage(). The conditional picks the path variable itself, so the
        // assignment lands in it, and ++i keeps the folder from being read as an option.
        if ((argument == "--source" || argument == "--output" || argument == "--library" ||
             argument == "--example") &&
            i + 1 < argc)
            (argument == "--source"    ? source
             : argument == "--output"  ? output
             : argument == "--library" ? library
                                       : example) = argv[++i];
        else if (argument == "--check")
            check = true;
        else if (argument == "--release")
            release = true;
        else if (argument == "--help" || argument == "-h")
            return help();
        else
            return usage();
    }
    // The modes exclude each other: one only compares, the other writes the released file.
    if (check && release)
        return usage();
    try {
        const FolderSourceFiles files(source);
        const auto packs = generate(files);
        const auto catalogue = generateCatalogue(files);
        // A list of one, so that differences and write serve the example just as they serve the
        // packs.
        const std::vector<GeneratedPack> engineering{generateEngineeringExample(files)};
        if (check) {
            // The differences of all three outputs are gathered before the exit code is chosen, so
            // one run reports them together.
            auto lines = differences(packs, output);
            const auto catalogueLines = catalogueDifferences(catalogue, library);
            lines.insert(lines.end(), catalogueLines.begin(), catalogueLines.end());
            const auto exampleLines = differences(engineering, example);
            lines.insert(lines.end(), exampleLines.begin(), exampleLines.end());
            for (const auto& line : lines)
                std::cerr << line << "\n";
            if (!lines.empty()) {
                std::cerr << "The shipped packs, the catalogue or the engineering example are out of date: run "
                             "content-generator.\n";
                return 1;
            }
            std::cout << "The shipped packs, the catalogue and the engineering example match their sources.\n";
            return 0;
        }
        if (release) {
            // The earlier records are read and passed on, so recording adds the current versions
            // to those already listed. The pack folders are not touched in this mode.
            Files::writeAtomically(source / releasedFile, releasedDocument(readReleased(files), packs));
            std::cout << "Recorded the current pack versions in " << (source / releasedFile).string()
                      << ".\n";
            return 0;
        }
        // Compared before writing: afterwards the folders match their sources and nothing would be
        // left to report.
        auto changed = differences(packs, output);
        const auto catalogueChanged = catalogueDifferences(catalogue, library);
        changed.insert(changed.end(), catalogueChanged.begin(), catalogueChanged.end());
        const auto exampleChanged = differences(engineering, example);
        changed.insert(changed.end(), exampleChanged.begin(), exampleChanged.end());
        write(packs, output);
        writeCatalogue(catalogue, library);
        write(engineering, example);
        for (const auto& line : changed) {
            // The path is the text before the last ": ". "World03/media/old.wav: not generated" is
            // printed as "removed World03/media/old.wav", because write deletes files that no
            // source yields; the other differences are printed as "wrote".
            const auto colon = line.rfind(": ");
            std::cout << (line.ends_with(": not generated") ? "removed " : "wrote ") << line.substr(0, colon)
                      << "\n";
        }
        std::cout << packs.size() << " packs generated into " << output.string() << ", the catalogue into "
                  << library.string() << ", the engineering example into " << example.string() << ".\n";
        return 0;
    } catch (const SourceError& error) {
        // SourceError derives from Error, so its handler has to stand first; behind the other one
        // it would never run.
        for (const auto& line : error.findings())
            std::cerr << line << "\n";
        std::cerr << "No pack was written.\n";
    } catch (const Error& error) {
        std::cerr << error.description() << "\n";
    }
    // Both handlers end here, so a failed run exits with 1, as a difference under --check does.
    return 1;
}
