// The built-in languages. Each record lists what the scanner needs; a user
// changes or adds languages from a startup file with "define-language", and
// "$syncolors" gives the colour of each class.
#include "highlight/highlight.h"

namespace {

// Holds the built-in languages as constant records and loads them into the shared language table.
// hlinit puts the highlighter back to its start state, copies each record field by field into a
// cleared slot of langs, and then has hlindex process the filled record. The copies are what later
// commands change, so the constants stay as they are and another hlinit brings the built-in
// settings back.
struct Builtin {
    // The records below name their fields, and C++ requires those names to follow the order of
    // declaration. Moving a member here means reordering the records that use it.
    std::string_view name, files, firstlines = "", keywords = "", types = "";
    std::string_view linecomment = "", linecomment2 = "";
    // Two independent pairs of block delimiters. Opener and closer may be the same text, as in the
    // python record, where pair 0 is three double quotes and pair 1 three single quotes.
    std::string_view open0 = "", close0 = "", open1 = "", close1 = "";
    // The class each pair's text gets: HL_COMMENT for the C block comment, HL_STRING for python's
    // triple quotes.
    uint8_t class0 = 0, class1 = 0;
    // A character in rawquotes is listed in quotes as well, as the shell record does with the
    // single quote. wordextra adds word characters: the macro record needs "-" there for keywords
    // such as "bind-to-key".
    std::string_view quotes = "", rawquotes = "", sigils = "", wordextra = "";
    char escape = 0;
    uint8_t nested = 0, strlines = 0, numbers = 0, rule = RULE_NONE;
    // Goes with RULE_DIRECTIVE and RULE_HEADING, which need a character; the records for make and
    // diff leave it 0.
    char rulechar = 0;
};

// The storage classes and qualifiers are coloured with the type names: they
// are part of a declaration's type ("static const char *"), which then shows
// as one span.
constexpr std::string_view ckeywords =
    "break case continue default do else enum for goto if return sizeof struct switch typedef "
    "union while _Alignas _Alignof _Generic _Noreturn _Static_assert NULL true false";
// The pieces are joined into one string with nothing between them, so each line but the last must
// end in a space. Without it, "_Thread_local" and "char" would become a single word.
constexpr std::string_view ctypes =
    "auto const extern inline register restrict static volatile _Atomic _Thread_local "
    "char double float int long short signed unsigned void _Bool _Complex bool size_t ssize_t "
    "ptrdiff_t intptr_t uintptr_t int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t "
    "uint64_t FILE off_t";
// Separate from the C list, with nothing shared: a word meant for both languages has to be added
// to both.
constexpr std::string_view cppkeywords =
    "alignas alignof and asm break case catch class co_await co_return co_yield concept "
    "const_cast continue decltype default delete do dynamic_cast else enum explicit export "
    "false for friend goto if namespace new noexcept not nullptr operator or private "
    "protected public reinterpret_cast requires return sizeof static_assert static_cast struct "
    "switch template this throw true try typedef typeid typename union using virtual while NULL";
// Library names such as "string" and "vector" stand here beside the built-in types, so they get
// the same class.
constexpr std::string_view cpptypes =
    "auto const consteval constexpr constinit extern inline mutable register static "
    "thread_local volatile bool char char8_t char16_t char32_t double float int long short signed unsigned void "
    "wchar_t size_t ssize_t ptrdiff_t intptr_t uintptr_t int8_t int16_t int32_t int64_t "
    "uint8_t uint16_t uint32_t uint64_t std string string_view array vector";

// Fields left out are empty or 0.
constexpr Builtin builtins[] = {
    {.name = "c", .files = "*.c *.h", .keywords = ckeywords, .types = ctypes,
     .linecomment = "//", .open0 = "/*", .close0 = "*/", .class0 = HL_COMMENT,
     .quotes = "\"'", .escape = '\\', .numbers = 1, .rule = RULE_DIRECTIVE, .rulechar = '#'},
    {.name = "c++", .files = "*.cc *.cpp *.cxx *.hh *.hpp *.hxx *.C *.H", .keywords = cppkeywords,
     .types = cpptypes, .linecomment = "//", .open0 = "/*", .close0 = "*/", .class0 = HL_COMMENT,
     .quotes = "\"'", .escape = '\\', .numbers = 1, .rule = RULE_DIRECTIVE, .rulechar = '#'},
    {.name = "shell", .files = "*.sh *.bash .bashrc .profile .bash_profile",
     .firstlines = "#!/bin/sh #!/bin/bash #!/bin/dash #!/usr/bin/env#sh #!/usr/bin/env#bash",
     .keywords = "if then else elif fi for while until do done case esac in function return "
                 "exit break continue local export readonly shift set unset trap eval exec source",
     .types = "echo printf read cd test", .linecomment = "#", .quotes = "\"'`", .rawquotes = "'",
     .sigils = "$", .escape = '\\', .strlines = 1, .numbers = 1},
    {.name = "python", .files = "*.py *.pyw",
     .firstlines = "#!/usr/bin/python #!/usr/bin/env#python",
     .keywords = "and as assert async await break class continue def del elif else except "
                 "finally for from global if import in is lambda nonlocal not or pass raise "
                 "return try while with yield True False None",
     .types = "int float str bytes list dict set tuple bool object type len range print self",
     .linecomment = "#", .open0 = "\"\"\"", .close0 = "\"\"\"", .open1 = "'''", .close1 = "'''",
     .class0 = HL_STRING, .class1 = HL_STRING, .quotes = "\"'", .escape = '\\', .numbers = 1},
    {.name = "make", .files = "Makefile makefile GNUmakefile *.mk *.mak",
     .keywords = "ifeq ifneq ifdef ifndef else endif include define endef export override vpath",
     .linecomment = "#", .quotes = "\"'", .sigils = "$", .escape = '\\', .rule = RULE_TARGET},
    {.name = "markdown", .files = "*.md *.markdown", .open0 = "```", .close0 = "```",
     .class0 = HL_STRING, .quotes = "`", .rule = RULE_HEADING, .rulechar = '#'},
    {.name = "diff", .files = "*.diff *.patch", .firstlines = "diff#--git --- ", .rule = RULE_DIFF},
    {.name = "macro", .files = "*.cmd .velmorarc",
     .keywords = "set bind-to-key unbind-key store-procedure store-macro execute-procedure run "
                 "execute-file execute-buffer define-language",
     .linecomment = ";", .quotes = "\"", .sigils = "$%&", .wordextra = "-", .escape = '~',
     .numbers = 1, .rule = RULE_DIRECTIVE, .rulechar = '!'},
    {.name = "json", .files = "*.json", .keywords = "true false null", .quotes = "\"",
     .escape = '\\', .numbers = 1},
};

}  // namespace

int hlinit() {
    // Done before the table is refilled, so that nothing remembered from the old languages
    // outlives them.
    hlforget(nullptr);
    synflag = TRUE;
    hlcolors = HLCOLORS;
    // Drops languages added by the user as well: the built-in ones are written from slot 0 again,
    // and slots past the count no longer belong to the table.
    nlangs = 0;
    for (const Builtin &b : builtins) {
        // Slots are taken without a comparison with NLANGS, so the table must have room for every
        // record in builtins, and for more if users are to add their own.
        Language &lg = langs[static_cast<std::size_t>(nlangs++)];
        // Clears what an earlier language left in this slot, including anything the assignments
        // below do not set.
        lg = Language{};
        setfield(lg.name, b.name);
        setfield(lg.files, b.files);
        setfield(lg.firstlines, b.firstlines);
        setfield(lg.keywords, b.keywords);
        setfield(lg.types, b.types);
        setfield(lg.linecomment, b.linecomment);
        setfield(lg.linecomment2, b.linecomment2);
        // Pair 0 is the one "block-comment" changes and pair 1 the one "block-string" changes. For
        // python both start out as strings, so setting "block-comment" there replaces the first
        // string pair and turns its class into HL_COMMENT.
        setfield(lg.blockopen[0], b.open0);
        setfield(lg.blockclose[0], b.close0);
        setfield(lg.blockopen[1], b.open1);
        setfield(lg.blockclose[1], b.close1);
        lg.blockclass = {b.class0, b.class1};
        setfield(lg.quotes, b.quotes);
        setfield(lg.rawquotes, b.rawquotes);
        setfield(lg.sigils, b.sigils);
        setfield(lg.wordextra, b.wordextra);
        lg.escape = b.escape;
        lg.nested = b.nested;
        lg.strlines = b.strlines;
        lg.numbers = b.numbers;
        lg.rule = b.rule;
        // The last field to be filled; hlindex must follow the copying, because it works from the
        // word lists now in the record.
        lg.rulechar = b.rulechar;
        (void)hlindex(lg);
    }
    return TRUE;
}
