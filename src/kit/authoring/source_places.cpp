/*
 * Turns a finding in the built book into the place an author can edit, from the most exact answer
 * to the least: a line and column, a source file, then a path in the book.
 */
#include "kit/authoring/source_places.h"

namespace ctecka::kit {

std::string WhereInSources(const Finding& finding, const std::vector<PageOrigin>& pages,
                           const std::map<std::string, std::string>& sources,
                           std::string bookPath) {
    for (const PageOrigin& page : pages) {
        // A finding without an offset has no line to name and falls through to the map of sources.
        if (page.bookFile != finding.file || !finding.offset) continue;
        const auto at     = static_cast<std::size_t>(*finding.offset);
        SourcePlace place = page.places.empty() ? SourcePlace{} : page.places.back();
        if (at < page.places.size()) {
            place = page.places[at];
        } else if (!page.places.empty()) {
            // An offset at or past the end has no place of its own, so it is put one column after
            // the last byte: with ten places ending at 3:4, offset 10 gives 3:5. A page without
            // places gives the default SourcePlace.
            ++place.column;  // the end of the file
        }
        return page.sourcePath + ":" + std::to_string(place.line) + ":" +
               std::to_string(place.column);
    }
    if (const auto source = sources.find(finding.file); source != sources.end()) {
        return source->second;
    }
    while (bookPath.size() > 1 && bookPath.ends_with('/')) bookPath.pop_back();
    // Trailing slashes are gone by now, so "BOOK/" and "BOOK" read the same in messages.
    return finding.file.empty() ? bookPath : bookPath + "/" + finding.file;
}

}  // namespace ctecka::kit
