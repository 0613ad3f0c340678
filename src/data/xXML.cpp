/*
 * A DOM-like interface to pugixml: documents, nodes, node lists, attributes and parse errors are
 * handles that share a TXMLDocumentData, so a node keeps its tree alive. Names and texts cross the
 * boundary through AnsiToUtf8 and Utf8ToAnsi. LoadXMLLibrary must install the counting allocator
 * before pugixml allocates anything, so CreateXMLDocument and ParseElementText call it first. A
 * load reads the whole file, counts its elements against the memory cap, and parses it in place.
 * On failure the load turns the parser's offset into a line, a column and a stretch of source
 * text. Saving writes through a TAtomicFile and only commits once every write has succeeded.
 */
#include "data/xXML.h"

#include "common/AtomicFile.h"
#include "common/Exception.h"
#include "common/ExtUtils.h"
#include "common/FileNames.h"
#include "common/InputFile.h"
#include "common/Win1252.h"
#include "data/TreeBound.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <malloc.h>
#include <optional>

namespace {

// Comments and processing instructions are kept as nodes; a document type declaration is
// skipped unread, so its entities are never expanded or fetched.
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
// How much of a long line a parse error shows on each side of the error position.
constexpr std::size_t SourceWindow = 120;
// LocateError starts the first line after this mark, so the mark does not count as a column.
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// Bytes held by pugixml for all documents. Signed: a block that was allocated before the
// counting began may be freed through it.
std::atomic<std::ptrdiff_t> LiveBytes{0};

// The request is refused before malloc when it would take the count past XMLMemoryLimit; with a
// limit of 100 and 90 live bytes, a request for 20 gives nullptr. The usable size is counted, and
// it may exceed size, so CountedDeallocate subtracts that same figure.
void* CountedAllocate(std::size_t size) {
    if (static_cast<std::ptrdiff_t>(size) > static_cast<std::ptrdiff_t>(XMLMemoryLimit) - LiveBytes)
        return nullptr;
    void* block = std::malloc(size);
    if (block)
        LiveBytes += static_cast<std::ptrdiff_t>(malloc_usable_size(block));
    return block;
}

// A null block is ignored, as free ignores it; it changes no count.
void CountedDeallocate(void* block) {
    if (!block)
        return;
    LiveBytes -= static_cast<std::ptrdiff_t>(malloc_usable_size(block));
    std::free(block);
}

// Most texts of the database are plain ASCII; those are copied as they stand.
std::string TextFromXML(const char* utf8) {
    // The scan over the text decides between a plain copy and a Utf8ToAnsi conversion.
    const std::string_view text(utf8);
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? std::string(text) : Utf8ToAnsi(text);
}

[[noreturn]] void RaiseOutOfMemory() {
    throw Exception("Could not allocate memory");
}

// pugixml signals a failed allocation with a null handle or pointer; this turns it into an
// Exception.
template <class T> T Checked(T created) {
    if (!created)
        RaiseOutOfMemory();
    return created;
}

// Letters, digits and "_", "-", ".", ":", not starting with a digit, "-" or "."; any
// non-ASCII character counts as a letter.
bool IsXMLName(std::string_view name) {
    // An empty name is never valid.
    if (name.empty())
        return false;
    auto isNameChar = [](unsigned char c) {
        return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
    };
    const unsigned char first = static_cast<unsigned char>(name.front());
    // "1a", "-a" and ".a" are refused, while "a1", "a-" and "a.b" pass.
    if ((first >= '0' && first <= '9') || first == '-' || first == '.')
        return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return isNameChar(static_cast<unsigned char>(c)); });
}

std::string XMLName(std::string_view name) {
    // The check runs on the converted UTF-8 text, so the name in an error message is UTF-8 too.
    std::string utf8 = AnsiToUtf8(name);
    if (!IsXMLName(utf8))
        throw Exception("Invalid XML name: \"" + utf8 + "\"");
    return utf8;
}

// A failure result decided outside the parser, with its offset at the start of the file.
pugi::xml_parse_result ResultOf(pugi::xml_parse_status status) {
    pugi::xml_parse_result result;
    result.status = status;
    result.offset = 0;
    return result;
}

// How many more elements the memory cap leaves room for: a tree that would hold more is
// refused before it is built, having cost no more than its file's text.
std::size_t ElementsAllowed() {
#ifdef PUGIXML_COMPACT
    // The node size is not fixed in this mode, so no element count is refused in advance.
    return std::numeric_limits<std::size_t>::max(); // nodes of no fixed size
#else
    // An element's node: its type, name, value, parent, first child, siblings and attributes.
    constexpr std::size_t ElementNodeBytes = 8 * sizeof(void*);
    // room may be zero or negative, since LiveBytes can exceed the limit; then only InDocument
    // elements are allowed. On 64 bits a node is taken as 64 bytes, so a room of 6400 gives 100 +
    // 4 = 104.
    const std::ptrdiff_t room = static_cast<std::ptrdiff_t>(XMLMemoryLimit) - LiveBytes;
    // A handful may live in the document object itself, outside the count.
    constexpr std::size_t InDocument = 4;
    return (room > 0 ? static_cast<std::size_t>(room) / ElementNodeBytes : 0) + InDocument;
#endif
}

// Reads the whole file into a buffer that the tree then owns and parses it in place. A file
// that is there but cannot be read (not a regular file, too large, no access) is an I/O
// error whose `reason` says why.
pugi::xml_parse_result ReadAndParse(QFile& file, pugi::xml_document& tree, std::string& reason) {
    // A missing file and a file that exists but cannot be opened get different statuses; only the
    // second carries reason.
    if (!OpenRegularFile(file, MaxInputFileSize, reason))
        return ResultOf(QFile::exists(file.fileName()) ? pugi::status_io_error
                                                       : pugi::status_file_not_found);
    // An empty file still asks for one byte, so that a null answer can only mean a lack of memory.
    const qint64 size = file.size();
    // Allocated the parser's way, since the tree frees it.
    void* buffer =
        pugi::get_memory_allocation_function()(static_cast<std::size_t>(std::max<qint64>(size, 1)));
    if (!buffer)
        return ResultOf(pugi::status_out_of_memory);
    // A short read counts as an I/O error; the buffer is not yet owned by the tree, so it is freed
    // here.
    if (file.read(static_cast<char*>(buffer), size) != size) {
        pugi::get_memory_deallocation_function()(buffer);
        return ResultOf(pugi::status_io_error);
    }
    // With 104 elements allowed, the 105th start tag's offset becomes the error offset, so the
    // report points at where the tree would outgrow the cap.
    if (const std::size_t beyond = ElementAfter(
            {static_cast<const char*>(buffer), static_cast<std::size_t>(size)}, ElementsAllowed());
        beyond != std::string_view::npos) {
        pugi::get_memory_deallocation_function()(buffer);
        pugi::xml_parse_result result = ResultOf(pugi::status_out_of_memory);
        result.offset = static_cast<std::ptrdiff_t>(beyond);
        return result;
    }
    // From here the tree owns the buffer and frees it through the counted deallocator; the
    // encoding is detected from the bytes.
    return tree.load_buffer_inplace_own(buffer, static_cast<std::size_t>(size), ParseOptions,
                                        pugi::encoding_auto);
}

// The file's text as the parser saw it (UTF-8), at least up to the error position and a
// window beyond it. In-place parsing alters the buffer, so the file is read again.
std::string ParsedTextAround(QFile& file, const pugi::xml_parse_result& result) {
    if (!file.seek(0))
        return {};
    QStringConverter::Encoding encoding;
    // Only the encodings the parser converts need decoding; for any other the raw bytes already
    // match the offsets.
    switch (result.encoding) {
    case pugi::encoding_utf16_le:
        encoding = QStringConverter::Utf16LE;
        break;
    case pugi::encoding_utf16_be:
        encoding = QStringConverter::Utf16BE;
        break;
    case pugi::encoding_utf32_le:
        encoding = QStringConverter::Utf32LE;
        break;
    case pugi::encoding_utf32_be:
        encoding = QStringConverter::Utf32BE;
        break;
    case pugi::encoding_latin1:
        encoding = QStringConverter::Latin1;
        break;
    default: {
        // The byte after the window lets LocateError see whether the window ends inside a
        // character.
        const QByteArray bytes = file.read(static_cast<qint64>(result.offset + SourceWindow + 1));
        return bytes.toStdString();
    }
    }
    // The parser converted the whole file to UTF-8, keeping a byte order mark as a character.
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(file.readAll());
    return text.toUtf8().toStdString();
}

// Continuation bytes have the form 10xxxxxx; counting the other bytes counts characters.
bool IsUtf8Lead(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

struct TErrorPlace {
    std::int32_t Line = 1;
    std::int32_t Pos = 1;
    std::string Source; // UTF-8
};

// Line and column (in characters) of `offset`, both from 1, and the line around it.
TErrorPlace LocateError(std::string_view text, std::size_t offset) {
    // A clamped offset keeps every later substring inside the text.
    offset = std::min(offset, text.size());
    TErrorPlace place;
    std::size_t lineStart = text.starts_with(Utf8Bom) ? Utf8Bom.size() : 0;
    for (std::size_t i = lineStart; i < offset; ++i) {
        const bool lineEnd =
            text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'));
        if (lineEnd) {
            ++place.Line;
            lineStart = i + 1;
        }
    }
    // An offset inside a leading byte order mark would otherwise lie before lineStart.
    lineStart = std::min(lineStart, offset);
    // The column counts characters, not bytes, since only lead bytes are counted.
    place.Pos = 1 + static_cast<std::int32_t>(
                        std::count_if(text.begin() + lineStart, text.begin() + offset, IsUtf8Lead));
    std::size_t lineEnd = text.find_first_of("\r\n", offset);
    if (lineEnd == std::string_view::npos)
        lineEnd = text.size();
    // The source starts at most SourceWindow bytes before the error and never before the line: at
    // offset 300 of a single line it starts at 180. It is then moved forward off continuation
    // bytes.
    std::size_t from = offset - lineStart > SourceWindow ? offset - SourceWindow : lineStart;
    while (from < offset && !IsUtf8Lead(text[from]))
        ++from;
    // The end is the line's end or the window's, whichever is first, moved back so that no
    // character is cut.
    std::size_t to = std::min(lineEnd, offset + SourceWindow);
    while (to > offset && to < text.size() && !IsUtf8Lead(text[to]))
        --to;
    place.Source = std::string(text.substr(from, to - from));
    return place;
}

// File errors carry no place or source; parse errors are located in the text the parser saw.
IXMLDOMParseError DescribeParseError(QFile& file, std::string_view fileName,
                                     const pugi::xml_parse_result& result,
                                     const std::string& fileReason) {
    const std::int32_t code = static_cast<std::int32_t>(result.status);
    std::string url(fileName);
    // For an I/O error, the reason from opening the file says more than the parser's generic
    // description, when there is one.
    const std::string reason = result.status == pugi::status_io_error && !fileReason.empty()
                                   ? fileReason
                                   : result.description();
    if (result.status == pugi::status_file_not_found || result.status == pugi::status_io_error)
        return IXMLDOMParseError(code, url, reason, "", 0, 0);
    const std::string text = ParsedTextAround(file, result);
    const TErrorPlace place = LocateError(text, static_cast<std::size_t>(result.offset));
    // The source is converted with Utf8ToAnsi like every other text handed out; CheckParseError
    // converts it back.
    return IXMLDOMParseError(code, url, reason, Utf8ToAnsi(place.Source), place.Line, place.Pos);
}

// Sends the serialiser's output to the save; the first failure is kept and ends the writing.
class TSaveFileWriter : public pugi::xml_writer {
public:
    // pugixml's write cannot report failure, so the first ESaveError is stored here and all later
    // output is dropped; save checks Failure after printing.
    explicit TSaveFileWriter(TAtomicFile& file) : FFile(file) {}
    void write(const void* data, std::size_t size) override {
        if (FFailure)
            return;
        try {
            FFile.Write(static_cast<const char*>(data), static_cast<qint64>(size));
        } catch (const ESaveError& error) {
            FFailure = error;
        }
    }
    const std::optional<ESaveError>& Failure() const { return FFailure; }

private:
    TAtomicFile& FFile;
    std::optional<ESaveError> FFailure;
};

[[noreturn]] void RaiseSaveError(std::string_view fileName, const std::string& reason) {
    throw Exception("Cannot save file \"" + std::string(fileName) + "\". " + reason);
}

} // namespace

// The pugixml tree of a document. Nodes never leave it while the document lives, so every
// handle stays valid: new nodes wait in a hidden parking element until they are appended,
// a replaced root is parked, and a reload keeps the old tree aside.
class TXMLDocumentData {
public:
    // A unique_ptr, so that StartAfresh can set a whole tree aside while handles still point into
    // it.
    std::unique_ptr<pugi::xml_document> Tree = std::make_unique<pugi::xml_document>();
    // An error code of 0 means no error, and CheckParseError lets it pass.
    IXMLDOMParseError ParseError{0, "", "", "", 0, 0};

    // The parking element is made on first use as a top-level element; Root and save pass over it.
    pugi::xml_node Parking() {
        if (!FParking)
            FParking = Checked(Tree->append_child(pugi::node_element));
        return FParking;
    }
    bool IsParking(const pugi::xml_node& node) const { return FParking && node == FParking; }

    // The parking element may precede the root (an element created before setDocumentElement), so
    // the first element that is not the parking element is taken.
    pugi::xml_node Root() const {
        for (pugi::xml_node child = Tree->first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element && !IsParking(child))
                return child;
        return {};
    }

    // A tree with content is kept, not freed, so the nodes of an earlier load stay valid; an empty
    // tree is reused. The parking handle belonged to the old tree and is dropped.
    void StartAfresh() {
        if (Tree->first_child()) {
            FRetired.push_back(std::move(Tree));
            Tree = std::make_unique<pugi::xml_document>();
        }
        FParking = {};
    }

private:
    pugi::xml_node FParking;
    std::vector<std::unique_ptr<pugi::xml_document>> FRetired;
};

// --- IXMLDOMNode ---

void IXMLDOMNode::CheckNotNull() const {
    if (!*this)
        throw Exception("The XML node is null");
}

// An attribute handle is checked first; any node type not listed, plain text among them, is
// reported as text.
DOMNodeType IXMLDOMNode::nodeType() const {
    CheckNotNull();
    if (FAttribute)
        return NodeAttribute;
    switch (FNode.type()) {
    case pugi::node_element:
        return NodeElement;
    case pugi::node_cdata:
        return NodeCDataSection;
    case pugi::node_comment:
        return NodeComment;
    case pugi::node_pi:
        return NodeProcessingInstruction;
    default:
        return NodeText;
    }
}

std::string IXMLDOMNode::nodeValue() const {
    CheckNotNull();
    return TextFromXML(FAttribute ? FAttribute.value() : FNode.value());
}

IXMLDOMNamedNodeMap IXMLDOMNode::attributes() const {
    CheckNotNull();
    // A node that is not an element gives a null map.
    if (FNode.type() != pugi::node_element)
        return {};
    return IXMLDOMNamedNodeMap(FDocument, FNode);
}

IXMLDOMNodeList IXMLDOMNode::childNodes() const {
    CheckNotNull();
    // The list copies the child handles at the time of the call; later changes to the children do
    // not show in it.
    auto data = std::make_shared<IXMLDOMNodeList::TData>();
    data->Document = FDocument;
    for (pugi::xml_node child = FNode.first_child(); child; child = child.next_sibling())
        data->Nodes.push_back(child);
    return IXMLDOMNodeList(std::move(data));
}

// append_move also takes the node out of its current place, such as the parking element;
// attributes and moves that pugixml refuses raise an Exception.
IXMLDOMNode IXMLDOMNode::appendChild(const IXMLDOMNode& newChild) const {
    CheckNotNull();
    newChild.CheckNotNull();
    if (newChild.FDocument != FDocument)
        throw Exception("The node belongs to another XML document");
    pugi::xml_node parent = FNode; // a handle is const; the tree it points into is not
    if (FAttribute || newChild.FAttribute || !parent.append_move(newChild.FNode))
        throw Exception("The XML node cannot be inserted here");
    return newChild;
}

IXMLDOMDocument2 IXMLDOMNode::ownerDocument() const {
    CheckNotNull();
    return IXMLDOMDocument2(FDocument);
}

// --- IXMLDOMNodeList ---

std::int32_t IXMLDOMNodeList::length() const {
    if (!FData)
        throw Exception("The XML node list is null");
    return static_cast<std::int32_t>(FData->Nodes.size());
}

IXMLDOMNode IXMLDOMNodeList::item(std::int32_t index) const {
    // An index out of range gives a null node, after length() has checked the list.
    if (index < 0 || index >= length())
        return {};
    return IXMLDOMNode(FData->Document, FData->Nodes[static_cast<std::size_t>(index)]);
}

// The raw pugixml node, for code that reads the tree directly.
pugi::xml_node ParsedNode(const IXMLDOMNode& node) {
    node.CheckNotNull();
    return node.FNode;
}

// The new handle shares the other node's document, so the tree outlives the parsed node.
IXMLDOMNode NodeOfSameDocument(const IXMLDOMNode& other, pugi::xml_node parsed) {
    return IXMLDOMNode(other.FDocument, parsed);
}

// Each record gets a document of its own, parsed from a copy of the text as UTF-8, so the text
// need not outlive the result. A text with no element fails too.
IXMLDOMNode ParseElementText(std::string_view text) {
    LoadXMLLibrary();
    auto data = std::make_shared<TXMLDocumentData>();
    const pugi::xml_parse_result result =
        data->Tree->load_buffer(text.data(), text.size(), ParseOptions, pugi::encoding_utf8);
    if (!result || !data->Root())
        throw Exception(std::string("A record cannot be read again: ") + result.description());
    const pugi::xml_node root = data->Root();
    return IXMLDOMNode(std::move(data), root);
}

// --- IXMLDOMAttribute ---

void IXMLDOMAttribute::CheckNotNull() const {
    if (!FState)
        throw Exception("The XML attribute is null");
}

// Before setNamedItem the value waits in the state; afterwards it is written to the element's
// attribute.
void IXMLDOMAttribute::setValue(std::string_view value) const {
    CheckNotNull();
    std::string utf8 = AnsiToUtf8(value);
    if (!FState->Bound)
        FState->Value = std::move(utf8);
    else if (!FState->Bound.set_value(utf8.data(), utf8.size()))
        RaiseOutOfMemory();
}

// --- IXMLDOMNamedNodeMap ---

void IXMLDOMNamedNodeMap::CheckNotNull() const {
    if (!FElement)
        throw Exception("The XML attribute map is null");
}

IXMLDOMNode IXMLDOMNamedNodeMap::getNamedItem(std::string_view name) const {
    CheckNotNull();
    const pugi::xml_attribute found = FElement.attribute(AnsiToUtf8(name).c_str());
    if (!found)
        return {};
    return IXMLDOMNode(FDocument, found);
}

// After createAttribute("id"), setValue("7") and setNamedItem, the element holds id="7", and later
// setValue calls write to it. An attribute of the same name already on the element is reused, and
// its value replaced.
void IXMLDOMNamedNodeMap::setNamedItem(const IXMLDOMAttribute& attribute) const {
    CheckNotNull();
    attribute.CheckNotNull();
    if (attribute.FDocument != FDocument)
        throw Exception("The attribute belongs to another XML document");
    IXMLDOMAttribute::TState& state = *attribute.FState;
    // An attribute already bound to this element is accepted again without change.
    if (state.Bound) {
        for (pugi::xml_attribute own : FElement.attributes())
            if (own == state.Bound)
                return;
        throw Exception("The attribute \"" + state.Name + "\" already belongs to another element");
    }
    pugi::xml_node element = FElement;
    pugi::xml_attribute target = element.attribute(state.Name.c_str());
    if (!target)
        target = Checked(element.append_attribute(state.Name.c_str()));
    if (!target.set_value(state.Value.data(), state.Value.size()))
        RaiseOutOfMemory();
    state.Bound = target;
    state.Value.clear();
}

// --- IXMLDOMParseError ---

IXMLDOMParseError::IXMLDOMParseError(std::int32_t errorCode, std::string url, std::string reason,
                                     std::string srcText, std::int32_t line, std::int32_t linepos)
    : FData(std::make_shared<const TData>(TData{errorCode, std::move(url), std::move(reason),
                                                std::move(srcText), line, linepos})) {}

// Copies of an error share one immutable record.
const IXMLDOMParseError::TData& IXMLDOMParseError::Data() const {
    if (!FData)
        throw Exception("The XML parse error is null");
    return *FData;
}

std::int32_t IXMLDOMParseError::errorCode() const {
    return Data().ErrorCode;
}
const std::string& IXMLDOMParseError::url() const {
    return Data().Url;
}
const std::string& IXMLDOMParseError::reason() const {
    return Data().Reason;
}
const std::string& IXMLDOMParseError::srcText() const {
    return Data().SrcText;
}
std::int32_t IXMLDOMParseError::line() const {
    return Data().Line;
}
std::int32_t IXMLDOMParseError::linepos() const {
    return Data().Linepos;
}

// --- IXMLDOMDocument2 ---

TXMLDocumentData& IXMLDOMDocument2::Data() const {
    if (!FData)
        throw Exception("The XML document is null");
    return *FData;
}

// Accepted and ignored; only the document's presence is checked.
void IXMLDOMDocument2::setAsync(bool) const {
    Data();
}
void IXMLDOMDocument2::setValidateOnParse(bool) const {
    Data();
}
void IXMLDOMDocument2::setResolveExternals(bool) const {
    Data();
}

// Only this property name is known; its value is ignored.
void IXMLDOMDocument2::setProperty(std::string_view name, std::string_view) const {
    Data();
    if (name != "SelectionLanguage")
        throw Exception("Unknown XML document property: " + std::string(name));
}

// Only this property name is known; its value is ignored.
void IXMLDOMDocument2::setProperty(std::string_view name, bool) const {
    Data();
    if (name != "NewParser")
        throw Exception("Unknown XML document property: " + std::string(name));
}

// The old tree is set aside before reading, so nodes from it stay valid whether or not the load
// succeeds.
bool IXMLDOMDocument2::load(std::string_view fileName) const {
    TXMLDocumentData& data = Data();
    data.StartAfresh();
    QFile file(FileNameToQString(fileName));
    std::string fileReason;
    const pugi::xml_parse_result result = ReadAndParse(file, *data.Tree, fileReason);
    if (result) {
        // A code of 0 after a successful load, so CheckParseError passes.
        data.ParseError = IXMLDOMParseError(0, std::string(fileName), "", "", 0, 0);
        return true;
    }
    data.Tree->reset(); // no partial tree; this also frees the memory a failed parse took
    data.ParseError = DescribeParseError(file, fileName, result, fileReason);
    return false;
}

IXMLDOMParseError IXMLDOMDocument2::parseError() const {
    return Data().ParseError;
}

IXMLDOMNode IXMLDOMDocument2::documentElement() const {
    const pugi::xml_node root = Data().Root();
    if (!root)
        return {};
    return IXMLDOMNode(FData, root);
}

// Setting the current root again does nothing. A new root takes the old one's place, and the old
// root moves into the parking element, where its handles stay valid.
void IXMLDOMDocument2::setDocumentElement(const IXMLDOMNode& element) const {
    TXMLDocumentData& data = Data();
    element.CheckNotNull();
    if (element.FDocument != FData)
        throw Exception("The node belongs to another XML document");
    if (element.nodeType() != NodeElement)
        throw Exception("Only an element can be the document element");
    const pugi::xml_node oldRoot = data.Root();
    if (oldRoot == element.FNode)
        return;
    const bool moved = oldRoot ? data.Tree->insert_move_after(element.FNode, oldRoot)
                               : data.Tree->append_move(element.FNode);
    if (!moved || (oldRoot && !data.Parking().append_move(oldRoot)))
        throw Exception("The XML node cannot be inserted here");
}

// The element lives in the parking element, inside the tree but neither the root nor saved, until
// it is appended somewhere.
IXMLDOMNode IXMLDOMDocument2::createElement(std::string_view tagName) const {
    TXMLDocumentData& data = Data();
    const std::string name = XMLName(tagName);
    pugi::xml_node element = Checked(data.Parking().append_child(pugi::node_element));
    if (!element.set_name(name.c_str()))
        RaiseOutOfMemory();
    return IXMLDOMNode(FData, element);
}

// No pugixml attribute exists until setNamedItem binds one.
IXMLDOMAttribute IXMLDOMDocument2::createAttribute(std::string_view name) const {
    Data();
    auto state = std::make_shared<IXMLDOMAttribute::TState>();
    state->Name = XMLName(name);
    return IXMLDOMAttribute(FData, std::move(state));
}

// The section waits in the parking element, as a new element does.
IXMLDOMNode IXMLDOMDocument2::createCDATASection(std::string_view text) const {
    TXMLDocumentData& data = Data();
    const std::string utf8 = AnsiToUtf8(text);
    pugi::xml_node section = Checked(data.Parking().append_child(pugi::node_cdata));
    if (!section.set_value(utf8.data(), utf8.size()))
        RaiseOutOfMemory();
    return IXMLDOMNode(FData, section);
}

// Every top-level node except the parking element is written raw in UTF-8; the file is committed
// only if no write failed.
void IXMLDOMDocument2::save(std::string_view fileName) const {
    TXMLDocumentData& data = Data();
    try {
        TAtomicFile file(FileNameToQString(fileName));
        TSaveFileWriter writer(file);
        for (pugi::xml_node child = data.Tree->first_child(); child; child = child.next_sibling())
            if (!data.IsParking(child))
                child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        if (writer.Failure())
            throw *writer.Failure();
        file.Commit();
    } catch (const ESaveError& error) {
        // Each ESaveError, from writing or committing, becomes an Exception that names the file.
        RaiseSaveError(fileName, error.Message());
    }
}

// --- operations ---

void LoadXMLLibrary() {
    // The static is initialised once, so the functions are installed a single time, before the
    // first document is made.
    static const bool installed = [] {
        pugi::set_memory_management_functions(CountedAllocate, CountedDeallocate);
        return true;
    }();
    (void)installed;
}

// This handle lets go of its old document before the library is prepared and the new document is
// made.
void CreateXMLDocument(IXMLDOMDocument2& document) {
    document = IXMLDOMDocument2();
    LoadXMLLibrary();
    document = IXMLDOMDocument2(std::make_shared<TXMLDocumentData>());
}

// The cache is always null, which makes LoadXMLDocument refuse any schema namespace.
void CreateSchemaCache(IXMLDOMSchemaCollection2& cache) {
    cache = IXMLDOMSchemaCollection2();
}

// An absent attribute gives defaultValue; a present but empty one gives the empty text.
std::string GetAttributeValue(const IXMLDOMNamedNodeMap& attributes, std::string_view name,
                              std::string_view defaultValue) {
    attributes.CheckNotNull();
    const pugi::xml_attribute found = attributes.FElement.attribute(AnsiToUtf8(name).c_str());
    return found ? TextFromXML(found.value()) : std::string(defaultValue);
}

std::string EscapeXML(std::string_view text) {
    // "&" goes first, so that the ampersands of the later escapes are not escaped again.
    std::string result = ReplaceAll(text, "&", "&amp;");
    result = ReplaceAll(result, "'", "&apos;");
    result = ReplaceAll(result, "\"", "&quot;");
    result = ReplaceAll(result, "<", "&lt;");
    result = ReplaceAll(result, ">", "&gt;");
    // Pairs come before single characters, so "\r\n" gives one escape, not two.
    result = ReplaceAll(result, "\r\n", "&#xD;");
    result = ReplaceAll(result, "\n\r", "&#xD;");
    result = ReplaceAll(result, "\r", "&#xD;");
    result = ReplaceAll(result, "\n", "&#xD;");
    // Runs of spaces shrink to one, then a space on either side of a line break goes: "a \r\n  b"
    // gives "a &#xD; b" and then "a&#xD;b".
    while (result.find("  ") != std::string::npos)
        result = ReplaceAll(result, "  ", " ");
    result = ReplaceAll(result, " &#xD;", "&#xD;");
    return ReplaceAll(result, "&#xD; ", "&#xD;");
}

std::string UnescapeXML(std::string_view text) {
    // In this order, each on the result of the one before ("&amp;lt;" gives "<"). A text
    // holds one escape or two: replacing only those present saves a copy for each other.
    static constexpr std::pair<std::string_view, std::string_view> Escapes[] = {
        {"&amp;", "&"}, {"&apos;", "'"}, {"&quot;", "\""},
        {"&lt;", "<"},  {"&gt;", ">"},   {"&#xD;", "\r\n"},
    };
    // "&#xD;" becomes "\r\n", whatever line break EscapeXML read; the spaces it removed are not
    // restored.
    std::string result(text);
    for (const auto& [escape, character] : Escapes)
        if (result.find(escape) != std::string::npos)
            result = ReplaceAll(result, escape, character);
    return result;
}

// Blanks (bytes up to 32) are trimmed, ASCII letters lowered, and every other character but
// letters, digits and separators dropped: " 2-Headed  Dragon!" gives "2_headed_dragon", and the
// leading digit then makes it "_2_headed_dragon".
std::string MakeIdentifier(std::string_view text) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    std::string result;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            result += c;
        else if ((c == ' ' || c == '-' || c == '_') && (result.empty() || result.back() != '_'))
            result += '_'; // runs of separators collapse into one "_"
    }
    if (!result.empty() && result.front() >= '0' && result.front() <= '9')
        result.insert(result.begin(), '_');
    return result;
}

// A null error or a code of 0 passes silently; any other code is shown as eight hex digits, so 5
// gives "00000005".
void CheckParseError(const IXMLDOMParseError& error) {
    if (!error || error.errorCode() == 0)
        return;
    // Eight digits and the terminating null.
    char code[9];
    std::snprintf(code, sizeof code, "%08X", static_cast<std::uint32_t>(error.errorCode()));
    throw Exception("XML Parse Error (0x" + std::string(code) + "): " + error.url() + " [line " +
                    std::to_string(error.line()) + " pos " + std::to_string(error.linepos()) +
                    "]\r" + error.reason() + "\r\r" + AnsiToUtf8(error.srcText()));
}
