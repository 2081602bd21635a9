#include "kit/authoring/book_build.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "kit/authoring/book_folder.h"
#include "kit/authoring/build_record.h"
#include "kit/authoring/demo_files.h"
#include "kit/authoring/scratch_book.h"
#include "kit/authoring/source_places.h"
#include "kit/authoring/source_tree.h"
#include "kit/booktools/book_check.h"
#include "kit/booktools/picture_descriptions.h"
#include "kit/make/font_image.h"
#include "kit/make/font_source.h"
#include "kit/make/own_file.h"
#include "kit/make/page_source.h"
#include "kit/make/palette_list.h"
#include "kit/make/picture_convert.h"
#include "kit/make/picture_source.h"
#include "l10n/translate.h"
#include "runtime/ascii.h"
#include "runtime/cp852.h"
#include "runtime/exit_codes.h"
#include "runtime/shown_text.h"

namespace ctecka::kit {
namespace {

// Changed whenever a file is made differently from the same sources, so that nothing made
// the old way is kept.
constexpr std::string_view kRecipe = "ctecka-kit build 1";

// The folders build makes in every book.
constexpr const char* kBuildFolders[] = {"TEXTY", "OBRAZKY"};

// The largest source file read; the largest picture decoded is kPictureSourceLimit.
constexpr std::size_t kSourceLimit        = 64U << 20;
constexpr std::size_t kPictureColourCount = 231;  // colours 25-255
constexpr std::size_t kFontColourCount    = 25;   // colours 0-24

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

Bytes BytesOf(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

std::string_view TextOf(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A file the book is to hold.
struct Planned {
    std::string path{};
    Bytes bytes{};
    std::uint64_t inputs     = 0;        // for the record; 0 where the file is always made
    const SourceFile* source = nullptr;  // what it is made from; null for a demo file
    bool kept                = false;    // the book's file is what it would be: not made again
    bool same                = false;    // the book's file holds these bytes already
    std::uint64_t digest     = 0;        // of the bytes, for the record
};

struct FolderId {
    dev_t device                                             = 0;
    ino_t inode                                              = 0;
    friend bool operator==(const FolderId&, const FolderId&) = default;
};

// The open folder `folder` and each folder above it, up to the root.
std::vector<FolderId> FolderAndAbove(int folder) {
    std::vector<FolderId> ids;
    for (int at = ::dup(folder); at >= 0;) {
        struct stat status {};
        const bool seen = ::fstat(at, &status) == 0;
        const FolderId id{status.st_dev, status.st_ino};
        if (!seen || (!ids.empty() && ids.back() == id)) {  // the root is its own parent
            ::close(at);
            break;
        }
        ids.push_back(id);
        const int above = ::openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = above;
    }
    return ids;
}

bool Holds(const std::vector<FolderId>& ids, const FolderId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

FontStyle DemoFontStyle() {
    return {.gradient      = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
            .digitGradient = {16, 16, 16, 17, 17, 18, 18, 19, 19, 20, 21, 22, 23, 23},
            .shadow        = 15,
            .lineRow       = 1};
}

namespace {

class BookBuilder {
  public:
    BookBuilder(const BuildOptions& buildOptions, std::ostream& out, std::ostream& summaryOut)
        : options(buildOptions), messages(out), summary(summaryOut) {}

    int Run() {
        if (const std::string error = source.Open(options.source); !error.empty()) {
            Error(error);
            return 1;
        }
        if (const std::string error = book.Open(options.book, true); !error.empty()) {
            Error(error);
            return book.OutputFailed() ? kOutputError : Refuse();
        }
        if (!FoldersApart() || !LockBook()) return 1;
        tree = source.List();
        for (const std::string& warning : tree.warnings) Warn(options.source + ": " + warning);
        for (const std::string& error : tree.errors) Error(options.source + ": " + error);
        if (!errors.empty()) return Refuse();
        if (const auto text = book.Read(kBuildRecordName, kSourceLimit)) {
            record       = ParseBuildRecord(TextOf(*text));
            recordDigest = DigestOf(*text);
        }
        PlanAll();
        if (!errors.empty()) return Refuse();
        if (options.afterPlanning) options.afterPlanning();
        // The book is checked before any of it is written: a book with problems is not.
        if (!CheckBeforeWriting()) return scratchFailed ? kOutputError : Refuse();
        if (!WriteAll()) return book.OutputFailed() ? kOutputError : 1;
        return options.strict && warnings > 0 ? 1 : 0;
    }

  private:
    // --- Messages ---------------------------------------------------------------------------

    std::string SourcePath(const std::string& relative) const {
        std::string base = options.source;
        while (base.size() > 1 && base.ends_with('/')) base.pop_back();
        return base + "/" + relative;
    }
    std::string At(const SourceFile& file, const SourcePlace& place) const {
        return SourcePath(file.source) + ":" + std::to_string(place.line) + ":" +
               std::to_string(place.column);
    }
    // Names of the source in a message reach the terminal as ShownText shows them.
    static std::string Shown(const std::string& text) { return ShownText(text, std::string::npos); }
    void Error(const std::string& text) {
        errors.push_back(text);
        messages << "ctecka-kit build: " << Translated("error: ") << Shown(text) << "\n";
    }
    void Warn(const std::string& text) {
        ++warnings;
        messages << "ctecka-kit build: " << Translated("warning: ") << Shown(text) << "\n";
    }
    void Note(const std::string& text) { messages << "ctecka-kit build: " << Shown(text) << "\n"; }
    int Refuse() {
        Note(Filled(TranslatedCount("nothing was written: %zu error",
                                    "nothing was written: %zu errors", errors.size()),
                    errors.size()));
        return 1;
    }

    // --- The two folders --------------------------------------------------------------------

    // The book is neither the source nor inside it, and the source is not inside the book: told
    // by the folders opened, which are the ones read and written.
    bool FoldersApart() {
        const std::vector<FolderId> sourceAndAbove = FolderAndAbove(source.Descriptor());
        const std::vector<FolderId> bookAndAbove   = FolderAndAbove(book.Descriptor());
        if (sourceAndAbove.empty() || bookAndAbove.empty() ||
            Holds(sourceAndAbove, bookAndAbove.front()) ||
            Holds(bookAndAbove, sourceAndAbove.front())) {
            Error(Filled(Translated("the book %s and the source %s must be two folders, neither "
                                    "inside the other"),
                         options.book.c_str(), options.source.c_str()));
            return false;
        }
        return true;
    }

    // Holds the book for this build until it ends: another build of it waits meanwhile, so
    // that the book is one build's and its record tells every file.
    bool LockBook() {
        const int folder = book.Descriptor();
        if (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK)
                return Check(options.book + ": cannot lock: " + std::strerror(errno));
            Note(Filled(Translated("waiting for another build of %s"), options.book.c_str()));
            messages.flush();
            int locked = 0;
            while ((locked = ::flock(folder, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (locked != 0) return Check(options.book + ": cannot lock: " + std::strerror(errno));
        }
        struct stat status {};
        if (::fstat(folder, &status) == 0 && status.st_nlink == 0) {
            return Check(options.book + ": removed by the other build meanwhile");
        }
        return true;
    }

    std::optional<Bytes> ReadSource(const SourceFile& file) {
        Bytes bytes;
        if (std::string error; !source.Read(file.source, bytes, error)) {
            Error(error);
            return std::nullopt;
        }
        return bytes;
    }

    // --- What the book is to hold ----------------------------------------------------------

    void PlanAll() {
        std::vector<const SourceFile*> pictures;
        for (const SourceFile& file : tree.files) {
            switch (file.kind) {
                case SourceKind::Page:
                    PlanPage(file);
                    break;
                case SourceKind::FontColours:
                    PlanColourList(file, kFontColourCount, ToTranslate("colours 0-24"));
                    break;
                case SourceKind::PictureColours:
                    PlanColourList(file, kPictureColourCount, ToTranslate("colours 25-255"));
                    break;
                case SourceKind::Font:
                    PlanFont(file);
                    break;
                case SourceKind::Picture:
                    pictures.push_back(&file);
                    break;
                case SourceKind::Copy:
                    planned.push_back({.path   = file.output,
                                       .bytes  = ReadSource(file).value_or(Bytes{}),
                                       .source = &file});
                    break;
            }
        }
        if (!HasFile("MENU.BRT") || !startPage) {
            Error(SourcePath("MENU.BRT") + ": the source has no start page");
        }
        for (const char* name : {"FONTY.OBR", "FONT.PAL"}) {
            if (!HasFile(name))
                planned.push_back({.path = name, .bytes = BytesOf(DemoStartFile(name))});
        }
        PlanPictures(pictures);
        CheckDitherNames(pictures);
        CheckPictureSettings(pictures);
        PlanDescriptions(pictures);
    }

    // The planned file at the top of the book whose name is `name` in any letter case.
    const Planned* FindFile(std::string_view name) const {
        for (const Planned& file : planned) {
            if (SameIgnoringAsciiCase(file.path, name)) return &file;
        }
        return nullptr;
    }
    bool HasFile(std::string_view name) const { return FindFile(name) != nullptr; }

    // The Czech patterns the pages are hyphenated by, loaded at the first page; without them
    // the pages are laid out unbroken, told once.
    const Hyphenation& PageHyphenation() {
        if (!hyphenation && options.hyphenate) {
            const std::string folder = HyphenationFolder();
            hyphenation              = Hyphenation::Czech(folder);
            if (!hyphenation->Loaded()) {
                Note(Filled(Translated("no Czech hyphenation patterns in %s (the package "
                                       "hyphen-cs): the pages are laid out without hyphenation"),
                            folder.c_str()));
            }
        }
        if (!hyphenation) hyphenation.emplace();
        return *hyphenation;
    }

    void PlanPage(const SourceFile& file) {
        const auto bytes = ReadSource(file);
        if (!bytes) return;
        ConvertedPage page = ConvertPageSource(TextOf(*bytes));
        LayOutRows(page, PageHyphenation());
        for (const auto& [place, message] : page.errors) Error(At(file, place) + ": " + message);
        if (!page.plainForms.empty()) {
            std::string forms;
            for (const auto& [form, place] : page.plainForms) {
                std::string character;
                AppendUtf8(character, form.character);
                forms += (forms.empty() ? "" : ", ") + character + Translated(" as ") +
                         std::string(form.plain);
            }
            const auto count = static_cast<std::size_t>(page.plainCount);
            Warn(At(file, page.plainForms.front().second) + ": " +
                 Filled(TranslatedCount("%zu character that code page 852 lacks written in plain "
                                        "forms (%s), the first here",
                                        "%zu characters that code page 852 lacks written in "
                                        "plain forms (%s), the first here",
                                        count),
                        count, forms.c_str()));
        }
        if (file.output.find('/') == std::string::npos) startPage = &file;
        pageFiles.push_back(&file);
        // The places are made again for the pages that a finding is told of.
        pages.push_back({.bookFile   = file.output,
                         .sourcePath = SourcePath(file.source),
                         .digest     = DigestOf(page.bytes)});
        planned.push_back({.path = file.output, .bytes = std::move(page.bytes), .source = &file});
    }

    std::optional<std::vector<PaletteEntry>> ReadColourList(const SourceFile& file,
                                                            std::size_t count, const char* what) {
        const auto bytes = ReadSource(file);
        if (!bytes) return std::nullopt;
        const ColourList list = ParseColourList(TextOf(*bytes));
        if (!list.error.empty()) {
            Error(SourcePath(file.source) + ": " + list.error);
            return std::nullopt;
        }
        if (list.colours.size() != count) {
            Error(SourcePath(file.source) + ": " +
                  Filled(TranslatedCount("%zu colours, but %s holds %s, %zu of them",
                                         "%zu colours, but %s holds %s, %zu of them",
                                         list.colours.size()),
                         list.colours.size(), file.output.c_str(), Translated(what), count));
            return std::nullopt;
        }
        if (const std::string warning =
                DarkenedColoursWarning(list, count == kFontColourCount ? 0 : 25);
            !warning.empty()) {
            Warn(SourcePath(file.source) + ": " + warning);
        }
        return list.colours;
    }

    void PlanColourList(const SourceFile& file, std::size_t count, const char* what) {
        const auto colours = ReadColourList(file, count, what);
        if (!colours) return;
        if (count == kPictureColourCount) pictureColours = *colours;
        planned.push_back(
            {.path = file.output, .bytes = BytesOf(FormatPaletteFile(*colours)), .source = &file});
    }

    // The file of the book as it is when the record says it was made from `inputs`.
    std::optional<Bytes> Unchanged(const std::string& path, std::uint64_t inputs) const {
        const auto entry = record.find(path);
        if (entry == record.end() || entry->second.inputs != inputs) return std::nullopt;
        auto bytes = book.Read(path, kSourceLimit);
        if (!bytes || DigestOf(*bytes) != entry->second.output) return std::nullopt;
        return bytes;
    }

    void PlanFont(const SourceFile& file) {
        const auto bytes = ReadSource(file);
        if (!bytes) return;
        const FontStyle style = DemoFontStyle();
        Digest inputs;
        inputs.Add(kRecipe).Add("font").Add(*bytes);
        Planned out{.path = file.output, .source = &file};
        out.inputs = inputs.Value();
        if (auto kept = Unchanged(out.path, out.inputs)) {
            out.bytes = std::move(*kept);
            out.kept  = true;
        } else {
            const BitmapFont font = ReadFontSource(*bytes);
            if (!font.error.empty()) return Error(SourcePath(file.source) + ": " + font.error);
            if (const std::string warning = BorrowedGlyphsWarning(FindBorrowedGlyphs(font));
                !warning.empty()) {
                Warn(SourcePath(file.source) + ": " + warning);
            }
            const FontImage image = BuildFontImage(font, style);
            if (const std::string warning = MissingGlyphsWarning(image); !warning.empty()) {
                Warn(SourcePath(file.source) + ": " + warning);
            }
            out.bytes = image.bytes;
        }
        planned.push_back(std::move(out));
    }

    // --- Pictures ---------------------------------------------------------------------------

    // The settings file's section of the picture; null without one.
    const PictureSettings* OwnSettings(const SourceFile& file) const {
        for (const PictureSettings& own : options.pictures) {
            if (NamesPicture(own.name, file)) return &own;
        }
        return nullptr;
    }
    FitBox BoxOf(const SourceFile& file) const {
        const PictureSettings* own = OwnSettings(file);
        return own != nullptr && own->fit ? *own->fit : FitBox{options.fitWidth, options.fitHeight};
    }
    bool Dithered(const SourceFile& file) const {
        if (const PictureSettings* own = OwnSettings(file); own != nullptr && own->dither) {
            return *own->dither;
        }
        if (options.ditherAll) return true;
        for (const std::string& name : options.dither) {
            if (NamesPicture(name, file)) return true;
        }
        return false;
    }
    static bool NamesPicture(const std::string& name, const SourceFile& file) {
        const std::string last = file.output.substr(file.output.rfind('/') + 1);
        return SameIgnoringAsciiCase(name, last) || SameIgnoringAsciiCase(name, file.output);
    }
    void CheckDitherNames(const std::vector<const SourceFile*>& pictures) {
        for (const std::string& name : options.dither) {
            bool found = false;
            for (const SourceFile* file : pictures) found = found || NamesPicture(name, *file);
            if (!found) Error("--dither " + name + ": no picture of the source becomes it");
        }
    }
    // Each section of the settings file names a picture of the source, and only one.
    void CheckPictureSettings(const std::vector<const SourceFile*>& pictures) {
        for (const PictureSettings& own : options.pictures) {
            std::size_t found = 0;
            for (const SourceFile* file : pictures) {
                if (NamesPicture(own.name, *file)) ++found;
            }
            const std::string at = SourcePath(std::string(kBuildSettingsName)) + ":" +
                                   std::to_string(own.line) + ": [" + own.name + "]: ";
            if (found == 0) Error(at + "no picture of the source becomes it");
            if (found > 1) Error(at + "names more than one picture: write its folder too");
        }
    }

    // The pictures' descriptions, in a file of the book that the tools read and the reader
    // does not; no file when no picture has one.
    void PlanDescriptions(const std::vector<const SourceFile*>& pictures) {
        PictureDescriptions descriptions;
        for (const SourceFile* file : pictures) {
            const PictureSettings* own = OwnSettings(*file);
            if (own != nullptr && !own->description.empty()) {
                descriptions[PictureKey(file->output)] = own->description;
            }
        }
        if (descriptions.empty()) return;
        planned.push_back({.path  = std::string(kPictureDescriptionsName),
                           .bytes = BytesOf(FormatPictureDescriptions(descriptions))});
    }

    // The picture read and fitted into the box; nullopt after an error.
    std::optional<RgbaImage> ReadFitted(const SourceFile& file, bool tellFitting = false) {
        const auto bytes = ReadSource(file);
        if (!bytes) return std::nullopt;
        RgbaImage image;
        PictureSize fileSize;
        const std::string path = SourcePath(file.source);
        const FitBox box       = BoxOf(file);
        if (std::string error = ReadPictureSource(path, *bytes, image, kPictureSourceLimit,
                                                  {box.width, box.height}, &fileSize);
            !error.empty()) {
            Error(error);
            return std::nullopt;
        }
        RgbaImage fitted = FitPicture(image, box.width, box.height);
        if (tellFitting && fitted.width != fileSize.width) {
            Note(path + ": " +
                 Filled(Translated("%dx%d fitted into %dx%d"), fileSize.width, fileSize.height,
                        fitted.width, fitted.height));
        }
        return fitted;
    }

    void PlanPictures(const std::vector<const SourceFile*>& pictures) {
        // Only their digests are kept: a picture is read again when it is made.
        std::vector<std::uint64_t> sources;
        for (const SourceFile* file : pictures) {
            sources.push_back(DigestOf(ReadSource(*file).value_or(Bytes{})));
        }
        const Planned* given = FindFile("GRAFIKA.PAL");
        if (given != nullptr && given->source != nullptr &&
            given->source->kind == SourceKind::Copy) {
            // A palette file of the author's: its colours as the reader reads them.
            PaletteRead read;
            if (const int fd = source.OpenFile(given->source->source, read.error); fd >= 0) {
                read = ReadPaletteFile(fd, SourcePath(given->source->source), 25, 255);
            }
            if (!read.error.empty()) Error(read.error);
            pictureColours = read.colours;
        } else if (given == nullptr && pictures.empty()) {
            planned.push_back(
                {.path = "GRAFIKA.PAL", .bytes = BytesOf(DemoStartFile("GRAFIKA.PAL"))});
        }
        const std::size_t errorsBefore = errors.size();
        if (given == nullptr && !pictures.empty()) ChooseColours(pictures, sources);
        // Pictures that did not read for their colours are told once.
        const bool unread                 = errors.size() != errorsBefore;
        const Planned* palette            = FindFile("GRAFIKA.PAL");
        const std::uint64_t paletteDigest = palette != nullptr ? DigestOf(palette->bytes) : 0;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const SourceFile& file = *pictures[i];
            Digest inputs;
            inputs.Add(kRecipe).Add("picture").Add(sources[i]).Add(paletteDigest);
            const FitBox box = BoxOf(file);
            inputs.Add(static_cast<std::uint64_t>(box.width))
                .Add(static_cast<std::uint64_t>(box.height))
                .Add(std::uint64_t{Dithered(file)});
            Planned out{.path = file.output, .inputs = inputs.Value(), .source = &file};
            if (auto kept = Unchanged(out.path, out.inputs)) {
                out.bytes = std::move(*kept);
                out.kept  = true;
            } else if (!unread) {
                out.bytes = MakePicture(file);  // made now, so that an error stops all writing
            }
            planned.push_back(std::move(out));
        }
    }

    // GRAFIKA.PAL chosen for the pictures together, or kept from the last build when they did
    // not change.
    void ChooseColours(const std::vector<const SourceFile*>& pictures,
                       const std::vector<std::uint64_t>& sources) {
        Digest inputs;
        inputs.Add(kRecipe).Add("picture colours");
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const FitBox box = BoxOf(*pictures[i]);
            inputs.Add(pictures[i]->output).Add(sources[i]);
            inputs.Add(static_cast<std::uint64_t>(box.width))
                .Add(static_cast<std::uint64_t>(box.height));
        }
        Planned out{.path = "GRAFIKA.PAL", .inputs = inputs.Value()};
        if (auto kept = Unchanged(out.path, out.inputs)) {
            const ColourList list = ParseColourList(TextOf(*kept));
            if (list.error.empty() && list.colours.size() == kPictureColourCount) {
                pictureColours = list.colours;
                out.bytes      = std::move(*kept);
                out.kept       = true;
                planned.push_back(std::move(out));
                return;
            }
        }
        PictureColourCounter counter;
        const std::size_t errorsBefore = errors.size();
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            if (const auto image = ReadFitted(*pictures[i])) counter.Add(*image);
        }
        if (errors.size() != errorsBefore) return;  // no colours chosen from part of the pictures
        pictureColours = counter.Choose(kPictureColourCount);
        out.bytes      = BytesOf(FormatPaletteFile(pictureColours));
        Note("GRAFIKA.PAL: " + std::to_string(kPictureColourCount) + " colours chosen for " +
             std::to_string(pictures.size()) + (pictures.size() == 1 ? " picture" : " pictures"));
        planned.push_back(std::move(out));
    }

    // The picture file of `file`, or an empty one after an error.
    Bytes MakePicture(const SourceFile& file) {
        const auto image = ReadFitted(file, true);
        if (!image) return {};
        PaletteChoice choice{{}, 25};
        for (const PaletteEntry& colour : pictureColours) {
            choice.colours.push_back(ShownColour(colour));
        }
        return EncodePictureFile(image->width, image->height,
                                 MapToPalette(*image, choice, Dithered(file)));
    }

    // --- Writing ----------------------------------------------------------------------------

    // Every file is written beside its place before any takes it: a failure on the way leaves
    // the book as it was.
    bool WriteAll() {
        if (!WriteFiles()) {
            book.Discard();
            Note(Filled(TranslatedCount("the book is as it was: %zu error",
                                        "the book is as it was: %zu errors", errors.size()),
                        errors.size()));
            return false;
        }
        if (!Check(book.Commit())) return false;
        Summarize();
        return true;
    }

    // Nothing is read from the source from here on: each file's bytes are planned already.
    bool WriteFiles() {
        for (const char* folder : kBuildFolders) {
            if (!HasFolder(folder)) Check(book.MakeFolder(folder));
        }
        BuildRecord made;
        std::size_t written = 0, unchanged = 0, removed = 0;
        for (Planned& file : planned) {
            if (file.same) {
                ++unchanged;
            } else if (Check(book.Write(file.path, file.bytes))) {
                ++written;
            }
            made[file.path] = {file.inputs, file.digest};
            Bytes().swap(file.bytes);  // what is written is not kept
        }
        for (const auto& [path, entry] : record) {
            if (made.contains(path)) continue;
            if (Check(book.Remove(path))) ++removed;
        }
        // The record, too, is written only when it changes.
        const std::string madeRecord = FormatBuildRecord(made);
        if (!recordDigest || DigestOf(BytesOf(madeRecord)) != *recordDigest) {
            Check(book.Write(kBuildRecordName, BytesOf(madeRecord)));
        }
        if (!errors.empty()) return false;
        counts = {written, unchanged, removed};
        return true;
    }

    void Summarize() {
        const auto [written, unchanged, removed] = counts;
        summary << Filled(
                       TranslatedCount("built %s: %zu written", "built %s: %zu written", written),
                       options.book.c_str(), written)
                << Filled(Translated(", %zu unchanged"), unchanged)
                << (removed > 0 ? Filled(Translated(", %zu removed"), removed) : std::string())
                << "\n";
    }

    bool HasFolder(std::string_view name) const {
        for (const Planned& file : planned) {
            const std::size_t slash = file.path.find('/');
            if (slash != std::string::npos &&
                SameIgnoringAsciiCase(file.path.substr(0, slash), name)) {
                return true;
            }
        }
        return false;
    }

    bool Check(const std::string& error) {
        if (!error.empty()) Error(error);
        return error.empty();
    }

    // --- The check of what was built ---------------------------------------------------------

    // The source path of each file of the book made from a source.
    std::map<std::string, std::string> SourcesByFile() const {
        std::map<std::string, std::string> sources;
        for (const SourceFile& file : tree.files) sources[file.output] = SourcePath(file.source);
        return sources;
    }

    // The book as it is to be, in a scratch folder: each file as it will be written, every byte
    // of it made or read while planning.
    bool WriteScratchBook(ScratchBook& scratch) {
        std::string error = scratch.Open();
        for (const Planned& file : planned) {
            if (!error.empty()) break;
            error = scratch.Write(file.path, file.bytes);
        }
        if (!error.empty()) {
            scratchFailed = true;
            Error(Translated("the book cannot be checked before it is written: ") + error);
        }
        return error.empty() && errors.empty();
    }

    // Which planned files the book holds already, with their bytes; true when it holds them
    // all and nothing else beside its record and the folders build makes, so that it is the book
    // as it is to be.
    bool BookIsAsPlanned() {
        std::set<std::string> files{kBuildRecordName};
        std::set<std::string> folders(std::begin(kBuildFolders), std::end(kBuildFolders));
        bool allSame = true;
        for (Planned& file : planned) {
            file.digest = DigestOf(file.bytes);
            file.same   = file.kept || book.Read(file.path, file.bytes.size()) == file.bytes;
            allSame     = allSame && file.same;
            files.insert(file.path);
            for (std::size_t slash = file.path.find('/'); slash != std::string::npos;
                 slash             = file.path.find('/', slash + 1)) {
                folders.insert(file.path.substr(0, slash));
            }
        }
        return allSame && book.HoldsOnly(files, folders);
    }

    // The places of the page that `finding` is at, made again from its source, unless that no
    // longer makes the page planned.
    void LoadPlaces(const Finding& finding) {
        if (!finding.offset) return;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (pages[i].bookFile != finding.file || !pages[i].places.empty()) continue;
            Bytes bytes;
            if (std::string error; !source.Read(pageFiles[i]->source, bytes, error)) return;
            ConvertedPage page = ConvertPageSource(TextOf(bytes));
            LayOutRows(page, PageHyphenation());
            if (DigestOf(page.bytes) == pages[i].digest) pages[i].places = std::move(page.places);
        }
    }

    // Each finding of the check told at its place in the sources: problems as errors, the
    // rest as warnings. False with problems. A book that holds what is planned already is
    // checked where it is; any other is checked in a scratch copy of what it is to hold.
    bool CheckBeforeWriting() {
        ScratchBook scratch;
        std::string checked;
        if (BookIsAsPlanned()) {
            // Its bytes are the book's: only their digests are needed from here on.
            for (Planned& file : planned) Bytes().swap(file.bytes);
            checked = "/proc/self/fd/" + std::to_string(book.Descriptor());
        } else {
            if (!WriteScratchBook(scratch)) return false;
            checked = scratch.Path();
        }
        const std::map<std::string, std::string> sources = SourcesByFile();
        const auto tell = [&](const Finding& finding, bool warning) {
            LoadPlaces(finding);
            const std::string text = WhereInSources(finding, pages, sources, options.book) + ": " +
                                     finding.message + " [" + finding.kind + "]";
            warning ? Warn(text) : Error(text);
        };
        std::vector<std::string> names;
        for (const SourceFile* page : pageFiles) names.push_back(ReaderPageName(*page));
        const CheckResult result = CheckPages(checked, names);
        for (const Finding& finding : result.findings) {
            tell(finding, finding.severity != Severity::Problem);
        }
        // What no link reaches is told but no error: a book is often written a page at a time.
        Progress quiet(false, stderr);
        for (const Finding& finding : CheckBook(checked, quiet).findings) {
            if (finding.kind == "unreached-page" || finding.kind == "unreached-picture") {
                tell(finding, true);
            }
        }
        return errors.empty() && result.readable;
    }

    const BuildOptions& options;
    std::ostream& messages;
    std::ostream& summary;
    SourceFolder source;
    SourceTree tree;
    BookFolder book;
    BuildRecord record;
    std::optional<std::uint64_t> recordDigest;  // of the record the book holds, if any
    std::vector<Planned> planned;
    std::vector<const SourceFile*> pageFiles;
    std::vector<PageOrigin> pages;
    std::vector<PaletteEntry> pictureColours;
    std::optional<Hyphenation> hyphenation;
    const SourceFile* startPage = nullptr;
    struct Counts {
        std::size_t written = 0, unchanged = 0, removed = 0;
    } counts;
    std::vector<std::string> errors;
    std::size_t warnings = 0;
    bool scratchFailed   = false;
};

}  // namespace

int BuildBook(const BuildOptions& options, std::ostream& messages, std::ostream& summary) {
    return BookBuilder(options, messages, summary).Run();
}

}  // namespace ctecka::kit
