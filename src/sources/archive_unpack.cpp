#include "sources/archive_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>

#include <array>
#include <memory>

namespace ctecka::sources {
namespace {

using Reader = std::unique_ptr<archive, int (*)(archive*)>;

// Names stored as UTF-8 (a ZIP entry with its UTF-8 flag, 7z, Joliet, pax) come out as UTF-8,
// and names stored as bytes of some code page (a DOS archiver's ZIP, LHA, tar) come out as
// those very bytes: libarchive converts from each archive's own charset to that of the current
// locale, which is made UTF-8 for as long as an archive is read, on this thread only.
class Utf8Names {
  public:
    Utf8Names() : utf8(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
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
    locale_t utf8;
    locale_t before = nullptr;
};

// The formats that hold their files' bytes themselves. Not mtree, whose entries name files on
// this computer to take the bytes from, nor raw, which takes any file for an archive of one.
constexpr std::array kFormats = {
    archive_read_support_format_7zip,    archive_read_support_format_ar,
    archive_read_support_format_cab,     archive_read_support_format_cpio,
    archive_read_support_format_iso9660, archive_read_support_format_lha,
    archive_read_support_format_rar,     archive_read_support_format_rar5,
    archive_read_support_format_tar,     archive_read_support_format_xar,
    archive_read_support_format_zip,
};

Reader NewReader() {
    Reader reader(archive_read_new(), archive_read_free);
    if (reader) {
        archive_read_support_filter_all(reader.get());
        for (const auto support : kFormats) support(reader.get());
    }
    return reader;
}

std::string Reason(archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr ? text : "unknown error";
}

// Copies the data of the current entry into the file `target` has started.
bool CopyData(archive* reader, ArchiveEntries& target) {
    std::array<char, 65536> chunk{};
    for (;;) {
        const la_ssize_t got = archive_read_data(reader, chunk.data(), chunk.size());
        if (got == 0) return target.EndFile();
        if (got < 0) {
            target.EndFile();
            target.Fail("damaged archive: " + Reason(reader));
            return false;
        }
        if (!target.Write(chunk.data(), static_cast<std::size_t>(got))) {
            target.EndFile();
            return false;
        }
    }
}

// Unpacks one entry; false when the unpacking stops.
bool UnpackEntry(archive* reader, archive_entry* entry, ArchiveEntries& target) {
    const char* rawName = archive_entry_pathname(entry);
    if (rawName == nullptr) rawName = archive_entry_pathname_utf8(entry);
    const std::string name = rawName != nullptr ? rawName : "";
    const mode_t type      = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK) {
        target.Skip(name, "a link");
        return !target.Stopped();
    }
    if (type == AE_IFDIR) {
        target.AddFolder(name);
        return !target.Stopped();
    }
    if (type != AE_IFREG) {
        target.Skip(name, "not a regular file");
        return !target.Stopped();
    }
    if (!target.StartFile(name)) return !target.Stopped();
    return CopyData(reader, target);
}

void UnpackOpened(archive* reader, ArchiveEntries& target) {
    for (;;) {
        archive_entry* entry = nullptr;
        const int status     = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) return;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            target.Fail("damaged archive: " + Reason(reader));
            return;
        }
        if (!UnpackEntry(reader, entry, target)) return;
    }
}

}  // namespace

void UnpackArchiveFile(const std::string& path, ArchiveEntries& target) {
    const Utf8Names names;
    const Reader reader = NewReader();
    if (!reader) return target.Fail("out of memory");
    if (archive_read_open_filename(reader.get(), path.c_str(), 65536) != ARCHIVE_OK) {
        return target.Fail("not an archive that can be read: " + Reason(reader.get()));
    }
    UnpackOpened(reader.get(), target);
}

void UnpackArchiveBytes(const void* data, std::size_t size, ArchiveEntries& target) {
    const Utf8Names names;
    const Reader reader = NewReader();
    if (!reader) return target.Fail("out of memory");
    if (archive_read_open_memory(reader.get(), data, size) != ARCHIVE_OK) {
        return target.Fail("not an archive that can be read: " + Reason(reader.get()));
    }
    UnpackOpened(reader.get(), target);
}

}  // namespace ctecka::sources
