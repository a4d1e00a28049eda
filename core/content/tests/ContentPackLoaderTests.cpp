/*
 * Checks pack loading end to end, by building small packs on disk, loading them and comparing the
 * returned pack or the exact list of diagnostics. PackFolder pairs a temporary folder with a
 * PackBuilder, so a test can make the files and the manifest agree or differ as it needs. The
 * manifest must reach the disk before a load: findings() writes it each time, while findingsAsIs()
 * loads whatever is already there. Where timing matters, a fault hook changes a file at the moment
 * the loader opens or reads it. The expected lists also fix the order: problems of declared assets
 * come first, in manifest order, and those found by walking the folder follow.
 */
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/content/ContentPackLoader.h"
#include "core/libraries/MIDIFileImportError.h"
#include "core/model/tests/PackBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::PackBuilder;
using testing::TemporaryFolder;
using testing::writeFile;

// A 16-bit mono PCM WAV of silence.
std::string wav(std::uint32_t sampleRate, std::uint32_t frames) {
    std::string bytes;
    // Writes the lowest byte first, as RIFF needs: 8000 (0x1F40) in four bytes becomes 40 1F 00
    // 00.
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    // Each frame is one 16-bit sample, so 100 frames give 200 data bytes. The RIFF size leaves out
    // its own 8-byte prefix, giving 236 in a file of 244 bytes.
    const std::uint32_t dataBytes = frames * 2;
    bytes += "RIFF";
    put(36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(sampleRate, 4);
    put(sampleRate * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(dataBytes, 4);
    bytes.append(dataBytes, '\0');
    return bytes;
}

// The smallest valid Standard MIDI File: one empty track.
const std::string emptyMIDI =
    std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14) + std::string("MTrk\0\0\0\4\0\xFF\x2F\0", 12);

// A pack folder built on disk: files are written and, unless told otherwise, declared with
// their real size and digest.
class PackFolder {
public:
    // Links in the temporary path are resolved first, so the paths that tests spell out in
    // expected messages contain none of their own.
    PackFolder() : root(fs::canonical(temporary.path()) / "pack") { fs::create_directories(root); }

    // Returns the folder so calls can be chained. The manifest on disk does not change until it is
    // written.
    PackFolder& add(const std::string& id, const std::string& path, const std::string& bytes) {
        writeFile(root / path, bytes);
        return declare(id, path, bytes);
    }
    // Records an asset without touching the disk. The size and digest come from the bytes passed
    // in, so a test can describe a file that is absent, different or not a regular file.
    PackFolder& declare(const std::string& id, const std::string& path, const std::string& bytes) {
        builder.add(
            PackAsset{id, path, static_cast<std::int64_t>(bytes.size()), ContentHash::sha256Hex(bytes)});
        return *this;
    }

    std::string manifestPath() const { return (root / "pack.json").native(); }
    void writeManifest() const { writeFile(root / "pack.json", encodeJson(builder.pack)); }

    ContentPack load() const {
        writeManifest();
        return ContentPackLoader::loadDirectory(root);
    }

    // What loading reports; empty when it loads.
    std::vector<ContentDiagnostic> findings() const {
        // Overwrites pack.json from the builder, so a test that has put something special at that
        // path must call findingsAsIs() instead.
        writeManifest();
        return findingsAsIs();
    }
    std::vector<ContentDiagnostic> findingsAsIs() const {
        // Only ContentPackLoadError is turned into a result; another exception type escapes and
        // fails the test. An error of a different case is recorded as a failure, but its
        // diagnostics are still returned for comparison.
        try {
            ContentPackLoader::loadDirectory(root);
            return {};
        } catch (const ContentPackLoadError& error) {
            EXPECT_EQ(error.errorCase(), ContentPackLoadError::Case::invalid);
            return error.diagnostics();
        }
    }

    // The source is the manifest path even when the problem lies in another file; the entity tells
    // them apart, holding an asset ID, a path relative to the pack, or "pack".
    ContentDiagnostic finding(std::string entity, std::string problem) const {
        return {manifestPath(), std::move(entity), std::move(problem)};
    }

    // Must stay declared before root, whose initializer reads it: members are initialized in
    // declaration order.
    TemporaryFolder temporary;
    fs::path root;
    PackBuilder builder;
};

// These texts are compared whole, so a change of wording in the loader has to be repeated here.
const std::string outside = "asset path resolves outside the pack or through a symbolic link";
const std::string badType = "asset is missing, executable or has an unsupported file type";
const std::string badSize = "asset byte count does not match";
const std::string badDigest = "asset SHA-256 does not match";
const std::string linkInPack = "symbolic links are not allowed in a pack";
const std::string undeclared = "undeclared or unsupported pack file";

TEST(ContentPackLoader, LoadsAnIntactPackReachedThroughALink) {
    PackFolder folder;
    folder.add("song", "media/Song.WAV", wav(8000, 100)).add("art", "cover.png", "png bytes");
    // A digest written in capitals matches too.
    auto& art = folder.builder.pack.manifest.assets.back();
    // Alters only the manifest entry, through a reference into the asset list. Adding another
    // asset while that reference is in use could move the list and leave it dangling.
    for (char& c : art.sha256)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Folders with no files in them must not count as undeclared content.
    fs::create_directories(folder.root / "empty" / "deeper");
    const fs::path link = folder.temporary / "via-link";
    fs::create_directory_symlink(folder.root, link);
    folder.writeManifest();

    EXPECT_EQ(ContentPackLoader::loadDirectory(link), folder.builder.pack);
    // The folder and last argument are the same in both calls, so the version string alone decides
    // between loading and refusal.
    EXPECT_EQ(ContentPackLoader::load(folder.root, "1.0.0", {}), folder.builder.pack);
    EXPECT_THROW(ContentPackLoader::load(folder.root, "0.9.0", {}), ContentPackLoadError);
}

TEST(ContentPackLoader, RefusesAManifestThatIsMissingTooLargeOrNotAPlainFile) {
    const std::string problem = "pack.json is missing or exceeds 5 MB";
    PackFolder folder;
    const std::string json = encodeJson(folder.builder.pack);
    const fs::path manifest = folder.root / "pack.json";

    // JSON allows trailing white space, so the document can be padded to any size.
    writeFile(manifest, json + std::string(5'000'000 - json.size(), ' '));
    // Exactly 5,000,000 bytes still loads, and one more is refused. findings() would replace the
    // padded file with the short one and test neither.
    EXPECT_THAT(folder.findingsAsIs(), IsEmpty());
    writeFile(manifest, json + std::string(5'000'001 - json.size(), ' '));
    EXPECT_THAT(folder.findingsAsIs(), ElementsAre(folder.finding("pack", problem)));

    // Each case removes the previous entry first, because creating a directory, link or FIFO fails
    // while the name is taken.
    fs::remove(manifest);
    EXPECT_THAT(folder.findingsAsIs(), ElementsAre(folder.finding("pack", problem)));
    fs::create_directory(manifest);
    EXPECT_THAT(folder.findingsAsIs(), ElementsAre(folder.finding("pack", problem)));
    fs::remove(manifest);
    // The link leads to a valid manifest, so the refusal can only come from the link itself.
    writeFile(folder.temporary / "elsewhere.json", json);
    fs::create_symlink(folder.temporary / "elsewhere.json", manifest);
    EXPECT_THAT(folder.findingsAsIs(), ElementsAre(folder.finding("pack", problem)));
    fs::remove(manifest);
    // A plain blocking open of a FIFO for reading waits for a writer, and none exists here, so a
    // loader that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(manifest.c_str(), 0644), 0);
    EXPECT_THAT(folder.findingsAsIs(), ElementsAre(folder.finding("pack", problem)));
}

TEST(ContentPackLoader, RefusesLinksInsideThePackAndPointingOut) {
    PackFolder folder;
    folder.add("real", "media/real.wav", wav(8000, 10));
    writeFile(folder.temporary / "secret" / "out.wav", wav(8000, 10));
    // An asset that is itself a link to a file inside, and one reached through a linked folder.
    fs::create_symlink(folder.root / "media" / "real.wav", folder.root / "media" / "alias.wav");
    folder.declare("alias", "media/alias.wav", wav(8000, 10));
    fs::create_directory_symlink(folder.temporary / "secret", folder.root / "linked");
    folder.declare("escape", "linked/out.wav", wav(8000, 10));

    // The two declared assets come first, then the walk's findings in path order. The walk names
    // "linked" but nothing beneath it, so it does not descend through the link.
    EXPECT_THAT(folder.findings(),
                ElementsAre(folder.finding("alias", outside), folder.finding("escape", outside),
                            folder.finding("linked", linkInPack),
                            folder.finding("media/alias.wav", linkInPack)));
}

TEST(ContentPackLoader, RefusesAFifoWithoutWaitingOnIt) {
    PackFolder folder;
    ASSERT_EQ(::mkfifo((folder.root / "pipe.wav").c_str(), 0644), 0);
    folder.declare("pipe", "pipe.wav", "");
    ASSERT_EQ(::mkfifo((folder.root / "stray").c_str(), 0644), 0);

    // The walk names the declared FIFO too: it is no regular file.
    EXPECT_THAT(folder.findings(),
                ElementsAre(folder.finding("pipe", badType), folder.finding("pipe.wav", undeclared),
                            folder.finding("stray", undeclared)));
}

// The asset passes its checks by path, then is swapped just before the loader opens it.
TEST(ContentPackLoader, ReadsOnlyTheFileItCheckedWhenItIsSwappedBeforeTheRead) {
    enum class Swap { fileForLink, folderForLink, fileForFifo, fileForBiggerFile };
    const std::string song = wav(8000, 10);
    for (const Swap swap :
         {Swap::fileForLink, Swap::folderForLink, Swap::fileForFifo, Swap::fileForBiggerFile}) {
        PackFolder folder;
        folder.add("song", "media/song.wav", song);
        folder.writeManifest();
        const fs::path file = folder.root / "media" / "song.wav";
        // The same bytes outside the pack: a load that followed a link would find nothing amiss.
        const fs::path outside = folder.temporary / "outside";
        // Inside this loop "outside" is a folder and hides the message constant of the same name.
        writeFile(outside / "song.wav", song);
        bool swapped = false;
        // The exchange runs only once the operation and path both match, so opening the manifest
        // does not use up the single swap. Returning 0 lets the real open go ahead and meet the
        // swapped entry. The flag is checked at the end, to prove that the hook fired.
        Files::FaultHookScope hook([&](FileOperation operation, const fs::path& path) {
            if (operation != FileOperation::open || path != file || std::exchange(swapped, true))
                return 0;
            switch (swap) {
            case Swap::fileForLink:
                fs::remove(file);
                fs::create_symlink(outside / "song.wav", file);
                break;
            case Swap::folderForLink:
                fs::remove_all(folder.root / "media");
                fs::create_directory_symlink(outside, folder.root / "media");
                break;
            case Swap::fileForFifo:
                fs::remove(file);
                EXPECT_EQ(::mkfifo(file.c_str(), 0644), 0);
                break;
            case Swap::fileForBiggerFile:
                // The replacement is built outside the pack, where the walk cannot report it, and
                // then renamed over the asset. It is a different file with one extra byte, 65
                // instead of 64.
                writeFile(folder.temporary / "bigger.wav", song + "x");
                fs::rename(folder.temporary / "bigger.wav", file);
                break;
            }
            return 0;
        });

        // The same ELOOP is expected whether the link is the file or the folder above it.
        // O_NOFOLLOW on the full path would not be enough, as it covers only the last component.
        const auto unopened =
            folder.finding("song", "asset could not be read: The file \"" + file.native() +
                                       "\" could not be opened. (" + std::strerror(ELOOP) + ")");
        std::vector<ContentDiagnostic> expected;
        switch (swap) {
        case Swap::fileForLink:
            expected = {unopened, folder.finding("media/song.wav", linkInPack)};
            break;
        case Swap::folderForLink:
            expected = {unopened, folder.finding("media", linkInPack)};
            break;
        // The FIFO opens without blocking and is then refused by type. The walk reports it as
        // well, whereas the bigger file below is still a declared regular file and gets only the
        // size finding.
        case Swap::fileForFifo:
            expected = {folder.finding("song", badType), folder.finding("media/song.wav", undeclared)};
            break;
        case Swap::fileForBiggerFile:
            expected = {folder.finding("song", badSize)};
            break;
        }
        EXPECT_EQ(folder.findingsAsIs(), expected) << static_cast<int>(swap);
        EXPECT_TRUE(swapped) << static_cast<int>(swap);
    }
}

// Each read of the asset finds it grown; a load that read to the end would never stop.
TEST(ContentPackLoader, StopsReadingAnAssetOneBytePastItsDeclaredSize) {
    for (const bool midi : {false, true}) {
        PackFolder folder;
        const std::string path = midi ? "tune.mid" : "cover.png";
        folder.add("asset", path, midi ? emptyMIDI : "png bytes");
        // Without this declaration the MIDI asset would be refused by type before any read.
        if (midi)
            folder.builder.declare("import-workflow-v1");
        folder.writeManifest();
        const fs::path file = folder.root / path;
        int reads = 0;
        Files::FaultHookScope hook([&](FileOperation operation, const fs::path& read) {
            if (operation != FileOperation::read || read != file)
                return 0;
            // Stops a runaway load with an error after 100 reads, instead of letting the file grow
            // without end.
            if (++reads > 100)
                return EIO;
            // The temporary stream closes at the end of the statement, so the added bytes are on
            // disk before the read proceeds.
            std::ofstream(file, std::ios::binary | std::ios::app) << std::string(64 * 1024, 'x');
            return 0;
        });

        EXPECT_THAT(folder.findingsAsIs(),
                    ElementsAre(folder.finding("asset", "asset could not be read: The file \"" +
                                                            file.native() + "\" changed while it was read.")))
            << path;
        // One read is enough to notice the growth: for the 9 bytes of "png bytes", a tenth byte
        // already shows that the file changed.
        EXPECT_EQ(reads, 1) << path;
    }
}

TEST(ContentPackLoader, RefusesAnAssetWithAnyExecuteBit) {
    // The first three modes set the execute bit for the owner, the group and others in turn, so
    // testing only whether the current user may execute the file would miss some.
    for (const mode_t mode : {0744, 0654, 0645, 0755}) {
        PackFolder folder;
        folder.add("song", "song.wav", wav(8000, 10));
        fs::permissions(folder.root / "song.wav", static_cast<fs::perms>(mode));
        EXPECT_THAT(folder.findings(), ElementsAre(folder.finding("song", badType))) << std::oct << mode;
    }
}

TEST(ContentPackLoader, ChecksTheDeclaredTotalInclusively) {
    // The files do not exist: the total is checked first and the missing files after it.
    for (const std::int64_t last : {1, 2}) {
        PackFolder folder;
        // The first two sizes add up to 499,999,999, so a last asset of 1 byte lands exactly on
        // 500,000,000 and passes, while 2 bytes go over.
        folder.builder.add(PackAsset{"a", "a.wav", 250'000'000, std::string(64, '0')});
        folder.builder.add(PackAsset{"b", "b.wav", 249'999'999, std::string(64, '0')});
        folder.builder.add(PackAsset{"c", "c.wav", last, std::string(64, '0')});
        std::vector<ContentDiagnostic> expected;
        if (last == 2)
            expected.push_back(folder.finding("pack", "declared assets exceed 500 MB"));
        for (const char* id : {"a", "b", "c"})
            expected.push_back(folder.finding(id, badType));
        EXPECT_EQ(folder.findings(), expected) << last;
    }
}

TEST(ContentPackLoader, GathersEveryAssetProblemBeforeTheUndeclaredFiles) {
    PackFolder folder;
    // Each asset isolates one check. "12345" is a byte shorter than declared, "edited" and
    // "origin" have equal length so only the digest differs, and the PDF matches its record so
    // only its type is wrong.
    folder.declare("missing", "missing.wav", "x");
    writeFile(folder.root / "short.wav", "12345");
    folder.declare("short", "short.wav", "123456");
    writeFile(folder.root / "changed.png", "edited");
    folder.declare("changed", "changed.png", "origin");
    folder.add("sheet", "sheet.pdf", "pdf");
    writeFile(folder.root / "sub" / ".DS_Store", "settings");

    EXPECT_THAT(folder.findings(),
                ElementsAre(folder.finding("missing", badType), folder.finding("short", badSize),
                            folder.finding("changed", badDigest), folder.finding("sheet", badType),
                            folder.finding("sub/.DS_Store", undeclared)));
}

TEST(ContentPackLoader, ReadsMIDIAssetsOnlyForImportPacks) {
    PackFolder folder;
    folder.add("tune", "tune.mid", emptyMIDI);
    EXPECT_THAT(folder.findings(), ElementsAre(folder.finding("tune", badType)));

    folder.builder.declare("import-workflow-v1");
    EXPECT_THAT(folder.findings(), IsEmpty());

    // A file of the wrong size is never read whole; one that is not MIDI is named.
    writeFile(folder.root / "tune.mid", emptyMIDI + "x");
    EXPECT_THAT(folder.findings(), ElementsAre(folder.finding("tune", badSize)));
    // Has the same length as the valid file and is declared again below with its own digest, so
    // size and digest both agree and only MIDI parsing can fail.
    const std::string notMIDI(emptyMIDI.size(), 'z');
    writeFile(folder.root / "tune.mid", notMIDI);
    // Clearing first replaces the old entry; declaring again on top of it would leave two assets
    // with the same ID.
    folder.builder.pack.manifest.assets.clear();
    folder.declare("tune", "tune.mid", notMIDI);
    const auto findings = folder.findings();
    // The rest of the message comes from the MIDI reader, so the test fixes only the prefix and
    // requires some text after it.
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(findings[0].entity, "tune");
    EXPECT_THAT(findings[0].problem, ::testing::StartsWith("asset could not be read: "));
    EXPECT_GT(findings[0].problem.size(), std::string("asset could not be read: ").size());

    // Past the MIDI reader's limit the file is refused by its size, unread (a sparse file).
    folder.builder.pack.manifest.assets.clear();
    fs::resize_file(folder.root / "tune.mid", 50'000'001);
    folder.builder.add(PackAsset{"tune", "tune.mid", 50'000'001, std::string(64, '0')});
    EXPECT_THAT(folder.findings(),
                ElementsAre(folder.finding("tune", "asset could not be read: " +
                                                       MIDIFileImportError::tooLarge().description())));
}

TEST(ContentPackLoader, HashesNothingOfAPackTheValidatorRefuses) {
    PackFolder folder;
    // The stray file is a probe: it would be reported as undeclared if loading went on to walk the
    // folder after validation failed.
    writeFile(folder.root / "stray.txt", "x");
    folder.builder.pack.manifest.version = "one";
    const auto findings = folder.findings();
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(findings.empty());
    for (const auto& finding : findings)
        EXPECT_NE(finding.problem, undeclared);
}

TEST(ContentPackLoader, DecodesBytesWithoutLookingAtFiles) {
    PackBuilder builder;
    // No song.wav is created anywhere, so decoding succeeds only if it leaves the asset's file
    // alone.
    builder.add(testing::asset("song", "song.wav"));
    const std::string json = encodeJson(builder.pack);
    EXPECT_EQ(ContentPackLoader::decode(json, "label"), builder.pack);
    try {
        ContentPackLoader::decodeWithoutDirectory(json, "label", "1.0.0", {});
        // Reached only when nothing was thrown, which would otherwise pass unnoticed.
        ADD_FAILURE() << "decoded a pack with assets";
    } catch (const ContentPackLoadError& error) {
        EXPECT_EQ(error.errorCase(), ContentPackLoadError::Case::assetsRequireDirectory);
    }
    builder.pack.manifest.assets.clear();
    EXPECT_EQ(ContentPackLoader::decodeWithoutDirectory(encodeJson(builder.pack), "label", "1.0.0", {}),
              builder.pack);
}

// A 60 bpm track, so beats are seconds, with one cue into a 10.0 s recording.
TEST(ContentPackLoader, ChecksThatBackingAudioFitsItsFile) {
    struct Row {
        double durationBeats;
        bool fits;
    };
    for (const Row row : {Row{8.0005, true}, Row{8.002, false}}) {
        PackFolder folder;
        // 80,000 frames at 8000 Hz last 10.0 s. The noise file matches its declared size and
        // digest, so it gets as far as decoding and fails there.
        folder.add("take", "take.wav", wav(8000, 80'000)).add("noise", "noise.wav", "not audio at all");
        TrackDefinition t = testing::track("backed", 60, {testing::note("n1", 60, 0, 1)});
        // The cue starts 2.0 s into the recording, so 8.0005 beats end at 10.0005 s and are
        // accepted, while 8.002 end at 10.002 s and are not: a small overrun is tolerated.
        // "broken" is listed second here but is expected first.
        t.backingAudio = {{"cue", "take", 0, row.durationBeats, 2.0, 1.0}, {"broken", "noise", 0, 1, 0, 1.0}};
        folder.builder.declare("media-backing-v1").add(std::move(t));

        // Cues starting together come in ID order.
        std::vector<ContentDiagnostic> expected{
            folder.finding("broken", "backing audio asset cannot be decoded")};
        if (!row.fits)
            expected.push_back(folder.finding("cue", "backing audio cue exceeds decoded asset duration"));
        EXPECT_EQ(folder.findings(), expected) << row.durationBeats;
    }
}

} // namespace
} // namespace tonemoor
