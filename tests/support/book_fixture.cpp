/*
 * Builds temporary book folders for tests and ties the reader's global state to them. BookTest's
 * constructor makes the folder, resets the globals `machine` and `wiring`, attaches the fake host
 * and opens the folder as the book root; a test then fills the folder through the file writers.
 * The Czech book comes from one function that varies the links and the stored file names and keeps
 * the rest equal. MakeReadsFail acts on a file this process already holds open, so it has to run
 * after the reader has opened it.
 */
#include "support/book_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "runtime/book_files.h"
#include "runtime/cp852.h"
#include "runtime/machine.h"

namespace ctecka::testing {

// The loop has no step of its own: DecodeUtf8 moves `at` past the character it decodes. Both
// results are unwrapped with value(), so no substitute byte stands in for a character that cannot
// be converted.
std::string Cp852(std::string_view utf8) {
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        bytes.push_back(static_cast<char>(UnicodeToCp852(DecodeUtf8(utf8, at).value()).value()));
    }
    return bytes;
}

// The header is two 16-bit numbers, high byte first: a width of 320 becomes 0x01 0x40. The pixel
// count is not compared with width x height, so a test can also build a file that is too short or
// too long.
std::string PictureFile(int width, int height, const std::vector<std::uint8_t>& pixels) {
    std::string file;
    file.push_back(static_cast<char>(width >> 8));
    file.push_back(static_cast<char>(width & 0xFF));
    file.push_back(static_cast<char>(height >> 8));
    file.push_back(static_cast<char>(height & 0xFF));
    for (const auto p : pixels) file.push_back(static_cast<char>(p));
    return file;
}

namespace {

void WriteBookFile(const std::filesystem::path& path, std::string_view contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// A name as `names` stores it: `ascii`, or the Czech name in code page 852 (`czech`) in its
// rendering, written out as a copy shows it (`asCp437`, for the code page 437 one).
std::string StoredName(CzechNames names, const char* ascii, const char* czech,
                       const char* asCp437) {
    switch (names) {
        case CzechNames::Ascii:
            return ascii;
        case CzechNames::SameBytes:
            return Cp852(czech);
        case CzechNames::Utf8:
            return czech;
        case CzechNames::Utf8OfCp437:
            return asCp437;
    }
    // Reached just for a value outside the enumerators, as each of them returns above.
    return ascii;
}

}  // namespace

std::string NameOfCzechNames(const ::testing::TestParamInfo<CzechNames>& names) {
    switch (names.param) {
        case CzechNames::Ascii:
            return "Ascii";
        case CzechNames::SameBytes:
            return "SameBytes";
        case CzechNames::Utf8:
            return "Utf8";
        case CzechNames::Utf8OfCp437:
            return "Utf8OfCp437";
    }
    return "Unknown";
}

void WriteCzechNamedBook(const std::filesystem::path& folder, CzechNames names) {
    const bool ascii = names == CzechNames::Ascii;
    // Links are in code page 852 for all three Czech ways of storing, so those books have
    // identical page bytes and differ on disk in file and folder names alone.
    const auto link  = [&](const char* asciiName, const char* czech) {
        return ascii ? std::string(asciiName) : Cp852(czech);
    };
    std::string fontPalette;
    for (int i = 0; i < 25; ++i) fontPalette += std::to_string(i * 10) + " 0 0\r\n";
    // Cuts the CR LF after "240 0 0", for the reason given in WriteStartUpFiles.
    fontPalette.resize(fontPalette.size() - 2);
    WriteBookFile(folder / "FONT.PAL", fontPalette);
    std::string pictures;
    // Starts at 25 where FONT.PAL stopped: 25 and 231 lines make 256. Each line's second number
    // equals its index, so a wrong line shows up as a wrong value.
    for (int i = 25; i < 256; ++i) pictures += "0 " + std::to_string(i) + " 0\r\n";
    WriteBookFile(folder / "GRAFIKA.PAL", pictures);
    // Four header bytes, left zero, and 237 x 132 = 31284 glyph bytes. The bytes cycle through 0,
    // 1 and 2, beginning with 1 at offset 4.
    std::string font(4 + 237 * 132, '\0');
    for (std::size_t i = 4; i < font.size(); ++i) font[i] = static_cast<char>(i % 3);
    WriteBookFile(folder / "FONTY.OBR", font);

    WriteBookFile(folder / "MENU.BRT", Cp852("Kniha o řece#e#t1") + link("reka.brt", "řeka.brt") +
                                           "#1 " + Cp852("Řeka#e#t3") +
                                           link("REKA.BRT", "ŘEKA.BRT") + "#3 znovu#o" +
                                           link("cap.obr", "čáp.obr") + "#100#60#");
    // The last spelling is what code page 437 makes of the 852 bytes: Ř is 0xFC in 852, and 0xFC
    // reads as ⁿ in 437. A new name here needs the same byte-by-byte conversion.
    const std::string river = StoredName(names, "REKA.BRT", "ŘEKA.BRT", "ⁿEKA.BRT");
    WriteBookFile(folder / "TEXTY" / river, Cp852("Řeka teče#e#t1..\\menu.brt#1 zpět#e#t2") +
                                                link("SIPY\\lesy", "ŠÍPY\\lesy") + "#2 lesy");
    const std::string arrows = StoredName(names, "SIPY", "ŠÍPY", "µ╓PY");
    WriteBookFile(folder / "TEXTY" / arrows / "LESY",
                  Cp852("Lesy a háje#o") + link("SIPY\\cap.obr", "ŠÍPY\\čáp.obr") + "#10#80#");
    const std::string stork = StoredName(names, "CAP.OBR", "ČÁP.OBR", "¼╡P.OBR");
    std::vector<std::uint8_t> pixels;
    // 192 pixels with the distinct values 25 to 216; the modulus is not reached. None is 0 or 24,
    // which DrawPictureByPixels treats specially.
    for (int i = 0; i < 16 * 12; ++i) pixels.push_back(static_cast<std::uint8_t>(25 + i % 200));
    WriteBookFile(folder / "OBRAZKY" / stork, PictureFile(16, 12, pixels));
    // Same pixels with width and height swapped, so the two pictures of the same name can be told
    // apart by their headers.
    WriteBookFile(folder / "OBRAZKY" / arrows / stork, PictureFile(12, 16, pixels));
}

void MakeReadsFail(const std::filesystem::path& path) {
    // The links in /proc/self/fd hold absolute, resolved paths, so the comparison below needs the
    // canonical form.
    const std::filesystem::path file = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // With an error code given, a link that cannot be read yields an empty path, which does
        // not match and is passed over instead of throwing.
        if (std::filesystem::read_symlink(entry.path(), error) != file) continue;
        const int fd     = std::stoi(entry.path().filename().string());
        const int folder = open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // dup2 swaps what the number `fd` refers to, so the code holding that number notices
        // nothing until its next read. The spare descriptor can then be closed, since `fd` keeps
        // the folder open.
        ASSERT_GE(dup2(folder, fd), 0);
        close(folder);
        return;
    }
    FAIL() << "no descriptor is open on " << file;
}

BookTest::BookTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ctecka-book-XXXXXX").string();
    // mkdtemp writes the chosen name over the XXXXXX in place, so `pattern` holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root    = pattern;
    machine = Machine{};
    wiring  = Wiring{};
    // `host` attached itself when it was constructed, before this body ran, but the assignment of
    // Wiring{} has just cleared that link. Attaching again must stay after the resets.
    host.Attach();
    SetBookRoot(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The body runs before `host` is destroyed, so the wiring stops pointing at it while it still
// exists. The error code keeps remove_all from throwing out of a destructor.
BookTest::~BookTest() {
    machine = Machine{};
    wiring  = Wiring{};
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void BookTest::ResetMachine() {
    // The qualification is needed: a plain ResetMachine() would call this method again without
    // end.
    ctecka::ResetMachine();
}

void BookTest::WriteFile(const std::string& path, std::string_view contents) {
    const auto full = root / path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

void BookTest::WriteStartUpFiles(std::uint8_t fontByte) {
    WriteFile("MENU.BRT", "");
    std::string fontPalette;
    for (int i = 0; i < 25; ++i) fontPalette += std::to_string(i * 10) + " 0 0\r\n";
    // The last line ends at its last digit: a CR there would make the reader skip a byte.
    fontPalette.resize(fontPalette.size() - 2);
    WriteFile("FONT.PAL", fontPalette);
    std::string pictures;
    for (int i = 25; i < 256; ++i) pictures += "0 " + std::to_string(i) + " 0\r\n";
    WriteFile("GRAFIKA.PAL", pictures);
    // Unlike the Czech book's font, the four header bytes take the value `fontByte` too.
    WriteFile("FONTY.OBR", std::string(4 + 237 * 132, static_cast<char>(fontByte)));
}

std::uint8_t BookTest::Pixel(int x, int y) {
    // Rows lie one after another, so an x equal to kScreenWidth reads the first pixel of the next
    // row; callers keep x and y on the screen.
    return machine.FrameWindow[static_cast<std::size_t>(y * kScreenWidth + x)];
}

}  // namespace ctecka::testing
