#pragma once

// Course sources: "course.yaml" (what every pack shares), "profiles.yaml" (the shared
// assessment-profile library) and one "WorldNN.yaml" per included pack, read into the
// pack records they describe.

#include "core/model/ContentPack.h"
#include "tools/content-generator/SourceError.h"

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor::ContentGenerator {

// What every pack shares.
struct CourseSettings {
    std::int64_t schemaVersion = 1;
    std::string minimumAppVersion;
    ContentPackKind kind = ContentPackKind::curriculum;
    std::string attribution;
    std::vector<std::string> capabilities;
    std::string dependencyMinimumVersion;
};

// An asset file of a pack: its bytes come from the source folder.
struct SourceAsset {
    std::string id;
    std::string path; // inside the pack folder, and below the pack's source folder
    SourceLocation where;
    // The bytes the generator writes itself (a MIDI file from music in the source); without
    // them the file is read from the source folder.
    std::optional<std::string> bytes;
};

// A function row of the programme table, as written.
struct SourceFunctionRow {
    std::string id;
    std::string title;
    std::string kind; // L, H or S
    std::string guideID;
    std::string source;               // "OM 13": a source name and a page
    std::array<std::string, 3> route; // "lesson.step": introduction, guided, application
    std::string taskID;
    std::string recovery;
    std::optional<std::string> brief; // of the operating task the row brings with it
    SourceLocation where;
};

// A playing task of the programme table, as written.
struct SourcePlayingTask {
    std::string id;
    std::string title;
    std::string step; // "lesson.step" of the pack's own perform step
    std::string brief;
    std::string recovery;
    SourceLocation where;
};

struct SourceProgramme {
    std::vector<std::string> worlds;
    std::map<std::string, std::string> sources; // name -> https address
    std::vector<SourceFunctionRow> functions;
    std::vector<SourcePlayingTask> playing;
    SourceLocation where;
};

// Where each record of a pack was written, keyed by its ID ("lesson/step" for steps).
using SourceLines = std::map<std::string, SourceLocation>;

// One pack source, read.
struct PackSource {
    std::string folder; // "World02"
    std::string packID;
    // An engineering pack stands alone: its kind says so and it depends on no course pack.
    bool engineering = false;
    SourceLocation where; // the file
    ContentPack pack;     // assets still without size and digest
    std::vector<SourceAsset> assets;
    SourceLines lines;
    // The profile IDs the steps use, which the library supplies unless the pack has its own.
    std::vector<std::string> libraryProfilesUsed;
    // Turned into the pack's programme once every pack is read, since its route runs
    // through the earlier packs.
    std::optional<SourceProgramme> programme;
};

struct CourseSource {
    CourseSettings settings;
    std::vector<AssessmentProfileDefinition> profileLibrary;
    std::vector<PackSource> packs; // in curriculum order
};

// The files of a course source folder, by path relative to it with "/" between folders.
class SourceFiles {
public:
    virtual ~SourceFiles() = default;
    // No value when there is no such file.
    virtual std::optional<std::string> read(const std::string& relativePath) const = 0;
};

// Files in a folder on disk, read without following links.
class FolderSourceFiles : public SourceFiles {
public:
    explicit FolderSourceFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::optional<std::string> read(const std::string& relativePath) const override;

private:
    std::filesystem::path folder_;
};

// Files held in memory, for tests.
class MemorySourceFiles : public SourceFiles {
public:
    explicit MemorySourceFiles(std::map<std::string, std::string> files) : files_(std::move(files)) {}
    std::optional<std::string> read(const std::string& relativePath) const override;

private:
    std::map<std::string, std::string> files_;
};

// Reads "course.yaml", "profiles.yaml" and, for each included pack, "<folder>.yaml". Throws
// SourceError with every finding that each source allows on its own.
CourseSource readCourse(const SourceFiles& files);

// The engineering example: "<folder>.yaml" read with the course's settings and profile library
// as the one pack of a course of its own, an engineering pack with the ID given.
CourseSource readEngineeringCourse(const SourceFiles& files, const std::string& folder,
                                   const std::string& packID);

} // namespace tonemoor::ContentGenerator
