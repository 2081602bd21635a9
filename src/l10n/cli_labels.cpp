/*
 * Replaces the words CLI11 puts into its help texts with translated ones, by setting labels on the
 * app's formatter and changing its group names and help flag.
 */
#include "l10n/cli_labels.h"

#include "l10n/translate.h"

namespace ctecka {

void TranslateCommandLine(CLI::App& app) {
    // TRANSLATORS: the headings and words of a command's help text.
    static constexpr const char* kLabels[] = {
        ToTranslate("Usage"),       ToTranslate("OPTIONS"),     ToTranslate("SUBCOMMAND"),
        ToTranslate("SUBCOMMANDS"), ToTranslate("Positionals"), ToTranslate("REQUIRED"),
        ToTranslate("Excludes"),    ToTranslate("Needs"),       ToTranslate("TEXT"),
        ToTranslate("INT"),         ToTranslate("UINT"),        ToTranslate("FLOAT"),
    };
    const std::shared_ptr<CLI::FormatterBase> formatter = app.get_formatter();
    for (const char* label : kLabels) formatter->label(label, Translated(label));
    // These defaults reach only options added afterwards, hence the call before a command's own
    // options.
    app.option_defaults()->group(Translated("Options"));
    app.set_help_flag("-h,--help", Translated("Print this help message and exit"));
    // Only a subcommand has a parent whose help lists it under a heading.
    if (app.get_parent() != nullptr) app.group(Translated("Subcommands"));
}

}  // namespace ctecka
