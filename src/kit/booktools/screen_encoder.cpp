/*
 * Turns the machine's current screen into PNG bytes on a worker thread and writes them to the site
 * from the caller's thread. Add puts a job at the back of a queue, and WriteOldest takes the front
 * one, waits for its bytes and writes the file. Finish must be called to get the remaining files
 * written, as the destructor only waits for the workers.
 */
#include "kit/booktools/screen_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "hosts/png_file.h"
#include "runtime/machine.h"
#include "runtime/video_memory.h"

namespace ctecka::kit {

ScreenEncoder::ScreenEncoder(SiteFolder& folder, unsigned threads) : site(folder) {
    most = threads > 0 ? threads : std::max(1U, std::thread::hardware_concurrency());
}

ScreenEncoder::~ScreenEncoder() {
    for (Waiting& screen : waiting) screen.encoded.wait();
}

std::string ScreenEncoder::Add(const std::string& name) {
    // With `most` at 4 and four screens waiting, the oldest is written first. WriteOldest frees
    // its slot even when it fails, so the new screen is still queued after an error.
    std::string error;
    while (error.empty() && waiting.size() >= most) error = WriteOldest();
    auto rgb = std::make_shared<RgbFrame>();
    // Converted here, before the machine can run on; the worker shares ownership of this copy.
    ConvertFrameToRgb(machine, *rgb);
    waiting.push_back({name, std::async(std::launch::async, [rgb] {
                           Encoded encoded;
                           char* bytes      = nullptr;
                           std::size_t size = 0;
                           std::FILE* out   = open_memstream(&bytes, &size);
                           if (out == nullptr) {
                               encoded.error = std::strerror(errno);
                               return encoded;
                           }
                           encoded.error = WriteRgbPngTo(out, kScreenWidth, kScreenHeight, *rgb);
                           // Closing flushes the memory stream; `bytes` and `size` are final only
                           // after it.
                           std::fclose(out);
                           encoded.png.assign(bytes, bytes + size);
                           std::free(bytes);
                           return encoded;
                       })});
    return error;
}

std::string ScreenEncoder::WriteOldest() {
    Waiting screen = std::move(waiting.front());
    waiting.pop_front();
    const Encoded encoded = screen.encoded.get();
    if (!encoded.error.empty()) return screen.name + ": " + encoded.error;
    return site.WriteFileBy(screen.name, [&](std::FILE* file) {
        if (std::fwrite(encoded.png.data(), 1, encoded.png.size(), file) == encoded.png.size()) {
            return std::string();
        }
        return std::string(std::strerror(errno));
    });
}

std::string ScreenEncoder::Finish() {
    std::string error;
    while (!waiting.empty()) {
        // A failure does not end the loop, so later screens still get their files.
        const std::string failure = WriteOldest();
        if (error.empty()) error = failure;
    }
    return error;
}

}  // namespace ctecka::kit
