#include "sources/archive_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "l10n/translate.h"
#include "sources/iso_directories.h"

namespace ctecka::sources {
namespace {

using Reader = std::unique_ptr<archive, int (*)(archive*)>;

// Names stored as UTF-8 (a ZIP entry with its UTF-8 flag, 7z, Joliet, pax) come out as UTF-8,
// and names stored as bytes of some code page (a DOS archiver's ZIP, LHA, tar) come out as
// those very bytes: libarchive converts from each archive's own charset to that of the current
// locale, which is made UTF-8 for as long as an archive is read, on this thread only. Its other
// categories stay: the messages written meanwhile are in the user's language.
class Utf8Names {
  public:
    Utf8Names() : utf8(WithUtf8Characters(uselocale(nullptr))) {
        if (utf8 != nullptr) before = uselocale(utf8);
    }
    ~Utf8Names() {
        if (utf8 == nullptr) return;
        uselocale(before);
        freelocale(utf8);
    }
    Utf8Names(const Utf8Names&)            = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

  private:
    static locale_t WithUtf8Characters(locale_t current) {
        const locale_t copy = duplocale(current);
        if (copy == nullptr) return nullptr;
        const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", copy);
        if (utf8 == nullptr) freelocale(copy);
        return utf8;
    }

    locale_t utf8;
    locale_t before = nullptr;
};

// The formats that hold their files' bytes themselves. Not mtree, whose entries name files on
// this computer to take the bytes from, nor raw, which takes any file for an archive of one.
// ZIP is added apart (NewReader).
constexpr std::array kFormats = {
    archive_read_support_format_7zip,    archive_read_support_format_ar,
    archive_read_support_format_cab,     archive_read_support_format_cpio,
    archive_read_support_format_iso9660, archive_read_support_format_lha,
    archive_read_support_format_rar,     archive_read_support_format_rar5,
    archive_read_support_format_tar,     archive_read_support_format_xar,
};

// A compression of a whole archive, and the bytes its files begin with ("" for none).
struct Filter {
    int (*support)(archive*);
    std::string_view name;
    std::string_view magic;
};

constexpr std::array kFilters = {
    Filter{archive_read_support_filter_bzip2, "bzip2", "BZh"},
    Filter{archive_read_support_filter_compress, "compress", "\x1F\x9D"},
    Filter{archive_read_support_filter_gzip, "gzip", "\x1F\x8B"},
    Filter{archive_read_support_filter_lzip, "lzip", "LZIP"},
    Filter{archive_read_support_filter_lzma, "lzma", ""},
    Filter{archive_read_support_filter_xz, "xz",
           "\xFD"
           "7zXZ"},
    Filter{archive_read_support_filter_uu, "uuencode", ""},
    Filter{archive_read_support_filter_rpm, "rpm", "\xED\xAB\xEE\xDB"},
    Filter{archive_read_support_filter_lrzip, "lrzip", "LRZI"},
    Filter{archive_read_support_filter_lzop, "lzop", "\x89LZO"},
    Filter{archive_read_support_filter_grzip, "grzip", "GRZipII"},
    Filter{archive_read_support_filter_lz4, "lz4", "\x04\x22\x4D\x18"},
    Filter{archive_read_support_filter_zstd, "zstd", "\x28\xB5\x2F\xFD"},
};

// Which filters libarchive decodes itself. The others would run a program of that name, found
// on PATH, on the archive's bytes (lzop, lrzip and grzip always; the rest when libarchive was
// built without their library), which libarchive tells by ARCHIVE_WARN: those are never used.
const std::array<bool, kFilters.size()>& BuiltInFilters() {
    static const std::array<bool, kFilters.size()> builtIn = [] {
        std::array<bool, kFilters.size()> found{};
        for (std::size_t i = 0; i < kFilters.size(); ++i) {
            const Reader probe(archive_read_new(), archive_read_free);
            found[i] = probe && kFilters[i].support(probe.get()) == ARCHIVE_OK;
        }
        return found;
    }();
    return builtIn;
}

// How a ZIP is read: through its central directory, which lets an entry be passed without
// reading it, or, for one that has none (cut short), from its start.
enum class ZipReading { Indexed, FromStart };

Reader NewReader(ZipReading zip) {
    Reader reader(archive_read_new(), archive_read_free);
    if (!reader) return reader;
    for (std::size_t i = 0; i < kFilters.size(); ++i) {
        if (BuiltInFilters()[i]) kFilters[i].support(reader.get());
    }
    for (const auto support : kFormats) support(reader.get());
    if (zip == ZipReading::Indexed) {
        archive_read_support_format_zip_seekable(reader.get());
    } else {
        archive_read_support_format_zip_streamable(reader.get());
    }
    return reader;
}

std::string Reason(archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr ? text : Translated("unknown error");
}

std::string Damaged(const std::string& why) {
    return Filled(Translated("damaged archive: %s"), why.c_str());
}

// Why a file that opens as no archive cannot be read: a compression that would need a program,
// or what libarchive said.
std::string CannotRead(std::string_view head, const std::string& reason) {
    for (std::size_t i = 0; i < kFilters.size(); ++i) {
        const Filter& filter = kFilters[i];
        if (!BuiltInFilters()[i] && !filter.magic.empty() && head.starts_with(filter.magic)) {
            return Filled(Translated("compressed with %s, which cannot be read here"),
                          std::string(filter.name).c_str());
        }
    }
    return Filled(Translated("not an archive that can be read: %s"), reason.c_str());
}

// How an entry that is not unpacked is got past: for free where the format keeps each entry's
// bytes apart, so that passing one reads none of them; else by reading its bytes, counted,
// since getting past it decodes them anyway: in a compressed stream (tar.gz), in 7z and RAR
// solid blocks and CAB folders, in a ZIP read from its start. 7z decodes nothing until an
// entry is read, so its listing is free.
enum class Passing { Free, ByReading };

Passing HowToPass(archive* reader, ZipReading zip, bool listing) {
    if (archive_filter_count(reader) > 1) return Passing::ByReading;
    switch (archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) {
        case ARCHIVE_FORMAT_TAR:
        case ARCHIVE_FORMAT_CPIO:
        case ARCHIVE_FORMAT_AR:
        case ARCHIVE_FORMAT_ISO9660:
        case ARCHIVE_FORMAT_LHA:
        case ARCHIVE_FORMAT_XAR:
            return Passing::Free;
        case ARCHIVE_FORMAT_ZIP:
            return zip == ZipReading::Indexed ? Passing::Free : Passing::ByReading;
        case ARCHIVE_FORMAT_7ZIP:
            return listing ? Passing::Free : Passing::ByReading;
        default:
            return Passing::ByReading;
    }
}

// How many reads in a row may give no byte while the archive's position stays: a reader that
// loops on a damaged entry (a XAR entry that claims more bytes than it holds) would otherwise
// never end.
constexpr int kMostStalledReads = 16;

// The blocks of the current entry, read one by one; a reading that makes no progress stops the
// unpacking as a damaged archive.
class EntryBlocks {
  public:
    EntryBlocks(archive* from, ArchiveEntries& into) : reader(from), target(into) {}

    struct Block {
        int status        = ARCHIVE_OK;
        const void* data  = nullptr;
        std::size_t size  = 0;
        la_int64_t offset = 0;
    };

    // The next block; its status is ARCHIVE_FATAL once the reading stalled.
    Block Next() {
        Block block;
        block.status = archive_read_data_block(reader, &block.data, &block.size, &block.offset);
        if (block.status == ARCHIVE_EOF || block.status == ARCHIVE_FAILED ||
            block.status == ARCHIVE_FATAL) {
            return block;
        }
        const la_int64_t now = archive_filter_bytes(reader, -1);
        stalled              = block.size == 0 && now == position ? stalled + 1 : 0;
        position             = now;
        if (stalled > kMostStalledReads) {
            target.Fail(Translated("damaged archive: an entry's data cannot be read to its end"));
            block.status = ARCHIVE_FATAL;
        }
        return block;
    }

  private:
    archive* reader;
    ArchiveEntries& target;
    int stalled         = 0;
    la_int64_t position = -1;
};

// Writes zeros to the file `target` has started, from `written` up to `offset`: a hole of a
// sparse entry.
bool FillHole(la_int64_t& written, la_int64_t offset, ArchiveEntries& target) {
    static const std::array<char, 65536> zeros{};
    while (written < offset) {
        const auto size = static_cast<std::size_t>(
            std::min<la_int64_t>(offset - written, static_cast<la_int64_t>(zeros.size())));
        if (!target.Write(zeros.data(), size)) return false;
        written += static_cast<la_int64_t>(size);
    }
    return true;
}

// Copies the data of the current entry into the file `target` has started.
bool CopyData(archive* reader, ArchiveEntries& target) {
    EntryBlocks blocks(reader, target);
    la_int64_t written = 0;
    for (;;) {
        const EntryBlocks::Block block = blocks.Next();
        if (block.status != ARCHIVE_OK && block.status != ARCHIVE_EOF) {
            target.EndFile();
            target.Fail(Damaged(Reason(reader)));
            return false;
        }
        // Where the data ends is not told reliably (XAR's last offset runs on over the
        // entries before), as with archive_read_data: only the holes before data are filled.
        if (block.status == ARCHIVE_EOF) return target.EndFile();
        if (block.size == 0) continue;
        if (block.offset < written) {
            target.EndFile();
            target.Fail(Translated("damaged archive: an entry's data overlaps itself"));
            return false;
        }
        const bool wrote = FillHole(written, block.offset, target) &&
                           target.Write(static_cast<const char*>(block.data), block.size);
        if (!wrote) {
            target.EndFile();
            return false;
        }
        written = block.offset + static_cast<la_int64_t>(block.size);
    }
}

// Reads the current entry's bytes only to get past them. An entry that cannot be decoded at
// all (one encrypted, an unknown method) is left to libarchive to step over.
bool ReadPast(archive* reader, ArchiveEntries& target) {
    EntryBlocks blocks(reader, target);
    for (;;) {
        const EntryBlocks::Block block = blocks.Next();
        if (block.status == ARCHIVE_EOF || block.status == ARCHIVE_FAILED) return true;
        if (block.status == ARCHIVE_FATAL) {
            target.Fail(Damaged(Reason(reader)));
            return false;
        }
        if (!target.Pass(block.size)) return false;
    }
}

// The name an entry gives, as stored.
std::string NameOf(const char* raw, const char* utf8) {
    if (raw == nullptr) raw = utf8;
    return raw != nullptr ? raw : "";
}

// A hard link. One that carries data (the last name of a file in a newc cpio, which keeps the
// data there and none with the names before it) is unpacked as a file of its own, and the
// names before get its bytes; one without data gets the bytes of the file it names. True when
// the entry's data was read.
bool UnpackHardLink(archive* reader, archive_entry* entry, const std::string& name,
                    ArchiveEntries& target) {
    const std::string linked =
        NameOf(archive_entry_hardlink(entry), archive_entry_hardlink_utf8(entry));
    if (archive_entry_size(entry) <= 0) {
        target.AddHardLink(name, linked);
        return false;
    }
    if (!target.StartFile(name)) return false;
    if (!CopyData(reader, target)) return true;
    target.FillEarlierLinks(name, linked);
    return true;
}

// Unpacks or passes one entry; false when the unpacking stops.
bool UnpackEntry(archive* reader, archive_entry* entry, Passing passing, ArchiveEntries& target) {
    const std::string name =
        NameOf(archive_entry_pathname(entry), archive_entry_pathname_utf8(entry));
    const mode_t type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_hardlink_utf8(entry) != nullptr) {
        if (UnpackHardLink(reader, entry, name, target)) return !target.Stopped();
    } else if (type == AE_IFLNK) {
        target.Skip(name, Translated("a link"));
    } else if (type == AE_IFDIR) {
        target.AddFolder(name);
    } else if (type != AE_IFREG) {
        target.Skip(name, Translated("not a regular file"));
    } else if (target.StartFile(name)) {
        return CopyData(reader, target);
    }
    if (target.Stopped()) return false;
    return passing == Passing::Free || ReadPast(reader, target);
}

// Whether a listing that libarchive ended without an error holds every entry, as far as the
// format tells: an ISO 9660 image (not inside a compression) whose directories hold together.
bool ListedWhole(archive* reader, const ReadImage& read, ArchiveEntries& target) {
    if (!target.Listing() || archive_filter_count(reader) > 1 ||
        (archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_ISO9660) {
        return true;
    }
    const std::string damage = IsoDirectoryDamage(read);
    if (!damage.empty()) target.Fail(Damaged(damage));
    return damage.empty();
}

void UnpackOpened(archive* reader, ZipReading zip, const ReadImage& read, ArchiveEntries& target) {
    while (!target.Finished()) {
        archive_entry* entry = nullptr;
        const int status     = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) {
            ListedWhole(reader, read, target);
            return;
        }
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            target.Fail(Damaged(Reason(reader)));
            return;
        }
        const Passing passing = HowToPass(reader, zip, target.Listing());
        if (!UnpackEntry(reader, entry, passing, target)) return;
    }
}

// Opens the archive with `open` and unpacks it; `read` gives its bytes, for its first ones when
// it opens as no archive and for checks of its format.
void Unpack(const std::function<int(archive*)>& open, const ReadImage& read,
            ArchiveEntries& target) {
    const Utf8Names names;
    std::string firstReason;
    for (const ZipReading zip : {ZipReading::Indexed, ZipReading::FromStart}) {
        const Reader reader = NewReader(zip);
        if (!reader) return target.Fail(Translated("out of memory"));
        if (open(reader.get()) == ARCHIVE_OK) return UnpackOpened(reader.get(), zip, read, target);
        if (firstReason.empty()) firstReason = Reason(reader.get());
    }
    target.Fail(CannotRead(read(0, 16), firstReason));
}

}  // namespace

void UnpackArchiveFile(const std::string& path, ArchiveEntries& target) {
    const auto open = [&](archive* reader) {
        return archive_read_open_filename(reader, path.c_str(), 65536);
    };
    const int fd    = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const auto read = [&](std::uint64_t offset, std::size_t size) {
        std::string bytes(size, '\0');
        const ssize_t got =
            fd >= 0 ? pread(fd, bytes.data(), size, static_cast<off_t>(offset)) : -1;
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    };
    Unpack(open, read, target);
    if (fd >= 0) close(fd);
}

void UnpackArchiveBytes(const void* data, std::size_t size, ArchiveEntries& target) {
    const auto open = [&](archive* reader) { return archive_read_open_memory(reader, data, size); };
    const auto read = [&](std::uint64_t offset, std::size_t most) {
        if (offset >= size) return std::string();
        return std::string(static_cast<const char*>(data) + offset,
                           std::min<std::uint64_t>(most, size - offset));
    };
    Unpack(open, read, target);
}

}  // namespace ctecka::sources
