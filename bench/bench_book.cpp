/*
 * Builds a book of generated pages and pictures in a temporary folder and supplies the least work
 * against which showing them is compared. The book is made on the first request: the reference
 * files are copied in, the book root is opened, the font is loaded, and then pictures and pages
 * are written. While a page is written, the glyph and picture pixels it would store are added up,
 * and the lower bound later copies that many bytes. The counts depend on the loaded font, so this
 * order matters. File reads share one growing buffer, which also serves as the source of the
 * copied pixels.
 */
#include "bench/bench_book.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

#include "display/font.h"
#include "platform/book_files.h"
#include "platform/text_stream.h"
#include "platform/video_memory.h"

namespace ctecka::bench {
namespace {

namespace fs = std::filesystem;

// The font and palettes come from this reference book. Its font is a test pattern with about a
// third of its bytes transparent, a little denser than a real font.
constexpr const char* kFontBook = CTECKA_SAMPLES "/page-all-glyphs/book";

// The files are named as the reader and the pages spell them, as a book made with care is. What
// a name in another letter case costs is measured apart.
constexpr const char* kPageDir    = "TEXTY";
// Paths given to the file system join this folder with a slash, while the names kept for showing
// pages and pictures use a backslash, as in OBRAZKY\foto.
constexpr const char* kPictureDir = "OBRAZKY";

// Makes missing parent folders first, so callers need not create TEXTY or OBRAZKY. The single
// check at the end also catches a failed open, because writing to an unopened stream sets its fail
// state.
void WriteBookFile(const fs::path& root, const std::string& path, const std::string& bytes) {
    fs::create_directories((root / path).parent_path());
    std::ofstream out(root / path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (root / path).string());
}

std::string ToCodePage852(const std::string& utf8) {
    const std::unique_ptr<void, int (*)(iconv_t)> cd(iconv_open("CP852", "UTF-8"), iconv_close);
    if (cd.get() == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP852 in iconv");
    // iconv takes a pointer to non-const input, hence the copy.
    std::string in = utf8;
    // The input length is enough room: CP852 has one byte per character, and UTF-8 has at least
    // one.
    std::string out(in.size(), '\0');
    char* inPtr        = in.data();
    char* outPtr       = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    if (iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("text does not convert to CP852: " + utf8);
    }
    // iconv leaves in outLeft the room it did not use. For "král", 5 bytes of UTF-8 become 4, so
    // one byte is cut off here.
    out.resize(out.size() - outLeft);
    return out;
}

// Opaque atlas bytes in the cell that DrawGlyph uses for `code`.
std::size_t CountOpaqueGlyphPixels(std::uint8_t code) {
    // A code without a cell to draw adds no pixels.
    const auto cell = GlyphCellToDraw(code);
    if (!cell) return 0;
    std::size_t count = 0;
    for (std::size_t c = 0; c < kCellColumns; ++c) {
        for (std::size_t r = 0; r < kCellRows; ++r)
            count += FontAtlas[cell->column + c][cell->row + r] != 0;
    }
    return count;
}

// The counts for every code, taken once the font is loaded.
std::size_t OpaqueGlyphPixels(std::uint8_t code) {
    // Filled on the first call and never refreshed, so the font must be in FontAtlas before any
    // page text is counted. A font loaded later would not change these counts.
    static const std::array<std::size_t, 256> counts = [] {
        std::array<std::size_t, 256> all{};
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = CountOpaqueGlyphPixels(static_cast<std::uint8_t>(i));
        return all;
    }();
    return counts[code];
}

// A picture file: the header, then width x height pixels of which `transparentShare` are 0 and
// the rest any colour 1-255.
std::string MakePicture(int width, int height, double transparentShare, std::size_t& opaque) {
    // The seed comes from the size alone, so equal arguments give the same picture on every run. A
    // 100 x 80 picture has the seed 100 * 65536 + 80 = 6553680.
    std::mt19937 random(static_cast<unsigned>(width * 65536 + height));
    std::bernoulli_distribution transparent(transparentShare);
    std::uniform_int_distribution<int> colour(1, 255);
    // Width and height are stored high byte first: 320 becomes 1 and 64, and 200 becomes 0 and
    // 200.
    std::string bytes = {static_cast<char>(width >> 8), static_cast<char>(width & 255),
                         static_cast<char>(height >> 8), static_cast<char>(height & 255)};
    // The count starts afresh on every call, so a variable reused by the caller holds only the
    // latest picture's count.
    opaque            = 0;
    for (int i = 0; i < width * height; ++i) {
        const bool clear = transparent(random);
        bytes.push_back(clear ? '\0' : static_cast<char>(colour(random)));
        opaque += clear ? 0 : 1;
    }
    return bytes;
}

// Writes a page file piece by piece and keeps count of what showing it stores.
class PageWriter {
  public:
    // The page's own file goes in first. Finish relies on that when it writes to the front of the
    // list, and pictures follow in the order they are added.
    PageWriter(fs::path bookRoot, std::string path) : root(std::move(bookRoot)) {
        page.files.push_back(std::move(path));
    }

    // Conversions are remembered by their UTF-8 text, because the large pages repeat the same five
    // lines thousands of times.
    void Text(const std::string& utf8) {
        auto& known = converted[utf8];
        if (known.empty()) known = ToCodePage852(utf8);
        Bytes(known);
    }
    // Only what passes through here is counted as glyphs. Line breaks, line ends, links and
    // picture commands are appended to the file directly and add no glyph pixels.
    void Bytes(const std::string& codePage852) {
        for (const char c : codePage852)
            page.opaquePixels += OpaqueGlyphPixels(static_cast<std::uint8_t>(c));
        bytes += codePage852;
    }
    // A CR LF line break of the file, which the page skips.
    void LineBreak() { bytes += "\r\n"; }
    void LineEnd() { bytes += "#e"; }
    void Link(int digit, const std::string& target) {
        bytes += "#t" + std::to_string(digit) + target + "#";
    }
    // The command in the page names the bare file, while the list of files gets it with its
    // folder, ready to be opened from the book root. The caller passes the opaque count that
    // MakePicture gave for this very file.
    void Picture(const std::string& file, std::size_t opaque, int x, int y) {
        bytes += "#o" + file + "#" + std::to_string(x) + "#" + std::to_string(y) + "#";
        page.files.push_back(std::string(kPictureDir) + "/" + file);
        page.opaquePixels += opaque;
    }
    [[nodiscard]] std::size_t Size() const { return bytes.size(); }

    // Call this last: the file is written here, and the returned page is a copy that later
    // additions would not reach.
    BenchPage Finish(std::string name) {
        WriteBookFile(root, page.files.front(), bytes);
        page.name  = std::move(name);
        page.bytes = bytes.size();
        return page;
    }

  private:
    fs::path root;
    std::string bytes;
    BenchPage page;
    std::map<std::string, std::string> converted;
};

const std::vector<std::string> kCzechLines = {
    "Byl jednou jeden král, který měl tři syny.",
    "Nejmladší z nich, Honza, rád chodil do lesa.",
    "Jednoho dne uviděl u studánky zlatou rybku.",
    "\"Pusť mě,\" prosila, \"a splním ti tři přání!\"",
    "Ďáblova ťava se ňadrem: ŽLUŤOUČKÝ KŮŇ ÚPĚL ÓDY.",
};

BenchPage WriteTypicalPage(const fs::path& root, std::size_t pictureOpaque) {
    PageWriter page(root, "menu.brt");
    page.Picture("hrad", pictureOpaque, 200, 20);
    page.LineBreak();
    for (const auto& line : kCzechLines) {
        page.Text(line);
        page.LineEnd();
        page.LineBreak();
    }
    page.Link(1, "kapitola1");
    page.Text("1 - Dál");
    page.Link(2, "obsah");
    page.LineEnd();
    page.Text("2 - Obsah");
    return page.Finish("menu.brt");
}

// Every drawable code in turn, 39 x 14 of them, drawn over two pictures that fill the screen.
BenchPage WriteFullPage(const fs::path& root, std::size_t halfOpaque) {
    PageWriter page(root, std::string(kPageDir) + "/plna");
    page.Picture("levy", halfOpaque, 0, 0);
    page.Picture("pravy", halfOpaque, 160, 0);
    std::string codes;
    for (int code = 0x20; code < 256; ++code) {
        // '#' is left out because it begins the page's commands, such as #e, and would turn the
        // following glyphs into one.
        if (code != '#' && FindGlyphCell(static_cast<std::uint8_t>(code)))
            codes.push_back(static_cast<char>(code));
    }
    std::string cells;
    while (cells.size() < 39 * 14) cells.push_back(codes[cells.size() % codes.size()]);
    page.Bytes(cells);
    return page.Finish("TEXTY\\plna");
}

// Czech text with line breaks, line ends and links, repeated up to `size` bytes.
BenchPage WriteLargePage(const fs::path& root, const std::string& file, std::size_t size) {
    PageWriter page(root, std::string(kPageDir) + "/" + file);
    for (std::size_t i = 0; page.Size() < size; ++i) {
        page.Text(kCzechLines[i % kCzechLines.size()]);
        if (i % 3 == 0) page.LineEnd();
        if (i % 7 == 0) page.Link(static_cast<int>(i % 10), "strana" + std::to_string(i));
        page.LineBreak();
    }
    page.Text("Konec.");
    return page.Finish("TEXTY\\" + file);
}

void LoadBenchFont() {
    TextStream stream;
    if (!stream.Open("FONTY.OBR")) throw std::runtime_error("the bench book has no font");
    LoadFontAtlas(stream);
    stream.Close();
}

fs::path MakeRoot() {
    // mkdtemp replaces the six X characters in place, so the string returned below holds the real
    // folder name.
    std::string pattern = (fs::temp_directory_path() / "ctecka-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

BenchBook MakeBenchBook() {
    BenchBook book;
    book.root = MakeRoot();
    for (const auto& entry : fs::directory_iterator(kFontBook)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        // The reference book's start page is skipped, since the generated menu.brt takes its
        // place.
        if (entry.is_regular_file() && name != "MENU.BRT")
            fs::copy_file(entry.path(), book.root / name);
    }
    // The root must be open before the font can be read by name, and the font loaded before the
    // first page is counted.
    if (!OpenBookRoot(book.root.string())) throw std::runtime_error("cannot open the bench book");
    LoadBenchFont();

    const fs::path pictures = book.root / kPictureDir;
    std::size_t opaque      = 0;
    WriteBookFile(book.root, std::string(kPictureDir) + "/hrad",
                  MakePicture(100, 80, 0.25, opaque));
    book.typical = WriteTypicalPage(book.root, opaque);
    WriteBookFile(book.root, std::string(kPictureDir) + "/levy",
                  MakePicture(160, 200, 0.25, opaque));
    WriteBookFile(book.root, std::string(kPictureDir) + "/pravy",
                  MakePicture(160, 200, 0.25, opaque));
    // One count serves both halves: levy and pravy have the same size, so they have the same seed
    // and the same pixels.
    book.full = WriteFullPage(book.root, opaque);

    WriteBookFile(book.root, std::string(kPictureDir) + "/foto",
                  MakePicture(320, 200, 0.25, book.photoOpaquePixels));
    book.photo          = "OBRAZKY\\foto";
    book.photoOtherCase = "OBRAZKY\\FOTO";
    // Four bytes of 0xFF are a header alone, with both sizes 65535 and no pixels after it.
    WriteBookFile(book.root, std::string(kPictureDir) + "/obr", std::string(4, '\xFF'));
    book.hugeHeader = "OBRAZKY\\obr";

    const std::size_t megabyte = 1024 * 1024;
    book.largePages[0]         = WriteLargePage(book.root, "mb1", megabyte);
    book.largePages[1]         = WriteLargePage(book.root, "mb4", 4 * megabyte);
    book.largePages[2]         = WriteLargePage(book.root, "mb16", 16 * megabyte);
    return book;
}

// The book lives as long as the program and is removed at its end.
struct OwnedBook {
    BenchBook book = MakeBenchBook();
    ~OwnedBook() {
        std::error_code ignored;
        // The form with an error code is used so that a failed removal does not throw out of the
        // destructor.
        fs::remove_all(book.root, ignored);
    }
};

// ReadWholeBookFile fills this buffer and LastReadBytes points into it, so a pointer obtained
// earlier can dangle once a longer file makes it grow.
std::vector<std::uint8_t>& ReadBuffer() {
    static std::vector<std::uint8_t> buffer;
    return buffer;
}

}  // namespace

const BenchBook& TheBenchBook() {
    // A local static is built on the first call and destroyed at normal program exit, so the
    // returned reference stays valid until then.
    static const OwnedBook owned;
    return owned.book;
}

std::size_t ReadWholeBookFile(const std::string& path) {
    // The path is taken relative to the book root and opened exactly as spelled, without a search
    // for other letter cases.
    const int fd = openat(BookRootFd(), path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    auto& buffer      = ReadBuffer();
    std::size_t total = 0;
    for (;;) {
        // Keeps room for one full read past the bytes already held. The buffer never shrinks, so
        // repeated reads of the same file stop allocating, and bytes beyond the returned total may
        // be left from an earlier file.
        if (buffer.size() < total + TextStream::kBufferSize)
            buffer.resize(total + TextStream::kBufferSize);
        const ssize_t got = read(fd, buffer.data() + total, TextStream::kBufferSize);
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    close(fd);
    return total;
}

const std::uint8_t* LastReadBytes() {
    return ReadBuffer().data();
}

void ShowPageLowerBound(const BenchPage& page) {
    for (const std::string& file : page.files) ReadWholeBookFile(file);
    std::memset(FrameWindow.data(), 0, FrameWindow.size());
    // The pixels themselves, copied as one block wrapping at the end of the picture memory.
    const std::uint8_t* source = LastReadBytes();
    // Each block starts again at the beginning of the picture memory. A page that stores two and a
    // half times its size takes two full copies and one half copy.
    for (std::size_t done = 0; done < page.opaquePixels;) {
        const std::size_t n = std::min(page.opaquePixels - done, FrameWindow.size());
        std::memcpy(FrameWindow.data(), source, n);
        done += n;
    }
}

}  // namespace ctecka::bench
