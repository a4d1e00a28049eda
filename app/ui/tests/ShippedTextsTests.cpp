// Every text the program ships (the course packs, the curated catalogue, the A50 reference and
// the fixed texts in the program's sources) must be true on this platform and drawable with the
// fonts the program uses.

#include "app/ui/a50/A50PanelGeometry.h"
#include "app/ui/design/A50Visual.h"
#include "core/base/PlatformWords.h"
#include "core/engine/a50/A50KeyboardLayout.h"

#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;

struct ShippedText {
    std::string where;
    QString text;
};

fs::path sourceRoot() {
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    return source ? fs::path(source) : fs::path(".");
}

void collectJson(const QJsonValue& value, const std::string& where, std::vector<ShippedText>& texts) {
    if (value.isString())
        texts.push_back({where, value.toString()});
    else if (value.isArray())
        for (const QJsonValue& item : value.toArray())
            collectJson(item, where, texts);
    else if (value.isObject())
        for (const QJsonValue& item : value.toObject())
            collectJson(item, where, texts);
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The string literals of one C++ source, with the line each starts on. Comments, character
// literals and escapes are stepped over; an escape stays as written.
void collectLiterals(const fs::path& file, std::vector<ShippedText>& texts) {
    const std::string source = readAll(file);
    int line = 1;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
        } else if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i) - 1;
        } else if (source.compare(i, 2, "/*") == 0) {
            const std::size_t end = source.find("*/", i + 2);
            for (std::size_t k = i; k < end; ++k)
                line += source[k] == '\n';
            i = end + 1;
        } else if (c == '\'') {
            for (++i; i < source.size() && source[i] != '\''; ++i)
                i += source[i] == '\\';
        } else if (c == 'R' && source.compare(i, 2, "R\"") == 0) {
            const std::size_t open = source.find('(', i);
            const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = source.find(close, open);
            texts.push_back({file.string() + ":" + std::to_string(line),
                             QString::fromStdString(source.substr(open + 1, end - open - 1))});
            for (std::size_t k = i; k < end; ++k)
                line += source[k] == '\n';
            i = end + close.size() - 1;
        } else if (c == '"') {
            std::string literal;
            for (++i; i < source.size() && source[i] != '"'; ++i) {
                if (source[i] == '\\')
                    literal += source[i++];
                literal += source[i];
            }
            texts.push_back({file.string() + ":" + std::to_string(line), QString::fromStdString(literal)});
        }
    }
}

const std::vector<ShippedText>& shippedTexts() {
    static const std::vector<ShippedText> texts = [] {
        std::vector<ShippedText> result;
        const fs::path root = sourceRoot();
        std::vector<fs::path> documents{root / "app/resources/Library/catalogue.json",
                                        root / "core/resources/A50Reference.json"};
        for (const auto& entry : fs::directory_iterator(root / "app/resources/Packs"))
            documents.push_back(entry.path() / "pack.json");
        for (const fs::path& document : documents) {
            const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(readAll(document)));
            EXPECT_FALSE(json.isNull()) << document;
            collectJson(json.object(), document.string(), result);
        }
        // The program's own fixed texts; tests and the screens programs show no learner anything,
        // and the table of platform words names the other platform's words on purpose.
        for (const char* folder : {"app", "core"})
            for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
                const std::string path = entry.path().string();
                const std::string extension = entry.path().extension().string();
                if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h") ||
                    path.find("/tests/") != std::string::npos ||
                    path.find("/testing/") != std::string::npos || entry.path().stem() == "PlatformWords")
                    continue;
                collectLiterals(entry.path(), result);
            }
        return result;
    }();
    return texts;
}

TEST(ShippedTexts, NameThisPlatformsComputerAndTools) {
    ASSERT_GT(shippedTexts().size(), 1000u);
    for (const ShippedText& shipped : shippedTexts()) {
        const std::string text = shipped.text.toStdString();
        const auto word = PlatformWords::otherPlatformWord(text);
        EXPECT_FALSE(word) << shipped.where << ": \"" << text << "\" says " << *word;
    }
}

TEST(ShippedTexts, EveryCharacterIsDrawnByTheInterfaceFonts) {
    // The interface font and what the font system falls back to for it, at the sizes in use.
    const QFontMetrics regular(A50Visual::font(15));
    const QFontMetrics bold(A50Visual::font(15, QFont::Bold));
    for (const ShippedText& shipped : shippedTexts())
        for (const char32_t character : shipped.text.toUcs4()) {
            if (character < 0x20)
                continue; // line breaks and tabs are laid out, not drawn
            EXPECT_TRUE(regular.inFontUcs4(character) && bold.inFontUcs4(character))
                << shipped.where << ": U+" << std::hex << std::uppercase << static_cast<unsigned>(character)
                << " in \"" << shipped.text.toStdString() << "\" has no glyph";
        }
}

// The name printed on the panel that follows a position in a text: its run of words in
// capitals and signs ("TRANSPOSE +", "METRONOME ON/OFF"), ended by a word with a small letter,
// by the end of a clause or by an escape of a source literal.
QString printedNameFrom(const QString& text, qsizetype from) {
    QStringList words;
    for (const QString& word : text.mid(from).split(u' ')) {
        QString name = word.left(word.indexOf(u'\\'));
        const bool clauseEnds = name.size() != word.size() || name.endsWith(u'.') || name.endsWith(u',') ||
                                name.endsWith(u';') || name.endsWith(u':') || name.contains(u'\n');
        name = name.left(name.indexOf(u'\n'));
        while (name.endsWith(u'.') || name.endsWith(u',') || name.endsWith(u';') || name.endsWith(u':'))
            name.chop(1);
        const bool capitals = !name.isEmpty() && std::none_of(name.begin(), name.end(), [](QChar c) {
            return c.isLower();
        }) && (name[0].isUpper() || name == QStringLiteral("+") || name == QStringLiteral("\u2212"));
        if (!capitals)
            break;
        words.append(name);
        if (clauseEnds)
            break;
    }
    return words.join(u' ');
}

TEST(ShippedTexts, EveryKeyATextSendsTheLearnerToCarriesThatLegendInThePicture) {
    const QString marker = QStringLiteral("key under ");
    int found = 0;
    for (const ShippedText& shipped : shippedTexts()) {
        QString text = shipped.text;
        text.replace(QStringLiteral("\\u2212"), QStringLiteral("\u2212"));
        for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at + 1)) {
            ++found;
            const QString name = printedNameFrom(text, at + marker.size());
            const bool white = text.mid(0, at).endsWith(QStringLiteral("white "));
            bool printed = false;
            for (int key = 0; key < 37 && !printed; ++key)
                printed = A50PanelGeometry::legendOver(key) == name &&
                          (!white || !A50KeyboardLayout::placement(key)->isBlack);
            EXPECT_TRUE(printed) << shipped.where << ": \"" << text.toStdString()
                                 << "\" sends the learner to the " << (white ? "white " : "")
                                 << "key under \"" << name.toStdString()
                                 << "\", which the picture does not print";
        }
    }
    EXPECT_GT(found, 30);
}

} // namespace
} // namespace tonemoor
