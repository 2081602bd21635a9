#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/exit.h"
#include "runtime/host.h"
#include "runtime/silent_host.h"

namespace ctecka::fuzzing {

// A temporary folder made once per process and removed when it ends. `Book()` is its book
// folder (the book root); `Outside()` holds what no name may ever reach.
class FuzzFolder {
  public:
    FuzzFolder();
    ~FuzzFolder();
    FuzzFolder(const FuzzFolder&)            = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    [[nodiscard]] std::filesystem::path Book() const { return top / "book"; }
    [[nodiscard]] std::filesystem::path Outside() const { return top / "outside"; }
    // Writes a file of the book; `path` uses "/", folders are made as needed.
    void Write(const std::string& path, std::string_view contents) const;

  private:
    std::filesystem::path top;
};

// Every table in its power-on state, the quiet host active.
void ResetCore();

// Prints what failed and aborts, which the fuzzer reports as a finding.
void AbortUnless(bool condition, const char* what);

// Closes the shared stream as the entry does at the end of a run; then no stream may be open.
void AbandonSharedStreamAndCheck();

// Runs `body` as the entry does: an end of the program is caught, the shared stream is
// abandoned, and no stream may be left open.
template <typename Body>
void RunLikeEntry(Body&& body) {
    try {
        body();
    } catch (const ProgramExit&) {
        // Any end the rules allow; what matters here is how the run got there.
    }
    AbandonSharedStreamAndCheck();
}

// The pictures the page target's book holds: those of every reference book, and a few whose
// headers claim far more than they hold.
void WriteFixturePictures(const FuzzFolder& folder);

}  // namespace ctecka::fuzzing
