#pragma once

// What a collection's site is written from: each book of the catalogue with the words of its
// pages, the words kept once for the whole collection.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ctecka::kit {

// The words of every page of a collection, each kept once and named by its number.
class WordTable {
  public:
    std::uint32_t Id(std::string_view word) {
        const auto [at, added] =
            ids.try_emplace(std::string(word), static_cast<std::uint32_t>(words.size()));
        if (added) words.push_back(&at->first);
        return at->second;
    }
    [[nodiscard]] const std::string& Word(std::uint32_t id) const { return *words[id]; }
    [[nodiscard]] std::size_t Size() const { return words.size(); }

  private:
    std::unordered_map<std::string, std::uint32_t> ids;
    std::vector<const std::string*> words;
};

// What the search needs of one page.
struct IndexedPage {
    std::string file{};
    std::string readerLink{};
    std::string title{};
    std::vector<std::uint32_t> words{};  // in the collection's WordTable
};

// One book of the catalogue: written, or why not.
struct CatalogueBook {
    std::string path{};   // as given
    std::string place{};  // the same made absolute, with no links: what the record knows it by
    std::string name{};   // as the catalogue shows it
    std::string title{};  // the start page's first row, as export found it
    std::string folder{};
    std::string hash{};  // of the book's files; empty when they could not all be read
    std::size_t pages = 0;
    std::string error{};
    std::vector<std::string> warnings{};
    std::vector<IndexedPage> index{};
};

// Text gathered for a file of the site and written to it in pieces, so that no file of the
// whole collection is held at once.
class FileText {
  public:
    explicit FileText(std::FILE* file) : out(file) {}
    FileText& operator<<(std::string_view text) {
        buffer += text;
        if (buffer.size() >= 1 << 16) Flush();
        return *this;
    }
    std::string Finish() {
        Flush();
        return failed ? std::strerror(error) : std::string();
    }

  private:
    void Flush() {
        if (!failed && std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) {
            failed = true;
            error  = errno;
        }
        buffer.clear();
    }
    std::FILE* out;
    std::string buffer;
    bool failed = false;
    int error   = 0;
};

}  // namespace ctecka::kit
