#pragma once

// The preset reference without its widgets: the four categories of the reference catalogue as
// row texts (title and caption), each row with the key the search looks in, and the filter
// that keeps the rows whose key holds the search, in catalogue order.

#include "core/engine/a50/A50ReferenceCatalogue.h"

#include <QString>

#include <array>
#include <string>
#include <vector>

namespace tonemoor {

namespace A50ReferenceRows {

inline constexpr const char* voices = "Voices";
inline constexpr const char* arpeggios = "Arpeggios";
inline constexpr const char* effects = "Motion Effect";
inline constexpr const char* drums = "Drum keys";
const std::array<const char*, 4>& categories();

struct Row {
    std::string title;
    std::string caption;
    // The record's values joined by single spaces, numbers unpadded.
    std::string searchKey;
    bool operator==(const Row&) const = default;
};

Row row(const A50VoiceReference& voice);
Row row(const A50PatternReference& pattern);
Row row(const A50EffectReference& effect);
Row row(const A50DrumReference& drum);

// The hint shown above a category's rows; anything but the first three is the drum keys.
std::string hint(const std::string& category);

} // namespace A50ReferenceRows

class A50ReferenceModel {
public:
    // The catalogue must outlive the model.
    explicit A50ReferenceModel(const A50ReferenceCatalogue& catalogue);

    const std::string& category() const { return category_; }
    const std::string& search() const { return search_; }
    // Each change filters again; the search stays when the category changes.
    void setCategory(std::string category);
    void setSearch(std::string search);

    // The rows the search keeps, in catalogue order.
    const std::vector<const A50ReferenceRows::Row*>& rows() const { return shown_; }
    std::string hint() const { return A50ReferenceRows::hint(category_); }

private:
    struct Prepared {
        A50ReferenceRows::Row row;
        QString key;
    };
    const std::vector<Prepared>& rowsOf(const std::string& category) const;
    void filter();

    std::array<std::vector<Prepared>, 4> rows_;
    std::string category_ = A50ReferenceRows::voices;
    std::string search_;
    std::vector<const A50ReferenceRows::Row*> shown_;
};

} // namespace tonemoor
