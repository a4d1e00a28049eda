/*
 * Loads a preference domain from a JSON file at construction and writes the whole domain back on a
 * change. Each value is encoded recursively as an object whose single key names the kind, and
 * decoding picks the type from that key. The public constructor passes what readDomain found to
 * the private one, which hands the values to the in-memory base. When an unreadable file could not
 * be moved aside, a flag makes keep refuse to write, so that file's contents survive.
 */
#include "core/base/FilePreferenceStore.h"

#include "core/base/Files.h"

namespace tonemoor {

namespace {

// Both are written at the top of the file and checked on reading before a value is decoded. A file
// with another format name or version counts as unreadable and is treated like a damaged one.
constexpr std::string_view formatName = "tonemoor-preferences";
constexpr std::int64_t formatVersion = 1;

// Each value is an object with one member naming its kind.
JsonNode encodeValue(const PreferenceValue& value) {
    // Containers recurse, so an array holding true and 2 becomes {"array": [{"boolean": true},
    // {"integer": 2}]}. The last branch takes whatever the others did not, which is the
    // dictionary; a new kind of value needs a branch of its own before it, and a matching one in
    // decodeValue.
    return std::visit(
        [](const auto& held) -> JsonNode {
            using T = std::decay_t<decltype(held)>;
            JsonNode node = JsonNode::object();
            if constexpr (std::is_same_v<T, bool>) {
                node.set("boolean", held);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                node.set("integer", held);
            } else if constexpr (std::is_same_v<T, double>) {
                node.set("real", held);
            } else if constexpr (std::is_same_v<T, std::string>) {
                node.set("string", held);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                node.set("data", held);
            } else if constexpr (std::is_same_v<T, PreferenceArray>) {
                JsonNode::Array elements;
                elements.reserve(held.size());
                for (const auto& element : held)
                    elements.push_back(encodeValue(element));
                node.setNode("array", JsonNode(std::move(elements)));
            } else {
                JsonNode members = JsonNode::object();
                for (const auto& [key, member] : held)
                    members.setNode(key, encodeValue(member));
                node.setNode("dictionary", std::move(members));
            }
            return node;
        },
        value.value);
}

PreferenceDictionary decodeDictionary(const JsonValue& object);

PreferenceValue decodeValue(const JsonValue& node) {
    node.expectObject();
    const auto kinds = node.keys();
    // Both {} and {"integer": 2, "real": 2.0} are refused, since neither says which single type to
    // restore.
    if (kinds.size() != 1)
        node.failInvalid("a preference value names exactly one kind");
    const std::string& kind = kinds.front();
    const JsonValue held = node.requiredMember(kind);
    if (kind == "boolean")
        return {held.asBool()};
    if (kind == "integer")
        return {held.asInt64()};
    if (kind == "real")
        return {held.asDouble()};
    if (kind == "string")
        return {held.asString()};
    if (kind == "data")
        return {held.as<Bytes>()};
    if (kind == "array") {
        held.expectArray();
        PreferenceArray elements;
        elements.reserve(held.size());
        for (std::size_t index = 0; index < held.size(); ++index)
            elements.push_back(decodeValue(held.element(index)));
        return {std::move(elements)};
    }
    if (kind == "dictionary")
        return {decodeDictionary(held)};
    node.failInvalid("unknown preference kind \"" + kind + "\"");
}

PreferenceDictionary decodeDictionary(const JsonValue& object) {
    object.expectObject();
    PreferenceDictionary values;
    // Calls back into decodeValue for each member, which is why this function is declared ahead of
    // it. One bad member throws and so fails the whole domain; no partial dictionary is returned.
    for (const auto& key : object.keys())
        values.insert_or_assign(key, decodeValue(object.requiredMember(key)));
    return values;
}

} // namespace

std::string FilePreferenceStore::encode(const PreferenceDictionary& values) {
    JsonNode document = JsonNode::object();
    document.set("format", std::string(formatName));
    document.set("version", formatVersion);
    JsonNode members = JsonNode::object();
    for (const auto& [key, value] : values)
        members.setNode(key, encodeValue(value));
    document.setNode("values", std::move(members));
    return serializeJson(document, JsonStyle::prettySorted) + "\n";
}

PreferenceDictionary FilePreferenceStore::decode(std::string_view bytes) {
    const nlohmann::json parsed = parseJson(bytes, {.byteLimit = byteLimit});
    const JsonValue document(parsed, "");
    if (document.required<std::string>("format") != formatName)
        document.member("format").failInvalid("not a preference file");
    if (document.required<std::int64_t>("version") != formatVersion)
        document.member("version").failInvalid("unsupported preference file version");
    return decodeDictionary(document.requiredMember("values"));
}

namespace {

using ReadDomain = FilePreferenceStore::Read;

// The domain in the file, or none with the reason when the file could not be read.
ReadDomain readDomain(const std::filesystem::path& file) {
    std::string problem;
    try {
        const Bytes bytes = Files::readCapped(file, FilePreferenceStore::byteLimit);
        return {FilePreferenceStore::decode(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
                std::nullopt, false};
    } catch (const FileError& error) {
        // A missing file is the normal first start: no values, no issue, and later changes may
        // create it. This handler must stand before the one for Error, a base of FileError, or a
        // missing file would be reported as a problem.
        if (error.errorCase() == FileError::Case::notFound)
            return {};
        problem = error.description();
    } catch (const Error& error) {
        problem = error.description();
    }

    // Keep the unreadable file: the first change would otherwise replace it.
    for (int attempt = 1;; ++attempt) {
        std::filesystem::path aside = file;
        aside += attempt == 1 ? ".unreadable" : ".unreadable-" + std::to_string(attempt);
        try {
            // The move itself refuses a taken name, so there is no gap between finding a free name
            // and using it. Files set aside earlier are kept, and the loop goes on to the next
            // number.
            Files::moveWithoutReplacing(file, aside);
            return {{},
                    "The preferences in \"" + file.string() + "\" could not be read and were moved to \"" +
                        aside.string() + "\". " + problem,
                    false};
        } catch (const FileError& error) {
            if (error.errorCase() == FileError::Case::alreadyExists)
                continue;
            // A folder that cannot be changed (read-only, or full) keeps the file where it is;
            // the domain starts from its defaults and is never written over that file.
            return {{},
                    "The preferences in \"" + file.string() +
                        "\" could not be read, and could not be moved aside either, so Tonemoor uses the "
                        "default settings for them and leaves the file as it is. " +
                        problem + " " + error.description(),
                    true};
        }
    }
}

} // namespace

// The path is copied here, not moved: the two arguments may be evaluated in either order, and
// readDomain still needs it.
FilePreferenceStore::FilePreferenceStore(std::filesystem::path file)
    : FilePreferenceStore(file, readDomain(file)) {}

FilePreferenceStore::FilePreferenceStore(std::filesystem::path file, Read read)
    : InMemoryPreferenceStore(std::move(read.values)), file_(std::move(file)), readIssue_(std::move(read.issue)),
      unreadableFileKept_(read.fileKept) {}

void FilePreferenceStore::keep(const PreferenceDictionary& values) const {
    // Checked before anything on disk is touched. The system code 0 means that no system call
    // failed, so no system text is added to the sentence.
    if (unreadableFileKept_)
        throw FileError(FileError::Case::failed, file_,
                        "The preferences could not be saved to \"" + file_.string() +
                            "\": it holds preferences that could not be read, which a change would replace.",
                        0);
    // The whole text is built in memory first, so a value that cannot be encoded leaves the
    // existing file as it was. The error is thrown again as a FileError, so that the caller sees
    // one type for a refused change.
    std::string bytes;
    try {
        bytes = encode(values);
    } catch (const Error& error) {
        // Only a non-finite number cannot be written; it is refused like a failed write.
        throw FileError(
            FileError::Case::failed, file_,
            "The preferences could not be saved to \"" + file_.string() + "\": " + error.description(), 0);
    }
    // The folder may be missing before the first save, and the atomic write creates its temporary
    // file inside it, so the folder has to come first.
    Files::makeFolders(file_.parent_path());
    Files::writeAtomically(file_, bytes);
}

} // namespace tonemoor
