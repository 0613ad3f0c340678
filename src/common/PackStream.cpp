#include "common/PackStream.h"

#include "common/AtomicFile.h"
#include "common/ExtUtils.h"
#include "common/FileNames.h"
#include "common/InputFile.h"
#include "common/Win1252.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>
#include <zlib.h>

namespace {

QString DiskName(const std::string& path) {
    return FileNameToQString(path);
}

std::string FullPath(const std::string& fileName) {
    return QStringToFileName(QDir::cleanPath(QFileInfo(DiskName(fileName)).absoluteFilePath()));
}

// The path without its last component ("/" for a component just below the root).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFolder(const std::string& path) {
    return QFileInfo(DiskName(path)).isDir();
}

bool IsFile(const std::string& path) {
    const QFileInfo info(DiskName(path));
    return info.exists() && !info.isDir();
}

std::string Reason(const QFileDevice& file) {
    return file.errorString().toStdString();
}

struct TResolvedPath {
    bool InPack = false;
    std::string Path;
    std::string EntryName;
};

// A path that does not exist is taken apart below its deepest existing folder: the component
// just below that folder is the archive, everything after it the entry name.
TResolvedPath Resolve(const std::string& fileName, int mode) {
    TResolvedPath result;
    result.Path = FullPath(fileName);
    const bool exists = mode == fmCreate ? IsFolder(FolderOf(result.Path)) : IsFile(result.Path);
    if (exists)
        return result;

    std::string current = FolderOf(result.Path);
    std::string inner;
    std::string name = LastComponent(result.Path);
    while (!current.empty() && !IsFolder(current)) {
        if (!inner.empty())
            name = inner + "\\" + name;
        inner = LastComponent(current);
        current = FolderOf(current);
    }
    result.InPack = true;
    result.Path = current.ends_with('/') ? current + inner : current + "/" + inner;
    // Names inside an archive are Windows-1252, as the format has them.
    result.EntryName = Utf8ToAnsi(name);
    return result;
}

struct TEntryHeader {
    qint64 NameOffset = 0;
    QByteArray Name;
    qint64 DataOffset = 0;
    qint32 DataLength = 0;
};

// Walks the entry headers of an archive from its start, skipping the data. A length that is
// negative or runs past the end of the file ends the walk, as the end of the file would, so
// nothing is ever read or allocated beyond what the file holds.
class TArchiveScanner {
public:
    explicit TArchiveScanner(QFileDevice& archive) : FArchive(archive), FSize(archive.size()) {
        FArchive.seek(0);
    }

    std::optional<TEntryHeader> Next() {
        TEntryHeader entry;
        qint32 nameLength;
        if (!ReadLength(nameLength))
            return std::nullopt;
        entry.NameOffset = FArchive.pos();
        entry.Name = FArchive.read(nameLength);
        if (entry.Name.size() != nameLength || !ReadLength(entry.DataLength))
            return std::nullopt;
        entry.DataOffset = FArchive.pos();
        if (!FArchive.seek(entry.DataOffset + entry.DataLength))
            return std::nullopt;
        return entry;
    }

private:
    bool ReadLength(qint32& length) {
        uchar bytes[4];
        if (FArchive.read(reinterpret_cast<char*>(bytes), 4) != 4)
            return false;
        length = qFromLittleEndian<qint32>(bytes);
        return length >= 0 && length <= FSize - FArchive.pos();
    }

    QFileDevice& FArchive;
    qint64 FSize;
};

bool NamesMatch(const QByteArray& storedName, const std::string& entryName) {
    return AnsiSameText(std::string_view(storedName.constData(), storedName.size()), entryName);
}

// An entry holds a picture; a forged one of a few kilobytes can expand a thousandfold, so
// larger contents are refused while they are decompressed instead of filling the memory.
constexpr qsizetype MaxEntrySize = qsizetype(256) << 20;
// Archives beyond these are not read further: the directory of entry names is kept in memory.
constexpr qint64 MaxArchiveSize = qint64(1) << 30;
constexpr size_t MaxDirectoryEntries = size_t(1) << 20;

struct TDataSpan {
    qint64 Offset = 0;
    qint32 Length = 0;
};

// The live entries of one version of an archive file, by upper-cased name. A version is told
// by the file's identity, size and modification and change times, so a rewritten archive is
// read again.
struct TArchiveDirectory {
    QByteArray Path;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    struct timespec Modified {};
    struct timespec Changed {};
    std::unordered_map<std::string, TDataSpan> Entries;

    static bool Same(const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
    bool Describes(const QByteArray& path, const struct stat& info) const {
        return Path == path && Device == info.st_dev && Inode == info.st_ino &&
               Size == info.st_size && Same(Modified, info.st_mtim) && Same(Changed, info.st_ctim);
    }
};

// Every lookup of a picture would otherwise read the whole archive's headers again. Only the
// archives used last are kept.
class TDirectoryCache {
public:
    std::optional<TDataSpan> Find(QFile& archive, const std::string& entryName) {
        struct stat info;
        if (::fstat(archive.handle(), &info) != 0)
            return std::nullopt;
        const QByteArray path = QFile::encodeName(archive.fileName());
        const std::lock_guard lock(FMutex);
        auto found =
            std::find_if(FDirectories.begin(), FDirectories.end(),
                         [&](const TArchiveDirectory& d) { return d.Describes(path, info); });
        if (found == FDirectories.end()) {
            std::erase_if(FDirectories, [&](const TArchiveDirectory& d) { return d.Path == path; });
            if (FDirectories.size() >= Kept)
                FDirectories.pop_back();
            FDirectories.push_front(Read(archive, path, info));
            found = FDirectories.begin();
        } else if (found != FDirectories.begin()) {
            FDirectories.splice(FDirectories.begin(), FDirectories, found);
        }
        const auto entry = found->Entries.find(AnsiUpperCase(entryName));
        if (entry == found->Entries.end())
            return std::nullopt;
        return entry->second;
    }

    void Forget(const QByteArray& path) {
        const std::lock_guard lock(FMutex);
        std::erase_if(FDirectories, [&](const TArchiveDirectory& d) { return d.Path == path; });
    }
    void Clear() {
        const std::lock_guard lock(FMutex);
        FDirectories.clear();
    }

private:
    static constexpr size_t Kept = 4;

    static TArchiveDirectory Read(QFileDevice& archive, const QByteArray& path,
                                  const struct stat& info) {
        TArchiveDirectory directory{path,         info.st_dev,  info.st_ino, info.st_size,
                                    info.st_mtim, info.st_ctim, {}};
        TArchiveScanner scanner(archive);
        while (directory.Entries.size() < MaxDirectoryEntries) {
            const auto entry = scanner.Next();
            if (!entry)
                break;
            // Retired names are all zero bytes, and no path gives an empty name.
            if (entry->Name.isEmpty() || entry->Name.contains('\0'))
                continue;
            directory.Entries.try_emplace(
                AnsiUpperCase(std::string_view(entry->Name.constData(), entry->Name.size())),
                TDataSpan{entry->DataOffset, entry->DataLength});
        }
        return directory;
    }

    std::mutex FMutex;
    std::list<TArchiveDirectory> FDirectories;
};

TDirectoryCache& DirectoryCache() {
    static TDirectoryCache cache;
    return cache;
}

// Opens an archive for reading: a regular file within the size limit.
bool OpenArchive(QFile& archive, std::string& reason) {
    return OpenRegularFile(archive, MaxArchiveSize, reason);
}

QByteArray LittleEndian(qint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray Compress(const QByteArray& data) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    QByteArray packed(static_cast<qsizetype>(length), '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &length,
                  reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()),
                  9) != Z_OK)
        throw Exception("Error");
    packed.resize(static_cast<qsizetype>(length));
    return packed;
}

// The whole of one zlib stream; anything short of its proper end is an error.
QByteArray Decompress(const QByteArray& packed, const std::string& entryPath) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw EZDecompressionError();
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = static_cast<uInt>(packed.size());
    QByteArray result;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const qsizetype used = result.size();
        if (used > MaxEntrySize)
            throw Exception("File " + entryPath + " is too large");
        const qsizetype chunk =
            std::min(std::max<qsizetype>(64 * 1024, used), MaxEntrySize + 1 - used);
        result.resize(used + chunk);
        stream.next_out = reinterpret_cast<Bytef*>(result.data() + used);
        stream.avail_out = static_cast<uInt>(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            throw EZDecompressionError();
        result.resize(used + chunk - stream.avail_out);
    }
    return result;
}

void WriteEntry(TAtomicFile& target, const QByteArray& name, const QByteArray& data) {
    target.Write(LittleEndian(static_cast<qint32>(name.size())));
    target.Write(name);
    target.Write(LittleEndian(static_cast<qint32>(data.size())));
    target.Write(data);
}

// Copies the entries an archive holds, retiring (zeroing the name of) every one that
// matches `entryName`. Bytes after the point where a scan would stop are unreachable and
// are not copied.
void CopyRetiring(QFile& archive, TAtomicFile& target, const std::string& entryName) {
    TArchiveScanner scanner(archive);
    std::vector<TEntryHeader> entries;
    while (auto entry = scanner.Next())
        entries.push_back(std::move(*entry));
    for (const TEntryHeader& entry : entries) {
        const bool retire = NamesMatch(entry.Name, entryName);
        target.Write(LittleEndian(static_cast<qint32>(entry.Name.size())));
        target.Write(retire ? QByteArray(entry.Name.size(), '\0') : entry.Name);
        target.Write(LittleEndian(entry.DataLength));
        archive.seek(entry.DataOffset);
        for (qint64 left = entry.DataLength; left > 0;) {
            const QByteArray chunk = archive.read(std::min<qint64>(left, 1 << 20));
            if (chunk.isEmpty())
                throw EFOpenError(QStringToFileName(archive.fileName()), Reason(archive));
            target.Write(chunk);
            left -= chunk.size();
        }
    }
}

} // namespace

bool PackFileExists(const std::string& fileName) {
    if (IsFile(fileName))
        return true;
    const TResolvedPath resolved = Resolve(fileName, fmOpenRead);
    if (!resolved.InPack || IsFolder(resolved.Path) || !IsFile(resolved.Path))
        return false;
    QFile archive(DiskName(resolved.Path));
    std::string reason;
    return OpenArchive(archive, reason) &&
           DirectoryCache().Find(archive, resolved.EntryName).has_value();
}

TPackFileStream::TPackFileStream(const std::string& fileName, int mode) {
    ResolvePath(fileName, mode);
    if (!FInPack) {
        OpenPlainFile(mode);
    } else {
        if (mode != fmOpenRead && mode != fmCreate)
            throw Exception("Unsupported file open mode");
        FOpenMode = mode;
        FInner = std::make_unique<QBuffer>();
        if (mode == fmOpenRead) {
            LoadEntry();
        } else {
            FInner->open(QIODevice::ReadWrite);
            FSavePending = true;
        }
    }
    QIODevice::open(FInner->openMode() | QIODevice::Unbuffered);
}

TPackFileStream::~TPackFileStream() {
    if (FSavePending) {
        try {
            SaveEntry();
        } catch (const Exception&) {
            // Nothing can report it from here; writers call Commit() to see failures.
        }
    }
}

void TPackFileStream::Commit() {
    if (FSavePending) {
        FSavePending = false;
        SaveEntry();
    }
    close();
    FInner->close();
}

void TPackFileStream::SetSize(qint64 size) {
    if (auto* file = dynamic_cast<QFile*>(FInner.get()))
        file->resize(size);
    else if (auto* buffer = dynamic_cast<QBuffer*>(FInner.get()))
        buffer->buffer().resize(size);
    if (pos() > size)
        seek(size);
}

qint64 TPackFileStream::size() const {
    return FInner->size();
}

bool TPackFileStream::seek(qint64 pos) {
    return FInner->seek(pos) && QIODevice::seek(pos);
}

qint64 TPackFileStream::readData(char* data, qint64 maxSize) {
    return FInner->read(data, maxSize);
}

qint64 TPackFileStream::writeData(const char* data, qint64 size) {
    return FInner->write(data, size);
}

void TPackFileStream::ResolvePath(const std::string& fileName, int mode) {
    TResolvedPath resolved = Resolve(fileName, mode);
    FInPack = resolved.InPack;
    FPath = std::move(resolved.Path);
    FEntryName = std::move(resolved.EntryName);
}

void TPackFileStream::OpenPlainFile(int mode) {
    auto file = std::make_unique<QFile>(DiskName(FPath));
    if (mode == fmCreate) {
        if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate))
            throw EFCreateError(FPath, Reason(*file));
    } else {
        // Unlike creating, the other modes never make a missing file or truncate one.
        const int access = mode & 3;
        const QIODevice::OpenMode openMode = access == fmOpenRead    ? QIODevice::ReadOnly
                                             : access == fmOpenWrite ? QIODevice::WriteOnly
                                                                     : QIODevice::ReadWrite;
        std::string reason;
        if (access == fmOpenRead ? !OpenRegularFile(*file, MaxEntrySize, reason)
                                 : !file->open(openMode | QIODevice::ExistingOnly))
            throw EFOpenError(FPath, reason.empty() ? Reason(*file) : reason);
    }
    FInner = std::move(file);
}

void TPackFileStream::LoadEntry() {
    auto* buffer = static_cast<QBuffer*>(FInner.get());
    buffer->setData(Decompress(ReadPackedEntry(), FPath + "\\" + AnsiToUtf8(FEntryName)));
    buffer->open(QIODevice::ReadOnly);
}

void TPackFileStream::SaveEntry() {
    WritePackedEntry(Compress(static_cast<QBuffer*>(FInner.get())->data()));
}

QByteArray TPackFileStream::ReadPackedEntry() const {
    QFile archive(DiskName(FPath));
    std::string reason;
    if (!OpenArchive(archive, reason))
        throw EFOpenError(FPath, reason);
    const std::optional<TDataSpan> span = DirectoryCache().Find(archive, FEntryName);
    if (!span)
        throw Exception("File " + FPath + "\\" + AnsiToUtf8(FEntryName) + " not found");
    archive.seek(span->Offset);
    const QByteArray data = archive.read(span->Length);
    if (data.size() != span->Length)
        throw EFOpenError(FPath, Reason(archive));
    return data;
}

// The archive is rebuilt beside itself and renamed over the old one, so a failure part way
// leaves the old archive whole.
void TPackFileStream::WritePackedEntry(const QByteArray& data) const {
    if (data.size() > INT_MAX)
        throw Exception("File " + FPath + "\\" + AnsiToUtf8(FEntryName) + " is too large");
    try {
        TAtomicFile target(DiskName(FPath));
        if (IsFile(FPath)) {
            QFile archive(DiskName(FPath));
            std::string reason;
            if (!OpenArchive(archive, reason))
                throw EFOpenError(FPath, reason);
            CopyRetiring(archive, target, FEntryName);
        }
        WriteEntry(target, QByteArray::fromStdString(FEntryName), data);
        target.Commit();
        DirectoryCache().Forget(QFile::encodeName(DiskName(FPath)));
    } catch (const ESaveError& error) {
        throw EFCreateError(FPath, error.Message());
    }
}

namespace {

// The files below `root`, as sorted relative names with "/" between folders. Links to files
// count as files; links to folders are not followed. A folder that cannot be listed or an
// entry that cannot be looked at (a link leading nowhere) raises its error: an archive of the
// files that could be read would replace a complete one and say nothing.
std::vector<std::string> FilesBelow(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::vector<std::pair<fs::path, std::string>> folders = {{fs::path(root), ""}};
    while (!folders.empty()) {
        const auto [folder, prefix] = folders.back();
        folders.pop_back();
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const fs::path& path = it->path();
            const std::string relative = prefix + path.filename().native();
            std::error_code statusError;
            const fs::file_status own = it->symlink_status(statusError);
            fs::file_status status = own;
            if (!statusError && fs::is_symlink(own))
                status = fs::status(path, statusError);
            if (statusError)
                throw EFOpenError(path.native(), statusError.message() + ".");
            if (fs::is_directory(own))
                folders.push_back({path, relative + "/"});
            else if (fs::is_regular_file(status))
                names.push_back(relative);
        }
        if (error)
            throw EFOpenError(folder.native(), error.message() + ".");
    }
    for (std::string& name : names) {
        const QString spelled = FileNameToQString(name);
        name = QStringToAnsi(spelled);
        if (AnsiToQString(name) != spelled)
            throw EFOpenError(root + "/" + QStringToFileName(spelled),
                              "The name has characters outside Windows-1252.");
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void ForgetArchiveDirectories() {
    DirectoryCache().Clear();
}

int PackFolder(const std::string& folder, const std::string& archive) {
    const QDir root(QFileInfo(DiskName(folder)).absoluteFilePath());
    if (!root.exists())
        throw EFOpenError(folder, "The folder does not exist.");
    const std::vector<std::string> names = FilesBelow(QStringToFileName(root.path()));
    // Of names equal but for case, the last one is the live entry, as if each had been
    // written over the one before.
    std::unordered_map<std::string, size_t> live;
    for (size_t i = 0; i < names.size(); ++i)
        live[AnsiUpperCase(names[i])] = i;

    const std::string target = FullPath(archive);
    QDir().mkpath(DiskName(FolderOf(target)));
    try {
        // One pass into one temporary file, synced once, renamed over an old archive.
        TAtomicFile file(DiskName(target));
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string source = QStringToFileName(root.filePath(AnsiToQString(names[i])));
            const QByteArray packed = Compress(ReadRegularFile(source, MaxEntrySize));
            QByteArray name = QByteArray::fromStdString(names[i]).replace('/', '\\');
            if (live.at(AnsiUpperCase(names[i])) != i)
                name.fill('\0');
            WriteEntry(file, name, packed);
        }
        file.Commit();
        DirectoryCache().Forget(QFile::encodeName(DiskName(target)));
    } catch (const ESaveError& error) {
        throw EFCreateError(target, error.Message());
    }
    return static_cast<int>(names.size());
}
