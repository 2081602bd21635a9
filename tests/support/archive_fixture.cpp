/*
 * Builds archives in memory, as strings of bytes, for tests to write out or alter. Two of the ZIP
 * makers prepare member records with their packed bytes and share one function that lays out
 * headers, data and directory. The other formats come from libarchive, whose output callback
 * appends to the string that is returned. The XAR maker takes such a finished archive apart,
 * changes one number in its table of contents and joins it again.
 */
#include "support/archive_fixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

namespace ctecka::testing {
namespace {

// Low byte first, as ZIP stores numbers. Bits above the sixteenth are dropped, so 0x12345 becomes
// the bytes 45 23.
void Put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first: 0x04034b50 comes out as 50 4B 03 04, the "PK" signature of a local header.
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::uint32_t Crc(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Filled once and written to both the local and the central header, so the two agree. Method 0 is
// stored data, for which `packed` must equal `size`; method 8 is deflate.
struct ZipMember {
    std::string name;
    std::uint16_t flags  = 0;
    std::uint16_t method = 0;
    std::uint32_t crc    = 0;
    std::uint32_t packed = 0;
    std::uint32_t size   = 0;
    bool folder          = false;
};

// The header fields a local header and a central one share, from "version needed" on.
void PutCommon(std::string& out, const ZipMember& member) {
    Put16(out, 20);
    Put16(out, member.flags);
    Put16(out, member.method);
    Put16(out, 0);     // time
    Put16(out, 0x21);  // date: 1980-01-01
    Put32(out, member.crc);
    Put32(out, member.packed);
    Put32(out, member.size);
    // Only the length goes here. The caller appends the name itself, since the central header has
    // further fields in between.
    Put16(out, static_cast<std::uint32_t>(member.name.size()));
    Put16(out, 0);  // extra field
}

// `data[i]` holds the packed bytes of `members[i]`, so both vectors must have the same length.
// Sizes and offsets are 32 bits wide and the member count 16, as no ZIP64 records are written.
std::string Zip(const std::vector<ZipMember>& members, const std::vector<std::string>& data) {
    std::string out;
    std::vector<std::uint32_t> offsets;
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Taken before the signature is written, because the central header must point at the
        // first byte of the local one. A first member with a 5-byte name and 10 bytes of data puts
        // the second at 30 + 5 + 10 = 45.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        Put32(out, 0x04034b50);
        PutCommon(out, members[i]);
        out += members[i].name;
        out += data[i];
    }
    const auto directory = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        Put32(out, 0x02014b50);
        Put16(out, 20);  // made by MS-DOS
        PutCommon(out, members[i]);
        Put16(out, 0);  // comment
        Put16(out, 0);  // disk
        Put16(out, 0);  // internal attributes
        // DOS attributes, in keeping with the "made by" field: 0x10 marks a directory, 0x20 a file
        // with its archive bit set.
        Put32(out, members[i].folder ? 0x10 : 0x20);
        Put32(out, offsets[i]);
        out += members[i].name;
    }
    // Measured before the end record is appended, which is not part of the directory.
    const auto directorySize = static_cast<std::uint32_t>(out.size()) - directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(members.size()));
    Put16(out, static_cast<std::uint32_t>(members.size()));
    Put32(out, directorySize);
    Put32(out, directory);
    Put16(out, 0);
    return out;
}

// Deflates `input` on `stream` with `flush`, appending what comes out.
void Deflate(z_stream& stream, const std::string& input, int flush, std::string& out) {
    stream.next_in  = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    char buffer[65536];
    // A completely filled buffer means that zlib may hold more output, so it is called again with
    // the same flush until some room is left over.
    do {
        stream.next_out  = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
}

// libarchive's write callback; `out` is the string given to archive_write_open. Returning the full
// size reports the whole block as taken.
la_ssize_t AppendToString(archive*, void* out, const void* data, size_t size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
}

}  // namespace

std::vector<ArchiveEntry> FolderEntries(const std::filesystem::path& folder,
                                        const std::string& prefix) {
    std::vector<ArchiveEntry> entries;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        // The prefix is put in front as it stands, so it needs its own slash: with "P/", the file
        // x/y.txt below `folder` becomes "P/x/y.txt".
        const std::string name = prefix + item.path().lexically_relative(folder).string();
        if (item.is_directory()) {
            entries.push_back({.name = name, .kind = ArchiveEntry::Kind::Folder});
        } else if (item.is_regular_file()) {
            std::ifstream in(item.path(), std::ios::binary);
            entries.push_back({.name = name, .contents = {std::istreambuf_iterator<char>(in), {}}});
        }
    }
    return entries;
}

std::string StoredZip(const std::vector<ArchiveEntry>& entries, bool utf8Flag) {
    std::vector<ZipMember> members;
    std::vector<std::string> data;
    for (const ArchiveEntry& entry : entries) {
        const bool folder = entry.kind == ArchiveEntry::Kind::Folder;
        const auto size   = static_cast<std::uint32_t>(entry.contents.size());
        // ZIP has no entry type of its own for a folder; the slash at the end of the name is what
        // marks one.
        members.push_back({.name   = folder ? entry.name + "/" : entry.name,
                           .flags  = static_cast<std::uint16_t>(utf8Flag ? 0x800 : 0),
                           .crc    = Crc(entry.contents),
                           .packed = size,
                           .size   = size,
                           .folder = folder});
        data.push_back(entry.contents);
    }
    return Zip(members, data);
}

std::string ZeroBombZip(const std::string& name, std::uint64_t zeros) {
    constexpr std::uint64_t kChunk = 1 << 20;
    // The size field of a ZIP header has 32 bits, and the data is put together from whole chunks
    // of 1 MiB.
    if (zeros % kChunk != 0 || zeros >= (std::uint64_t{1} << 32)) {
        throw std::invalid_argument("whole MiB below 4 GiB");
    }
    z_stream stream{};
    // Negative window bits give raw deflate data without zlib's header and checksum, the form a
    // ZIP member holds.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const std::string chunk(kChunk, '\0');
    // After a full flush the compressor starts afresh, so every further MiB of zeros comes out
    // as the same bytes: they are made once and repeated.
    std::string first, repeated, last;
    Deflate(stream, chunk, Z_FULL_FLUSH, first);
    Deflate(stream, chunk, Z_FULL_FLUSH, repeated);
    // Without input this yields just the closing block. It may appear only once, after all
    // repeated pieces, since a reader stops there.
    Deflate(stream, "", Z_FINISH, last);
    deflateEnd(&stream);
    std::string packed = first;
    uLong crc          = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), kChunk);
    const uLong one    = crc;
    // Starts at one chunk because `first` already covers it. For 3 MiB the loop runs twice, giving
    // first, repeated, repeated, last. crc32_combine works out the checksum of the joined zeros
    // from the two checksums and a length, without going over the bytes again.
    for (std::uint64_t done = kChunk; done < zeros; done += kChunk) {
        packed += repeated;
        crc = crc32_combine(crc, one, static_cast<z_off_t>(kChunk));
    }
    packed += last;
    const ZipMember member{.name   = name,
                           .method = 8,
                           .crc    = static_cast<std::uint32_t>(crc),
                           .packed = static_cast<std::uint32_t>(packed.size()),
                           .size   = static_cast<std::uint32_t>(zeros)};
    return Zip({member}, {packed});
}

// Format, options and filters must be set before the writer is opened, and each header goes before
// its data.
std::string LibarchiveArchive(const std::vector<ArchiveEntry>& entries, const std::string& format,
                              const std::string& filter, const std::string& options) {
    std::string out;
    archive* writer = archive_write_new();
    archive_write_set_format_by_name(writer, format.c_str());
    if (!options.empty()) archive_write_set_options(writer, options.c_str());
    // Splits the list at commas. For "bzip2,gzip" the first round takes 0 to 5 and goes on at 6;
    // the second finds no comma, so std::min turns npos into the length 10, and 11 ends the loop.
    for (std::size_t at = 0; filter != "none" && at < filter.size();) {
        const std::size_t end = std::min(filter.find(',', at), filter.size());
        archive_write_add_filter_by_name(writer, filter.substr(at, end - at).c_str());
        at = end + 1;
    }
    // A last block that is a multiple of 1 byte gets no padding from libarchive's output blocking.
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(writer, &out, nullptr, AppendToString, nullptr);
    for (const ArchiveEntry& each : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, each.name.c_str());
        archive_entry_set_perm(entry, 0644);
        // 1980-01-01 00:00 UTC, the first day a DOS date can express; a fixed time keeps the
        // entries independent of the clock.
        archive_entry_set_mtime(entry, 315532800, 0);
        using Kind = ArchiveEntry::Kind;
        switch (each.kind) {
            case Kind::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The size is part of the header, so it has to be known before
                // archive_write_header.
                archive_entry_set_size(entry, static_cast<la_int64_t>(each.contents.size()));
                break;
            case Kind::Folder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case Kind::SymbolicLink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, each.target.c_str());
                break;
            case Kind::HardLink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, each.target.c_str());
                break;
            case Kind::CharacterDevice:
                archive_entry_set_filetype(entry, AE_IFCHR);
                archive_entry_set_rdev(entry, makedev(1, 3));
                break;
            case Kind::Fifo:
                archive_entry_set_filetype(entry, AE_IFIFO);
                break;
        }
        archive_write_header(writer, entry);
        // Only files carry data; `contents` given with another kind is ignored.
        if (each.kind == Kind::File && !each.contents.empty()) {
            archive_write_data(writer, each.contents.data(), each.contents.size());
        }
        archive_entry_free(entry);
    }
    // Closing writes the archive's end and flushes what is still buffered into `out`, which is
    // complete only after this.
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

// Names of one file share an inode number, by which libarchive's link resolver recognises them. It
// holds each such entry back until the next name arrives, so that the data can go with the last.
std::string NewcArchive(const std::vector<ArchiveEntry>& entries) {
    std::map<std::string, unsigned> links;  // names of each file linked to
    for (const ArchiveEntry& each : entries) {
        if (each.kind == ArchiveEntry::Kind::HardLink) ++links[each.target];
    }
    std::map<std::string, la_int64_t> inodes;
    // Kept by inode, since the entry the resolver hands back may bear another name than the one
    // just passed in.
    std::map<la_int64_t, std::string> data;
    std::string out;
    archive* writer = archive_write_new();
    archive_write_set_format_cpio_newc(writer);
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(writer, &out, nullptr, AppendToString, nullptr);
    archive_entry_linkresolver* resolver = archive_entry_linkresolver_new();
    archive_entry_linkresolver_set_strategy(resolver, archive_format(writer));
    // Writes and frees an entry. The resolver removes the size from all but the last name of a
    // linked file, so those get a header alone.
    const auto write = [&](archive_entry* entry) {
        archive_write_header(writer, entry);
        const std::string& bytes = data[archive_entry_ino64(entry)];
        if (archive_entry_size(entry) > 0) archive_write_data(writer, bytes.data(), bytes.size());
        archive_entry_free(entry);
    };
    for (const ArchiveEntry& each : entries) {
        const bool link = each.kind == ArchiveEntry::Kind::HardLink;
        // A link takes over its target's number, so the target must come earlier in `entries`;
        // otherwise at() throws. Link names count towards the size too: A gets 1, its link B also
        // 1, and the next file C gets 3.
        const auto inode =
            link ? inodes.at(each.target) : static_cast<la_int64_t>(inodes.size() + 1);
        inodes[each.name] = inode;
        if (!link) data[inode] = each.contents;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, each.name.c_str());
        archive_entry_set_mtime(entry, 315532800, 0);
        archive_entry_set_dev(entry, 1);
        archive_entry_set_ino64(entry, inode);
        if (each.kind == ArchiveEntry::Kind::Folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(data[inode].size()));
            // Every name of a file must state the same count, which tells the resolver when the
            // last one has come. A link therefore has to name the file itself, not another link.
            // With two links, all three names say 3.
            archive_entry_set_nlink(entry, 1 + links[link ? each.target : each.name]);
        }
        archive_entry* sparse = nullptr;
        // For A with links B and C: A is held and nothing comes back; B brings back A without
        // data; C brings back B without data in `entry` and C with the data in `sparse`.
        archive_entry_linkify(resolver, &entry, &sparse);
        if (entry != nullptr) write(entry);
        if (sparse != nullptr) write(sparse);
    }
    for (;;) {
        archive_entry* entry  = nullptr;
        archive_entry* sparse = nullptr;
        // A null entry asks the resolver for one it still holds; null in return means none is
        // left.
        archive_entry_linkify(resolver, &entry, &sparse);
        if (entry == nullptr) break;
        write(entry);
    }
    archive_entry_linkresolver_free(resolver);
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

namespace {

// Most significant byte first, as in a XAR header. The cast to unsigned char keeps bytes from 0x80
// up from being sign-extended over the others.
std::uint64_t Big64(const std::string& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The reverse of Big64: overwrites eight bytes in place, so they must already exist.
void PutBig64(std::string& bytes, std::size_t at, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i)
        bytes[at + 7 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string XarClaimingMore(const std::vector<ArchiveEntry>& entries, int extra) {
    // Without a checksum of the table of contents, which may then be changed.
    const std::string xar = LibarchiveArchive(entries, "xar", "none", "xar:toc-checksum=none");
    // Bytes 4 and 5 give the header's own size, high byte first: 00 1C is 28. The compressed table
    // of contents follows directly after it.
    const std::size_t headerSize =
        std::size_t{static_cast<unsigned char>(xar[4])} << 8 | static_cast<unsigned char>(xar[5]);
    // The header has the table's compressed length at offset 8 and its uncompressed length at 16;
    // the latter sizes the buffer for uncompress.
    const std::uint64_t packed = Big64(xar, 8);
    std::string toc(Big64(xar, 16), '\0');
    uLongf tocSize = static_cast<uLongf>(toc.size());
    uncompress(reinterpret_cast<Bytef*>(toc.data()), &tocSize,
               reinterpret_cast<const Bytef*>(xar.data() + headerSize), static_cast<uLong>(packed));
    const std::string tag = "<length>";
    // The last length in the table is the one changed; `at` points to its first digit, just past
    // the tag.
    const std::size_t at  = toc.rfind(tag) + tag.size();
    const std::size_t end = toc.find('<', at);
    // The number may gain digits: 98 with `extra` 5 becomes 103, making the table a byte longer.
    // Both lengths in the header are therefore rewritten below.
    toc.replace(at, end - at, std::to_string(std::stoll(toc.substr(at, end - at)) + extra));
    // compressBound gives the worst case; compress then reports the true length, to which the
    // string is cut.
    std::string repacked(compressBound(static_cast<uLong>(toc.size())), '\0');
    uLongf repackedSize = static_cast<uLongf>(repacked.size());
    compress(reinterpret_cast<Bytef*>(repacked.data()), &repackedSize,
             reinterpret_cast<const Bytef*>(toc.data()), static_cast<uLong>(toc.size()));
    repacked.resize(repackedSize);
    std::string header = xar.substr(0, headerSize);
    PutBig64(header, 8, repacked.size());
    PutBig64(header, 16, toc.size());
    // The file data is copied unchanged. Its offsets in the table count from the end of the
    // compressed table, so they still hold when that changes length.
    return header + repacked + xar.substr(headerSize + packed);
}

// Creates the parent folders as needed and replaces an existing file. Binary mode keeps line ends
// as given.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void UseCp852ForMtools(const std::filesystem::path& settingsFile) {
    WriteBytes(settingsFile, "default_codepage=852\nmtools_skip_check=1\n");
}

}  // namespace ctecka::testing
