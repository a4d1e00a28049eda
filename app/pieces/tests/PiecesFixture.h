#pragma once

// The Pieces page's model over a real coordinator in a temporary support root, with course
// pieces built in code and curated pieces written out by hand.

#include "app/imports/tests/ImportScreenFixture.h"
#include "app/pieces/PiecesViewModel.h"
#include "core/model/tests/PackBuilder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor::testing {

inline CuratedMusicPiece curatedPiece(std::string id, std::string title, std::string composer,
                                      std::string difficulty = "First melodies", std::string style = "Folk") {
    CuratedMusicPiece piece;
    piece.id = std::move(id);
    piece.title = std::move(title);
    piece.composer = std::move(composer);
    piece.subtitle = "Theme";
    piece.difficulty = std::move(difficulty);
    piece.style = std::move(style);
    piece.colour = "amber";
    piece.artwork = "moon";
    piece.track = track("curated", 120, {note("n1", 60, 0, 1, NoteHand::right)});
    piece.track.sections.push_back({"whole", 0, 16});
    return piece;
}

// A course pack of two pieces (the first taught by an open lesson, the second by one that
// needs a skill nobody has yet) with moods of one, two and three parts.
inline ContentPack coursePack(const std::string& id = "a50.course") {
    PackBuilder builder;
    builder.pack.manifest.id = id;
    builder.addPiece("window_light").addPiece("cloud_rond");
    auto& pieces = *builder.pack.pieces;
    pieces[0].title = "Window Light";
    pieces[0].mood = "Calm \u00B7 Gentle";
    pieces[1].title = "Cloud Rond";
    pieces[1].mood = "Soft \u00B7 Floating \u00B7 Airy";
    builder.add(skill("s_ready"));
    builder.pack.lessons[1].prerequisiteSkills = {"s_ready"};
    return builder.pack;
}

class PiecesFixture : public ImportScreenFixture {
protected:
    PiecesFixture() {
        page = std::make_unique<PiecesViewModel>(
            *controller, [this](const std::string& key) { openedLessons.push_back(key); },
            [this](const std::optional<std::string>& id) { selections.push_back(id); });
    }

    PiecesInputs inputs(std::vector<ContentPack> packs = {coursePack()}) {
        PiecesInputs made;
        for (const ContentPack& pack : packs)
            if (pack.pieces)
                for (const auto& definition : *pack.pieces)
                    made.pieces.push_back({InstalledContentPack{pack, folder / pack.manifest.id}, definition});
        made.curatedPieces = {curatedPiece("ode", "Ode to Joy", "Ludwig van Beethoven"),
                              curatedPiece("new_world", "Largo", "Anton\u00EDn Dvo\u0159\u00E1k", "Easy two hands",
                                           "Romantic")};
        made.curatedDirectory = folder / "Library";
        made.packs = std::make_shared<const std::vector<ContentPack>>(std::move(packs));
        made.importedLibraryFolder = supportRoot() / "ImportedMIDI";
        return made;
    }

    void show(PiecesInputs made) { page->setInputs(std::move(made)); }

    std::unique_ptr<PiecesViewModel> page;
    std::vector<std::string> openedLessons;
    std::vector<std::optional<std::string>> selections;
};

} // namespace tonemoor::testing
