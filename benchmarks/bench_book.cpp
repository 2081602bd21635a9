#include "benchmarks/bench_book.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>

#include "display/font.h"
#include "pages/page.h"
#include "runtime/ascii.h"
#include "runtime/book_files.h"
#include "runtime/cp852.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"

namespace ctecka::bench {
namespace {

namespace fs = std::filesystem;

// The font and palettes come from this reference book. Its font is a test pattern with about a
// third of its bytes transparent, denser than a real font.
constexpr const char* kFontBook = CTECKA_SAMPLES "/page-all-glyphs/book";

// The files are named as the reader and the pages spell them, as in a book made with care.
// What a name in another letter case costs is measured apart.
constexpr const char* kPageDir    = "TEXTY";
constexpr const char* kPictureDir = "OBRAZKY";

void WriteBookFile(const fs::path& root, const std::string& path, const std::string& bytes) {
    fs::create_directories((root / path).parent_path());
    std::ofstream out(root / path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (root / path).string());
}

std::string ToCodePage852(const std::string& utf8) {
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::optional<char32_t> character = DecodeUtf8(utf8, at);
        const std::optional<std::uint8_t> byte =
            character ? UnicodeToCp852(*character) : std::nullopt;
        if (!byte) throw std::runtime_error("text does not convert to CP852: " + utf8);
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

// A picture file: the header, then width x height pixels of which `transparentShare` are 0 and
// the rest any colour 1-255.
std::string MakePicture(int width, int height, double transparentShare) {
    std::mt19937 random(static_cast<unsigned>(width * 65536 + height));
    std::bernoulli_distribution transparent(transparentShare);
    std::uniform_int_distribution<int> colour(1, 255);
    std::string bytes = {static_cast<char>(width >> 8), static_cast<char>(width & 255),
                         static_cast<char>(height >> 8), static_cast<char>(height & 255)};
    for (int i = 0; i < width * height; ++i) {
        bytes.push_back(transparent(random) ? '\0' : static_cast<char>(colour(random)));
    }
    return bytes;
}

// Writes a page file piece by piece.
class PageWriter {
  public:
    void Text(const std::string& utf8) {
        auto& known = converted[utf8];
        if (known.empty()) known = ToCodePage852(utf8);
        bytes += known;
    }
    void Bytes(const std::string& codePage852) { bytes += codePage852; }
    // A CR LF line break of the file, which the page skips.
    void LineBreak() { bytes += "\r\n"; }
    void LineEnd() { bytes += "#e"; }
    void Link(int digit, const std::string& target) {
        bytes += "#t" + std::to_string(digit) + target + "#";
    }
    void Picture(const std::string& file, int x, int y) {
        bytes += "#o" + file + "#" + std::to_string(x) + "#" + std::to_string(y) + "#";
    }
    [[nodiscard]] std::size_t Size() const { return bytes.size(); }
    void Write(const fs::path& root, const std::string& path) const {
        WriteBookFile(root, path, bytes);
    }

  private:
    std::string bytes;
    std::map<std::string, std::string> converted;
};

const std::vector<std::string> kCzechLines = {
    "Byl jednou jeden král, který měl tři syny.",
    "Nejmladší z nich, Honza, rád chodil do lesa.",
    "Jednoho dne uviděl u studánky zlatou rybku.",
    "\"Pusť mě,\" prosila, \"a splním ti tři přání!\"",
    "Ďáblova ťava se ňadrem: ŽLUŤOUČKÝ KŮŇ ÚPĚL ÓDY.",
};

void WriteTypicalPage(const fs::path& root) {
    PageWriter page;
    page.Picture("hrad", 200, 20);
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
    page.Write(root, "menu.brt");
}

// Every drawable code in turn, 39 x 14 of them, over two pictures that fill the screen.
void WriteFullPage(const fs::path& root) {
    PageWriter page;
    page.Picture("levy", 0, 0);
    page.Picture("pravy", 160, 0);
    std::string codes;
    for (int code = 0x20; code < 256; ++code) {
        if (code != '#' && FindGlyphCell(static_cast<std::uint8_t>(code))) {
            codes.push_back(static_cast<char>(code));
        }
    }
    std::string cells;
    while (cells.size() < 39 * 14) cells.push_back(codes[cells.size() % codes.size()]);
    page.Bytes(cells);
    page.Write(root, std::string(kPageDir) + "/plna");
}

// Czech text with line breaks, line ends and links, repeated up to `size` bytes.
void WriteLargePage(const fs::path& root, const std::string& file, std::size_t size) {
    PageWriter page;
    for (std::size_t i = 0; page.Size() < size; ++i) {
        page.Text(kCzechLines[i % kCzechLines.size()]);
        if (i % 3 == 0) page.LineEnd();
        if (i % 7 == 0) page.Link(static_cast<int>(i % 10), "strana" + std::to_string(i));
        page.LineBreak();
    }
    page.Text("Konec.");
    page.Write(root, std::string(kPageDir) + "/" + file);
}

// The book that EnterBook made the book root.
fs::path enteredRoot;

// A whole file of the entered book, for counting what is in it.
std::string ReadBookFileText(const std::string& path) {
    std::ifstream in(enteredRoot / path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void EnterBook(const fs::path& root) {
    if (!OpenBookRoot(root.string())) throw std::runtime_error("cannot open " + root.string());
    enteredRoot = root;
    TextStream stream;
    if (!stream.Open("FONTY.OBR")) throw std::runtime_error(root.string() + " has no font");
    LoadFontAtlas(stream);
    stream.Close();
}

// The pixels that DrawPicture stores for the picture file `bytes` at (x, y).
std::size_t StoredPicturePixels(const std::string& bytes, std::uint16_t x, std::uint16_t y) {
    auto header = [&](std::size_t i) {
        return i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : std::uint8_t{26};
    };
    const std::size_t width  = header(0) * 256u + header(1);
    const std::size_t height = header(2) * 256u + header(3);
    if (width == 0 || height == 0 || x + width - 1 > 65535 || y + height - 1 > 65535) return 0;
    const std::size_t inFile = std::min(width * height, bytes.size() > 4 ? bytes.size() - 4 : 0);
    const auto first         = bytes.begin() + 4;
    // Pixels past the end of the file are drawn in colour 26.
    return static_cast<std::size_t>(std::count_if(
               first, first + static_cast<std::ptrdiff_t>(inFile), [](char p) { return p != 0; })) +
           (width * height - inFile);
}

struct PageCount {
    std::array<std::size_t, 256> glyphPixels{};
    BenchPage page;
};

void CountPageEvent(const PageEvent& event, void* context) {
    PageCount& count = *static_cast<PageCount*>(context);
    if (event.kind == PageEvent::Kind::Character) {
        count.page.opaquePixels += count.glyphPixels[event.code];
    } else if (event.kind == PageEvent::Kind::Picture) {
        const std::string path = ResolveBookName(Join("OBRAZKY\\", event.text).View());
        count.page.files.push_back(path);
        count.page.opaquePixels += StoredPicturePixels(ReadBookFileText(path), event.x, event.y);
    }
}

// Shows the page of the book entered once, with an observer that counts what it stores.
BenchPage MeasurePage(const std::string& name) {
    PageCount count;
    for (std::size_t code = 0; code < 256; ++code) {
        if (const auto cell = GlyphCellToDraw(static_cast<std::uint8_t>(code))) {
            for (std::size_t c = 0; c < kCellColumns; ++c) {
                for (std::size_t r = 0; r < kCellRows; ++r) {
                    count.glyphPixels[code] +=
                        machine.FontAtlas[cell->column + c][cell->row + r] != 0;
                }
            }
        }
    }
    count.page.name = name;
    count.page.files.push_back(ResolveBookName(name));
    count.page.bytes = ReadBookFileText(count.page.files.front()).size();
    SetPageObserver(CountPageEvent, &count);
    ShowPage(name);
    SetPageObserver(nullptr, nullptr);
    return count.page;
}

fs::path MakeRoot() {
    std::string pattern = (fs::temp_directory_path() / "ctecka-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    return pattern;
}

BenchBook MakeBenchBook() {
    BenchBook book;
    book.root = MakeRoot();
    for (const auto& entry : fs::directory_iterator(kFontBook)) {
        const std::string name = AsciiUpper(entry.path().filename().string());
        if (entry.is_regular_file() && name != "MENU.BRT") {
            fs::copy_file(entry.path(), book.root / name);
        }
    }
    EnterBook(book.root);

    const std::string pictures = std::string(kPictureDir) + "/";
    WriteBookFile(book.root, pictures + "hrad", MakePicture(100, 80, 0.25));
    WriteBookFile(book.root, pictures + "levy", MakePicture(160, 200, 0.25));
    WriteBookFile(book.root, pictures + "pravy", MakePicture(160, 200, 0.25));
    WriteBookFile(book.root, pictures + "foto", MakePicture(320, 200, 0.25));
    WriteBookFile(book.root, pictures + "obr", std::string(4, '\xFF'));
    book.photo          = "OBRAZKY\\foto";
    book.photoOtherCase = "OBRAZKY\\FOTO";
    // The same picture as a copy off DOS renamed it into UTF-8, named by the page in code page
    // 852 and in small letters: ČÁP.OBR for "čáp.obr".
    WriteBookFile(book.root, pictures + "ČÁP.OBR", MakePicture(320, 200, 0.25));
    book.photoCzechName = "OBRAZKY\\\x9F\xA0p.obr";
    book.hugeHeader     = "OBRAZKY\\obr";

    WriteTypicalPage(book.root);
    WriteFullPage(book.root);
    const std::size_t megabyte = 1024 * 1024;
    WriteLargePage(book.root, "mb1", megabyte);
    WriteLargePage(book.root, "mb4", 4 * megabyte);
    WriteLargePage(book.root, "mb16", 16 * megabyte);
    book.typical       = MeasurePage("menu.brt");
    book.full          = MeasurePage("TEXTY\\plna");
    book.largePages[0] = MeasurePage("TEXTY\\mb1");
    book.largePages[1] = MeasurePage("TEXTY\\mb4");
    book.largePages[2] = MeasurePage("TEXTY\\mb16");
    return book;
}

// The book lives as long as the program and is removed at its end.
struct OwnedBook {
    BenchBook book = MakeBenchBook();
    ~OwnedBook() {
        std::error_code ignored;
        fs::remove_all(book.root, ignored);
    }
};

// Lower bounds read their files through one buffer of the stream's size, as the stream does.
std::array<std::uint8_t, TextStream::kBufferSize> readBuffer{};

}  // namespace

const BenchBook& TheBenchBook() {
    static const OwnedBook owned;
    EnterBook(owned.book.root);
    return owned.book;
}

fs::path DemoBookRoot() {
    const fs::path demo = CTECKA_SOURCE_DIR "/demo/book";
    return fs::is_directory(demo) ? demo : fs::path();
}

const BenchPage* DemoStartPage() {
    if (DemoBookRoot().empty()) return nullptr;
    EnterBook(DemoBookRoot());
    static const BenchPage page = MeasurePage("menu.brt");
    return &page;
}

std::size_t ReadWholeBookFile(const std::string& path) {
    const int fd = openat(BookRootFd(), path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    std::size_t total = 0;
    for (;;) {
        const ssize_t got = read(fd, readBuffer.data(), readBuffer.size());
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    close(fd);
    return total;
}

const std::uint8_t* LastReadBytes() {
    return readBuffer.data();
}

void ShowPageLowerBound(const BenchPage& page) {
    for (const std::string& file : page.files) ReadWholeBookFile(file);
    std::memset(machine.FrameWindow.data(), 0, machine.FrameWindow.size());
    // The pixels themselves, copied in blocks wrapping at the end of the picture memory.
    for (std::size_t done = 0; done < page.opaquePixels;) {
        const std::size_t n = std::min(page.opaquePixels - done, machine.FrameWindow.size());
        std::memcpy(machine.FrameWindow.data(), readBuffer.data(), n);
        done += n;
    }
}

}  // namespace ctecka::bench
