// Archive bytes unpacked as a book from an archive is: through libarchive into a private
// folder. Whatever the bytes, nothing may appear beside that folder, nothing in it but folders
// and regular files, no more bytes than the limits allow, and nothing left once it is closed.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sources/archive_unpack.h"
#include "sources/unpack_folder.h"

using namespace ctecka::sources;
namespace fs = std::filesystem;

namespace {

constexpr UnpackLimits kLimits{.fileBytes = 1 << 20, .bookBytes = 4 << 20, .entries = 512};

void RemoveScratch();

// The folder TMPDIR names for this process, which only private folders may appear in; removed
// when the process ends (kept beyond every static object, which may go first).
const fs::path& Scratch() {
    static const fs::path* const scratch = [] {
        std::string pattern = (fs::temp_directory_path() / "ctecka-fuzz-archive-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        setenv("TMPDIR", pattern.c_str(), 1);
        std::atexit(RemoveScratch);
        return new fs::path(pattern);
    }();
    return *scratch;
}

void RemoveScratch() {
    std::error_code ignored;
    fs::remove_all(Scratch(), ignored);
}

std::size_t EntriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

void CheckUnpacked(const PrivateFolder& folder) {
    if (EntriesIn(Scratch()) != 1) std::abort();
    std::uintmax_t bytes = 0;
    for (const auto& item : fs::recursive_directory_iterator(folder.Path())) {
        const fs::file_type type = fs::symlink_status(item.path()).type();
        if (type == fs::file_type::regular) {
            const std::uintmax_t size = fs::file_size(item.path());
            if (size > kLimits.fileBytes) std::abort();
            bytes += size;
        } else if (type != fs::file_type::directory) {
            std::abort();
        }
    }
    if (bytes > kLimits.bookBytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Scratch();
    {
        std::string error;
        std::optional<PrivateFolder> folder = PrivateFolder::Make(error);
        if (!folder) std::abort();
        {
            // Listed, then unpacked whole, as a book at the top is.
            UnpackTarget target(folder->Fd(), kLimits);
            UnpackArchiveBytes(data, size, target);
            target.UnpackOnly({});
            if (target.Error().empty()) UnpackArchiveBytes(data, size, target);
        }
        CheckUnpacked(*folder);
    }
    if (EntriesIn(Scratch()) != 0) std::abort();
    return 0;
}
