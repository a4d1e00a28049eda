/*
 * Reads the YAML sources of a course into content packs that later steps can check and encode. The
 * shared settings and profile library come first, because the reader of each pack draws on them;
 * then one PackReader per pack fills its PackSource in place. Faults are thrown as SourceError,
 * caught close to the record they belong to and gathered in one Findings, so a single run reports
 * many of them; the entry points throw the whole collection at the end. Programme tables are kept
 * as written until all packs are read, because their routes may name lessons of other packs.
 */
#include "tools/content-generator/CourseSource.h"

#include "core/base/Files.h"
#include "core/base/NumberText.h"
#include "core/base/Text.h"
#include "core/content/BundledCurriculum.h"
#include "core/engine/lesson/LessonFlowResolver.h"
#include "core/engine/notation/NoteDisplayFormatter.h"
#include "tools/content-generator/MidiFileWriter.h"
#include "tools/content-generator/MusicNotation.h"
#include "tools/content-generator/YamlReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace tonemoor::ContentGenerator {

namespace fs = std::filesystem;

namespace {

// Short step-type words of the sources, beside the format's own raw texts.
constexpr std::array<std::pair<std::string_view, StepType>, 12> stepTypeWords{{
    {"ins", StepType::instruction},
    {"demo", StepType::demonstration},
    {"hw", StepType::hardwareAction},
    {"ns", StepType::noteSequence},
    {"cs", StepType::chordSequence},
    {"rx", StepType::rhythmExercise},
    {"vx", StepType::velocityExercise},
    {"gp", StepType::guidedPerformance},
    {"uc", StepType::unguidedChallenge},
    {"rf", StepType::reflectionConfirmation},
    {"wf", StepType::workflowCheck},
    {"res", StepType::result},
}};

// The short words are tried first, then the format's own raw texts, so "ns" and the raw text of
// the same type give the same result. An unknown word gives nullopt, which readStep turns into a
// fault at the step.
std::optional<StepType> stepTypeFromWord(std::string_view word) {
    for (const auto& [text, type] : stepTypeWords)
        if (word == text)
            return type;
    return fromRaw<StepType>(word);
}

// An unknown text is reported at the key's own value. The dereference at the end relies on fail
// throwing instead of returning.
template <class E> E enumValue(const YamlReader& reader, const YAML::Node& map, const char* key) {
    const std::string text = reader.text(map, key);
    const auto value = fromRaw<E>(text);
    if (!value)
        reader.fail(map[key], "\"" + text + "\" is not a known " + key);
    return *value;
}

// An absent key gives nullopt, but a key that is present goes through enumValue, so a misspelt
// value is a fault and is not taken for an absent one.
template <class E>
std::optional<E> optionalEnum(const YamlReader& reader, const YAML::Node& map, const char* key) {
    if (!reader.optionalText(map, key))
        return std::nullopt;
    return enumValue<E>(reader, map, key);
}

// "20-220" or "20–220" into its two ends.
// "20-220" into its two ends.
std::pair<double, double> tempoRange(const YamlReader& reader, const YAML::Node& map, const char* key) {
    const std::string text = reader.text(map, key);
    // The text is split at its first hyphen: in "20-220" the hyphen is at index 2, which leaves
    // "20" and "220". Without a hyphen both ends stay empty, so the one test below covers a
    // missing hyphen as well as an unreadable number.
    const auto dash = text.find('-');
    const auto low =
        dash == std::string::npos ? std::nullopt : parseNumber(std::string_view(text).substr(0, dash));
    const auto high =
        dash == std::string::npos ? std::nullopt : parseNumber(std::string_view(text).substr(dash + 1));
    if (!low || !high)
        reader.fail(map[key], "\"" + std::string(key) + "\" is a range such as 20-220");
    return {*low, *high};
}

// Used for the profiles of a pack and for the shared library, so both accept the same keys.
// Optional values stay unset when their key is absent, which keeps "not written" apart from a
// written zero.
AssessmentProfileDefinition readProfile(const YamlReader& reader, const YAML::Node& node) {
    reader.expectKeys(node,
                      {"id", "mode", "onset", "pass", "tempo", "release", "releaseAccuracy", "velocity",
                       "chordPitch", "chordSpread", "chordOverlap", "required"},
                      "an assessment profile");
    AssessmentProfileDefinition profile;
    profile.id = reader.text(node, "id");
    profile.mode = enumValue<AssessmentMode>(reader, node, "mode");
    profile.onsetToleranceBeats = reader.number(node, "onset");
    profile.passAccuracy = reader.number(node, "pass");
    // The range is one key in the source but two fields in the profile; std::tie assigns both from
    // the returned pair.
    std::tie(profile.minimumTempoBPM, profile.maximumTempoBPM) = tempoRange(reader, node, "tempo");
    profile.releaseToleranceBeats = reader.optionalNumber(node, "release");
    profile.velocityTolerance = reader.optionalInteger(node, "velocity");
    profile.chordPitchPolicy = optionalEnum<ChordPitchPolicy>(reader, node, "chordPitch");
    profile.chordSpreadToleranceBeats = reader.optionalNumber(node, "chordSpread");
    profile.minimumChordOverlapBeats = reader.optionalNumber(node, "chordOverlap");
    profile.requiredNoteIDs = reader.optionalWords(node, "required");
    profile.minimumReleaseAccuracy = reader.optionalNumber(node, "releaseAccuracy");
    return profile;
}

// The same name serves for reading the source and for the place named in findings: folder World02
// gives World02.yaml.
std::string sourceFileName(const std::string& folder) {
    return folder + ".yaml";
}

// Reads one pack source. It holds references to the course, the pack and the findings, so it must
// not outlive them; readPack makes one as a temporary for a single read. The pack is filled as
// records succeed, so what was read before a fault stays in it.
class PackReader {
public:
    // The YAML reader takes its file name from pack.where here, so the caller has to set that
    // before constructing the reader; otherwise findings would carry no file name.
    PackReader(const CourseSource& course, PackSource& pack, Findings& findings)
        : course_(course), pack_(pack), reader_(pack.where.file), findings_(findings) {}

    // The order of the sections matters and is independent of their order in the file. Profiles
    // come before lessons, because a step's default retries depend on its profile's mode; tracks
    // and lessons come before pieces, which look up both.
    void read(const std::string& text) {
        const YAML::Node root = reader_.load(text);
        reader_.expectKeys(root,
                           {"version", "capabilities", "compatibleProgressVersions", "attribution", "skills",
                            "worlds", "sideQuests", "lessons", "tracks", "profiles", "assets", "pieces",
                            "programme"},
                           "a pack source");
        // The manifest is not read through each, so a fault in it leaves this method and ends the
        // reading of this pack; readPack records it.
        readManifest(root);
        each(root, "skills", [&](const YAML::Node& node) { readSkill(node); });
        each(root, "worlds", [&](const YAML::Node& node) { readWorld(node); });
        each(root, "sideQuests", [&](const YAML::Node& node) { readSideQuest(node); });
        each(root, "profiles", [&](const YAML::Node& node) {
            auto profile = readProfile(reader_, node);
            // The ID has to be remembered before the profile is moved into the pack on the next
            // line.
            remember("profile", profile.id, node);
            pack_.pack.assessmentProfiles.push_back(std::move(profile));
        });
        each(root, "assets", [&](const YAML::Node& node) { readAsset(node); });
        // Tracks are passed over twice. This pass reads the ones written in music; the next places
        // them and cuts the excerpts, so an excerpt may stand above the track it is cut from.
        each(root, "tracks", [&](const YAML::Node& node) { readTrack(node); });
        each(root, "tracks", [&](const YAML::Node& node) { placeTrack(node); });
        each(root, "lessons", [&](const YAML::Node& node) { readLesson(node); });
        // Runs after the lessons, whose steps note the library profiles they use, and before the
        // pieces, whose anchors are written into a profile. That profile must already be in the
        // pack, so that the pack's copy changes and the shared library does not.
        addLibraryProfiles();
        if (root["pieces"]) {
            // The list is created as soon as the key is present, so "pieces" with no readable
            // entry still gives an empty list and not an absent one. readPiece dereferences it
            // without a test.
            pack_.pack.pieces.emplace();
            each(root, "pieces", [&](const YAML::Node& node) { readPiece(node); });
        }
        // Only the table itself is read here. Its step references are looked up by
        // resolveProgramme once every pack of the course is known.
        if (root["programme"]) {
            try {
                readProgramme(root["programme"]);
            } catch (const SourceError& error) {
                findings_.add(error);
            }
        }
    }

private:
    // Reads each entry on its own, so that one faulty record does not hide the next.
    template <class Read> void each(const YAML::Node& root, const char* key, Read read) {
        // When the list itself cannot be read, the fault is recorded and entries stays empty, so
        // the loop below does nothing and the next section is still read.
        std::vector<YAML::Node> entries;
        try {
            entries = reader_.list(root, key);
        } catch (const SourceError& error) {
            findings_.add(error);
        }
        for (const auto& entry : entries) {
            try {
                read(entry);
            } catch (const SourceError& error) {
                findings_.add(error);
            }
        }
    }

    // Keeps the first place of each ID. The kind is part of the key, so a skill and a lesson may
    // share an ID while two skills may not. A duplicate is added as a finding and not thrown, so
    // the rest of the record is still read and its own faults show up in the same run.
    void remember(const std::string& kind, const std::string& id, const YAML::Node& node) {
        // try_emplace leaves an existing entry as it is, so on a duplicate the entry still holds
        // the first place and the message can name that line.
        const auto [entry, added] = pack_.lines.try_emplace(kind + ":" + id, reader_.at(node));
        if (!added)
            findings_.add(reader_.at(node), "duplicate " + kind + " ID " + id + " (first written at line " +
                                                std::to_string(entry->second.line) + ")");
    }

    // Combines the course settings with what the pack source says for itself. The ID comes from
    // the caller, not from the source text.
    void readManifest(const YAML::Node& root) {
        const CourseSettings& settings = course_.settings;
        PackManifest& manifest = pack_.pack.manifest;
        manifest.id = pack_.packID;
        manifest.version = reader_.text(root, "version");
        manifest.schemaVersion = settings.schemaVersion;
        manifest.minimumAppVersion = settings.minimumAppVersion;
        manifest.requiredCapabilities = settings.capabilities;
        // Extra capabilities follow the course's own in written order, and one that is already in
        // the list is skipped. With course capabilities a and b and extras b and c, the result is
        // a, b, c.
        for (const auto& extra : reader_.words(root, "capabilities"))
            if (std::find(manifest.requiredCapabilities.begin(), manifest.requiredCapabilities.end(),
                          extra) == manifest.requiredCapabilities.end())
                manifest.requiredCapabilities.push_back(extra);
        // An attribution in the pack replaces the course's text; the two are not joined.
        manifest.attribution = reader_.optionalText(root, "attribution").value_or(settings.attribution);
        manifest.compatibleProgressVersions = reader_.optionalWords(root, "compatibleProgressVersions");
        manifest.kind = pack_.engineering ? ContentPackKind::engineering : settings.kind;
        // An engineering pack stands outside the curriculum order, so it leaves before the
        // dependencies are set.
        if (pack_.engineering)
            return;
        // Every earlier pack of the course: any world may build on any skill taught before it.
        std::vector<PackDependency> dependencies;
        // The walk stops at this pack's own entry. With packs A, B and C in that order, C depends
        // on A and B, and B on A alone. The order of includedPacks therefore decides the
        // dependencies, each with the same minimum version from the settings.
        for (const auto& entry : BundledCurriculum::includedPacks()) {
            if (entry.packID == pack_.packID)
                break;
            dependencies.push_back({entry.packID, settings.dependencyMinimumVersion});
        }
        // The first pack has nothing before it, and its dependencies stay unset instead of
        // becoming an empty list.
        if (!dependencies.empty())
            manifest.dependencies = std::move(dependencies);
    }

    // The ID is remembered before the other fields are read, so a skill that fails further down
    // still holds its ID and a second one with the same ID is still reported.
    void readSkill(const YAML::Node& node) {
        reader_.expectKeys(node,
                           {"id", "evidence", "prerequisites", "tags", "refresh", "passes", "performPass",
                            "policy", "independent", "readinessSteps"},
                           "a skill");
        SkillDefinition skill;
        skill.id = reader_.text(node, "id");
        remember("skill", skill.id, node);
        skill.prerequisites = reader_.words(node, "prerequisites");
        skill.evidenceRequirements = reader_.words(node, "evidence");
        skill.practiceTags = reader_.words(node, "tags");
        // These settings stay unset when their key is absent, so the pack can tell "not written"
        // from a written 0 or false.
        skill.refreshAfterDays = reader_.optionalInteger(node, "refresh");
        skill.minimumIndependentPasses = reader_.optionalInteger(node, "passes");
        skill.requiresPerformPass = reader_.optionalFlag(node, "performPass");
        skill.readinessRequirementPolicy = optionalEnum<ReadinessRequirementPolicy>(reader_, node, "policy");
        skill.requiresIndependentReadiness = reader_.optionalFlag(node, "independent");
        skill.requiredReadinessStepIDs = reader_.optionalWords(node, "readinessSteps");
        pack_.pack.skills.push_back(std::move(skill));
    }

    // Lesson and skill IDs are copied as written and not looked up here, so a world may name
    // lessons that stand anywhere in the file or skills of another pack.
    void readWorld(const YAML::Node& node) {
        reader_.expectKeys(node, {"id", "title", "prerequisites", "lessons", "required"}, "a world");
        WorldDefinition world;
        world.id = reader_.text(node, "id");
        remember("world", world.id, node);
        world.title = reader_.text(node, "title");
        world.prerequisiteSkills = reader_.words(node, "prerequisites");
        world.coreLessonIDs = reader_.words(node, "lessons");
        world.requiredCoreOutcomes = reader_.words(node, "required");
        pack_.pack.worlds.push_back(std::move(world));
    }

    // Like a world, a side quest keeps its references as plain IDs. The parent world is not looked
    // up at this point, so a wrong world ID causes no finding here.
    void readSideQuest(const YAML::Node& node) {
        reader_.expectKeys(node, {"id", "world", "purpose", "prerequisites", "lessons", "outcomes"},
                           "a side quest");
        SideQuestDefinition quest;
        quest.id = reader_.text(node, "id");
        remember("sideQuest", quest.id, node);
        quest.parentWorldID = reader_.text(node, "world");
        quest.purpose = reader_.text(node, "purpose");
        quest.prerequisiteSkills = reader_.words(node, "prerequisites");
        quest.lessonIDs = reader_.words(node, "lessons");
        quest.outcomes = reader_.words(node, "outcomes");
        pack_.pack.sideQuests.push_back(std::move(quest));
    }

    // An asset with "midi" gets its bytes here, built from written music with the same steps as a
    // track; without it the bytes are left empty. Nothing is added to the pack until the end, so
    // an asset whose music is faulty appears neither in the manifest nor among the assets.
    void readAsset(const YAML::Node& node) {
        reader_.expectKeys(node, {"id", "path", "midi"}, "an asset");
        SourceAsset asset{reader_.text(node, "id"), reader_.text(node, "path"), reader_.at(node), {}};
        remember("asset", asset.id, node);
        if (const YAML::Node midi = node["midi"]) {
            reader_.expectKeys(midi, {"tempo", "meter", "music"}, "the music of a MIDI asset");
            if (!asset.path.ends_with(".mid"))
                reader_.fail(node["path"], "a MIDI asset's path ends with .mid");
            TrackDefinition track;
            // The track is a temporary carrier for the MIDI writer. It takes the asset's ID so
            // that the findings of checkReach name the asset.
            track.id = asset.id;
            track.tempoMap = readTempo(midi);
            // readTempo also accepts a list of changes, which is right for tracks; a MIDI asset is
            // limited to a single entry.
            if (track.tempoMap.size() != 1)
                reader_.fail(midi["tempo"], "a MIDI asset keeps one tempo");
            const MeterChange meter = readMeter(midi);
            track.meterMap = {meter};
            const std::string block = reader_.text(midi, "music");
            SourceLocation first = reader_.at(midi["music"]);
            first.line += block.find('\n') != std::string::npos ? 1 : 0;
            std::vector<int> noteLines;
            track.notes = notesOf(readMusic(block, barBeats(meter), first), noteLines);
            checkReach(track, noteLines);
            asset.bytes = standardMidiFile(track);
        }
        // The manifest entry copies the ID and path, so it has to be made before the asset is
        // moved on the next line.
        pack_.pack.manifest.assets.push_back({asset.id, asset.path, 0, ""});
        pack_.assets.push_back(std::move(asset));
    }

    // Tracks written in music; excerpts are cut once every written track is known.
    void readTrack(const YAML::Node& node) {
        reader_.expectKeys(
            node, {"id", "tempo", "meter", "music", "phrases", "panel", "from", "section", "bars", "hands"},
            "a track");
        const std::string id = reader_.text(node, "id");
        // An excerpt is left to placeTrack. Returning before remember matters: readExcerpt
        // remembers the ID itself, and doing it here too would report every excerpt as its own
        // duplicate.
        if (node["from"])
            return;
        remember("track", id, node);
        // The ID counts as unreadable from here until the last line of this method. If anything
        // between throws, it stays in the set, and readExcerpt can then keep quiet about excerpts
        // of a track whose fault is already recorded.
        unreadable_.insert(id);
        TrackDefinition track;
        track.id = id;
        track.tempoMap = readTempo(node);
        const MeterChange meter = readMeter(node);
        track.meterMap = {meter};
        const YAML::Node music = node["music"];
        if (!music)
            reader_.fail(node, "track " + id + " needs \"music\" (or \"from\" for an excerpt)");
        // The text, its bar length and the place of its first line go to readMusic together, so
        // that its notes and faults carry line numbers of the YAML file and not of the block.
        const std::string block = reader_.scalar(music, "\"music\"");
        // A block scalar starts on the line after its key.
        SourceLocation first = reader_.at(music);
        first.line += block.find('\n') != std::string::npos ? 1 : 0;
        const auto voices = readMusic(block, barBeats(meter), first);
        // Filled by notesOf alongside the notes: entry i is the source line of note i, which
        // checkReach needs for its findings.
        std::vector<int> noteLines;
        track.notes = notesOf(voices, noteLines);
        checkReach(track, noteLines);
        track.sections = sectionsOf(node, voices, id);
        // Panel actions are read last because "afterBar" searches the track's notes for a rest and
        // takes the bar length from its meter, so both must be set.
        if (node["panel"])
            track.panelActions = readPanelActions(node, track);
        // emplace keeps the first track when an ID is written twice. The ID is held in its own
        // variable, so it is still usable on the next line after the track has been moved.
        written_.emplace(id, std::move(track));
        unreadable_.erase(id);
    }

    // Tracks keep their source order, excerpts among them.
    void placeTrack(const YAML::Node& node) {
        if (node["from"])
            return readExcerpt(node);
        // A track that failed in the first pass is not in written_ and is passed over without
        // another finding. One that was read is copied and not moved, because later excerpts still
        // need the original.
        const auto found = written_.find(reader_.text(node, "id"));
        if (found != written_.end())
            pack_.pack.tracks.push_back(found->second);
    }

    // Accepts one number or a list of changes. "tempo: 96" becomes a single change at beat 0 with
    // 96; in a list each change gives its own beat, which is stored as written.
    std::vector<TempoChange> readTempo(const YAML::Node& node) {
        const YAML::Node tempo = node["tempo"];
        if (!tempo)
            reader_.fail(node, "a track needs a \"tempo\" in quarter notes per minute");
        if (!tempo.IsSequence())
            return {{0, reader_.number(node, "tempo")}};
        std::vector<TempoChange> map;
        for (const auto& change : tempo) {
            reader_.expectKeys(change, {"beat", "bpm"}, "a tempo change");
            map.push_back({reader_.number(change, "beat"), reader_.number(change, "bpm")});
        }
        return map;
    }

    // Returns one meter that starts at beat 0 and holds for the whole track, 4/4 when the key is
    // absent. Other methods read the front of the meter map on the strength of this.
    MeterChange readMeter(const YAML::Node& node) {
        const std::string text = reader_.optionalText(node, "meter").value_or("4/4");
        const auto slash = text.find('/');
        // Without a slash, substr(0, npos) is the whole text. "3" therefore gives a numerator but
        // no denominator, and the test below rejects it.
        const auto numerator = parseInteger(std::string_view(text).substr(0, slash));
        const auto denominator = slash == std::string::npos
                                     ? std::nullopt
                                     : parseInteger(std::string_view(text).substr(slash + 1));
        if (!numerator || !denominator || *numerator < 1 || *numerator > 32 ||
            (*denominator != 1 && *denominator != 2 && *denominator != 4 && *denominator != 8 &&
             *denominator != 16))
            reader_.fail(node["meter"], "\"meter\" is written like 3/4: 1–32 over 1, 2, 4, 8 or 16");
        return {0, *numerator, *denominator};
    }

    // Beats are quarter notes whatever the denominator is: 3/4 gives 3 * 4 / 4 = 3 beats, and 6/8
    // gives 6 * 4 / 8 = 3 as well.
    static double barBeats(const MeterChange& meter) {
        return static_cast<double>(meter.numerator) * 4 / static_cast<double>(meter.denominator);
    }

    // Note IDs count per voice kind in writing order ("r1", "l1", "b1"), so adding a note to
    // one hand never renames the other hand's notes; chords are "rc1", "lc1", "bc1".
    static std::vector<TrackNote> notesOf(const std::vector<WrittenVoice>& voices, std::vector<int>& lines) {
        // Each note is paired with its source line, so that the sort below moves both together.
        // IDs are given before the sort: a right hand at beats 0 and 4 with a left hand at beat 2
        // ends up as r1, l1, r2.
        std::vector<std::pair<TrackNote, int>> placed;
        std::map<char, std::size_t> noteCounts;
        std::map<char, std::size_t> chordCounts;
        for (const auto& voice : voices) {
            const char prefix = voice.kind == VoiceKind::rightHand  ? 'r'
                                : voice.kind == VoiceKind::leftHand ? 'l'
                                                                    : 'b';
            // Chord numbers of the music are looked up within one voice, so the map starts afresh
            // for each voice while chordCounts runs on. The first chord of a second right-hand
            // voice, after one with two chords, becomes rc3.
            std::map<std::size_t, std::string> chordIDs;
            for (const auto& written : voice.notes) {
                TrackNote note;
                // The count belongs to the prefix and not to the voice: two right-hand voices of
                // three and two notes give r1 to r3 and r4 to r5, with no ID used twice.
                note.id = prefix + std::to_string(++noteCounts[prefix]);
                note.pitch = written.pitch;
                note.startBeat = written.startBeat;
                note.durationBeats = written.durationBeats;
                note.part = voice.kind == VoiceKind::backing ? "backing" : "player";
                if (written.chord) {
                    auto [entry, added] = chordIDs.try_emplace(*written.chord);
                    if (added)
                        entry->second = std::string(1, prefix) + "c" + std::to_string(++chordCounts[prefix]);
                    note.chordGroupID = entry->second;
                }
                note.targetVelocity = written.targetVelocity;
                // Backing notes keep no hand; they are told apart by their part, "backing".
                if (voice.kind != VoiceKind::backing)
                    note.hand = voice.kind == VoiceKind::rightHand ? NoteHand::right : NoteHand::left;
                note.finger = written.finger;
                note.spelling = written.spelling;
                placed.emplace_back(std::move(note), written.line);
            }
        }
        // In time order; notes that start together keep their writing order.
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto& a, const auto& b) { return a.first.startBeat < b.first.startBeat; });
        std::vector<TrackNote> notes;
        // Splits the sorted pairs into two lists of equal length, so lines[i] stays the source
        // line of notes[i].
        for (auto& [note, line] : placed) {
            notes.push_back(std::move(note));
            lines.push_back(line);
        }
        return notes;
    }

    // What two hands can play: no key pressed twice at once, and no hand stretched over more
    // than an octave at any moment. A wrong octave digit in a chord shows up here.
    void checkReach(const TrackDefinition& track, const std::vector<int>& lines) {
        // Beats are sums of floating-point durations, so two notes that meet on paper can differ
        // by a tiny amount. The slack keeps such a rounding difference from counting as an
        // overlap.
        constexpr double slack = 1e-9;
        const auto& notes = track.notes;
        const auto name = [](const TrackNote& note) {
            return NoteDisplayFormatter::pitchName(note.pitch, NoteSpellingPreference::automatic,
                                                   note.spelling, true);
        };
        // Compares each player note, as the onset, with the notes already sounding when it begins.
        // Problems are added as findings and not thrown, so one track can report several and is
        // still read to its end.
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const TrackNote& onset = notes[i];
            if (!onset.isPlayer())
                continue;
            // The finding points to the line on which the later note was written, which is why the
            // two lists must keep the same order.
            const SourceLocation where{reader_.file(), lines[i]};
            const std::string beat = doubleDescription(onset.startBeat);
            for (std::size_t j = 0; j < notes.size(); ++j) {
                const TrackNote& other = notes[j];
                // Each pair once: at the later onset, or at the second note of a chord.
                const bool before = other.startBeat < onset.startBeat - slack ||
                                    (j < i && other.startBeat <= onset.startBeat + slack);
                // A note that ends exactly where the next begins no longer sounds: start 0 and
                // length 1 against an onset at beat 1 gives 1 <= 1 + slack, and the pair is
                // skipped. Backing notes are left out on both sides.
                if (!other.isPlayer() || !before ||
                    other.startBeat + other.durationBeats <= onset.startBeat + slack)
                    continue;
                // The hand is not looked at here, because two hands cannot share one key either.
                if (other.pitch == onset.pitch)
                    findings_.add(where, "track " + track.id + ": " + name(onset) + " is played at beat " +
                                             beat + " while it still sounds");
                // Pitches count semitones, so a difference of 12 is an octave and still allowed,
                // while 13 is reported. Only notes of the same hand are compared.
                if (other.hand == onset.hand && std::abs(other.pitch - onset.pitch) > 12)
                    findings_.add(where, "track " + track.id + ": at beat " + beat +
                                             " one hand would reach from " + name(other) + " to " +
                                             name(onset) + ", more than an octave");
            }
        }
    }

    std::vector<TrackSection> sectionsOf(const YAML::Node& node, const std::vector<WrittenVoice>& voices,
                                         const std::string& id) {
        // Finds the track's length and the phrase marks that its voices agree on. A voice with no
        // marks takes no part in the comparison, so one marked line is enough for the whole track.
        double end = 0;
        // Points into the voices given by the caller, which stay in place for the whole call;
        // nothing is copied until the bounds are built.
        const std::vector<double>* marks = nullptr;
        for (const auto& voice : voices) {
            // The longest voice sets the end, so a voice that stops early does not shorten the
            // track.
            end = std::max(end, voice.endBeat);
            if (voice.phraseEnds.empty())
                continue;
            if (marks && *marks != voice.phraseEnds)
                reader_.fail(node["music"], "every line of track " + id +
                                                " that marks phrases with \"||\" "
                                                "must mark the same bar lines");
            marks = &voice.phraseEnds;
        }
        // Bounds run from 0 to the end with the inner marks between them; a mark at either edge
        // opens no phrase. With an end of 32 and marks at 16 and 32, the bounds are 0, 16, 32,
        // which makes two phrases.
        std::vector<double> bounds{0};
        if (marks)
            for (const double mark : *marks)
                if (mark > 0 && mark < end)
                    bounds.push_back(mark);
        bounds.push_back(end);
        std::vector<std::string> names = reader_.words(node, "phrases");
        const std::size_t phrases = bounds.size() - 1;
        // Unnamed phrases take the letters a, b and so on. A track with a single phrase and no
        // names gets none, and is left with the section "whole" alone.
        if (names.empty() && phrases > 1)
            for (std::size_t i = 0; i < phrases; ++i)
                names.push_back(std::string(1, static_cast<char>('a' + std::min<std::size_t>(i, 25))));
        // After this test the names either match the phrases one to one or are empty, so bounds[i
        // + 1] below is within range.
        if (!names.empty() && names.size() != phrases)
            reader_.fail(node["phrases"], "track " + id + " names " + std::to_string(names.size()) +
                                              " phrases but its music marks " + std::to_string(phrases) +
                                              " with \"||\"");
        std::vector<TrackSection> sections;
        for (std::size_t i = 0; i < names.size(); ++i)
            sections.push_back({names[i], bounds[i], bounds[i + 1]});
        // "whole" has to stay the last section: readExcerpt takes the end of the track from
        // sections.back().
        sections.push_back({"whole", 0, end});
        return sections;
    }

    // Panel actions; "afterBar: N" places one in the rest that holds the end of bar N: half
    // a beat before the next note, with a lead of the rest's length less one beat.
    std::vector<A50PanelAction> readPanelActions(const YAML::Node& node, const TrackDefinition& track) {
        std::vector<A50PanelAction> actions;
        // The track's one meter gives the bar length, so "afterBar: 4" in 4/4 means the boundary
        // at beat 16.
        const double bar = barBeats(track.meterMap.front());
        for (const auto& entry : reader_.list(node, "panel")) {
            reader_.expectKeys(
                entry, {"id", "control", "beat", "afterBar", "lead", "target", "prerequisite", "observe"},
                "a panel action");
            A50PanelAction action;
            action.id = reader_.text(entry, "id");
            action.controlID = reader_.text(entry, "control");
            action.targetValue = reader_.text(entry, "target");
            action.prerequisiteValue = reader_.optionalText(entry, "prerequisite");
            // An action that does not say how it is observed is taken as one observed on the
            // display.
            action.observation = optionalEnum<A50ActionObservation>(reader_, entry, "observe")
                                     .value_or(A50ActionObservation::display);
            action.beat = reader_.optionalNumber(entry, "beat");
            action.leadBeats = reader_.optionalNumber(entry, "lead").value_or(0);
            if (const auto afterBar = reader_.optionalInteger(entry, "afterBar")) {
                // "afterBar" works out both the beat and the lead, so writing either of them
                // beside it is a contradiction and is refused instead of one silently winning.
                if (action.beat || entry["lead"])
                    reader_.fail(entry, "a panel action takes \"beat\" and \"lead\", or \"afterBar\"");
                const double boundary = static_cast<double>(*afterBar) * bar;
                // The rest begins where the last note that started before the boundary ends, and
                // lasts until the first onset at or after it. Both are taken over all player
                // notes, so the hands must rest together.
                double restStart = 0;
                std::optional<double> nextOnset;
                for (const auto& note : track.notes) {
                    if (!note.isPlayer())
                        continue;
                    if (note.startBeat < boundary)
                        restStart = std::max(restStart, note.startBeat + note.durationBeats);
                    else if (!nextOnset || note.startBeat < *nextOnset)
                        nextOnset = note.startBeat;
                }
                // A rest that starts after the boundary means a note is held across the bar line.
                // The minimum of 1.5 beats keeps the lead worked out below at half a beat or more.
                if (!nextOnset || restStart > boundary || *nextOnset - restStart < 1.5)
                    reader_.fail(entry, "panel action " + action.id +
                                            " needs a rest of at least 1.5 beats "
                                            "around the end of bar " +
                                            std::to_string(*afterBar) + " with a note after it");
                // With the boundary at 16, the last note ending at 14 and the next at 17, the rest
                // is 3 beats long. The action falls on 16.5 with a lead of 2, so it begins at
                // 14.5, half a beat clear of the music at either end.
                action.beat = *nextOnset - 0.5;
                action.leadBeats = *nextOnset - restStart - 1;
            }
            actions.push_back(std::move(action));
        }
        return actions;
    }

    // Cuts a new track out of one written in music, by section, by bars or whole, and optionally
    // by hand. Times are moved so that the excerpt begins at beat 0.
    void readExcerpt(const YAML::Node& node) {
        const std::string id = reader_.text(node, "id");
        remember("track", id, node);
        if (node["music"] || node["phrases"] || node["panel"])
            reader_.fail(node, "excerpt " + id + " takes its music from its \"from\" track");
        const std::string from = reader_.text(node, "from");
        // Only tracks written in music are searched, so an excerpt cannot be cut from another
        // excerpt, even one placed before it.
        const auto source = written_.find(from);
        if (source == written_.end() && unreadable_.contains(from))
            return; // its own fault is reported already
        if (source == written_.end())
            reader_.fail(node["from"], "excerpt " + id + " names unknown track " + from +
                                           " (excerpts are cut from tracks written in music)");
        const TrackDefinition& whole = source->second;
        double start = 0;
        // The last section is "whole", as sectionsOf leaves it, so this is the length of the
        // source track and the default when neither a section nor bars are given.
        double end = whole.sections.back().endBeat;
        if (const auto section = reader_.optionalText(node, "section")) {
            const auto found = std::find_if(whole.sections.begin(), whole.sections.end(),
                                            [&](const TrackSection& s) { return s.id == *section; });
            if (found == whole.sections.end())
                reader_.fail(node["section"], "track " + from + " has no section " + *section);
            start = found->startBeat;
            end = found->endBeat;
        }
        if (const auto bars = reader_.optionalText(node, "bars")) {
            const double bar = barBeats(whole.meterMap.front());
            const auto dash = bars->find('-');
            const auto first = parseInteger(std::string_view(*bars).substr(0, dash));
            // A single number stands for one bar: "3" in 4/4 gives beats 8 to 12, while "3-4"
            // gives 8 to 16.
            const auto last =
                dash == std::string::npos ? first : parseInteger(std::string_view(*bars).substr(dash + 1));
            if (!first || !last || *first < 1 || *last < *first ||
                static_cast<double>(*last) * bar > end + 1e-9 || node["section"])
                reader_.fail(node["bars"], "\"bars\" is a range such as 1-4 within track " + from +
                                               ", instead of a section");
            // Bars are counted from 1 and the last one is included, so the start takes one off the
            // first bar and the end does not.
            start = static_cast<double>(*first - 1) * bar;
            end = static_cast<double>(*last) * bar;
        }
        std::optional<std::vector<std::string>> hands = reader_.optionalWords(node, "hands");
        TrackDefinition excerpt;
        excerpt.id = id;
        excerpt.meterMap = whole.meterMap;
        // Of the changes up to the start the last one wins and moves to beat 0; later ones are
        // shifted. Changes at 0, 8 and 12 with 80, 90 and 100, cut from 8 to 16, give 90 at beat 0
        // and 100 at beat 4. This needs the source's changes to be in beat order.
        for (const auto& change : whole.tempoMap) {
            if (change.startBeat <= start)
                excerpt.tempoMap = {{0, change.bpm}};
            else if (change.startBeat < end)
                excerpt.tempoMap.push_back({change.startBeat - start, change.bpm});
        }
        // A tempo of its own replaces the inherited map entirely, and the beats of its changes
        // count from the start of the excerpt.
        if (node["tempo"])
            excerpt.tempoMap = readTempo(node);
        for (const auto& note : whole.notes) {
            // Leaves out notes that end by the start or begin at the end. The tolerance keeps a
            // neighbouring note that only touches the edge from being treated as part of the
            // excerpt.
            if (note.startBeat + note.durationBeats <= start + 1e-9 || note.startBeat >= end - 1e-9)
                continue;
            // The hand is tested before the cut, so a long note of a hand that was not chosen may
            // cross the edge without a fault.
            if (hands && !handSelected(*hands, note, node))
                continue;
            // A chosen note that crosses an edge is refused instead of shortened, since a
            // shortened note would no longer be what the source track says.
            if (note.startBeat < start - 1e-9 || note.startBeat + note.durationBeats > end + 1e-9)
                reader_.fail(node, "excerpt " + id + " would cut note " + note.id + " of track " + from);
            // Only the start changes. The copy keeps its ID, so the notes of an excerpt may begin
            // at r9 and skip numbers, and "required" notes are named by the source track's IDs.
            TrackNote copy = note;
            copy.startBeat -= start;
            excerpt.notes.push_back(std::move(copy));
        }
        // The named phrases of the source track are not carried over; an excerpt has the one
        // section "whole", counted from its own beat 0.
        excerpt.sections = {{"whole", 0, end - start}};
        pack_.pack.tracks.push_back(std::move(excerpt));
    }

    bool handSelected(const std::vector<std::string>& hands, const TrackNote& note, const YAML::Node& node) {
        // Every word is checked before the note is matched, so a misspelt hand is reported even
        // when another word already selects the note.
        for (const auto& word : hands)
            if (word != "RH" && word != "LH" && word != "BK")
                reader_.fail(node["hands"], "\"hands\" lists RH, LH or BK");
        const std::string word = note.part == "backing" ? "BK" : note.hand == NoteHand::left ? "LH" : "RH";
        return std::find(hands.begin(), hands.end(), word) != hands.end();
    }

    // A repertoire piece: its guide texts, its chapters (sections of its track, written
    // "<id> <title>"), its control windows, and the anchors that its perform step's
    // profile requires, written "<pitch>@<beat>" and turned into the track's note IDs.
    void readPiece(const YAML::Node& node) {
        reader_.expectKeys(node,
                           {"id", "title", "lesson", "track", "step", "mood", "colour", "attribution",
                            "story", "setup", "transition", "ending", "variation", "panelPolicy", "sections",
                            "windows", "anchors"},
                           "a piece");
        RepertoirePieceDefinition piece;
        piece.id = reader_.text(node, "id");
        remember("piece", piece.id, node);
        piece.title = reader_.text(node, "title");
        piece.lessonID = reader_.text(node, "lesson");
        piece.trackID = reader_.text(node, "track");
        piece.stepID = reader_.text(node, "step");
        piece.mood = reader_.text(node, "mood");
        piece.colour = reader_.text(node, "colour");
        piece.attribution = reader_.text(node, "attribution");
        piece.story = reader_.text(node, "story");
        piece.setup = reader_.text(node, "setup");
        piece.transition = reader_.text(node, "transition");
        piece.ending = reader_.text(node, "ending");
        piece.variation = reader_.text(node, "variation");
        piece.panelPolicy = reader_.text(node, "panelPolicy");
        // Searches the tracks already placed in the pack, so a piece may use an excerpt as well as
        // a written track. The iterator stays valid because no track is added while pieces are
        // read.
        const auto track = std::find_if(pack_.pack.tracks.begin(), pack_.pack.tracks.end(),
                                        [&](const TrackDefinition& t) { return t.id == piece.trackID; });
        if (track == pack_.pack.tracks.end())
            reader_.fail(node["track"], "piece " + piece.id + " names unknown track " + piece.trackID);
        for (const auto& entry : reader_.list(node, "sections")) {
            const std::string text = reader_.scalar(entry, "a section");
            // The first space parts the section ID from its title: "a Opening theme" gives the ID
            // a and the title Opening theme. The title may contain further spaces.
            const auto space = text.find(' ');
            const std::string id = text.substr(0, space);
            const auto section = std::find_if(track->sections.begin(), track->sections.end(),
                                              [&](const TrackSection& s) { return s.id == id; });
            // The missing space has to be refused before the title is taken, since substr with
            // npos as its start would throw an exception that is not a SourceError.
            if (space == std::string::npos || section == track->sections.end())
                reader_.fail(entry, "a piece section is a section ID of track " + piece.trackID +
                                        " followed by its title");
            // Start and end are copied from the track's section, so the source never repeats beats
            // that the music already fixes.
            piece.sections.push_back(
                {id, std::string(Text::trimmed(text.substr(space))), section->startBeat, section->endBeat});
        }
        for (const auto& entry : reader_.list(node, "windows")) {
            reader_.expectKeys(entry, {"start", "end", "purpose"}, "a control window");
            piece.controlWindows.push_back({reader_.number(entry, "start"), reader_.number(entry, "end"),
                                            reader_.text(entry, "purpose")});
        }
        // The anchors go into the assessment profile and not into the piece, and the piece is
        // added only when they all resolve.
        setAnchors(node, piece, *track);
        pack_.pack.pieces->push_back(std::move(piece));
    }

    // Follows the piece to its lesson, from there to its step and on to that step's profile, then
    // writes the anchors' note IDs into the profile as its required notes.
    void setAnchors(const YAML::Node& node, const RepertoirePieceDefinition& piece,
                    const TrackDefinition& track) {
        const auto lesson = std::find_if(pack_.pack.lessons.begin(), pack_.pack.lessons.end(),
                                         [&](const LessonDefinition& l) { return l.id == piece.lessonID; });
        const StepDefinition* step = nullptr;
        if (lesson != pack_.pack.lessons.end())
            for (const auto& candidate : lesson->steps)
                if (candidate.id == piece.stepID)
                    step = &candidate;
        // A step without a profile gives the anchors nowhere to go, so it is refused along with an
        // unknown lesson or step.
        if (!step || !step->assessmentProfileID)
            reader_.fail(node["step"], "piece " + piece.id + " names no step of lesson " + piece.lessonID +
                                           " that plays with a profile");
        // Taken as a reference that can be changed, because the last line writes into the profile
        // found here. Library profiles in use are already copied into this list, so only this
        // pack's copy is altered.
        auto& profiles = pack_.pack.assessmentProfiles;
        const auto profile = std::find_if(profiles.begin(), profiles.end(),
                                          [&](const auto& p) { return p.id == *step->assessmentProfileID; });
        // A profile that already has required notes is refused. That also stops two pieces from
        // sharing a profile, because the first one fills it and the second would overwrite its
        // anchors.
        if (profile == profiles.end() || profile->requiredNoteIDs)
            reader_.fail(node["anchors"],
                         "the anchors of piece " + piece.id +
                             " go to a profile of this pack that lists no \"required\" notes");
        std::vector<std::string> ids;
        for (const auto& anchor : reader_.words(node, "anchors")) {
            const auto at = anchor.find('@');
            // The text after the @ is the beat within the track, so "E4@16" asks for the pitch E4
            // starting at beat 16. Without an @ there is no beat, and the anchor fails below.
            const auto beat = at == std::string::npos ? std::nullopt : parseNumber(anchor.substr(at + 1));
            std::optional<WrittenVoice> pitch;
            if (beat)
                try {
                    // The pitch goes through the same reader as the tracks' music, so anchors and
                    // tracks spell pitches alike; E4@16 is read as "RH: E4w". A pitch it cannot
                    // read is caught and left empty, so it ends in the anchor message below and
                    // not in one about music the author never wrote.
                    const auto voices = readMusic("RH: " + anchor.substr(0, at) + "w", 4, reader_.at(node));
                    pitch = voices.front();
                } catch (const SourceError&) {
                }
            const auto note =
                !pitch ? track.notes.end()
                       : std::find_if(track.notes.begin(), track.notes.end(), [&](const TrackNote& n) {
                             // Part, pitch and start must all match. A backing note on the same
                             // key and beat is passed over, because the player cannot be asked for
                             // it.
                             return n.part == "player" && n.pitch == pitch->notes.front().pitch &&
                                    std::abs(n.startBeat - *beat) < 1e-9;
                         });
            if (note == track.notes.end())
                reader_.fail(node["anchors"], "anchor \"" + anchor + "\" is no player note of track " +
                                                  track.id + " (written like E4@16)");
            ids.push_back(note->id);
        }
        if (ids.empty())
            reader_.fail(node, "piece " + piece.id + " needs \"anchors\"");
        // Assigned only after every anchor was found, so a faulty anchor leaves the profile
        // without a partial list.
        profile->requiredNoteIDs = ids;
    }

    // The programme table as written; see resolveProgramme.
    void readProgramme(const YAML::Node& node) {
        reader_.expectKeys(node, {"worlds", "sources", "functions", "playing"}, "the programme");
        // Built in a local variable and handed to the pack on the last line. A faulty row
        // therefore leaves the pack without a programme, and resolveProgramme is not run on half a
        // table.
        SourceProgramme programme;
        programme.where = reader_.at(node);
        programme.worlds = reader_.words(node, "worlds");
        if (const YAML::Node sources = node["sources"]) {
            reader_.expectMap(sources, "\"sources\"");
            for (const auto& entry : sources)
                programme.sources[reader_.scalar(entry.first, "a source name")] =
                    reader_.scalar(entry.second, "a source address");
        }
        // Turns a table row into its texts and checks the number of columns, which makes the fixed
        // indices below valid. A row that is not a list yields no texts and so fails the same
        // test.
        const auto cells = [&](const YAML::Node& row, std::size_t least, std::size_t most, const char* what) {
            std::vector<std::string> texts;
            if (row.IsSequence())
                for (const auto& cell : row)
                    texts.push_back(reader_.scalar(cell, what));
            if (texts.size() < least || texts.size() > most)
                reader_.fail(row, std::string(what) + " has " + std::to_string(least) +
                                      (least == most ? "" : " or " + std::to_string(most)) + " columns");
            return texts;
        };
        for (const auto& row : reader_.list(node, "functions")) {
            const auto c = cells(row, 10, 11, "a function row");
            // Columns are taken by position. Columns 5 to 7, counted from 0, are the route in the
            // order introduction, guided, application, which resolveProgramme relies on; the
            // eleventh column, the brief, may be left out.
            SourceFunctionRow function{
                c[0],           c[1], c[2],
                c[3],           c[4], {c[5], c[6], c[7]},
                c[8],           c[9], c.size() > 10 ? std::optional(c[10]) : std::nullopt,
                reader_.at(row)};
            programme.functions.push_back(std::move(function));
        }
        for (const auto& row : reader_.list(node, "playing")) {
            const auto c = cells(row, 5, 5, "a playing task row");
            programme.playing.push_back({c[0], c[1], c[2], c[3], c[4], reader_.at(row)});
        }
        pack_.programme = std::move(programme);
    }

    // Reads the lesson's own fields, then its steps one by one, and last settles the phase of
    // inline guidance, which depends on the steps that follow it.
    void readLesson(const YAML::Node& node) {
        reader_.expectKeys(
            node, {"id", "title", "minutes", "prerequisites", "objectives", "outcomes", "steps"}, "a lesson");
        LessonDefinition lesson;
        lesson.id = reader_.text(node, "id");
        remember("lesson", lesson.id, node);
        lesson.title = reader_.text(node, "title");
        lesson.estimatedMinutes = reader_.optionalInteger(node, "minutes").value_or(0);
        // Separates a missing key from a written 0: the fallback value above does not reach the
        // pack when the key is absent, because this throws first.
        if (!node["minutes"])
            reader_.fail(node, "lesson " + lesson.id + " needs \"minutes\"");
        lesson.prerequisiteSkills = reader_.words(node, "prerequisites");
        for (const auto& objective : reader_.list(node, "objectives"))
            lesson.objectives.push_back(reader_.scalar(objective, "an objective"));
        lesson.outcomeSkills = reader_.words(node, "outcomes");
        std::vector<YAML::Node> stepNodes = reader_.list(node, "steps");
        for (const auto& stepNode : stepNodes) {
            // Each step is read on its own, so a faulty one is left out and the steps after it are
            // still checked.
            try {
                lesson.steps.push_back(readStep(stepNode, lesson.id));
            } catch (const SourceError& error) {
                findings_.add(error);
            }
        }
        // Inline guidance takes the phase of the activity it leads into.
        for (std::size_t i = lesson.steps.size(); i-- > 0;) {
            // The loop condition tests i before lowering it, so the unsigned index runs from the
            // last step to 0 without wrapping around, and a lesson with no steps is skipped.
            auto& step = lesson.steps[i];
            if (!step.presentation || !step.presentation->flow ||
                step.presentation->flow->placement != LessonFlowPlacement::inlineBeforeNextActivity)
                continue;
            // Looks ahead for the first step that is not inline itself, so two inline steps in a
            // row both take the phase of the activity after them.
            for (std::size_t j = i + 1; j < lesson.steps.size(); ++j) {
                const auto& next = lesson.steps[j].presentation;
                if (next && next->flow &&
                    next->flow->placement == LessonFlowPlacement::inlineBeforeNextActivity)
                    continue;
                // An activity without a flow of its own lends the default phase of its type. If no
                // activity follows at all, the inline step keeps the phase try_ that
                // readPresentation gave it.
                step.presentation->flow->phase = next && next->flow
                                                     ? next->flow->phase
                                                     : LessonFlowResolver::defaultPhase(lesson.steps[j].type);
                break;
            }
        }
        pack_.pack.lessons.push_back(std::move(lesson));
    }

    // "<step ID>: <type> [inline] [<control> | <track>[/<profile>]] [-> <skill>, ...]" and the
    // step's other keys beside it.
    StepDefinition readStep(const YAML::Node& node, const std::string& lessonID) {
        // Any key not listed here is taken for the step's ID. A new step key must therefore be
        // added to this list, or it will be reported as a second ID; equally, no step can use one
        // of these words as its ID.
        static constexpr std::array<std::string_view, 15> attributes{
            "text",     "prompt",   "names", "recall",    "keys",    "labels", "caption", "hands",
            "practice", "function", "task",  "selection", "retries", "phase",  "import"};
        reader_.expectMap(node, "a step");
        std::optional<std::pair<std::string, YAML::Node>> head;
        for (const auto& entry : node) {
            const std::string key = reader_.scalar(entry.first, "a key");
            if (std::find(attributes.begin(), attributes.end(), key) != attributes.end())
                continue;
            if (head)
                reader_.fail(entry.first, "a step has one ID, but both " + head->first + " and " + key +
                                              " are written (a misspelt key?)");
            head.emplace(key, entry.second);
        }
        if (!head)
            reader_.fail(node, "a step starts with \"<step ID>: <type> ...\"");
        StepDefinition step;
        step.id = head->first;
        // The lesson is part of the key, so two lessons may each have a step with the same ID.
        remember("step", lessonID + "/" + step.id, node);
        // The first word is the type and the rest are read by position below, so an empty value is
        // refused by the same test as an unknown type.
        const auto words = splitWords(reader_.scalar(head->second, "step " + step.id));
        const auto type = words.empty() ? std::nullopt : stepTypeFromWord(words.front());
        if (!type)
            reader_.fail(node, "step " + step.id +
                                   " starts with a step type (ins, demo, hw, ns, cs, rx, vx, gp, "
                                   "uc, rf, wf, res)");
        step.type = *type;
        bool placedInline = false;
        bool credits = false;
        std::vector<std::string> outcomes;
        // Takes the words in order. "gp t1/p1 -> s1" gives the track t1, the profile p1 and the
        // outcome s1. Once the arrow is seen every later word is an outcome, so control, track and
        // "inline" must stand before it.
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string& word = words[i];
            if (credits)
                outcomes.push_back(word);
            else if (word == "->" || word == "→")
                credits = true;
            else if (word == "inline" && step.type == StepType::instruction)
                placedInline = true;
            else if (step.type == StepType::hardwareAction && !step.hardwareControlID)
                step.hardwareControlID = word;
            else if (!step.trackID && step.type != StepType::hardwareAction) {
                // Reached only for the first such word, since trackID is set here; a second one
                // falls through to the fault below. Without a slash the whole word is the track
                // and the step gets no profile.
                const auto slash = word.find('/');
                step.trackID = word.substr(0, slash);
                if (slash != std::string::npos)
                    step.assessmentProfileID = word.substr(slash + 1);
            } else
                reader_.fail(node, "step " + step.id + ": \"" + word + "\" is not understood here");
        }
        // Every step says what it credits, so no step falls back to a lesson's only outcome.
        step.outcomeSkills = outcomes;
        step.instructions = reader_.text(node, "text");
        step.programmeFunctionID = reader_.optionalText(node, "function");
        step.programmeTaskID = reader_.optionalText(node, "task");
        step.requiresPracticeSelection = reader_.optionalFlag(node, "selection");
        // The profile is noted before the retries are worked out, and both need the head line to
        // have been read, since that is where the profile ID comes from.
        if (step.assessmentProfileID)
            noteProfileUse(*step.assessmentProfileID);
        step.retryLimit = reader_.optionalInteger(node, "retries").value_or(defaultRetries(step));
        if (node["import"]) {
            const YAML::Node import = node["import"];
            reader_.expectKeys(import, {"asset", "stage"}, "an import requirement");
            // The digest is the asset's own, filled in once the asset file has been read.
            step.importRequirement =
                ImportLessonRequirement{reader_.text(import, "asset"), "",
                                        optionalEnum<ImportLessonStage>(reader_, import, "stage")
                                            .value_or(ImportLessonStage::imported)};
        }
        // Comes last because the presentation depends on the step's type and on whether "inline"
        // was written.
        step.presentation = readPresentation(node, step, placedInline);
        return step;
    }

    std::optional<LessonPresentation> readPresentation(const YAML::Node& node, const StepDefinition& step,
                                                       bool placedInline) {
        // Collects the optional teaching hints of a step, and gives nothing back when none of them
        // is set, so plain steps carry no empty presentation.
        LessonPresentation presentation;
        presentation.prompt = reader_.optionalText(node, "prompt");
        presentation.showNoteNames = reader_.optionalFlag(node, "names");
        // The flag is an optional, so comparing it with true treats an absent key and a written
        // false alike.
        if (reader_.optionalFlag(node, "recall") == true) {
            presentation.guidance = LessonGuidance::recall;
            // Recall hides the note names by default, but "names" written beside it keeps its
            // value, even when that is true.
            if (!presentation.showNoteNames)
                presentation.showNoteNames = false;
        }
        presentation.visual = readVisual(node, step);
        if (const auto practice = reader_.optionalText(node, "practice")) {
            const auto space = practice->find(' ');
            if (space == std::string::npos)
                reader_.fail(node["practice"], "\"practice\" is a track ID followed by its title");
            presentation.optionalPractice = LessonPracticeOption{
                practice->substr(0, space), std::string(Text::trimmed(practice->substr(space)))};
        }
        const auto phase = optionalEnum<LessonPhase>(reader_, node, "phase");
        // The order of the cases settles which one wins: the result type, then inline, then a
        // written phase. A plain activity without a phase gets no flow. The phase try_ of an
        // inline step is provisional, as readLesson replaces it when an activity follows.
        if (step.type == StepType::result)
            presentation.flow = LessonFlow{LessonPhase::result, LessonFlowPlacement::activity};
        else if (placedInline)
            presentation.flow = LessonFlow{LessonPhase::try_, LessonFlowPlacement::inlineBeforeNextActivity};
        else if (phase)
            presentation.flow = LessonFlow{*phase, LessonFlowPlacement::activity};
        // Checked after the flow is chosen, so a phase that would have been ignored is reported
        // instead of dropped.
        if (phase && (placedInline || step.type == StepType::result))
            reader_.fail(node["phase"], "inline and result steps take their phase from the lesson's flow");
        // Compares with a default-made presentation, so any field set above, including an explicit
        // false for "names", is enough to keep it.
        if (presentation == LessonPresentation{})
            return std::nullopt;
        return presentation;
    }

    // A step shows at most one visual: a keyboard from "keys" or "labels", or a pair of hands.
    // Each visual needs a caption, and a caption without a visual is refused too.
    std::optional<TeachingVisual> readVisual(const YAML::Node& node, const StepDefinition& step) {
        const bool keys = node["keys"] || node["labels"];
        const bool hands = static_cast<bool>(node["hands"]);
        const auto caption = reader_.optionalText(node, "caption");
        if (!keys && !hands) {
            if (caption)
                reader_.fail(node["caption"], "a caption belongs to a \"keys\" or \"hands\" visual");
            return std::nullopt;
        }
        if (keys && hands)
            reader_.fail(node, "step " + step.id + " shows either keys or hands, not both");
        if (!caption)
            reader_.fail(node, "step " + step.id + " needs a \"caption\" describing its visual");
        TeachingVisual visual;
        visual.caption = *caption;
        if (hands) {
            // The first word names the hands and the others are fingers: "left 1-3 5" gives the
            // left hand with fingers 1, 2, 3 and 5.
            const auto words = splitWords(reader_.scalar(node["hands"], "\"hands\""));
            visual.kind = TeachingVisualKind::hands;
            visual.hands = words.empty() ? std::nullopt : fromRaw<TeachingHands>(words.front());
            if (!visual.hands)
                reader_.fail(node["hands"], "\"hands\" is left, right or both, then fingers such as 1-5");
            std::vector<std::int64_t> fingers;
            for (std::size_t i = 1; i < words.size(); ++i)
                for (const auto finger : integers(words[i], node["hands"]))
                    fingers.push_back(finger);
            // Without finger words the field stays unset and is not written as an empty list.
            if (!fingers.empty())
                visual.fingers = fingers;
            return visual;
        }
        visual.kind = TeachingVisualKind::keyboard;
        // Labels may stand without keys, in which case keyIndices stays unset.
        if (node["keys"]) {
            std::vector<std::int64_t> indices;
            for (const auto& word : reader_.words(node, "keys"))
                for (const auto index : integers(word, node["keys"]))
                    indices.push_back(index);
            visual.keyIndices = indices;
        }
        if (node["labels"]) {
            const YAML::Node labels = node["labels"];
            reader_.expectMap(labels, "\"labels\"");
            std::map<std::string, std::string> written;
            for (const auto& entry : labels)
                written[reader_.scalar(entry.first, "a key index")] = reader_.scalar(entry.second, "a label");
            visual.labels = written;
        }
        return visual;
    }

    // "3" or a range "1-5".
    std::vector<std::int64_t> integers(const std::string& word, const YAML::Node& node) {
        // The search starts at index 1, so a hyphen in front is read as a sign: "-3" is one
        // number, and "1-5" is split at index 1 into 1 and 5.
        const auto dash = word.find('-', 1);
        const auto first = parseInteger(std::string_view(word).substr(0, dash));
        const auto last =
            dash == std::string::npos ? first : parseInteger(std::string_view(word).substr(dash + 1));
        // A range must not run backwards, and its ends may lie at most 64 apart, which keeps a
        // mistyped number from filling a huge list.
        if (!first || !last || *last < *first || *last - *first > 64)
            reader_.fail(node, "\"" + word + "\" is not a number or a range such as 1-5");
        std::vector<std::int64_t> values;
        for (auto value = *first; value <= *last; ++value)
            values.push_back(value);
        return values;
    }

    // Notes a profile ID that the pack does not define itself. A pack profile hides a library
    // profile with the same ID, so the library's copy is not added beside it. IDs the library does
    // not know are noted too, but addLibraryProfiles finds no match for them.
    void noteProfileUse(const std::string& profileID) {
        const auto& local = pack_.pack.assessmentProfiles;
        if (std::any_of(local.begin(), local.end(), [&](const auto& p) { return p.id == profileID; }))
            return;
        auto& used = pack_.libraryProfilesUsed;
        if (std::find(used.begin(), used.end(), profileID) == used.end())
            used.push_back(profileID);
    }

    // The pack's own profiles are searched before the library, the same precedence as in
    // noteProfileUse. The library must be searched too, because its profiles are copied into the
    // pack only after the lessons. The pointer is good only until one of the lists changes.
    const AssessmentProfileDefinition* profile(const std::string& profileID) const {
        using Profiles = const std::vector<AssessmentProfileDefinition>*;
        for (Profiles list : {Profiles(&pack_.pack.assessmentProfiles), Profiles(&course_.profileLibrary)})
            for (const auto& candidate : *list)
                if (candidate.id == profileID)
                    return &candidate;
        return nullptr;
    }

    // Learn-mode steps allow the most retries, performances the fewest.
    std::int64_t defaultRetries(const StepDefinition& step) const {
        // Retries make sense only for a musical step that is assessed, so other steps get 0. An
        // unknown profile also gives 0 here and causes no finding.
        if (!isMusicalActivity(step.type) || !step.assessmentProfileID)
            return 0;
        const auto* found = profile(*step.assessmentProfileID);
        if (!found)
            return 0;
        switch (found->mode) {
        case AssessmentMode::learn:
            return 9;
        case AssessmentMode::practice:
            return 5;
        case AssessmentMode::perform:
            return 3;
        }
        return 0;
    }

    // Only the library profiles that steps use are written, in library order.
    void addLibraryProfiles() {
        // Walking the library and not the list of uses keeps the output order steady: reordering
        // lessons does not reorder the profiles in the pack.
        for (const auto& candidate : course_.profileLibrary) {
            const auto& used = pack_.libraryProfilesUsed;
            if (std::find(used.begin(), used.end(), candidate.id) != used.end())
                pack_.pack.assessmentProfiles.push_back(candidate);
        }
    }

    // The settings and the profile library are taken from here, so readShared must have filled
    // them before a pack is read.
    const CourseSource& course_;
    PackSource& pack_;
    YamlReader reader_;
    Findings& findings_;
    // Complete tracks written in music, by ID: the source for excerpts and for the copies that
    // placeTrack puts into the pack.
    std::map<std::string, TrackDefinition> written_;
    std::set<std::string> unreadable_; // written tracks that failed to read
};

// Stops at the first fault, which readShared records. The course then keeps its default settings
// while the packs are still read for their own findings.
CourseSettings readSettings(const std::string& text) {
    const YamlReader reader("course.yaml");
    const YAML::Node root = reader.load(text);
    reader.expectKeys(root,
                      {"schemaVersion", "minimumAppVersion", "kind", "attribution", "capabilities",
                       "dependencyMinimumVersion"},
                      "the course settings");
    CourseSettings settings;
    settings.schemaVersion = reader.optionalInteger(root, "schemaVersion").value_or(1);
    settings.minimumAppVersion = reader.text(root, "minimumAppVersion");
    settings.kind = enumValue<ContentPackKind>(reader, root, "kind");
    settings.attribution = reader.text(root, "attribution");
    settings.capabilities = reader.words(root, "capabilities");
    settings.dependencyMinimumVersion = reader.text(root, "dependencyMinimumVersion");
    return settings;
}

// A fault in the file as a whole is thrown, while a fault in one profile is added to the findings
// and the next profile is read.
std::vector<AssessmentProfileDefinition> readProfileLibrary(const std::string& text, Findings& findings) {
    const YamlReader reader("profiles.yaml");
    const YAML::Node root = reader.load(text);
    reader.expectKeys(root, {"profiles"}, "the profile library");
    std::vector<AssessmentProfileDefinition> profiles;
    std::map<std::string, int> lines;
    for (const auto& node : reader.list(root, "profiles")) {
        try {
            auto profile = readProfile(reader, node);
            // The ID has to be entered before the profile is moved into the list. As in
            // PackReader, the first line wins, so a duplicate is reported with the place of the
            // original.
            const auto [entry, added] = lines.try_emplace(profile.id, reader.at(node).line);
            if (!added)
                findings.add(reader.at(node), "duplicate profile ID " + profile.id +
                                                  " (first written at line " + std::to_string(entry->second) +
                                                  ")");
            profiles.push_back(std::move(profile));
        } catch (const SourceError& error) {
            findings.add(error);
        }
    }
    return profiles;
}

// Where a "lesson.step" of the course is: the first pack with that lesson.
struct FoundStep {
    const PackSource* pack = nullptr;
    const LessonDefinition* lesson = nullptr;
    // Can be changed through this pointer, because resolveProgramme writes the task ID back into
    // the step. The pointers hold only while no pack, lesson or step is added to the course.
    StepDefinition* step = nullptr;
};

// Splits the reference at its first dot, so a lesson ID cannot contain one while a step ID can.
// Every failure gives an empty result, which the caller reports with the row's own place.
FoundStep findStep(CourseSource& course, const std::string& reference) {
    const auto dot = reference.find('.');
    if (dot == std::string::npos)
        return {};
    const std::string lessonID = reference.substr(0, dot);
    const std::string stepID = reference.substr(dot + 1);
    for (auto& pack : course.packs)
        for (auto& lesson : pack.pack.lessons)
            if (lesson.id == lessonID) {
                for (auto& step : lesson.steps)
                    if (step.id == stepID)
                        return {&pack, &lesson, &step};
                // The first lesson with the ID decides. If it lacks the step, no later pack is
                // searched.
                return {};
            }
    return {};
}

// Any other letter gives nullopt, and the caller reports it together with the function's ID.
std::optional<LearningEvidenceKind> kindFromLetter(const std::string& letter) {
    if (letter == "L")
        return LearningEvidenceKind::liveNote;
    if (letter == "H")
        return LearningEvidenceKind::hardwareConfirmed;
    if (letter == "S")
        return LearningEvidenceKind::selfConfirmed;
    return std::nullopt;
}

// The programme table into functions and tasks. Route references take their pack from the
// lesson that holds the step; an operating function brings its own task, owned by the lesson
// of its application step; a playing task takes its track and tempo range from its step.
void resolveProgramme(CourseSource& course, PackSource& source, Findings& findings) {
    // Needs a programme that has been read; readCourse tests for it before calling.
    const SourceProgramme& written = *source.programme;
    ProgrammeDefinition programme;
    programme.requiredWorldIDs = written.worlds;
    for (const auto& row : written.playing) {
        const FoundStep found = findStep(course, row.step);
        // The step must belong to this very pack, since the task is written with this pack's ID
        // and the profile is searched in this pack only.
        if (!found.step || found.pack != &source || !found.step->assessmentProfileID) {
            findings.add(row.where, "playing task " + row.id + " names " + row.step +
                                        ", which is no playing step of this pack");
            continue;
        }
        const auto& profiles = source.pack.assessmentProfiles;
        const auto profile = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) {
            return p.id == *found.step->assessmentProfileID;
        });
        if (profile == profiles.end())
            continue; // the validator names the unknown profile
        // The step may already carry a task, from its own "task" key or from an earlier row. The
        // same ID is accepted; a different one is a finding, because one step cannot count for two
        // tasks.
        if (found.step->programmeTaskID && *found.step->programmeTaskID != row.id)
            findings.add(row.where, "playing task " + row.id + " names " + row.step +
                                        ", which is the step of task " + *found.step->programmeTaskID);
        // Links the step back to its task, so the source needs to state the connection only once,
        // in the table.
        found.step->programmeTaskID = row.id;
        ProgrammeTaskDefinition task;
        task.id = row.id;
        task.title = row.title;
        task.brief = row.brief;
        task.recovery = row.recovery;
        task.kind = LearningEvidenceKind::liveNote;
        task.packID = source.packID;
        task.lessonID = found.lesson->id;
        task.stepID = found.step->id;
        task.trackID = found.step->trackID;
        // The tempo range is copied from the profile that assesses the step, so the task and the
        // step cannot ask for different tempos.
        task.minimumTempoBPM = profile->minimumTempoBPM;
        task.maximumTempoBPM = profile->maximumTempoBPM;
        task.refreshAfterDays = 30;
        programme.tasks.push_back(std::move(task));
    }
    // Operating tasks are gathered apart and appended after the loop, so the playing tasks come
    // first whatever the order of the functions.
    std::vector<ProgrammeTaskDefinition> operating;
    for (const auto& row : written.functions) {
        A50FunctionCoverage function;
        function.id = row.id;
        function.title = row.title;
        function.guideID = row.guideID;
        function.recovery = row.recovery;
        // The table has one task column, and that task serves both the independent use and the
        // later recall.
        function.independentTaskID = row.taskID;
        function.recallTaskID = row.taskID;
        const auto kind = kindFromLetter(row.kind);
        if (!kind) {
            findings.add(row.where, "function " + row.id + ": the kind is L, H or S");
            continue;
        }
        function.evidenceKind = *kind;
        // The source cell is a name and a page, such as "guide 12": the name is looked up under
        // "sources" and 12 becomes the page. Any other number of words gives the end iterator, so
        // the one test below covers that as well as an unknown name.
        const auto words = splitWords(row.source);
        const auto address = words.size() == 2 ? written.sources.find(words[0]) : written.sources.end();
        const auto page = words.size() == 2 ? parseInteger(words[1]) : std::nullopt;
        if (address == written.sources.end() || !page) {
            findings.add(row.where,
                         "function " + row.id + ": the source is a name under \"sources\" and a page");
            continue;
        }
        function.sourceURL = address->second;
        function.sourcePage = *page;
        // Lists the three targets in the same order as the route columns, so one loop can fill
        // them by index.
        std::array<ProgrammeStepReference*, 3> references{&function.introduction, &function.guided,
                                                          &function.application};
        std::array<FoundStep, 3> steps;
        bool resolved = true;
        for (std::size_t i = 0; i < 3; ++i) {
            steps[i] = findStep(course, row.route[i]);
            if (!steps[i].step) {
                // The loop goes on after an unknown step, so one run names all the wrong steps of
                // the row before the row is dropped.
                findings.add(row.where, "function " + row.id + " names unknown step " + row.route[i]);
                resolved = false;
                continue;
            }
            *references[i] = {steps[i].pack->packID, steps[i].lesson->id, steps[i].step->id, *kind};
        }
        if (!resolved)
            continue;
        // A played function points to a task from the playing rows, so a brief here would describe
        // it a second time. The other two kinds have no such row and bring their own task, for
        // which the brief is required.
        if (*kind == LearningEvidenceKind::liveNote) {
            if (row.brief)
                findings.add(row.where, "function " + row.id + " is played: its task is a playing task");
        } else if (!row.brief) {
            findings.add(row.where, "function " + row.id + " needs the brief of its operating task");
        } else {
            ProgrammeTaskDefinition task;
            task.id = row.taskID;
            task.title = row.title;
            task.brief = *row.brief;
            task.recovery = row.recovery;
            task.kind = *kind;
            // Index 2 is the application step. Its pack and lesson own the task, and that pack may
            // be a different one from the pack that holds the programme.
            task.packID = steps[2].pack->packID;
            task.lessonID = steps[2].lesson->id;
            task.guideID = row.guideID;
            task.refreshAfterDays = 45;
            operating.push_back(std::move(task));
        }
        programme.functions.push_back(std::move(function));
    }
    programme.tasks.insert(programme.tasks.end(), operating.begin(), operating.end());
    source.pack.programme = std::move(programme);
}

std::string required(const SourceFiles& files, const std::string& path) {
    auto text = files.read(path);
    if (!text)
        throw SourceError(SourceLocation{path, 0}, "the course source file is missing");
    return std::move(*text);
}

} // namespace

std::optional<std::string> FolderSourceFiles::read(const std::string& relativePath) const {
    const fs::path path = folder_ / relativePath;
    std::error_code error;
    // symlink_status looks at the entry itself and does not follow a link, so a link with a lost
    // target is not passed off as a missing file but goes on to the read below. The error_code
    // form keeps the status query from throwing.
    if (!fs::exists(fs::symlink_status(path, error)))
        return std::nullopt;
    const Bytes bytes = Files::readOutsideFile(path, 500'000'000);
    // The bytes are copied unchanged, with no change of line endings, so binary assets can be read
    // in the same way as YAML text.
    return std::string(bytes.begin(), bytes.end());
}

// Serves sources held in memory under the same rule as the folder: an unknown path gives nullopt,
// while an empty file gives an empty text.
std::optional<std::string> MemorySourceFiles::read(const std::string& relativePath) const {
    const auto found = files_.find(relativePath);
    if (found == files_.end())
        return std::nullopt;
    return found->second;
}

namespace {

// What every pack of a course reads beside its own source.
void readShared(const SourceFiles& files, CourseSource& course, Findings& findings) {
    // The two files are guarded separately, so a fault in course.yaml does not keep the faults of
    // profiles.yaml from being reported.
    try {
        course.settings = readSettings(required(files, "course.yaml"));
    } catch (const SourceError& error) {
        findings.add(error);
    }
    try {
        course.profileLibrary = readProfileLibrary(required(files, "profiles.yaml"), findings);
    } catch (const SourceError& error) {
        findings.add(error);
    }
}

void readPack(const SourceFiles& files, CourseSource& course, PackSource pack, Findings& findings) {
    // Must come before the PackReader is made, which copies the file name from here for its
    // findings.
    pack.where = {sourceFileName(pack.folder), 0};
    try {
        PackReader(course, pack, findings).read(required(files, pack.where.file));
    } catch (const SourceError& error) {
        findings.add(error);
    }
    // The pack is added even when its reading failed. Later programme lookups can then still find
    // the lessons that were read, and readEngineeringCourse can count on one pack being present.
    course.packs.push_back(std::move(pack));
}

} // namespace

// Packs are read in curriculum order, the same order from which readManifest derives their
// dependencies. The result is returned only when there are no findings at all.
CourseSource readCourse(const SourceFiles& files) {
    Findings findings;
    CourseSource course;
    readShared(files, course, findings);
    for (const auto& entry : BundledCurriculum::includedPacks()) {
        PackSource pack;
        pack.folder = entry.folder;
        pack.packID = entry.packID;
        readPack(files, course, std::move(pack), findings);
    }
    // Starts once the list of packs has stopped growing, both because routes may lead to later
    // packs and because findStep hands out pointers into that list.
    for (auto& pack : course.packs)
        if (pack.programme)
            resolveProgramme(course, pack, findings);
    findings.throwIfAny();
    return course;
}

// Reads a single pack outside the curriculum with the same shared settings. The engineering mark
// must be set before readPack, because readManifest chooses the pack's kind by it and leaves out
// the dependencies.
CourseSource readEngineeringCourse(const SourceFiles& files, const std::string& folder,
                                   const std::string& packID) {
    Findings findings;
    CourseSource course;
    readShared(files, course, findings);
    PackSource pack;
    pack.folder = folder;
    pack.packID = packID;
    pack.engineering = true;
    readPack(files, course, std::move(pack), findings);
    // front() is valid because readPack adds its pack even after a fault. The programme is refused
    // here and not resolved, since its routes lead through a course that is not loaded.
    if (course.packs.front().programme)
        findings.add(course.packs.front().where, "an engineering pack has no programme");
    findings.throwIfAny();
    return course;
}

} // namespace tonemoor::ContentGenerator
